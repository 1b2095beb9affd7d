/*
 * Runs a worker that senses its surroundings, picks one thing to do and drives to it over the
 * ground. While it thinks, its sensing methods fill target slots with a target and a desire, and
 * the desire methods turn these into bids for the drives. The start method of a drive clones a
 * slot's target into the worker's own target, which Update then steers towards, ending in
 * Locomote. Items the worker knows pass to a player who takes or collects it, and a signal then
 * has other workers check whether they still have news. The posted worker adds a post near which
 * it leaves its carrier.
 */
#include "game/creatures/WorkerCreature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/creatures/AiMemory.h"
#include "game/creatures/Behaviours.h"
#include "game/creatures/Drives.h"
#include "game/creatures/GunAim.h"
#include "game/creatures/NavGrid.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/LevelHooks.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ControlRecord.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/Side.h"
#include "game/objects/WeaponBank.h"
#include "game/ordnance/Dispenser.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"

namespace {

// A threat nearer than this has no direction worth fleeing along.
constexpr int32_t kFleeNear = 256;

constexpr SlipTable kSlip{10000, 1000};
constexpr SpeedTable kSpeed{12288, -4096, 8192, 8192};
constexpr TurnTable kTurn{65536, 131072};

constexpr uint32_t kFlagSenseable = kFlagLiveTarget;  // bit 5: seen by the scans
constexpr uint32_t kFlagHeld = kFlagUnderControl;     // bit 7: held, hidden from the scans
constexpr uint16_t kDirtyFlags = 0x1, kDirtySide = 0x2, kDirtyGraphic = 0x100;
// Remembered feelings: below the first a quarter of the proximity, up to
// the second a share growing with the feeling; fear from the second on
// gives no flee value.
constexpr uint32_t kMildFeeling = 0x2D00000, kStrongFeeling = 0xB400000;
// Research's time runs slower with the distance beyond reach, down to this
// much of real time in 1/1024.
constexpr int32_t kResearchSlowest = 920;
// Relative speed above which a vehicle's hit destroys a side-18 worker.
constexpr int64_t kRunOverSpeed = 500;
// Below this forward speed a worker that wants no speed stands still.
constexpr int32_t kCreep = 10;
// Hints of the first capture: 0 and 1 only marked seen, 72 shown.
constexpr int32_t kCaptureHints[2] = {0, 1};
constexpr int32_t kCaptureHintShown = 72;

// Gives 0 to 65535, so a product with it shifted right by 16 is a random share of the other factor
// that stays below the whole.
int64_t Random16() { return FixMath_Random() & 0xFFFF; }

// Works in 64 bits because the squares of three 16-bit offsets can add up to more than 32 signed
// bits hold.
int64_t Sq(int64_t v) { return v * v; }

int16_t GroundAt(int16_t x, int16_t z) {
  const uint8_t* map = Landscape_CurrentMap();
  return map ? Landscape_GetHeight(map, x, z) : 0;
}

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }

// The feeling's share of the proximity.
int32_t Rated(uint32_t feeling, int32_t prox) {
  // The two formulas meet at the mild limit: 0x2D00000 >> 13 is 5760, and 5760 / 23040 is a
  // quarter. At the strong limit the shift gives 23040, so the share has grown to the whole
  // proximity.
  if (feeling < kMildFeeling) return prox / 4;
  return static_cast<int32_t>(int64_t(feeling >> 13) * prox / 23040);
}

std::unique_ptr<ProximityScorer> MakeScorer(Creature& c) { return std::make_unique<ProximityScorer>(c); }

// The arcsine of a 1.15 fraction as a 16-bit angle.
int16_t ArcSine(float v) {
  // Rounding can push a matrix element just past 1, where asin has no result, so the value is
  // clamped first. An input of 1 gives 16384, a quarter turn.
  v = std::clamp(v, -1.0f, 1.0f);
  return static_cast<int16_t>(std::lround(std::asin(v) * (32768.0 / 3.14159265358979)));
}

// Each velocity component decays towards 0 by v x t >> 14 (the sign kept);
// one of magnitude up to rest, or that the step would carry across 0,
// becomes 0.
void Settle(int16_t& v, int32_t t, int32_t rest) {
  // With v 1000 and t 512 the decay is 31 and 969 remains. The shift rounds down, so -1000 decays
  // by -32 to -968.
  const int32_t decay = static_cast<int32_t>((int64_t(v) * t) >> 14);
  const int32_t next = v - decay;
  v = (std::abs(int32_t(v)) <= rest || (v > 0) != (next > 0)) ? int16_t(0) : static_cast<int16_t>(next);
}

// Every player record of the current world.
template <typename Visit>
void ForEachPlayer(Visit&& visit) {
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  for (ObjectListNode* node = m->players.First(); node; node = ObjectList_Next(node))
    visit(*static_cast<ObjectPlayer*>(node->owner));
}

}  // namespace

// ---------------------------------------------------------------------------
// The flee point

