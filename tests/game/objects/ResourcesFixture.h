// What the resource-type tests share: a preload file in a temporary
// folder whose overlay 1 holds the sections a test writes, read through the
// game's resource types.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DataBuilder.h"
#include "game/resources/GameResources.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/model/ModelRender.h"
#include "platform/Fault.h"
#include "support/TestSupport.h"

namespace db = databuilder;

inline constexpr uint32_t kTextureMemory = 2048 * 16;

inline uint16_t U16At(const void* p, size_t at) { return ByteReader(p, at + 2, kDataCorrupt, "test").U16At(at); }
inline uint32_t U32At(const void* p, size_t at) { return ByteReader(p, at + 4, kDataCorrupt, "test").U32At(at); }

inline ResourceType& Type(int t) { return *Resource_Table(static_cast<ResourceTable>(t)); }

// The view the sample shapes are drawn through: the camera at the origin,
// the loaded Graphic, Colour and Shape tables, a far fog.
inline RenderView SampleShapeView(Renderer* renderer) {
  return RenderView{renderer,
                    {{0, 0, 0}, IdentityMatrix},
                    &DefaultProjectionOps,
                    &Type(db::kGraphic),
                    &Type(db::kColour),
                    &Type(db::kShape),
                    0,
                    0,
                    0x100000,
                    0x200000};
}

// A preload file whose overlay 1 (not resident at start) holds `counts`
// records of each type in slots 0 and on. One class, outside an unnamed
// namespace, so that the suite's tests in both files share it.
class ResourcesTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(GameResources_Install(), nullptr);
    folder = temp.Path().string();
    AppDataDirectory = folder.c_str();
  }
  void TearDown() override {
    if (open) PreloadModule_Close();
    AppDataDirectory = "";
    platform::ClearFaults();
  }

  void WritePreload(const std::array<uint16_t, db::kTypeCount>& counts) {
    db::PreloadData data;
    data.textureMemorySize = kTextureMemory;
    data.overlayCount = 2;
    db::OverlayNode leaf = db::OverlayNode::Leaf(1);
    for (int t = 0; t < db::kTypeCount; ++t) {
      data.slotCounts[t] = static_cast<uint16_t>(counts[t] + 2);
      if (counts[t]) leaf.Records(db::kBase, t, counts[t], 0);
    }
    data.root = {db::OverlayNode::Exclusive({db::OverlayNode::Leaf(0), leaf})};
    db::WritePreload(temp.Path(), data);
  }
  void WriteOverlay(const std::vector<db::Bytes>& sections) {
    db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), 1, db::kBase, 0, 0), sections);
  }
  void Open() {
    ASSERT_STATUS(PreloadModule_Open(), 0);
    open = true;
  }
  StatusCode LoadOverlay() {
    Status s = Catch_Try([] { Preload_LoadOverlay(1); });
    const StatusCode code = Status_Code(s);
    Status_Release(s);
    return code;
  }
  void* Block(int type) { return OverlayIndex[1]->blocks[0][type]; }

  std::string folder;
  bool open = false;
};
