// The vehicle's weapons: the turret, the guns and the ordnance, the ball
// throw of the ball game, the weapon selection and its displays, and the
// target lock the aiming ray and the candidate scan keep.
#include <algorithm>
#include <cstdint>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/machines/Ball.h"
#include "game/machines/Race.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/navigation/PositionAiTarget.h"
#include "game/navigation/RayTrace.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Status.h"

namespace {

// By primary weapon: the item that makes it selectable (0 none), the turret
// model shown while it is selected and its force-feedback firing effect.
constexpr uint16_t kPrimaryItem[kVehiclePrimaryWeapons] = {50, 155, 152, 161, 160, 163, 0, 51};
constexpr uint16_t kTurretModel[kVehiclePrimaryWeapons] = {1, 7, 6, 5, 4, 3, 2, 1};
constexpr uint32_t kFireEffect[kVehiclePrimaryWeapons] = {15, 18, 19, 21, 22, 22, 23, 22};
// By ordnance weapon (8..15).
constexpr uint16_t kOrdnanceItem[kVehicleWeapons - kVehiclePrimaryWeapons] = {0, 169, 168, 170, 171, 172, 173, 174};
// Force-feedback effects of the heat weapons past their limit and released.
constexpr uint32_t kEffectBulletsOverheating = 16, kEffectBulletsReleased = 17, kEffectLaserReleased = 20;
constexpr uint32_t kEffectSelect = 11, kEffectGrenade = 24;
constexpr int32_t kSelectSound = 22;
// A selection button held steps again after this many 50 Hz ticks.
constexpr uint32_t kSelectRepeatTicks = 20;
// Ordnance held for less than this fires nothing (µs); the charge is full
// this much later.
constexpr int32_t kChargeDeadTime = 200000, kChargeFull = 800000;
// The aiming ray's length from the status view and from the vehicle.
constexpr int32_t kStatusRay = 7500, kForwardRay = 3000;
// Candidates are collidable live targets.
constexpr uint32_t kTargetFlags = kFlagCollidable | kFlagLiveTarget;
constexpr int32_t kGameTypeRace = 3, kGameTypeBall = 4;

// The Status that World_PlaySound returns is released at once, as nobody here reads it.
void PlaySelectSound(const ShortVector& at) { Status_Release(World_PlaySound(kSelectSound, at, 0x5555, 0x10000)); }

// Item 0 counts as owned even without a player, which keeps primary weapon 6 and ordnance weapon 8
// selectable at all times. For the rest a null player owns nothing.
bool HasItem(const PlayerController* player, uint32_t item) { return item == 0 || (player && player->HasItem(item)); }

// Outside a network session the answer is false whatever the game type setting says, so a stale
// setting cannot hold back the guns or turn on the ball throw.
bool InGameOfType(int32_t type) { return NetSessionActive && Settings_Word(kSettingGameType) == type; }

// The local player's race record in a hosted race, null outside one.
const RaceRecord* OwnRaceRecord() {
  RaceManager* race = RaceManager_Get();
  if (!race || !InGameOfType(kGameTypeRace)) return nullptr;
  // A slot beyond the records gives null as well, and the callers then treat the vehicle as one
  // outside a race, with no hold on its weapons.
  const uint32_t own = NetOwnSlot;
  return own < kRaceRecords ? &race->records[own] : nullptr;
}

// The weapon's state lets it fire: no time left before the next volley,
// rounds left and not past its heat limit.
bool Ready(const WeaponBank& bank, int32_t weapon) {
  // The index is checked before fireStates is read, because callers pass the bank's current
  // weapons as they stand.
  if (weapon < 0 || weapon >= bank.WeaponCount()) return false;
  const WeaponFireState& s = bank.fireStates[weapon];
  return s.nextFireTime == 0 && s.shotsLeft != 0 && s.heat < kWeaponHeatLimit;
}

ShortVector Along(const FloatVector& axis, float amount) {
  return {Wrap16(static_cast<int64_t>(axis.x * amount)), Wrap16(static_cast<int64_t>(axis.y * amount)),
          Wrap16(static_cast<int64_t>(axis.z * amount))};
}

// The sums wrap at 16 bits like the positions do, so a point past the world's edge comes in on the
// other side.
ShortVector Offset(const ShortVector& from, const ShortVector& by) {
  return {Wrap16(from.x + by.x), Wrap16(from.y + by.y), Wrap16(from.z + by.z)};
}

int64_t Dot(const FloatVector& axis, int32_t x, int32_t y, int32_t z) {
  return static_cast<int64_t>(axis.x * float(x) + axis.y * float(y) + axis.z * float(z));
}

}  // namespace

