/*
 * Runs the small level objects that watch the local player's object each update and fire when it
 * comes near, passes through, climbs too high or sets something down. The level data fills each
 * object through SetProperty, and Update then does its distance or timer test on wrapped 16-bit
 * coordinates. One-shot objects end themselves with Kill, while gates, transmitter and launcher
 * keep their state between updates. Player, game mode and map come through hooks and lookups that
 * may yield null, so each use is checked first.
 */
#include "game/machines/Triggers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/landscape/Map.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/ParticlePool.h"
#include "game/ordnance/GuidedProjectile.h"
#include "game/resources/GameResources.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"

namespace {

// Update steps and timers count in µs, so level data given in seconds is multiplied by this.
constexpr uint32_t kSecond = 1000000;
// The level intro's game-flow mode: an activator is not "seen" then.
constexpr int32_t kIntroMode = 3;
constexpr int32_t kLitShade = 40, kUnlitShade = 14;
constexpr uint32_t kRepairItem = 4;
constexpr int32_t kRepairAmount = 5000;
constexpr int32_t kRewardSound = 1;
constexpr int32_t kRewardSignal = 21;
constexpr int32_t kChargeSignal = 15;
constexpr int32_t kChargedHint = 24, kTakenHint = 31, kAltitudeHint = 46;
constexpr uint32_t kTransmitterItem = 35;
constexpr int32_t kRearmTime = 1500000;

// Keeps the low 16 bits, so a coordinate that runs off one edge of the world comes back at the
// other: 40000 becomes -25536.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
// The short way round between two coordinates: from -32000 to 32000 the plain difference is 64000,
// which wraps to -1536, the distance across the seam.
int64_t Diff(int16_t a, int16_t b) { return Wrap(a - b); }

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }

// Needs 64 bits: one wrapped difference can be -32768, whose square is 1073741824, and two of
// those already exceed INT32_MAX.
int64_t HorizontalSquared(const ShortVector& a, const ShortVector& b) {
  const int64_t dx = Diff(a.x, b.x), dz = Diff(a.z, b.z);
  return dx * dx + dz * dz;
}
int64_t SquaredDistance(const ShortVector& a, const ShortVector& b) {
  const int64_t dy = Diff(a.y, b.y);
  return HorizontalSquared(a, b) + dy * dy;
}

// Its key's u16 radius, squared.
uint32_t SquaredRadius(ByteReader& value) {
  // The largest radius, 65535, squares to 4294836225, which still fits a uint32_t but not an
  // int32_t; the tests therefore widen it to int64_t before comparing.
  const uint32_t r = value.U16();
  return r * r;
}

// The controlled object of the local player, when it has one besides its
// vehicle.
DynamicObject* LocalControlled(ObjectPlayer* player, DynamicObject* vehicle) {
  DynamicObject* current = player ? player->GetCurrentObject() : nullptr;
  // Null when the player is in the vehicle itself, so callers can treat a non-null result as a
  // second, separate object.
  return current != vehicle ? current : nullptr;
}

// A random value in 0..n - 1 (n at least 1).
int32_t RandomBelow(int32_t n) { return FixMath_Random() % std::max(n, 1); }

}  // namespace

// ---------------------------------------------------------------------------
// Proximity activator

bool ProximityActivator::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 3:
      playerRadiusSquared = SquaredRadius(value);
      return true;
    case 4:
      wakeRadiusSquared = SquaredRadius(value);
      return true;
    case 5:
      wakeWhenSeen = value.U8() != 0;
      return true;
    case 6:
      disabled = value.U8() != 0;
      return true;
    default:
      // Keys below 3 belong to the base class; an unknown higher key returns false without reading
      // its value.
      return key < 3 && GraphicObject::SetProperty(key, value);
  }
}

void ProximityActivator::Update(uint32_t) {
  if (disabled) return;
  ObjectPlayer* player = LocalPlayer();
  DynamicObject* vehicle = Player_LocalVehicle();
  DynamicObject* controlled = LocalControlled(player, vehicle);
  // Starts from the controlled object and switches to the vehicle only if that is nearer, so
  // either of the two can set the activator off.
  const DynamicObject* nearest = controlled ? controlled : vehicle;
  if (vehicle && controlled &&
      HorizontalSquared(vehicle->position, position) < HorizontalSquared(controlled->position, position))
    nearest = vehicle;
  // The comparison is strict, so with the default radius of 0 the distance test never fires, even
  // at distance 0. Height is ignored.
  if (nearest && HorizontalSquared(nearest->position, position) < int64_t(playerRadiusSquared)) WakeAll();
}

