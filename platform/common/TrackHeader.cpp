/*
 * Walks the chunks of a RIFF WAVE until it meets the format chunk, then checks its fields. The
 * answer is an empty string for a track that may pass, or else the reason for refusing it. Data
 * that is not a RIFF WAVE passes unchecked.
 */
#include "TrackHeader.h"

#include <cstdio>
#include <cstring>

#include "platform/ByteCursor.h"

namespace platform {
namespace {

constexpr uint16_t kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;
// The channels SDL's audio conversion takes, and rates from a telephone's
// to four times a studio's.
constexpr uint16_t kMaxChannels = 8;
constexpr uint32_t kMinRate = 4000, kMaxRate = 384000;

bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

std::string Format(const char* what, unsigned long value) {
  char text[96];
  std::snprintf(text, sizeof text, what, value);
  return text;
}

std::string CheckFormat(WireReader& in, uint32_t size) {
  if (size < 16) return "a WAV whose format chunk is shorter than 16 bytes";
  uint16_t encoding = in.U16();
  const uint16_t channels = in.U16();
  const uint32_t rate = in.U32();
  in.Skip(4);  // bytes a second, which the mixer works out for itself
  const uint16_t blockAlign = in.U16(), bits = in.U16();
  // The extensible form keeps the real encoding in the first two bytes of its sub-format, at
  // offset 24. A chunk under 40 bytes keeps 0xFFFE and is refused below as an encoding.
  if (encoding == kExtensible && size >= 40) {
    in.Skip(8);  // extension size, valid bits, channel mask
    encoding = in.U16();
  }
  if (!in.Ok()) return "a WAV whose format chunk is cut short";
  if (channels == 0 || channels > kMaxChannels) return Format("a WAV of %lu channels", channels);
  if (rate < kMinRate || rate > kMaxRate) return Format("a WAV of %lu samples a second", rate);
  // An unknown encoding counts as a good depth here, so that the message names the encoding and
  // not the bits.
  const bool depthOk = encoding == kPcm                          ? bits == 8 || bits == 16 || bits == 24 || bits == 32
                       : encoding == kFloat                      ? bits == 32 || bits == 64
                       : encoding == kALaw || encoding == kMuLaw ? bits == 8
                                                                 : true;
  if (encoding != kPcm && encoding != kFloat && encoding != kALaw && encoding != kMuLaw)
    return Format("a WAV in encoding 0x%lx, which the mixer does not play", encoding);
  if (!depthOk) return Format("a WAV of %lu bits a sample", bits);
  // One frame holds a sample for each channel: 2 channels of 16 bits must say 4 bytes.
  if (blockAlign != channels * (bits / 8)) return Format("a WAV whose sample frames say %lu bytes", blockAlign);
  return {};
}

}  // namespace

std::string CheckTrackHeader(const uint8_t* head, size_t size) {
  if (size < 12 || !Tag(head, "RIFF") || !Tag(head + 8, "WAVE")) return {};
  WireReader in(head, size);
  in.Skip(12);
  while (in.Has(8)) {
    uint8_t id[4];
    in.Bytes(id, 4);
    const uint32_t length = in.U32();
    if (Tag(id, "fmt ")) {
      if (!in.Has(length < 40 ? length : 40)) return "a WAV whose format chunk is cut short";
      // The reader gets at most 40 bytes, all that the check uses, while the chunk's full length
      // goes along separately.
      WireReader chunk(in.Here(), length < 40 ? length : 40);
      return CheckFormat(chunk, length);
    }
    if (Tag(id, "data")) break;
    // Chunks are padded to an even length.
    const uint64_t skip = uint64_t(length) + (length & 1);
    // The sum is 64 bits wide, so a length of 0xFFFFFFFF plus its padding does not wrap to 0.
    if (skip > in.Remaining()) break;
    in.Skip(size_t(skip));
  }
  return "a WAV with no format chunk before its sound";
}

}  // namespace platform
