// How the rest of the game acts on the vehicle, and how its remote copies
// keep up with it: the damage it takes by form, game and player, the
// signals other objects send it, and its own network data.
#include <algorithm>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/machines/Ball.h"
#include "game/machines/Race.h"
#include "game/objects/WorldServices.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Status.h"

namespace {

constexpr uint8_t kDamageCollision = 1, kDamageExplosion = 9;
// Hits older than this many ticks name no attacker.
constexpr uint32_t kAttackMemoryTicks = 200;
// The first-person flash: the sphere ahead of the camera it must lie in,
// and the Shade of a hit and of a hit the vehicle is immune to.
constexpr int32_t kFlashRadius = 3840;
constexpr int16_t kHitShade = 40, kImmuneShade = 39;
constexpr uint32_t kImmunityItem = 41;
// Signal 11 or 12 from the vehicle's own jammer: the radar at its strongest
// disturbance short of losing its blips.
constexpr uint32_t kOwnJamming = 0x3FFF;

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The force of a hit on the local player's stick: kinds 1, 4, 6, 7 and 8
// push from the attacker's side, by how the two move and face; heat,
// burning liquid and water rumble unless they already do; an explosion
// shakes.
void PlayDamageEffect(const PlayerVehicle& vehicle, uint8_t kind, ObjectHandle attacker) {
  switch (kind) {
    case 1:
    case 4:
    case 6:
    case 7:
    case 8: {
      int32_t x = 0, y = -300;
      if (const DynamicObject* by = GameObject_FromHandle(attacker)) {
        const FloatVector& a = by->matrix.row[2];
        const FloatVector& b = vehicle.matrix.row[2];
        const auto facing = static_cast<int32_t>((a.x * b.x + a.y * b.y + a.z * b.z) * 750.0f);
        x = (int32_t(by->velocity.x) - vehicle.velocity.x) / 2;
        y = -(std::abs(facing) + (int32_t(by->velocity.y) - vehicle.velocity.y) / 2);
      }
      ForceFeedback_PlayDirectional(8, x, y, kForceFeedbackDefaultIterations);
      break;
    }
    case 2:
    case 3:
    case 5:
      ForceFeedback_PlayIfIdle(9);
      break;
    case kDamageExplosion:
      ForceFeedback_Play(10, kForceFeedbackDefaultIterations);
      break;
    default:
      break;
  }
}

// The player whose vehicle this is: the one driving it, else the one it
// belongs to while that player pilots something else (a guided missile,
// the path mover's scene). Its items and handicap hold for the vehicle
// either way: item 41, which the staged strike gives as the mover takes
// the controls, must keep the vehicle whole through that strike's blasts.
PlayerController* OwnerOf(const PlayerVehicle& vehicle) {
  if (PlayerController* driver = Player_FindByObject(vehicle.handle)) return driver;
  return PlayerVehicle_Owner(vehicle);
}

}  // namespace

namespace {

// In the ball game a hard hit (strength above 500) on the ball's holder, or
// by it, knocks the ball loose in the holder's name: a collision with a
// vehicle that is still there pushes it by half their closing velocity,
// lifted by how head-on they met; any other hit pops it up.
void KnockBallLoose(PlayerVehicle& self, const DamageRecord* record, ObjectHandle attacker) {
  Ball* ball = Ball_Get();
  if (!ball || !record || record->amount <= 500) return;
  const bool selfHolds = ball->holder == self.handle && attacker != ball->handle;
  if (!selfHolds && (attacker == NoObjectHandle || ball->holder != attacker)) return;
  ShortVector push{0, 300, 0};
  DynamicObject* other = GameObject_FromHandle(attacker);
  if (record->kind == kDamageCollision && other) {
    DynamicObject& holder = selfHolds ? static_cast<DynamicObject&>(self) : *other;
    DynamicObject& rammer = selfHolds ? *other : static_cast<DynamicObject&>(self);
    const FloatVector& a = holder.matrix.row[2];
    const FloatVector& b = rammer.matrix.row[2];
    const int32_t lift = std::abs(static_cast<int32_t>((a.x * b.x + a.y * b.y + a.z * b.z) * 750.0f));
    push = {Wrap16((int32_t(holder.velocity.x) - rammer.velocity.x) / 2),
            Wrap16((int32_t(holder.velocity.y) - rammer.velocity.y) / 2 + lift),
            Wrap16((int32_t(holder.velocity.z) - rammer.velocity.z) / 2)};
  }
  ball->Throw(ball->holder, &push, kThrowRammed);
}

}  // namespace

