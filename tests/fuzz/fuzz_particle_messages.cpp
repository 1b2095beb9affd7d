// Messages 23 and 24 of any payload and length through their receivers on
// level 22 running, then 5 s of the particle pool's frames: its updates
// (terrain, water, furniture and the level's bodies), its draws through
// the software renderer into a frame of its own and its sounds' updates.
// Each payload lies in a block of exactly its length, so a read past it,
// past the pool's cells or past the frame is a finding; a message of
// another family or of a kind its family does not have makes no particle.
//
// Input: records of one byte (bit 0: message 24, else 23; bits 1-7: the
// payload's length, 0 to 127, cut to what is left) and the payload.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSampleSet.h"
#include "game/base/GameClock.h"
#include "game/effects/ParticleKinds.h"
#include "game/landscape/Landscape.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/sound/SoundEffect.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

namespace {

constexpr uint32_t kWidth = 320, kHeight = 240;
constexpr int kFrames = 250;  // 5 s of 20 ms frames
constexpr int16_t kX = 8000, kZ = 16384;

// Level 22 started on the sample set, particles allowed, and a camera on
// its lakeshore looking east over the water, where the seeds spawn.
struct Level {
  Level() : surface(kWidth, kHeight, platform::PixelFormat::Rgb555) {
    FuzzOpenSampleSet();
    world = new World;
    world->MakeCurrent();
    if (Catch_Try([] { Preload_LoadOverlay(48); }) || Catch_Try([] { Preload_LoadOverlay(32); })) std::abort();
    Level_Start();
    ParticlePool_GameMode = +[] { return int32_t{4}; };
    SlowdownFactor = 65536;

    DDCalls_InitDisplay(&display, &surface);
    if (Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); }) || !renderer) std::abort();
    renderer->SetBufferSize(kGameDrawListBytes);
    if (Catch_Try([&] { DDCalls_Lock(&display); })) std::abort();
    projection = DefaultProjectionOps;
    const float yaw = float(M_PI) / 2, pitch = 16 * float(M_PI) / 180;
    Matrix m;
    m.SetFromAxes({std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)}, {0, 1, 0}, 0);
    const int32_t eye = Landscape_GetHeight(Landscape_CurrentMap(), kX, kZ) + 1100;
    view.drawList = renderer;
    view.camera = {{kX, eye, kZ}, m};
    view.projection = &projection;
    view.fogStart = 3000;
    view.fogEnd = 10240;
    view.clipWidth = kWidth, view.clipHeight = kHeight;
    ViewState& v = CurrentViewState;
    v.camera = view.camera;
    v.wrapShift = 16;
    v.projectionScaleX = v.projectionScaleY = kWidth / 2;
    v.clipWidth = kWidth, v.clipHeight = kHeight;
    v.centreX = kWidth / 2, v.centreY = kHeight / 2;
    View_SetFogRange(view.fogStart, view.fogEnd);
  }
  World* world = nullptr;
  platform::Surface surface;
  DDCallsDisplay display{};
  Renderer* renderer = nullptr;
  ProjectionOps projection{};
  RenderView view{};
};

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

// Whether a whole payload names a kind its family makes.
bool Makes(const uint8_t* payload) {
  const uint32_t kind = U16(payload + 12), family = U16(payload + 14);
  if (family == 0) return kind == 1 || kind == 11 || kind == 12;
  if (family == 1) return kind >= 2 && kind <= 7;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Level level;
  ParticlePool& pool = level.world->particles;
  pool.Clear();
  RandomSeed = 46;
  size_t at = 0;
  for (int messages = 0; at < size && messages < 64; ++messages) {
    const bool withOwner = data[at] & 1;
    const size_t length = std::min<size_t>(data[at] >> 1, size - at - 1);
    ++at;
    // Exactly the payload's bytes: nothing beside them to read.
    std::unique_ptr<uint8_t[]> payload(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(payload.get(), data + at, length);
    at += length;
    const uint32_t before = pool.Count();
    const int32_t n = static_cast<int32_t>(length);
    const int32_t taken =
        withOwner ? NetMsg_ReceiveEffectSpawnEx(payload.get(), n) : NetMsg_ReceiveEffectSpawn(payload.get(), n);
    if (taken < 0 || taken > n) std::abort();
    const bool whole = length >= (withOwner ? 20u : 16u);
    if ((!whole || !Makes(payload.get())) && pool.Count() != before) std::abort();
  }
  Status_Release(Catch_Try([&] {
    for (int frame = 0; frame < kFrames && pool.Count(); ++frame) {
      GameClock_Advance(20000);
      pool.MergeNew();
      pool.Update(20000);
      level.renderer->Reset();
      pool.Draw(level.view, 0);
      pool.Draw(level.view, 1);
      level.renderer->Flush();
      // The splashes' sounds, heard and let go as each drawn frame of the
      // world does: one-shots left over would pile up from input to input.
      Status_Release(SoundEffect_UpdateAll(level.view));
      SoundEffect_DestroyOneShots();
    }
  }));
  return 0;
}
