/*
 * Three objects that create others while a level runs, each driven by Update with dt in
 * microseconds. The barrage alternates active and pause periods and fires at random while active.
 * The player-area spawner estimates how fast the local vehicle travels and puts bodies into deep
 * water around it only when it is slow. The wave spawner reads its list in SetProperty and
 * prepares it in OnActivate; Update then picks a ready wave, opens the door and calls Release.
 * Members are held as handles, so a vanished one is found at the next lookup and its slot reused.
 */
#include "game/machines/Spawners.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/ClaimableSite.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"

// The barrage and the pickup spawner; the wave spawner. Neither holds state
// of its own; the object system is open before any object is made.
DEFINE_MODULE(TimedSpawnerModule, {Module_NoInit, Noop})
DEFINE_MODULE(WaveSpawnerModule, {Module_NoInit, Noop})

namespace {

constexpr int32_t kSignalAlarm = 14;
constexpr int32_t kDropHeight = 12288;
// The x distance a falling projectile covers from the drop height at the
// fixed velocity (-1024, -512): (vx x 256) / ((vy << 16) / 12288) << 8.
constexpr int32_t kFallDrift = 24576;
// Compared with r x sinceLast for r in 0..255: at 255 the soonest shot comes after about 0.301 s,
// and at 0.6 s r must be at least 129, so 127 draws in 256 fire.
constexpr uint64_t kFireThreshold = 76800000;

int32_t Random16() { return FixMath_Random() & 0xFFFF; }

// The raw height of the terrain cell at the point.
int32_t CellHeight(const uint8_t* map, int16_t x, int16_t z) {
  if (!map) return 0;
  return int32_t(static_cast<int8_t>(LandscapeMap_Cell(map, x, z) & 0xFF)) * (1 << LandscapeHeightShift);
}

DynamicObject* Make(int16_t templateId, const ShortVector& at) {
  const int16_t p[3] = {at.x, at.y, at.z};
  GameObject* made = ObjectFactory_Create(templateId, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
  return made ? made->AsDynamic() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- barrage

bool TimedSpawner::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 3:
      activeTime = value.U16() * 1000000u;
      return true;
    case 4:
      pauseTime = value.U16() * 1000000u;
      return true;
    case 5:
      radius = value.U16();
      return true;
    case 6:
      thrown = value.U8();
      return true;
    case 7:
      spare = value.U32() != 0;
      return true;
    default:
      return key < 3 && GraphicObject::SetProperty(key, value);
  }
}

void TimedSpawner::Update(uint32_t dt) {
  // The new period is added to what was left, so periods don't drift: 0.01 s left, a 5 s period
  // and a 0.03 s step leave 4.98 s. active still names the old period here, hence pauseTime after
  // an active one.
  if (periodTimer < dt) {
    periodTimer += active ? pauseTime : activeTime;
    sinceLast = 0;
    active = !active;
    if (active) Broadcast(0, kSignalAlarm, static_cast<intptr_t>(activeTime));
  }
  periodTimer -= std::min(periodTimer, dt);
  sinceLast += dt;
  if (!active) return;
  // r x since last passes 32 bits after 16.8 s without a shot.
  const uint64_t r = static_cast<uint64_t>(FixMath_Random() & 0xFF);
  if (((r * sinceLast) & ~uint64_t{0xFF}) > kFireThreshold) Fire();
}

void TimedSpawner::Fire() {
  const int32_t a = Random16();
  // Reaches just under twice the radius: radius 1000 and a draw of 49152 give 1500.
  const int32_t d = thrown ? 256 : static_cast<int32_t>((int64_t(Random16()) * radius) >> 15);
  const int32_t s = SineTable_Lookup(a), c = SineTable_Lookup(a + 0x4000);
  const int32_t dx = static_cast<int32_t>((int64_t(d) * s) >> 15), dz = static_cast<int32_t>((int64_t(d) * c) >> 15);
  const int16_t px = Wrap16(int32_t(position.x) + dx), pz = Wrap16(int32_t(position.z) + dz);
  const int32_t h = CellHeight(Landscape_CurrentMap(), px, pz);
  ShortVector start, velocity;
  if (thrown) {
    start = {px, Wrap16(h + 256), pz};
    velocity = {Wrap16(4 * dx), static_cast<int16_t>(Random16() & 0x7FF), Wrap16(4 * dz)};
  } else {
    // Starts to the +x side so that it comes down at px: 12288 units at 512 take 24 time units,
    // and 24 x 1024 is the drift.
    start = {Wrap16(int32_t(px) + kFallDrift), Wrap16(h + kDropHeight), pz};
    velocity = {-1024, -512, 0};
  }
  if (DynamicObject* shot = Make(kBarrageProjectileTemplate, start)) {
    shot->AddLocalSpin({1024, 1024, 1024});
    shot->velocity = velocity;
  }
  // Reset even when nothing could be made, so a failed creation also waits at least 0.3 s.
  sinceLast = 0;
}

void TimedSpawner::OnNetStart() {
  dirtyMask = 0;
  if (!NetIsHost && graphicId != kNoGraphic) {
    flags |= 0x8000;
    Kill();
  }
}

// ------------------------------------------------------ player-area spawner

bool PlayerAreaSpawner::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 2:
      count = value.U32();
      return true;
    case 3:
      threshold = value.U32();
      return true;
    default:
      return key < 2 && GameObject::SetProperty(key, value);
  }
}

