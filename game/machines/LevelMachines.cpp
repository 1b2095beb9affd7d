/*
 * Runs four level machines built on the dispenser: one that reshapes ground or water, one that
 * starts or stops the level countdown, one that lifts a piece of ground, and an alarm. Their
 * timers are in microseconds and run down to zero in Update. They mostly wait for deliveries to be
 * complete or for a switch counter to reach zero. Death is often a phase, not an end: Die sets a
 * timer and Update finishes the work. Three of them share the level countdown through Level_Hooks,
 * whose fields are null together when there is no level.
 */
#include "game/machines/LevelMachines.h"

#include <algorithm>
#include <cstdlib>

#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/LevelHooks.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"

namespace {

constexpr uint32_t kSecond = 1000000;
constexpr uint32_t kReleaseDelay = 1000000;
constexpr int32_t kCell = 128;
constexpr int32_t kFlashReach = 3840;
// The hints the ramp and the trigger mark as seen.
constexpr int32_t kRampSeenHint = 49;
constexpr int32_t kTriggerSeenHints[] = {57, 58, 59};
// A trigger whose own hint is the first of these also marks the second as seen when it dies.
constexpr uint32_t kTriggerHintWithFollower = 12, kTriggerFollowerHint = 35;
constexpr int32_t kBurnReach = 1000;
constexpr uint32_t kWarningAt = 200000;
constexpr uint32_t kQuietWreck = 2000000;

int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }
DynamicObject* LocalVehicle() {
  ObjectPlayer* p = LocalPlayer();
  return p && Player_Hooks.vehicleOf ? Player_Hooks.vehicleOf(p) : nullptr;
}
// Each axis wraps to 16 bits before squaring, so two objects on either side of the world's edge
// count as near.
int64_t SquaredDistance(const ShortVector& a, const ShortVector& b) {
  const int64_t dx = Wrap(a.x - b.x), dy = Wrap(a.y - b.y), dz = Wrap(a.z - b.z);
  return dx * dx + dy * dy + dz * dz;
}
// The map is handed out as const; the machines here edit it through this pointer and must check it
// for null first.
uint8_t* EditableMap() { return const_cast<uint8_t*>(Landscape_CurrentMap()); }
// The ground cell's own height, not interpolated.
int32_t CellHeight(const void* map, int16_t x, int16_t z) {
  // The cell holds a signed height, so it is scaled by multiplication, which keeps negative
  // heights well defined. Without a map the ground counts as 0.
  return map ? static_cast<int8_t>(LandscapeMap_Cell(map, x, z) & kMapCellHeight) * (1 << LandscapeHeightShift) : 0;
}
// Stops at 0 where a plain unsigned subtraction would wrap to a huge time: 5 less 8 gives 0.
uint32_t CountDown(uint32_t timer, uint32_t dt) { return timer > dt ? timer - dt : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Ramp builder

bool RampBuilder::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 20) return Dispenser::SetProperty(key, value);
  switch (key) {
    case 21:
      extent = value.U16();
      return true;
    case 22:
      halfWidth = value.U16();
      return true;
    case 23:
      heightOffset = value.I16();
      return true;
    case 24:
      seconds = value.U8();
      // The time left follows the duration here. A duration of 0 leaves nothing to run, so Update
      // does not shape anything.
      remaining = seconds * kSecond;
      return true;
    case 25:
      waterMode = value.U8() != 0;
      return true;
    case 26: {
      const uint16_t h = value.U16();
      // Values above 72 become -1, which Update reads as no hint.
      hint = h <= 72 ? static_cast<int16_t>(h) : int16_t{-1};
      return true;
    }
    case 27:
      direction = value.U8() & 3;
      return true;
    case 28:
      requiredItem = value.U16();
      return true;
    default:
      return false;
  }
}

