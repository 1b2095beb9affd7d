/*
 * Carries a player's vehicle through its life: the form it starts in, the driven update of each
 * frame, the burning wreck and the new vehicle after it. UpdateControlled is the hub: it runs the
 * timers, then either the wreck or, in a fixed order, form change, driving, weapons, held objects
 * and water, clearing the requests it has handled in the control record. Update sends an idle
 * record down the same path, while UpdateGhost takes a remote copy's dust from its effect bits.
 * Dust strength and offset are state shared with GetPoint, which makes the particles when the
 * model asks for its dust points.
 */
#include "game/player/PlayerVehicle.h"

#include <algorithm>
#include <cstring>

#include "game/base/GameClock.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeHooks.h"
#include "game/landscape/Map.h"
#include "game/machines/ArenaGames.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/Particle.h"
#include "game/objects/SurfaceProbe.h"
#include "game/objects/WorldServices.h"
#include "game/player/PlayerController.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Status.h"

namespace {

// Uniform over 0..65535, so a test "below n" passes n times in 65536.
uint32_t Random16() { return static_cast<uint32_t>(FixMath_Random()) & 0xFFFF; }

// The result of the call is released at once, as no caller here keeps hold of the sound.
void PlaySound(int32_t id, const ShortVector& at, uint32_t volume, uint32_t pitch) {
  Status_Release(World_PlaySound(id, at, volume, pitch));
}

// The length of a velocity: twice the root of a quarter of the sum of
// squares when the sum has its top bit set.
int32_t Length(int32_t x, int32_t y, int32_t z) {
  // Three squares of 16-bit components reach 3 x 2^30, which fits the unsigned sum but not the
  // signed argument of the root; hence the quartering below.
  const uint32_t sum = static_cast<uint32_t>(x * x) + static_cast<uint32_t>(y * y) + static_cast<uint32_t>(z * z);
  if (sum & 0x80000000u) return 2 * FixMath_Sqrt(static_cast<int32_t>(sum / 4));
  return FixMath_Sqrt(static_cast<int32_t>(sum));
}

// The products are cut towards zero before they are wrapped to 16 bits: an upright axis (0, 1, 0)
// with amount -50 gives (0, -50, 0).
ShortVector Scaled(const FloatVector& axis, int32_t amount) {
  return {Wrap16(static_cast<int64_t>(axis.x * float(amount))), Wrap16(static_cast<int64_t>(axis.y * float(amount))),
          Wrap16(static_cast<int64_t>(axis.z * float(amount)))};
}

ShortVector Plus(const ShortVector& a, const ShortVector& b) {
  return {Wrap16(a.x + b.x), Wrap16(a.y + b.y), Wrap16(a.z + b.z)};
}

// Water damage per 3 s below the surface, lava's per 6 s after it.
constexpr int32_t kWaterDamagePeriod = 3000000, kLavaDamagePeriod = 6000000;
// The level flag of a burning liquid.
constexpr uint32_t kLevelFlagBurningLiquid = 0x200;
constexpr uint16_t kSplashTemplate = 59;

constexpr WeaponDefinition Weapon(int16_t kind, int16_t speed, int16_t sound, int16_t shots, uint32_t interval,
                                  uint32_t aimCone, uint32_t heat, uint8_t looping, uint8_t flag33) {
  return {kind,    speed, sound,   shots,  interval, 100000, 0,         0,
          aimCone, heat,  looping, flag33, 0,        1,      {0, 0, 0}, {0, 0, 0}};
}

}  // namespace

