// Arbitrary bytes as an overlay file of every resource type, read by the
// game's own loaders: each must end in a status, never outside its block.
#include <cstddef>
#include <cstdint>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "game/Common/GameResources.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"

namespace db = databuilder;

namespace {

void WritePreload() {
  db::PreloadData data;
  data.textureMemorySize = 2048 * 8;
  data.overlayCount = 2;
  db::OverlayNode leaf = db::OverlayNode::Leaf(1);
  for (int t = 0; t < db::kTypeCount; ++t) {
    data.slotCounts[t] = 4;
    leaf.Records(db::kBase, t, t == db::kMap ? 1 : 2, 0);
  }
  data.root = {db::OverlayNode::Exclusive({db::OverlayNode::Leaf(0), leaf})};
  db::WritePreload(FuzzFolder(), data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = [] {
    WritePreload();
    return true;
  }();
  (void)written;
  FuzzWrite(FuzzFolder() / "overlay" / "1.ovl", data, size);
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
