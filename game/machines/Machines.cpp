/*
 * Fills the object factory's table with makers for the level's machines, pickups, spawners, gates,
 * race and script kinds. One call stores a maker for each kind in the slot its type number gives.
 * The makers are stored, not run, so no machine is created here. The factory looks kinds up in
 * that shared table, so the call must come before a level creates any of them. The long include
 * list is needed because each maker is a template instantiated on its own class.
 */
#include "game/machines/Machines.h"

#include "game/machines/AreaField.h"
#include "game/machines/Ball.h"
#include "game/machines/BeamBarrier.h"
#include "game/machines/CaptureZone.h"
#include "game/machines/ClaimableSite.h"
#include "game/machines/DemoWanderer.h"
#include "game/machines/FurnitureTrigger.h"
#include "game/machines/HunterFlyer.h"
#include "game/machines/ItemStation.h"
#include "game/machines/LevelExit.h"
#include "game/machines/LevelMachines.h"
#include "game/machines/PathMover.h"
#include "game/machines/Pickup.h"
#include "game/machines/Race.h"
#include "game/machines/ScriptedSequence.h"
#include "game/machines/Spawners.h"
#include "game/machines/TerrainDeformer.h"
#include "game/machines/TrailStrike.h"
#include "game/machines/Triggers.h"
#include "game/objects/ObjectFactory.h"

// Type numbers count from 1 and table slots from 0, hence the 1 taken off in each line; a kind
// numbered 0 would index outside the table. Each line writes just its own slot, so the order of
// the lines is free and a second call stores the same values again. Two kinds given the same
// number would not be reported: the later line would replace the earlier one. A new kind needs its
// include above and its line here.
void Machines_RegisterTypes() {
  ObjectTypeTable[kItemStationType - 1] = ObjectFactory_Make<ItemStation>;
  ObjectTypeTable[kPickupType - 1] = ObjectFactory_Make<Pickup>;
  ObjectTypeTable[kTimedSpawnerType - 1] = ObjectFactory_Make<TimedSpawner>;
  ObjectTypeTable[kPickupSpawnerType - 1] = ObjectFactory_Make<PickupSpawner>;
  ObjectTypeTable[kWaveSpawnerType - 1] = ObjectFactory_Make<WaveSpawner>;
  ObjectTypeTable[kCheckpointType - 1] = ObjectFactory_Make<Checkpoint>;
  ObjectTypeTable[kLevelExitPointType - 1] = ObjectFactory_Make<LevelExitPoint>;
  // The four kinds from LevelMachines.h show the mapping: 37 goes to slot 36, 39 to 38, 47 to 46
  // and 49 to 48.
  ObjectTypeTable[kRampBuilderType - 1] = ObjectFactory_Make<RampBuilder>;
  ObjectTypeTable[kCountdownTriggerType - 1] = ObjectFactory_Make<CountdownTrigger>;
  ObjectTypeTable[kAlarmBeaconType - 1] = ObjectFactory_Make<AlarmBeacon>;
  ObjectTypeTable[kEmergingStructureType - 1] = ObjectFactory_Make<EmergingStructure>;
  ObjectTypeTable[kRadarMarkerType - 1] = ObjectFactory_Make<RadarMarker>;
  ObjectTypeTable[kTrailStrikeType - 1] = ObjectFactory_Make<TrailStrike>;
  ObjectTypeTable[kRaceManagerType - 1] = ObjectFactory_Make<RaceManager>;
  ObjectTypeTable[kDirectionGateType - 1] = ObjectFactory_Make<DirectionGate>;
  ObjectTypeTable[kCourseMarkerType - 1] = ObjectFactory_Make<CourseMarker>;
  ObjectTypeTable[kFurnitureTriggerType - 1] = ObjectFactory_Make<FurnitureTrigger>;
  ObjectTypeTable[kPlayerAreaSpawnerType - 1] = ObjectFactory_Make<PlayerAreaSpawner>;
  ObjectTypeTable[kStagedStrikeType - 1] = ObjectFactory_Make<StagedStrike>;
  ObjectTypeTable[kExpiringPickupType - 1] = ObjectFactory_Make<ExpiringPickup>;
  ObjectTypeTable[kBallType - 1] = ObjectFactory_Make<Ball>;
  ObjectTypeTable[kGoalType - 1] = ObjectFactory_Make<Goal>;
  ObjectTypeTable[kPathMoverType - 1] = ObjectFactory_Make<PathMover>;
  ObjectTypeTable[kScriptedSequenceType - 1] = ObjectFactory_Make<ScriptedSequence>;
  ObjectTypeTable[kScriptActorType - 1] = ObjectFactory_Make<ScriptActor>;
  ObjectTypeTable[kCaptureZoneType - 1] = ObjectFactory_Make<CaptureZone>;
  ObjectTypeTable[kAreaFieldType - 1] = ObjectFactory_Make<AreaField>;
  ObjectTypeTable[kProximityActivatorType - 1] = ObjectFactory_Make<ProximityActivator>;
  ObjectTypeTable[kAltitudeLimitType - 1] = ObjectFactory_Make<AltitudeLimit>;
  ObjectTypeTable[kProximityTimerTriggerType - 1] = ObjectFactory_Make<ProximityTimerTrigger>;
  ObjectTypeTable[kChargeTransmitterType - 1] = ObjectFactory_Make<ChargeTransmitter>;
  ObjectTypeTable[kPassThroughGateType - 1] = ObjectFactory_Make<PassThroughGate>;
  ObjectTypeTable[kRewardGateType - 1] = ObjectFactory_Make<RewardGate>;
  ObjectTypeTable[kZoneMissileLauncherType - 1] = ObjectFactory_Make<ZoneMissileLauncher>;
  ObjectTypeTable[kBeamBarrierType - 1] = ObjectFactory_Make<BeamBarrier>;
  ObjectTypeTable[kTerrainDeformerType - 1] = ObjectFactory_Make<TerrainDeformer>;
  ObjectTypeTable[kClaimableSiteType - 1] = ObjectFactory_Make<ClaimableSite>;
  ObjectTypeTable[kHunterFlyerType - 1] = ObjectFactory_Make<HunterFlyer>;
  ObjectTypeTable[kDemoWandererType - 1] = ObjectFactory_Make<DemoWanderer>;
}