bool Creature_FleePoint(Creature& c, ShortVector& point) {
  // The stronger of the seen and the remembered threat is fled from, with a tie going to the
  // remembered one. Without a threat the result is false and the caller's point stays as it was.
  TargetSlot* threat = nullptr;
  if (c.fleeSeen.target && (!c.fleeRemembered.target || c.fleeSeen.desire > c.fleeRemembered.desire))
    threat = &c.fleeSeen;
  else if (c.fleeRemembered.target)
    threat = &c.fleeRemembered;
  if (!threat) return false;
  threat->target->Refresh();
  const ShortVector away = Creature_Offset(c.position, threat->target->GetPosition());
  const int32_t d = Creature_Length(away);
  int32_t x, z;
  if (d > kFleeNear) {
    // Each axis is stretched by its own random share of itself, so the point lies up to twice as
    // far out and off the straight line away from the threat. An offset of 1000 with a random
    // 32768 becomes 1500.
    x = static_cast<int32_t>(std::clamp<int64_t>(away.x + ((away.x * Random16()) >> 16), -32767, 32767));
    z = static_cast<int32_t>(std::clamp<int64_t>(away.z + ((away.z * Random16()) >> 16), -32767, 32767));
  } else {
    // Too near for a useful direction, so each axis gets 128 to 8319 at random. An even distance
    // turns both negative, which sends the creature to one of two opposite quarters.
    x = 128 + static_cast<int32_t>(Random16() >> 3);
    z = 128 + static_cast<int32_t>(Random16() >> 3);
    if (!(d & 1)) x = -x, z = -z;
  }
  point = {Wrap16(c.position.x + x), c.position.y, Wrap16(c.position.z + z)};
  return true;
}

// Keeps the present flee point while the timer runs and the target state is at least 3. Otherwise
// it picks a new point and moves the existing target there.
void Creature_FleeLowRun(Creature& c, uint32_t dt) {
  if (c.behaviourTimer > int64_t(dt) && c.targetState >= 3) {
    c.behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  // This longer wait, 2000000 to 3048560, stays in force if no threat is found below. A found
  // point replaces it with one of 1000000 to 2048560.
  c.behaviourTimer = static_cast<int32_t>(2000000 + Random16() * 16);
  ShortVector point = c.position;
  if (!Creature_FleePoint(c, point)) {
    c.aiFlags |= Creature::kReselect;
    return;
  }
  c.behaviourTimer = static_cast<int32_t>(1000000 + Random16() * 16);
  // Heights grow upwards, so this replaces the creature's own height, which the flee point was
  // given, with one far below zero.
  point.y = -5000;
  Creature_MovePoint(c.target, point);
}

// ---------------------------------------------------------------------------
// Life

WorkerCreature::WorkerCreature() : slipTable(&kSlip), speedTable(&kSpeed), turnTable(&kTurn) {
  // Bit 6: a vehicle can take it; bit 8 (solid to collisions) off.
  WriteFlags((flags | kFlagControllable) & ~kFlagPresent);
  // The worker starts with what the local player already knows, so its scans pass over those items
  // when looking for research.
  if (ObjectPlayer* player = LocalPlayer())
    if (const ItemSet* items = player->KnownItems()) known.CopyBits(*items);
  aiFlags |= kFinished | kAllTriggers;
  grid = std::make_unique<NavGrid>(16);
  behaviourTime = 0;
}

WorkerCreature::~WorkerCreature() {
  if (currentBehaviour >= 0) {
    // Stops the running behaviour while the worker's own members still exist. The index refers to
    // the drive list picked by whether there are weapons, so the same choice as in Think has to be
    // made here.
    DriveSet set(*this, Drive_List(weapons != nullptr));
    if (currentBehaviour < set.count) set.Start(currentBehaviour, 0);
  }
  currentBehaviour = -1;
}

void WorkerCreature::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  // Calls the mobile object's loader directly, then takes the nine weights from the worker's own
  // part. The size is checked before those reads, and weights ends up pointing at this worker's
  // own copy.
  MobileObject::LoadTemplate(params, data);
  if (data.Size() < kTemplateEnd)
    data.Fail("worker template of %zu bytes, short of %u", data.Size(), unsigned(kTemplateEnd));
  for (size_t i = 0; i < 9; ++i) weightValues.w[i] = data.U16At(kWeightsAt + 2 * i);
  weights = &weightValues;
}

bool WorkerCreature::SetProperty(uint32_t key, ByteReader& value) {
  // Keys below 23 belong to the creature, 23 replaces all nine weights and higher keys are refused
  // without reading the value.
  if (key < 23) return Creature::SetProperty(key, value);
  if (key != 23) return false;
  // Nine u16: a shorter value is refused rather than read past.
  if (value.Remaining() < sizeof(WorkerWeights)) return false;
  for (uint16_t& w : weightValues.w) w = value.U16();
  weights = &weightValues;
  return true;
}

int16_t WorkerCreature::GetAttribute(uint32_t channel) {
  // The length of three 16-bit components can exceed 16 bits, so channel 1 caps it at 32767.
  const int64_t speed = Creature_Length(velocity);
  switch (channel) {
    case 1:
      return static_cast<int16_t>(std::min<int64_t>(speed, 32767));
    case 2:
      // The faster limit has to be tested first. A speed of 50 gives 0x8000, and research shows
      // only at a speed of 5 or less.
      if (speed > 100) return static_cast<int16_t>(0xC000);
      if (speed > 5) return static_cast<int16_t>(0x8000);
      return researching ? 0x4000 : 0;
    case 9:
      // News counts only while the level's switch is on.
      return hasNews && LevelWorkersActive ? 1 : 0;
    default:
      return 0;
  }
}