void ProximityActivator::Draw(RenderView&) {
  if (!wakeWhenSeen) return;
  // Without a game mode hook the intro check is skipped and being drawn is enough to wake.
  if (ParticlePool_GameMode && ParticlePool_GameMode() == kIntroMode) return;
  WakeAll();
}

void ProximityActivator::WakeAll() {
  if (ObjectManager* m = ObjectManager_Current())
    for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
      auto* o = static_cast<DynamicObject*>(n->owner);
      // Only objects that carry the waiting flag are touched; the rest of the physical list stays
      // as it is.
      if (!o || !(o->flags & kFlagDamageLatch)) continue;
      // Horizontal distance again, so objects far above or below are woken too; one exactly on the
      // radius counts as inside.
      if (HorizontalSquared(o->position, position) > int64_t(wakeRadiusSquared)) continue;
      o->flags |= kFlagDamageLatched;
      if (MobileObject* mobile = o->AsMobileObject()) mobile->Wake();
    }
  // Fired once, whether or not anything was near.
  Kill();
}

// ---------------------------------------------------------------------------
// Proximity timer trigger

bool ProximityTimerTrigger::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 3:
      radiusSquared = SquaredRadius(value);
      return true;
    case 4:
      // Multiplied in 64 bits and clamped: 4294 s still fits in 32 bits of µs, while 65535 s would
      // wrap to a much shorter time.
      holdTime = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(value.U16()) * kSecond, UINT32_MAX));
      return true;
    case 5:
      hint = value.U32();
      // Checked while the properties are read, so a trigger whose hint was already seen is killed
      // before it starts timing. The key counts as handled either way.
      if (ObjectPlayer* p = LocalPlayer(); p && p->HasSeenHint(static_cast<int32_t>(hint))) Kill();
      return true;
    case 6:
      quiet = value.U32() != 0;
      return true;
    default:
      return key < 3 && GraphicObject::SetProperty(key, value);
  }
}

void ProximityTimerTrigger::Update(uint32_t dt) {
  ObjectPlayer* player = LocalPlayer();
  DynamicObject* vehicle = Player_LocalVehicle();
  // With no player or vehicle the timer keeps its value; only leaving the radius clears it.
  if (!player || !vehicle) return;
  if (SquaredDistance(vehicle->position, position) > int64_t(radiusSquared)) {
    // The stay must be unbroken: 4 s inside, a step out and 4 s more do not satisfy a hold of 5 s.
    timer = 0;
    return;
  }
  // Saturates instead of wrapping, which would start the hold again from a small value.
  timer = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(timer) + dt, UINT32_MAX));
  if (timer <= holdTime) return;
  player->ShowHintOnce(static_cast<int32_t>(hint), quiet != 0);
  Kill();
}

// ---------------------------------------------------------------------------
// Pass-through and reward gates

int16_t PassThroughGate::GetAttribute(uint32_t) { return static_cast<int16_t>(static_cast<uint16_t>(level)); }

void PassThroughGate::Update(uint32_t dt) {
  // One level unit per 16 µs: an update of 16667 µs moves it by 1041, and a full fade takes about
  // 1.05 s.
  const int32_t step = static_cast<int32_t>(std::min<uint32_t>(dt >> 4, 65535));
  level = lit ? std::min(level + step, 65535) : std::max(level - step, 0);
  DynamicObject* vehicle = Player_LocalVehicle();
  // Stands for "far away" when there is no vehicle or its life state is not 3.
  int32_t d = 32767;
  ShortVector offset{0, 0, 0};
  if (vehicle && vehicle->lifeState == 3) {
    offset = {Wrap(vehicle->position.x - position.x), Wrap(vehicle->position.y - position.y),
              Wrap(vehicle->position.z - position.z)};
    const int64_t sum = SquaredDistance(vehicle->position, position);
    // FixMath_Sqrt is given a 32-bit value, so a larger sum is quartered first and the root
    // doubled: 3000000000 becomes 750000000, root about 27386, distance about 54772.
    d = sum > INT32_MAX ? 2 * FixMath_Sqrt(static_cast<int32_t>(sum / 4)) : FixMath_Sqrt(static_cast<int32_t>(sum));
  }
  if (d >= scale) {
    // Leaving the sphere of radius scale forgets both sides, so flying around the gate at a
    // distance never counts as a pass.
    seenAhead = seenBehind = 0;
    return;
  }
  ShortVector local;
  // The sign of z after the transform tells the side: 1 and up is ahead, 0 and below behind.
  // Either may come first, so both directions count.
  MulShortVector(local, offset);
  (local.z < 1 ? seenBehind : seenAhead) = 1;
  if (seenAhead && seenBehind) {
    // Cleared before the call, so the next crossing is detected afresh. OnPassed can thus run many
    // times, and an override that must act once has to guard itself.
    seenAhead = seenBehind = 0;
    OnPassed(vehicle);
  }
}