void PlayerAreaSpawner::OnCreated() {
  try {
    // The vector is not resized after this, so the slot pointer Update keeps stays valid.
    members.assign(count, NoObjectHandle);
  } catch (const std::bad_alloc&) {
    count = 0;
    Kill();
  }
}

// Speed is measured between jumps: position stays put until the vehicle is farther off than
// threshold, then moves to it, and the distance over the time since the last jump is the speed.
// threshold is also the speed limit for spawning. Once sinceJump passes five seconds the vehicle
// counts as standing still.
void PlayerAreaSpawner::Update(uint32_t dt) {
  if (sinceJump > 5000000)
    speed = 0;
  else
    sinceJump += dt;
  DynamicObject* vehicle = Player_LocalVehicle();
  if (!vehicle) return;
  const int64_t ox = Wrap16(int32_t(vehicle->position.x) - position.x);
  const int64_t oy = Wrap16(int32_t(vehicle->position.y) - position.y);
  const int64_t oz = Wrap16(int32_t(vehicle->position.z) - position.z);
  const auto distance = static_cast<uint32_t>(FixMath_Sqrt64(static_cast<uint64_t>(ox * ox + oy * oy + oz * oz)));
  if (distance > threshold) {
    position = vehicle->position;
    // Time is in units of 1024 µs and distance is scaled by 1024, giving roughly units per second:
    // 1200 units in 2048000 µs make 614. Below 2048 µs the divisor would be 0 or 1, so a fixed
    // factor is used.
    speed = sinceJump > 2047 ? static_cast<uint32_t>((uint64_t(distance) << 10) / (sinceJump >> 10)) : distance * 1000;
    sinceJump = 0;
  }
  if (spawnTimer > dt) {
    spawnTimer -= dt;
    return;
  }
  spawnTimer = 0;
  if (speed >= threshold) return;
  ObjectHandle* free = nullptr;
  for (ObjectHandle& h : members) {
    // Dead handles are cleared through the whole list, not just up to the first gap; free ends as
    // the last empty slot.
    if (h != NoObjectHandle && !GameObject_FromHandle(h)) h = NoObjectHandle;
    if (h == NoObjectHandle) free = &h;
  }
  if (!free) return;
  static constexpr int32_t kSectorBounds[8] = {15, 35, 45, 50, 55, 65, 85, 101};
  const uint8_t* map = Landscape_CurrentMap();
  const int32_t water = map ? LandscapeMap_WaterLevel(map) : -0x8000;
  for (int attempt = 0; attempt < 8; ++attempt) {
    // r is 0..99 and picks one of eight sectors, each an eighth of a turn: 40 is above 15 and 35
    // but not 45, so k is 2 and the angle 16384..24575. The four sectors around the vehicle's own
    // +x axis take 70 of the 100 values.
    const int32_t r = (Random16() * 100) >> 16;
    int32_t k = 0;
    while (k < 7 && kSectorBounds[k] < r) ++k;
    const int32_t angle = (Random16() >> 3) + k * 8192;
    const int32_t length = 500 + (Random16() >> 7);
    const ShortVector local{Wrap16((length * SineTable_Lookup(angle + 0x4000)) >> 15), 0,
                            Wrap16((length * SineTable_Lookup(angle)) >> 15)};
    ShortVector turned;
    vehicle->TransposeMulShortVector(turned, local);
    const ShortVector point{Wrap16(int32_t(vehicle->position.x) + vehicle->velocity.x + turned.x), 0,
                            Wrap16(int32_t(vehicle->position.z) + vehicle->velocity.z + turned.z)};
    const int32_t cell = LandscapeCellSize;
    // The highest corner decides: with water at 0 all four must be at -33 or lower. Without a map
    // the heights are 0 and water is -32768, so no attempt passes.
    int32_t height = -0x8000;
    for (int corner = 0; corner < 4; ++corner)
      height = std::max(height, CellHeight(map, Wrap16(int32_t(point.x) + (corner & 1) * cell),
                                           Wrap16(int32_t(point.z) + (corner >> 1) * cell)));
    if (height + 32 >= water) continue;
    bool crowded = false;
    for (ObjectHandle h : members)
      if (DynamicObject* m = GameObject_FromHandle(h))
        if (std::abs(Wrap16(int32_t(m->position.x) - point.x)) < 256 &&
            std::abs(Wrap16(int32_t(m->position.z) - point.z)) < 256)
          crowded = true;
    if (crowded) continue;
    // Noticed only once a suitable point was found, so the spawner can outlast the tally for a
    // while.
    if (ClaimableSiteTally[0] == 0) {
      Kill();
      return;
    }
    bool nearDispenser = false;
    if (ObjectManager* m = ObjectManager_Current())
      for (ObjectListNode* n = m->physical.First(); n && !nearDispenser; n = ObjectList_Next(n)) {
        auto* d = static_cast<DynamicObject*>(n->owner);
        if ((d->flags & (kFlagFixed | kFlagLiveTarget)) != (kFlagFixed | kFlagLiveTarget) ||
            (d->flags & kFlagUnderControl) || !d->AsDispenser())
          continue;
        nearDispenser = std::abs(Wrap16(int32_t(d->position.x) - point.x)) <= 1300 &&
                        std::abs(Wrap16(int32_t(d->position.z) - point.z)) <= 1300;
      }
    if (!nearDispenser) {
      const ShortVector at{point.x, Wrap16(height), point.z};
      if (DynamicObject* body = Make(kPlayerAreaBodyTemplate, at)) *free = body->handle;
    }
    // Between 1.0 and 3.1 s, also when a dispenser nearby kept the body from being made. When all
    // eight attempts fail the timer stays 0 and the next update searches again.
    spawnTimer = static_cast<uint32_t>(Random16() + 31250) * 32u;
    return;
  }
}