void WorkerCreature::OnCreated() {
  // Weight 7 is left out of the cap and keeps the value it was given.
  for (int i = 0; i < 9; ++i)
    if (i != 7) weightValues.w[i] = std::min(weightValues.w[i], kWeightCap);
  // Weights held elsewhere are dropped for the worker's own, which have just been capped.
  if (weights && weights != &weightValues) weights = &weightValues;
  position.y = GroundAt(position.x, position.z);
  // The worker counts its own item as known, so a worker of a kind the local player does not know
  // starts with news.
  known.Add(itemId);
  CheckPlayerItems(itemId);
  GroundCreature::OnCreated();
  // An armed worker without an obstacle memory gets one here; one that already exists is kept.
  if (weapons && !obstacles) obstacles = std::make_unique<ObstacleMemory>();
}

bool WorkerCreature::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  if (take) {
    // A refused capture ends here, before knowledge is handed over or a hint is shown.
    if (!DynamicObject::TakeControl(true, by, saved)) return false;
    if (ObjectPlayer* player = Player_Hooks.findByObject ? Player_Hooks.findByObject(by) : nullptr) {
      // The items are added before the signal goes out, because workers that receive it compare
      // their knowledge with the player's set at that moment.
      if (ItemSet* items = player->KnownItems()) items->AddAll(known);
      Signal_Broadcast(this, 0, kSignalPlayerItems, 0, position);
      for (int32_t hint : kCaptureHints) player->ShowHintOnce(hint, true);
      player->ShowHintOnce(kCaptureHintShown, false);
    }
    label = "Captured";
    return true;
  }
  const bool released = DynamicObject::TakeControl(false, by, saved);
  if (!released) return false;
  aiFlags |= kFinished | kAllTriggers;
  if (obstacles) obstacles->Clear();
  // What was sensed before the capture may be far away now, so the slots are emptied and filled
  // afresh at the place of release. The scan ignores both its arguments and writes to the worker's
  // own slots, hence the nulls.
  fleeSeen.Clear();
  workSlot.Clear();
  objectResearch.Clear();
  ScanSurroundings(nullptr, nullptr);
  return true;
}

bool WorkerCreature::UpdateCarried(DynamicObject*, uint32_t dt) {
  // Heals one point per 16384 of dt, and at least one per call however short the step. The sum is
  // made in 32 bits so that it cannot wrap before it is held to the maximum.
  const uint32_t heal = std::max<uint32_t>(dt >> 14, 1);
  hitPoints = static_cast<uint16_t>(std::min<uint32_t>(uint32_t(hitPoints) + heal, maxHitPoints));
  return true;
}

int32_t WorkerCreature::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code == kSignalDestroyWorker) {
    // A held worker ignores the order to destroy itself.
    if (!(flags & kFlagHeld)) Destroy();
  } else if (code == kSignalPlayerItems) {
    if (ObjectPlayer* player = LocalPlayer())
      if (const ItemSet* items = player->KnownItems()) hasNews = items->MissesAnyOf(known) ? 1 : 0;
  }
  return 0;
}

bool WorkerCreature::OnContact(DynamicObject* other) {
  if (!other) return false;
  // A dispenser takes the worker only if it is the one being headed for. If it refuses, the worker
  // asks for a new choice of behaviour and the contact is handled further below.
  if (target && target->GetObject() == other) {
    if (Dispenser* dispenser = other->AsDispenser()) {
      if (dispenser->Absorb(this)) return true;
      aiFlags |= kReselect;
    }
  }
  if (lifeState < 3 || !other->AsPlayerVehicle() || side == 18) return false;
  if (ObjectPlayer* player = Player_Hooks.findByObject ? Player_Hooks.findByObject(other->handle) : nullptr)
    if (ItemSet* items = player->KnownItems()) items->AddAll(known);
  // Knowledge is shared and announced before the collection is tried, so the player keeps the
  // items even if the worker is not taken. The result tells whether it was.
  Signal_Broadcast(this, 0, kSignalPlayerItems, 0, position);
  return Player_Hooks.collectObject && Player_Hooks.collectObject(other, this);
}

void WorkerCreature::OnCollide(DynamicObject* other, const ShortVector& a, const ShortVector& b) {
  if (other && side == 18 && lifeState == 3 && other->AsPlayerVehicle()) {
    const ShortVector d{Wrap16(b.x - a.x), Wrap16(b.y - a.y), Wrap16(b.z - a.z)};
    // Comparing squares saves a root. A difference of 300, 0, 400 is exactly 500 and does not yet
    // destroy the worker.
    if (Sq(d.x) + Sq(d.y) + Sq(d.z) > Sq(kRunOverSpeed)) Destroy();
  }
  Creature::OnCollide(other, a, b);
}

