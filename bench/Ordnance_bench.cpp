// The ordnance's, loose bodies' and lights' update: a whole pass of a mixed
// world of 200 objects (64 shells flying, rolling and resting, 16 proximity
// shells searching, 4 block zones, 64 bodies half of them asleep, the rest
// lamps, flares and emitters) and of 1000 in the same shares; and each class
// on its own, per object: shells, the proximity search, bodies by state, a
// block zone over 200 and 1000 objects, the lights' pass into the light grid
// and the ambient emitter far from the camera and in view.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "HandWorld.h"
#include "ShapeAssembler.h"
#include "game/base/Settings.h"
#include "game/effects/JetEmitter.h"
#include "game/effects/Lights.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Objtable.h"
#include "game/objects/ParticlePool.h"
#include "game/ordnance/AttachedObject.h"
#include "game/ordnance/PhysicsObject.h"
#include "game/ordnance/ProximityShell.h"
#include "game/ordnance/SettlingObject.h"
#include "game/ordnance/Shell.h"
#include "game/resources/GameResources.h"
#include "game/world/Camera.h"
#include "game/world/World.h"
#include "kit/core/Resource.h"

namespace {

constexpr uint32_t kStep = 20000;

// The kinds of the scene, each its own template id.
enum Kind : int16_t {
  kShell = 10,
  kProximity,
  kZone,
  kRoller,   // a physics body kept rolling in view
  kSleeper,  // a physics body asleep
  kCrate,    // a settling body at rest
  kDrum,
  kLamp,
  kFlare,
  kEmitter,
  kProjectile,  // a bare projectile, what the zones look for
  kPlain,       // a dynamic object that does nothing
};

databuilder::ObjectTemplateData Dynamic(uint32_t type, databuilder::Bytes data = {}) {
  databuilder::ObjectTemplateData t;
  t.typeMinusOne = uint16_t(type - 1);
  t.lists = 0x107;
  databuilder::DynamicTemplate d;
  d.mass = 100;
  t.dynamic = d;
  t.classData = std::move(data);
  return t;
}

databuilder::ObjectTemplateData Graphic(uint32_t type, databuilder::Bytes data) {
  databuilder::ObjectTemplateData t;
  t.typeMinusOne = uint16_t(type - 1);
  t.lists = 0x107;
  t.classData = std::move(data);
  return t;
}

// A shell's class data: blast {200, kind 1, 0, 1024, 0}, no after-bursts;
// the proximity shell's range 1500 at its end.
databuilder::Bytes ShellData() {
  databuilder::Bytes d(28, 0);
  d[0] = 200, d[2] = 1, d[6] = 4;
  d[24] = 0xDC, d[25] = 0x05;
  return d;
}

// One current world over level ground at 0 (its water below; with
// kindedGround its cells of seven kinds, which the emitters' effects and
// the lights read), with a sphere of 100 as Shape 1 and a template of every
// kind; objects are made through the factory as a level makes them.
struct Scene : benchsupport::HandWorld {
  explicit Scene(bool kindedGround = false) {
    ParticlePool_GameMode = +[] { return int32_t{4}; };
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const int32_t water = -10 * 8192;
    std::memcpy(map.data(), &water, 4);
    if (kindedGround)
      for (uint32_t i = 0; i < 512 * 512; ++i) map[kLandscapeMapCells + 2 * i] = uint8_t(2 + i % 7);
    Table(ResourceTable::Map).Put(0, std::move(map));
    LandscapeCellSize = 128, LandscapeCellMask = 127, LandscapeHeightShift = 5, LandscapeWaterShift = 8;
    databuilder::ShapeAssembler a;
    a.radius = a.collisionRadius = 100;
    a.Vertex(0, 0, 0);
    a.CollisionOp(7).CollisionI16(0);
    a.AllSingles();
    a.CollideSphere(100, 0).CollideEnd();
    a.Op(0);
    Table(ResourceTable::Shape).Put(1, a.Build());
    const auto shaped = [](databuilder::ObjectTemplateData t) {
      t.graphic = 1;
      return t;
    };
    PutTemplate(kShell, shaped(Dynamic(kShellType, ShellData())));
    PutTemplate(kProximity, shaped(Dynamic(kProximityShellType, ShellData())));
    PutTemplate(kZone, Dynamic(kProjectileBlockZoneType, {0x90, 1, 0, 0, 0xD0, 7, 0, 0, 0x40, 6}));
    PutTemplate(kRoller, shaped(Dynamic(kPhysicsObjectType)));
    PutTemplate(kSleeper, shaped(Dynamic(kPhysicsObjectType)));
    PutTemplate(kCrate, shaped(Dynamic(kSettlingObjectType)));
    PutTemplate(kDrum, shaped(Dynamic(kExplosiveBodyType)));
    PutTemplate(kLamp, Graphic(kPointLightType, {60, 50, 30, 0, 0xE8, 0x03}));
    PutTemplate(kFlare, Dynamic(kGlowingBodyType));
    PutTemplate(kEmitter, Graphic(kAmbientEmitterType, {0xDC, 0x05, 120, 0, 3, 0, 0xF4, 0x01}));
    PutTemplate(kProjectile, Dynamic(kProjectileType, databuilder::Bytes(10, 0)));
    PutTemplate(kPlain, Dynamic(3));
    // Key 16 wakes a body.
    wake = {1, 0, 0, 0, 9, 0, 0, 0, 16, 0, 0, 0, 1};
    GameResources_KeepRecordBlock(wake.data(), uint32_t(wake.size()));
  }
  ~Scene() {
    world.reset();
    GameResources_DropRecordBlock(wake.data());
    ParticlePool_GameMode = nullptr;
  }