// The lock is taken over only while its object still exists with a lifeState of at least 2;
// otherwise no candidate gets the lock's easier terms from it. The forward axis is copied here, so
// a scorer is good for one scan and must be made anew once the vehicle has turned.
VehicleTargetScorer::VehicleTargetScorer(PlayerVehicle* vehicle, ObjectHandle lock)
    : vehicle(vehicle), bank(vehicle ? vehicle->GetWeaponBank() : nullptr) {
  if (DynamicObject* o = GameObject_FromHandle(lock); o && o->lifeState >= 2) this->lock = lock;
  if (vehicle) forward = vehicle->matrix.row[2];
}

// The nearer a candidate lies to the aiming line, the higher its score; the
// current lock keeps a wider cone and a better score, so that the lock does
// not flicker between two candidates.
uint32_t VehicleTargetScorer::Score(DynamicObject* candidate, uint32_t) {
  if (!vehicle || !bank || !candidate || candidate->lifeState == 0) return 0;
  if (candidate->side == vehicle->side || candidate->side == 1) return 0;
  // Wrapped differences measure the short way across the world's seam.
  int32_t rx = Wrap16(candidate->position.x - vehicle->position.x);
  int32_t ry = Wrap16(candidate->position.y - vehicle->position.y);
  int32_t rz = Wrap16(candidate->position.z - vehicle->position.z);
  // p is how far the candidate lies along the aiming line, taken before the height is flattened
  // below. Anything level with the vehicle or behind it drops out here; the squared test further
  // down could not tell ahead from behind.
  const int64_t p = Dot(forward, rx, ry, rz);
  if (p < 1) return 0;
  const int32_t form = vehicle->form;
  const bool ground = form == kFormBuggy || form == kFormTruck || form == kFormHovercraft;
  if (ground) {
    // In the vehicle's axes, the height flattened: shallower cones over
    // the ground.
    const Matrix& m = vehicle->matrix;
    // Dividing the height by 16 shrinks c2 but not p, which lets targets well above or below into
    // the cone. A candidate 1000 ahead and 320 up of a level vehicle gets ry = 20 and c2 =
    // 1000400; without auto aim the cone is 969137, below p2 = 1000000, so it passes. With the
    // full height c2 would be 1102400 and the cone 1067950, and it would fail.
    const int64_t lx = Dot(m.row[0], rx, ry, rz), ly = Dot(m.row[1], rx, ry, rz), lz = Dot(m.row[2], rx, ry, rz);
    rx = static_cast<int32_t>(lx);
    ry = static_cast<int32_t>(ly / 16);
    rz = static_cast<int32_t>(lz);
  }
  const bool locked = candidate->handle == lock && lock != NoObjectHandle;
  const int64_t c2 = int64_t(rx) * rx + int64_t(ry) * ry + int64_t(rz) * rz;
  int64_t cone;
  if (Settings_Word(kSettingAutoAim)) {
    const WeaponDefinition& def = bank->definitions[bank->currentPrimary];
    // The test compares p2 / c2, the squared cosine of the angle off the line, with (32767 -
    // width) / 32768. A width of 1024 gives 0.969, about 10 degrees. While aimBlockTimer runs the
    // width is 0, which leaves next to nothing but dead ahead.
    const int64_t width = vehicle->aimBlockTimer > 0 ? 0 : int64_t(def.aimCone);
    // c2 x w x 65536 / 2^31.
    cone = c2 * (32767 - width) / 32768;
    if (locked) cone = cone * 15 / 16;
  } else {
    // About 10° for the ground forms; the flight forms take no candidate.
    cone = ground ? c2 * 0x7C000000 / 0x80000000LL : c2;
  }
  const int64_t p2 = p * p;
  if (p2 <= cone) return 0;
  // What remains is the squared distance from the aiming line, 400 in the example of the flattened
  // height. For the current lock it counts as 300, so a rival must come clearly nearer the line to
  // take over.
  int64_t off = c2 - p2;
  if (locked) off = off * 3 / 4;
  int64_t score = 0x7FFFFFFF - std::max<int64_t>(off, 0);
  // A candidate that PrepareCurrent turns down stays in the running at a sixteenth of its score,
  // but a dispenser drops out. The reduction below can come on top, making 1/256.
  if (!bank->PrepareCurrent(candidate)) {
    if (candidate->AsDispenser()) return 0;
    score /= 16;
  }
  if (candidate->lifeState < 3 || candidate->side == 2) score /= 16;
  // At least 1, because 0 is the answer for a rejected candidate.
  return static_cast<uint32_t>(std::max<int64_t>(score, 1));
}

