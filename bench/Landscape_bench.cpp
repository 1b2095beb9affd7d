// The terrain queries, the light grid's splats, and on the sample level the
// terrain collider and the ray trace through its groves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "DataBuilder.h"
#include "bench/SampleWorld.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/landscape/Map.h"
#include "game/navigation/RayTrace.h"
#include "game/resources/GameResources.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

namespace {

// Rolling ground with a few split cells.
std::vector<uint8_t> MakeMap() {
  // The buffer starts zeroed, so whatever is not written below reads as 0.
  std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
  // The first four bytes hold this int32, -32768; memcpy writes it without assuming anything about
  // the alignment of the byte buffer.
  const int32_t water = -4 * 8192;
  __builtin_memcpy(map.data(), &water, 4);
  for (uint32_t i = 0; i < 512; ++i)
    for (uint32_t j = 0; j < 512; ++j) {
      // Heights run from -20 to 19. The unsigned subtraction may wrap, and the cast to int8_t
      // brings the sign back: i = 1, j = 2 gives 13 - 20 = -7, stored as 249. Going through
      // uint8_t keeps the sign bits out of the upper byte of the 16-bit cell.
      const auto h = static_cast<uint8_t>(static_cast<int8_t>((i * 7 + j * 3) % 40 - 20));
      // The split flag goes to the cells where i + j is odd, a checkerboard over half the map.
      LandscapeMap_SetVertex(map.data(), i, j, static_cast<uint16_t>(h | ((i ^ j) & 1 ? kMapCellSplit : 0)));
    }
  return map;
}

// Size and mask are globals and must change together. The mask picks the offset within a cell only
// if the size is a power of two, as 128 with 127.
void SetCells(int32_t size) { LandscapeCellSize = size, LandscapeCellMask = size - 1; }

void BM_GetHeight(benchmark::State& state) {
  const std::vector<uint8_t> map = MakeMap();
  SetCells(static_cast<int32_t>(state.range(0)));
  // Fixed seeds make each run walk the same sequence of positions.
  uint32_t x = 12345, z = 777;
  int32_t sum = 0;
  for (auto _ : state) {
    for (int k = 0; k < 256; ++k) {
      // Both generators wrap modulo 2^32. Their low bits repeat after short periods, so the
      // positions are taken from the upper 16 bits, which cover the whole int16_t range.
      x = x * 1103515245u + 12345u, z = z * 22695477u + 1u;
      sum += Landscape_GetHeight(map.data(), static_cast<int16_t>(x >> 16), static_cast<int16_t>(z >> 16));
    }
  }
  // Keeps the sum in use, or the compiler could drop the queries.
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 256);
  // Leaves the shared cell size at 256, whichever argument ran.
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
      // Built anew for each query, so nothing carries over from the one before.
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
    // Makes the compiler treat the grid's memory as read here, so that the stores of one clear are
    // not dropped in favour of the next.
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
    // No clear runs between the passes, so each call meets the grid as the earlier ones left it.
    // With cells of 128, the radii 512, 1024 and 3096 span 4, 8 and a little over 24 cells.
    DynamicLight_Add(100, -200, radius, 0x102030);
    benchmark::ClobberMemory();
  }
  SetCells(256);
}
BENCHMARK(BM_LightAdd)->Arg(512)->Arg(1024)->Arg(3096);

// Loaded once.
BenchSampleLevel& Sample() {
  // Built at the first call, so a run filtered to the benchmarks above never loads the level.
  static BenchSampleLevel level{"landscape"};
  return level;
}

// Spheres of 100 (the sample cube's collision program) resting 80 above the
// ground at random points of the hills: every query reaches the triangles.
void BM_Collide(benchmark::State& state) {
  // Called for its loading alone, and ahead of the two lookups below, which need the level in
  // place.
  Sample();
  const uint8_t* map = Landscape_CurrentMap();
  const auto* shape = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, 1));
  uint32_t x = 4242, z = 999;
  int64_t touched = 0;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u, z = z * 22695477u + 1u;
    const auto px = static_cast<int16_t>(x >> 16), pz = static_cast<int16_t>(z >> 16);
    // With a radius of 100 and the centre 80 up, the sphere reaches 20 below the ground height
    // under its centre.
    const Placement p{{px, Landscape_GetHeight(map, px, pz) + 80, pz}, IdentityMatrix};
    LandscapeContact contact{};
    touched += Landscape_Collide(shape, p, nullptr, contact);
  }
  benchmark::DoNotOptimize(touched);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Collide);

// Rays of the given length from above the groves, slightly downward, in
// every direction.
void BM_RayTrace(benchmark::State& state) {
  Sample();
  const uint8_t* map = Landscape_CurrentMap();
  const auto length = static_cast<double>(state.range(0));
  // Cell pairs, turned into positions by a shift of 7. Column 480 gives 61440, which wraps to
  // -4096 in 16 bits.
  static constexpr uint32_t kGroves[4][2] = {{30, 16}, {60, 80}, {480, 44}, {100, 20}};
  uint32_t seed = 17;
  int64_t hits = 0;
  for (auto _ : state) {
    // One draw feeds the whole ray through separate bit fields: the top two bits pick the grove,
    // bits 8 to 17 and 18 to 27 shift x and z by -512 to 511, and the low eight give the
    // direction.
    seed = seed * 1664525u + 1013904223u;
    const uint32_t* g = kGroves[seed >> 30];
    const auto sx = static_cast<int16_t>((g[0] << 7) + ((seed >> 8) & 1023) - 512);
    const auto sz = static_cast<int16_t>((g[1] << 7) + ((seed >> 18) & 1023) - 512);
    const auto sy = static_cast<int16_t>(Landscape_GetHeight(map, sx, sz) + 150);
    const double a = (seed & 255) * (2 * 3.14159265358979 / 256);
    RayQuery ray{};
    ray.start = {sx, sy, sz};
    // The ray falls by a twentieth of its length: 25, 100 or 400 units. Starting 150 up, only the
    // longest ends below the ground height at its start.
    ray.end = {static_cast<int16_t>(sx + std::lround(length * std::cos(a))),
               static_cast<int16_t>(sy - std::lround(length * 0.05)),
               static_cast<int16_t>(sz + std::lround(length * std::sin(a)))};
    hits += RayTrace_Cast(ray);
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayTrace)->Arg(500)->Arg(2000)->Arg(8000);

}  // namespace