  GameObject* Make(Kind kind, ShortVector at) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* o = ObjectFactory_Create(kind, kind == kRoller ? wake.data() : nullptr, p, nullptr, -1, kCreateLocal,
                                         NoObjectHandle);
    if (!o) return nullptr;
    DynamicObject* d = o->AsDynamic();
    made.push_back({kind, d ? d->handle : NoObjectHandle});
    if (dynamic_cast<Shell*>(o)) shells.push_back({d->handle, d->position, ShortVector{}, 0});
    return o;
  }

  // n objects of the kinds given in turn on a grid 300 apart, then a
  // second of settling so the crates rest and the sleepers stay so.
  void Fill(int n, const std::vector<Kind>& kinds) {
    for (int i = 0; i < n; ++i) {
      const Kind kind = kinds[size_t(i) % kinds.size()];
      // The zones stand apart, or they would end the shells.
      const ShortVector at =
          kind == kZone ? ShortVector{int16_t(12000 + 4000 * (i % 4)), 100, int16_t(-12000 + 3000 * (i / 4 % 8))}
                        : ShortVector{int16_t((i % 32) * 300 - 4800),
                                      int16_t(kind == kCrate   ? 100
                                              : kind == kFlare ? 250
                                                               : 0),
                                      int16_t((i / 32) * 300 - 4800)};
      Make(kind, at);
    }
    for (int frame = 0; frame < 50; ++frame) Pass();
    // The shells' starts: a third flying high, a third rolling, a third at
    // rest, each started over every pass so the mix holds.
    for (size_t i = 0; i < shells.size(); ++i) {
      Start& s = shells[i];
      switch (i % 3) {
        case 0:
          s.velocity = {900, 400, -300}, s.position.y = 3000, s.resting = 0;
          break;
        case 1:
          s.velocity = {200, 0, 150}, s.position.y = 0, s.resting = 0;
          break;
        default:
          s.velocity = {0, 0, 0}, s.position.y = 0, s.resting = 1;
          break;
      }
    }
  }

  // The shells, proximity shells, rollers and flares set back to their
  // starts; the emitters' particles cleared.
  void Restart() {
    for (const Start& s : shells) {
      auto* shell = static_cast<Shell*>(GameObject_FromHandle(s.shell));
      if (!shell) continue;
      shell->position = s.position;
      shell->velocity = s.velocity;
      shell->resting = s.resting;
      // A proximity shell's life at the second's mark drops its target, so
      // it searches again.
      shell->life = dynamic_cast<ProximityShell*>(shell) ? 1000 : 2000;
    }
    for (const auto& [kind, handle] : made) {
      DynamicObject* d = kind == kRoller || kind == kFlare ? GameObject_FromHandle(handle) : nullptr;
      if (!d) continue;
      if (kind == kRoller) {
        d->flags |= kFlagVisible;
        d->velocity.x = 800;
      } else {
        d->position.y = 250;
        d->velocity = {0, 0, 0};
      }
    }
    if (ParticlePool* pool = ParticlePool_Current()) pool->Clear();
  }

  void Pass() {
    Restart();
    world->objects.Update(kStep);
  }

  // The objects of the kind still there (all of them, or the figures are
  // of a thinner world).
  size_t Count(Kind kind) const {
    size_t n = 0;
    for (const auto& [k, handle] : made) n += k == kind && (handle == NoObjectHandle || GameObject_FromHandle(handle));
    return n;
  }
  size_t Alive() const {
    size_t n = 0;
    for (const auto& [k, handle] : made) n += handle == NoObjectHandle || GameObject_FromHandle(handle);
    return n;
  }

  struct Start {
    ObjectHandle shell;
    ShortVector position, velocity;
    uint8_t resting;
  };
  std::vector<uint8_t> wake;
  std::vector<std::pair<Kind, ObjectHandle>> made;
  std::vector<Start> shells;
};

