#include "SamplePickups.h"

#include <stdexcept>
#include <string>

#include "SampleExits.h"
#include "SampleFurniture.h"

namespace databuilder {

namespace {

constexpr uint16_t kRock = kFurnitureFirstColour + 3, kDrumRed = kFurnitureFirstColour + 4,
                   kStraw = kFurnitureFirstColour + 5;

Bytes U8(uint8_t v) { return {v}; }

}  // namespace

void AddSamplePickupTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSamplePickupTemplate, kSamplePickup131Template, kSamplePickupSpawnerTemplate,
                      kSampleBarrageTemplate, kSampleWaveSpawnerTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the pickups");
  // Drawn only: a pickup collects in its Draw and nothing bumps into it.
  ObjectTemplateData pickup;
  pickup.typeMinusOne = 14 - 1;
  pickup.lists = 0x1;
  templates[kSamplePickupTemplate] = pickup;
  templates[kSamplePickup131Template] = pickup;
  // In no list until signal 15 starts it.
  ObjectTemplateData spawner;
  spawner.typeMinusOne = 53 - 1;
  spawner.lists = 0;
  spawner.dynamic = DynamicTemplate{};
  templates[kSamplePickupSpawnerTemplate] = spawner;
  ObjectTemplateData barrage;
  barrage.typeMinusOne = 43 - 1;
  barrage.lists = 0x3;
  templates[kSampleBarrageTemplate] = barrage;
  // A hut that lets its bodies out; hit only once its counted wave is gone.
  ObjectTemplateData wave = BodyTemplate(60, kSampleWaveSpawnerShape, 0x107, 800, 5000, 2, 100, 256);
  wave.dynamic->scale = 200;
  // A mobile object: unarmed, its awareness the default (without the part
  // its reader took the next record's first bytes for a weapon set).
  wave.mobile = MobileTemplate{};
  templates[kSampleWaveSpawnerTemplate] = wave;
}

std::vector<Bytes> SamplePickupShapes() {
  // Pale so that the pulsing light shows: a crate, then the three
  // resources (kinds 16, 15, 14): a tall rod, a flat stack, a crystal.
  return {
      BoxShape({{{CentredBox(50, -50, 50, 50, kDrumRed), CentredBox(54, -10, 10, 54, kRock)}, {}}}, {}, 90),
      BoxShape({{{CentredBox(25, 0, 150, 25, kStraw), CentredBox(35, 0, 20, 35, kRock)}, {}}}, {}, 100),
      BoxShape({{{CentredBox(60, 0, 30, 60, kStraw), CentredBox(40, 30, 60, 40, kStraw)}, {}}}, {}, 90),
      BoxShape({{{CentredBox(35, 0, 90, 35, kStraw), CentredBox(18, 90, 130, 18, kStraw)}, {}}}, {}, 100),
  };
}

std::vector<LevelObject> SamplePickupLevelObjects() {
  std::vector<LevelObject> out;
  const auto pickup = [&](uint16_t kind, int16_t x) {
    out.push_back({kSamplePickupTemplate, x, 0, 0, {0, 0, 0}, {{3, PropertyU16(kind)}, {4, PropertyU16(1)}}});
  };
  pickup(14, 250);
  for (int16_t x : {350, 430, 510}) pickup(15, x);
  pickup(16, 680);
  pickup(4, 760);
  out.push_back({kSamplePickupSpawnerTemplate, 400, 0, 350, {0, 0, 0}, {{16, U8(1)}, {17, U8(3)}, {18, U8(2)}}});
  return out;
}

void AddSampleRidgeSpawners(LevelData& level, uint32_t body) {
  level.objects.push_back({kSampleBarrageTemplate,
                           -2600,
                           0,
                           3000,
                           {0, 0, 0},
                           {{3, PropertyU16(5)}, {4, PropertyU16(10)}, {5, PropertyU16(1500)}, {6, U8(0)}}});
  const auto spawner = static_cast<uint32_t>(level.objects.size());
  level.objects.push_back({kSampleWaveSpawnerTemplate, 2600, 0, 2200, {0, 0x4000, 0}, {}});
  // The list: damage mode 3 (only with no counted member alive), a pause of
  // 1 s after each release, one wave at offset 12: the body (its link the
  // level index + 1), 1 to 3 alive, no total, released every 3 to 6 s,
  // counted.
  ByteWriter w;
  w.I16(3).I16(10).U32(1).U32(12);
  w.U32(body + 1).I16(1).I16(3).I16(0).I16(0).I16(30).I16(60).U16(1).U16(0).U32(0);
  level.dataProperties.push_back({spawner, 19, w.Data(), {8}, {}});
}

}  // namespace databuilder
