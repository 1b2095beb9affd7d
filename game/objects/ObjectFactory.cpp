#include "game/objects/ObjectFactory.h"

#include <array>
#include <new>

#include "game/objects/AreaField.h"
#include "game/objects/AttachedObject.h"
#include "game/objects/Ball.h"
#include "game/objects/BeamBarrier.h"
#include "game/objects/CaptureZone.h"
#include "game/objects/ClaimableSite.h"
#include "game/objects/DemoWanderer.h"
#include "game/objects/Dispenser.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/FurnitureTrigger.h"
#include "game/objects/GameResources.h"
#include "game/objects/GuidedProjectile.h"
#include "game/objects/HunterFlyer.h"
#include "game/objects/ItemStation.h"
#include "game/objects/JetEmitter.h"
#include "game/objects/LevelExit.h"
#include "game/objects/LevelMachines.h"
#include "game/objects/Lights.h"
#include "game/objects/MobileObject.h"
#include "game/objects/Particle.h"
#include "game/objects/PathMover.h"
#include "game/objects/PathNode.h"
#include "game/objects/PhysicsObject.h"
#include "game/objects/Pickup.h"
#include "game/objects/PlantedCharge.h"
#include "game/objects/PlayerVehicleModule.h"
#include "game/objects/Projectile.h"
#include "game/objects/ProximityShell.h"
#include "game/objects/Race.h"
#include "game/objects/ScriptedSequence.h"
#include "game/objects/SmallObjects.h"
#include "game/objects/Spawners.h"
#include "game/objects/StickyShell.h"
#include "game/objects/TerrainDeformer.h"
#include "game/objects/Trail.h"
#include "game/objects/TrailStrike.h"
#include "game/objects/Triggers.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

namespace {

template <class T>
GameObject* Make() {
  return new T;
}

// The template record as a reader over it and the rest of its block; false
// for an unknown id or a record of no kept block.
bool TemplateReader(int16_t id, ByteReader* out) {
  if (id < 0) return false;
  const void* record = Resource_Entry(ResourceTable::Creature, id);
  if (!record) return false;
  const RecordBlock where = GameResources_BlockOf(record);
  if (!where.block) return false;
  const auto offset = static_cast<size_t>(static_cast<const uint8_t*>(record) - where.block);
  *out = ByteReader(where.block + offset, where.size - offset, kDataCorrupt, "Creature");
  return true;
}

// The sequence; refused objects are deleted only when the factory owns them.
bool RunSetup(GameObject* object, int16_t templateId, const void* levelRecord, const int16_t* position,
              const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle, bool owned,
              bool quiet = false) {
  ByteReader record(nullptr, 0, kDataCorrupt, "Creature");
  if (!object || (object->flags & kFlagCreated) || !TemplateReader(templateId, &record)) return false;
  auto refuse = [&] {
    if (owned) delete object;
    return false;
  };
  uint16_t graphic = 0;
  ByteReader data = record;
  if (Status s = Catch_Try([&] {
        record.Skip(2);
        graphic = record.U16();
        data = record.Sub(record.Remaining());
      })) {
    Status_Release(s);
    return refuse();
  }
  DynamicObject* dyn = object->AsDynamic();
  if (mode != kCreateLocal && dyn) ObjectFactory_ApplyMode(dyn, mode, handle);
  const PlaceParams params{position, angles, &graphic, levelIndex};
  if (Status s = Catch_Try([&] { object->LoadTemplate(params, data); })) {
    Status_Release(s);
    return refuse();
  }
  if (!object->Initialise(static_cast<uint16_t>(templateId), levelRecord)) return refuse();
  object->OnCreated();
  object->dirtyMask = 0;
  if (dyn && !quiet) {
    // A listener may remove records, its own included, while it is called.
    ObjectList_WalkSafely(CreationListeners, [dyn](void* owner) {
      static_cast<CreationListener*>(static_cast<ListenerLink*>(owner)->listener)->OnObjectCreated(dyn);
    });
  }
  if (NetSessionActive && !quiet) object->OnNetStart();
  object->flags |= kFlagCreated;
  return true;
}

// Records still registered at exit are freed.
struct CreationListenerCleanup {
  constexpr CreationListenerCleanup() = default;
  ~CreationListenerCleanup() {
    while (ObjectListNode* n = CreationListeners.First()) ListenerLink_Remove(static_cast<ListenerLink*>(n->owner));
  }
};
constinit CreationListenerCleanup ExitCleanup;

}  // namespace

constinit ObjectList CreationListeners;

