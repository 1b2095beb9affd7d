// Arbitrary bytes as the Map section of an overlay: the input gives the
// header, the lines' byte counts and the furniture lists, a hash of it the
// cells under the camera (a fixed tile elsewhere). The loader must end in a status
// or leave a record that the queries, the lighting, the splits and a frame
// of the landscape drawn from a camera in the input read without leaving
// it; the drawing writes nothing outside its rows and the frame. The splits
// pass over the whole map: the input chooses which of its two steps runs,
// if any, so that no input pays for both.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/landscape/Map.h"
#include "game/objects/Particle.h"
#include "game/resources/GameResources.h"
#include "game/world/LandscapeServices.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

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

// The section, written in place into the bytes held as the overlay file:
// its size word, then the record: 20 header bytes, then the 1024 count
// bytes and the rest of the input as lists. The cells are a fixed 64 x 64
// tile repeated, except for the block of 64 x 64 cells under the camera
// (DrawFrame), which comes from a running hash of the input: all the map
// is the input's own, and an input writes 8 KB of cells, not 512 KB. The
// target's own work, so not watched for coverage.
__attribute__((no_sanitize("coverage"))) void Tile(uint32_t hash, uint16_t (&tile)[64][64]) {
  for (auto& row : tile) {
    for (uint16_t& cell : row) {
      hash = hash * 1103515245u + 12345u;
      cell = static_cast<uint16_t>(hash >> 16);
    }
  }
}

__attribute__((no_sanitize("coverage"))) void PutTile(uint8_t* record, uint32_t x0, uint32_t z0,
                                                      const uint16_t (&tile)[64][64]) {
  for (uint32_t x = 0; x < 64; ++x) std::memcpy(record + kLandscapeMapCells + 2 * (((x0 + x) << 9) + z0), tile[x], 128);
}

// The camera of the input's last 12 bytes: position, yaw and pitch, fog
// end and cell size.
struct Camera {
  uint8_t c[12] = {};
  Camera(const uint8_t* data, size_t size) {
    std::memcpy(c, data + (size > 12 ? size - 12 : 0), std::min<size_t>(size, 12));
  }
  int16_t Word(int k) const { return static_cast<int16_t>(c[k] | c[k + 1] << 8); }
  int32_t CellSize() const { return c[10] & 1 ? 128 : 256; }
  // The first line and column of the block of cells under the camera.
  uint32_t Block(int k) const {
    const int shift = CellSize() == 128 ? 7 : 8;
    return (static_cast<uint32_t>(static_cast<uint16_t>(Word(k))) >> shift) & 511 & ~63u;
  }
};

__attribute__((no_sanitize("coverage"))) void WriteMapSection(std::string& section, const uint8_t* data, size_t size) {
  static uint16_t fixed[64][64];
  static bool filled = false;
  static uint32_t lastX = 0, lastZ = 0;
  const size_t lists = size > 20 + 2 * kLandscapeMapColumns ? size - 20 - 2 * kLandscapeMapColumns : 0;
  section.resize(4 + kLandscapeMapFixedBytes + lists);
  auto* out = reinterpret_cast<uint8_t*>(section.data());
  const auto length = static_cast<uint32_t>(section.size() - 4);
  std::memcpy(out, &length, 4);
  uint8_t* record = out + 4;
  if (!filled) {
    Tile(1, fixed);
    for (uint32_t x = 0; x < 512; x += 64)
      for (uint32_t z = 0; z < 512; z += 64) PutTile(record, x, z, fixed);
    filled = true;
  }
  size_t at = 0;
  const auto take = [&](uint8_t* to, size_t n) {
    const size_t k = std::min(n, size - at);
    std::memcpy(to, data + at, k);
    std::memset(to + k, 0, n - k);
    at += k;
  };
  take(record, 20);
  take(record + kLandscapeMapCounts, 2 * kLandscapeMapColumns);
  std::memset(record + kLandscapeMapLists, 0, kLandscapeMapFixedBytes - kLandscapeMapLists);
  if (lists) std::memcpy(record + kLandscapeMapFixedBytes, data + at, lists);
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  uint16_t tile[64][64];
  Tile(hash, tile);
  PutTile(record, lastX, lastZ, fixed);
  const Camera camera(data, size);
  lastX = camera.Block(0);
  lastZ = camera.Block(4);
  PutTile(record, lastX, lastZ, tile);
}

// A 64 x 48 frame of the map seen from the input's camera.
void DrawFrame(const uint8_t* data, size_t size) {
  static platform::Surface surface{64, 48, platform::PixelFormat::Rgb565};
  static DDCallsDisplay display{};
  static Renderer* renderer = [] {
    DDCalls_InitDisplay(&display, &surface);
    Renderer* r = nullptr;
    Status_Release(Catch_Try([&] { r = Graph2D_CreateRenderer({&display, 16, 0, 0}); }));
    return r;
  }();
  if (!renderer) return;
  const Camera camera(data, size);
  const uint8_t* c = camera.c;
  const auto word = [&](int k) { return camera.Word(k); };
  const float yaw = c[6] * 6.2831853f / 256, pitch = (c[7] - 128) * 3.1415926f / 256;
  Matrix m;
  m.SetFromAxes({std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)}, {0, 1, 0}, 0);
  if (!(m.row[0].x == m.row[0].x)) m = IdentityMatrix;
  static ProjectionOps projection;
  projection = DefaultProjectionOps;
  RenderView view{};
  view.drawList = renderer;
  view.camera = {{word(0), word(2), word(4)}, m};
  view.projection = &projection;
  view.fogEnd = 256 + (c[8] | c[9] << 8) % 1024;
  view.fogStart = view.fogEnd / 4;
  ViewState& v = CurrentViewState;
  v.camera = view.camera;
  v.wrapShift = 16;
  v.projectionScaleX = v.projectionScaleY = 32;
  v.clipWidth = 64, v.clipHeight = 48, v.centreX = 32, v.centreY = 24;
  View_SetFogRange(view.fogStart, view.fogEnd);
  const int32_t cells = camera.CellSize();
  LandscapeCellSize = cells, LandscapeCellMask = cells - 1;
  LandscapeScatterOn = c[11] & 1;
  Status_Release(Catch_Try([&] {
    renderer->Reset();
    Landscape_Draw(renderer, view, c[11]);
    renderer->Flush();
  }));
  LandscapeScatterOn = 0;
  if (ParticlePool* pool = ParticlePool_Current()) pool->Clear();
  LandscapeCellSize = 256, LandscapeCellMask = 255;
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
  static const bool tiles = (Landscape_BuildTileTable(), true);
  (void)tiles;
  // A pass over the whole map costs more than the rest of an input: one
  // input in eight runs it at the cell size, one in eight at twice that.
  const uint8_t splits = size ? data[size - 1] >> 5 : 0;
  if (splits == 1) Landscape_ComputeSplits(const_cast<uint8_t*>(map), 0);
  if (splits == 2) Landscape_ComputeSplits(const_cast<uint8_t*>(map), 512);
  DrawFrame(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool written = [] {
    World_RegisterLandscapeHooks();
    WritePreload();
    return true;
  }();
  (void)written;
  static std::string& section = FuzzHold(db::OverlayFilePath(FuzzFolder(), 1, db::kBase, 0, 0));
  WriteMapSection(section, data, size);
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
