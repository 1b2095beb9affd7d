/*
 * Flies a craft that thrusts along its own up axis, so it must tilt to move; one kind turns to
 * face its travel, the other hovers and strafes. Think hands kBehaviours to ThinkFlight, and the
 * behaviour in force sets the target, approachDistance, heightMargin, groundClearance and
 * avoidGround. Update turns those into a Steer, which Locomote turns into velocity, and
 * horizontalDistance goes back from Update to the behaviours. scratchA, scratchB and
 * behaviourTimer are shared and change meaning with the behaviour, so they carry nothing across a
 * change. With a capacity it also takes in workers and, once full, climbs away.
 */
#include "game/creatures/LanderCreature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "game/base/GameClock.h"
#include "game/creatures/Behaviours.h"
#include "game/creatures/GunAim.h"
#include "game/creatures/WorkerCreature.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/navigation/PathNode.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ItemSet.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/Dispenser.h"
#include "game/sound/WorldSound.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"

namespace {

constexpr BlastRecord kCrashBlast{{1000, 9, 0}, 0, 500, 200};
// The bits OnContact clears, after Wake(), when the last place is filled.
constexpr uint32_t kFlagsWoken = (1u << 21) | (1u << 22) | FlyingCreature::kFlagClear;
// facesTravel chooses between these two tables; LoadTemplate must keep the flag and the table in
// step.
constexpr TurnTable kFacingTurn{8192, 4096};
constexpr TurnTable kHoverTurn{163840, 98304};
// A landing site must be farther than 1000 to be flown to.
constexpr int64_t kNearestSiteSquared = 1000000;
// Caps the horizontal speed Locomote asks for, not the velocity itself.
constexpr int32_t kLargestSpeed = 1250;
// Where SpaceRun stops raising the thrust.
constexpr int32_t kSpaceThrust = 10000;

// Uniform over 0 to 65535, so the shifts and masks at the callers set the range: >> 8 gives 0 to
// 255, * 16 gives up to about 1.05 s in microseconds.
int32_t Random16() { return FixMath_Random() & 0xFFFF; }

// An unchecked cast: the behaviours below may be run on a LanderCreature only.
LanderCreature& Lander(Creature& c) { return static_cast<LanderCreature&>(c); }

// Saturates where Wrap16 is used for positions: a velocity that wrapped would reverse its
// direction.
int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

int16_t GroundAt(int16_t x, int16_t z) {
  const uint8_t* map = Landscape_CurrentMap();
  return map ? Landscape_GetHeight(map, x, z) : 0;
}

int64_t Length2(int64_t x, int64_t z) {
  return static_cast<int64_t>(FixMath_Sqrt64(static_cast<uint64_t>(x * x + z * z)));
}

// A weight's score, 0 for a zero weight.
template <int Weight, auto Desire>
int32_t Scored(Creature& c, uint32_t isCurrent, int32_t bonus) {
  // With a zero weight the desire is not even evaluated, so a template switches a behaviour off by
  // zeroing its weight.
  const uint16_t w = Lander(c).Weight(Weight);
  return w ? Behaviour_WeightedScore(w, bonus, Desire(Lander(c), isCurrent)) : 0;
}

constexpr auto kAttackDesire = [](LanderCreature& l, uint32_t c) { return l.AttackDesire(c); };
// The stronger of the two threats counts, the one remembered or the one in sight.
constexpr auto kFleeDesire = [](LanderCreature& l, uint32_t) {
  return std::max(l.fleeRemembered.desire, l.fleeSeen.desire);
};
constexpr auto kWanderDesire = [](LanderCreature& l, uint32_t) { return l.awareness / 2; };
constexpr auto kHomeDesire = [](LanderCreature& l, uint32_t) { return l.HomeDesire(); };
constexpr auto kHerdDesire = [](LanderCreature& l, uint32_t) { return l.herdCentre.desire; };
constexpr auto kTravelDesire = [](LanderCreature& l, uint32_t c) { return l.TravelDesire(c); };
constexpr auto kTrailDesire = [](LanderCreature& l, uint32_t c) { return l.TrailDesire(c); };
constexpr auto kEscortDesire = [](LanderCreature& l, uint32_t) { return l.EscortDesire(); };
constexpr auto kRescueDesire = [](LanderCreature& l, uint32_t c) { return l.RescueDesire(c); };
constexpr auto kSpaceDesire = [](LanderCreature& l, uint32_t c) { return l.SpaceDesire(c); };

constinit const FamilyBehaviour<Behaviour_NoScore, [](Creature& c, uint8_t on) { c.DeadStart(on); },
                                [](Creature& c, uint32_t dt) { c.DeadRun(dt); }, Behaviour_NormalDuration>
    Dead{};
constinit const FamilyBehaviour<Behaviour_NoScore, [](Creature& c, uint8_t on) { Lander(c).DyingStart(on); },
                                [](Creature& c, uint32_t dt) { Lander(c).DyingRun(dt); }, Behaviour_NormalDuration>
    Dying{};
constinit const FamilyBehaviour<Scored<0, kAttackDesire>, [](Creature& c, uint8_t on) { c.AttackStart(on); },
                                [](Creature& c, uint32_t dt) { c.AttackRun(dt); }, Behaviour_NormalDuration>
    Attack{};
constinit const FamilyBehaviour<Scored<1, kFleeDesire>, [](Creature& c, uint8_t on) { Lander(c).RunAwayStart(on); },
                                [](Creature& c, uint32_t dt) { Lander(c).RunAwayRun(dt); }, Behaviour_NormalDuration>
    RunAway{};
constinit const FamilyBehaviour<Scored<4, kWanderDesire>, [](Creature& c, uint8_t on) { c.WanderStart(on); },
                                [](Creature& c, uint32_t dt) { c.WanderRun(dt); }, Behaviour_ShortDuration>
    Wander{};
constinit const FamilyBehaviour<Scored<2, kHomeDesire>, [](Creature& c, uint8_t on) { c.GoingHomeStart(on); },
                                Behaviour_NoRun, Behaviour_HomeDuration>
    GoingHome{};
constinit const FamilyBehaviour<Scored<3, kHerdDesire>, [](Creature& c, uint8_t on) { c.HerdingStart(on); },
                                [](Creature& c, uint32_t dt) { c.HerdingRun(dt); }, Behaviour_ShortDuration>
    Herding{};
constinit const FamilyBehaviour<Scored<6, kTravelDesire>, [](Creature& c, uint8_t on) { Lander(c).TravelStart(on); },
                                [](Creature& c, uint32_t dt) { Lander(c).TravelRun(dt); }, Behaviour_NormalDuration>
    Travel{};
constinit const FamilyBehaviour<Scored<5, kTrailDesire>, [](Creature& c, uint8_t on) { c.TrailStart(on); },
                                [](Creature& c, uint32_t dt) { c.TrailRun(dt); }, Behaviour_NormalDuration>
    Trail{};
constinit const FamilyBehaviour<Scored<8, kEscortDesire>, [](Creature& c, uint8_t on) { c.EscortStart(on); },
                                [](Creature& c, uint32_t dt) { c.EscortRun(dt); }, Behaviour_NormalDuration>
    Escort{};
constinit const FamilyBehaviour<Scored<9, kRescueDesire>, [](Creature& c, uint8_t on) { Lander(c).RescueStart(on); },
                                [](Creature& c, uint32_t dt) { Lander(c).RescueRun(dt); }, Behaviour_NormalDuration>
    Rescue{};
// Shares weight 9 with Rescue, so a zero there disables both. When both score, Space's desire of
// 65535 stands against at most 32767 for Rescue.
constinit const FamilyBehaviour<Scored<9, kSpaceDesire>, [](Creature& c, uint8_t on) { Lander(c).SpaceStart(on); },
                                [](Creature& c, uint32_t dt) { Lander(c).SpaceRun(dt); }, Behaviour_NormalDuration>
    Space{};

// currentBehaviour is an index into this table, -1 for none, so the order of the entries is part
// of the creature's state.
constinit const Behaviour* const kBehaviours[] = {&Dead,    &Dying,  &Attack, &RunAway, &Wander, &GoingHome,
                                                  &Herding, &Travel, &Trail,  &Escort,  &Rescue, &Space};

// The highest ground ahead of the flight (the map's vertex heights round
// the point half a second on), -5000 over no map.
// Every player of the current world gets the item.
void GiveEveryPlayer(uint32_t item) {
  // Item 0 stands for no item, and a player without an item set is passed over.
  ObjectManager* m = ObjectManager_Current();
  if (!m || item == 0) return;
  for (ObjectListNode* node = m->players.First(); node; node = ObjectList_Next(node))
    if (ItemSet* items = static_cast<ObjectPlayer*>(node->owner)->KnownItems()) items->Add(item);
}

}  // namespace

