// A fuzz input read as a stream: reading past its end gives zeros, and the
// bytes taken for a buffer are copied to one of exactly their size, so that
// a reader running past them is caught.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzinput {

struct Input {
  const uint8_t* p;
  size_t left;
  uint8_t U8() {
    if (!left) return 0;
    --left;
    return *p++;
  }
  uint32_t U32() {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= uint32_t(U8()) << (8 * b);
    return v;
  }
  // Up to n bytes.
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, left);
    std::vector<uint8_t> out(p, p + n);
    p += n;
    left -= n;
    return out;
  }
};

// The little-endian word at p, as the game's messages carry it (the caller
// has checked that four bytes are there).
inline uint32_t LittleU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace fuzzinput