void PlayerVehicle::UpdateWeapons(uint32_t dt, ControlRecord& record, PlayerController* player) {
  WeaponBank* bank = weapons.get();
  if (!bank) return;
  // 1.
  bank->Update(dt);
  // Targeting runs before the firing step so that the shot aims at this update's target. The
  // selects come last: a newly chosen weapon first counts in the next call, which then starts the
  // turret change.
  UpdateTargeting();
  // 2. The turret of the current weapon: the shown one retracts, the new
  // one extends (about 1 s each); nothing fires until it is out.
  const auto step = static_cast<int32_t>(dt / 16);
  const int32_t primary = std::clamp<int32_t>(bank->currentPrimary, 0, kVehiclePrimaryWeapons - 1);
  const uint16_t model = kTurretModel[primary];
  // Models are compared, not weapons: primaries 0 and 7 share model 1, so a change between them
  // leaves the turret out and ready.
  if (turretWeapon != model) {
    if (turretExtension > step) {
      turretExtension -= step;
    } else {
      turretWeapon = model;
      turretExtension = 0;
    }
  } else {
    turretExtension = std::min(turretExtension + step, kFullyFormed);
  }
  // A turret change holds back the ordnance and the ball throw too, since neither step runs until
  // the turret is out. A charge already built waits in chargeTime meanwhile.
  if (turretExtension >= kFullyFormed) {
    if (InGameOfType(kGameTypeBall))
      UpdateBallThrow(record);
    else
      UpdateFiring(record);
  }
  // 6.
  ApplySelects(record, player);
}

void PlayerVehicle::UpdateBallThrow(ControlRecord& record) {
  Ball* ball = Ball_Get();
  if (!ball || ball->holder != handle) return;
  const FloatVector& forward = matrix.row[2];
  const FloatVector& up = matrix.row[1];
  const int64_t v = Dot(forward, velocity.x, velocity.y, velocity.z);
  bool thrown = false;
  if (record.buttonA > 0) {
    // A quarter of the forward speed comes off the throw: a buggy driving at 400 throws with 1700
    // forward and 1200 up.
    const int64_t b = form == kFormHovercraft ? 1600 : 1800;
    const ShortVector t = Offset(Along(forward, float(b - v / 4)), Along(up, 1200.0f));
    ball->Throw(handle, &t, 0);
    thrown = true;
  } else if (record.buttonB > 0) {
    chargeTime += record.buttonB;
  } else if (record.doubleTap) {
    const ShortVector t = Offset(Along(forward, -200.0f), Along(up, 800.0f));
    ball->Throw(handle, &t, 0);
    thrown = true;
  } else if (chargeTime != 0) {
    // The whole hold counts here, without the ordnance's dead time: 400000 µs gives 500 + 2250 =
    // 2750. Reversing at 200 adds 100, making 2850, and a hovercraft throws that at 2565.
    int64_t speed = chargeTime < kChargeFull ? 500 + int64_t(chargeTime) * 4500 / kChargeFull : 5000;
    if (v < 0) speed -= v / 2;
    if (form == kFormHovercraft) speed = speed * 9 / 10;
    const ShortVector t = Along(forward, float(speed));
    ball->Throw(handle, &t, 0);
    thrown = true;
  }
  // The charge and the tap are used up together, or the next call would take what is left of them
  // for another throw.
  if (thrown) {
    chargeTime = 0;
    record.doubleTap = 0;
  }
}