void WorkerCreature::ChangeSide(int32_t newSide) {
  if (side == newSide) return;
  side = newSide;
  dirtyMask |= kDirtySide;
  // Feelings and threats formed under the old side no longer apply, so they are dropped and a new
  // choice is asked for.
  memory.Clear();
  aiFlags |= kReselect;
  fleeRemembered.Clear();
  fleeSeen.Clear();
  attackRemembered.Clear();
  attackSeen.Clear();
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  for (ObjectListNode* node = m->physical.First(); node; node = ObjectList_Next(node)) {
    DynamicObject* o = static_cast<GameObject*>(node->owner)->AsDynamic();
    MobileObject* mobile = o && o->side == newSide ? o->AsMobileObject() : nullptr;
    // Creatures of the new side forget this worker too, or they would go on fearing or hating one
    // of their own.
    if (Creature* c = mobile ? mobile->AsCreature() : nullptr) c->memory.Forget(handle);
  }
}

void WorkerCreature::CheckPlayerItems(uint32_t item) {
  ObjectPlayer* player = LocalPlayer();
  const ItemSet* items = player ? player->KnownItems() : nullptr;
  // Without a local player or an item set, hasNews keeps its value.
  if (items) hasNews = items->Contains(item) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Thinking

void WorkerCreature::Think(uint32_t dt) {
  // The casts are needed because a pointer to a worker's member does not convert to one of the
  // base class by itself; they hold because the list is run on a worker. The two entries with
  // neither slot nor scorer write to several slots of their own. The count passed to the trigger
  // list has to match this table.
  static constexpr TriggerEntry kTriggers[5] = {
      {static_cast<bool (Creature::*)(TargetSlot*, ProximityScorer*)>(&WorkerCreature::SensePlayer),
       static_cast<TargetSlot Creature::*>(&WorkerCreature::playerSlot), &MakeScorer},
      {&Creature::FindTrailNode, &Creature::trail, nullptr},
      {&Creature::ScanSurroundings, nullptr, nullptr},
      {&Creature::CheckThreats, nullptr, nullptr},
      {static_cast<bool (Creature::*)(TargetSlot*, ProximityScorer*)>(&WorkerCreature::ScanFurniture),
       static_cast<TargetSlot Creature::*>(&WorkerCreature::furnitureResearch), nullptr},
  };
  DriveSet set(*this, Drive_List(weapons != nullptr));
  TriggerList triggers(*this, kTriggers, 5);
  if (obstacles) obstacles->Age(dt);
  SelectBehaviour(dt, &set, &triggers);
}

// A weight of 1000 with a random 32768 adds 500; the bonus stays below the weight itself.
int32_t WorkerCreature::RandomScoreBonus() { return static_cast<int32_t>((Random16() * Weight(8)) >> 16); }

void WorkerCreature::OnBehaviourChange() {
  Creature::OnBehaviourChange();
  // Keeps a distance set by the last behaviour from leaking into the next. Going to the player
  // with news relies on this 0, since it sets no distance itself.
  approachDistance = 0;
}

bool WorkerCreature::SensePlayer(TargetSlot* slot, ProximityScorer* scorer) {
  if (!slot) return false;
  // Without a vehicle inside the awareness radius the slot is cleared, so no old sighting keeps
  // bidding.
  if (DynamicObject* vehicle = Player_LocalVehicle()) {
    const int64_t d2 = Creature_DistanceSq(position, vehicle->position);
    if (d2 < Sq(awareness)) {
      const auto squared = static_cast<uint64_t>(d2);
      return slot->Set(vehicle, scorer ? scorer->Score(vehicle, squared) : ProximityScore(squared));
    }
  }
  slot->Clear();
  return false;
}

bool WorkerCreature::ScanSurroundings(TargetSlot*, ProximityScorer*) {
  // A single pass over the physical objects finds the best threat, research, work and attack
  // target. Distances stay squared, so the range is squared too.
  const int64_t range = Sq(awareness);
  DynamicObject *threat = nullptr, *research = nullptr, *work = nullptr, *attack = nullptr;
  int32_t threatScore = 0, researchScore = 0, workScore = 0, attackScore = 0;
  ObjectManager* m = ObjectManager_Current();
  for (ObjectListNode* node = m ? m->physical.First() : nullptr; node; node = ObjectList_Next(node)) {
    DynamicObject* o = static_cast<GameObject*>(node->owner)->AsDynamic();
    if (!o || o == this || !(o->flags & kFlagSenseable) || (o->flags & kFlagHeld)) continue;
    const int64_t d2 = Creature_DistanceSq(position, o->position);
    if (d2 >= range) continue;
    const int32_t s = ProximityScore(static_cast<uint64_t>(d2));
    // Living objects of another side are weighed as threats, while neutral or dying ones may be
    // researched. Living objects of the worker's own side are neither, but can still offer work.
    if (o->side != side && o->side != 0 && o->lifeState >= 3) {
      if (o->AsMobileObject()) {
        const bool armed = o->GetWeaponBank() != nullptr;
        Side* theirs = Side_Get(o->side);
        int32_t t = 0;
        // A side with an attitude to this worker counts in full when the object is armed and by a
        // quarter when not. Other armed objects count a sixteenth, and only within 768, whose
        // square is 589824. A proximity of 800 thus gives 800, 200 or 50.
        if (theirs && theirs->GetAttitude(this)) {
          if (weapons && s > attackScore && CanHarm(o)) {
            attackScore = s;
            attack = o;
          }
          t = armed ? s : s >> 2;
        } else if (armed && d2 < 589824) {
          t = s / 16;
        }
        if (t > threatScore) {
          threatScore = t;
          threat = o;
        }
      }
    } else if (o->side == 0 || o->lifeState < 3) {
      // A quarter of the squared range is half the awareness radius. The height test limits only
      // how far above the worker the object may be, not how far below.
      if (d2 < range / 4 && o->itemId != 0 && Wrap16(o->position.y - position.y) < 512 && !known.Contains(o->itemId) &&
          s > researchScore) {
        researchScore = s;
        research = o;
      }
    }
    // Workers of the player's side do no work.
    if (side == 1) continue;
    Dispenser* dispenser = o->AsDispenser();
    if (!dispenser && (!(o->flags & kFlagWorkPlace) || (o->flags & kFlagHeld))) continue;
    o->OnScanned(static_cast<int32_t>(std::min<int64_t>(d2, INT32_MAX)), 0);
    int32_t w = 0;
    if (dispenser) {
      const int32_t room = dispenser->RoomFor(this);
      // Within 256 a dispenser gets a fixed high score, so a worker that has almost arrived is not
      // drawn elsewhere. Beyond that a larger room lowers the score: 900 with a room of 3 gives
      // 300. A room of 0 scores nothing and is kept out of the division.
      if (room != 0) w = d2 < 65536 ? 4 * awareness : s / room;
    } else {
      w = side == 18 ? 0 : s;
    }
    if (w > workScore) {
      workScore = w;
      work = o;
    }
  }
  // Lifts work, research and attack well above wandering. With awareness 1000 a score of 600
  // becomes 300 + 2000 = 2300, against a wander desire of 500. Threats get no such bonus.
  const int32_t bonus = 2 * awareness;
  // The four results are stored first because || stops at the first true one, which would leave
  // the later slots out of date.
  const bool a = fleeSeen.Set(threat, threatScore);
  const bool b = workSlot.Set(work, work ? workScore / 2 + bonus : 0);
  const bool c = objectResearch.Set(research, research ? researchScore / 2 + bonus : 0);
  const bool d = attackSeen.Set(attack, attack ? attackScore / 2 + bonus : 0);
  return a || b || c || d;
}

bool WorkerCreature::CheckThreats(TargetSlot*, ProximityScorer*) {
  // With nothing remembered both slots are emptied, so old feelings stop bidding.
  if (memory.count == 0) {
    fleeRemembered.Clear();
    attackRemembered.Clear();
    return false;
  }
  const int64_t range = Sq(awareness);
  DynamicObject *flee = nullptr, *attack = nullptr;
  int32_t fleeValue = 0, attackValue = 0;
  bool cleared = false;
  for (int32_t i = 0; i < memory.count; ++i) {
    DynamicObject* o = memory.GetObject(i);
    if (!o) {
      // Entries whose object is gone are only blanked here. Compacting waits until after the loop,
      // so the indices stay valid while it runs.
      memory.ClearEntry(i);
      cleared = true;
      continue;
    }
    const ShortVector d = Creature_Offset(o->position, position);
    // Height is left out, so a remembered object far above or below counts by its distance over
    // the ground.
    const int64_t d2 = Sq(d.x) + Sq(d.z);
    if (d2 >= range) continue;
    const int32_t s = ProximityScore(static_cast<uint64_t>(d2));
    const AiMemory::Entry& e = memory.entries[i];
    if (e.fear < kStrongFeeling) {
      const int32_t v = Rated(e.fear, s);
      if (v > fleeValue) fleeValue = v, flee = o;
    }
    if (weapons && e.anger != 0) {
      // Strong anger counts as the whole proximity, where the formula would climb past it. Anger
      // of 0 is excluded above because the formula would still give it a quarter.
      const int32_t v = e.anger < kStrongFeeling ? Rated(e.anger, s) : s;
      if (v > attackValue && CanHarm(o)) attackValue = v, attack = o;
    }
  }
  if (cleared) memory.Compact();
  const bool a = fleeRemembered.Set(flee, fleeValue);
  const bool b = attackRemembered.Set(attack, attackValue);
  return a || b;
}

bool WorkerCreature::ScanFurniture(TargetSlot* slot, ProximityScorer*) {
  if (!slot) return false;
  const uint8_t* map = Landscape_CurrentMap();
  // A cell size of 0 would divide by zero and keep the loops from advancing, so the search is
  // skipped and the slot cleared.
  const int32_t cell = LandscapeCellSize > 0 ? LandscapeCellSize : 0;
  int32_t best = 0;
  ShortVector winner{0, 0, 0};
  if (map && cell) {
    // Gives the first grid line at or above v - 1200. With cells of 512 and v 1000, -200 rounds up
    // to 0, and the loop visits 0 to 2048.
    const auto first = [&](int32_t v) { return int32_t(std::ceil(double(v - 1200) / cell)) * cell; };
    const int32_t x1 = position.x + 1200, z1 = position.z + 1200;
    for (int32_t x = first(position.x); x <= x1; x += cell) {
      for (int32_t z = first(position.z); z <= z1; z += cell) {
        // The loops count in 32 bits and wrap only for the lookup, so they still end when the
        // square crosses the edge of the 16-bit range.
        const int16_t vx = Wrap16(x), vz = Wrap16(z);
        const uint16_t item = Landscape_GetFurnitureItem(vx, vz);
        if (item == 0 || known.Contains(item)) continue;
        // The height is signed, hence the cast. Multiplying instead of shifting keeps negative
        // heights well defined.
        const auto height = static_cast<int8_t>(LandscapeMap_Cell(map, vx, vz) & kMapCellHeight);
        const ShortVector at{vx, Wrap16(int32_t(height) * (1 << LandscapeHeightShift)), vz};
        const int32_t s = ProximityScore(static_cast<uint64_t>(Creature_DistanceSq(position, at)));
        if (s > best) best = s, winner = at;
      }
    }
  }
  if (best <= 0) {
    slot->Clear();
    return false;
  }
  // Uses the same scale as the scan's object research, so the two desires can be compared
  // directly. The slot gets a position instead of an object, and ResearchRun looks the item up
  // there.
  slot->SetPosition(&winner, best / 2 + 2 * awareness);
  return true;
}

// ---------------------------------------------------------------------------
// The drives' desires

int32_t WorkerCreature::GotoPlayerDesire(uint32_t) {
  if (side == 18) return 0;
  // News makes the player four times as attractive. The product is made in 64 bits and capped so
  // that it cannot turn negative.
  return hasNews ? static_cast<int32_t>(std::min<int64_t>(int64_t(playerSlot.desire) * 4, INT32_MAX))
                 : playerSlot.desire;
}

int32_t WorkerCreature::FleeDesire(uint32_t) { return std::max(fleeRemembered.desire, fleeSeen.desire); }

int32_t WorkerCreature::GetWorkDesire(uint32_t) { return workSlot.desire; }

// This bid does not depend on what is sensed, so there is something to do even with every slot
// empty.
int32_t WorkerCreature::WanderDesire(uint32_t) { return awareness / 2; }

int32_t WorkerCreature::GoingHomeDesire(uint32_t) { return HomeDesire(); }

int32_t WorkerCreature::ResearchDesire(uint32_t isCurrent) {
  const int32_t desire = std::max(objectResearch.desire, furnitureResearch.desire);
  const bool calm = !attackRemembered.target && !fleeRemembered.target && !attackSeen.target && !fleeSeen.target;
  // Unfinished research bids fourfold so that it is not dropped for a slightly better offer. As
  // soon as a threat or an attack target is held, it falls back to the plain desire and can be
  // interrupted.
  if (isCurrent && calm && researchLeft != 0)
    return static_cast<int32_t>(std::min<int64_t>(int64_t(desire) * 4, INT32_MAX));
  return desire;
}

// ---------------------------------------------------------------------------
// The drives' operations

void WorkerCreature::GotoPlayerStart(uint8_t on) {
  if (!on) return;
  label = "Goto Player";
  // The clone keeps the behaviour's target apart from the slot, which the next sensing may clear
  // or change.
  Creature_SetTarget(*this, playerSlot.target ? playerSlot.target->Clone() : nullptr);
  // With news it keeps no distance: it drives right into the vehicle.
  if (!hasNews) approachDistance = 256;
}

void WorkerCreature::GoingToWorkStart(uint8_t on) {
  if (!on) return;
  label = "Going to work";
  Creature_SetTarget(*this, workSlot.target ? workSlot.target->Clone() : nullptr);
  // A negative distance makes Update add speed instead of slowing down, so the worker drives right
  // into its work place.
  approachDistance = -100;
}

void WorkerCreature::ResearchStart(uint8_t on) {
  if (!on) {
    researching = 0;
    return;
  }
  label = "Research";
  researching = 1;
  TargetSlot& slot = objectResearch.desire > furnitureResearch.desire ? objectResearch : furnitureResearch;
  // With neither slot filled there is nothing to study, so the worker marks the research done and
  // asks for another choice.
  if (!slot.target) {
    aiFlags |= kReselect;
    researchDone = 1;
    return;
  }
  Creature_SetTarget(*this, slot.target->Clone());
  approachDistance = 128;
  researchLeft = kResearchTime;
  researchDone = 0;
  DynamicObject* object = target->GetObject();
  // An object's reach grows with its scale: a scale of 200 gives 488. A point has just 288.
  researchDistance = 288 + (object ? int32_t(object->scale) : 0);
}

void WorkerCreature::ResearchRun(uint32_t dt) {
  uint32_t item = 0;
  if (target) {
    if (DynamicObject* object = target->GetObject())
      item = object->itemId;
    else if (target->kind == kAiTargetPoint)
      item = Landscape_GetFurnitureItem(target->position.x, target->position.z);
  }
  // The item is looked up anew at each step, so if the object or the furniture has gone the
  // research ends and nothing is learned.
  if (item == 0) {
    aiFlags |= kFinished | kAllTriggers;
    return;
  }
  const int32_t distance = Creature_Length(Creature_Offset(target->GetPosition(), position));
  if (distance > researchDistance) {
    // Farther than arm's length, research slows with the distance.
    const int64_t slow = std::min<int64_t>(distance - researchDistance, kResearchSlowest);
    // At 512 beyond reach half the time counts. The cap leaves 104/1024, about a tenth, so
    // research still advances from afar.
    dt = static_cast<uint32_t>(dt - ((slow * dt) >> 10));
  }
  if (researchLeft > dt) {
    researchLeft -= dt;
    return;
  }
  aiFlags |= kFinished | kAllTriggers;
  researchLeft = 0;
  researchDone = 1;
  // The item has to be known before it is compared with the player's set, since this is what may
  // give the worker news.
  known.Add(item);
  CheckPlayerItems(item);
}

void WorkerCreature::RunAwayStart(uint8_t on) {
  if (!on) return;
  label = "Run away!!";
  // The target starts at the worker's own position and the timer at 0, so the first run picks a
  // real flee point at once.
  Creature_SetTarget(*this, new PointAiTarget(position));
  behaviourTimer = 0;
}

void WorkerCreature::RunAwayRun(uint32_t dt) {
  if (behaviourTimer > int64_t(dt)) {
    behaviourTimer -= static_cast<int32_t>(dt);
    return;
  }
  if (!fleeSeen.target && !fleeRemembered.target) {
    aiFlags |= kReselect;
    return;
  }
  behaviourTimer = static_cast<int32_t>(1000000 + Random16() * 16);
  ShortVector point;
  // Only a point target can be moved. Without one the timer set above still runs before the next
  // try.
  if (Creature_FleePoint(*this, point) && target && target->kind == kAiTargetPoint) Creature_MovePoint(target, point);
}

void WorkerCreature::DyingStart(uint8_t on) {
  if (!on) return;
  // Lifted by its own scale, the worker starts its death above the ground, where Locomote lets it
  // fly before it bounces.
  position.y = Wrap16(position.y + scale);
  // Bit 6 off: no vehicle can take it now.
  WriteFlags(flags & ~kFlagControllable);
  const int32_t s = static_cast<int32_t>(scale);
  // Gives a push to either side of 0: with a scale of 200 it lies between -99 and 100.
  const auto jolt = [&] { return static_cast<int32_t>(s / 2 - ((Random16() * s) >> 16)); };
  velocity.y = Wrap16(velocity.y + s);
  velocity.x = Wrap16(velocity.x + jolt());
  velocity.z = Wrap16(velocity.z + jolt());
  AddLocalSpin({0, static_cast<int32_t>(32768 - Random16()), 0});
  graphicId = kWorkerDyingGraphic;
  dirtyMask |= kDirtyGraphic;
  ResolveGraphic();
  Particle_BurstFromRecord({16, position, 20, 4, 5, 5, 8, 0});
  loopLevelA = loopLevelB = 32768;
}

void WorkerCreature::DyingRun(uint32_t) {
  // The wreck stays until its time is over and it is also out of sight, so it does not vanish in
  // view.
  if (behaviourTime > 10000000 && !(flags & kFlagVisible)) lifeState = 0;
}

// ---------------------------------------------------------------------------
// Moving

void WorkerCreature::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  CheckDrowning(dt);
  // A negative delay holds the worker asleep, with no thinking or motion from here on. A positive
  // one lets it move but not think.
  if (wakeDelay < 0) return;
  if (wakeDelay > 0) {
    // Held at 0 because a step longer than the rest of the delay would make it negative, and the
    // worker would then not wake.
    wakeDelay = static_cast<int32_t>(std::max<int64_t>(int64_t(wakeDelay) - dt, 0));
    IntegrateMotion(dt, 31);
    return;
  }
  UpdateBurning(dt);
  if (weapons) weapons->Update(dt);
  Think(dt);
  SteerCommand steer{0, 0};
  if (target) {
    targetState = target->Refresh();
    int32_t distance = 0;
    LocalOffset local{0, 0, 0};
    if (detourTarget) {
      StepToDetour(dt, local, steer, distance);
    } else {
      const ShortVector offset = Creature_Offset(target->GetPosition(), position);
      targetDistance = Creature_Length(offset);
      local = Creature_ToLocal(matrix, offset);
      distance = targetDistance;
      // A distance of 0 or more is where the speed reaches 0: 656 ahead with 256 to keep gives
      // 200, and nearer than that it backs away. With -100 and a target 1000 straight ahead the
      // speed is 500 + 99 = 599.
      if (approachDistance >= 0)
        steer.speed = (local.z - approachDistance) / 2;
      else if (local.z > 0)
        steer.speed = static_cast<int32_t>(local.z / 2 - int64_t(approachDistance) * local.z / (targetDistance + 1));
      else
        steer.speed = local.z / 2;
      // The target has to lie ahead within about 27 degrees to either side: at 1000 forward, less
      // than 500 sideways. It may be at most 749 above the worker; there is no limit below.
      if (weapons && targetDistance < awareness && engaged && targetState == 3 && GunAim_WeaponReady(*weapons) &&
          local.z > 0 && std::abs(2 * local.x) < local.z && local.y < 750)
        weapons->FireAt(this, target, targetDistance, offset, dt, true);
    }
    // On the target itself (a flee point left where it stands) no turn.
    steer.turn = Creature_TurnTowards(local, distance);
    // A creeping worker that is not steering round something stops dead,
    // unless it means to move: one step's push from rest is below the
    // creep, and it would never start.
    if (!SteerAroundObstacles(steer, dt) && std::abs(steer.speed) < kCreep) {
      // Projects the velocity onto the body's forward axis, row 2 of the matrix. The stop below
      // leaves the vertical speed alone.
      const float forward = float(velocity.x) * matrix.row[2].x + float(velocity.y) * matrix.row[2].y +
                            float(velocity.z) * matrix.row[2].z;
      if (std::fabs(forward) < kCreep) velocity.x = velocity.z = 0;
    }
  }
  // Runs without a target as well, with zero steering, so the worker still follows the ground or
  // goes on falling.
  Locomote(dt, steer);
}

