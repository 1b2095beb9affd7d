// A Table record as the loader leaves it, for the radar's tests, fuzz
// target and benchmark: the 28 bytes (the count of data words, the second
// block's length, and the blocks' distances from the record), then the
// data words and the second block; the third block is empty.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> RadarTableRecord(const std::vector<int32_t>& words, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> r(28 + 4 * words.size(), 0);
  const uint32_t count = uint32_t(words.size()), length = uint32_t(bytes.size());
  const uint32_t wordsAt = 28, bytesAt = 28 + 4 * count;
  std::memcpy(r.data(), &count, 4);
  std::memcpy(r.data() + 4, &length, 4);
  std::memcpy(r.data() + 16, &wordsAt, 4);
  std::memcpy(r.data() + 20, &bytesAt, 4);
  std::memcpy(r.data() + 24, &bytesAt, 4);
  if (count) std::memcpy(r.data() + 28, words.data(), 4 * count);
  r.insert(r.end(), bytes.begin(), bytes.end());
  return r;
}
