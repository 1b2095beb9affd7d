// Arbitrary bytes as the Map section of an overlay: the input gives the
// header, the lines' byte counts and the furniture lists, a hash of it the
// cells. The loader must end in a status or leave a record that the
// queries, the lighting and the splits read without leaving it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "game/Common/GameResources.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

namespace db = databuilder;

namespace {

void WritePreload() {
  db::PreloadData data;
  data.textureMemorySize = 2048 * 8;
  data.overlayCount = 2;
  db::OverlayNode leaf = db::OverlayNode::Leaf(1);
  leaf.Records(db::kBase, db::kMap, 1, 0);
  data.slotCounts[db::kMap] = 1;
  data.root = {db::OverlayNode::Exclusive({db::OverlayNode::Leaf(0), leaf})};
  db::WritePreload(FuzzFolder(), data);
}

// The record: 20 header bytes, then the 1024 count bytes and the rest of
// the input as lists; cells from a running hash of the input.
db::Bytes MapRecord(const uint8_t* data, size_t size) {
  db::Bytes record(kLandscapeMapFixedBytes, 0);
  size_t at = 0;
  const auto take = [&](uint8_t* out, size_t n) {
    const size_t k = std::min(n, size - at);
    std::memcpy(out, data + at, k);
    at += k;
  };
  take(record.data(), 20);
  take(record.data() + kLandscapeMapCounts, 2 * kLandscapeMapColumns);
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  for (uint32_t v = 0; v < 512 * 512; ++v) {
    hash = hash * 1103515245u + 12345u;
    const uint16_t cell = static_cast<uint16_t>(hash >> 16);
    std::memcpy(record.data() + kLandscapeMapCells + 2 * v, &cell, 2);
  }
  record.insert(record.end(), data + at, data + size);
  return record;
}

void Query(const uint8_t* data, size_t size) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return;
  for (int32_t cells : {128, 256, 512}) {
    LandscapeCellSize = cells, LandscapeCellMask = cells - 1;
    for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
      const auto x = static_cast<int16_t>(data[i] | data[i + 1] << 8);
      const auto z = static_cast<int16_t>(data[i + 2] | data[i + 3] << 8);
      (void)Landscape_GetHeight(map, x, z);
      ShortVector p{x, 0, z};
      (void)Landscape_SampleGround(map, p, 128, data[i] & 1, data[i] & 2);
      uint32_t entries = 0;
      (void)LandscapeMap_ColumnList(map, (z >> 7) & 511, &entries);
    }
  }
  LandscapeCellSize = 256, LandscapeCellMask = 255;
  Landscape_InitLighting();
  Landscape_BuildTileTable();
  Landscape_ComputeSplits(const_cast<uint8_t*>(map), 0);
  Landscape_ComputeSplits(const_cast<uint8_t*>(map), 128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = [] {
    WritePreload();
    return true;
  }();
  (void)written;
  const db::Bytes record = MapRecord(data, size);
  db::ByteWriter section;
  section.U32(static_cast<uint32_t>(record.size())).Append(record);
  db::WriteOverlayFile(db::OverlayFilePath(FuzzFolder(), 1, db::kBase, 0, 0), {section.Data()});
  if (Status s = GameResources_Install()) {
    Status_Release(s);
    return 0;
  }
  Status s = PreloadModule_Open();
  if (!s) {
    Status_Release(Catch_Try([&] {
      Preload_LoadOverlay(1);
      Query(data, size);
      Preload_LoadOverlay(0);
    }));
    PreloadModule_Close();
  }
  Status_Release(s);
  return 0;
}
