// The few calls of zlib that the state file makes, for the page's build,
// which has no zlib: the checksum is zlib's own CRC-32, and the body is
// stored as it is instead of compressed (such a state reads back only where
// it was made; docs/FIDELITY.md).
#pragma once

#include <cstddef>

using uInt = unsigned;
using uLong = unsigned long;
using uLongf = unsigned long;
using Bytef = unsigned char;

constexpr int Z_OK = 0;
constexpr int Z_BUF_ERROR = -5;
constexpr int Z_DATA_ERROR = -3;

uLong crc32(uLong crc, const Bytef* buf, uInt len);
uLong compressBound(uLong source_len);
// Stores `source` in `dest` as it is; `level` does not matter.
int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int level);
// Takes back a stored body: the sizes must match.
int uncompress(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len);