// Turns ramp coordinates into world ones: i runs along the ramp, j across it. Directions 0 to 3
// run towards +z, +x, -z and -x. With direction 2 at (1000, 5000), i = 256 and j = -128 give (872,
// 4744).
void RampBuilder::CellAt(int32_t i, int32_t j, int16_t& x, int16_t& z) const {
  switch (direction) {
    case 0:
      x = Wrap(position.x + j), z = Wrap(position.z + i);
      break;
    case 1:
      x = Wrap(position.x + i), z = Wrap(position.z + j);
      break;
    case 2:
      x = Wrap(position.x + j), z = Wrap(position.z - i);
      break;
    default:
      x = Wrap(position.x - i), z = Wrap(position.z + j);
      break;
  }
}

// Reads the heights at both ends once, before the first shaping. Reading them later would pick up
// ground the ramp itself had already moved. In water mode just the current level is needed.
void RampBuilder::Sample() {
  const uint8_t* map = Landscape_CurrentMap();
  Landscape_BeginEdit();
  int16_t x = 0, z = 0;
  if (waterMode) {
    startHeight = map ? LandscapeMap_WaterLevel(map) : 0;
  } else {
    CellAt(256, 0, x, z);
    startHeight = CellHeight(map, x, z) + heightOffset;
    CellAt(extent, 0, x, z);
    endHeight = CellHeight(map, x, z) + heightOffset;
  }
  Landscape_EndEdit();
  sampled = 1;
}

// Anything already delivered overrides both holds. Otherwise a switch that has not reached zero
// holds the ramp, and so does a required item the local player lacks; no player counts as lacking
// it.
bool RampBuilder::HeldBack() const {
  if (count != 0) return false;
  if (switchSeen && switchCounter != 0) return true;
  ObjectPlayer* p = LocalPlayer();
  return requiredItem && !(p && p->HasItem(requiredItem));
}

// Writes the surface for the present moment from the time left. Update counts that time down
// first, so the last call sees 0 and lands on the target.
void RampBuilder::Shape() {
  const int64_t total = int64_t(seconds) * kSecond;
  const int64_t elapsed = total - remaining;
  uint8_t* map = EditableMap();
  if (!map) return;
  if (waterMode) {
    // The rise is worked out from the sampled start, not the current level, so steps do not add up
    // errors. At 2.5 of 5 s with an offset of 100: 2441 * 100 / 5000 = 48.
    const int64_t rise = seconds ? (elapsed >> 10) * heightOffset / (int64_t(seconds) * 1000) : heightOffset;
    LandscapeMap_SetWaterWord(map, Clamp32((startHeight + rise) * (int64_t(1) << LandscapeWaterShift)));
    return;
  }
  Landscape_BeginEdit();
  for (int32_t i = 0; i < extent; i += kCell)
    for (int32_t j = -halfWidth; j <= halfWidth; j += kCell) {
      // A straight slope between the two sampled heights: from 0 to 800 over an extent of 1024, i
      // = 512 aims at 400.
      const int64_t target = startHeight + (extent ? int64_t(endHeight - startHeight) * i / extent : 0);
      int16_t x = 0, z = 0;
      CellAt(i + 256, j, x, z);
      const int64_t h = CellHeight(map, x, z);
      // (target - h) x elapsed passes 32 bits after some 9 s.
      const int64_t at = remaining == 0 || total == 0 ? target : h + (target - h) * elapsed / total;
      Landscape_SetHeight(map, x, z, Clamp32(at));
    }
  Landscape_EndEdit();
}

void RampBuilder::Update(uint32_t dt) {
  if (!sampled) Sample();
  // While deliveries are still wanted the delay is held at a full second, so shaping begins a
  // second after the last need is met.
  if (RoomFor(nullptr) != 0) {
    releaseDelay = kReleaseDelay;
  } else {
    // A hold puts the delay back to its full length on each update, so it can run out only after
    // the hold ends.
    if (HeldBack()) releaseDelay = kReleaseDelay;
    // For water started by a switch, the level countdown is rewritten during the delay and so
    // begins to run down together with the rise. Its end is set to destroy the player.
    if (waterMode && releaseDelay > 0 && switchSeen && switchCounter == 0) {
      const LevelCountdown c = Level_Hooks.countdown();
      if (c.microseconds) *c.microseconds = Clamp32(int64_t(seconds) * kSecond), *c.doom = 1;
    }
    if (releaseDelay > 0) {
      releaseDelay = CountDown(releaseDelay, dt);
      // Reached on the one update in which the delay runs out, so the start sound plays once for
      // each release.
      if (releaseDelay == 0) {
        if (Status s = World_PlaySound(kRampStartSound, position, 0x10000, 0x4000)) Status_Release(s);
      }
    }
  }
  if (remaining > 0 && releaseDelay == 0) {
    if (ObjectPlayer* p = LocalPlayer()) {
      if (hint >= 0) p->ShowHintOnce(hint, false);
      p->ShowHintOnce(kRampSeenHint, true);
    }
    remaining = CountDown(remaining, dt);
    if (remaining == 0) {
      // What was delivered is let go before the counts are cleared, because Release needs the
      // number held.
      Release(count, nullptr);
      maximum = count = 0;
    }
    Shape();
  }
  UpdateBurning(dt);
}

