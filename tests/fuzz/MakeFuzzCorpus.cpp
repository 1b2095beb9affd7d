// Writes the seed corpus of every fuzz target from the sample data set, one
// folder per target under the folder given, so that the fuzzers start from
// records that load and mutate from there.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "DataBuilder.h"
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
    // The kit's overlay: one section for each type but the Level, in order.
    const auto& kit = sample.files.at(0).sections;
    db::Bytes level;
    for (const db::SampleFile& file : sample.files) {
      if (file.id == 10) level = file.sections.at(1);
    }
    for (int type = 0; type < db::kTypeCount; ++type) {
      const db::Bytes& section = type == db::kLevel ? level : kit.at(type < db::kLevel ? type : type - 1);
      if (type == db::kMap) {
        Seed(folder, "fuzz_resources_map", "sample", section);
        continue;
      }
      db::Bytes input{static_cast<uint8_t>(type)};
      input.insert(input.end(), section.begin(), section.end());
      Seed(folder, "fuzz_resources", "type" + std::to_string(type), input);
    }
    // Three Number words, the creature block and a level, as that target's
    // preload places them.
    Seed(folder, "fuzz_overlay", "sample",
         Join({db::WordSection({1, 2, 3}), kit.at(db::kCreature), level, db::WordSection({4, 5})}));
    const std::string settings =
        "zoltaric registry 1\n# kept as typed\n[\"Software\\\\Zoltaric\\\\Settings\"]\n"
        "\"Player Name\"=\"Ann \\x22A\\x22\"\n\"Resolution\"=dword:00000002\n"
        "[\"Software\\\\Zoltaric\\\\Settings\\\\Key Selections\"]\n\"Fire\"=dword:1d\n";
    Seed(folder, "fuzz_registry", "settings", db::Bytes(settings.begin(), settings.end()));
    Seed(folder, "fuzz_shape", "cube", db::Shape_Cube(228, 1, 0x01, 100));
    Seed(folder, "fuzz_shape", "wedge", db::Shape_MirroredWedge(2));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
