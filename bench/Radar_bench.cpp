// The radar on sample level 22: the terrain scanner drawn into a headless
// 16-bit 640 x 480 frame (with the time per pixel it paints), the map
// page's overview, the radar image built at a level's start, and that
// start itself (the level load), of which the image is a share. The
// scanner reads the sample set's radar tables when they are there, else
// tables of the same shape made here (a disc of half size 40, four
// sub-samples a pixel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/SampleWorld.h"
#include "game/base/DrawContext.h"
#include "game/player/RadarMap.h"
#include "game/world/World.h"
#include "kit/core/Catch.h"
#include "support/HandTable.h"
#include "tests/game/objects/RadarTableRecord.h"

namespace {

constexpr int32_t kHalf = 40;

struct Level22 {
  BenchSampleWorld sample{"radar"};
  World* world = sample.world;
  Level22() {
    Catch_Try([&] { world->level.StartLevel(); });
  }
};

// The radar's tables and colours in a registry of their own: a pixel rho
// from the centre samples the ground 65536 asin(rho / 40) / 2 pi away.
struct RadarRecords {
  testsupport::RecordTable tables[kResourceTypeCount];
  ResourceTypeList registry{};
  const ResourceTypeList* game = ResourceTypeRegistry;

  RadarRecords() {
    registry.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) registry.types[i] = &tables[i];
    std::vector<uint8_t> samples, coverage;
    for (int v = 0; v < kHalf; ++v) {
      for (int u = 0; u < kHalf; ++u) {
        int outside = 0;
        for (int j = 0; j < 4; ++j) {
          const double dx = u + 0.25 + 0.5 * (j & 1) - kHalf, dy = v + 0.25 + 0.5 * (j >> 1) - kHalf;
          const double rho = std::sqrt(dx * dx + dy * dy);
          const double reach = rho >= kHalf ? 16384 : 65536 * std::asin(rho / kHalf) / (2 * M_PI);
          const auto a = int16_t(dx / (rho + 1e-9) * reach), b = int16_t(-dy / (rho + 1e-9) * reach);
          for (int16_t w : {a, b}) samples.insert(samples.end(), {uint8_t(w), uint8_t(w >> 8)});
          if (rho >= kHalf) outside |= 1 << j;
        }
        coverage.push_back(uint8_t(outside == 15 ? 15 : outside));
      }
    }
    tables[int(ResourceTable::Table)].Put(0, RadarTableRecord({kHalf, kHalf}, samples));
    tables[int(ResourceTable::Table)].Put(1, RadarTableRecord({}, coverage));
    tables[int(ResourceTable::Table)].Put(2, RadarTableRecord({}, std::vector<uint8_t>(4 * kHalf * kHalf, 3)));
    auto colour = [&](int id, uint16_t c) {
      tables[int(ResourceTable::Colour)].Put(id, {uint8_t(c), uint8_t(c >> 8), 0, 0});
    };
    colour(15, 0x3DEF);
    colour(32, 0x7FFF);
    colour(60, 0x4210);
    for (int i = 0; i < 16; ++i) colour(98 + i, uint16_t(0x0421 * (i / 4)));
    const uint16_t bases[5] = {0x1CB8, 0x3A87, 0x5AC6, 0x4E73, 0x6318};
    for (int i = 0; i < 5; ++i) colour(117 + i, bases[i]);
  }
  void Use() { ResourceType_SetRegistry(&registry); }
  void Restore() { ResourceType_SetRegistry(game); }
};

void BM_RadarScanner(benchmark::State& state) {
  Level22 level;
  RadarRecords records;
  const bool sampleTables = Radar_ReadTables().valid;
  if (!sampleTables) records.Use();
  const RadarTables tables = Radar_ReadTables();
  int64_t painted = 0;
  for (int32_t i = 0; i < tables.halfWidth * tables.halfHeight; ++i) painted += 4 * (tables.coverage[i] != 15);
  BenchFrame frame(640, 480);
  RadarMap& map = *level.world->level.radarMap;
  map.disturbance = uint32_t(state.range(0));
  Matrix heading;
  heading.SetIdentity();
  heading.RotateY(0x1234);
  for (auto _ : state) {
    Status_Release(map.DrawScanner(*frame.renderer, 0x4000, 0x5000, {575, 408}, heading, false));
    benchmark::ClobberMemory();
  }
  records.Restore();
  state.counters["sample tables"] = sampleTables;
  state.counters["pixels"] = double(painted);
  state.counters["per pixel"] = benchmark::Counter(double(state.iterations()) * double(painted),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Undisturbed, and under the heaviest noise.
BENCHMARK(BM_RadarScanner)->Arg(0)->Arg(0x4000)->Unit(benchmark::kMicrosecond);

// The map page's overview: level 22's map at zoom 1 (483 x 443) about
// (384, 240), clipped to x 160-639 of a 640 x 480 frame, the scroll at the
// level's middle, with the sources shown (item 19).
void BM_RadarOverview(benchmark::State& state) {
  Level22 level;
  BenchFrame frame(640, 480);
  Catch_Try([&] { frame.renderer->SetClipRect(160, 0, 640, 480); });
  RadarMap& map = *level.world->level.radarMap;
  int32_t t = 0;
  for (auto _ : state) {
    Catch_Try([&] { RadarMap_DrawOverview(&map, *frame.renderer, 384, 240, 483, 443, t += 20, 0x8000, 0x8000, true); });
    benchmark::ClobberMemory();
  }
  state.counters["map picture"] = Game_GetGraphic(1463) != nullptr;
}
BENCHMARK(BM_RadarOverview)->Unit(benchmark::kMicrosecond);

void BM_RadarImageBuild(benchmark::State& state) {
  Level22 level;
  for (auto _ : state) {
    RadarMap map(true);
    benchmark::DoNotOptimize(RadarImage[12345]);
  }
}
BENCHMARK(BM_RadarImageBuild)->Unit(benchmark::kMicrosecond);

// The level's start with its image, from its overlays already read once.
void BM_StartLevel22(benchmark::State& state) {
  Level22 level;
  for (auto _ : state) {
    Catch_Try([&] { level.world->level.StartLevel(); });
    state.PauseTiming();
    level.world->level.StopLevel();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartLevel22)->Unit(benchmark::kMicrosecond);

}  // namespace