void WorkerCreature::UpdateControlled(uint32_t dt, const void* control) {
  CheckDrowning(dt);
  SteerCommand steer{0, 0};
  // The controls take the place of thinking and become the same kind of steering command, so a
  // held worker moves under the rules of a free one.
  ControlsToSteering(steer, *speedTable, dt, *static_cast<const ControlRecord*>(control));
  Locomote(dt, steer);
  UpdateBurning(dt);
}

void WorkerCreature::Locomote(uint32_t dt, const SteerCommand& steer) {
  const int32_t t = static_cast<int32_t>(dt / 32);
  const int16_t ground = GroundAt(position.x, position.z);
  if (lifeState >= 3) {
    // On the ground, climbing as the ground does; a step too short to
    // measure has no climb.
    const int32_t rise = ground - position.y;
    position.y = ground;
    // The rise was measured before the height was set to the ground, or it would be 0 here. A rise
    // of 10 with t 512 gives 160, and the clamp holds a cliff to 16 bits.
    velocity.y = t > 0 ? static_cast<int16_t>(std::clamp<int64_t>(int64_t(rise) * 8192 / t, -32768, 32767)) : 0;
    // The height part of a unit axis is the sine of its tilt, so these two turns work against the
    // body's pitch and roll before it drives.
    RotateX(ArcSine(matrix.row[2].y));
    RotateZ(static_cast<int16_t>(-ArcSine(matrix.row[0].y)));
    DriveForward(65535, steer.speed, *speedTable, t);
    SteerYaw(65535, steer.turn, *turnTable, t, nullptr);
    Steering_LimitSideSlip(*this, 65535, t, *slipTable);
    // Leaves out bit 1 of the full 31 used in free flight, here and in the last branch, where the
    // height has already been set from the ground.
    IntegrateMotion(dt, 2 | 4 | 8 | 16);
    return;
  }
  // From here on the worker is dying. More than 10 above the ground it flies freely; lower down it
  // is held at 10 and bounces.
  if (position.y - ground > 10) {
    IntegrateMotion(dt, 31);
    return;
  }
  position.y = Wrap16(ground + 10);
  // Half of the falling speed turns upwards: -200 becomes 100. Settle then wears the bounces down
  // until the wreck lies still.
  if (velocity.y < 0) velocity.y = static_cast<int16_t>(-velocity.y / 2);
  Settle(velocity.x, t, 64);
  Settle(velocity.y, t, 24);
  Settle(velocity.z, t, 64);
  IntegrateMotion(dt, 2 | 4 | 8 | 16);
}