// Signal 2 shortens the time left but not the start: Update still waits for deliveries, holds and
// the delay before it shapes.
int32_t RampBuilder::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  if (code != 2) return Dispenser::HandleSignal(sender, squaredDistance, code, value);
  // A few microseconds: the next update completes the shape.
  remaining = seconds;
  return 0;
}

// ---------------------------------------------------------------------------
// Countdown trigger

constinit uint32_t CountdownTriggerGlow = 0, CountdownTriggerShadow = 0;

namespace {
Status CountdownTriggerOpen() {
  CountdownTriggerGlow = 8 | 8u << 8 | 24u << 16;
  // Read as signed bytes by the light grid: it darkens the ground.
  CountdownTriggerShadow = 248 | 248u << 8 | 232u << 16;
  return nullptr;
}
}  // namespace
DEFINE_MODULE(CountdownTriggerModule, {CountdownTriggerOpen, Noop})

bool CountdownTrigger::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 20) return Dispenser::SetProperty(key, value);
  switch (key) {
    case 21: {
      // The list is read once and checked: a count past the record raises
      // its status and refuses the record.
      const uint32_t n = value.U32();
      // Dividing what remains, instead of multiplying the count by 4, keeps a huge count from
      // wrapping past the check.
      if (n > value.Remaining() / 4) value.Fail("link list of %u entries past its record", n);
      links.clear();
      for (uint32_t i = 0; i < n; ++i) links.push_back(value.U32());
      return true;
    }
    case 22:
      hint = value.U32();
      return true;
    case 23:
      colourClock = value.U8() != 0;
      return true;
    case 24:
      seconds = value.U8();
      return true;
    case 25:
      ownTimer = value.U8() != 0;
      return true;
    case 27:
      noDamage = value.U8() != 0;
      return true;
    case 28:
      quiet = value.U8() != 0;
      return true;
    default:
      return false;
  }
}

// Handles are resolved again at each signal, so a linked object that has gone is skipped.
void CountdownTrigger::SignalLinks(int32_t code) {
  for (ObjectHandle h : linked)
    if (DynamicObject* o = GameObject_FromHandle(h)) SignalObject(o, 0, code, 0);
}

// Links receive 7 while the trigger stands and 8 when it is down. A trigger already recorded as
// destroyed replays its end here, sending 8 and setting the colour clock, before it is removed, so
// the linked objects match the earlier outcome.
void CountdownTrigger::OnActivate() {
  DynamicObject::OnActivate();
  landingSite = 0;
  // Cleared first so that a second activation does not list the links twice.
  linked.clear();
  for (uint32_t link : links) linked.push_back(Level_FindHandle(static_cast<int32_t>(link)));
  SignalLinks(7);
  if (!World_Services.isDestroyed(registryIndex)) return;
  SignalLinks(8);
  if (colourClock)
    if (uint8_t* clock = Level_Hooks.countdown().colourClock) *clock = 1;
  Kill();
}

void CountdownTrigger::BurnVehicle(uint32_t dt) {
  DynamicObject* v = LocalVehicle();
  if (!v) return;
  const int64_t d2 = SquaredDistance(v->position, position);
  if (d2 >= int64_t(kBurnReach) * kBurnReach) return;
  const int32_t d = static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(d2)));
  // Burning weakens with distance: (1200 - d) * 4 is 4800 at the centre and 804 at 999, the
  // farthest whole distance that still burns.
  const DamageRecord burn{static_cast<int16_t>((1200 - d) * 4), 3, 0};
  v->ApplyScaledDamage(burn, handle, static_cast<int32_t>(dt), 2000000);
  SignalObject(v, kBurnReach, 23, 0);
}

