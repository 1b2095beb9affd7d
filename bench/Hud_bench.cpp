// The vehicle's head-up display on level 22 of the sample set, headless
// 16-bit at 640 x 480 and 1920 x 1080, drawn as the level screen draws it
// after its world: with the blip radar, with the terrain scanner (item
// 18), with the gun carousel open and with the status screen in its place.
// One frame of the level is drawn first, so the view and the radar are the
// running level's. And the map page's overview of the level at 640 x 480:
// clipped to x 160-639, 483 x 443 about (384, 240), scrolled to the
// vehicle, its sources shown.
#include <benchmark/benchmark.h>

#include "LevelFrame.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/RadarMap.h"

namespace {

using levelbench::LevelFrame;

enum HudCase { kBlipRadar = 0, kScanner = 1, kCarousel = 2, kStatusScreen = 3 };

void BM_HudDraw(benchmark::State& state) {
  LevelFrame frame(0, static_cast<int>(state.range(1)));
  frame.Tick();
  frame.Draw();
  PlayerController* player = Player_GetLocal();
  DynamicObject* object = player ? player->GetCurrentObject() : nullptr;
  PlayerVehicle* vehicle = object ? object->AsPlayerVehicle() : nullptr;
  if (!vehicle) return state.SkipWithError("the level has no player vehicle");
  switch (state.range(0)) {
    case kScanner:
      player->SetItemBit(18);
      break;
    case kCarousel:
      vehicle->primarySelectActive = 1;
      vehicle->primarySelectTimer = 500;
      break;
    case kStatusScreen:
      vehicle->statusViewOpen = 1;
      break;
    default:
      break;
  }
  RenderView& view = frame.flow->view ? *frame.flow->view : GameRenderView;
  Renderer* renderer = frame.display->GetRenderer();
  for (auto _ : state) {
    Catch_Try([&] {
      vehicle->DrawHud(frame.display, &view, 0);
      renderer->Flush();
      frame.display->Unlock();
    });
  }
  state.counters["width"] = frame.display->GetWidth();
  state.counters["height"] = frame.display->GetHeight();
}
// The case (0 blip radar, 1 scanner, 2 carousel, 3 status screen), then the
// display (0: 640 x 480, 1: 1920 x 1080).
BENCHMARK(BM_HudDraw)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_MapOverview(benchmark::State& state) {
  LevelFrame frame(0, 0);
  frame.Tick();
  frame.Draw();
  RadarMap* radar = frame.flow->world.level.radarMap;
  PlayerController* player = Player_GetLocal();
  DynamicObject* vehicle = player ? player->GetCurrentObject() : nullptr;
  if (!radar || !vehicle) return state.SkipWithError("the level has no radar or no vehicle");
  Renderer* renderer = frame.display->GetRenderer();
  const auto scrollX = static_cast<uint16_t>(vehicle->position.x), scrollZ = static_cast<uint16_t>(vehicle->position.z);
  uint32_t t = 0;
  for (auto _ : state) {
    Catch_Try([&] {
      renderer->Reset();
      renderer->SetClipRect(160, 0, 640, 480);
      RadarMap_DrawOverview(radar, *renderer, 384, 240, 483, 443, static_cast<int32_t>(t), scrollX, scrollZ, true);
      renderer->SetClipRect(0, 0, 640, 480);
      renderer->Flush();
      frame.display->Unlock();
    });
    t += 20;
  }
}
BENCHMARK(BM_MapOverview)->Unit(benchmark::kMicrosecond);

}  // namespace
