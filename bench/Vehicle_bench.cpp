// The vehicle's driven update on the sample level's hills: one and sixteen
// buggies and trucks following a scripted record (the throttle held, the
// steering swinging from side to side, a dash now and then), per vehicle
// and tick; the other forms' on their own scripts: the hovercraft crossing
// the lake, the helijet climbing, hovering on its cushion and hovering
// with a load on its cable, the skimmer over the hills and over the lake;
// and what the wheels' ground sampling and the ground contact cost on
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

// The deepest water of the level on a coarse grid: where the hovercraft
// crosses the lake.
ShortVector LakePoint() {
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t water = LandscapeMap_WaterLevel(map);
  ShortVector best{0, 0, 0};
  int32_t deepest = INT32_MIN;
  for (int32_t x = 0; x < 32768; x += 256)
    for (int32_t z = 0; z < 32768; z += 256) {
      const int32_t depth = water - Landscape_GetHeight(map, static_cast<int16_t>(x), static_cast<int16_t>(z));
      if (depth > deepest) deepest = depth, best = {static_cast<int16_t>(x), 0, static_cast<int16_t>(z)};
    }
  best.y = static_cast<int16_t>(water + 200);
  return best;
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

// The other forms' cases: the form, where it starts and its record.
enum FlightCase : int32_t { kHoverLake, kHeliClimb, kHeliHover, kHeliTow, kSkimHills, kSkimLake, kFlightCases };
constexpr int32_t kCaseForm[kFlightCases] = {3, 4, 4, 4, 5, 5};

// Vehicles of the case's form: on the hills round the other start, or a
// few hundred apart over the lake, the skimmers 400 above the ground or
// the water.
std::vector<PlayerVehicle*> PlaceCase(int32_t c, int32_t count) {
  std::vector<PlayerVehicle*> vehicles = Place(kCaseForm[c], count);
  const ShortVector lake = LakePoint();
  for (size_t i = 0; i < vehicles.size(); ++i) {
    PlayerVehicle* v = vehicles[i];
    if (c == kHoverLake || c == kSkimLake)
      v->position = {static_cast<int16_t>(lake.x + (i % 4) * 300), lake.y,
                     static_cast<int16_t>(lake.z + (i / 4) * 300)};
    if (c == kSkimHills || c == kSkimLake) v->position.y = static_cast<int16_t>(v->WaterSurface() + 400);
  }
  return vehicles;
}

ControlRecord FlightScript(int32_t c, uint32_t tick) {
  ControlRecord r{};
  if (c == kHoverLake || c == kSkimHills || c == kSkimLake) {
    r.lift = static_cast<int32_t>(kTick);
    r.steer = (tick / kSwing) % 2 ? static_cast<int32_t>(kTick) : -static_cast<int32_t>(kTick);
  } else if (c == kHeliClimb) {
    r.lift = static_cast<int32_t>(kTick);
  }
  return r;
}

// Arguments: the case, the number of vehicles. Items are vehicle ticks. A
// climbing helijet that nears its ceiling starts again low.
void BM_FlightUpdate(benchmark::State& state) {
  Sample();
  const auto c = static_cast<int32_t>(state.range(0));
  const auto count = static_cast<int32_t>(state.range(1));
  std::vector<PlayerVehicle*> vehicles = PlaceCase(c, count);
  const uint8_t* map = Landscape_CurrentMap();
  std::vector<PlayerVehicle*> loads;
  for (PlayerVehicle* v : vehicles) {
    if (c == kHeliTow) {
      // A parked buggy hangs on the cable below.
      std::vector<PlayerVehicle*> load = Place(1, 1);
      load[0]->position = {v->position.x, static_cast<int16_t>(v->position.y - 300), v->position.z};
      v->towedObject = load[0]->handle;
      v->towLength = 300;
      loads.push_back(load[0]);
    }
  }
  uint32_t tick = 0;
  for (auto _ : state) {
    for (PlayerVehicle* v : vehicles) {
      ControlRecord r = FlightScript(c, tick);
      v->UpdateControlled(kTick, &r);
      if (c == kHeliClimb && v->position.y > Landscape_GetHeight(map, v->position.x, v->position.z) + 2200)
        v->position.y = static_cast<int16_t>(Landscape_GetHeight(map, v->position.x, v->position.z) + 200);
    }
    ++tick;
  }
  for (PlayerVehicle* v : vehicles) delete v;
  for (PlayerVehicle* v : loads) delete v;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FlightUpdate)
    ->ArgNames({"case", "vehicles"})
    ->Args({kHoverLake, 1})
    ->Args({kHoverLake, 16})
    ->Args({kHeliClimb, 16})
    ->Args({kHeliHover, 16})
    ->Args({kHeliTow, 16})
    ->Args({kSkimHills, 1})
    ->Args({kSkimHills, 16})
    ->Args({kSkimLake, 1})
    ->Args({kSkimLake, 16});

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

// Argument: the case, -1 the buggy on the hills (its own block), else a
// form's case as its vehicles stand after 4 s of their script: the
// hovercraft on the lake (its cushion's block, the water its ground), the
// skimmer over the hills or the lake (its flight block).
void BM_GroundContact(benchmark::State& state) {
  Sample();
  const auto c = static_cast<int32_t>(state.range(0));
  std::vector<PlayerVehicle*> vehicles;
  if (c >= 0) {
    vehicles = PlaceCase(c, 16);
    for (uint32_t tick = 0; tick < 200; ++tick)
      for (PlayerVehicle* v : vehicles) {
        ControlRecord r = FlightScript(c, tick);
        if (c == kHoverLake)
          v->DriveHovercraft(kTick, r);
        else
          v->DriveSkimmer(kTick, r);
      }
  } else {
    vehicles = Driven();
  }
  const GroundTable& block = c < 0 ? vehicleparams::kContactBuggy : *vehicles[0]->contactParams;
  std::vector<ShortVector> positions, velocities;
  for (PlayerVehicle* v : vehicles) positions.push_back(v->position), velocities.push_back(v->velocity);
  GroundContact result{};
  int64_t sum = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < vehicles.size(); ++i) {
      // The same vehicles each time: the contact moves them.
      vehicles[i]->position = positions[i];
      vehicles[i]->velocity = velocities[i];
      sum += vehicles[i]->GroundContact(result, block, 625, vehicles[i]->groundNormal);
    }
  }
  benchmark::DoNotOptimize(sum);
  for (PlayerVehicle* v : vehicles) delete v;
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_GroundContact)->ArgName("case")->Arg(-1)->Arg(kHoverLake)->Arg(kSkimHills)->Arg(kSkimLake);

}  // namespace