void PlayerVehicle::UpdateFiring(ControlRecord& record) {
  WeaponBank* bank = weapons.get();
  const int32_t weapon = bank->currentPrimary;
  const RaceRecord* race = OwnRaceRecord();
  // 4. The guns.
  if (record.buttonA > 0) {
    // Without a race record nothing holds the guns back; with one they wait for the racing flag
    // and a raceTime of 100.
    const bool racing = !race || ((race->raceFlags & kRaceRacing) && race->raceTime >= 100);
    if (racing && Ready(*bank, weapon)) {
      ShortVector aim;
      GetAimVector(&aim);
      const auto until = static_cast<uint32_t>(record.buttonA);
      // The target is looked at only after GetAimVector, which may have deleted it. An object
      // target whose Refresh answers above 1 is fired at with its distance; a ground point, a
      // position or no target gets a plain shot along the aim vector.
      if (target && target->kind == kAiTargetObject && target->Refresh() > 1) {
        // Three components near 32767 square to about 3.2 billion, past what FixMath_Sqrt's 32-bit
        // argument holds, hence the 64-bit sum and the clamp.
        const int64_t d2 = int64_t(aim.x) * aim.x + int64_t(aim.y) * aim.y + int64_t(aim.z) * aim.z;
        const auto distance =
            static_cast<int32_t>(FixMath_Sqrt(static_cast<int32_t>(std::min<int64_t>(d2, INT32_MAX))));
        bank->FireAt(this, target, distance, aim, until, true);
      } else {
        FloatVector direction;
        direction.SetNormalised(aim.x, aim.y, aim.z);
        bank->Fire(this, until, direction, 0);
      }
      FiringEffect(*bank, weapon);
    }
  } else if (heatEffectStarted) {
    // FiringEffect sets heatEffectStarted for weapons 0 and 2 alone. If another weapon has been
    // selected since, only the flag is left to clear, as ApplySelects stopped the effect at the
    // change.
    if (weapon == 0) {
      ForceFeedback_Stop(kFireEffect[0]);
      ForceFeedback_Play(kEffectBulletsReleased, kForceFeedbackDefaultIterations);
    } else if (weapon == 2) {
      ForceFeedback_Stop(kFireEffect[2]);
      ForceFeedback_Play(kEffectLaserReleased, kForceFeedbackDefaultIterations);
    }
    heatEffectStarted = 0;
  }
  // 5. The ordnance: charged while held, thrown on release; the drop-behind
  // button lays it behind.
  if (record.buttonB > 0) {
    chargeTime += record.buttonB;
    return;
  }
  if (chargeTime == 0 && !record.doubleTap) return;
  const int32_t ordnance = bank->currentExtra;
  const bool racing = !race || ((race->raceFlags & kRaceRacing) && (race->raceTime / 20) % 60 >= 5);
  if (racing && Ready(*bank, ordnance)) {
    // Fire is given no weapon index, so the ordnance stands in as the current primary during the
    // call. The saved index must be put back on every path, or an index of 8 to 15 would stay
    // behind as the primary weapon.
    const int8_t saved = bank->currentPrimary;
    bank->currentPrimary = static_cast<int8_t>(ordnance);
    if (record.doubleTap) {
      bank->Fire(this, 1, matrix.row[2], static_cast<uint32_t>(-0x3000));
    } else if (chargeTime > kChargeDeadTime) {
      // Held for 600000 µs, the charge is 400000 and the power 16384 + 25000 = 41384. From a
      // charge of 800000 on, the power passed is 0, as it is for the guns.
      const int32_t charge = chargeTime - kChargeDeadTime;
      const uint32_t power = charge < kChargeFull ? static_cast<uint32_t>(0x4000 + charge / 16) : 0;
      ShortVector d = Along(matrix.row[2], 4096.0f);
      // In level travel this lifts the throw by about 26 degrees, 2000 up on 4096 forward. The
      // helijet throws straight along its nose.
      if (form != kFormHelijet) d.y = Wrap16(d.y + 2000);
      FloatVector direction;
      direction.SetNormalised(d.x, d.y, d.z);
      bank->Fire(this, 1, direction, power);
      ForceFeedback_Play(kEffectGrenade, kForceFeedbackDefaultIterations);
    }
    bank->currentPrimary = saved;
  }
  // Cleared even when nothing was fired, so a charge released while the weapon was not ready is
  // lost instead of going off later.
  chargeTime = 0;
  record.doubleTap = 0;
}