// Stands the trigger up again once its time has run out: life state, hit points and timer are
// restored, and the links get 7 to undo the 8 that Die sent.
void CountdownTrigger::Fire() {
  SetLifeState(nullptr, handle, 3);
  hitPoints = maxHitPoints;
  wreckTimer = 0;
  SignalLinks(7);
}

// Does nothing until its deliveries are complete. After that it follows one of three courses: a
// plain dispenser with no duration, a private timer, or the level's shared countdown.
void CountdownTrigger::Update(uint32_t dt) {
  if (maximum > 0 && count < maximum) return;
  if (!quiet) BurnVehicle(dt);
  if (seconds == 0) {
    Dispenser::Update(dt);
    return;
  }
  if (ownTimer) {
    if (wreckTimer > 0) {
      const uint32_t before = wreckTimer;
      wreckTimer = CountDown(wreckTimer, dt);
      // Comparing the time before and after the step makes the warning sound once, even when a
      // step jumps past the mark: 210000 to 190000 crosses it.
      if (before > kWarningAt && wreckTimer <= kWarningAt)
        if (Status s = World_PlaySoundEx(kTriggerWarningSound, position, 0x10000, 0x18000, false)) Status_Release(s);
      if (wreckTimer == 0) Fire();
    }
    UpdateBurning(dt);
    return;
  }
  if (switchSeen && switchCounter == 0) Destroy();
  if (lifeState == 3) return;
  const LevelCountdown c = Level_Hooks.countdown();
  // With no level countdown the time left counts as 0, so a fallen trigger stands up again at
  // once.
  const int32_t left = c.microseconds ? *c.microseconds : 0;
  if ((c.expired && *c.expired) || left == 0) {
    Fire();
    return;
  }
  // The hit points show the countdown; a slow countdown runs past the
  // scale, which stops at empty.
  const int64_t scale = int64_t(seconds) * 1000;
  // With 60 seconds set and 45 left, a maximum of 100 gives 100 * (60000 - 45000) / 60000 = 25.
  const int64_t hp = int64_t(maxHitPoints) * (scale - left / 1000) / scale;
  hitPoints = static_cast<uint16_t>(std::clamp<int64_t>(hp, 0, maxHitPoints));
}

// Sends 8 to the links, then takes one of two courses. A timed trigger without a private timer,
// whose switch has not run down, starts or extends the level countdown. Otherwise it is recorded
// as destroyed and a wreck timer is set. Hints and the item follow in both cases.
void CountdownTrigger::Die(ObjectHandle) {
  SignalLinks(8);
  const LevelCountdown c = Level_Hooks.countdown();
  const int64_t full = int64_t(seconds) * kSecond;
  if (seconds && !ownTimer && (!switchSeen || switchCounter != 0)) {
    int64_t t = slow ? full * 4 : full;
    if (c.microseconds) {
      const int32_t left = *c.microseconds;
      // A countdown still running is extended by half the new time: 60 seconds with 20 left gives
      // 30 + 20 = 50. One with more than the full time left is not added to.
      if (!*c.expired && left > 0 && left <= full) t = t / 2 + left;
      *c.microseconds = Clamp32(t);
      *c.doom = 0;
    }
  } else {
    World_Services.markDestroyed(registryIndex, false);
    if (seconds) {
      if (c.microseconds) *c.microseconds = 0, *c.doom = 0;
      wreckTimer = static_cast<uint32_t>(full);
      if (Status s = World_PlaySoundEx(kTriggerWarningSound, position, 0x10000, 0x18000, false)) Status_Release(s);
    } else {
      ScorchGround(5);
      wreckTimer = kQuietWreck;
    }
  }
  if (colourClock && c.colourClock) *c.colourClock = 1;
  ObjectPlayer* local = LocalPlayer();
  if (local) {
    if (hint) local->ShowHintOnce(static_cast<int32_t>(hint), false);
    for (int32_t h : kTriggerSeenHints) local->ShowHintOnce(h, true);
  }
  // While another of its kind stands, its item is not yet earned.
  bool another = false;
  if (ObjectManager* m = ObjectManager_Current())
    for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
      auto* o = static_cast<DynamicObject*>(n->owner);
      // The other trigger must be of the same template, carry the same item and be standing; the
      // walk also meets this one, which is skipped.
      if (o && o != this && o->templateId == templateId && o->lifeState == 3 && o->itemId == itemId) another = true;
    }
  if (another) return;
  // Every player earns the item, not only this machine's.
  ObjectPlayer* last = nullptr;
  if (ObjectManager* m = ObjectManager_Current())
    for (ObjectListNode* n = m->players.First(); n; n = ObjectList_Next(n)) {
      last = static_cast<ObjectPlayer*>(n->owner);
      if (last && itemId) last->GiveItem(itemId, 0);
    }
  if (last && hint == kTriggerHintWithFollower) last->ShowHintOnce(kTriggerFollowerHint, true);
}