GameObject* LanderCreature_Create() { return new LanderCreature; }

// A table is set from the start because Locomote dereferences turnTable without a test.
LanderCreature::LanderCreature() : turnTable(&kHoverTurn) {}

// Ends the running behaviour while the object is still a LanderCreature, since the start functions
// cast to it; the index is then cleared so that it cannot be ended a second time.
LanderCreature::~LanderCreature() {
  if (currentBehaviour >= 0) kBehaviours[currentBehaviour]->Start(*this, 0);
  currentBehaviour = -1;
}

// The weights are copied into the object and the pointer aimed at that copy, so SetProperty can
// replace them for one lander alone. The thrust is multiplied by 976 / 256: a stored 256 becomes
// 976.
void LanderCreature::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  MobileObject::LoadTemplate(params, data);
  if (data.Size() < kTemplateEnd)
    data.Fail("lander template of %zu bytes, short of %u", data.Size(), unsigned(kTemplateEnd));
  for (size_t i = 0; i < 10; ++i) weightValues.w[i] = data.U16At(kWeightsAt + 2 * i);
  weights = &weightValues;
  facesTravel = data.U32At(kFacesTravelAt) != 0 ? 1 : 0;
  turnTable = facesTravel ? &kFacingTurn : &kHoverTurn;
  // The template's thrust scaled to velocity units, held within the i32.
  SetThrust(static_cast<int32_t>(std::min<uint64_t>((uint64_t(data.U32At(kThrustAt)) * 61 * 16) >> 8, INT32_MAX)));
}

// The only place here that writes either field: Locomote spends thrustSquared as its budget and
// compares against thrust, so the two must change together.
void LanderCreature::SetThrust(int32_t value) {
  thrust = value;
  thrustSquared = int64_t(value) * value;
}