namespace {
constexpr std::array<ObjectConstructor, kObjectTypeCount> BuiltInTypes() {
  std::array<ObjectConstructor, kObjectTypeCount> t{};
  t[1 - 1] = Make<GameObject>;
  for (int type = 3; type <= 6; ++type) t[type - 1] = Make<DynamicObject>;
  t[7 - 1] = t[33 - 1] = Make<MobileObject>;
  t[kItemStationType - 1] = Make<ItemStation>;
  t[kPickupType - 1] = Make<Pickup>;
  t[kPointLightType - 1] = Make<PointLight>;
  t[kFadingGraphicType - 1] = Make<FadingGraphic>;
  t[kGlowingBodyType - 1] = Make<GlowingBody>;
  t[kSettlingObjectType - 1] = Make<SettlingObject>;
  t[kTimedSpawnerType - 1] = Make<TimedSpawner>;
  t[kDispenserType - 1] = Make<Dispenser>;
  t[kPathNodeType - 1] = Make<PathNode>;
  t[kPickupSpawnerType - 1] = Make<PickupSpawner>;
  t[kOrientedPointLightType - 1] = Make<OrientedPointLight>;
  t[56 - 1] = Make<TimedDynamicObject>;
  t[kWaveSpawnerType - 1] = Make<WaveSpawner>;
  t[kCheckpointType - 1] = Make<Checkpoint>;
  t[kFadingSplasherType - 1] = Make<FadingSplasher>;
  t[kAttachedObjectType - 1] = Make<AttachedObject>;
  t[kProjectileBlockZoneType - 1] = Make<ProjectileBlockZone>;
  t[kLevelExitPointType - 1] = Make<LevelExitPoint>;
  t[kRampBuilderType - 1] = Make<RampBuilder>;
  t[kCountdownTriggerType - 1] = Make<CountdownTrigger>;
  t[kAlarmBeaconType - 1] = Make<AlarmBeacon>;
  t[kEmergingStructureType - 1] = Make<EmergingStructure>;
  t[kRadarMarkerType - 1] = Make<RadarMarker>;
  t[kProjectileType - 1] = Make<Projectile>;
  t[kHomingMissileType - 1] = Make<HomingMissile>;
  t[kShellType - 1] = Make<Shell>;
  t[kStickyShellType - 1] = Make<StickyShell>;
  t[kGuidedProjectileType - 1] = Make<GuidedProjectile>;
  t[kPlantedChargeType - 1] = Make<PlantedCharge>;
  t[kProximityShellType - 1] = Make<ProximityShell>;
  t[kBeamJetEmitterType - 1] = Make<BeamJetEmitter>;
  t[kJetEmitterType - 1] = Make<JetEmitter>;
  t[kExplosiveBodyType - 1] = Make<ExplosiveBody>;
  t[kPhysicsObjectType - 1] = Make<PhysicsObject>;
  t[kTrailStrikeType - 1] = Make<TrailStrike>;
  t[kTrailType - 1] = Make<Trail>;
  t[kTransferPodType - 1] = Make<TransferPod>;
  t[kRaceManagerType - 1] = Make<RaceManager>;
  t[kDirectionGateType - 1] = Make<DirectionGate>;
  t[kCourseMarkerType - 1] = Make<CourseMarker>;
  t[kCarryableLightType - 1] = Make<CarryableLight>;
  t[kDropBeamType - 1] = Make<DropBeam>;
  t[kFurnitureTriggerType - 1] = Make<FurnitureTrigger>;
  t[kAmbientEmitterType - 1] = Make<AmbientEmitter>;
  t[kPlayerAreaSpawnerType - 1] = Make<PlayerAreaSpawner>;
  t[kFuseBombType - 1] = Make<FuseBomb>;
  t[kStagedStrikeType - 1] = Make<StagedStrike>;
  t[kExpiringPickupType - 1] = Make<ExpiringPickup>;
  t[kBallType - 1] = Make<Ball>;
  t[kGoalType - 1] = Make<Goal>;
  t[kPathMoverType - 1] = Make<PathMover>;
  t[kScriptedSequenceType - 1] = Make<ScriptedSequence>;
  t[kScriptActorType - 1] = Make<ScriptActor>;
  t[kCaptureZoneType - 1] = Make<CaptureZone>;
  t[kAreaFieldType - 1] = Make<AreaField>;
  t[kProximityActivatorType - 1] = Make<ProximityActivator>;
  t[kAltitudeLimitType - 1] = Make<AltitudeLimit>;
  t[kProximityTimerTriggerType - 1] = Make<ProximityTimerTrigger>;
  t[kChargeTransmitterType - 1] = Make<ChargeTransmitter>;
  t[kPassThroughGateType - 1] = Make<PassThroughGate>;
  t[kRewardGateType - 1] = Make<RewardGate>;
  t[kZoneMissileLauncherType - 1] = Make<ZoneMissileLauncher>;
  t[kBeamBarrierType - 1] = Make<BeamBarrier>;
  t[kTerrainDeformerType - 1] = Make<TerrainDeformer>;
  t[kClaimableSiteType - 1] = Make<ClaimableSite>;
  t[kHunterFlyerType - 1] = Make<HunterFlyer>;
  t[kDemoWandererType - 1] = Make<DemoWanderer>;
  return t;
}
}  // namespace

