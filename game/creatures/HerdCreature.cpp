/*
 * Builds a ground creature from template data and level properties, then drives it each tick.
 * Construction installs default motion tables, ReadTemplate swaps in those its kind numbers
 * select, and OnCreated derives what depends on weights, side and weapons. Update lets Think pick
 * a behaviour, turns the offset to the target into a steer command, bends that round obstacles and
 * hands it to Move, which scales drive and turn by the ground contact. A piloted creature skips
 * Think and reaches the same Move from its controls. Behaviours influence steering through target,
 * approachDistance and avoidObstacles, and a change of behaviour resets the last two.
 */
#include "game/creatures/HerdCreature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/creatures/AiMemory.h"
#include "game/creatures/Behaviours.h"
#include "game/creatures/GunAim.h"
#include "game/creatures/LeggedCreature.h"
#include "game/creatures/NavGrid.h"
#include "game/landscape/Landscape.h"
#include "game/machines/Pickup.h"
#include "game/navigation/PathNode.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ControlRecord.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/resources/GameResources.h"
#include "game/sound/WorldSound.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/model/ModelVertices.h"

namespace {

// The herd part's offsets in the template data.
constexpr size_t kWeightsAt = 88, kGroundKindAt = 104, kFlagsAt = 108, kDeadGraphicAt = 110, kSpeedKindAt = 112;

constexpr SlipTable kSlip{10000, 1000};
constexpr TurnTable kTurn{65536, 65536};
constexpr SpeedTable kDefaultSpeed{24576, -8192, 16384, 8192};
constexpr GroundTable kDefaultGround{680, 1024, 2048, 2048, 4096, 0};

// Ground tables by the template's kind; other kinds keep the default.
constexpr GroundTable kGroundWalker{680, 682, 1228, 2457, 2457, 4096};  // 1, 2, 7
constexpr GroundTable kGroundWader{680, 2457, 3276, 4096, 3891, 4096};  // 3, 8
constexpr GroundTable kGroundHigh{680, 2457, 2457, 2867, 2867, 4096};   // 4
constexpr GroundTable kGroundLow{680, 1638, 1638, 2457, 2457, 2867};    // 5
constexpr GroundTable kGroundSwimmer{680, 0, 40, 409, 2867, 4096};      // 6

// Returns the address of a table with static lifetime, so the creature keeps the pointer without
// owning it. Kind 0 and kinds from 9 up get the default rather than failing the load.
const GroundTable* GroundTableOfKind(uint32_t kind) {
  switch (kind) {
    case 1:
    case 2:
    case 7:
      return &kGroundWalker;
    case 3:
    case 8:
      return &kGroundWader;
    case 4:
      return &kGroundHigh;
    case 5:
      return &kGroundLow;
    case 6:
      return &kGroundSwimmer;
    default:
      return &kDefaultGround;
  }
}

// Speed tables (forward, reverse, acceleration, braking) of kinds 1..9;
// other kinds keep the default. Kind 5's reverse is positive: such a
// creature never drives backwards.
constexpr SpeedTable kSpeedKinds[9] = {
    {10240, -8192, 16384, 8192}, {10240, -2048, 16384, 8192}, {4096, -3072, 20480, 20480},
    {6826, -4096, 5461, 4096},   {4096, 1228, 4915, 4096},    {8192, -4096, 6144, 4096},
    {16384, -4096, 6144, 4096},  {24576, -16384, 8192, 6144}, {13653, -8192, 10922, 8192}};

// The range test guards the index: kind 0 would otherwise wrap to a huge unsigned value. Kind 1
// reads entry 0 and kind 9 entry 8.
const SpeedTable* SpeedTableOfKind(uint32_t kind) {
  return kind >= 1 && kind <= 9 ? &kSpeedKinds[kind - 1] : &kDefaultSpeed;
}

constexpr uint16_t kDirtyGraphic = 0x100;

// Stage 1's pickups.
constexpr uint32_t kStagePickupItem = 131, kStagePickupAmount = 500;
// A full turn is 65536, so a third of it is 21845.
constexpr int32_t kThirdTurn = 21845;

// The hum of the herds of Creature records 33, 34 and 106.
constexpr int32_t kHumSound = 20;
constexpr uint32_t kHumLevel = 0xAAAA;

std::unique_ptr<ProximityScorer> MakeProximityScorer(Creature& creature) {
  return std::make_unique<ProximityScorer>(creature);
}

}  // namespace

