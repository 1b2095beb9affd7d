// A Furniture record, map lists and cells from the input, then the input's
// hits, blasts, triggers, clearings, collisions, rays and seconds of
// actions over them. Nothing may crash or read outside the records, and the
// running actions must end.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DataBuilder.h"
#include "ShapeAssembler.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/landscape/Map.h"
#include "game/navigation/RayTrace.h"
#include "game/world/LandscapeServices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"

namespace {

namespace db = databuilder;

class Table final : public ResourceType {
 public:
  const char* GetName() const override { return "Fuzz"; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}
};

struct Records {
  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  std::vector<db::Bytes> shapes;
  std::vector<uint8_t> furniture = std::vector<uint8_t>(1024, 0);
  std::vector<uint8_t> map;

  Records() {
    World_RegisterLandscapeHooks();
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    // Shapes 0 to 3: spheres of 0 (never hit), 60, 200 and 600; other ids
    // are missing.
    for (uint16_t r : {0, 60, 200, 600}) {
      db::ShapeAssembler a;
      a.radius = r;
      a.collisionRadius = r;
      a.flags = 0x40;
      a.Vertex(0, static_cast<int16_t>(r / 2), 0);
      a.Vertex(0, 0, 0);
      a.CollisionOp(7).CollisionI16(0);
      a.AllSingles();
      a.CollideSphere(r, 0).CollideEnd();
      a.Op(0);
      shapes.push_back(a.Build());
    }
    Table& s = tables[static_cast<int>(ResourceTable::Shape)];
    s.GrowSlots(4);
    for (int i = 0; i < 4; ++i) s.slots[i] = shapes[i].data();
    tables[static_cast<int>(ResourceTable::Furniture)].GrowSlots(1);
    tables[static_cast<int>(ResourceTable::Map)].GrowSlots(1);
  }
};

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }
  bool More() const { return at < size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Records records;
  Reader in{data, size};
  // Furniture record 0: 256 kinds of {shape id, reaction}, two input bytes
  // each: shape ids 0..7 (4 and above missing) and any reaction byte.
  for (int k = 0; k < 256; ++k) {
    records.furniture[4 * k] = static_cast<uint8_t>(in.U8() & 7);
    records.furniture[4 * k + 1] = 0;
    records.furniture[4 * k + 2] = in.U8();
  }
  // The map: heights from a hash; up to 256 pieces near the origin, each z
  // line's entries sorted as the loader leaves them; furniture bits set
  // also where no entry is.
  auto& map = records.map;
  map.assign(kLandscapeMapFixedBytes, 0);
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  // Hashed only where the input's points, blasts and rays reach (the points
  // lie within 6400 of the origin, a blast 2048 beyond): hashing all
  // 512 x 512 cells was most of an input's time. The rest stays flat.
  for (int cx = -24; cx < 80; ++cx) {
    for (int cz = -24; cz < 80; ++cz) {
      hash = hash * 1103515245u + 12345u;
      const auto cell = static_cast<uint16_t>((hash >> 16) & 0xFBFF & ((hash & 0x100000) ? 0xFFFF : 0xF8FF));
      const uint32_t v = (uint32_t(cx) & 511) << 9 | (uint32_t(cz) & 511);
      std::memcpy(map.data() + kLandscapeMapCells + 2 * v, &cell, 2);
    }
  }
  std::vector<std::vector<std::array<uint8_t, 4>>> lines(512);
  const int pieces = in.U8();
  for (int p = 0; p < pieces; ++p) {
    const uint32_t i = in.U8() % 48, j = in.U8() % 48;
    const uint8_t state = in.U8(), kind = in.U8();
    auto& line = lines[j];
    bool dup = false;
    for (const auto& e : line) dup |= (e[0] | e[1] << 8) == static_cast<int>(i);
    if (!dup) line.push_back({static_cast<uint8_t>(i), 0, state, kind});
  }
  for (uint32_t j = 0; j < 512; ++j) {
    auto& line = lines[j];
    std::sort(line.begin(), line.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    const auto count = static_cast<uint16_t>(line.size());
    const auto at = static_cast<uint32_t>(map.size());
    std::memcpy(map.data() + kLandscapeMapCounts + 2 * j, &count, 2);
    std::memcpy(map.data() + kLandscapeMapLists + 4 * j, &at, 4);
    for (const auto& e : line) {
      map.insert(map.end(), e.begin(), e.end());
      map[kLandscapeMapCells + 2 * ((uint32_t(e[0]) << 9) + j) + 1] |= 0x04;
    }
  }
  records.tables[static_cast<int>(ResourceTable::Furniture)].slots[0] = records.furniture.data();
  records.tables[static_cast<int>(ResourceTable::Map)].slots[0] = map.data();
  LandscapeCellSize = (in.U8() & 1) ? 256 : 128;
  LandscapeCellMask = LandscapeCellSize - 1;
  NetSessionActive = 0;

  const auto point = [&in]() {
    const auto x = static_cast<int16_t>(in.U16() % 6400 - 200), y = static_cast<int16_t>(in.U16() % 1600 - 800);
    const auto z = static_cast<int16_t>(in.U16() % 6400 - 200);
    return ShortVector{x, y, z};
  };
  int32_t sum = 0;
  for (int op = 0; op < 200 && in.More(); ++op) {
    switch (in.U8() % 10) {
      case 0: {
        const ShortVector p = point();
        const DamageRecord d{static_cast<int16_t>(in.U16()), in.U8(), 0};
        sum += Landscape_HitFurniture(p.x, p.z, d);
        break;
      }
      case 1: {
        const ShortVector p = point();
        const BlastRecord b{{static_cast<int16_t>(in.U16()), in.U8(), 0},
                            static_cast<uint16_t>(in.U16() % 2048),
                            static_cast<uint16_t>(in.U16() % 2048),
                            500};
        sum += Landscape_BlastFurniture(b, p);
        break;
      }
      case 2: {
        const ShortVector p = point();
        Landscape_TriggerFurniture(p.x, p.z);
        break;
      }
      case 3:
        sum += Landscape_ClearConnected(point(), in.U8());
        break;
      case 4:
        FurnitureAction_UpdateAll(in.U16() * 100);
        break;
      case 5:
        FurnitureAction_StopAll();
        break;
      case 6: {
        FurnitureHit hit{};
        sum += Landscape_CollideFurnitureNear(hit, point(), in.U8() * 4, in.U8() & 1);
        break;
      }
      case 7: {
        RayQuery ray{};
        ray.start = point();
        ray.end = point();
        sum += RayTrace_Cast(ray);
        break;
      }
      case 8: {
        const ShortVector p = point();
        const Placement at{{p.x, p.y, p.z}, IdentityMatrix};
        LandscapeContact contact{};
        sum += Landscape_Collide(records.shapes[in.U8() % 4].data(), at, nullptr, contact);
        break;
      }
      default:
        NetSessionActive = in.U8() & 1;
        break;
    }
  }
  // Seconds of actions: every sequence ends, burning pieces within 7 s of
  // their last step.
  NetSessionActive = 0;
  for (int k = 0; k < 1000; ++k) FurnitureAction_UpdateAll(20000);
  if (FurnitureActions.First()) std::abort();
  (void)sum;
  LandscapeCellSize = 256, LandscapeCellMask = 255;
  return 0;
}
