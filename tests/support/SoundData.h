// Sound records and texts for the sound tests, loaded the game's own way: a
// preload file whose overlay 1 holds the SoundFX records (slots from 0) and
// the texts (at their ids), read by the game's resource types.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "kit/resources/ResourceLoaders.h"

namespace testsupport {

class SoundData {
 public:
  // The preload also lists the overlays of the levels given, never loaded,
  // so that the data holds those levels.
  SoundData(const std::filesystem::path& folder, const std::vector<databuilder::SoundRecord>& sounds,
            const std::vector<std::pair<int16_t, std::string>>& texts = {}, const std::vector<int>& levels = {});
  ~SoundData();
  SoundData(const SoundData&) = delete;
  SoundData& operator=(const SoundData&) = delete;

  // The record in its block, null when not resident.
  SoundSample* Sample(int32_t id);
  // Loads overlay 0 in place of overlay 1: the blocks are freed.
  void Unload();
  // The records the voices play, by id, oldest voice first.
  std::vector<int32_t> Heard();
  // Frees every voice.
  static void Silence();

 private:
  std::string folder_;
};

// Six short samples, one per front-end sound id 0..5, each its own.
std::vector<databuilder::SoundRecord> FrontEndSoundRecords();

// n samples of a square wave of the amplitude, period 2 x half samples.
std::vector<int16_t> Square(uint32_t n, int16_t amplitude, uint32_t half = 10);

}  // namespace testsupport
