#include "SampleLevels.h"

#include <string>

namespace databuilder {

std::vector<int8_t> SampleLevelOverlays() {
  std::vector<int8_t> out{static_cast<int8_t>(kSampleReturnLevel + 10)};
  for (int32_t level : kSampleAttractLevels) out.push_back(static_cast<int8_t>(level + 10));
  return out;
}

void AddSampleLevels(std::vector<SampleFile>& files, const Bytes& mapSection, int16_t musicTrack) {
  // The ridge camp: level 22's ground without a time limit, a few bodies of
  // its own about the second start point (1200, 800).
  LevelData camp;
  camp.fogOffsetLimit = 4000;
  camp.musicTrack = musicTrack;
  camp.damageDivisor = 256;
  camp.viewParam = 1800;
  camp.deathLimit = 3;
  camp.lightSteps = {50};
  camp.objects = {
      {2, 1400, 60, 900, {0, 0x100, 0}, {}},
      {3, 1000, 40, 1100, {0, 0, 0}, {}},
      {4, 1250, 0, 500, {0, 0x40, 0}, {}},
      {6, 900, 50, 700, {0, 0, 0}, {}},
  };
  const Bytes level = RelocatableSection(LevelBlock({camp}));
  files.push_back({kSampleReturnLevel + 10, kBase, 0, 0, {TextSection({"Ridge Camp"}), mapSection, level}});
  for (int32_t number : kSampleAttractLevels)
    files.push_back(
        {number + 10, kBase, 0, 0, {TextSection({"Ridge Camp " + std::to_string(number)}), mapSection, level}});
}

}  // namespace databuilder
