// Writes the seed corpus of every fuzz target from the sample data set, one
// folder per target under the folder given, so that the fuzzers start from
// records that load and mutate from there.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "DataBuilder.h"
#include "EffectProjects.h"
#include "MovieWriter.h"
#include "SampleSounds.h"
#include "SaveFileWriter.h"
#include "ShapeAssembler.h"

namespace db = databuilder;
namespace fs = std::filesystem;

namespace {

void Seed(const fs::path& folder, const std::string& target, const std::string& name, const db::Bytes& bytes) {
  fs::create_directories(folder / target);
  db::WriteBytes(folder / target / name, bytes);
}

db::Bytes Join(std::initializer_list<db::Bytes> parts) {
  db::Bytes out;
  for (const db::Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Every file that write puts into a folder of its own becomes a seed.
template <class Write>
void SeedFiles(const fs::path& folder, const std::string& target, Write write) {
  const fs::path scratch = folder / (".scratch-" + target);
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  write(scratch);
  fs::create_directories(folder / target);
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), folder / target / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
  fs::remove_all(scratch);
}

// The leaf of overlay id in the preload's tree, or null.
const db::OverlayNode* FindLeaf(const std::vector<db::OverlayNode>& nodes, int id) {
  for (const db::OverlayNode& node : nodes) {
    if (node.kind == db::OverlayNode::kLeaf && node.id == id) return &node;
    if (const db::OverlayNode* found = FindLeaf(node.children, id)) return found;
  }
  return nullptr;
}

// The section of a type in one overlay file of the set, or null when that
// file holds no record of the type: a file holds one section for each type
// with records in its variant, in type order.
const db::Bytes* SectionOf(const db::SampleSet& sample, int id, int variant, int type) {
  const db::OverlayNode* leaf = FindLeaf(sample.preload.root, id);
  if (!leaf || leaf->variants[variant][type].recordCount == 0) return nullptr;
  size_t index = 0;
  for (int t = 0; t < type; ++t) index += leaf->variants[variant][t].recordCount != 0;
  for (const db::SampleFile& file : sample.files) {
    if (file.id == id && file.variant == variant && file.displayVariant == 0 && file.languageVariant == 0)
      return index < file.sections.size() ? &file.sections[index] : nullptr;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    const db::SampleSet sample = db::MakeSampleSet();
    Seed(folder, "fuzz_preload", "sample", db::EncodePreload(sample.preload));
    {
      // Kinds 1 burn, 2 chain, 3 explode, 4 drop, 5 break; a row of each;
      // fine cells; a hit, a blast, a trigger, a ray and two seconds.
      db::Bytes furniture(512, 0);
      const uint8_t kinds[5][2] = {{2, 7}, {1, 14}, {3, 3}, {2, 35}, {3, 0}};
      for (int k = 0; k < 5; ++k) furniture[2 * (k + 1)] = kinds[k][0], furniture[2 * (k + 1) + 1] = kinds[k][1];
      furniture.push_back(20);
      for (uint8_t p = 0; p < 20; ++p)
        furniture.insert(furniture.end(), {uint8_t(4 + p % 5), uint8_t(4 + p / 5), 0, uint8_t(1 + p / 4)});
      furniture.push_back(0);
      furniture.insert(furniture.end(), {0, 0x30, 2,    0, 0,    0x30, 2, 0x70, 0x17, 2, 0,  // hit at (560, 560)
                                         1, 0x90, 2,    0, 0,    0x90, 2, 0xB8, 0x0B, 9, 50, 0, 0, 4,  // blast
                                         2, 0x00, 3,    0, 0,    0x70, 2,                              // trigger
                                         7, 0,    0,    0, 4,    0,    0, 0,    0x10, 0, 4,  0, 0,     // a ray
                                         4, 0x20, 0x4E, 4, 0x20, 0x4E});
      Seed(folder, "fuzz_furniture", "rows", furniture);
    }
    // The sample set's sounds, played at full volume, pitch 1.0, centred.
    const std::vector<db::SoundRecord> sounds = db::SampleSoundRecords();
    const auto soundCount = static_cast<uint8_t>(std::min<size_t>(sounds.size(), 16));
    Seed(folder, "fuzz_sound", "sample",
         Join({db::Bytes{static_cast<uint8_t>(soundCount - 1), 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
               db::SoundFXSection(sounds)}));
    // Each type's section from the kit's overlay, or where the kit holds
    // none of it, from its display variant or the first level.
    const auto section = [&](int type) -> const db::Bytes* {
      for (const auto& [id, variant] :
           {std::pair{0, int(db::kBase)}, {0, int(db::kDisplayVariant)}, {10, int(db::kBase)}})
        if (const db::Bytes* found = SectionOf(sample, id, variant, type)) return found;
      return nullptr;
    };
    for (int type = 0; type < db::kTypeCount; ++type) {
      const db::Bytes* bytes = section(type);
      if (!bytes) continue;
      if (type == db::kMap) {
        Seed(folder, "fuzz_resources_map", "sample", *bytes);
        continue;
      }
      db::Bytes input{static_cast<uint8_t>(type)};
      input.insert(input.end(), bytes->begin(), bytes->end());
      Seed(folder, "fuzz_resources", "type" + std::to_string(type), input);
    }
    // Three Number words, the creature block and a level, as that target's
    // preload places them.
    const db::Bytes* creatures = section(db::kCreature);
    const db::Bytes* level = section(db::kLevel);
    if (!creatures || !level) throw std::runtime_error("the sample set has no creatures or no level");
    Seed(folder, "fuzz_overlay", "sample",
         Join({db::WordSection({1, 2, 3}), *creatures, *level, db::WordSection({4, 5})}));
    const std::string settings =
        "zoltaric registry 1\n# kept as typed\n[\"Software\\\\Zoltaric\\\\Settings\"]\n"
        "\"Player Name\"=\"Ann \\x22A\\x22\"\n\"Resolution\"=dword:00000002\n"
        "[\"Software\\\\Zoltaric\\\\Settings\\\\Key Selections\"]\n\"Fire\"=dword:1d\n";
    Seed(folder, "fuzz_registry", "settings", db::Bytes(settings.begin(), settings.end()));
    // The sample's three slots; the same with a damaged first copy and with
    // both copies of the second slot's name block damaged; a cut file.
    db::Bytes save = db::SaveFile(
        {db::SaveState("RACER", 22, 5025), db::SaveState("Opal", 22, 372), db::SaveState("Dorvish", 1, 61)});
    Seed(folder, "fuzz_savefile", "sample", save);
    db::DamageSaveBlock(save, 0, 0, 0);
    Seed(folder, "fuzz_savefile", "damaged-copy", save);
    db::DamageSaveBlock(save, 1, 0, 0);
    db::DamageSaveBlock(save, 1, 0, 1);
    Seed(folder, "fuzz_savefile", "damaged-slot", save);
    Seed(folder, "fuzz_savefile", "cut", db::Bytes(save.begin(), save.begin() + db::kSaveSlotFileBytes + 700));
    Seed(folder, "fuzz_shape", "cube", db::Shape_Cube(228, 1, 0x01, 100));
    Seed(folder, "fuzz_shape", "wedge", db::Shape_MirroredWedge(2));
    SeedFiles(folder, "fuzz_effects", [](const fs::path& at) { WriteEffectProjects(at); });
    // Small movies in both of the sample set's codecs, one with sound.
    SeedFiles(folder, "fuzz_movie", [](const fs::path& at) {
      MovieDescription movie;
      movie.width = 16;
      movie.height = 12;
      movie.frames = 3;
      movie.picture = [](uint32_t n, uint8_t* bgr, uint32_t stride) {
        for (uint32_t y = 0; y < 12; ++y)
          for (uint32_t x = 0; x < 16 * 3; ++x) bgr[y * stride + x] = static_cast<uint8_t>(n * 40 + x * 5 + y * 9);
      };
      WriteMovie(at / "raw.avi", movie);
      movie.ffv1 = true;
      movie.toneHz = 440;
      WriteMovie(at / "ffv1.avi", movie);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