// ------------------------------------------------------------ wave spawner

bool WaveSpawner::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 19) return MobileObject::SetProperty(key, value);
  if (key != 19) return false;
  const uint8_t* here = value.Here();
  const uint32_t word = value.U32();
  waves.clear();
  hasList = false;
  if (word == 0) return true;
  const RecordBlock where = GameResources_BlockOf(here);
  if (!where.block) return false;
  const ByteReader block(where.block, where.size, kDataCorrupt, "Level");
  // Offsets are stored plus one so that 0 can mean no list: word 41 points at byte 40 of the
  // block.
  ByteReader list = block.At(word - 1, 12);
  damageMode = list.I16();
  listPause = list.I16();
  const int32_t n = std::max(0, list.I32());
  const uint32_t wavesWord = list.U32();
  if (n > 0 && wavesWord == 0) block.Fail("a wave list of %d waves has none", n);
  // Each wave takes 24 bytes, 18 read below and 6 skipped. The span is requested before the vector
  // is sized from the count.
  ByteReader in = n ? block.At(wavesWord - 1, size_t(n) * 24) : ByteReader(nullptr, 0, kDataCorrupt, "Level");
  std::vector<SpawnWave> read(static_cast<size_t>(n));
  for (SpawnWave& w : read) {
    w.link = in.U32();
    w.minimum = in.I16();
    // At least 1, since OnActivate may write members[0].
    w.maximum = std::max<int16_t>(1, in.I16());
    w.total = in.I16();
    w.firstDelay = in.I16();
    w.shortest = in.I16();
    w.longest = in.I16();
    w.flags = in.U16();
    in.Skip(6);
  }
  waves = std::move(read);
  hasList = true;
  return true;
}