// ---------------------------------------------------------------------------
// The posted worker

bool PostedWorkerCreature::SetProperty(uint32_t key, ByteReader& value) {
  if (key != 24) return WorkerCreature::SetProperty(key, value);
  // The value is two u16, x and z. The post's height comes from the map loaded at this moment and
  // is 0 without one.
  if (value.Remaining() < 4) return false;
  const auto x = static_cast<int16_t>(value.U16());
  const auto z = static_cast<int16_t>(value.U16());
  post = {x, GroundAt(x, z), z};
  return true;
}

bool PostedWorkerCreature::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  // Taken before the base call, which may change the flags, but stored only if the capture
  // succeeds. UpdateCarried hands them back on release.
  const uint32_t before = flags;
  const bool accepted = WorkerCreature::TakeControl(take, by, saved);
  if (!accepted) return false;
  if (take) {
    takenFlags = before;
    settleTime = 0;
    // The largest distance counts as far away, so a worker captured near its post still has to be
    // seen near it once before the settling time starts.
    lastDistance = 0xFFFFFFFF;
  } else if (Side* own = Side_Get(side); own && own->wanted == by) {
    // The side stops wanting the holder once this worker is free, but only if it was this holder
    // it wanted.
    own->SetWanted(by, false);
  }
  return true;
}

bool PostedWorkerCreature::UpdateCarried(DynamicObject*, uint32_t dt) {
  // Held, the worker is placed in its carrier each frame.
  const auto d2 = static_cast<uint32_t>(std::min<int64_t>(Creature_DistanceSq(position, post), 0xFFFFFFFF));
  // A squared distance, about 362 units.
  constexpr uint32_t kNear = 131072;
  // While the last distance was far, the worker is simply carried on. The frame that brings it
  // near starts the settling time of 2000000.
  if (lastDistance >= kNear) {
    if (d2 < kNear) settleTime = 2000000;
    lastDistance = d2;
    return true;
  }
  // Near the post it stays held while it gets no farther away and time remains. Moving off or
  // running out of time releases it below and puts it at home, and false reports that it is no
  // longer carried.
  if (d2 <= lastDistance && settleTime >= dt) {
    lastDistance = d2;
    settleTime -= dt;
    return true;
  }
  TakeControl(false, controller, &takenFlags);
  position = home;
  return false;
}

GameObject* WorkerCreature_Create() { return new WorkerCreature; }
GameObject* PostedWorkerCreature_Create() { return new PostedWorkerCreature; }
