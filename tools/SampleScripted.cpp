#include "SampleScripted.h"

#include "SampleExits.h"
#include "SamplePickups.h"
#include "SampleStrike.h"
#include "SampleWorkers.h"

namespace databuilder {

namespace {

// Side codes of a level object's key 6: 2 is side 18, 3 side 2 (the
// player's friends).
constexpr int32_t kSideCode18 = 2, kSideCode2 = 3;
// Template 8: a plain mobile object.
constexpr uint16_t kPlainMobileTemplate = 8;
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
constexpr int16_t kSiteX = 10000, kSiteZ = -300;
constexpr int16_t kEscortX = 11000;
constexpr int16_t kExitX = 13500;

void AddRoadsideObjects(std::vector<LevelObject>& objects) {
  // The barrel rolls down the road into the barrier, which kills it.
  objects.push_back({kBarrelTemplate,
                     static_cast<int16_t>(kBarrierX - 900),
                     60,
                     kRoadZ,
                     {0, 0, 0},
                     {Side(kSideCode2), {4, PropertyVector(700, 0, 0)}}});
  // A pickup spawner beside the transmitter: three kind-14 pickups 2 s
  // apart.
  objects.push_back({kSamplePickupSpawnerTemplate,
                     static_cast<int16_t>(kTransmitterX + 200),
                     0,
                     Across(500),
                     {0, 0, 0},
                     {{16, {1}}, {17, {3}}, {18, {2}}}});
}

void AddEscortObjects(std::vector<LevelObject>& objects) {
  // The staged strike at the road's end and the side-18 bodies the escort's
  // strike takes one by one.
  objects.push_back({kSampleStagedStrikeTemplate, kEscortX, 0, Across(900), {0, 0, 0}, {}});
  for (const auto z : {-600, -200, 200})
    objects.push_back(
        {kPlainMobileTemplate, static_cast<int16_t>(kEscortX + 600), 60, Across(z), {0, 0, 0}, {Side(kSideCode18)}});
}

}  // namespace

LevelData SampleScriptedLevel(const LevelData& ground) {
  LevelData level = ground;
  level.timeLimit = 0;
  level.objects.clear();
  AddRoadsideObjects(level.objects);
  // The side-18 site's worker, of side 18 too, and the beacon the site
  // turns with it.
  level.objects.push_back({kSampleWorkerTemplate,
                           static_cast<int16_t>(kSiteX - 300),
                           0,
                           Across(kSiteZ - 200),
                           {0, 0, 0},
                           {Side(kSideCode18)}});
  level.objects.push_back({kSampleBeaconTemplate,
                           static_cast<int16_t>(kSiteX + 400),
                           0,
                           Across(kSiteZ - 600),
                           {0, 0, 0},
                           {Side(kSideCode18)}});
  AddEscortObjects(level.objects);
  // The gate on to level 21 at the road's end.
  level.objects.push_back(
      {kSampleGateTemplate, kExitX, kExitRingHeight, kRoadZ, {kAlongX, 0, 0}, {{22, {21}}, {23, {0}}}});
  return level;
}

}  // namespace databuilder