void PassThroughGate::OnPassed(DynamicObject*) { lit = 1; }

void PassThroughGate::Draw(RenderView& view) {
  // Fallback direction, kept when there is no map or the sun vector has no length to divide by.
  FloatVector direction{1, 0, 0};
  if (const uint8_t* map = Landscape_CurrentMap()) {
    int32_t sun[3];
    LandscapeMap_SunDirection(map, sun);
    const FloatVector v{static_cast<float>(sun[0] / 4), static_cast<float>(sun[1] / 4), static_cast<float>(sun[2] / 4)};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0) direction = {v.x / length, v.y / length, v.z / length};
  }
  // The gate's light is its own: what is drawn after it gets the light back.
  uint8_t kept[4];
  std::memcpy(kept, CurrentViewState.lightColour, 4);
  const FloatVector keptDirection = ViewLightDirection;
  uint8_t colour[4];
  std::memcpy(colour, kept, 4);
  // If the shade entry is not found, the colour stays the current one and only the direction
  // changes.
  if (const void* shade = Resource_Entry(ResourceTable::Shade, lit ? kLitShade : kUnlitShade))
    std::memcpy(colour, shade, 4);
  View_SetLight(direction, colour);
  GraphicObject::Draw(view);
  View_SetLight(keptDirection, kept);
}

bool RewardGate::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 3) return GraphicObject::SetProperty(key, value);
  if (key != 3) return false;
  // Limits the reads to the eight bytes of the pair. A link of 0 means no linked object.
  ByteReader block = value.Sub(8);
  rewardLink = block.U32();
  rewardValue = block.U32();
  hasReward = 1;
  return true;
}

void RewardGate::OnActivate() {
  PassThroughGate::OnActivate();
  // Key 3 stores only the link, so the properties must be read before activation for the handle to
  // be found.
  linked = hasReward && rewardLink ? Level_FindHandle(static_cast<int32_t>(rewardLink)) : NoObjectHandle;
}

void RewardGate::OnPassed(DynamicObject* vehicle) {
  // The gate's lit state doubles as the "already rewarded" mark, so later crossings give nothing.
  if (lit) return;
  if (ObjectPlayer* p = Player_Hooks.findByObject && vehicle ? Player_Hooks.findByObject(vehicle->handle) : nullptr)
    p->GiveItem(kRepairItem, kRepairAmount);
  // A sound that fails only has its status released; the signal and the lighting still follow.
  if (Status s = World_PlaySoundEx(kRewardSound, position, 0x10000, 0x10000, false)) Status_Release(s);
  // The handle is resolved at the moment of the pass, and a null result just skips the signal.
  if (DynamicObject* target = hasReward ? GameObject_FromHandle(linked) : nullptr)
    target->HandleSignal(nullptr, 0, kRewardSignal, static_cast<intptr_t>(rewardValue));
  lit = 1;
}

// ---------------------------------------------------------------------------
// Charge transmitter

bool ChargeTransmitter::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  if (key != 16) return false;
  enabled = value.U8() == 0;
  WriteFlags(flags & ~kFlagControllable);
  return true;
}

// Each lamp is a ramp over part of the level, clamped to 0..65535. At level 16384 channel 3 is
// full, channel 1 gives (49152 - 32766) * 2 = 32772, about half, and channel 2 is still 0. Channel
// 3 never drops below 6144, and channel 9 is a plain 1 at full charge. Values above 32767 come out
// negative, as the same 16 bits.
int16_t ChargeTransmitter::GetAttribute(uint32_t channel) {
  const int64_t L = level;
  int64_t v = 0;
  switch (channel) {
    case 1:
      v = (3 * L - 32766) * 2;
      break;
    case 2:
      v = (3 * L - 65532) * 2;
      break;
    case 3:
      v = std::max<int64_t>(6 * L, 6144);
      break;
    case 4:
      v = (3 * L - 98298) * 2;
      break;
    case 5:
      v = (3 * L - 114681) * 4;
      break;
    case 8:
      v = (3 * L - 131064) * 2;
      break;
    case 9:
      v = L >= 65535 ? 1 : 0;
      break;
    default:
      return 0;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)));
}