void PlayerVehicle::FiringEffect(const WeaponBank& bank, int32_t weapon) {
  if (weapon < 0 || weapon >= kVehiclePrimaryWeapons) return;
  if (weapon != 0 && weapon != 2) {
    ForceFeedback_Play(kFireEffect[weapon], kForceFeedbackDefaultIterations);
    return;
  }
  // A heat weapon: its effect once a press, then its overheating (or
  // release) effect when the heat reaches its limit.
  if (bank.GetHeatPercent() < 100) {
    if (!heatEffectStarted) ForceFeedback_Play(kFireEffect[weapon], kForceFeedbackDefaultIterations);
    heatEffectStarted = 1;
    return;
  }
  ForceFeedback_Stop(kFireEffect[weapon]);
  ForceFeedback_Play(weapon == 0 ? kEffectBulletsOverheating : kEffectLaserReleased, kForceFeedbackDefaultIterations);
  // With the flag down, letting go of the button after overheating does not play the release
  // effect as well.
  heatEffectStarted = 0;
}

// Turns steering into weapon steps while a select modifier is held, and takes the steering out of
// the record so that the vehicle does not turn with it. The steps stay in the record until
// ApplySelects uses them. With both modifiers held the primary one wins, because the second then
// finds the steering already 0.
void PlayerVehicle::ApplySelectModifiers(ControlRecord& record) {
  const uint32_t now = GameClock.ticks;
  const bool allowed = !record.menuOpen && !InGameOfType(kGameTypeBall);
  const auto modifier = [&](uint8_t held, int32_t& repeat, int32_t& step, void (PlayerVehicle::*keepUp)(int32_t)) {
    if (!held || !allowed) {
      repeat = static_cast<int32_t>(now);
      return;
    }
    const int32_t axis = record.steer;
    record.steer = 0;
    // The signed difference keeps the comparison right when the tick counter wraps.
    if (static_cast<int32_t>(now - static_cast<uint32_t>(repeat)) >= 0) {
      if (axis == 0) {
        (this->*keepUp)(0);
      } else {
        step = axis < 0 ? 1 : -1;
        repeat = static_cast<int32_t>(now + kSelectRepeatTicks);
      }
    } else {
      (this->*keepUp)(0);
      // Centring the steering ends the wait, so the next deflection steps at once; only a steady
      // hold waits out the repeat time.
      if (axis == 0) repeat = static_cast<int32_t>(now);
    }
  };
  modifier(record.held1, primarySelectRepeat, record.primarySelect, &PlayerVehicle::StepPrimarySelect);
  modifier(record.held2, ordnanceSelectRepeat, record.secondarySelect, &PlayerVehicle::StepOrdnanceSelect);
}