int32_t CountdownTrigger::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  switch (code) {
    case 11:
    case 12:
      // Stored before Destroy because Die reads it: signal 12 gives a countdown four times as long
      // as signal 11.
      slow = code == 12;
      if (seconds) Destroy();
      return 0;
    case 20:
      // Holds are counted, so several senders can each add and remove their own. Damage is refused
      // until the sum is back at zero.
      hold += static_cast<int32_t>(value);
      return 0;
    case 21:
      hold -= static_cast<int32_t>(value);
      return 0;
    default:
      return Dispenser::HandleSignal(sender, squaredDistance, code, value);
  }
}

void CountdownTrigger::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  if (noDamage || hold) return;
  // Damage of kind 1 counts just from templates 41 to 44. If the attacker no longer exists its
  // template cannot be checked, and the damage goes through.
  if (record && record->kind == 1)
    if (DynamicObject* a = GameObject_FromHandle(attacker); a && (a->templateId < 41 || a->templateId > 44)) return;
  Dispenser::TakeDamage(amount, record, attacker);
}

bool CountdownTrigger::Absorb(DynamicObject* object) {
  // Room is compared before and after, so the item is given on the delivery that fills the trigger
  // and not on later ones.
  const bool hadRoom = RoomFor(nullptr) > 0;
  if (!Dispenser::Absorb(object)) return false;
  if (hadRoom && RoomFor(nullptr) == 0 && itemId)
    if (ObjectPlayer* p = LocalPlayer()) p->GiveItem(itemId, 0);
  return true;
}

// Channel 2 is a dial driven by the wreck timer. It falls from 65535 to 49152 in the first 250 ms,
// stays there, and climbs back over the last 200 ms. With 10 seconds set, 9875 ms left gives 8191
// + 49152 = 57343. A timer at 0 leaves it at 65535.
int16_t CountdownTrigger::GetAttribute(uint32_t channel) {
  if (channel == 1) return lifeState != 3 ? 1 : 0;
  if (channel != 2) return 0;
  const int64_t t = wreckTimer / 1000, s = int64_t(seconds) * 1000;
  int64_t dial;
  if (t > s - 250)
    dial = ((t - s + 250) * 16383) / 250 + 49152;
  else if (wreckTimer >= kWarningAt)
    dial = 49152;
  else
    dial = 65535 - (t * 16383) / 200;
  return static_cast<int16_t>(static_cast<uint16_t>(dial));
}

void CountdownTrigger::DrawPass() {
  if (quiet || lifeState != 3) return;
  // A fresh random number in each pass makes the glow flicker: the third value runs from 384 to
  // 636, while the shadow's stays at 256.
  DynamicLight_Add(position.x, position.z, 4 * (96 + (FixMath_Random() & 63)), CountdownTriggerGlow);
  DynamicLight_Add(position.x, position.z, 256, CountdownTriggerShadow);
}

// ---------------------------------------------------------------------------
// Emerging structure

