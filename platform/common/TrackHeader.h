// What a music track's first bytes say, checked before SDL_mixer sees the
// track: a RIFF WAVE's format chunk must name an encoding, channel count,
// rate and depth the mixer can play (a WAV of 0 channels would divide by
// zero inside it). Other formats go to their decoders, which check their
// own headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The bytes of a track's start that the check reads: the format chunk must
// lie inside them.
inline constexpr size_t kTrackHeaderBytes = 64 * 1024;

// Empty when the mixer may take the track; otherwise why not ("a WAV of 0
// channels"). `head` is the track's first bytes, up to kTrackHeaderBytes.
std::string CheckTrackHeader(const uint8_t* head, size_t size);

}  // namespace platform