void ChargeTransmitter::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  // While signals 7 and 8 do not balance, it broadcasts on every update in the wider range of
  // 2000, even when disabled, and the level stands still.
  if (signalCount != 0) {
    Broadcast(2000, kChargeSignal, 0);
    return;
  }
  if (!enabled) return;
  // One unit per 100 µs, so a full charge or discharge takes about 6.6 s.
  const int64_t step = dt / 100;
  if (charging) {
    // Compared before adding, so the 16-bit level cannot wrap: with a step of 166, level 65400 is
    // not below 65369 and goes straight to 65535.
    if (level < 65535 - step) {
      level = static_cast<uint16_t>(level + step);
    } else {
      level = 65535;
      // At full charge the signal is repeated on every update. The first one that returns 0 ends
      // the charging, and the level drains from the next update.
      if (Broadcast(1024, kChargeSignal, 0) == 0) charging = 0;
    }
  } else {
    level = level > step ? static_cast<uint16_t>(level - step) : uint16_t{0};
  }
}

bool ChargeTransmitter::TakeControl(bool take, ObjectHandle by, uint32_t* saved) {
  if (take) {
    // Even a partly drained transmitter is refused; the level must have fallen all the way to 0.
    if (level != 0) {
      if (ObjectPlayer* p = LocalPlayer()) p->ShowHintOnce(kChargedHint, false);
      return false;
    }
    if (ObjectPlayer* taker = Player_Hooks.findByObject ? Player_Hooks.findByObject(by) : nullptr) {
      taker->ShowHintOnce(kTakenHint, false);
      // Held from now on (announced the first time), as the barrier's item.
      taker->GiveItem(kTransmitterItem, 1);
    }
    return DynamicObject::TakeControl(true, by, saved);
  }
  // The base class must accept the release first; if it refuses, nothing is broadcast and charging
  // does not start.
  if (!DynamicObject::TakeControl(false, by, saved)) return false;
  if (Broadcast(1024, kChargeSignal, 0) != 0) charging = 1;
  return true;
}

int32_t ChargeTransmitter::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code == 7) ++signalCount;
  if (code == 8) --signalCount;
  return 0;
}

// ---------------------------------------------------------------------------
// Zone missile launcher

bool ZoneMissileLauncher::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 2) return GameObject::SetProperty(key, value);
  if (key != 2) return false;
  // Taken before the reads move on, because the block that holds the table is looked up by this
  // address.
  const uint8_t* here = value.Here();
  const int32_t count = value.I32();
  const uint32_t word = value.U32();
  // Fail must not return here: a negative count cast to size_t would ask for an enormous vector.
  if (count < 0) value.Fail("a zone table of %d rectangles", count);
  // Filled aside and moved into zones only at the end, so a failed read leaves the old table in
  // place.
  std::vector<LauncherZone> read(static_cast<size_t>(count));
  if (count > 0) {
    const RecordBlock where = GameResources_BlockOf(here);
    if (!where.block || word == 0) value.Fail("a zone table of %d rectangles has none", count);
    const ByteReader block(where.block, where.size, kDataCorrupt, "Level");
    // The word is an offset plus one, which leaves 0 free to mean "no table". Each entry is six
    // 16-bit values, so three rectangles need 36 bytes inside the block.
    ByteReader in = block.At(word - 1, size_t(count) * 12);
    for (LauncherZone& z : read) {
      z.kind = in.I16();
      z.x = in.I16();
      z.y = in.I16();
      z.z = in.I16();
      z.halfX = in.I16();
      z.halfZ = in.I16();
    }
  }
  zones = std::move(read);
  // Set for an empty table too; the launcher then fires wherever the vehicle is.
  hasTable = 1;
  return true;
}

// With the launcher at the origin and the vehicle at (3000, 0, 4000), the length is 5000 and the
// direction (0.6, 0.8), which gives (3900, 500, 5200). A vehicle straight above or below has no
// horizontal direction, so x is used.
ShortVector ZoneMissileLauncher_LaunchPoint(const ShortVector& launcher, const ShortVector& v) {
  float ux = static_cast<float>(Diff(v.x, launcher.x)), uz = static_cast<float>(Diff(v.z, launcher.z));
  const float length = std::sqrt(ux * ux + uz * uz);
  if (length > 0) {
    ux /= length, uz /= length;
  } else {
    ux = 1, uz = 0;
  }
  return {Wrap(v.x + static_cast<int32_t>(ux * 1500)), Wrap(v.y + 500), Wrap(v.z + static_cast<int32_t>(uz * 1500))};
}

