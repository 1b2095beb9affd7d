// The weapon banks' hot paths: a frame of firing and launching for 200
// armed objects (each shot queued by Fire and launched by ProcessShots
// through a particle spawner), the aiming of FireAt with lead and spread on
// its own, and the vehicle's target lock among 200 candidates. Guided
// ordnance: a frame of 64 homing missiles among 200 objects, each searching
// anew, and the pilot's display, jammed and clear, at 640 x 480 and
// 1920 x 1080.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "GraphicRecordWriter.h"
#include "HandWorld.h"
#include "game/base/Settings.h"
#include "game/objects/AiTarget.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/ordnance/GuidedProjectile.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/World.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "platform/Surface.h"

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

// 136 live bodies of side 3 and 64 homing missiles among them, in rows
// across 4000 x 4000 a little above the ground.
struct MissileField {
  MissileField() {
    databuilder::ObjectTemplateData body;
    body.typeMinusOne = 2;
    body.lists = 0x127;
    body.dynamic = databuilder::DynamicTemplate{};
    ground.PutTemplate(1, body);
    databuilder::ObjectTemplateData missile = body;
    missile.typeMinusOne = kHomingMissileType - 1;
    missile.lists = 0x107;
    missile.classData = databuilder::Bytes(16, 0);
    missile.classData[12] = 0xD0;  // speed 2000
    missile.classData[13] = 0x07;
    missile.classData[14] = missile.classData[15] = 1;
    ground.PutTemplate(2, missile);
    for (int i = 0; i < 200; ++i) {
      const int16_t at[3] = {int16_t((i % 20) * 200 - 2000), int16_t(300 + (i % 3) * 100),
                             int16_t((i / 20) * 400 - 2000)};
      GameObject* made =
          ObjectFactory_Create(i % 25 < 8 ? 2 : 1, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
      DynamicObject* o = made ? made->AsDynamic() : nullptr;
      if (!o) continue;
      if (auto* m = dynamic_cast<HomingMissile*>(o)) {
        missiles.push_back(m);
        starts.push_back(m->position);
      } else {
        o->side = 3;
      }
    }
  }
  benchsupport::HandWorld ground;
  std::vector<HomingMissile*> missiles;
  std::vector<ShortVector> starts;
};

// One 20 ms frame of every missile's update, each searching for its target
// anew (the cost of a missile that finds none), from its starting place.
void BM_HomingMissilesAmongObjects(benchmark::State& state) {
  MissileField field;
  for (auto _ : state) {
    for (size_t i = 0; i < field.missiles.size(); ++i) {
      HomingMissile* m = field.missiles[i];
      AiTarget_Delete(m->target);
      m->target = nullptr;
      m->position = field.starts[i];
      m->life = 10000;
      m->Update(20480);
    }
  }
  state.counters["missiles"] = double(field.missiles.size());
  state.counters["per_frame"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HomingMissilesAmongObjects)->Unit(benchmark::kMicrosecond);

// The pilot's display at W x H: the static of graphics 191 to 194 (64 to
// 112 texels wide) when jammed, the marker and the five bars. Jammed 2 is
// the static as one-row quads, as it goes on any renderer but the software
// one (the software renderer's slots under a table of their own).
void BM_PilotDisplay(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  const bool jammed = state.range(2) != 0;
  benchsupport::HandWorld ground;
  platform::Surface surface{w, h, platform::PixelFormat::Rgb565};
  DDCallsDisplay display{};
  DDCalls_InitDisplay(&display, &surface);
  Renderer* renderer = nullptr;
  Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); });
  const RendererTable quads = SoftwareRendererTable;
  if (state.range(2) == 2) renderer->SetTable(&quads);
  std::vector<uint8_t> textures(2048 * 8, 0);
  for (size_t i = 0; i < textures.size(); ++i) textures[i] = uint8_t(i * 131 % 251 + 1);
  TextureMemory = {textures.data(), uint32_t(textures.size())};
  const std::vector<uint16_t> palette(256, 0x7BEF);
  const auto put = [&](int16_t id, uint16_t width, uint32_t row) {
    ground.Table(ResourceTable::Graphic)
        .Put(id, databuilder::GraphicRecordWriter()
                     .Variants(0, 0)
                     .Entry({0, 0, kTexturePaletteNotConverted, 0, row * 2048,
                             databuilder::GraphicRecordWriter::TailOffset(1), width, 1, 0, 0})
                     .Tail(palette.data(), 2 * palette.size())
                     .Bytes());
  };
  for (int k = 0; k < 4; ++k) put(int16_t(191 + k), uint16_t(64 + 16 * k), uint32_t(k));
  put(233, 4, 4);
  put(554, 4, 5);
  put(555, 4, 6);
  GuidedProjectile missile;
  missile.position = {0, 1500, 0};
  missile.velocity = {0, 0, 2000};
  missile.spin = {4000, -2000, 500};
  Catch_Try([&] { DDCalls_Lock(&display); });
  for (auto _ : state) {
    if (jammed) GuidedProjectile_DrawStatic(*renderer, 0, 0, int32_t(w), int32_t(h));
    missile.DrawDisplay(*renderer, int32_t(w), int32_t(h));
    renderer->Flush();
  }
  DDCalls_Unlock(&display);
  TextureMemory = {nullptr, 0};
  Graph2D_DeleteRenderer(renderer);
}
BENCHMARK(BM_PilotDisplay)
    ->Args({640, 480, 0})
    ->Args({640, 480, 1})
    ->Args({640, 480, 2})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 2})
    ->ArgNames({"w", "h", "jammed"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