void PlayerVehicle::TakeDamage(int16_t given, const DamageRecord* record, ObjectHandle attacker) {
  const uint8_t kind = record ? record->kind : 0;
  int32_t amount = given;
  if (kind == kDamageCollision)
    Status_Release(
        World_PlaySound(29, position, static_cast<uint32_t>(std::clamp(jolt, 0, 1000)) * 65536 / 1000, 0x10000));
  if (NetSessionActive) {
    // Who hit it last, for the death a later crash or drowning brings.
    if (!(flags & kFlagGhost) && lifeState >= 3) {
      if (attacker != NoObjectHandle) {
        lastAttacker = attacker;
        lastAttackTick = GameClock.ticks;
      } else if (GameClock.ticks - lastAttackTick < kAttackMemoryTicks) {
        lastAttackTick = GameClock.ticks;
      }
    }
    const int32_t gameType = Settings_Word(kSettingGameType);
    if (gameType == 4) KnockBallLoose(*this, record, attacker);
    if (gameType == 2 || gameType == 4) return;
  }
  if (kind == kDamageCollision && record) {
    if (form == kFormTruck) {
      amount = amount / 3 - 250;
      if (amount < 1) return;
    } else if ((form == kFormHelijet || form == kFormSkimmer) && record->amount > 200) {
      amount = record->amount;
    }
  }
  // A race never destroys a vehicle.
  if (RaceManager_Get() && amount > 0) amount = std::min<int32_t>(amount, std::max<int32_t>(hitPoints - 1, 0));
  PlayerController* player = OwnerOf(*this);
  bool immune = false;
  if (player) {
    immune = player->HasItem(kImmunityItem);
    // A handicap of -100 or less would divide by zero or turn hits into
    // heals: it counts as -99.
    if (!immune) amount = static_cast<int32_t>(int64_t(amount) * 100 / std::max(100 + player->options[6], 1));
  }
  if (amount != 0) {
    if (classByte) {
      const FloatVector& f = matrix.row[2];
      const ShortVector ahead{Clamp16(position.x + static_cast<int32_t>(f.x * 512.0f)),
                              Clamp16(position.y + static_cast<int32_t>(f.y * 512.0f)),
                              Clamp16(position.z + static_cast<int32_t>(f.z * 512.0f))};
      World_Services.flashNear(&ahead, kFlashRadius, immune ? kImmuneShade : kHitShade);
    }
    if (immune) return;
    if (lifeState == 3 && player && player == Player_GetLocal()) PlayDamageEffect(*this, kind, attacker);
  }
  if (immune) return;
  MobileObject::TakeDamage(Clamp16(amount), record, attacker);
}

int32_t PlayerVehicle::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  PlayerController* player = Player_FindByObject(handle);
  switch (code) {
    case 4:
      if (player)
        if (const char* text = Menu_Text(static_cast<int32_t>(value))) player->ShowText(text, false);
      break;
    case 5:
      ApplyDamage({400, 7, 0}, NoObjectHandle);
      break;
    case 11:
    case 12: {
      if (!player || !PlayerWorld.radarDisturbance) break;
      uint32_t* disturbance = PlayerWorld.radarDisturbance();
      if (!disturbance) break;
      if (NetSessionActive && sender && sender->parent == handle) {
        *disturbance = kOwnJamming;
      } else if (value != 0) {
        // Strongest at the jammer, none at its reach; beyond it nothing,
        // and no more than the word holds.
        const int64_t reach = value;
        const int64_t d = FixMath_Sqrt64(squaredDistance);
        *disturbance = static_cast<uint32_t>(std::clamp<int64_t>((reach - d) * 65535 / reach, 0, 65535));
      }
      break;
    }
    case 13:
      aimBlockTimer = 1000000;
      break;
    case 17:
    case 18:
    case 19:
      if (player && NetSessionActive) {
        static constexpr uint32_t kItems[3] = {170, 172, 171};
        player->GiveItem(kItems[code - 17], 1);
      }
      break;
    case 23:
      signal23Seen = 1;
      break;
    default:
      break;
  }
  return 0;
}

int16_t PlayerVehicle::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (!buffer || room < kVehicleNetExtraBytes) return -1;
  const uint32_t bits = (uint32_t(form) & 15) | (headlightsOn ? 1u : 0u) << 4 | (uint32_t(gear) & 3) << 5 |
                        (uint32_t(turretWeapon) & 15) << 8 | (uint32_t(ghostEffects) & 15) << 12;
  PutWord(buffer, bits);
  const int32_t wheels = form == kFormBuggy || form == kFormTruck ? wheelSteer : steer;
  PutWord(buffer + 2, static_cast<uint32_t>(wheels >> 4));
  PutWord(buffer + 4, static_cast<uint32_t>(transformProgress));
  PutWord(buffer + 6, static_cast<uint32_t>(turretExtension));
  PutWord(buffer + 8, static_cast<uint32_t>(wheelAngle));
  const int32_t n = heldObjects.WriteNet(buffer + kVehicleNetExtraBytes, room - kVehicleNetExtraBytes);
  if (n < 0) return -1;
  return static_cast<int16_t>(kVehicleNetExtraBytes + n);
}

void PlayerVehicle::ReadNetExtra(const uint8_t* buffer, int32_t size) {
  if (!buffer || size < kVehicleNetExtraBytes) return;
  const uint16_t bits = Word(buffer);
  // A peer's form or gear outside the tables leaves the copy's own.
  if ((bits & 15) <= kFormSkimmer) form = bits & 15;
  if (((bits >> 5) & 3) != 3) gear = (bits >> 5) & 3;
  SetHeadlights((bits >> 4) & 1);
  turretWeapon = (bits >> 8) & 15;
  ghostEffects = (bits >> 12) & 15;
  steer = wheelSteer = int32_t(int16_t(Word(buffer + 2))) * 16;
  // The progress runs 0 to 65535 and is kept so; the others are signed.
  transformProgress = Word(buffer + 4);
  turretExtension = int16_t(Word(buffer + 6));
  wheelAngle = int16_t(Word(buffer + 8));
  heldObjects.ReadNet(buffer + kVehicleNetExtraBytes, size - kVehicleNetExtraBytes);
}
