// Writes AVI movies with FFmpeg's encoders (BGR24 raw video or FFV1 in
// BGR0, with 48000 Hz stereo PCM sound) and the CD tracks' rips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

struct MovieDescription {
  uint32_t width = 64, height = 48, frames = 4, fps = 10;
  bool ffv1 = false;
  // Fills frame n's BGR24 rows (stride bytes apart).
  std::function<void(uint32_t n, uint8_t* bgr, uint32_t stride)> picture;
  // A steady tone over the whole movie, fading from `loudness` to a tenth
  // of it; 0 Hz: no sound stream.
  double toneHz = 0, loudness = 0.5;
};

// Throws std::runtime_error when the file cannot be written.
void WriteMovie(const std::filesystem::path& path, const MovieDescription& movie);
// 48000 Hz stereo samples (left, right, left, ...) as Ogg Vorbis.
void WriteVorbisTrack(const std::filesystem::path& path, const std::vector<float>& stereo);
// A tone of hz as an Ogg Vorbis loop of the seconds given, in whole periods.
void WriteToneTrack(const std::filesystem::path& path, double hz, uint32_t seconds);
// "Title.avi": 4 s of colour bars moving under a band with the name, an
// 880 Hz tone fading.
void WriteTitleMovie(const std::filesystem::path& folder);