HerdCreature::HerdCreature()
    : slipTable(&kSlip), speedTable(&kDefaultSpeed), turnTable(&kTurn), groundTable(&kDefaultGround) {
  // Fills the slot only when it is empty, so a grid made earlier in construction is kept.
  if (!grid) grid = std::make_unique<NavGrid>(8);
}

HerdCreature::~HerdCreature() = default;

void HerdCreature::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  MobileObject::LoadTemplate(params, data);
  ReadTemplate(data);
}

void HerdCreature::ReadTemplate(ByteReader& data) {
  // The weights are read in place of pointing into the template: a loaded
  // block's words need not be aligned for the table.
  if (data.Size() < kTemplateEnd)
    data.Fail("herd creature template of %zu bytes, short of %u", data.Size(), unsigned(kTemplateEnd));
  // Eight u16 from offset 88 end at 104, exactly where the ground kind begins.
  for (size_t i = 0; i < 8; ++i) weightValues.w[i] = data.U16At(kWeightsAt + 2 * i);
  weights = &weightValues;
  groundTable = GroundTableOfKind(data.U32At(kGroundKindAt));
  templateFlags = data.U16At(kFlagsAt);
  swims = templateFlags & kHerdSwims ? 1 : 0;
  // The stored word is unsigned; 0xFFFF becomes -1 here, which ShowDeadGraphic takes as no
  // graphic.
  deadGraphic = static_cast<int16_t>(data.U16At(kDeadGraphicAt));
  speedTable = SpeedTableOfKind(data.U32At(kSpeedKindAt));
}

bool HerdCreature::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 23) return Creature::SetProperty(key, value);
  if (key == 23) return true;
  if (key != 24) return false;
  // Eight u16: a shorter value is refused rather than read past.
  if (value.Remaining() < sizeof(BehaviourWeights)) return false;
  // Overwrites the template's weights in place. OnCreated derives escortZeal from w[7] and w[0],
  // so weights that arrive after it do not change the zeal.
  for (uint16_t& w : weightValues.w) w = value.U16();
  weights = &weightValues;
  return true;
}

void HerdCreature::OnCreated() {
  // The ratio w[7] / w[0] with 1024 standing for one: 300 and 600 give 300 * 1024 / 600 = 512. A
  // zero w[0] leaves the zeal as it was instead of dividing by it.
  if (weights && weights->w[0] != 0) escortZeal = int32_t(weights->w[7]) * 1024 / weights->w[0];
  if (side == 0) flags |= kFlagWild;
  ChooseAiProfile();
  GroundCreature::OnCreated();
  if (IsArmed() && !obstacles) obstacles = std::make_unique<ObstacleMemory>();
}

// Bit 7 of weaponSet is masked off, so 0x85 counts as set 5, while 0 and 14 to 127 count as
// unarmed. Testing the number as well as the bank gives the right answer before the bank exists.
bool HerdCreature::IsArmed() const {
  const uint8_t set = weaponSet & 0x7F;
  return weapons != nullptr || (set >= 1 && set <= 13);
}

void HerdCreature::ChooseAiProfile() {
  uint32_t profile = 1;
  if (side == 0)
    profile = 0;
  else if (side != 18 && IsArmed())
    profile = 2;
  SetAiProfile(profile);
}