// Keys up to 22 go to the base class. 23 replaces the ten weights, and 24 makes this a rescue
// lander by giving it a take-off distance and a capacity. False means the value was refused.
bool LanderCreature::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 22) return FlyingCreature::SetProperty(key, value);
  if (key == 23) {
    // The length is checked before the first read, so a short value leaves the old weights whole.
    if (value.Remaining() < sizeof(LanderWeights)) return false;
    for (uint16_t& w : weightValues.w) w = value.U16();
    weights = &weightValues;
    return true;
  }
  if (key != 24 || value.Remaining() < 4) return false;
  takeOffDistance = value.U16();
  capacity = value.U8();
  // The fourth byte is read only to use up the value.
  value.U8();
  rescued = 0;
  flags |= kFlagWorkPlace;
  return true;
}

// The escort weight relative to the attack weight, in 1024ths: weights of 50 and 100 give 512. An
// attack weight of 0 leaves escortZeal as it was and avoids the division.
void LanderCreature::OnCreated() {
  if (Weight(0) != 0) escortZeal = int32_t(Weight(8)) * 1024 / Weight(0);
  DynamicObject::OnCreated();
}

// A scan opens a window of kSeenTicks in which RescueDesire is high and SpaceDesire is 0, so a
// full lander does not leave while it lasts.
void LanderCreature::OnScanned(int32_t, int32_t) {
  if (capacity != 0) seenUntil = GameClock.ticks + kSeenTicks;
}

// Boarding is done by killing the worker and counting it. It needs a live lander with a free
// place; with a capacity of 3 the third worker fills it and a fourth gets false.
bool LanderCreature::OnContact(DynamicObject* other) {
  if (lifeState < 3 || capacity == 0 || !other || !other->AsWorkerCreature() || rescued >= capacity) return false;
  other->Kill();
  ++rescued;
  Particle_SpawnPlain(2, other->position);
  if (rescued >= capacity) {
    // Full: it does not come back when the level is entered again.
    if (World_Services.markDestroyed) World_Services.markDestroyed(registryIndex, false);
    Wake();
    WriteFlags(flags & ~kFlagsWoken);
  }
  return true;
}

// A lander that faces its travel ignores removal; the other kind dies of it. Neither the handle
// nor the damage record matters.
void LanderCreature::Remove(ObjectHandle, const DamageRecord*) {
  if (!facesTravel) Kill();
}

// A full lander hands out its item here too, so its loss before take-off does not cost the players
// the item.
void LanderCreature::OnDestroy() {
  if (capacity != 0 && rescued >= capacity && itemId != 0) GiveEveryPlayer(itemId);
  DynamicObject::OnDestroy();
}

// lifeState 1 is dying, so only a falling lander bursts on the ground. Moving on to 0 keeps later
// contacts from repeating the blast.
void LanderCreature::CollideLandscape(const LandscapeContact& contact) {
  if (lifeState == 1) {
    if (!(flags & kFlagGhost) && World_Services.explode) World_Services.explode(kCrashBlast, position, handle, true);
    Particle_BurstFromRecord({16, position, 20, 2, 1, 1, 8, 0});
    lifeState = 0;
  }
  DynamicObject::CollideLandscape(contact);
}

void LanderCreature::Think(uint32_t dt) { ThinkFlight(dt, kBehaviours, int32_t(std::size(kBehaviours))); }

// From 0 to just under Weight(7): with a weight of 100, a draw of 32768 adds 50. A zero weight
// makes the choice free of chance.
int32_t LanderCreature::RandomScoreBonus() { return static_cast<int32_t>((int64_t(Random16()) * Weight(7)) >> 16); }

// ---------------------------------------------------------------------------
// Flying

