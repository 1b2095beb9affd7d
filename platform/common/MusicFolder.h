// Where the CD device's ripped tracks are found: track n is
// "music/trackNN" with ".ogg", ".flac", ".mp3" or ".wav", looked up in
// that order, case-insensitively, first in the game path (the user's data
// folder), then in the data folder the game found. Both backends' CD
// devices read their disc from here.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The track's file, or empty when there is none.
std::string FindMusicTrack(uint32_t track);

// Whether a music folder exists in either place: the disc is in.
bool HasMusicFolder();

}  // namespace platform
