// Arbitrary bytes as an overlay file whose leaf the preload file describes:
// sized sections and relocatable blocks with their fix-ups and entries.
#include <cstddef>
#include <cstdint>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"

namespace db = databuilder;

namespace {

void WritePreload() {
  db::PreloadData data;
  data.slotCounts[db::kNumber] = 8;
  data.slotCounts[db::kCreature] = 4;
  data.slotCounts[db::kLevel] = 1;
  data.overlayCount = 2;
  data.root = {
      db::OverlayNode::Exclusive({db::OverlayNode::Leaf(0), db::OverlayNode::Leaf(1)
                                                                .Records(db::kBase, db::kNumber, 3, 0)
                                                                .Records(db::kBase, db::kCreature, 4, 0)
                                                                .Records(db::kBase, db::kLevel, 1, 0)
                                                                .Records(db::kDisplayVariant, db::kNumber, 2, 4)})};
  db::WritePreload(FuzzFolder(), data);
}

void LoadAndUnload() {
  Status s = Catch_Try([] {
    Preload_LoadOverlay(1);
    Preload_LoadOverlay(0);
  });
  Status_Release(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = [] {
    WritePreload();
    return true;
  }();
  (void)written;
  // The input is the base file; its tail doubles as the display file.
  FuzzWrite(FuzzFolder() / "overlay" / "1.ovl", data, size);
  const size_t tail = size / 2;
  FuzzWrite(FuzzFolder() / "overlay" / "1d0.ovl", data + size - tail, tail);
  FuzzOpenAndClose(LoadAndUnload);
  return 0;
}
