// The loose bodies' update pass (their step and the landscape's contact) on
// flat ground, per object by class: physics bodies rolling in view, the same
// asleep, crates at rest, drums; and a mixed world of each in quarters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "ShapeAssembler.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/GameResources.h"
#include "game/objects/JetEmitter.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/objects/PhysicsObject.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"
#include "support/HandTable.h"

namespace {

// Each benchmark builds one BodyWorld, whose constructor installs the resource tables, opens the
// object table, makes a World current, stores the map, shape and creature records, then creates
// the bodies and runs them in. After that the timed loop does nothing but call Pass, so set-up and
// settling stay out of the figures. The world reads the records through the global registry and by
// the addresses registered in Put, so the tables must outlive it, and the destructor takes things
// down with the world first.
class Table final : public testsupport::RecordTable {
 public:
  Table() : RecordTable("Bench") {}
};

// The value is also an index: into the type list in BodyWorld, into the labels in
// BM_BodiesOfOneKind, and as 10 + kind into the creature records, so all of these must keep the
// same order.
enum Kind { kRolling, kAsleep, kResting, kDrum, kKinds };

// n bodies of the kinds given in turn, 300 apart on flat ground at 0, each
// a sphere of 100 (Shape 1).
struct BodyWorld {
  BodyWorld(int n, const std::vector<Kind>& kinds) {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    ResourceType_SetRegistry(&registry);
    ObjtableModule_Open();
    Objtable_Init(2, 1024);
    world = std::make_unique<World>();
    world->MakeCurrent();
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = -10 * 8192;
    std::memcpy(map.data(), &water, 4);
    Put(ResourceTable::Map, 0, std::move(map));
    databuilder::ShapeAssembler a;
    a.radius = a.collisionRadius = 100;
    a.Vertex(0, 0, 0);
    a.CollisionOp(7).CollisionI16(0);
    a.AllSingles();
    a.CollideSphere(100, 0).CollideEnd();
    a.Op(0);
    Put(ResourceTable::Shape, 1, a.Build());
    // Rolling and asleep bodies share one type and differ only in the wake record given at
    // creation and in the push Pass gives.
    const uint16_t types[kKinds] = {kPhysicsObjectType, kPhysicsObjectType, kSettlingObjectType, kExplosiveBodyType};
    for (int k = 0; k < kKinds; ++k) {
      databuilder::ObjectTemplateData t;
      t.typeMinusOne = uint16_t(types[k] - 1);
      t.graphic = 1;
      t.lists = 0x107;
      databuilder::DynamicTemplate d;
      d.mass = 100;
      t.dynamic = d;
      Put(ResourceTable::Creature, 10 + k, databuilder::CreatureBlock({t}).block);
    }
    // Key 16 wakes the rollers.
    wake = {1, 0, 0, 0, 9, 0, 0, 0, 16, 0, 0, 0, 1};
    GameResources_KeepRecordBlock(wake.data(), uint32_t(wake.size()));
    for (int i = 0; i < n; ++i) {
      const Kind kind = kinds[size_t(i) % kinds.size()];
      // Twenty bodies to a row: i = 57 gives x = 17 * 300 + 64 = 5164 and z = 2 * 300 + 32 = 632.
      // At 1,000 bodies the last row's z is 14732; past 2,200 bodies z would no longer fit in 16
      // bits.
      const int16_t at[3] = {int16_t((i % 20) * 300 + 64), int16_t(kind == kResting ? 100 : 0),
                             int16_t((i / 20) * 300 + 32)};
      GameObject* o = ObjectFactory_Create(int16_t(10 + kind), kind == kRolling ? wake.data() : nullptr, at, nullptr,
                                           -1, kCreateLocal, NoObjectHandle);
      // A body that could not be created is left out, so the list may be shorter than n, and
      // callers count by its size.
      if (o) bodies.push_back({o->AsDynamic(), kind});
    }
    // A settled start: the crates come to rest, the asleep ones stay so.
    for (int frame = 0; frame < 60; ++frame) Pass();
  }
  ~BodyWorld() {
    // The world goes first, while the records its objects were made from are still registered and
    // the registry is still set.
    world.reset();
    GameResources_DropRecordBlock(wake.data());
    for (const void* b : kept) GameResources_DropRecordBlock(b);
    ObjtableModule_Close();
    ResourceType_SetRegistry(nullptr);
  }
  void Put(ResourceTable t, int32_t n, std::vector<uint8_t> bytes) {
    Table& table = tables[static_cast<int>(t)];
    table.Put(n, std::move(bytes));
    // It is the stored bytes that are registered, not the argument, which has been moved from.
    // Each number is put once per table; replacing a record would leave the earlier address in
    // kept.
    GameResources_KeepRecordBlock(table.records[n].data(), uint32_t(table.records[n].size()));
    kept.push_back(table.records[n].data());
  }
  // One frame: the rollers are kept rolling in view, then the pass.
  void Pass() {
    for (auto& [o, kind] : bodies) {
      if (kind != kRolling) continue;
      // Set again before every update, so that each timed frame starts the rollers with the same
      // speed and flag whatever the last update did to them.
      o->flags |= kFlagVisible;
      o->velocity.x = 800;
    }
    world->objects.Update(20000);
  }

  ResourceTypeList registry{};
  Table tables[kResourceTypeCount];
  std::unique_ptr<World> world;
  std::vector<uint8_t> wake;
  std::vector<const void*> kept;
  std::vector<std::pair<DynamicObject*, Kind>> bodies;
};

void BM_BodiesOfOneKind(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  BodyWorld scene(200, {kind});
  // After SkipWithError the timed loop below runs no iterations.
  if (scene.bodies.size() != 200) state.SkipWithError("the bodies were not made");
  for (auto _ : state) scene.Pass();
  state.SetItemsProcessed(state.iterations() * int64_t(scene.bodies.size()));
  static const char* const names[kKinds] = {"rolling in view", "asleep", "crates at rest", "drums"};
  state.SetLabel(names[kind]);
}
BENCHMARK(BM_BodiesOfOneKind)->DenseRange(0, kKinds - 1);

void BM_BodiesMixed(benchmark::State& state) {
  // Kinds are dealt by i % 4, so 200 bodies make 50 of each. As a row holds 20, each kind also
  // keeps to its own columns.
  BodyWorld scene(static_cast<int>(state.range(0)), {kRolling, kAsleep, kResting, kDrum});
  for (auto _ : state) scene.Pass();
  state.SetItemsProcessed(state.iterations() * int64_t(scene.bodies.size()));
}
BENCHMARK(BM_BodiesMixed)->Arg(200)->Arg(1000);

}  // namespace