// The running behaviour is stopped through the old profile's list, because Behaviours() reads
// aiProfile; that is why the field is written last. Written first, currentBehaviour would index
// the new list and stop a different behaviour.
void HerdCreature::SetAiProfile(uint32_t profile) {
  if (profile > 2) profile = 0;
  if (profile == aiProfile) return;
  if (currentBehaviour >= 0) {
    BehaviourSet set = Behaviours();
    if (currentBehaviour < set.count) set.Start(currentBehaviour, 0);
  }
  OnBehaviourChange();
  currentBehaviour = -1;
  aiFlags |= kFinished | kAllTriggers;
  aiProfile = static_cast<uint16_t>(profile);
}

BehaviourSet HerdCreature::Behaviours() {
  const BehaviourList list = FamilyA_List(aiProfile);
  return BehaviourSet(*this, list.list, list.count);
}

void HerdCreature::Think(uint32_t dt) {
  if (obstacles) obstacles->Age(dt);
  // The table holds member pointers and no creature, so all herd creatures share it; the
  // TriggerList binds it to this one.
  static constexpr TriggerEntry kTriggers[3] = {
      {&Creature::ScanSurroundings, nullptr, &MakeProximityScorer},
      {&Creature::CheckThreats, nullptr, &MakeProximityScorer},
      {&Creature::FindTrailNode, &Creature::trail, nullptr},
  };
  BehaviourSet set = Behaviours();
  TriggerList triggers(*this, kTriggers, 3);
  SelectBehaviour(dt, &set, &triggers);
}

void HerdCreature::OnBehaviourChange() {
  Creature::OnBehaviourChange();
  // One behaviour's stopping distance must not leak into the next. With 0, Update steers right up
  // to the target.
  approachDistance = 0;
  avoidObstacles = 1;
}

int32_t HerdCreature::RandomScoreBonus() {
  // Masked to 0..65535, so the bonus stays below a nonzero w[6]: r = 32768 and w[6] = 100 give 50.
  // The product needs 64 bits, as 65535 * 65535 passes the signed 32-bit range.
  const int64_t r = FixMath_Random() & 0xFFFF;
  return weights ? static_cast<int32_t>((r * weights->w[6]) >> 16) : 0;
}

void HerdCreature::ReactToAttack() { CheckThreats(nullptr, nullptr); }

// The desire is the base's; what this adds is the side effect on avoidObstacles. While avoidance
// is off, the check is repeated in about one call of four (16384 of 65536). Each check first
// switches avoidance on, so every early return below leaves it on.
int32_t HerdCreature::TrailDesire(uint32_t isCurrent) {
  const int32_t desire = Creature::TrailDesire(isCurrent);
  if (!isCurrent || !(avoidObstacles || (FixMath_Random() & 0xFFFF) < 16384)) return desire;
  avoidObstacles = 1;
  auto* node = target ? static_cast<PathNode*>(target->GetCachedObject()) : nullptr;
  PathNode* previous = node ? node->GetPrev() : nullptr;
  if (!previous) return desire;
  // Walking along the trail's segment, the creature needs no avoidance.
  const ShortVector seg = Creature_Offset(node->position, previous->position);
  const int32_t length = Creature_Length({seg.x, 0, seg.z});
  // Nodes at the same x and z give no direction, and the divisions below would be by zero.
  if (length == 0) return desire;
  const float ux = float(seg.x) / float(length), uz = float(seg.z) / float(length);
  const ShortVector w = Creature_Offset(position, previous->position);
  // With a unit direction the cross product is the distance from the trail's line, so a square
  // below 65536 means less than 256 away. The heading must also lie within about 25 degrees of the
  // way from the previous node to this one; a creature walking back along the segment keeps its
  // avoidance.
  const int64_t cross = static_cast<int64_t>(ux * float(w.z) - uz * float(w.x));
  const float along = matrix.row[2].x * ux + matrix.row[2].z * uz;
  if (cross * cross < 65536 && along > 0.9f) avoidObstacles = 0;
  return desire;
}

