// Arbitrary bytes as the start of a music track: the header check ends, and
// a WAV whose first chunk is its format passes only with channels, rate,
// depth and frame size the mixer can play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/TrackHeader.h"

namespace {
uint32_t Word(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string why = platform::CheckTrackHeader(data, std::min(size, platform::kTrackHeaderBytes));
  if (!why.empty() || size < 36) return 0;
  if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVEfmt ", 8) != 0) return 0;
  const uint32_t channels = Word(data + 22, 2), rate = Word(data + 24, 4);
  const uint32_t frame = Word(data + 32, 2), bits = Word(data + 34, 2);
  if (channels < 1 || channels > 8 || rate < 4000 || rate > 384000 || bits == 0 || bits % 8 != 0 ||
      frame != channels * bits / 8) {
    std::abort();
  }
  return 0;
}