IntVector& WaveSpawner::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) {
  if (kind == 9) {
    // The first answer is kept, and Release places its objects there from then on.
    if (!spawnPointKnown) {
      spawnPoint = ModelContext_Point(context, operands ? operands[0] : 0);
      spawnPointKnown = 1;
    }
    out = {spawnPoint.x, spawnPoint.y, spawnPoint.z};
    return out;
  }
  if (kind == 7) {
    const ShortVector p = ModelContext_Point(context, operands ? operands[0] : 0);
    out = {p.x, p.y, p.z};
    // A higher SlowdownFactor lowers n: at 32768 n is 8 and one call in eight may spawn a
    // particle; with n below 2 no call is skipped.
    const int32_t n = (49152 - SlowdownFactor) / 2048;
    const bool skipped = n >= 2 && (pointCalls++ % static_cast<uint32_t>(n)) != 0;
    const uint16_t which = operands ? operands[1] : 0xFFFF;
    if (!skipped && which <= 1)
      Particle_Spawn(which == 0 ? 5 : 6, p, {0, static_cast<int16_t>(128 + (Random16() & 0x7F)), 0}, 0x800);
    return out;
  }
  out = {position.x, Landscape_GetHeight(Landscape_CurrentMap(), position.x, position.z), position.z};
  return out;
}

int16_t WaveSpawner::GetAttribute(uint32_t channel) {
  if (channel == 6) return static_cast<int16_t>(waiting);
  if (channel == 7) return static_cast<int16_t>(door);
  return 0;
}

// Resets each wave's run state. A level object found for a wave either becomes its first member,
// counted as released, or is killed, leaving the wave to the copies Release makes.
void WaveSpawner::OnActivate() {
  MobileObject::OnActivate();
  if (!hasList) {
    Kill();
    return;
  }
  for (SpawnWave& w : waves) {
    w.done = w.active = 0;
    w.delayTimer = static_cast<uint32_t>(std::max<int32_t>(0, w.firstDelay));
    w.members.assign(static_cast<size_t>(w.maximum), NoObjectHandle);
    w.released = w.readiness = 0;
    DynamicObject* levelObject = Level_FindObject(static_cast<int32_t>(w.link));
    if (!levelObject) continue;
    if (w.flags & kWaveFirstIsLevelObject) {
      w.members[0] = levelObject->handle;
      w.released = 1;
    } else {
      levelObject->Kill();
    }
  }
  flags |= kFlagShotsPending;
}

// Counts the living members, chooses the wave that has been ready longest and moves the door.
// Release is called only with the door fully open and the pause run out.
void WaveSpawner::Update(uint32_t dt) {
  if (wakeDelay > 0) {
    wakeDelay = dt >= uint32_t(wakeDelay) ? 0 : wakeDelay - static_cast<int32_t>(dt);
    IntegrateMotion(dt, 31);
    return;
  }
  // A negative delay lasts until TakeDamage sets it to 0.
  if (wakeDelay < 0) return;
  if (switchSeen && switchCounter < 1) return;
  if (!hasList) return;
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  countedAlive = 0;
  nextDelay = kNone;
  // Both hold until a wave with objects still to release clears them. Living members don't clear
  // them; those of counted waves show in countedAlive.
  allDone = countedDone = 1;
  pause -= std::min(pause, dt);
  SpawnWave* candidate = nullptr;
  for (SpawnWave& w : waves) {
    if (!w.done) {
      int32_t live = 0;
      for (ObjectHandle& h : w.members) {
        if (h == NoObjectHandle) continue;
        DynamicObject* m = GameObject_FromHandle(h);
        if (!m || m->lifeState < 2)
          h = NoObjectHandle;
        else
          ++live;
      }
      if (w.flags & kWaveCounted) countedAlive = static_cast<uint16_t>(countedAlive + live);
      if (w.total != 0 && w.released >= w.total) {
        if (live == 0) w.done = 1;
      } else {
        allDone = 0;
        if (w.flags & kWaveCounted) countedDone = 0;
        // Between the limits active keeps its value: with 2 and 5, a wave down to 1 member refills
        // to 5, then rests until it is below 2 again. A minimum of 0 never starts it.
        if (live < w.minimum) w.active = 1;
        if (live >= w.maximum) w.active = 0;
        if (w.active) {
          if (w.delayTimer > dt)
            w.delayTimer -= dt;
          else {
            w.delayTimer = 0;
            // Grows by one for each update spent ready; on a tie the earlier wave wins below.
            ++w.readiness;
          }
          nextDelay = std::min(nextDelay, w.delayTimer);
        }
      }
    }
    if (!candidate || w.readiness > candidate->readiness) candidate = &w;
  }
  uint32_t target = 0;
  if ((candidate && candidate->readiness > 0) || nextDelay != kNone) {
    waiting = 1;
    const uint32_t wait = std::max(pause, nextDelay == kNone ? 0u : nextDelay);
    // The door nears fully open as the wait ends: 640000 µs left give 55535, 0 gives 65535, and
    // from 1.5 s up it is told to shut.
    target = wait < 1500000 ? 65535u - wait / 64 : 0;
  } else {
    waiting = 0;
  }
  // In units of 32 µs: 46875 of them, 1.5 s, open the door fully, and 23437, about 0.75 s, close
  // it.
  const int32_t step = static_cast<int32_t>(dt >> 5);
  int32_t d = door;
  if (int32_t(target) > d)
    d = std::min<int32_t>(int32_t(target), d + static_cast<int32_t>(int64_t(step) * 65535 / 46875));
  else if (int32_t(target) < d)
    d = std::max<int32_t>(int32_t(target), d - static_cast<int32_t>(int64_t(step) * 65535 / 23437));
  door = static_cast<uint16_t>(std::clamp(d, 0, 65535));
  if (candidate && candidate->readiness > 0 && pause == 0 && door > 65534) Release(*candidate);
}