constinit std::array<ObjectConstructor, kObjectTypeCount> ObjectTypeTable = BuiltInTypes();

GameObject* ObjectFactory_CreateByType(uint32_t typeArgument) {
  const uint32_t type = typeArgument & 0xFFFF;
  if (type < 1 || type > kObjectTypeCount || !ObjectTypeTable[type - 1]) return nullptr;
  try {
    return ObjectTypeTable[type - 1]();
  } catch (const std::bad_alloc&) {
    return nullptr;  // what the constructors made is already undone
  }
}

GameObject* ObjectFactory_Create(int16_t templateId, const void* levelRecord, const int16_t* position,
                                 const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle) {
  ByteReader record(nullptr, 0, kDataCorrupt, "Creature");
  if (!TemplateReader(templateId, &record) || !record.Has(2)) return nullptr;
  const uint32_t type = record.U16() + 1u;
  if (mode == kCreateGhost && !Objtable_CanPlaceAt(handle)) return nullptr;
  GameObject* object = ObjectFactory_CreateByType(type);
  if (!object) return nullptr;
  if (!RunSetup(object, templateId, levelRecord, position, angles, levelIndex, mode, handle, true)) return nullptr;
  return object;
}

GameObject* ObjectFactory_CreateSample(int16_t templateId) {
  ByteReader record(nullptr, 0, kDataCorrupt, "Creature");
  if (!TemplateReader(templateId, &record) || !record.Has(2)) return nullptr;
  GameObject* object = ObjectFactory_CreateByType(record.U16() + 1u);
  if (!object) return nullptr;
  if (!RunSetup(object, templateId, nullptr, nullptr, nullptr, -1, kCreateLocal, NoObjectHandle, true, true))
    return nullptr;
  return object;
}

bool ObjectFactory_InitObject(GameObject* object, int16_t templateId, const int16_t* position, uint32_t mode) {
  if (mode != kCreateLocal && mode != kCreatePlayer) return false;
  return RunSetup(object, templateId, nullptr, position, nullptr, -1, mode, NoObjectHandle, false);
}

bool ObjectFactory_Setup(GameObject* object, int16_t templateId, const void* levelRecord, const int16_t* position,
                         const int16_t* angles, int16_t levelIndex, uint32_t mode, ObjectHandle handle) {
  return RunSetup(object, templateId, levelRecord, position, angles, levelIndex, mode, handle, true);
}

GameObject* ObjectFactory_Initialise(GameObject* object, int16_t templateId, const void* levelRecord) {
  if (!object->Initialise(static_cast<uint16_t>(templateId), levelRecord)) {
    delete object;
    return nullptr;
  }
  object->OnCreated();
  object->dirtyMask = 0;
  return object;
}

void ObjectFactory_ApplyMode(DynamicObject* object, uint32_t mode, ObjectHandle handle) {
  if (mode == kCreatePlayer)
    Objtable_MarkPlayer(&object->handle);
  else
    object->SetHandle(handle);
}

ListenerLink* CreationListener_Register(ObjectList& own, CreationListener* listener) {
  auto* link = new ListenerLink{{}, {}, listener};
  link->listened.owner = link->own.owner = link;
  own.Append(&link->own);
  CreationListeners.Append(&link->listened);
  return link;
}

DEFINE_MODULE(ObjectFactoryModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {PlayerVehicleModule_Open, PlayerVehicleModule_Close}, {ParticleModule_Open, ParticleModule_Close},
              {SmallObjectsModule_Open, SmallObjectsModule_Close},
              {CountdownTriggerModule_Open, CountdownTriggerModule_Close},
              {ProximityActivatorModule_Open, ProximityActivatorModule_Close},
              {TimedSpawnerModule_Open, TimedSpawnerModule_Close}, {GlowingBodyModule_Open, GlowingBodyModule_Close},
              {PhysicsObjectModule_Open, PhysicsObjectModule_Close}, {WaveSpawnerModule_Open, WaveSpawnerModule_Close},
              {RoutePatrollerModule_Open, RoutePatrollerModule_Close},
              {AttachedObjectModule_Open, AttachedObjectModule_Close}, {JetEmitterModule_Open, JetEmitterModule_Close},
              {ItemStationModule_Open, ItemStationModule_Close},
              {TerrainDeformerModule_Open, TerrainDeformerModule_Close},
              {ClaimableSiteModule_Open, ClaimableSiteModule_Close}, {BallModule_Open, BallModule_Close})
