// The terrain queries and the light grid's splats.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game/Common/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"

namespace {

// Rolling ground with a few split cells.
std::vector<uint8_t> MakeMap() {
  std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
  const int32_t water = -4 * 8192;
  __builtin_memcpy(map.data(), &water, 4);
  for (uint32_t i = 0; i < 512; ++i)
    for (uint32_t j = 0; j < 512; ++j) {
      const auto h = static_cast<uint8_t>(static_cast<int8_t>((i * 7 + j * 3) % 40 - 20));
      LandscapeMap_SetVertex(map.data(), i, j, static_cast<uint16_t>(h | ((i ^ j) & 1 ? kMapCellSplit : 0)));
    }
  return map;
}

void SetCells(int32_t size) { LandscapeCellSize = size, LandscapeCellMask = size - 1; }

void BM_GetHeight(benchmark::State& state) {
  const std::vector<uint8_t> map = MakeMap();
  SetCells(static_cast<int32_t>(state.range(0)));
  uint32_t x = 12345, z = 777;
  int32_t sum = 0;
  for (auto _ : state) {
    for (int k = 0; k < 256; ++k) {
      x = x * 1103515245u + 12345u, z = z * 22695477u + 1u;
      sum += Landscape_GetHeight(map.data(), static_cast<int16_t>(x >> 16), static_cast<int16_t>(z >> 16));
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 256);
  SetCells(256);
}
BENCHMARK(BM_GetHeight)->Arg(128)->Arg(256);

void BM_SampleGround(benchmark::State& state) {
  const std::vector<uint8_t> map = MakeMap();
  SetCells(static_cast<int32_t>(state.range(0)));
  uint32_t x = 12345, z = 777;
  int32_t steep = 0;
  for (auto _ : state) {
    for (int k = 0; k < 256; ++k) {
      x = x * 1103515245u + 12345u, z = z * 22695477u + 1u;
      ShortVector p{static_cast<int16_t>(x >> 16), 0, static_cast<int16_t>(z >> 16)};
      steep += Landscape_SampleGround(map.data(), p, 128, false, true);
    }
  }
  benchmark::DoNotOptimize(steep);
  state.SetItemsProcessed(state.iterations() * 256);
  SetCells(256);
}
BENCHMARK(BM_SampleGround)->Arg(128)->Arg(256);

void BM_LightClear(benchmark::State& state) {
  for (auto _ : state) {
    DynamicLight_Clear();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LightClear);

void BM_LightAdd(benchmark::State& state) {
  Settings_Word(kSettingDynamicLighting) = 1;
  SetCells(128);
  DynamicLight_SetOrigin(0, 0);
  const auto radius = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    DynamicLight_Add(100, -200, radius, 0x102030);
    benchmark::ClobberMemory();
  }
  SetCells(256);
}
BENCHMARK(BM_LightAdd)->Arg(512)->Arg(1024)->Arg(3096);

}  // namespace