// A request of 1 or below is a step along the weapons, 2 and above names weapon request - 2
// directly. Both requests are taken out of the record first, so they are gone even when the bank
// or the player is missing.
void PlayerVehicle::ApplySelects(ControlRecord& record, PlayerController* player) {
  WeaponBank* bank = weapons.get();
  const int32_t p = record.primarySelect, s = record.secondarySelect;
  record.primarySelect = record.secondarySelect = 0;
  if (!bank || !player || bank->primaryCount < kVehiclePrimaryWeapons || bank->WeaponCount() < kVehicleWeapons) return;
  if (p != 0) {
    // A weapon step ends the current weapon's firing effect.
    ForceFeedback_Stop(kFireEffect[std::clamp<int32_t>(bank->currentPrimary, 0, kVehiclePrimaryWeapons - 1)]);
    if (p <= 1) {
      const int32_t from = bank->currentPrimary;
      int32_t i = from, moved = 0;
      for (int32_t n = 0; n < kVehiclePrimaryWeapons; ++n) {
        // The second modulo brings negative remainders back into range: from weapon 0 a step of -1
        // gives 7. Skipped weapons count in moved, so going from 0 past two unowned ones to 3
        // moves the display by three places.
        i = ((i + p) % kVehiclePrimaryWeapons + kVehiclePrimaryWeapons) % kVehiclePrimaryWeapons;
        moved += p;
        if (HasItem(player, kPrimaryItem[i])) break;
      }
      if (!HasItem(player, kPrimaryItem[i])) i = from;
      bank->currentPrimary = static_cast<int8_t>(i);
      if (i != from) StepPrimarySelect(moved);
    } else {
      const int32_t i = (p - 2) % kVehiclePrimaryWeapons;
      if (HasItem(player, kPrimaryItem[i])) {
        bank->currentPrimary = static_cast<int8_t>(i);
        PlaySelectSound(position);
      }
    }
  }
  if (s != 0) {
    const auto owned = [&](int32_t index) { return HasItem(player, kOrdnanceItem[index - kVehiclePrimaryWeapons]); };
    const auto wrap = [](int32_t index) {
      return kVehiclePrimaryWeapons + ((index - kVehiclePrimaryWeapons) % 8 + 8) % 8;
    };
    bank->SelectSecondary(0);
    if (s <= 1) {
      const int32_t from = bank->currentExtra;
      int32_t i = from, moved = 0;
      // The search ends at an owned weapon or back where it began. In the latter case the display
      // is kept up if it is already open, but not opened.
      do {
        i = wrap(i + s);
        moved += s;
      } while (i != from && !owned(i));
      bank->currentExtra = static_cast<int8_t>(i);
      if (i != from || ordnanceSelectActive) StepOrdnanceSelect(moved);
    } else if (s - 2 >= kVehiclePrimaryWeapons && s - 2 < kVehicleWeapons) {
      int32_t i = s - 2;
      PlaySelectSound(position);
      if (NetSessionActive)
        for (int32_t n = 0; n < 8 && !owned(i); ++n) i = wrap(i + 1);
      bank->currentExtra = static_cast<int8_t>(i);
    }
  }
}

void PlayerVehicle::StepPrimarySelect(int32_t steps) {
  SelectDisplay(steps, primarySelectOffset, primarySelectTimer, primarySelectActive, ordnanceSelectTimer);
}

void PlayerVehicle::StepOrdnanceSelect(int32_t steps) {
  SelectDisplay(steps, ordnanceSelectOffset, ordnanceSelectTimer, ordnanceSelectActive, primarySelectTimer);
}

// Opening a display plays the sound and the effect once and cuts the other display's timer to 250.
// Later calls, also those with 0 steps from a held modifier, only extend it: a timer of 100 is
// mirrored to 900, one of 400 is raised to 750 and one of 800 stays.
void PlayerVehicle::SelectDisplay(int32_t steps, int32_t& offset, int32_t& timer, uint8_t& active,
                                  int32_t& otherTimer) {
  offset += steps * 4096;
  if (!active) {
    timer = 1000;
    active = 1;
    otherTimer = 250;
    PlaySelectSound(position);
    ForceFeedback_Play(kEffectSelect, kForceFeedbackDefaultIterations);
    return;
  }
  if (timer < 250) timer = 1000 - timer;
  if (timer < 750) timer = 750;
}

