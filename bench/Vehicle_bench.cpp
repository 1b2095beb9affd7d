// The vehicle's driven update on the sample level's hills: one and sixteen
// buggies and trucks following a scripted record (the throttle held, the
// steering swinging from side to side, a dash now and then), per vehicle
// and tick; and what its wheels' ground sampling and suspension cost on
// their own, to give their share of the tick.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/SampleWorld.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/player/VehicleParams.h"

namespace {

constexpr uint32_t kTick = 20000;  // µs: a frame at 50 Hz
// Ticks of the script: 2 s to a side, a dash every 3 s.
constexpr uint32_t kSwing = 100, kDashEvery = 150;

// Level 22 of the sample set, loaded once.
BenchSampleLevel& Sample() {
  static BenchSampleLevel level{"vehicle"};
  return level;
}

// Vehicles of the form a few hundred apart on the hills round the level's
// other start, each on its springs.
std::vector<PlayerVehicle*> Place(int32_t form, int32_t count) {
  const uint8_t* map = Landscape_CurrentMap();
  std::vector<PlayerVehicle*> vehicles;
  for (int32_t i = 0; i < count; ++i) {
    auto* v = new PlayerVehicle;
    v->scale = 256;
    v->mass = v->baseMass = 400;
    const auto x = static_cast<int16_t>(1200 + (i % 4) * 400), z = static_cast<int16_t>(800 + (i / 4) * 400);
    v->position = {x, static_cast<int16_t>(Landscape_GetHeight(map, x, z) + 140), z};
    v->wantedForm = form;
    ControlRecord r{};
    v->Transform(kTick, r);
    vehicles.push_back(v);
  }
  return vehicles;
}

// The record for the tick.
ControlRecord Script(uint32_t tick) {
  ControlRecord r{};
  r.thrust = -static_cast<int32_t>(kTick);
  r.steer = (tick / kSwing) % 2 ? static_cast<int32_t>(kTick) : -static_cast<int32_t>(kTick);
  r.lifting = tick % kDashEvery == 0;
  return r;
}

// Sixteen buggies that drove the script for 4 s, spread over the hills.
std::vector<PlayerVehicle*> Driven() {
  std::vector<PlayerVehicle*> vehicles = Place(1, 16);
  for (uint32_t tick = 0; tick < 200; ++tick)
    for (PlayerVehicle* v : vehicles) {
      ControlRecord r = Script(tick);
      v->DriveWheeled(kTick, r);
    }
  return vehicles;
}

// Arguments: the form, the number of vehicles. Items are vehicle ticks.
void BM_UpdateControlled(benchmark::State& state) {
  Sample();
  std::vector<PlayerVehicle*> vehicles =
      Place(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  uint32_t tick = 0;
  for (auto _ : state) {
    for (PlayerVehicle* v : vehicles) {
      ControlRecord r = Script(tick);
      v->UpdateControlled(kTick, &r);
    }
    ++tick;
  }
  for (PlayerVehicle* v : vehicles) delete v;
  state.SetItemsProcessed(state.iterations() * state.range(1));
}
BENCHMARK(BM_UpdateControlled)
    ->ArgNames({"form", "vehicles"})
    ->Args({1, 1})
    ->Args({1, 16})
    ->Args({2, 1})
    ->Args({2, 16});

// The wheeled driving alone, as the driven update calls it.
void BM_DriveWheeled(benchmark::State& state) {
  Sample();
  std::vector<PlayerVehicle*> vehicles = Place(static_cast<int32_t>(state.range(0)), 16);
  uint32_t tick = 0;
  for (auto _ : state) {
    for (PlayerVehicle* v : vehicles) {
      ControlRecord r = Script(tick);
      v->DriveWheeled(kTick, r);
    }
    ++tick;
  }
  for (PlayerVehicle* v : vehicles) delete v;
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_DriveWheeled)->ArgName("form")->Arg(1)->Arg(2);

// The four wheels' ground (and the two points ahead) under vehicles that
// drove a while, and the suspension that samples it once.
void BM_SampleGround(benchmark::State& state) {
  Sample();
  std::vector<PlayerVehicle*> vehicles = Driven();
  FloatVector normal;
  int64_t sum = 0;
  for (auto _ : state)
    for (PlayerVehicle* v : vehicles) sum += v->SampleGround(normal, 1);
  benchmark::DoNotOptimize(sum);
  for (PlayerVehicle* v : vehicles) delete v;
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_SampleGround);

void BM_GroundContact(benchmark::State& state) {
  Sample();
  std::vector<PlayerVehicle*> vehicles = Driven();
  std::vector<ShortVector> positions, velocities;
  for (PlayerVehicle* v : vehicles) positions.push_back(v->position), velocities.push_back(v->velocity);
  GroundContact result{};
  int64_t sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < vehicles.size(); ++i) {
      // The same vehicles each time: the contact moves them.
      vehicles[i]->position = positions[i];
      vehicles[i]->velocity = velocities[i];
      sum += vehicles[i]->GroundContact(result, vehicleparams::kContactBuggy, 625, vehicles[i]->groundNormal);
    }
  }
  benchmark::DoNotOptimize(sum);
  for (PlayerVehicle* v : vehicles) delete v;
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_GroundContact);

}  // namespace