bool HerdCreature::OnContact(DynamicObject* other) {
  WorkerCreature* worker = other ? other->AsWorkerCreature() : nullptr;
  if (!worker || lifeState != 3 || other->lifeState != 3) return false;
  // Any contact with a live worker clears the wild flag and returns true, but only a creature of
  // side 0 changes side and uses the worker up.
  flags &= ~kFlagWild;
  if (side == 0) {
    // The side must be stored before ChooseAiProfile reads it, and the weapon is selected first
    // because IsArmed decides between profiles 1 and 2.
    side = other->side;
    memory.Clear();
    SelectWeaponBySide();
    ChooseAiProfile();
    Particle_Spawn(2, other->position, {0, 0, 0});
    other->Kill();
  }
  return true;
}

void HerdCreature::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  CheckDrowning(dt);
  UpdateBurning(dt);
  if (wakeDelay < 0) return;
  if (wakeDelay > 0) {
    // Subtracted in 64 bits because dt is unsigned: a delay of 10000 less a dt of 16000 would
    // wrap, where here it stops at 0. The creature starts to think on the next tick, not on this
    // one.
    wakeDelay = static_cast<int32_t>(std::max<int64_t>(int64_t(wakeDelay) - dt, 0));
    IntegrateMotion(dt, 31);
    return;
  }
  // Counts in units of 1024 of dt: a dt of 16667 takes off 16, and one below 1024 takes off
  // nothing.
  alertTime = static_cast<uint16_t>(std::max<int32_t>(int32_t(alertTime) - int32_t(dt >> 10), 0));
  if (weapons) weapons->Update(dt);
  Think(dt);
  SteerCommand steer{0, 0};
  if (target) {
    targetState = target->Refresh();
    int32_t distance = 0;
    LocalOffset local{0, 0, 0};
    // On a detour StepToDetour fills in the offset, command and distance, and no shot is tried.
    if (detourTarget) {
      if (StepToDetour(dt, local, steer, distance)) avoidObstacles = 1;
    } else {
      const ShortVector offset = Creature_Offset(target->GetPosition(), position);
      targetDistance = Creature_Length(offset);
      local = Creature_ToLocal(matrix, offset);
      distance = targetDistance;
      // From 0 up, approachDistance is a gap to keep: a target 1000 ahead with a gap of 200 gives
      // speed 400, and inside the gap the speed turns negative. Below 0 its size is a cruising
      // speed, scaled by how squarely the target lies on the forward axis: -600 with the target
      // 300 along that axis and 500 away gives 600 * 300 / 500 = 360.
      if (approachDistance >= 0) {
        steer.speed = (local.z - approachDistance) / 2;
      } else if (targetDistance != 0) {
        // On the target itself there is no way to go: speed 0.
        steer.speed = static_cast<int32_t>(int64_t(std::abs(approachDistance)) * std::abs(local.z) / targetDistance);
      }
      // The target must lie ahead, less than about 63 degrees to either side and about 45 degrees
      // up or down, with 50 units of slack in height for close targets.
      if (weapons && targetDistance < awareness && engaged && targetState == 3 && GunAim_WeaponReady(*weapons) &&
          local.z > 0 && std::abs(local.x) < 2 * local.z && std::abs(local.y) < local.z + 50) {
        if (alertTime != 0)
          weapons->FireWithSpread(this, offset, targetDistance, dt);
        else
          weapons->FireAt(this, target, targetDistance, offset, dt, true);
      }
    }
    steer.turn = Creature_TurnTowards(local, distance);
    if (avoidObstacles) SteerAroundObstacles(steer, dt);
  }
  // Without a target the command stays 0, 0, and Move still runs so that contact and motion are
  // kept up.
  Move(dt, steer);
  Hum();
}