bool EmergingStructure::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 20) return Dispenser::SetProperty(key, value);
  switch (key) {
    case 21:
      size = value.U16();
      return true;
    case 22:
      depth = value.U16();
      return true;
    case 23:
      seconds = value.U32();
      return true;
    case 24:
      link = value.U32();
      return true;
    default:
      return false;
  }
}

void EmergingStructure::OnCreated() {
  // Rounded down to whole cells, 300 to 256, so the square that Update writes spans an even number
  // of cells about the centre.
  size = static_cast<uint16_t>(size & ~(kCell - 1));
  // The ground must be read before the first update lowers it, since this is the height the
  // structure later rises to.
  groundHeight = Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z);
  bottomHeight = height = groundHeight - depth;
  // Made to differ from the height on purpose: the first update then writes the sunken ground
  // although nothing has moved yet.
  appliedHeight = height + 1;
  linkedObject = link ? Level_FindHandle(static_cast<int32_t>(link)) : NoObjectHandle;
  Dispenser::OnCreated();
}

void EmergingStructure::Update(uint32_t dt) {
  if (deathTimer > 0) {
    EmitSmoke(dt);
    deathTimer = CountDown(deathTimer, dt);
    if (deathTimer == 0) {
      World_Services.flashNear(&position, kFlashReach, 0);
      Kill();
    }
    return;
  }
  // A switch at zero lifts the structure one unit off the bottom, and from then on it rises
  // without the switch, stopping at ground level. The speed is about 122 units a second; a step
  // under 8192 microseconds adds nothing.
  if (height != bottomHeight)
    height = std::min<int32_t>(height + static_cast<int32_t>(dt >> 13), groundHeight);
  else if (switchSeen && switchCounter == 0)
    ++height;
  // The ground is rewritten only when the height has changed, which spares the map edit while the
  // structure rests.
  if (height == appliedHeight) return;
  if (uint8_t* map = EditableMap()) {
    Landscape_BeginEdit();
    for (int32_t x = -size; x < size; x += kCell)
      for (int32_t z = -size; z < size; z += kCell)
        Landscape_SetHeight(map, Wrap(position.x + x), Wrap(position.z + z), height);
    Landscape_EndEdit();
  }
  position.y = Wrap(height);
  appliedHeight = height;
}

void EmergingStructure::OnActivate() {
  DynamicObject::OnActivate();
  if (World_Services.isDestroyed(registryIndex)) Kill();
}

void EmergingStructure::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  // Until it has risen fully the structure takes no damage.
  if (height >= groundHeight) Dispenser::TakeDamage(amount, record, attacker);
}

// Starts a delayed end: the level countdown gets the same time as the death timer and is set to
// destroy the player when it runs out. Update removes the structure when its own timer ends.
void EmergingStructure::Die(ObjectHandle) {
  if (itemId)
    if (ObjectPlayer* p = LocalPlayer()) p->GiveItem(itemId, 0);
  LandscapeScatterOn = 1;
  // Capped because the same value goes into the signed countdown: 3000 seconds would be
  // 3000000000, past the limit of 2147483647.
  deathTimer = static_cast<uint32_t>(std::min<int64_t>(int64_t(seconds) * kSecond, INT32_MAX));
  const LevelCountdown c = Level_Hooks.countdown();
  if (c.microseconds) *c.microseconds = static_cast<int32_t>(deathTimer), *c.doom = 1;
  if (DynamicObject* o = GameObject_FromHandle(linkedObject); o && o->lifeState == 3) o->Destroy();
}

// ---------------------------------------------------------------------------
// Alarm beacon

bool AlarmBeacon::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 20) return Dispenser::SetProperty(key, value);
  switch (key) {
    case 21:
      // The byte is read and dropped so that the key is accepted and the reader moves past it.
      value.U8();
      return true;
    case 22:
      seconds = value.U8();
      return true;
    case 23:
      radius = value.I16();
      return true;
    default:
      return false;
  }
}

IntVector& AlarmBeacon::GetPoint(IntVector& out, const ModelContext&, uint16_t, const uint16_t*) {
  out = {position.x, position.y, position.z};
  return out;
}

