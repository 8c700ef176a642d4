// Mode 13h, the off-screen buffer and the two action buffers, and drawing.
// Every drawing routine writes into ScrBuf and nowhere else: a pixel outside
// the 320x200 screen is dropped.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace z20 {

constexpr int screen_w = 320;
constexpr int screen_h = 200;
constexpr std::size_t screen_bytes = 64000;

using Picture = std::array<std::uint8_t, screen_bytes>;

extern Picture ScrBuf;   // the off-screen frame, pixel (x, y) at y * 320 + x
extern Picture Buf2nd;   // fighter A's action buffer
extern Picture Buf3rd;   // fighter B's action buffer
extern std::uint8_t* Scr;  // the VGA frame memory, A000:0000

void init_256();   // INT 10h AX=0013h
void close_256();  // INT 10h AX=0003h

void put_pixel(std::int16_t x, std::int16_t y, std::uint8_t color);
void rect(std::int16_t x, std::int16_t y, std::int16_t xx, std::int16_t yy, std::uint8_t color);
void F_rect(std::int16_t x, std::int16_t y, std::int16_t xx, std::int16_t yy, std::uint8_t color);
// A sprite record: byte 0 width, byte 1 height, bytes 2..9 carried, pixels
// row-major from byte 10, 0 transparent. Pixels the span lacks are not drawn.
void put_img(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> IMG);
// Whether put_img goes 64 pixels at a time (AVX-512, set at start where the
// processor has it) rather than 16; the same pixels either way.
extern bool blend64;

}  // namespace z20