void PlayerVehicle::UpdateTargeting() {
  // 1. The vehicle is no candidate of its own scan, nor does its ray hit it.
  VehicleTargetScorer scorer(this, target ? target->handle : NoObjectHandle);
  // The flag stays off through both the scan and the ray and returns in the last step, so this
  // method must not return in between.
  if (flags & kFlagCollidable) WriteFlags(flags & ~kFlagCollidable);
  // 2.
  DynamicObject* candidate = nullptr;
  if (!statusViewOpen) {
    ObjectSearch search;
    search.origin = this;
    search.requiredFlags = kTargetFlags;
    // The square is taken in 64 bits and capped, since an awareness of 65536 would otherwise wrap
    // to a radius of 0.
    search.squaredRadius = static_cast<uint32_t>(std::min<int64_t>(int64_t(awareness) * awareness, UINT32_MAX));
    search.Run(scorer);
    candidate = search.best;
  }
  // 3.
  RayQuery ray{};
  if (statusViewOpen) {
    Matrix placement;
    GetViewPlacement(ray.start, placement);
    ray.end = Offset(ray.start, Along(placement.row[2], float(kStatusRay)));
  } else if (candidate) {
    // An existing target is pointed at the candidate where it allows that, and replaced by a new
    // one only where it does not.
    if (!target || !target->Retarget(candidate)) {
      AiTarget_Delete(target);
      target = new ObjectAiTarget(candidate->handle);
    }
    target->Refresh();
    ray.start = position;
    ray.end = target->GetPosition();
  } else {
    ray.start = position;
    ShortVector end = Offset(position, Along(matrix.row[2], float(kForwardRay)));
    const WeaponBank* bank = weapons.get();
    // Without a candidate, the weapon's jitter shifts each coordinate of the ray's end by its own
    // random amount. With a jitter of 3200 and a shifted random value of 2047, that is 1023 x 1600
    // >> 15 = 49.
    const int32_t j = bank ? int32_t(bank->definitions[bank->currentPrimary].jitter) : 0;
    if (j != 0) {
      const auto jiggle = [j](int16_t c) {
        const int64_t r = (int64_t(static_cast<uint32_t>(FixMath_Random()) >> 5) - 1024) * (j / 2);
        return Wrap16(c + static_cast<int32_t>(r >> 15));
      };
      end = {jiggle(end.x), jiggle(end.y), jiggle(end.z)};
    }
    ray.end = end;
  }
  // 4.
  if (!RayTrace_Cast(ray)) {
    if (!candidate) {
      AiTarget_Delete(target);
      target = nullptr;
    }
  } else {
    AiTarget_Delete(target);
    target = nullptr;
    switch (ray.kind) {
      case kRayGround:
        target = new PointAiTarget(ray.hit);
        break;
      case kRayFurniture:
        target = new PositionAiTarget(ray.hit);
        break;
      case kRayObject:
        if (ray.object) target = new ObjectAiTarget(ray.object->handle);
        break;
      default:
        break;
    }
  }
  // 5.
  SetFlags(kFlagCollidable);
}

// Gives the vector from the vehicle to its target, or 4096 straight ahead without one, and sets
// the bank's aimDistanceFactor to match. Callers that want only the factor may pass null.
void PlayerVehicle::GetAimVector(ShortVector* out) {
  WeaponBank* bank = weapons.get();
  if (PlayerWorld.aimView && PlayerWorld.aimView()) {
    AiTarget_Delete(target);
    target = nullptr;
    if (bank) bank->aimDistanceFactor = 0;
    return;
  }
  ShortVector local;
  ShortVector& v = out ? *out : local;
  if (!target) {
    v = Along(matrix.row[2], 4096.0f);
    if (bank) bank->aimDistanceFactor = 0;
    return;
  }
  const int32_t state = target->Refresh();
  const ShortVector& at = target->GetPosition();
  v = {Wrap16(at.x - position.x), Wrap16(at.y - position.y), Wrap16(at.z - position.z)};
  if (!bank) return;
  const int32_t range = bank->definitions[bank->currentPrimary].launchSpeed;
  // The factor is the distance over the launch speed in 1/1024, capped at 4095, then raised by a
  // quarter: 3000 away at a launch speed of 2000 gives 1536, then 1920. The test for a positive
  // range also keeps the division from a zero divisor.
  if (state > 1 && target->kind == kAiTargetObject && range > 0) {
    const int64_t d2 = int64_t(v.x) * v.x + int64_t(v.y) * v.y + int64_t(v.z) * v.z;
    const int64_t length = FixMath_Sqrt(static_cast<int32_t>(std::min<int64_t>(d2, INT32_MAX)));
    bank->aimDistanceFactor = static_cast<int32_t>(std::min<int64_t>(length * 1024 / range, 4095) * 5 / 4);
  } else {
    bank->aimDistanceFactor = 0;
  }
}