void ZoneMissileLauncher::Update(uint32_t dt) {
  // Once no more than one step is left the launcher counts as armed. The timer is set again only
  // by a launch, so a vehicle leaving a safe rectangle can be fired on without a fresh wait.
  if (rearmTimer > 0 && static_cast<uint32_t>(rearmTimer) > dt) {
    rearmTimer -= static_cast<int32_t>(dt);
    return;
  }
  DynamicObject* vehicle = Player_LocalVehicle();
  if (!vehicle || !hasTable) return;
  bool allowed = true;
  // There is no early exit, so where rectangles overlap the last one in the table decides. Outside
  // all of them firing is allowed. Edges count as outside, and y plays no part.
  for (const LauncherZone& z : zones)
    if (std::abs(Diff(vehicle->position.x, z.x)) < z.halfX && std::abs(Diff(vehicle->position.z, z.z)) < z.halfZ)
      allowed = z.kind == 1;
  if (!zones.empty() && !allowed) return;
  rearmTimer = kRearmTime;
  HomingMissile_Launch(ZoneMissileLauncher_LaunchPoint(position, vehicle->position), vehicle->handle);
}

// ---------------------------------------------------------------------------
// Altitude limit

bool AltitudeLimit::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 3:
      limit = value.I16();
      return true;
    case 4:
      radius = value.U16();
      return true;
    case 5:
      relative = value.U8();
      return true;
    case 6:
      // Checked as the properties are read, so the limit is gone before its first update if the
      // player holds the item.
      if (ObjectPlayer* p = LocalPlayer(); p && p->HasItem(value.U16())) Kill();
      return true;
    default:
      return key < 3 && GraphicObject::SetProperty(key, value);
  }
}

// Smaller a means higher above the limit and a shorter interval: 60000 µs at a = 2000, 40010 µs at
// a = 1.
uint32_t AltitudeLimit_DebrisInterval(int32_t a) { return static_cast<uint32_t>(5 * std::max(a, 1) + 20000) * 2; }

void AltitudeLimit::Update(uint32_t dt) {
  ObjectPlayer* player = LocalPlayer();
  DynamicObject* v = player ? player->GetCurrentObject() : nullptr;
  if (!v) return;
  if (radius != 0 && SquaredDistance(v->position, position) >= int64_t(radius) * radius) return;
  // The limit is an absolute height, or one above the object's own position when relative is set.
  const int32_t h = v->position.y - (relative ? position.y : 0);
  if (h <= limit) return;
  // Shrinks as the object climbs: 1999 just above the limit, 1 from 2000 above it. It sets the
  // start box, the aim scatter and the interval together, so debris gets closer, more accurate and
  // denser with height.
  const int32_t a = std::max(limit - h + 2000, 1);
  const int32_t spread = std::max(4 * a, 2000);
  const uint32_t interval = AltitudeLimit_DebrisInterval(a);
  // The count starts at 0 on each update, so even a short update spawns one piece. Longer ones add
  // more: 100000 µs at an interval of 40010 gives three.
  for (uint64_t covered = 0; covered < dt; covered += interval) {
    const int32_t sx = RandomBelow(spread) - spread / 2;
    const int32_t sy = RandomBelow(1000) + a / 8;
    const int32_t sz = RandomBelow(spread) - spread / 2;
    const ShortVector start{Wrap(v->position.x + sx), Wrap(v->position.y + sy), Wrap(v->position.z + sz)};
    // Scatter around the target, up to about a / 2 each way; at a = 1 it is 0 and the debris is
    // aimed exactly.
    const int32_t ax = RandomBelow(a) - a / 2;
    const int32_t ay = RandomBelow(a) - a / 2;
    const int32_t az = RandomBelow(a) - a / 2;
    // The aim as an offset from the start, so that the seam of the world
    // does not bend it.
    const float dx = static_cast<float>(v->velocity.x / 40 + ax - sx);
    // The fortieth of the velocity leads a moving target; subtracting the start offset turns the
    // aim into a direction from the debris to that point.
    const float dy = static_cast<float>(v->velocity.y / 40 + ay - sy);
    const float dz = static_cast<float>(v->velocity.z / 40 + az - sz);
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    ShortVector velocity{0, 0, 0};
    // A zero aim vector leaves the velocity at zero instead of dividing by zero.
    if (length > 0)
      velocity = {static_cast<int16_t>(dx / length * 4000), static_cast<int16_t>(dy / length * 4000),
                  static_cast<int16_t>(dz / length * 4000)};
    const int32_t kind = (FixMath_Random() & 1) ? 5 : 2;
    Particle_SpawnDebris(kind, start, velocity, NoObjectHandle, 0);
  }
  player->ShowHintOnce(kAltitudeHint, false);
}

// Set-up and tear-down do nothing, as the state of these objects lives in the objects themselves.
DEFINE_MODULE(ProximityActivatorModule, {Module_NoInit, Noop})