void HerdCreature::Hum() {
  if (lifeState <= 1 || (templateId != 33 && templateId != 34 && templateId != 106)) return;
  // While loopSound is set the running loop is only moved; once it is empty a new one is started.
  // Update calls this after Move, so the sound sits at this tick's position.
  if (loopSound)
    World_MoveSound(loopSound, &position, kHumLevel, kHumLevel);
  else
    Status_Release(World_StartSound(&loopSound, kHumSound, position, kHumLevel, kHumLevel, 0));
}

void HerdCreature::UpdateControlled(uint32_t dt, const void* control) {
  MoveUnderControl(dt, control);
  UpdateBurning(dt);
}

// Neither thinks nor looks at target, wakeDelay or alertTime, so a pilot can drive even a dormant
// creature. The command is returned for a caller that needs it; UpdateControlled ignores it.
SteerCommand HerdCreature::MoveUnderControl(uint32_t dt, const void* control) {
  const auto& controls = *static_cast<const ControlRecord*>(control);
  CheckDrowning(dt);
  SteerCommand steer{0, 0};
  ControlsToSteering(steer, *speedTable, dt, controls);
  if (weapons) {
    weapons->Update(dt);
    // The pilot aims with the whole body: the shot goes along the forward axis.
    if (controls.buttonA != 0 && GunAim_WeaponReady(*weapons)) weapons->Fire(this, controls.buttonA, matrix.row[2], 0);
  }
  Move(dt, steer);
  return steer;
}

// Each path calls IntegrateMotion exactly once, last and with the full dt, after the velocity
// changes of the tick.
void HerdCreature::Move(uint32_t dt, const SteerCommand& steer) {
  int32_t dt32 = static_cast<int32_t>(dt >> 5);
  GroundContact contact{0, 0, 0};
  FloatVector normal{0, 1, 0};
  if (lifeState > 1) {
    SenseGround(contact, *groundTable, dt32, normal);
    lastContact = contact, lastNormal = normal;
    // Without traction there is nothing to push against, so drive, steering and alignment are
    // skipped and the body carries on as it was moving.
    if (contact.traction == 0) {
      loopLevelA = loopLevelB = 0;
      IntegrateMotion(dt, 31);
      return;
    }
    AlignUpAxis(UpGoal(normal), contact.traction, dt32);
    const float up = normal.x * matrix.row[1].x + normal.y * matrix.row[1].y + normal.z * matrix.row[1].z;
    // The dot product of the two up axes is 1 when the body stands square on the ground and 0.5 at
    // 60 degrees of tilt; on its side or back the creature gets no drive.
    int32_t drive = up > 0 ? static_cast<int32_t>(float(contact.drive) * up) : 0;
    if (drive != 0) {
      if (aiFlags & kDetour) {
        // A detour is driven half as hard again, up to 65535, and for half as much more time: a
        // dt32 of 520 becomes 780. IntegrateMotion still gets the true dt.
        drive = std::min(drive * 3 / 2, 65535);
        dt32 = dt32 * 3 / 2;
      }
      DriveForward(drive, steer.speed, *speedTable, dt32);
      SteerYaw(drive, steer.turn, *turnTable, dt32, nullptr);
      Steering_LimitSideSlip(*this, drive, dt32, *slipTable);
    }
    IntegrateMotion(dt, 31);
    return;
  }
  // A dead or dying body settles where it lies.
  SenseGround(contact, *groundTable, 0, normal);
  lastContact = contact, lastNormal = normal;
  if (contact.traction) AlignUpAxis(UpGoal(normal), contact.traction, dt32);
  if (flags & kFlagTouchingGround) Settle(dt32);
  IntegrateMotion(dt, 31);
}

