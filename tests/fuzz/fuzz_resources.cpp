// Arbitrary bytes as the records of one resource type in an overlay file,
// read by the game's own loaders: each must end in a status, never outside
// its block. The first byte chooses the type, so that every loader is
// reached with small inputs; the Map loader, whose one record is over half a
// megabyte, has a target of its own (built with ZOLTARIC_FUZZ_TYPE).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "SampleSet.h"
#include "game/resources/GameResources.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"

namespace db = databuilder;

namespace {

// How many records of each type the sample set's kit overlay holds: made
// once at start, so that the first input is not charged with building the
// whole sample set (seconds in this build, which libFuzzer would report as
// a slow input).
std::array<uint16_t, db::kTypeCount> KitCounts;

// A data folder for each type, whose preload file places as many records of
// that type in overlay 1 as the sample set has.
const std::string& FolderOf(int type) {
  static std::string folders[db::kTypeCount];
  std::string& folder = folders[type];
  if (!folder.empty()) return folder;
  const std::filesystem::path path = FuzzFolder() / ("type" + std::to_string(type));
  db::PreloadData data;
  data.textureMemorySize = 2048 * 512;
  data.overlayCount = 2;
  for (int t = 0; t < db::kTypeCount; ++t) data.slotCounts[t] = std::max<uint16_t>(KitCounts[t], 4);
  const uint16_t count = type == db::kLevel ? 1 : std::max<uint16_t>(KitCounts[type], 1);
  data.root = {db::OverlayNode::Exclusive(
      {db::OverlayNode::Leaf(0), db::OverlayNode::Leaf(1).Records(db::kBase, type, count, 0)})};
  db::WritePreload(path, data);
  folder = path.string();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KitCounts = db::MakeSampleSet().kitCounts;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef ZOLTARIC_FUZZ_TYPE
  const int type = ZOLTARIC_FUZZ_TYPE;
#else
  if (size == 0) return 0;
  const int type = data[0] % db::kTypeCount;
  ++data;
  --size;
  if (type == db::kMap) return 0;
#endif
  const std::string& folder = FolderOf(type);
  AppDataDirectory = folder.c_str();
  FuzzWrite(std::filesystem::path(folder) / "overlay" / "1.ovl", data, size);
  if (Status s = GameResources_Install()) {
    Status_Release(s);
    return 0;
  }
  Status s = PreloadModule_Open();
  if (!s) {
    Status_Release(Catch_Try([] {
      Preload_LoadOverlay(1);
      Preload_LoadOverlay(0);
    }));
    PreloadModule_Close();
  }
  Status_Release(s);
  return 0;
}
