// A ripped track decoded whole into the output's format (48000 Hz stereo,
// signed 16-bit), for the headless CD device's mix.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::headless {

// A track longer than this is cut here: the headless mix is for tests.
inline constexpr uint32_t kTrackMostFrames = 48000u * 60 * 10;

// Empty when the track decoded into `frames`; otherwise why not.
std::string DecodeTrack(const std::string& path, std::vector<int16_t>* frames);

}  // namespace platform::headless
