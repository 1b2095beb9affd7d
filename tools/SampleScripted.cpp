#include "SampleScripted.h"

#include "SampleExits.h"
#include "SamplePickups.h"
#include "SampleStrike.h"
#include "SampleWorkers.h"

namespace databuilder {

namespace {

// Side codes of a level object's key 6: 2 is side 18 (a template's own side
// stands without the key).
constexpr int32_t kSideCode18 = 2, kSideCode2 = 3;
// Template 8: a plain mobile object; 7 a path node.
constexpr uint16_t kPlainMobileTemplate = 8, kPathNodeTemplate = 7;
// The level-24 barrel, which rolls.
constexpr uint16_t kBarrelTemplate = 142;
// Sunk so that the exit ring's centre is where the vehicle rides; turned so
// that the ring faces along +x, the way the vehicle comes.
constexpr int16_t kExitRingHeight = 80 - 400, kAlongX = 0x4000;

LevelProperty Side(int32_t code) { return {6, PropertyI32(code)}; }

// The road runs along +x at z = kRoadZ, south of the hut that stands
// ahead of level 22's first start point; the stations stand along it (x
// along it, z across it from its middle).
constexpr int16_t kRoadZ = kSampleScriptedRoadZ;
int16_t Across(int z) { return static_cast<int16_t>(kRoadZ + z); }
constexpr int16_t kBarrierX = 3000;
constexpr int16_t kTransmitterX = 8000;
constexpr int16_t kScannerX = 8600;
constexpr int16_t kCatcherX = 9200;
constexpr int16_t kSiteX = 10000;
constexpr int16_t kEscortX = 11000;
constexpr int16_t kExitX = 13500;

// The level's objects in order; each addition answers its level index,
// which links name.
struct Road {
  uint32_t Add(LevelObject object) {
    objects.push_back(std::move(object));
    return static_cast<uint32_t>(objects.size() - 1);
  }
  uint32_t At(uint32_t templateId, int x, int z, std::vector<LevelProperty> properties = {}, int16_t height = 0) {
    return Add({templateId, static_cast<int16_t>(x), height, Across(z), {0, 0, 0}, std::move(properties)});
  }
  std::vector<LevelObject> objects;
};

void AddBarrierStation(Road& road) {
  // The barrel rolls down the road into the barrier, which kills it.
  road.At(kBarrelTemplate, kBarrierX - 900, 0, {Side(kSideCode2), {4, PropertyVector(700, 0, 0)}}, 60);
}

void AddTransmitterStation(Road& road) {
  // A pickup spawner beside the transmitter: three kind-14 pickups 2 s
  // apart.
  road.At(kSamplePickupSpawnerTemplate, kTransmitterX + 200, 500, {{16, {1}}, {17, {3}}, {18, {2}}});
}

void AddWorkerStations(Road& road) {
  // The scanner's worker, of side 18.
  road.At(kSampleWorkerTemplate, kScannerX + 300, -700, {Side(kSideCode18)});
  // The catcher's two friendly workers.
  road.At(kSampleWorkerTemplate, kCatcherX - 200, 900);
  road.At(kSampleWorkerTemplate, kCatcherX + 300, 1000);
  // The side-18 site's worker, a friend that claims it, and the beacon the
  // site turns with it.
  road.At(kSampleWorkerTemplate, kSiteX - 300, -900);
  road.At(kSampleBeaconTemplate, kSiteX + 400, -1100, {Side(kSideCode18)});
}

void AddEscortStation(Road& road) {
  // The staged strike at the road's end and the side-18 bodies the escort's
  // strike takes one by one.
  road.At(kSampleStagedStrikeTemplate, kEscortX, 900);
  for (const int z : {-600, -200, 200}) road.At(kPlainMobileTemplate, kEscortX + 600, z, {Side(kSideCode18)}, 60);
  // The escort's route: six nodes south of the road towards its end, each
  // following the one before it (key 3: the level index + 1 it follows;
  // the head follows itself).
  uint32_t previous = 0;
  for (int k = 0; k < 6; ++k) {
    const uint32_t index = static_cast<uint32_t>(road.objects.size());
    road.At(kPathNodeTemplate, kEscortX + 200 + 400 * k, -1000,
            {{3, PropertyU16(static_cast<uint16_t>((k == 0 ? index : previous) + 1))}});
    previous = index;
  }
}

}  // namespace

LevelData SampleScriptedLevel(const LevelData& ground) {
  LevelData level = ground;
  level.timeLimit = 0;
  Road road;
  AddBarrierStation(road);
  AddTransmitterStation(road);
  AddWorkerStations(road);
  AddEscortStation(road);
  // The gate on to level 21 at the road's end.
  road.Add({kSampleGateTemplate, kExitX, kExitRingHeight, kRoadZ, {kAlongX, 0, 0}, {{22, {21}}, {23, {0}}}});
  level.objects = std::move(road.objects);
  return level;
}

}  // namespace databuilder
