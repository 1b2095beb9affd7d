#include "SampleScripted.h"

#include <array>
#include <utility>

#include "SampleExits.h"
#include "SampleFields.h"
#include "SampleFlyers.h"
#include "SampleOrdnance.h"
#include "SamplePickups.h"
#include "SampleSequence.h"
#include "SampleStrike.h"
#include "SampleTriggers.h"
#include "SampleWorkers.h"

namespace databuilder {

namespace {

// Side codes of a level object's key 6: 2 is side 18, 3 side 2 (a
// template's own side stands without the key).
constexpr int32_t kSideCode18 = 2, kSideCode2 = 3;
// Template 8: a plain mobile object.
constexpr uint16_t kPlainMobileTemplate = 8;
// Headings of the level objects' first orientation word: facing along +x
// (the way the vehicle comes), and back along -x towards it.
constexpr int16_t kAlongX = 0x4000, kBackAlongX = -0x4000;
// Sunk so that the exit ring's centre is where the vehicle rides.
constexpr int16_t kExitRingHeight = 80 - 400;
// Hint 30: "Gates open when their task is done."
constexpr uint32_t kGatesHint = 30;

LevelProperty Side(int32_t code) { return {6, PropertyI32(code)}; }
LevelProperty Dormant() { return {18, PropertyI32(1)}; }
LevelProperty Item(uint16_t item) { return {9, PropertyU16(item)}; }

// The road runs along +x at z = kRoadZ, south of the hut that stands
// ahead of level 22's first start point; the stations stand along it (x
// along it, z across it from its middle), in the order the drive meets
// them.
constexpr int16_t kRoadZ = kSampleScriptedRoadZ;
int16_t Across(int z) { return static_cast<int16_t>(kRoadZ + z); }
constexpr int kTimerX = 1200, kPassGateX = 1600, kRewardGateX = 2300, kBarrierX = 3000;
constexpr int kFieldX = 5000, kActivatorX = 7000, kTurretX = 7800, kFlyersX = 8300, kDeformerX = 7800;
constexpr int kTransmitterX = 9500, kScannerX = 10200, kCatcherX = 10900, kSiteX = 11600;
constexpr int kStrikeX = 12300, kRouteX = 12500, kExitX = 15000;

// The level's objects in order; each addition answers its level index,
// which links name (as the index + 1).
struct Road {
  uint32_t Add(LevelObject object) {
    objects.push_back(std::move(object));
    return static_cast<uint32_t>(objects.size() - 1);
  }
  uint32_t At(uint32_t templateId, int x, int z, std::vector<LevelProperty> properties = {}, int16_t height = 0,
              int16_t heading = 0) {
    return Add({templateId, static_cast<int16_t>(x), height, Across(z), {heading, 0, 0}, std::move(properties)});
  }
  std::vector<LevelObject> objects;
  std::vector<LevelDataProperty> blocks;
};

// The timer trigger's hint, the two gates, the reward gate's link to the
// barrier across the road with a post under each emitter, and the barrel
// that rolls along the road's south side into the beam: there it crosses
// the beam where the start's view, past the hut ahead, reaches it.
void AddGateStations(Road& road) {
  road.At(kSampleTimerTriggerTemplate, kTimerX, 0, TimerTriggerProperties(600, 3, kGatesHint));
  road.At(kSamplePassGateTemplate, kPassGateX, 0, {}, 0, kAlongX);
  const auto reward = road.At(kSampleRewardGateTemplate, kRewardGateX, 0, {}, 0, kAlongX);
  // The barrier's side axis across the road: half length 600, its
  // emitters 200 either side of the road's middle; it gives its item when
  // it goes, the key of the field ahead.
  std::vector<LevelProperty> barrier = BeamBarrierProperties(600, 6);
  barrier.push_back(Item(kSampleBarrierItem));
  const auto beam = road.At(kSampleBarrierTemplate, kBarrierX, 0, barrier, 0, kAlongX);
  road.objects[reward].properties.push_back(RewardGateProperty(beam + 1, 1));
  for (const int z : {-200, 200}) road.At(kSampleBarrierPostTemplate, kBarrierX, z);
  road.At(kSampleBarrelTemplate, kBarrierX - 900, -300, {Side(kSideCode2), {4, PropertyVector(700, 0, 0)}}, 60);
}

// The friendly field across the road, opening to the barrier's item; the
// activator before the dormant turret and the two flyers; the deformer by
// the road on its north side, clear of the road and in sight of the
// field's far wall, where the drive stops; the launcher whose one unsafe rectangle is the hill south of
// the field; the altitude limit over the lake.
void AddGuardStations(Road& road) {
  road.At(kSampleAreaFieldTemplate, kFieldX, 0,
          {AreaFieldRadiusProperty(1500), AreaFieldKeyItemProperty(kSampleBarrierItem)});
  road.At(kSampleActivatorTemplate, kActivatorX, 0, ActivatorProperties(1000));
  road.At(kSampleTurretTemplate, kTurretX, -600, {Side(kSideCode18), Dormant()}, 0, kBackAlongX);
  for (const int z : {-900, 900}) road.At(kSampleHunterFlyerTemplate, kFlyersX, z, {}, 600, kBackAlongX);
  road.At(kSampleDeformerTemplate, kDeformerX, 800);
  const auto launcher = road.At(kSampleLauncherTemplate, kFieldX, -3000);
  // Safe everywhere but on the hill: the last rectangle holding the
  // vehicle decides.
  road.blocks.push_back(LauncherZonesProperty(
      launcher, {std::array<int16_t, 6>{0, 0, 0, 0, 32767, 32767}, {1, kFieldX, 0, Across(-3500), 700, 700}}));
  road.Add({kSampleAltitudeLimitTemplate, 16384, 0, 16384, {0, 0, 0}, AltitudeLimitProperties(1200, 8000)});
}

// The transmitter by a pickup spawner (three kind-14 pickups 2 s apart);
// the scanner by a side-18 worker; the catcher, its pen and two friendly
// workers; the side-18 site, the friendly worker beside it that claims it
// and the beacon it turns with it.
void AddWorkerStations(Road& road) {
  road.At(kSampleTransmitterTemplate, kTransmitterX, 300);
  road.At(kSamplePickupSpawnerTemplate, kTransmitterX + 200, 700, {{16, {1}}, {17, {3}}, {18, {2}}});
  road.At(kSampleScannerTemplate, kScannerX, -500);
  road.At(kSampleWorkerTemplate, kScannerX + 300, -900, {Side(kSideCode18)});
  road.At(kSampleCatcherTemplate, kCatcherX, 600);
  road.At(kSamplePenTemplate, kCatcherX + 300, 1800);
  road.At(kSampleWorkerTemplate, kCatcherX - 200, 1200);
  road.At(kSampleWorkerTemplate, kCatcherX + 200, 1100);
  const auto site = road.At(kSampleSiteTemplate, kSiteX, -600);
  road.At(kSampleWorkerTemplate, kSiteX - 300, -1100);
  const auto beacon = road.At(kSampleBeaconTemplate, kSiteX + 400, -1300, {Side(kSideCode18)});
  road.objects[site].properties.push_back(ClaimableSiteLinkProperty(beacon + 1));
}

// The escort at the road's end: the staged strike, the side-18 bodies the
// path mover's scene takes one by one after the strike, the path mover
// with its three nodes (A's start, B's first goal by the strike, and the
// head of the route B runs at the end) and the route of six nodes south of
// the road. The bodies stand south of the route, beyond the reach of the
// strike's blasts (3000 from the strike), which would take them and leave
// the scene no victims, and 1200 apart: a body's end takes no other with it,
// so the scene shows each in turn.
void AddEscortStation(Road& road) {
  road.At(kSampleStagedStrikeTemplate, kStrikeX, 900);
  for (const auto& [x, z] : {std::pair{0, -2400}, std::pair{1200, -2600}, std::pair{-1200, -2600}})
    road.At(kPlainMobileTemplate, kStrikeX + x, z, {Side(kSideCode18)}, 60);
  const auto mover = road.At(kSamplePathMoverTemplate, kStrikeX, 0);
  const auto startA = static_cast<uint32_t>(road.objects.size());
  // A, whose eye the scene's camera takes, starts 400 above the ground: from
  // there it sees B over the snow's rises as B sets off along the route.
  AddSamplePathRoute(road.objects, {{static_cast<int16_t>(kStrikeX - 300), 400, Across(-300)}});
  const auto firstB = static_cast<uint32_t>(road.objects.size());
  AddSamplePathRoute(road.objects, {{static_cast<int16_t>(kStrikeX + 100), 0, Across(300)}});
  const auto routeHead = static_cast<uint32_t>(road.objects.size());
  std::vector<std::array<int16_t, 3>> route;
  for (int k = 0; k < 6; ++k) route.push_back({static_cast<int16_t>(kRouteX + 400 * k), 0, Across(-1000)});
  AddSamplePathRoute(road.objects, route);
  road.blocks.push_back(PathMoverRecordProperty(mover, startA + 1, routeHead + 1, firstB + 1));
}

}  // namespace

LevelData SampleScriptedLevel(const LevelData& ground) {
  LevelData level = ground;
  level.timeLimit = 0;
  Road road;
  AddGateStations(road);
  AddGuardStations(road);
  AddWorkerStations(road);
  AddEscortStation(road);
  // The gate on to level 21 at the road's end.
  road.Add({kSampleGateTemplate, kExitX, kExitRingHeight, kRoadZ, {kAlongX, 0, 0}, {{22, {21}}, {23, {0}}}});
  level.objects = std::move(road.objects);
  level.dataProperties = std::move(road.blocks);
  return level;
}

}  // namespace databuilder