// Kind, launch speed, sound, shots per volley, interval, aim cone, heat per
// shot and the looping and second flag bytes; every mount cools for 100 ms,
// none reloads, and every sound's flags are 1.
constinit const WeaponDefinition PlayerVehicleWeaponDefinitions[kVehicleWeapons] = {
    Weapon(1, 3000, 59, 1, 200000, 1024, 200000, 1, 0), Weapon(5, 3000, 57, 1, 150000, 256, 250000, 0, 0),
    Weapon(8, 2000, 27, 2, 100000, 2048, 150000, 1, 1), Weapon(10, 400, 61, 1, 500000, 0, 300000, 0, 0),
    Weapon(11, 2500, 60, 1, 500000, 4096, 0, 0, 0),     Weapon(15, 2500, 60, 1, 1500000, 8192, 0, 0, 0),
    Weapon(23, 2000, 63, 1, 500000, 0, 0, 0, 0),        Weapon(28, 2500, 60, 1, 500000, 4096, 0, 0, 0),
    Weapon(14, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(17, 2000, 50, 1, 500000, 0, 0, 0, 0),
    Weapon(18, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(19, 2000, 50, 1, 500000, 0, 0, 0, 0),
    Weapon(20, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(21, 2000, 50, 1, 500000, 0, 0, 0, 0),
    Weapon(22, 2000, 50, 1, 500000, 0, 0, 0, 0),        Weapon(24, 2000, 50, 1, 500000, 0, 0, 0, 0),
};

// In game type 0 the class setting 0..4 maps to forms 1..5; in types 2, 3 and 4 the arena's hook
// names the form directly. A value out of range, or a missing hook, leaves the default buggy.
PlayerVehicle::PlayerVehicle() {
  std::memcpy(weaponDefs, PlayerVehicleWeaponDefinitions, sizeof weaponDefs);
  if (NetSessionActive) {
    const int32_t gameType = Settings_Word(kSettingGameType);
    if (gameType == 0) {
      const int32_t choice = Settings_Word(kSettingClass);
      if (choice >= 0 && choice <= 4) wantedForm = choice + 1;
    } else if ((gameType == 2 || gameType == 3 || gameType == 4) && PlayerWorld.arenaVehicleClass) {
      const auto c = static_cast<int32_t>(PlayerWorld.arenaVehicleClass(uint32_t(Settings_Word(kSettingArena))));
      if (c >= kFormBuggy && c <= kFormSkimmer) wantedForm = c;
    }
  }
  atWaterSurface = std::abs(position.y - WaterSurface()) < 64 ? 1 : 0;
}

PlayerVehicle::~PlayerVehicle() {
  if (skidSound) World_StopSound(skidSound);
}

// Without a map the result is the lowest 16-bit height, so no position counts as under water. The
// ground is both an input of the wave height and the lower limit of the result.
int32_t PlayerVehicle::WaterSurface() const {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return INT16_MIN;
  const int16_t ground = Landscape_GetHeight(map, position.x, position.z);
  return std::max<int32_t>(
      ground, Water_GetSurfaceHeight(map, position.x, position.z, GameClock.ticks, Level_WavesFlag(), ground));
}

void PlayerVehicle::OnCreated() {
  baseMass = mass;
  aimHeight = static_cast<int16_t>(scale >> 3);
}

// The hit points are scaled in maxHitPoints itself, so a session relies on one call per vehicle.
// The wanted form decides, because the form itself is still 0 before the first update.
bool PlayerVehicle::Validate() {
  if (!weapons) {
    std::memcpy(weaponDefs, PlayerVehicleWeaponDefinitions, sizeof weaponDefs);
    weapons = WeaponBank::Create(kVehicleMounts, kVehiclePrimaryWeapons, kVehicleWeapons - kVehiclePrimaryWeapons,
                                 weaponDefs);
  }
  if (NetSessionActive) {
    const int32_t gameType = Settings_Word(kSettingGameType);
    // Worked out in 64 bits and capped below: 1000 points become 1500 for the truck, 500 for the
    // helijet and 250 for the skimmer, while 5000 x 16 = 80000 is stored as 65535.
    int64_t most = maxHitPoints;
    if (gameType == 0) {
      if (wantedForm == kFormTruck) most = most * 3 / 2;
      if (wantedForm == kFormHelijet) most /= 2;
      if (wantedForm == kFormSkimmer) most /= 4;
    } else if (gameType == 2 || gameType == 4) {
      most *= 16;
    }
    // The field is 16 bits wide: a larger class holds its largest.
    maxHitPoints = static_cast<uint16_t>(std::min<int64_t>(most, 65535));
  }
  hitPoints = maxHitPoints;
  return true;
}

// The model point is lowered along the vehicle's up axis, moved to the surface crossing, used
// there for dust or spray, and raised again by the same drop, so the returned point keeps its
// distance from the surface.
IntVector& PlayerVehicle::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                   const uint16_t* operands) {
  if (kind != 3) return MobileObject::GetPoint(out, context, kind, operands);
  const ShortVector model = ModelContext_Point(context, operands ? operands[0] : 0);
  const bool truck = form == kFormTruck;
  const int32_t drop = truck ? 50 : 20;
  int32_t reach = operands ? operands[1] : 0;
  // The truck's reach is stretched by 300/182: an operand of 182 becomes 300.
  if (truck) reach = reach * 300 / 182;
  const FloatVector& up = matrix.row[1];
  ShortVector p = Plus(model, Scaled(up, -drop));
  ShortVector crossing;
  const bool found = Landscape_TraceSurfaceOnLine(crossing, p, up, reach / 4, 1, 4);
  p = crossing;
  if (!DrawnSinceUpdateFlag && dustStrength > 100) {
    bool under = false;
    if (!(flags & kFlagAboveWater)) {
      if (const uint8_t* map = Landscape_CurrentMap()) {
        const int16_t ground = Landscape_GetHeight(map, p.x, p.z);
        under = p.y < Water_GetSurfaceHeight(map, p.x, p.z, GameClock.ticks, Level_WavesFlag(), ground);
      }
    }
    if (found || under) {
      // The chance is out of 65536: strength 800 gives 32000, about one call in two, and from 1639
      // up a particle is certain. The same random number decides the second particle, which
      // therefore comes only with the first and half as often while the chance stays below 65536.
      const int64_t chance = int64_t(40) * dustStrength;
      const uint32_t r = Random16();
      const auto make = [&](const ShortVector& at) {
        if (under)
          Particle_SpawnWater(0, at, {0, 0, 0});
        else
          Particle_SpawnBouncing(0, at, dustOffset, 0, true);
      };
      if (r < chance) {
        make(p);
        if (r < chance / 2) make(Plus(p, dustVelocity));
      }
    }
  }
  p = Plus(p, Scaled(up, drop));
  out = {p.x, p.y, p.z};
  return out;
}

// Each value is squeezed into 16 signed bits, so a full transformProgress of 65535 reaches the
// shape as -1; readers must take such channels as unsigned.
int16_t PlayerVehicle::GetAttribute(uint32_t channel) {
  switch (channel) {
    case 1:
      return static_cast<int16_t>(form);
    case 2:
      return static_cast<int16_t>(transformProgress);
    case 3:
      return static_cast<int16_t>(wheelAngle);
    case 4: {
      if (form != kFormBuggy && form != kFormTruck) return static_cast<int16_t>(steer / 10);
      // The root makes the front wheels turn quickly near the centre and slowly towards the lock.
      // A wheelSteer of 10000 has the root 100 and gives 4700 for the buggy and 2800 for the
      // truck; the sign is put back afterwards.
      const int32_t root = FixMath_Sqrt(std::abs(wheelSteer));
      const int32_t v = root * (form == kFormBuggy ? 47 : 28);
      return static_cast<int16_t>(wheelSteer < 0 ? -v : v);
    }
    case 6:
      return static_cast<int16_t>(turretWeapon);
    case 7:
      return static_cast<int16_t>(turretExtension);
    case 8:
      return gear == kGearNeutral ? int16_t{0x1000} : gear == kGearReverse ? static_cast<int16_t>(0x8001) : int16_t{0};
    case 10:
      return dashTimer > 0 && !hopUp ? static_cast<int16_t>(0xFFFF) : int16_t{0};
    case 11:
    case 12: {
      const WeaponBank* bank = weapons.get();
      // Channel 11 is mount 0 and channel 12 mount 1, both read for the primary weapon now
      // selected; a bank with too few mounts reports 0.
      if (!bank || !bank->fireStates || bank->mountCount <= int32_t(channel - 11)) return 0;
      return static_cast<int16_t>(bank->fireStates[bank->currentPrimary].mountCooldown[channel - 11]);
    }
    default:
      return 0;
  }
}

bool PlayerVehicle::SetHidden(uint8_t hidden) {
  classByte = hidden;
  return true;
}

void PlayerVehicle::Update(uint32_t dt) {
  chargeTime = 0;
  ControlRecord idle{};
  idle.menuOpen = 1;  // the neutral button
  UpdateControlled(dt, &idle);
  // The driven update applies the liquid's damage only when it finds a player for the vehicle, so
  // the undriven case does it here.
  if (const uint8_t* map = Landscape_CurrentMap(); map && position.y < LandscapeMap_WaterLevel(map))
    TakeLiquidDamage(dt);
}

void PlayerVehicle::TakeLiquidDamage(uint32_t dt) {
  DamageRecord damage{};
  if (Landscape_LevelFlagIsSet(kLevelFlagBurningLiquid)) {
    damage = {32000, 3, 0};
    // Renewed on every frame in the burning liquid, so the vehicle goes on taking damage for up to
    // 2 s after leaving it. Water sets it to 0 and so ends that at once.
    liquidDamageTimer = 2000000;
  } else {
    damage = {10000, 5, 0};
    liquidDamageTimer = 0;
    AddBurn(-1000);  // the water cools
  }
  ApplyScaledDamage(damage, NoObjectHandle, static_cast<int32_t>(dt), kWaterDamagePeriod);
}

// Replaces the rest of the driven update for a dead vehicle, which is why it moves the body and
// runs the weapon bank's timers itself.
void PlayerVehicle::UpdateWreck(uint32_t dt) {
  statusViewOpen = 0;
  IntegrateMotion(dt, 31);
  EmitSmoke(dt);
  // One frame in sixteen on average, whatever the frame's length. Each burst also kicks the spin
  // by -512..511 on each axis.
  if ((FixMath_Random() & 15) == 0) {
    Particle_BurstFromRecord({16, position, 20, 1, 1, 1, 8, 0});
    if (!(flags & kFlagGhost)) {
      const BlastRecord blast{{1000, 9, 0}, 0, 500, 200};
      World_Services.explode(blast, position, handle, true);
    }
    const int32_t x = int32_t(FixMath_Random() & 1023) - 512;
    const int32_t y = int32_t(FixMath_Random() & 1023) - 512;
    const int32_t z = int32_t(FixMath_Random() & 1023) - 512;
    AddLocalSpin({x, y, z});
  }
  // The clamp comes before the unsigned cast: a timer of -1 would otherwise turn into 4294967295
  // and the wreck would never go.
  if (static_cast<uint32_t>(std::max(wreckTimer, 0)) < dt) {
    // The object has to outlast this call, since Respawn still compares its handle and the weapon
    // bank is updated below.
    Kill();
    Respawn();
  } else {
    wreckTimer -= static_cast<int32_t>(dt);
  }
  if (weapons) weapons->Update(dt);
}

void PlayerVehicle::Respawn() {
  // The local player whose vehicle this wreck was (or who has none, having
  // watched it burn) stands in a new one, unless another already lives.
  PlayerController* player = Player_GetLocal();
  if (!player || (player->vehicle != handle && player->vehicle != NoObjectHandle)) return;
  // Life state 3 is a living vehicle; lower states take the wreck's path in UpdateControlled.
  if (DynamicObject* own = GameObject_FromHandle(player->vehicle); own && own != this && own->lifeState == 3) return;
  player->Spawn(false);
}

// The order of the steps matters: requests change the form before a driving model is picked, and
// driving comes before weapons and held objects. A null control is replaced by an empty local
// record, so the steps need no null test. In the attract mode nothing is changed at all.
void PlayerVehicle::UpdateControlled(uint32_t dt, const void* control) {
  ControlRecord none{};
  // The record is the player's own; the vehicle clears what it handled.
  ControlRecord& record = control ? *const_cast<ControlRecord*>(static_cast<const ControlRecord*>(control)) : none;
  // 1.
  PlayerController* player = Player_FindByObject(handle);
  if (Menu_Hooks.attractMode && Menu_Hooks.attractMode()) return;
  // 2.
  aimBlockTimer = std::max<int32_t>(aimBlockTimer - static_cast<int32_t>(dt), 0);
  collectCooldown = std::max<int32_t>(collectCooldown - static_cast<int32_t>(dt), 0);
  UpdateBurning(dt);
  dirtyMask |= 0x62F0;
  updateInterval = 0;
  CheckCarriedItem(dt);
  // 3.
  UpdateMovingTimer(dt);
  // 4.
  if (lifeState < 3) {
    UpdateWreck(dt);
    return;
  }
  // 5.
  UpdateSelectDisplays(dt);
  // 6.
  if (liquidDamageTimer > static_cast<int32_t>(dt)) {
    const DamageRecord lava{static_cast<int16_t>(NetSessionActive ? 2000 : 1000), 2, 0};
    ApplyScaledDamage(lava, NoObjectHandle, static_cast<int32_t>(dt), kLavaDamagePeriod);
    liquidDamageTimer -= static_cast<int32_t>(dt);
  } else {
    liquidDamageTimer = 0;
  }
  // 7.
  if (record.vehicleForm != 0) TakeFormRequest(record, player);
  Transform(dt, record);
  // Has to come before driving: it clears the lateral axis while a select button is held, so
  // choosing a weapon does not steer.
  ApplySelectModifiers(record);
  // 8.
  speed = Length(velocity.x, velocity.y, velocity.z);
  // The change since the previous driven update. The velocity is stored before this frame's
  // driving, so the next jolt includes what that driving does.
  jolt = Length(velocity.x - previousVelocity.x, velocity.y - previousVelocity.y, velocity.z - previousVelocity.z);
  previousVelocity = velocity;
  // 9.
  if (transformProgress == kFullyFormed) {
    switch (form) {
      case kFormBuggy:
      case kFormTruck:
        DriveWheeled(dt, record);
        break;
      case kFormHovercraft:
        DriveHovercraft(dt, record);
        break;
      case kFormHelijet:
        DriveHelijet(dt, record);
        break;
      case kFormSkimmer:
        DriveSkimmer(dt, record);
        break;
      default:
        MoveWhileTransforming(dt);
        break;
    }
  } else {
    AlignUpAxis({0, 1, 0}, 65535, static_cast<int32_t>(dt >> 5));
    MoveWhileTransforming(dt);
  }
  // 10.
  if (player) UpdateDeepWater(dt, *player);
  // 11.
  UpdateWeapons(dt, record, player);
  // 12.
  if (record.cycleStep != 0) heldObjects.Rotate(record.cycleStep > 0);
  record.cycleStep = 0;
  heldObjects.Update(dt, this);
  if (towFitted) UpdateTow(dt, record, player);
  UpdateCollect(record, player);
  // 13.
  if (player && record.flag3) {
    // Item 61 takes the button before item 20: a player holding both switches the vision and
    // leaves the headlights alone. The button is cleared even without a player.
    if (player->HasItem(61)) {
      if (PlayerWorld.requestVision) PlayerWorld.requestVision(!Landscape_VisionActive());
    } else if (player->HasItem(20)) {
      SetHeadlights(!headlightsOn);
    }
  }
  record.flag3 = 0;
  // 14.
  UpdateWaterSurface(dt);
  // 15.
  UpdateEngineSound();
  // 16.
  if (NetSessionActive) {
    // One hit point per 4096 µs, or per 16384 µs in game type 0. The remainder is carried over so
    // that short frames lose nothing: with shift 12, a frame of 20000 µs gives 4 points and keeps
    // 3616 µs.
    const int32_t shift = Settings_Word(kSettingGameType) != 0 ? 12 : 14;
    regenAccumulator += static_cast<int32_t>(dt);
    const int32_t n = regenAccumulator >> shift;
    hitPoints = static_cast<uint16_t>(std::min<int32_t>(hitPoints + n, maxHitPoints));
    regenAccumulator -= n << shift;
    if (RaceManager* race = RaceManager_Get()) race->TrackPlayer(this);
  }
}

void PlayerVehicle::UpdateMovingTimer(uint32_t dt) {
  const int64_t squared =
      int64_t(velocity.x) * velocity.x + int64_t(velocity.y) * velocity.y + int64_t(velocity.z) * velocity.z;
  // 62500 is 250 squared, which saves the root. Above that speed the timer is held at 2 s, so it
  // reaches 0 only after 2 s of slower movement.
  if (squared > 62500)
    movingTimer = 2000000;
  else
    movingTimer = std::max<int32_t>(movingTimer - static_cast<int32_t>(dt), 0);
}

void PlayerVehicle::UpdateSelectDisplays(uint32_t dt) {
  // These two timers count milliseconds, unlike the others here; the part of a frame below 1 ms is
  // dropped.
  const auto ms = static_cast<int32_t>(dt / 1000);
  for (auto [timer, active] :
       {std::pair{&primarySelectTimer, &primarySelectActive}, std::pair{&ordnanceSelectTimer, &ordnanceSelectActive}}) {
    if (!*active) continue;
    *timer -= ms;
    if (*timer <= 0) {
      *timer = 0;
      *active = 0;
      PlaySound(22, position, 0x5555, 0x10000);
    }
  }
  // Halved on every frame, active or not. Integer division cuts towards zero, so the offset does
  // reach 0: 5, 2, 1, 0.
  primarySelectOffset /= 2;
  ordnanceSelectOffset /= 2;
}

void PlayerVehicle::UpdateDeepWater(uint32_t dt, PlayerController& player) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return;
  const int32_t water = LandscapeMap_WaterLevel(map);
  // Well above the water neither the hint nor the damage can apply, so the map lookups are
  // skipped.
  if (position.y >= water + 512) return;
  // The buggy warns over the map's deep cells, the truck where the ground
  // lies 80 below the water.
  const bool deep = (form == kFormBuggy && Map_GetCellGround(map, position.x, position.z) < water) ||
                    (form == kFormTruck && Landscape_GetHeight(map, position.x, position.z) + 80 < water);
  if (deep) {
    deepWaterHintShown = 1;
    player.ShowHintOnce(6, false);
  }
  // Stands outside the deep test, so each form takes damage below the water level. That level is
  // the map's flat one, without the waves UpdateWaterSurface uses.
  if (position.y < water) TakeLiquidDamage(dt);
}

void PlayerVehicle::UpdateWaterSurface(uint32_t dt) {
  const int32_t s = WaterSurface();
  const uint8_t atNow = std::abs(position.y - s) < 64 ? 1 : 0;
  // Splashes only on leaving the 64-unit band around the surface, upwards or downwards, and only
  // when moving vertically faster than 100; entering the band is silent. The second sound's chance
  // is the frame's length over 40000 µs: one in two at 20000.
  if (atNow != atWaterSurface && atWaterSurface && std::abs(int32_t(velocity.y)) > 100) {
    DynamicObject* splash = nullptr;
    SpawnChild(&splash, kSplashTemplate, nullptr);
    PlaySound(19, position, 0x10000, 0xC000 + Random16() / 4);
    // A second splash, likelier the longer the frame.
    if (Random16() * 40000u < std::min<uint32_t>(dt, 40000) * 65536u)
      PlaySound((Random16() & 1) ? 10 : 9, position, 0x10000, 0xC000 + Random16() / 4);
  }
  // Three random values of 256 pass, about 1.2 % of the frames spent more than 64 below the
  // surface.
  if (position.y < s - 64 && (Random16() & 255) > 252) PlaySound(68, position, 0x10000, 0xC000 + Random16() / 4);
  atWaterSurface = atNow;
}

void PlayerVehicle::UpdateGhost(uint32_t dt) {
  CheckCarriedItem(dt);
  UpdateMovingTimer(dt);
  const uint16_t bits = ghostEffects;
  // With both low bits clear the copy is dashing at the fixed strength 2000. Otherwise its
  // strength is its speed, plus 300 when bit 1 is set. The dash timer serves as a mere flag here,
  // also read by GetAttribute's channel 10.
  if (!(bits & 3)) {
    dashTimer = 1;
    dustStrength = 2000;
  } else {
    dashTimer = 0;
    dustStrength = Length(velocity.x, velocity.y, velocity.z) + ((bits & 2) ? 300 : 0);
  }
  if (dustStrength > 100) {
    // Dust goes forward in a dash or with bits 2 and 3 both set, backward with bit 2 alone, and
    // straight up otherwise.
    const int32_t along = dashTimer > 0 || (bits & 12) == 12 ? 1 : (bits & 4) ? -1 : 0;
    SetDustEmission(dt, along);
  }
  DynamicObject::UpdateGhost(dt);
  heldObjects.UpdateGhost(dt, this);
  UpdateGhostTrail(dt);
  if (form == kFormHovercraft) Particle_SpawnSplashOrDust(position, velocity, matrix, 1000);
  if (RaceManager* race = RaceManager_Get()) race->TrackPlayer(this);
}

void PlayerVehicle::OnDestroy() {
  // The vehicle's own charges and shells go off with it.
  Broadcast(0, 10, 0);
  MobileObject::OnDestroy();
}

void PlayerVehicle_RegisterType() {
  // Types count from 1 and the table from 0, so type 2 fills entry 1. The plus sign turns the
  // lambda into a plain function pointer; whoever calls it receives the new object.
  ObjectTypeTable[kPlayerVehicleType - 1] = +[]() -> GameObject* { return new PlayerVehicle; };
}