void HerdCreature::Settle(int32_t dt32) {
  const auto settle = [&](int16_t& v, int32_t rest) {
    // A speed of 1000 with dt32 520 loses 520000 >> 14 = 31 and becomes 969.
    const int32_t decay = static_cast<int32_t>((int64_t(v) * dt32) >> 14);
    const int32_t next = v - decay;
    // The rest limit is needed because the shift rounds small decays to 0: at 20 and dt32 520 a
    // positive speed would never run out. The sign test catches a tick long enough to take off
    // more than the whole speed.
    v = (std::abs(int32_t(v)) <= rest || (v > 0) != (next > 0)) ? int16_t(0) : static_cast<int16_t>(next);
  };
  settle(velocity.x, 64);
  settle(velocity.y, 24);
  settle(velocity.z, 64);
}

void HerdCreature::DeadStart(uint8_t on) {
  // Ending the behaviour does not restore the flags cleared below.
  if (!on) return;
  label = "Dead";
  // Neither solid nor collidable, the body falls through the ground.
  WriteFlags(flags & ~(kFlagCollidable | kFlagPresent));
}

void HerdCreature::DeadRun(uint32_t) {
  const int32_t ground = Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z);
  // With a scale of 400 the body is removed once its position is more than 500 below the ground.
  if (ground - position.y > int32_t(scale) * 5 / 4) Kill();
}

void HerdCreature::DeathStage(uint8_t on) {
  if (!on) return;
  if (deathStage == 0 && (templateFlags & kHerdDeadGraphicStage0)) ShowDeadGraphic();
  if (deathStage != 1) return;
  // Three pickups round the creature, 256 ahead and a third of a turn apart.
  float ax = matrix.row[2].x, ay = matrix.row[2].y, az = matrix.row[2].z;
  // A quarter turn, 16384, added to the sine's angle gives the cosine, so c is about -0.5 and n
  // about 0.866.
  const float c = float(SineTable_Lookup(kThirdTurn + 16384)) / 32768.0f;
  const float n = float(SineTable_Lookup(kThirdTurn)) / 32768.0f;
  for (int i = 0; i < 3; ++i) {
    const ShortVector at{Wrap16(position.x + int32_t(ax * 256)), Wrap16(position.y + int32_t(ay * 256)),
                         Wrap16(position.z + int32_t(az * 256))};
    Pickup_Spawn(kStagePickupItem, kStagePickupAmount, at);
    // Both new components must come from the old vector, so it is copied before either is
    // overwritten.
    const float x = ax, y = ay, z = az;
    if (pickupsAboutVertical)
      ax = x * c + z * n, az = z * c - x * n;
    else
      ax = x * c - y * n, ay = x * n + y * c;
  }
  if (templateFlags & kHerdStage1Bursts) {
    Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
    SmallDeathBlast();
  }
  if (templateFlags & kHerdDeadGraphicStage1) ShowDeadGraphic();
}

void HerdCreature::ShowDeadGraphic() {
  // A negative number leaves the living graphic and its aim height in place.
  if (deadGraphic < 0) return;
  // The new number must be in place before ResolveGraphic works from it.
  graphicId = static_cast<uint16_t>(deadGraphic);
  dirtyMask |= kDirtyGraphic;
  ResolveGraphic();
  aimHeight = 0;
}

void HerdCreature_RegisterTypes() {
  CreatureBase_RegisterTypes();
  // Type numbers start at 1, hence the index less one. Types 8 and 9 make the same class; whether
  // it swims comes from the template's flags.
  ObjectTypeTable[kHerdCreatureType - 1] = +[]() -> GameObject* { return new HerdCreature; };
  ObjectTypeTable[kHerdCreatureSwimmerType - 1] = +[]() -> GameObject* { return new HerdCreature; };
  ObjectTypeTable[kLeggedCreatureType - 1] = +[]() -> GameObject* { return new LeggedCreature; };
  ObjectTypeTable[kSwayingCreatureType - 1] = +[]() -> GameObject* { return new SwayingCreature; };
  GameResources_CreatureModule = {HerdCreatureModule_Open, HerdCreatureModule_Close};
}

DEFINE_MODULE(HerdCreatureModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close}, {ModelPrimsModule_Open, ModelPrimsModule_Close})