void LanderCreature::Update(uint32_t dt) {
  // Ahead of a moving object, and above it.
  Heading heading;
  // False ends the frame here, with no steering, movement or engine sound.
  if (!BeginFlight(dt, 2, 2 * int32_t(scale), true, heading)) return;
  const ShortVector steered = heading.point;
  int64_t distance = heading.distance;

  // The look-ahead: one rule for every attitude; a tilted lander keeps more
  // height.
  int32_t h = heightMargin;
  if (avoidGround) {
    const int32_t highest = HighestGroundAhead(false) + 64;
    // Only a fall is projected forward; a climb is not counted on to clear the ground.
    const int32_t predicted = position.y + std::min<int32_t>(velocity.y, 0);
    const uint32_t before = flags;
    // Two thresholds keep the flag from flickering. With highest at 400, a predicted height under
    // 400 forces a pull-up and drops kFlagClear, 400 to 656 leaves the flag alone, and 657 or more
    // sets it.
    if (predicted < highest) {
      landerPullUp = 1;
      flags &= ~kFlagClear;
    } else if (predicted - highest > 256) {
      flags |= kFlagClear;
    }
    // Marks the object dirty only when a bit that goes over the network has really changed.
    if ((flags ^ before) & kNetworkFlags) dirtyMask |= 0x1;
    // Raises the aim from the steered point to groundClearance above the highest ground. The last
    // terms add nothing when level and 1024 when on its side: with highest 364, clearance 100 and
    // the point at 0, h is 464 upright and 976 at an up.y of 0.5.
    h = std::max<int32_t>(
        heightMargin, static_cast<int32_t>(groundClearance + highest + 1024 - 1024.0f * matrix.row[1].y - steered.y));
  }

  Steer steer{0, 0, 0, 0, 0};
  // A pull-up asks for lift alone; dx, dz, speed and turn stay 0, and horizontalDistance keeps its
  // last value.
  if (landerPullUp) {
    steer.lift = 65535;
  } else {
    const ShortVector o = Creature_Offset(steered, position);
    steer.lift = (o.y + h) / 2;
    horizontalDistance = static_cast<int32_t>(Length2(o.x, o.z));
    // Half the excess over approachDistance: with 500, a distance of 900 gives 200, and 300 gives
    // -100, which is then flown as 100 in the opposite direction. A negative approachDistance is a
    // constant speed instead of a distance.
    int64_t speed = approachDistance >= 0 ? (int64_t(horizontalDistance) - approachDistance) / 2 : -approachDistance;
    steer.dx = o.x, steer.dz = o.z;
    if (speed < 0) steer.dx = -o.x, steer.dz = -o.z, speed = -speed;
    // A dead band round the approach distance, so that the lander does not hunt back and forth:
    // under 160 off for the hovering kind, under 40 for the other.
    if (speed < (facesTravel ? 20 : 80)) speed = 0;
    steer.speed = static_cast<int32_t>(std::min<int64_t>(speed, INT32_MAX));
    if (weapons && distance != 0 && distance < awareness && engaged && targetState == 3) {
      IntVector local;
      matrix.MulXYZ(local, o.x, o.y, o.z);
      // Ahead, the turn is the sideways share of the distance in 32768ths, so it fades as the nose
      // comes round; behind, it is full to one side.
      steer.turn =
          local.z > 0 ? static_cast<int32_t>((int64_t(local.x) << 15) / distance) : (local.x > 0 ? 32768 : -32768);
      // Fires only into a cone ahead, about 27 degrees to either side and 45 up or down.
      if (GunAim_WeaponReady(*weapons) && local.z > 0 && std::abs(2 * int64_t(local.x)) < local.z &&
          std::abs(int64_t(local.y)) < local.z)
        weapons->FireAt(this, target, static_cast<int32_t>(distance),
                        {Clamp16(local.x), Clamp16(local.y), Clamp16(local.z)}, dt, true);
    }
    // Turning to the target above comes first; only when that asked for nothing, and the speed is
    // worth it, does the nose follow the direction of travel.
    if (facesTravel && steer.turn == 0 && steer.speed > 100) {
      IntVector local;
      matrix.MulXYZ(local, steer.dx, 0, steer.dz);
      const int64_t d = Length2(steer.dx, steer.dz);
      if (local.z > 0 && d != 0) {
        steer.turn = static_cast<int32_t>((int64_t(local.x) << 15) / d);
      } else {
        // Behind: it turns before it moves.
        steer.turn = local.x > 0 ? 32768 : -32768;
        steer.speed = 0;
      }
    }
  }
  Locomote(dt, steer);

  // The engine's hum while the camera is near; its levels stay while it
  // plays.
  if (World_Services.viewDistanceSquared && World_Services.viewDistanceSquared(position) <= kHumRangeSquared) {
    // A mass over 400 takes the heavy engine, with four times the volume and an eighth of the
    // pitch value.
    const bool heavy = mass > 400;
    const uint32_t volume = heavy ? 65536 : 16384, pitch = heavy ? 8192 : 65536;
    if (!loopSound)
      Status_Release(
          World_StartSound(&loopSound, heavy ? kHeavyEngineSound : kLightEngineSound, position, volume, pitch, 1));
    else
      World_MoveSound(loopSound, &position, volume, pitch);
  } else if (loopSound) {
    World_StopSound(loopSound);
    // Cleared so that the next approach of the camera starts a new sound instead of moving a
    // stopped one.
    loopSound = nullptr;
  }
}

