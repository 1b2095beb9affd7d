// The sample data set, put together from the sample content.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

// The sample data set: its preload file and its overlay files, each a list
// of sections (the kit's overlay 0 holds one section for each type but the
// Position and the Level, in type order, which the levels bring).
struct SampleFile {
  int id, variant, displayVariant, languageVariant;
  std::vector<Bytes> sections;
};
class GraphicSet;
struct SampleSet {
  PreloadData preload;
  std::array<uint16_t, kTypeCount> kitCounts{};  // records of each type in overlay 0
  std::vector<SampleFile> files;
  std::shared_ptr<const GraphicSet> graphics;  // every file's graphics, laid out
};
SampleSet MakeSampleSet();
// Writes the sample data set into folder (created when missing).
void WriteSampleSet(const std::filesystem::path& folder);
// Four saved games for the tests' user folders ("Zolt.sav" in the game
// path): two on level 22, one locked on level 1, and ORDNANCE on level 24.
std::vector<uint8_t> SampleSaves();
// Writes the game's icon, a PNG of the sample set's own art (its grass
// texture under its font's "Z"), for the desktop entry. Throws on failure.
void WriteSampleIcon(const std::filesystem::path& file);

}  // namespace databuilder