int16_t AlarmBeacon::GetAttribute(uint32_t channel) {
  switch (channel) {
    case 0:
      return static_cast<int16_t>(channel0);
    case 1:
      return static_cast<int16_t>(level);
    case 2:
      return static_cast<int16_t>(phase);
    default:
      return 0;
  }
}

void AlarmBeacon::StopSound() {
  if (!sound) return;
  World_StopSound(sound);
  sound = nullptr;
}

void AlarmBeacon::Update(uint32_t dt) {
  UpdateBurning(dt);
  if (deathTimer > 0) {
    EmitSmoke(dt);
    deathTimer = CountDown(deathTimer, dt);
    // The last value follows the death timer down to 0: with one second of the two left it is
    // 32768.
    if (sound) World_MoveSound(sound, nullptr, 0x10000, static_cast<uint32_t>(65536ull * (deathTimer / 1000) / 2000));
    if (deathTimer == 0) {
      World_Services.flashNear(&position, kFlashReach, 0);
      StopSound();
      Kill();
    }
    return;
  }
  // While silenced, the alarm timer measures the silence instead of the alarm, so the beacon
  // neither sounds nor looks for vehicles until it has run out.
  if (silenced) {
    StopSound();
    alarmTimer = CountDown(alarmTimer, dt);
    if (alarmTimer == 0) silenced = 0;
    return;
  }
  if (count != maximum) return;
  if (count != 0) CallForHelp(NoObjectHandle);
  if (alarmTimer > 0) {
    alarmTimer = CountDown(alarmTimer, dt);
    // The level climbs to full in about 2.1 seconds and falls at the same rate when the alarm
    // ends.
    level = static_cast<uint16_t>(std::min<uint32_t>(level + (dt >> 5), 65535));
    // The attract mode's levels run silent.
    if (!sound && !Level_Hooks.demoMode())
      if (Status s = World_StartSound(&sound, kAlarmSound, position, 0x10000, 0x10000, 1)) Status_Release(s);
  } else {
    // Compared before subtracting, as the unsigned difference would otherwise wrap to a large
    // level.
    level = static_cast<uint16_t>(level > (dt >> 5) ? level - (dt >> 5) : 0);
    StopSound();
  }
  // The phase turns faster as the level rises and wraps at 16 bits: a step of 16000 at level 32768
  // adds 1000 * 32768 >> 16 = 500.
  phase = static_cast<uint16_t>(phase + ((uint64_t(dt >> 4) * level) >> 16));
  const uint64_t full = uint64_t(seconds) * kSecond;
  DynamicObject* v = LocalVehicle();
  // Looks for an enemy vehicle only once the timer is below its full length. With a duration of 0
  // this test returns each time, so such a beacon does not set itself off.
  if (alarmTimer >= full || !v || v->side == side) return;
  const bool near = SquaredDistance(v->position, position) <= int64_t(radius) * radius;
  // A switch at zero raises the alarm at any distance, but still needs a local vehicle of another
  // side.
  if (near || (switchSeen && switchCounter == 0)) {
    // The extra half second spaces out the calls: with an intruder still near, the timer must lose
    // it before the next call is made. Once the intruder leaves, the alarm runs on for the rest.
    alarmTimer = static_cast<uint32_t>(std::min<uint64_t>(full + 500001, UINT32_MAX));
    CallForHelp(v->handle);
  }
}

void AlarmBeacon::OnActivate() {
  DynamicObject::OnActivate();
  if (World_Services.isDestroyed(registryIndex)) Kill();
}

int32_t AlarmBeacon::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  switch (code) {
    case 11:
    case 12:
      alarmTimer = 10 * kSecond;
      silenced = 1;
      return 0;
    case 14:
      // A value gives the alarm time in microseconds, and 0 takes the beacon's own duration. Sent
      // during a silence, it resets how long the silence lasts.
      alarmTimer = value ? static_cast<uint32_t>(value) : seconds * kSecond;
      return 0;
    default:
      return Dispenser::HandleSignal(sender, squaredDistance, code, value);
  }
}

// Starts a two-second winding down, the span the sound's fall in Update is scaled to; Update then
// removes the beacon.
void AlarmBeacon::Die(ObjectHandle) { deathTimer = 2 * kSecond; }
