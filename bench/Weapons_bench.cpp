// The weapon banks' hot paths: a frame of firing and launching for 200
// armed objects (each shot queued by Fire and launched by ProcessShots
// through a particle spawner), the aiming of FireAt with lead and spread on
// its own, and the vehicle's target lock among 200 candidates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "HandWorld.h"
#include "game/base/Settings.h"
#include "game/objects/AiTarget.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"

namespace {

class Moving final : public AiTarget {
 public:
  Moving() : AiTarget(NoObjectHandle, {0, 0, 0}, kAiTargetPosition) {}
  AiTarget* Clone() override { return nullptr; }
  const ShortVector& GetVelocity() override { return velocity; }
  ShortVector velocity{300, 0, -200};
};

// n armed objects, each with a bank of two mounts over one gun: a particle
// spawner's kind, two shots a volley, a volley each 50,000 µs, no sound.
struct Armoury {
  explicit Armoury(int n) {
    gun.kind = 30;
    gun.launchSpeed = 3000;
    gun.sound = -1;
    gun.shotsPerVolley = 2;
    gun.interval = 50000;
    gun.heatPerShot = 1000;
    for (int i = 0; i < n; ++i) {
      auto* o = new DynamicObject;
      o->position = {int16_t(i * 30), 100, int16_t(-i * 20)};
      o->velocity = {int16_t(i), 0, 200};
      owners.push_back(o);
      banks.push_back(WeaponBank::Create(2, 1, 0, &gun));
      banks.back()->SetMountPosition(o, 0, {int16_t(o->position.x + 48), 116, int16_t(o->position.z + 80)});
      banks.back()->SetMountPosition(o, 1, {int16_t(o->position.x - 48), 116, int16_t(o->position.z + 80)});
      banks.back()->spread = 0x800;
    }
  }
  ~Armoury() { banks.clear(); }
  benchsupport::HandWorld ground;
  WeaponDefinition gun{};
  std::vector<DynamicObject*> owners;
  std::vector<std::unique_ptr<WeaponBank>> banks;
};

// One frame of 100,000 µs for every bank: timers, Fire, ProcessShots.
void BM_FireAndProcessShots(benchmark::State& state) {
  Armoury armoury(200);
  const FloatVector forward{0, 0, 1};
  int64_t shots = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < armoury.banks.size(); ++i) {
      WeaponBank& bank = *armoury.banks[i];
      bank.Update(100000);
      bank.Fire(armoury.owners[i], 100000, forward, 0);
      for (const PendingShot* s = bank.Pending(); s; s = s->next) ++shots;
      bank.ProcessShots(armoury.owners[i]);
    }
    if (ParticlePool* pool = ParticlePool_Current()) pool->Clear();
  }
  // Time per shot (shown in seconds with an SI prefix).
  state.counters["per_shot"] =
      benchmark::Counter(double(shots), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FireAndProcessShots);

// FireAt with lead and spread whose gun is not due: the aiming alone.
void BM_FireAtWithLeadAndSpread(benchmark::State& state) {
  Armoury armoury(1);
  WeaponBank& bank = *armoury.banks[0];
  bank.fireStates[0].nextFireTime = 1;
  Moving target;
  int32_t distance = 1500;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bank.FireAt(armoury.owners[0], &target, distance, {900, 120, 1200}, 0, true));
    distance = distance == 1500 ? 2600 : 1500;
  }
  state.counters["per_call"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FireAtWithLeadAndSpread);

// A frame of the vehicle's UpdateTargeting among 200 candidates of another
// side, collidable live targets spread within and beyond its awareness,
// ahead of it and behind: the scan scores each, the lock moves onto the
// best and the aiming ray is followed to it.
void BM_UpdateTargeting(benchmark::State& state) {
  benchsupport::HandWorld ground;
  Settings_Word(kSettingAutoAim) = 1;
  auto* vehicle = new PlayerVehicle;
  vehicle->Validate();
  vehicle->form = kFormBuggy;
  vehicle->side = 3;
  vehicle->position = {0, 100, 0};
  vehicle->flags |= kFlagCollidable;
  for (int i = 0; i < 200; ++i) {
    auto* o = new DynamicObject;
    const int ring = 300 + (i % 20) * 150;  // 300..3150: some past the awareness
    const int sweep = (i / 20) * 3600 - 16384;
    FloatVector d{0, 0, 1};
    Matrix turn = IdentityMatrix;
    turn.RotateY(sweep);
    d = turn.row[2];
    o->position = {int16_t(d.x * float(ring)), int16_t(100 + (i % 7) * 40), int16_t(d.z * float(ring))};
    o->side = 4;
    o->lifeState = 3;
    o->scale = 64;
    o->flags |= kFlagCollidable | kFlagLiveTarget;
  }
  int64_t locked = 0;
  for (auto _ : state) {
    vehicle->UpdateTargeting();
    locked += vehicle->target != nullptr;
  }
  state.counters["locked"] = double(locked) / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["per_frame"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateTargeting);

}  // namespace
