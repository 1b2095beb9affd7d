// The scripted sequences, fields and guards measured: each section holds one
// engineer's classes.
#include <benchmark/benchmark.h>

#include <vector>

#include "SampleFlyers.h"
#include "SampleWorld.h"
#include "game/creatures/Creature.h"
#include "game/creatures/TurretCreature.h"
#include "game/landscape/Landscape.h"
#include "game/objects/HunterFlyer.h"
#include "game/objects/ObjectAiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Side.h"
#include "game/objects/WeaponBank.h"
#include "kit/core/FixMath.h"

// ---------------------------------------------------------------------------
// Hunter flyers and turret creatures on level 22's ground (the sample set's
// Creatures 66 and 67): 16 of each, spread one per 1024 x 1024, each after a
// body of its own 600 ahead of it, a few seconds into the chase. One figure
// is a 20 ms frame of their own updates (the flyers' steering, sway and
// shots; the turrets' thinking, aiming, tracks and moving), in µs per frame
// and ns per object; the shots queued are launched each frame as a drawn
// frame would.

namespace flyerbench {

struct Chase {
  explicit Chase(uint16_t templateId) : level("flyers") {
    Catch_Try([] {
      Preload_LoadOverlay(0);
      Preload_LoadOverlay(48);
    });
    SidesModule_Open();
    CreatureBaseModule_Open();
    RandomSeed = 61;
    const void* map = Landscape_CurrentMap();
    for (int i = 0; i < 16; ++i) {
      const int16_t x = static_cast<int16_t>(8192 + (i % 4 - 2) * 1024),
                    z = static_cast<int16_t>(8192 + (i / 4 - 2) * 1024);
      const int16_t ground = Landscape_GetHeight(map, x, z);
      const bool flies = templateId == databuilder::kSampleHunterFlyerTemplate;
      const int16_t at[3] = {x, static_cast<int16_t>(ground + (flies ? 600 : 100)), z};
      const int16_t ahead[3] = {x, static_cast<int16_t>(at[1] + 50), static_cast<int16_t>(z + 600)};
      GameObject* o = ObjectFactory_Create(int16_t(templateId), nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
      GameObject* t = ObjectFactory_Create(2, nullptr, ahead, nullptr, -1, kCreateLocal, NoObjectHandle);
      DynamicObject* object = o ? o->AsDynamic() : nullptr;
      DynamicObject* target = t ? t->AsDynamic() : nullptr;
      if (!object || !target) continue;
      if (auto* flyer = dynamic_cast<HunterFlyer*>(object)) {
        flyer->target = new ObjectAiTarget(target->handle);
      } else if (auto* turret = dynamic_cast<TurretCreature*>(object)) {
        turret->target = new ObjectAiTarget(target->handle);
        turret->engaged = 1;
      }
      objects.push_back(object);
    }
    for (int i = 0; i < 100; ++i) Frame();
  }
  ~Chase() {
    CreatureBaseModule_Close();
    SidesModule_Close();
  }
  void Frame() {
    for (DynamicObject* o : objects) {
      o->Update(20000);
      if (WeaponBank* bank = o->GetWeaponBank(); bank && bank->Pending()) bank->ProcessShots(o);
    }
  }
  BenchSampleLevel level;
  std::vector<DynamicObject*> objects;
};

void Chasing(benchmark::State& state, uint16_t templateId) {
  Chase chase(templateId);
  for (auto _ : state) Catch_Try([&] { chase.Frame(); });
  const double frames = double(state.iterations());
  state.counters["objects"] = double(chase.objects.size());
  state.counters["us_per_frame"] =
      benchmark::Counter(frames * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_object"] = benchmark::Counter(frames * double(chase.objects.size()) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HunterFlyers(benchmark::State& state) { Chasing(state, databuilder::kSampleHunterFlyerTemplate); }
BENCHMARK(BM_HunterFlyers);
void BM_TurretCreatures(benchmark::State& state) { Chasing(state, databuilder::kSampleTurretTemplate); }
BENCHMARK(BM_TurretCreatures);

}  // namespace flyerbench