// Per object of the kind over the iterations.
benchmark::Counter PerObject(const benchmark::State& state, size_t n) {
  return benchmark::Counter(double(state.iterations()) * double(n),
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The mixed world: of every 200, 64 shells, 16 proximity shells, 4 zones,
// 32 rollers, 32 sleepers (crates, drums and asleep physics bodies), 52
// lights (lamps, flares, emitters).
std::vector<Kind> Mix() {
  std::vector<Kind> kinds;
  const std::pair<Kind, int> shares[] = {{kShell, 64}, {kProximity, 16}, {kZone, 4},  {kRoller, 32}, {kSleeper, 12},
                                         {kCrate, 12}, {kDrum, 8},       {kLamp, 40}, {kFlare, 8},   {kEmitter, 4}};
  for (const auto& [kind, n] : shares) kinds.insert(kinds.end(), size_t(n), kind);
  return kinds;
}

void BM_OrdnancePass(benchmark::State& state) {
  Scene scene;
  const int n = int(state.range(0));
  scene.Fill(n, Mix());
  for (auto _ : state) scene.Pass();
  state.counters["per_object"] = PerObject(state, scene.made.size());
  state.counters["objects"] = double(scene.made.size());
  if (scene.Alive() != scene.made.size()) state.SkipWithError("objects went during the passes");
}
BENCHMARK(BM_OrdnancePass)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 200 of one kind: what each costs of the pass, per object.
void BM_ClassPass(benchmark::State& state) {
  static const Kind kinds[] = {kShell, kProximity, kRoller, kSleeper, kCrate, kDrum, kLamp, kFlare};
  static const char* const names[] = {"shells flying, rolling, resting",
                                      "proximity shells searching",
                                      "bodies rolling in view",
                                      "bodies asleep",
                                      "crates at rest",
                                      "drums",
                                      "lamps",
                                      "flares"};
  const Kind kind = kinds[state.range(0)];
  Scene scene;
  // The proximity shells search among 184 others of three sides.
  if (kind == kProximity) {
    for (int i = 0; i < 184; ++i)
      if (GameObject* o = scene.Make(kPlain, {int16_t((i % 20) * 400 - 4000), 0, int16_t((i / 20) * 400 - 2000)}))
        static_cast<DynamicObject*>(o)->side = 2 + i % 3;
    scene.Fill(16, {kProximity});
    for (const Scene::Start& s : scene.shells)
      if (DynamicObject* p = GameObject_FromHandle(s.shell)) p->side = 3;
  } else {
    scene.Fill(200, {kind});
  }
  const size_t n = scene.Count(kind);
  if (n == 0) return state.SkipWithError("none made");
  for (auto _ : state) scene.Pass();
  if (scene.Count(kind) != n) state.SkipWithError("objects went during the passes");
  state.counters[kind == kProximity ? "per_search" : "per_object"] = PerObject(state, n);
  state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_ClassPass)->DenseRange(0, 7);

// A block zone's update over 200 or 1000 objects, a third of them
// projectiles, none inside.
void BM_BlockZoneUpdate(benchmark::State& state) {
  Scene scene(true);
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) {
    const ShortVector at{int16_t(1500 + (i * 37) % 6000), int16_t(100 + i % 300), int16_t((i * 53) % 6000 - 3000)};
    scene.Make(i % 3 == 0 ? kProjectile : kPlain, at);
  }
  auto* zone = dynamic_cast<ProjectileBlockZone*>(scene.Make(kZone, {0, 100, 0}));
  if (!zone) return state.SkipWithError("no zone");
  for (auto _ : state) zone->Update(kStep);
  if (zone->lifeState != 3) state.SkipWithError("the zone went");
  state.counters["per_object"] = PerObject(state, size_t(n));
}
BENCHMARK(BM_BlockZoneUpdate)->Arg(200)->Arg(1000);

// The light pass of 64 lamps and 16 flares into the light grid.
void BM_LightsDrawPass(benchmark::State& state) {
  Scene scene(true);
  Settings_Word(kSettingDynamicLighting) = 1;
  GlowingBodyModule_Open();
  for (int i = 0; i < 64; ++i) scene.Make(kLamp, {int16_t((i % 8) * 900 - 3600), 0, int16_t((i / 8) * 900 - 3600)});
  for (int i = 0; i < 16; ++i) scene.Make(kFlare, {int16_t(i * 400 - 3200), int16_t(200 + 40 * i), 500});
  for (auto _ : state) {
    DynamicLight_Clear();
    DynamicLight_SetOrigin(0, 0);
    scene.world->objects.DrawPrePass();
  }
  GlowingBodyModule_Close();
  Settings_Word(kSettingDynamicLighting) = 0;
  state.counters["per_light"] = PerObject(state, 80);
}
BENCHMARK(BM_LightsDrawPass);

// 16 emitters far from the camera (charging) or in view (scattering), with
// the particles they make.
void BM_AmbientEmitterUpdate(benchmark::State& state) {
  Scene scene(true);
  const bool inView = state.range(0) != 0;
  std::vector<AmbientEmitter*> emitters;
  for (int i = 0; i < 16; ++i) {
    auto* e = new AmbientEmitter;
    e->position = {int16_t(i * 500), 0, 0};
    e->parameters = {1500, 120, int16_t(i % 6), 500};
    if (inView) e->flags |= kFlagVisible;
    emitters.push_back(e);
  }
  LastCameraPosition = {20000, 0, 20000};
  for (auto _ : state) {
    for (AmbientEmitter* e : emitters) e->Update(kStep);
    scene.world->particles.MergeNew();
    scene.world->particles.Update(kStep);
  }
  state.counters["per_object"] = PerObject(state, emitters.size());
}
BENCHMARK(BM_AmbientEmitterUpdate)->ArgName("in_view")->Arg(0)->Arg(1);

}  // namespace
