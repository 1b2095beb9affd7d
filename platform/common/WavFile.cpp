// The WAV file of a mix: 16-bit stereo at the output's rate.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/Headless.h"

namespace platform::headless {
namespace {

// Shifting out the bytes gives the little-endian order that WAV needs, whatever the machine's own
// order.
void PutU32(std::FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void PutU16(std::FILE* f, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

}  // namespace

bool SaveWav(const std::string& path, const std::vector<int16_t>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  PutU32(f, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutU32(f, 16);
  PutU16(f, 1);
  PutU16(f, kAudioChannels);
  PutU32(f, kAudioRate);
  PutU32(f, kAudioRate * kAudioChannels * 2);
  PutU16(f, kAudioChannels * 2);
  PutU16(f, 16);
  std::fwrite("data", 1, 4, f);
  PutU32(f, bytes);
  for (int16_t s : samples) PutU16(f, static_cast<uint16_t>(s));
  // Closing flushes what is still buffered, so a failure at that point makes the save fail.
  return std::fclose(f) == 0;
}

}  // namespace platform::headless
