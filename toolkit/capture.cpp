// Cutting sprite records out of picture slots, showing a whole slot, and the
// stretch table of the enlarged sprites.
#include "toolkit/capture.h"

#include "platform/pc.h"
#include "toolkit/graphics.h"
#include "toolkit/xms.h"

namespace z20 {

std::array<std::array<std::uint8_t, 130>, 5> Z_int{};

namespace {

constexpr std::uint32_t row_bytes = screen_w;
constexpr std::uint32_t sprite_head_bytes = 10;

// The far address n bytes past `base`, as a real-mode address names it.
pc::far_t far_add(pc::far_t base, std::uint32_t n) {
  const std::uint32_t linear = (std::uint32_t{pc::FP_SEG(base)} << 4) + pc::FP_OFF(base) + n;
  return pc::MK_FP(static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0xF));
}

std::uint32_t slot_offset(std::int16_t frame) {
  return static_cast<std::uint32_t>(std::int32_t{frame} * std::int32_t{picture_slot_bytes});
}

}  // namespace

// Each row moves the width rounded up past the next multiple of 16 (the
// driver moves even lengths only), so it also fills the start of the next
// row's place, which that row's move writes again; the last row leaves that
// many bytes past the record's pixels. The driver refuses a row that would
// leave the block or the record, and writes nothing of it.
void get_img(std::int16_t x, std::int16_t y, std::uint8_t xs, std::uint8_t ys, std::span<std::uint8_t> IMG,
             std::int16_t frame) {
  if (IMG.size() >= 1) IMG[0] = xs;
  if (IMG.size() >= 2) IMG[1] = ys;
  const auto L = static_cast<std::uint8_t>((xs / 16) * 16 + 16);  // 0 for widths of 240 and more
  const pc::far_t record = pc::far_ptr(IMG);
  const std::uint32_t slot = slot_offset(frame);
  for (int i = 0; i < ys; ++i) {
    const auto src = static_cast<std::uint32_t>(std::int32_t{y + i} * std::int32_t{row_bytes} + x) + slot;
    const std::uint32_t dest = sprite_head_bytes + static_cast<std::uint32_t>(i) * xs;
    xms_move(L, static_cast<std::int16_t>(XMS_xp), src, 0, far_add(record, dest));
  }
}

void load_320(std::int16_t kk) {
  const pc::far_t screen = pc::far_ptr(ScrBuf);
  const std::uint32_t slot = slot_offset(kk);
  for (std::uint32_t i = 0; i < screen_h; ++i)
    xms_move(static_cast<std::int32_t>(row_bytes), static_cast<std::int16_t>(XMS_xp), slot + i * row_bytes, 0,
             far_add(screen, i * row_bytes));
  pc::_fmemcpy(Scr, ScrBuf.data(), screen_bytes);
}

// Row r marks every r-th output column or row, where the enlarged sprite
// repeats its source; row 0 marks none.
void init_Z() {
  for (std::size_t r = 1; r < Z_int.size(); ++r)
    for (std::size_t c = 0; c < Z_int[r].size(); ++c) Z_int[r][c] = (c % r == 0) ? 1 : 0;
}

}  // namespace z20
