/*
 * Computes a CRC-32 and copies bodies unchanged, so bound, stored and original lengths are one
 * number.
 */
#include "platform/web/zlib.h"

#include <cstring>

uLong crc32(uLong crc, const Bytef* buf, uInt len) {
  // The reflected polynomial of zlib's CRC-32, bit by bit.
  unsigned long c = ~crc & 0xFFFFFFFFul;
  for (uInt i = 0; i < len; ++i) {
    c ^= buf[i];
    // The mask is all ones when the low bit is set, else zero: 1 becomes 0xEDB88320, 2 becomes 1.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320ul & (0ul - (c & 1ul)));
  }
  return ~c & 0xFFFFFFFFul;
}

uLong compressBound(uLong source_len) { return source_len; }

int compress2(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len, int) {
  if (*dest_len < source_len) return Z_BUF_ERROR;
  if (source_len) std::memcpy(dest, source, source_len);
  *dest_len = source_len;
  return Z_OK;
}

int uncompress(Bytef* dest, uLongf* dest_len, const Bytef* source, uLong source_len) {
  // Needs the exact length, not just enough room, so dest_len is already right on success.
  if (*dest_len != source_len) return Z_DATA_ERROR;
  if (source_len) std::memcpy(dest, source, source_len);
  return Z_OK;
}