// t is the step in 32 microsecond units, so one second is 31250 and t / 32768 is close to seconds.
// Below lifeState 3 there is no thrust: the lander only drifts and falls, and the kind that faces
// its travel rights itself.
void LanderCreature::Locomote(uint32_t dt, const Steer& steer) {
  const auto t = static_cast<int32_t>(dt >> 5);
  // A copy, taken before the steering turns the matrix, so the push below follows the attitude at
  // the start of the step.
  const FloatVector up = matrix.row[1];
  if (lifeState >= 3) {
    const int64_t lift = std::max(steer.lift, kLeastLift);
    const int64_t e = lift - velocity.y - kLeastLift;
    // Height is paid for first and the sideways push gets the rest: with a thrust of 1000 and 600
    // needed upwards, 800 is left; with 1000 or more needed, nothing. When no climb is needed, a
    // stays 1 so that the wanted axis never points below the horizon.
    int64_t a = 1, budget = thrustSquared;
    if (e > 0) {
      a = e < thrust ? e : thrust;
      budget = e < thrust ? thrustSquared - e * e : 0;
    }
    double hx = 0, hz = 0;
    if (budget > 0) {
      const int64_t speed = std::min<int64_t>(steer.speed, kLargestSpeed);
      const double l = std::sqrt(double(steer.dx) * steer.dx + double(steer.dz) * steer.dz);
      if (l > 0) {
        const FloatVector& right = matrix.row[0];
        // The change from the present velocity to the wanted one, shifted by the strafe along the
        // right axis. A wanted speed of 0 therefore brakes, as long as dx or dz gives a direction.
        hx = steer.dx * speed / l - velocity.x - double(strafe) * right.x;
        hz = steer.dz * speed / l - velocity.z - double(strafe) * right.z;
        const double h2 = hx * hx + hz * hz;
        // Over budget, both parts shrink by the same factor, which keeps the direction.
        if (h2 > double(budget)) {
          const double k = std::sqrt(double(budget) / h2);
          hx *= k, hz *= k;
        }
      }
    }
    // Halving the sideways part makes this kind tilt less for the same demand.
    if (facesTravel) hx /= 2, hz /= 2;
    const double n = std::sqrt(hx * hx + double(a) * a + hz * hz);
    const FloatVector u = n > 0 ? FloatVector{float(hx / n), float(a / n), float(hz / n)} : FloatVector{1, 0, 0};
    double push = n;
    if (facesTravel) {
      SteerAxisTowards(up, u, t);
      // Only the share of the thrust that lies along the present axis counts, so it pushes little
      // until it has tilted far enough.
      push = n * (u.x * up.x + u.y * up.y + u.z * up.z);
    } else {
      // dt / 4 is eight times the t the other kind gets, and push stays whole whatever the tilt.
      SteerAxisTowards(up, u, static_cast<int32_t>(dt / 4));
    }
    // The push goes along up, not along u: a push of 1000 over a 32 ms step (t = 1000) adds about
    // 30.
    const double dv = (push * t) / 32768.0;
    velocity = {Clamp16(velocity.x + std::lround(up.x * dv)), Clamp16(velocity.y + std::lround(up.y * dv)),
                Clamp16(velocity.z + std::lround(up.z * dv))};
    SteerYaw(65535, steer.turn, *turnTable, t, nullptr);
  } else if (facesTravel) {
    SteerAxisTowards(up, {0, 1, 0}, t);
    if ((flags & kFlagTouchingGround) && (velocity.x || velocity.y || velocity.z)) {
      // Ground friction: at t = 1000 a speed of 1000 drops by 61 to 939. It becomes exactly 0 at
      // or below the rest value, or when a long step would carry it past zero.
      const auto settle = [&](int16_t& v, int32_t rest) {
        const int32_t next = v - static_cast<int32_t>((int64_t(v) * t) >> 14);
        v = (std::abs(int32_t(v)) <= rest || (v > 0) != (next > 0)) ? int16_t(0) : static_cast<int16_t>(next);
      };
      settle(velocity.x, 64);
      settle(velocity.y, 24);
      settle(velocity.z, 64);
    }
  }
  IntegrateMotion(dt, 31);
  // The pull-up holds for one move; Update decides it afresh from the ground ahead.
  landerPullUp = 0;
}

// ---------------------------------------------------------------------------
// Attacking and running away

void LanderCreature::AttackStart(uint8_t on) {
  // Update's steering applies strafe whatever the behaviour, so it must not outlive the attack.
  if (!on) {
    strafe = 0;
    return;
  }
  label = "Attack";
  approachDistance = 500 + (Random16() >> 8);
  // Replaces the distance left by the previous behaviour, which could otherwise set off a pass in
  // AttackRun before Update has measured the new one.
  horizontalDistance = approachDistance + 1;
  heightMargin = 75 + (Random16() >> 10);
  TargetSlot* slot = Creature_StrongerAttackSlot(*this);
  if (!slot) {
    aiFlags |= kReselect;
    return;
  }
  behaviourTimer = 2000000 + Random16() * 16;
  Creature_SetTarget(*this, slot->target->Clone());
  // Without an object behind the target, Update neither turns the nose to it nor fires.
  engaged = target->GetObject() ? 1 : 0;
}

