// The sample set's CD tracks: short tunes played note by note (a melody,
// a bass line and a light beat, each note with its own envelope), written
// as Ogg Vorbis loops. Their peaks stay far below full scale, so that the
// music sits under the engine and the guns in the mix.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace databuilder {

// The sample tracks' loudest sample (of full scale 1).
inline constexpr float kSampleTunePeak = 0.16f;

// Track n's tune as 48000 Hz stereo samples (left, right, ...), a whole
// number of bars that loops without a seam: track 8 the front end's, track
// 2 the one a level begins with (level 22's throughout), any other the
// levels'.
std::vector<float> SampleTune(uint32_t track);

// "music/track02.ogg", "music/track08.ogg" and the sample level's track.
void WriteSampleTracks(const std::filesystem::path& folder, uint32_t levelTrack);

}  // namespace databuilder
