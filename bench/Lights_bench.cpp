// The lights' and zones' hot paths: a block zone's update over a world of
// 200 or 1000 physical objects (a third of them projectiles, none inside),
// the light pass of 64 lamps and 16 flares into the light grid, and an
// ambient emitter's update charged far from the camera and scattering in
// view.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DataBuilder.h"
#include "HandWorld.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/AttachedObject.h"
#include "game/objects/GameResources.h"
#include "game/objects/Lights.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/objects/ParticlePool.h"
#include "game/world/Camera.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"

namespace {

// A hand-made world on a low, finely rippled map, with the globals that the objects read set to
// match. It must exist before any object is made and outlive the timed loop.
struct Scene : benchsupport::HandWorld {
  Scene() {
    // The hook is a plain function pointer; the plus sign turns the captureless lambda into one.
    // The destructor clears it again.
    ParticlePool_GameMode = +[] { return int32_t{4}; };
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = -4 * 8192;
    std::memcpy(map.data(), &water, 4);
    // Cells are two bytes apart. The first byte of each gets 2 to 8, the second stays 0.
    for (uint32_t i = 0; i < 512 * 512; ++i) map[kLandscapeMapCells + 2 * i] = uint8_t(2 + i % 7);
    Table(ResourceTable::Map).Put(0, std::move(map));
    // The mask must stay one less than the cell size.
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
  }
  ~Scene() { ParticlePool_GameMode = nullptr; }
  GameObject* Make(int16_t id, const databuilder::ObjectTemplateData& t, ShortVector at) {
    // The template is stored only at the first use of an id; later calls with that id ignore t. An
    // id must therefore keep one template throughout a scene.
    if (!Table(ResourceTable::Creature).records.count(id)) PutTemplate(id, t);
    const int16_t p[3] = {at.x, at.y, at.z};
    return ObjectFactory_Create(id, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
  }
};

// Types are stored less one, so type 24 is written as 23; the type passed must be at least 1.
databuilder::ObjectTemplateData Dynamic(uint32_t type, databuilder::Bytes data = {}) {
  databuilder::ObjectTemplateData t;
  t.typeMinusOne = uint16_t(type - 1);
  t.lists = 0x107;
  t.dynamic = databuilder::DynamicTemplate{};
  t.classData = std::move(data);
  return t;
}

void BM_BlockZoneUpdate(benchmark::State& state) {
  Scene scene;
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    // x runs from 1500 to 7499 and z from -3000 to 2999. Neither 37 nor 53 shares a factor with
    // 6000, so no x or z repeats among 1000 objects: i = 200 lands at x 2900, z 1600.
    const ShortVector at{int16_t(1500 + (i * 37) % 6000), int16_t(100 + i % 300), int16_t((i * 53) % 6000 - 3000)};
    // Index 0 counts too, which makes 67 projectiles of 200 and 334 of 1000.
    if (i % 3 == 0)
      scene.Make(24, Dynamic(24, databuilder::Bytes(10, 0)), at);
    else
      scene.Make(3, Dynamic(3), at);
  }
  // The cast yields null both when nothing was created and when the object is of another class, so
  // the one check below covers both.
  auto* zone = dynamic_cast<ProjectileBlockZone*>(
      scene.Make(74, Dynamic(74, {0x90, 1, 0, 0, 0xD0, 7, 0, 0, 0x40, 6}), {0, 100, 0}));
  if (!zone) return state.SkipWithError("no zone");
  for (auto _ : state) zone->Update(20000);
  // A zone that changed state during the loop would have been timed doing other work, so the
  // result is rejected.
  if (zone->lifeState != 3) state.SkipWithError("the zone went");
  // Counts objects rather than updates, so the rates for 200 and 1000 can be compared.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BlockZoneUpdate)->Arg(200)->Arg(1000);

void BM_LightsDrawPass(benchmark::State& state) {
  Scene scene;
  Settings_Word(kSettingDynamicLighting) = 1;
  // Opened before the first flare is made and closed only after the last pass.
  GlowingBodyModule_Open();
  for (int i = 0; i < 64; ++i) {
    auto* lamp = new PointLight;
    // An 8 by 8 grid from -3600 to 2700: lamp 10 is column 2, row 1, at x -1800, z -2700. The
    // radius of 1000 exceeds the spacing of 900, so neighbouring lights overlap.
    lamp->position = {int16_t((i % 8) * 900 - 3600), 0, int16_t((i / 8) * 900 - 3600)};
    lamp->red = 60, lamp->green = 50, lamp->blue = 30, lamp->radius = 1000;
  }
  for (int i = 0; i < 16; ++i) {
    auto* flare = new GlowingBody;
    flare->position = {int16_t(i * 400 - 3200), int16_t(200 + 40 * i), 500};
  }
  for (auto _ : state) {
    // Each pass starts from a cleared grid, so the work does not depend on the passes before; the
    // clear is part of the time measured.
    DynamicLight_Clear();
    DynamicLight_SetOrigin(0, 0);
    scene.world->objects.DrawPrePass();
  }
  GlowingBodyModule_Close();
  // The setting is global and would otherwise stay on for later benchmarks.
  Settings_Word(kSettingDynamicLighting) = 0;
  state.SetItemsProcessed(state.iterations() * 80);
}
BENCHMARK(BM_LightsDrawPass);

void BM_AmbientEmitterUpdate(benchmark::State& state) {
  Scene scene;
  const bool inView = state.range(0) != 0;
  std::vector<AmbientEmitter*> emitters;
  for (int i = 0; i < 16; ++i) {
    auto* e = new AmbientEmitter;
    e->position = {int16_t(i * 500), 0, 0};
    e->parameters = {1500, 120, int16_t(i % 6), 500};
    // No draw runs here to mark the emitters visible, so the flag is set by hand.
    if (inView) e->flags |= kFlagVisible;
    emitters.push_back(e);
  }
  // The emitters lie at x 0 to 7500 on z 0, over 23000 units from this point. Both variants share
  // it, so only the flag differs.
  LastCameraPosition = {20000, 0, 20000};
  for (auto _ : state) {
    for (AmbientEmitter* e : emitters) e->Update(20000);
    // Particles scattered by the emitters are taken in and aged within the same pass, so their
    // upkeep counts towards the time.
    scene.world->particles.MergeNew();
    scene.world->particles.Update(20000);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(emitters.size()));
}
BENCHMARK(BM_AmbientEmitterUpdate)->ArgName("in_view")->Arg(0)->Arg(1);

}  // namespace
