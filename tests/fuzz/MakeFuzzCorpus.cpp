// Writes the seed corpus of every fuzz target from the sample data set, one
// folder per target under the folder given, so that the fuzzers start from
// records that load and mutate from there.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>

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
    // The kit's overlay: one section for each type it has records of, in
    // type order; the Numbers lie in the display variants, the Map and the
    // Level in the levels' overlays.
    const auto& kit = sample.files.at(0).sections;
    constexpr int kKitTypes[] = {db::kText,      db::kPosition, db::kGraphic, db::kFont,    db::kDisplay,
                                 db::kShade,     db::kColour,   db::kShape,   db::kSoundFX, db::kTable,
                                 db::kFurniture, db::kCreature, db::kSurface};
    if (kit.size() != std::size(kKitTypes)) throw std::runtime_error("the kit's sections are not the known ones");
    auto kitSection = [&](int type) -> const db::Bytes* {
      for (size_t i = 0; i < std::size(kKitTypes); ++i)
        if (kKitTypes[i] == type) return &kit[i];
      return nullptr;
    };
    db::Bytes level;
    for (const db::SampleFile& file : sample.files) {
      if (file.id == 10) level = file.sections.at(1);
    }
    for (int type = 0; type < db::kTypeCount; ++type) {
      const db::Bytes* section = type == db::kLevel ? &level : kitSection(type);
      if (!section) continue;
      db::Bytes input{static_cast<uint8_t>(type)};
      input.insert(input.end(), section->begin(), section->end());
      Seed(folder, "fuzz_resources", "type" + std::to_string(type), input);
    }
    // Three Number words, the creature block and a level, as that target's
    // preload places them.
    Seed(folder, "fuzz_overlay", "sample",
         Join({db::WordSection({1, 2, 3}), *kitSection(db::kCreature), level, db::WordSection({4, 5})}));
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
      MovieSpec movie;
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
