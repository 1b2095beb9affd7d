// The radar's Table records 0-2 and its Colour records of any bytes, with
// objects, radar markers and capture zones anywhere, drawn as the terrain
// scanner, the framed blip radar and the map overview on a 160 x 120
// display of a larger surface under any clip and heading: nothing is read
// past a record, and nothing is written outside the display's clip.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "game/base/GameClock.h"
#include "game/landscape/Map.h"
#include "game/machines/CaptureZone.h"
#include "game/machines/LevelExit.h"
#include "game/machines/Pickup.h"
#include "game/objects/DynamicObject.h"
#include "game/player/RadarMap.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "platform/Surface.h"
#include "support/HandTable.h"
#include "tests/game/objects/RadarTableRecord.h"

namespace {

using fuzzinput::Input;

constexpr uint32_t kWidth = 160, kHeight = 120;
constexpr uint32_t kSurfaceWidth = 192, kSurfaceHeight = 152;
constexpr uint16_t kSentinel = 0xA5A5;

struct Setup {
  Setup() {
    ObjtableModule_Open();
    Objtable_Init(17, 256);
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    // A map of hills and water from a fixed pattern: the image has every
    // kind of byte.
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    for (uint32_t i = 0; i < 512; ++i)
      for (uint32_t j = 0; j < 512; ++j)
        LandscapeMap_SetVertex(map.data(), i, j, uint16_t((i * 7919u + j * 104729u) * 2654435761u >> 16));
    Table(ResourceTable::Map).Put(0, std::move(map));
    // The radar's picture of the map, with and without water, is the same
    // for every input (the map is): each is built once, kept and put back
    // before the draws that read it.
    for (int water = 0; water < 2; ++water) {
      maps[water] = std::make_unique<RadarMap>(water == 1);
      std::memcpy(images[water], RadarImage, sizeof RadarImage);
    }
  }
  testsupport::RecordTable& Table(ResourceTable t) { return tables[static_cast<int>(t)]; }
  // The map the input chose, its picture in place and its state as made.
  RadarMap& Map(bool water) {
    std::memcpy(RadarImage, images[water], sizeof RadarImage);
    maps[water]->disturbance = 0;
    return *maps[water];
  }