void LanderCreature::AttackRun(uint32_t dt) {
  if (landerPullUp) return;
  const int32_t d = horizontalDistance;
  // Comes in lower as it closes: 375 from 1000 outwards, 250 at 750, and 100 at 500 or nearer.
  groundClearance = d <= 500 ? 100 : d < 1000 ? (d - 500) / 2 + 125 : 375;
  // A target not well in sight cuts the timer short, so a new manoeuvre and a look for a better
  // target follow at once.
  if (behaviourTimer > int64_t(dt) && targetState >= 3) {
    behaviourTimer -= static_cast<int32_t>(dt);
  } else {
    behaviourTimer = 1000000 + Random16() * 16;
    // The first draw must set a strafe; later ones change it half the time. The size is 250 to
    // 505, and its lowest bit also picks the side.
    if (strafe == 0 || (Random16() & 1)) {
      const int32_t s = 250 + (Random16() & 0xFF);
      strafe = (s & 1) ? -s : s;
    }
    heightMargin = std::min(Random16() & 0x7F, d);
    if (TargetSlot* slot = Creature_StrongerAttackSlot(*this)) {
      DynamicObject* theirs = slot->target->GetObject();
      DynamicObject* ours = target ? target->GetObject() : nullptr;
      // Changes target only for a different object nearer than three quarters of the present
      // distance: against 1000, it must be under 750. This keeps two equal targets from swapping.
      if (theirs != ours && slot->target->Refresh() > 1 &&
          4 * int64_t(Creature_Length(Creature_Offset(slot->target->GetPosition(), position))) <
              3 * int64_t(targetDistance))
        Creature_SetTarget(*this, slot->target->Clone());
    } else {
      aiFlags |= kReselect;
    }
  }
  if (detourTarget) {
    // Once well clear of the target, the detour is left almost no time, so it runs out and the
    // attack resumes.
    if (d > 2 * approachDistance) detourTime = 1;
    return;
  }
  if (target && d < approachDistance / 2) {
    // A pass through a point 8192 ahead along the flight, at the target's
    // height.
    const int64_t s = std::max<int64_t>(Length2(velocity.x, velocity.z), 1);
    // The shift by 13 and the division by s make the step 8192 long whatever the speed. s is at
    // least 1, so at a standstill only the random offset of up to 4095 remains.
    const ShortVector pass{Wrap16(position.x + (int64_t(velocity.x) << 13) / s + Random16() / 16),
                           target->GetPosition().y,
                           Wrap16(position.z + (int64_t(velocity.z) << 13) / s + Random16() / 16)};
    AiTarget_Delete(detourTarget);
    detourTarget = new PointAiTarget(pass);
    // Between 2.5 and about 3.5 s.
    detourTime = (Random16() + 156250) * 16;
  }
}

void LanderCreature::RunAwayStart(uint8_t on) {
  if (!on) return;
  label = "Run Away";
  Creature_SetTarget(*this, new PointAiTarget(position));
  behaviourTimer = 0;
  // Holds its fire while fleeing, as Update shoots only when engaged.
  engaged = 0;
  groundClearance = heightMargin = 500;
  approachDistance = 0;
}

void LanderCreature::RunAwayRun(uint32_t dt) { Creature_FleeLowRun(*this, dt); }

// ---------------------------------------------------------------------------
// Travelling between landing sites

int32_t LanderCreature::TravelDesire(uint32_t isCurrent) {
  if (noDestinations) return 0;
  // Doubled while current, so a trip once begun is not given up for a slightly stronger rival.
  return isCurrent ? awareness : awareness / 2;
}

void LanderCreature::TravelStart(uint8_t on) {
  if (!on) return;
  Creature_SetTarget(*this, new PointAiTarget(position));
  behaviourTimer = 0;
  travelState = 0;
  engaged = 0;
  approachDistance = 0;
}

void LanderCreature::TravelRun(uint32_t dt) {
  if (noDestinations || !target) {
    aiFlags |= kReselect;
    return;
  }
  switch (travelState) {
    case 0: {
      // Assumed until a landing site turns up. A site too near to fly to still clears it, so a
      // lander resting at the only site tries again later instead of giving up travel.
      noDestinations = 1;
      DynamicObject* chosen = nullptr;
      int32_t best = -1;
      ObjectManager* m = ObjectManager_Current();
      for (ObjectListNode* node = m ? m->physical.First() : nullptr; node; node = ObjectList_Next(node)) {
        DynamicObject* o = static_cast<GameObject*>(node->owner)->AsDynamic();
        if (!o || (o->flags & (kFlagFixed | kFlagLiveTarget)) != (kFlagFixed | kFlagLiveTarget) ||
            (o->flags & kFlagUnderControl))
          continue;
        Dispenser* site = o->AsDispenser();
        if (!site || !site->landingSite) continue;
        noDestinations = 0;
        if (Creature_DistanceSq(position, o->position) <= kNearestSiteSquared) continue;
        // Each site draws a number and the highest wins, which gives an even choice in one pass
        // without counting them first. Starting best at -1 lets a draw of 0 win too.
        const int32_t draw = Random16();
        if (draw > best) best = draw, chosen = o;
      }
      destination = chosen ? chosen->handle : NoObjectHandle;
      if (!chosen) {
        aiFlags |= kReselect;
        return;
      }
      // Back from the site along its forward axis, clear of both.
      const float back = float(scale) * 5 / 4 + float(chosen->scale);
      // The stopping point lies on the ground behind the site: scales of 200 and 300 put it 200 *
      // 5 / 4 + 300 = 550 back.
      const FloatVector& f = chosen->matrix.row[2];
      const int16_t x = Wrap16(chosen->position.x - std::lround(f.x * back));
      const int16_t z = Wrap16(chosen->position.z - std::lround(f.z * back));
      Creature_MovePoint(target, {x, GroundAt(x, z), z});
      travelState = 1;
      return;
    }
    case 1:
      label = "Traveling";
      if (horizontalDistance >= int32_t(scale) / 4) {
        heightMargin = 250;
        groundClearance = int32_t(scale) + 500;
      } else if (Length2(velocity.x, velocity.z) < 50) {
        // The clearance becomes a countdown that state 2 shifts back by 12, so it sinks one unit
        // each 4096 microseconds: from 700, about 2.9 s to the ground.
        behaviourTimer = groundClearance << 12;
        heightMargin = 0;
        travelState = 2;
      }
      // A detour has taken it off its line, so the trip begins again with a new choice of site.
      if (detourTarget) travelState = 0;
      return;
    case 2:
      label = "Landing";
      // Leaving takes half the scale where arriving took a quarter, so a small drift does not
      // break off the landing.
      if (horizontalDistance > int32_t(scale) / 2) {
        travelState = 1;
        return;
      }
      if (behaviourTimer > int64_t(dt)) {
        behaviourTimer -= static_cast<int32_t>(dt);
        groundClearance = behaviourTimer >> 12;
      } else {
        travelState = 3;
        // A rest of 5 to about 7.1 s.
        behaviourTimer = (Random16() + 156250) * 32;
      }
      return;
    default:
      label = "Waiting";
      if (behaviourTimer > int64_t(dt)) {
        behaviourTimer -= static_cast<int32_t>(dt);
        // Starts at 4 to 6 and reaches 0 as the rest runs out, so it ends up sitting on the
        // ground.
        groundClearance = behaviourTimer >> 20;
      } else {
        aiFlags |= kReselect;
        travelState = 0;
      }
      return;
  }
}