// Every way out restarts the pause between releases, given in tenths of a second. When no copy can
// be made the wave keeps its readiness and tries again after that pause.
void WaveSpawner::Release(SpawnWave& wave) {
  const auto restart = [&] { pause = static_cast<uint32_t>(std::max<int32_t>(0, listPause)) * 100000u; };
  if (wave.link == 0) {
    wave.done = 1;
    return restart();
  }
  GameObject* made = World_Services.copyLevelObject(static_cast<int32_t>(wave.link) - 1);
  if (!made) return restart();
  wave.readiness = 0;
  made->Activate();
  DynamicObject* d = made->AsDynamic();
  if (!d) {
    wave.done = 1;
    return restart();
  }
  ++wave.released;
  const int32_t spread = std::max<int32_t>(0, int32_t(wave.longest) - wave.shortest);
  // Tenths of a second: shortest 20, longest 50 and a draw of 32768 give 35, so 3.5 s. A longest
  // below the shortest counts as no spread.
  wave.delayTimer = static_cast<uint32_t>(wave.shortest + ((Random16() * spread) >> 16)) * 100000u;
  if (!(wave.flags & kWaveKeepsPlace)) {
    // Not marked as known, so the point is worked out anew for each release and follows a moving
    // spawner.
    if (!spawnPointKnown) {
      FloatVector z = matrix.row[2];
      spawnPoint = {Wrap16(int32_t(position.x) - int32_t(scale * z.x)),
                    Wrap16(int32_t(position.y) - int32_t(scale * z.y)),
                    Wrap16(int32_t(position.z) - int32_t(scale * z.z))};
    }
    d->position = spawnPoint;
    d->matrix = matrix;
  }
  for (ObjectHandle& h : wave.members)
    if (h == NoObjectHandle) {
      h = d->handle;
      break;
    }
  restart();
}

// Signals are counted, so after two 7s a single 8 leaves the spawner on. Until the first 7 arrives
// switchSeen is clear and Update runs regardless of the count.
int32_t WaveSpawner::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code == 7) {
    ++switchCounter;
    switchSeen = 1;
    if (lifeState == 2 && switchCounter >= 1) lifeState = 3;
  } else if (code == 8) {
    --switchCounter;
    if (switchCounter <= 0 && switchSeen && lifeState == 3) lifeState = 2;
  }
  return 0;
}

// With a list, any hit ends the sleep, even one the mode then refuses. Until Update has taken
// stock of the waves, the initial values refuse damage in modes 2 to 4.
void WaveSpawner::TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) {
  if (!hasList) return MobileObject::TakeDamage(amount, record, attacker);
  wakeDelay = 0;
  switch (damageMode) {
    case 0:
      return;
    case 2:
      if (!allDone) return;
      break;
    case 3:
      if (countedAlive != 0) return;
      break;
    case 4:
      if (!countedDone) return;
      break;
    default:
      break;
  }
  MobileObject::TakeDamage(amount, record, attacker);
}