  testsupport::RecordTable tables[kResourceTypeCount];
  ResourceTypeList registry{};
  std::unique_ptr<RadarMap> maps[2];
  uint8_t images[2][sizeof RadarImage];
};

// A Table record with its data words and second block, the head telling
// their true sizes, as the loader leaves it.
std::vector<uint8_t> FuzzTableRecord(Input& in, bool radarHead) {
  std::vector<uint32_t> words;
  const uint32_t wordCount = in.U8() % 4;
  for (uint32_t w = 0; w < wordCount; ++w) words.push_back(radarHead && (in.U8() & 1) ? in.U8() % 64 : in.U32());
  const uint32_t length = in.U8() & 1 ? in.U32() % 70000 : in.U8() * 64;
  std::vector<uint8_t> bytes = in.Bytes(length);
  if (bytes.size() < length && (in.U8() & 1)) bytes.resize(length, 0x5A);
  std::vector<int32_t> signedWords(words.begin(), words.end());
  return RadarTableRecord(signedWords, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  Input in{data, size};
  for (int n = 0; n < 3; ++n) {
    if (in.U8() % 8 == 0) {
      setup.Table(ResourceTable::Table).Put(n, {});
      setup.Table(ResourceTable::Table).slots[n] = nullptr;
    } else {
      setup.Table(ResourceTable::Table).Put(n, FuzzTableRecord(in, n == 0));
    }
  }
  for (int id : {15, 32, 60}) setup.Table(ResourceTable::Colour).Put(id, in.Bytes(4));
  for (int id = 86; id <= 121; ++id) setup.Table(ResourceTable::Colour).Put(id, in.Bytes(4));
  for (int id : {14, 34, 35, 36, 59}) setup.Table(ResourceTable::Shade).Put(id, in.Bytes(4));
  // A colour record shorter than its word reads as missing.
  for (auto& [id, bytes] : setup.Table(ResourceTable::Colour).records)
    if (bytes.size() < 4) setup.Table(ResourceTable::Colour).slots[id] = nullptr;
  for (auto& [id, bytes] : setup.Table(ResourceTable::Shade).records)
    if (bytes.size() < 4) setup.Table(ResourceTable::Shade).slots[id] = nullptr;

  const platform::PixelFormat format = in.U8() & 1 ? platform::PixelFormat::Rgb565 : platform::PixelFormat::Rgb555;
  platform::Surface surface(kSurfaceWidth, kSurfaceHeight, format);
  DDCallsDisplay display{};
  DDCalls_InitDisplay(&display, &surface);
  display.width = kWidth;
  display.height = kHeight;
  uint8_t* const pixels = surface.Bytes();
  for (uint32_t y = 0; y < kSurfaceHeight; ++y)
    for (uint32_t x = 0; x < kSurfaceWidth; ++x) std::memcpy(pixels + y * surface.Pitch() + 2 * x, &kSentinel, 2);
  Renderer* renderer = nullptr;
  if (Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); })) std::abort();
  const int16_t clip[4] = {int16_t(in.U8() - 32), int16_t(in.U8() - 32), int16_t(in.U8() + in.U8() / 2),
                           int16_t(in.U8())};
  Status_Release(Catch_Try([&] { renderer->SetClipRect(clip[0], clip[1], clip[2], clip[3]); }));
  const ClipRect drawn = renderer->clip;

  auto world = std::make_unique<World>();
  world->MakeCurrent();
  std::vector<std::unique_ptr<DynamicObject>> objects;
  std::vector<std::unique_ptr<RadarMarker>> markers;
  std::vector<std::unique_ptr<CaptureZone>> zones;
  const uint32_t count = in.U8() % 12;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t kind = in.U8() % 4;
    const int16_t x = int16_t(in.U32()), z = int16_t(in.U32());
    if (kind == 0) {
      auto* o = new DynamicObject;
      o->flags = in.U32();
      o->side = int8_t(in.U8());
      o->position = {x, 0, z};
      objects.emplace_back(o);
    } else if (kind == 1) {
      auto* s = new PickupSpawner;
      s->itemOffset = int8_t(in.U8());
      s->count = int8_t(in.U8());
      s->position = {x, 0, z};
      objects.emplace_back(s);
    } else if (kind == 2) {
      auto* m = new RadarMarker;
      m->id = in.U8() & 1 ? in.U32() : in.U8() % 3;
      m->radius = uint16_t(in.U32());
      m->position = {x, 0, z};
      markers.emplace_back(m);
    } else {
      auto* c = new CaptureZone;
      c->owner = in.U8();
      c->position = {x, 0, z};
      c->node.owner = c;
      CaptureZoneList.Append(&c->node);
      zones.emplace_back(c);
    }
  }

  RadarMap& map = setup.Map(in.U8() & 1);
  map.disturbance = in.U8() & 1 ? in.U32() % 0x10000 : in.U8();
  GameClock.ticks = in.U32();
  Matrix heading;
  heading.SetIdentity();
  heading.RotateY(int32_t(in.U32() & 0xFFFF));
  const int32_t x = int32_t(in.U32()), z = int32_t(in.U32());
  const ScreenPoint centre{int16_t(int8_t(in.U8()) + 80), int16_t(int8_t(in.U8()) + 60)};
  const uint8_t flags = in.U8();
  Status s = Catch_Try([&] {
    Status_Release(map.DrawScanner(*renderer, x, z, centre, heading, flags & 1));
    Status_Release(map.DrawFramed(*renderer, x, z, centre, heading, flags & 2, flags & 4, flags & 8));
    RadarMap_DrawOverview(&map, *renderer, int16_t(in.U8()) - 64, int16_t(in.U8()) - 64, in.U8() + 1, in.U8() + 1,
                          int32_t(in.U32()), in.U32() & 0xFFFF, in.U32() & 0xFFFF, flags & 16);
  });
  Status_Release(s);
  DDCalls_Unlock(&display);

  // Outside the clip every pixel still holds the sentinel: each row's
  // pixels left and right of the clip, every pixel of a row above or below.
  const auto untouched = [](const uint8_t* row, int32_t from, int32_t to) {
    for (int32_t px = from; px < to; ++px) {
      uint16_t word;
      std::memcpy(&word, row + 2 * px, 2);
      if (word != kSentinel) return false;
    }
    return true;
  };
  const int32_t width = kSurfaceWidth;
  const int32_t left = std::clamp<int32_t>(drawn.left, 0, width);
  const int32_t right = std::clamp<int32_t>(drawn.right, left, width);
  for (uint32_t y = 0; y < kSurfaceHeight; ++y) {
    const uint8_t* row = pixels + y * surface.Pitch();
    const bool rowInside = int32_t(y) >= drawn.top && int32_t(y) < drawn.bottom;
    if (rowInside ? !untouched(row, 0, left) || !untouched(row, right, width) : !untouched(row, 0, width)) std::abort();
  }
  while (!CaptureZoneList.Empty()) CaptureZoneList.First()->Unlink();
  zones.clear();
  markers.clear();
  objects.clear();
  Graph2D_DeleteRenderer(renderer);
  return 0;
}