// ---------------------------------------------------------------------------
// Following a trail

void LanderCreature::TrailStart(uint8_t on) {
  if (!on) return;
  label = "Following a trail...";
  heightMargin = 0;
  auto* node = trail.target ? static_cast<PathNode*>(trail.target->GetCachedObject()) : nullptr;
  // Without a path node the old target stays, and TrailRun then finishes the behaviour unless that
  // target is itself a path node.
  if (!node || trail.target->kind != kAiTargetPathNode) return;
  Creature_SetTarget(*this, trail.target->Clone());
  AimAtTrailNode(node);
}

void LanderCreature::AimAtTrailNode(GameObject* object) {
  auto* node = static_cast<PathNode*>(object);
  // The node's height above the ground becomes the clearance. scratchA keeps it and scratchB is
  // the working copy, both in 16384ths of a unit so that microseconds can be added directly.
  groundClearance = std::clamp<int32_t>(node->position.y - GroundAt(node->position.x, node->position.z), 100, 2000);
  scratchA = scratchB = int64_t(groundClearance) * 16384;
  targetDistance = Creature_Length(Creature_Offset(node->position, position));
  // The lander's own clone is moved on to the node, so the trail slot keeps its target.
  if (target && target->kind == kAiTargetPathNode) {
    auto* pointer = static_cast<PointerAiTarget*>(target);
    pointer->object = node;
    pointer->position = node->position;
  }
}

void LanderCreature::TrailRun(uint32_t dt) {
  approachDistance = 0;
  // Set again at each run because the settling below may switch it off.
  avoidGround = 1;
  auto* node =
      target && target->kind == kAiTargetPathNode ? static_cast<PathNode*>(target->GetCachedObject()) : nullptr;
  if (!node) {
    aiFlags |= kFinished;
    return;
  }
  // Near enough in all three axes: on to the next node, or finished at the last.
  if (targetDistance < int32_t(scale) / 2 + 256) {
    if (PathNode* next = node->GetNext())
      AimAtTrailNode(next);
    else
      aiFlags |= kFinished;
    return;
  }
  if (horizontalDistance < 150) {
    // Above the node it lets itself down, by a threshold taken at its
    // first settling step.
    if (settleSpeed == 0) settleSpeed = -std::max(targetDistance / 2, 1);
    if (velocity.y <= settleSpeed)
      scratchB += dt;
    else if (scratchB > int64_t(dt))
      scratchB += velocity.y > targetDistance ? -int64_t(dt) : int64_t(dt);
    else
      avoidGround = 0;
    groundClearance = static_cast<int32_t>(scratchB >> 14);
  } else if (horizontalDistance > 200) {
    // Beyond 200 the clearance returns to the node's own. Between 150 and 200 it is left alone, so
    // a lander on the edge does not switch back and forth.
    scratchB = scratchA;
    groundClearance = static_cast<int32_t>(scratchB >> 14);
  }
}

// ---------------------------------------------------------------------------
// Rescue and the climb to space

int32_t LanderCreature::RescueDesire(uint32_t isCurrent) {
  // Can only be taken up when no behaviour is running; once another has replaced it, the lander
  // does not come back to it.
  if (capacity == 0 || (!isCurrent && currentBehaviour >= 0)) return 0;
  // The signed difference keeps the comparison right when the tick counter wraps. Out of the
  // window a score of 1 is enough to remain a candidate.
  return int32_t(seenUntil - GameClock.ticks) >= 0 ? 32767 : 1;
}

void LanderCreature::RescueStart(uint8_t on) {
  if (!on) return;
  label = "Rescue";
  approachDistance = 0;
  heightMargin = 0;
  horizontalDistance = 0;
  // The look-ahead would hold it off the ground it is meant to settle on.
  avoidGround = 0;
  const int16_t ground = GroundAt(position.x, position.z);
  targetDistance = std::abs(int32_t(position.y) - ground);
  scratchA = int64_t(ground) * 16384;
  scratchB = int64_t(position.y) * 16384;
  Creature_SetTarget(*this, new PointAiTarget(position));
}

void LanderCreature::RescueRun(uint32_t dt) {
  if (capacity == 0 || scratchB <= scratchA) return;
  // One unit per 16384 microseconds, about 61 a second: from 610 up it takes some 10 s, and stops
  // at the ground height read at the start.
  scratchB = std::max<int64_t>(scratchB - dt, scratchA);
  if (target) target->position.y = static_cast<int16_t>(scratchB >> 14);
}

int32_t LanderCreature::SpaceDesire(uint32_t) {
  // Once it has left, the desire stays at the top whatever the distance to the player. Before that
  // it must be full, out of the scan window and within takeOffDistance of the local vehicle.
  if (rescued == kLeftForSpace) return 65535;
  if (capacity == 0 || rescued < capacity) return 0;
  if (int32_t(seenUntil - GameClock.ticks) >= 0) return 0;
  DynamicObject* vehicle = Player_LocalVehicle();
  if (!vehicle) return 0;
  return Creature_DistanceSq(position, vehicle->position) < int64_t(takeOffDistance) * takeOffDistance ? 65535 : 0;
}

void LanderCreature::SpaceStart(uint8_t on) {
  if (!on) return;
  // Here the scratch values are a horizontal step of 15000 along the right axis, fixed at the
  // start so that the course stays straight while the lander turns.
  scratchA = std::lround(matrix.row[0].x * 15000);
  scratchB = std::lround(matrix.row[0].z * 15000);
  behaviourValue = thrust << 14;
  approachDistance = 0;
  heightMargin = 0;
  label = "Go to space";
  avoidGround = 1;
  groundClearance = 750;
  Creature_SetTarget(*this, new PointAiTarget(position));
  // Done once: with both counts at kLeftForSpace, OnContact takes no more workers, SpaceDesire
  // stays at 65535, and a restart does not give the item again.
  if (rescued != kLeftForSpace) {
    aiFlags |= kHold;
    rescued = capacity = kLeftForSpace;
    GiveEveryPlayer(itemId);
  }
}

void LanderCreature::SpaceRun(uint32_t dt) {
  aiFlags |= kHold;
  const int32_t top = position.y + 1500;
  const int16_t height = top < 32768 ? static_cast<int16_t>(top) : int16_t(32767);
  // Set from the present position at each run, so the point keeps its lead and is not reached. The
  // height stops at 32767, the top of an int16.
  Creature_MovePoint(target, {Wrap16(position.x + scratchA), height, Wrap16(position.z + scratchB)});
  if (top < 32768 && thrust < kSpaceThrust) {
    // behaviourValue is the thrust in 16384ths, so it gains about 61 a second up to kSpaceThrust.
    behaviourValue = static_cast<int32_t>(std::min<int64_t>(int64_t(behaviourValue) + dt, INT32_MAX));
    SetThrust(std::min(behaviourValue >> 14, kSpaceThrust));
  }
  // Ends the climb before the height can run out of its 16 bits.
  if (position.y > 32000) Kill();
}

// ---------------------------------------------------------------------------
// Dying

void LanderCreature::DyingStart(uint8_t on) {
  if (!on) return;
  label = "Dying";
  Creature_SetTarget(*this, new PointAiTarget(position));
  // Nothing may hold it up now; it has to reach the ground for CollideLandscape to finish it.
  avoidGround = 0;
  heightMargin = 0;
  velocity = {Clamp16(velocity.x + (Random16() & 0xFF)), Clamp16(velocity.y + (Random16() & 0xFF)),
              Clamp16(velocity.z + (Random16() & 0xFF))};
  spin = {spin.x + (Random16() & 0xFF), spin.y + (Random16() & 0xFF), spin.z + (Random16() & 0xFF)};
}

void LanderCreature::DyingRun(uint32_t) {
  // A lander that has not hit the ground after 15 s is declared dead where it is.
  if (behaviourTime > 15000000) {
    lifeState = 0;
    return;
  }
  Creature_MovePoint(target, {position.x, -5000, position.z});
  if ((Random16() & 3) == 0) {
    flashTimer = 31249;
    flashColour = 55;
  }
  const int32_t half = int32_t(scale) / 2;
  // From -half to half, both ends included; a half of 0 gives no scatter.
  const auto within = [&] { return half > 0 ? int32_t(Random16() % (2 * half + 1)) - half : 0; };
  const ShortVector at{Wrap16(position.x + within()), position.y, Wrap16(position.z + within())};
  const ShortVector v{Clamp16(velocity.x + (Random16() & 0x7F) - 64), Clamp16(velocity.y + (Random16() & 0x7F)),
                      Clamp16(velocity.z + (Random16() & 0x7F) - 64)};
  Particle_Spawn(scale <= 200 ? 9 : 10, at, v);
  ScorchGround(1);
}

void LanderCreature::DeadStart(uint8_t on) {
  if (on) {
    Particle_BurstFromRecord({16, position, 20, 2, 1, 1, 8, 0});
    // A ghost shows the particles but does no damage.
    if (!(flags & kFlagGhost) && World_Services.explode) World_Services.explode(kCrashBlast, position, handle, true);
  }
  Creature::DeadStart(on);
}

void LanderCreature::DeadRun(uint32_t) {
  // One particle in n runs on average: a SlowdownFactor of 16384 gives 16, and 32768 gives 8.
  // Testing n < 2 first also keeps zero and negative values out of the modulo.
  const int32_t n = (49152 - SlowdownFactor) / 2048;
  if (n < 2 || Random16() % n == 0) Particle_Spawn(6, position, {0, static_cast<int16_t>(Random16() & 0x3F), 0});
}
