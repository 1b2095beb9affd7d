/*
 * Runs a station that docks a vehicle, opens a menu for its player and steps a chosen product
 * through timed modes to delivery. The user handle ties the parts together: OpenMenu sets it once
 * IsDocking agrees, ReleaseUser clears it, and the timers in WorkStep advance or fall back by it.
 * Mode changes go through SetMode, which marks the state dirty and tells the open menu, while the
 * progress values in animation are read by GetAttribute and packed for the network. A remote copy
 * adds only the docking check to the dispenser's own update and takes mode, progress and user from
 * ReadNetExtra.
 */
#include "game/machines/ItemStation.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/effects/SmallObjects.h"
#include "game/landscape/DynamicLight.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "game/ordnance/HeldObjectSet.h"
#include "game/sound/WorldSound.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"

// Zeroed at compile time, so the pointers are null, not garbage, until they are filled; each call
// through them below tests its pointer first.
constinit ItemStationMenuHooks ItemStation_MenuHooks{};

namespace {

constexpr uint16_t kDirtyClassData = 0x200;
constexpr uint16_t kDirtyGraphic = 0x100;
constexpr uint32_t kFinishTime = 2000000, kDeliveryTime = 2000000, kCoolDownTime = 2000000;  // µs
constexpr uint32_t kRearmLimit = 2000000;                                                    // µs
constexpr int32_t kDockingSpeed = 700;
constexpr int32_t kPullLimit = 16;
constexpr int32_t kSoundRange = 3000;
constexpr int32_t kBusySound = 28, kIdleSound = 75, kDeliveredSound = 48;
constexpr int32_t kTextWarnRoom = 323, kTextWrongSide = 763, kTextEmptied = 780;
constexpr uint16_t kKindOneGraphic = 189, kLiftLightGraphic = 157;
constexpr uint32_t kRepairItem = 4;

// The product lists: the common one, then each kind's, ending in a name of
// 65535.
constexpr ItemStationEntry E(uint32_t item, uint32_t product, uint16_t text, uint8_t amount, uint8_t seconds,
                             uint8_t repeatable, uint8_t points, uint8_t p1, uint8_t p2, uint8_t p3) {
  // The arguments follow the struct's order. E(31, 111, 502, 1, 3, 1, 0, 1, 2, 2) is item 31, made
  // as one object from record 111, named by text 502, built in 3 s, repeatable, costing no points
  // and 1, 2 and 2 of the resources.
  return {item, product, text, amount, seconds, repeatable, points, p1, p2, p3, {0, 0, 0}};
}
// This list has no end mark, because GetEntry goes on to the kind's list at index 18. The size is
// fixed, so a removed row would leave a zeroed entry at the end instead of a shorter list.
constexpr ItemStationEntry kCommon[kStationCommonEntries] = {
    E(167, 9, 400, 0, 0, 0, 0, 0, 3, 1), E(165, 9, 396, 0, 0, 0, 0, 0, 4, 0),  E(166, 9, 398, 0, 0, 0, 0, 2, 5, 0),
    E(54, 9, 542, 1, 3, 0, 0, 0, 2, 1),  E(18, 9, 420, 0, 3, 0, 0, 2, 5, 1),   E(20, 9, 500, 0, 3, 0, 0, 1, 1, 0),
    E(61, 9, 558, 1, 3, 0, 0, 0, 2, 3),  E(31, 111, 502, 1, 3, 1, 0, 1, 2, 2), E(35, 32, 512, 1, 3, 1, 0, 0, 0, 0),
    E(170, 9, 468, 8, 3, 1, 0, 1, 2, 2), E(37, 9, 494, 8, 3, 1, 0, 0, 2, 0),   E(169, 9, 464, 8, 3, 1, 0, 2, 5, 4),
    E(168, 9, 466, 8, 3, 1, 0, 1, 1, 0), E(160, 9, 442, 8, 3, 1, 0, 0, 1, 2),  E(163, 9, 438, 8, 3, 1, 0, 0, 2, 0),
    E(164, 9, 462, 8, 3, 0, 0, 4, 0, 0), E(173, 9, 474, 8, 3, 1, 0, 3, 2, 1),  E(174, 9, 478, 8, 3, 1, 0, 1, 2, 5),
};
// Position matters: these rows are reached as entries 18 to 29, with the end mark at 30.
constexpr ItemStationEntry kKindZero[] = {
    E(3, 9, 382, 3, 0, 0, 0, 0, 5, 0),
    E(2, 9, 380, 0, 0, 0, 0, 0, 0, 0),
    E(17, 9, 492, 0, 5, 0, 0, 2, 0, 0),
    E(19, 9, 498, 0, 5, 0, 0, 2, 0, 0),
    E(38, 9, 476, 8, 3, 0, 0, 1, 1, 0),
    E(149, 9, 406, 0, 3, 0, 0, 0, 2, 0),
    E(150, 9, 408, 0, 3, 0, 0, 0, 0, 1),
    E(151, 9, 410, 0, 3, 0, 0, 0, 0, 3),
    E(161, 9, 434, 0, 3, 0, 0, 0, 2, 0),
    E(128, 49, 688, 1, 3, 0, 0, 7, 7, 7),
    E(109, 7, 678, 2, 5, 1, 0, 4, 2, 1),
    E(113, 13, 686, 1, 3, 1, 0, 1, 2, 0),
    E(0, 0, kStationEntryEnd, 0, 0, 0, 0, 0, 0, 0),
};
constexpr ItemStationEntry kKindOne[] = {
    E(155, 9, 444, 0, 3, 0, 0, 2, 4, 0),
    E(156, 9, 446, 0, 3, 0, 0, 1, 3, 0),
    E(157, 9, 450, 0, 3, 0, 0, 1, 3, 0),
    E(158, 9, 452, 0, 3, 0, 0, 1, 4, 0),
    E(159, 9, 454, 0, 3, 0, 0, 1, 3, 0),
    E(153, 9, 428, 0, 3, 0, 0, 0, 1, 3),
    E(152, 9, 426, 0, 3, 0, 0, 0, 2, 5),
    E(154, 9, 430, 0, 3, 0, 0, 0, 1, 3),
    E(42, 9, 518, 0, 0, 0, 0, 0, 0, 0),
    E(43, 9, 520, 0, 0, 0, 0, 0, 0, 0),
    E(44, 9, 524, 0, 0, 0, 0, 0, 0, 0),
    E(45, 9, 526, 0, 0, 0, 0, 0, 0, 0),
    E(171, 9, 470, 8, 3, 1, 0, 1, 0, 3),
    E(172, 9, 472, 8, 3, 1, 0, 4, 0, 1),
    E(0, 0, kStationEntryEnd, 0, 0, 0, 0, 0, 0, 0),
};

// The weapon items and the loadout entry whose level each one sets.
constexpr struct {
  uint16_t item;
  int16_t entry;
} kWeaponItems[] = {{37, 8},   {160, 4},  {163, 5},  {168, 10}, {169, 9},
                    {170, 11}, {171, 12}, {172, 13}, {173, 14}, {174, 15}};

// Takes over a returned status that nobody looks at; a non-null one has to be released.
void Quiet(Status s) {
  if (s) Status_Release(s);
}

// Coordinates are 16 bits wide and run around, so a difference cut to 16 bits is the shorter way:
// from 32760 to -32760 gives -65520, which wraps to 16.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The squared length of the offset from a to b, differences wrapping as the
// world does.
int64_t SquaredOffset(const ShortVector& a, const ShortVector& b) {
  // Summed in 64 bits, since three squares of up to 32768 each do not fit in 32.
  const int64_t dx = Wrap(b.x - a.x), dy = Wrap(b.y - a.y), dz = Wrap(b.z - a.z);
  return dx * dx + dy * dy + dz * dz;
}

// 65535 x done / whole, both shifted alike so the product stays in 32 bits;
// 65535 once done.
uint16_t Progress(uint32_t done, uint32_t whole) {
  if (done >= whole) return 65535;
  // Below 2^28 a shift of 12 leaves done under 65536, and from there on a shift of 16 does the
  // same. With 1,000,000 of 2,000,000 the parts are 244 and 488, which gives 32767.
  const int shift = done > 268435455u ? 16 : 12;
  const uint32_t d = whole >> shift;
  // A whole below 4096 shifts to zero; the result is then 0 until done reaches it.
  return d ? static_cast<uint16_t>(65535u * (done >> shift) / d) : 0;
}

const char* Text(int32_t id) { return static_cast<const char*>(Resource_Entry(ResourceTable::Text, id)); }

int32_t FreeHeld(DynamicObject* vehicle) {
  HeldObjectSet* hold = vehicle ? vehicle->GetHeldObjects() : nullptr;
  // No vehicle or no hold counts as no room, so Deliver then places its objects behind the dock
  // point.
  return hold ? hold->CountFree() : 0;
}

}  // namespace

bool ItemStation::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 20) return Dispenser::SetProperty(key, value);
  switch (key) {
    // Accepted without reading the value.
    case 21:
      return true;
    case 22:
      kind = static_cast<int32_t>(value.U32());
      return true;
    case 23:
    case 24:
    case 25:
      offered.Add(value.U16());
      return true;
    default:
      return false;
  }
}

void ItemStation::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Dispenser::LoadTemplate(params, data);
  // An absolute position, so the kind is found however much the dispenser's part has read.
  data.Seek(80);
  kind = static_cast<int32_t>(data.U32());
  buildDuration = 0;
}

IntVector& ItemStation::GetPoint(IntVector& out, const ModelContext& context, uint16_t pointKind,
                                 const uint16_t* operands) {
  const uint16_t index = operands ? operands[0] : 0;
  if (pointKind == 6) {
    // Stored as well as returned: docking, the pull, delivery and the lights all use dockPoint.
    // The flag keeps OnCreated from replacing it with the station's position.
    dockPoint = ModelContext_Point(context, index);
    dockPointSet = 1;
    out = {dockPoint.x, dockPoint.y, dockPoint.z};
    return out;
  }
  if (pointKind == 7 && RoomFor(nullptr) == 0) {
    const ShortVector p = ModelContext_Point(context, index);
    out = {p.x, p.y, p.z};
    // Fewer rising sparks while the game runs slowed.
    const int32_t n = (49152 - SlowdownFactor) / 8192;
    // At a SlowdownFactor of 16384 n is 4 and one call in four makes a spark; above 32768 n is
    // below 2 and none is skipped. Calls are counted only while n is at least 2.
    const bool skipped = n >= 2 && (sparkCalls++ % static_cast<uint32_t>(n)) != 0;
    const uint16_t form = operands ? operands[1] : 0;
    if (!skipped && form <= 1)
      Particle_Spawn(form == 0 ? 5 : 6, p, {0, static_cast<int16_t>(128 + (FixMath_Random() & 127)), 0}, 0x800);
    return out;
  }
  return GraphicObject::GetPoint(out, context, pointKind, operands);
}

int16_t ItemStation::GetAttribute(uint32_t channel) {
  // The 16 bits pass through unchanged, so a full progress of 65535 comes out as -1.
  if (channel >= 3 && channel <= 8) return static_cast<int16_t>(animation[channel - 3]);
  return static_cast<int16_t>(channel);
}

void ItemStation::OnCreated() {
  animation[0] = static_cast<uint16_t>(count);
  animation[1] = static_cast<uint16_t>(maximum);
  std::fill(animation + 2, animation + 6, 0);
  // Until the model names its dock point, a vehicle docks at the station
  // itself, not at the world's origin.
  if (!dockPointSet) dockPoint = position;
  if (itemId) offered.Add(itemId);
  if (kind == 1) {
    graphicId = kKindOneGraphic;
    dirtyMask |= kDirtyGraphic;
    ResolveGraphic();
    // A stocked station of kind 1 starts on side 18, so OpenMenu turns away vehicles of other
    // sides until signal 13 empties it and sets the side to 0.
    if (count != 0) {
      side = 18;
      dirtyMask |= kDirtyFlags;
    }
  }
  Dispenser::OnCreated();
}

DynamicObject* ItemStation::UserVehicle() const {
  return user != NoObjectHandle ? GameObject_FromHandle(user) : nullptr;
}

ObjectPlayer* ItemStation::UserPlayer() const {
  return user != NoObjectHandle && Player_Hooks.findByObject ? Player_Hooks.findByObject(user) : nullptr;
}

// This is more than a test: a vehicle far enough away re-arms the station here, so it has to be
// called while nobody is docked. Height counts half, which makes the zone twice as tall as it is
// wide.
bool ItemStation::IsDocking(DynamicObject* vehicle) {
  if (!vehicle) return false;
  const int64_t dx = Wrap(vehicle->position.x - dockPoint.x);
  const int64_t dy = Wrap(vehicle->position.y - dockPoint.y) / 2;
  const int64_t dz = Wrap(vehicle->position.z - dockPoint.z);
  const int64_t d = dx * dx + dy * dy + dz * dz;
  const int64_t s2 = int64_t(vehicle->scale) * vehicle->scale;
  // For a vehicle of scale 100 the zone reaches about 141 units on the level, and re-arming starts
  // beyond 200. Nothing changes in between, so a vehicle lingering at the edge cannot dock again
  // and again.
  if (d <= 2 * s2) {
    if (!ready) return false;
    // Only the horizontal speed is limited; a falling or rising vehicle can still dock.
    const int64_t vx = vehicle->velocity.x, vz = vehicle->velocity.z;
    return FixMath_Sqrt64(static_cast<uint64_t>(vx * vx + vz * vz)) <= kDockingSpeed;
  }
  if (d <= 4 * s2) return false;
  ready = 1;
  // The farther the vehicle, the later the next check. At scale 100 and 300 units away, d - 3 * s2
  // is 60000, its root about 245, and the wait about 12 ms.
  rearmTimer =
      static_cast<uint32_t>(std::min<int64_t>(FixMath_Sqrt64(static_cast<uint64_t>(d - 3 * s2)) * 50, kRearmLimit));
  return false;
}

void ItemStation::OpenMenu(DynamicObject* vehicle) {
  ObjectPlayer* player = vehicle && Player_Hooks.findByObject ? Player_Hooks.findByObject(vehicle->handle) : nullptr;
  if (!player) return;
  // Sides 0 and 1 serve everyone; any other serves only its own vehicles.
  if (side != 0 && side != 1 && side != vehicle->side) {
    player->ShowText(Text(kTextWrongSide), false);
    if (side == 18) player->ShowHintOnce(29, false);
    // Without this the refusal would be shown again on every check while the vehicle stays in the
    // zone.
    ready = 0;
    return;
  }
  user = vehicle->handle;
  player->SetMenuObject(handle);
  // The order makes both sides gain: the player first learns what the station offers, then the
  // station takes over the player's enlarged set.
  if (ItemSet* known = player->KnownItems()) {
    known->AddAll(offered);
    offered.CopyBits(*known);
  }
  Signal_Broadcast(this, 0, 22, 0, position);
  if (ItemStation_MenuHooks.open) menu = ItemStation_MenuHooks.open(player, this);
}

void ItemStation::ReleaseUser() {
  // The vehicle and the player are both found through the user handle, so the camera and the
  // player's menu object must be dealt with before the handle is cleared.
  DynamicObject* vehicle = UserVehicle();
  if (vehicle && World_Services.cameraOnVehicle) World_Services.cameraOnVehicle(vehicle->handle);
  ready = 0;
  if (ObjectPlayer* player = UserPlayer()) player->SetMenuObject(NoObjectHandle);
  user = NoObjectHandle;
  // The menu is going: the mode change below tells nobody.
  menu = nullptr;
  // Only the two menu pages fall back to main; a build under way keeps its mode and goes on
  // without a user.
  if (mode == kStationProducts || mode == kStationAllocation) SetMode(kStationMain, false);
}

void ItemStation::CloseUserMenu(ObjectPlayer* player) {
  if (menu && player && ItemStation_MenuHooks.closePanel)
    ItemStation_MenuHooks.closePanel(player);  // the menu's end releases the user
  // When the panel's closing has already released the user the handle is empty and this does
  // nothing. It covers the cases with no menu, no player or no hook.
  if (user != NoObjectHandle) ReleaseUser();
}

void ItemStation::Update(uint32_t dt) {
  Dispenser::Update(dt);
  if (user == NoObjectHandle) {
    // The remaining wait is spent before any distance is measured; on reaching zero the check runs
    // in the same update.
    if (rearmTimer > dt) {
      rearmTimer -= dt;
    } else {
      rearmTimer = 0;
      DynamicObject* vehicle = Player_LocalVehicle();
      if (!vehicle) {
        ready = 1;
      } else if (IsDocking(vehicle)) {
        OpenMenu(vehicle);
        if (ObjectPlayer* player = UserPlayer())
          for (int32_t hint : {3, 4, 38}) player->ShowHintOnce(hint, true);
      }
    }
  } else if (DynamicObject* vehicle = UserVehicle()) {
    // Holding uses half the station's own scale, while docking used the vehicle's. A vehicle
    // outside that radius, or with a lifeState below 3, is undocked.
    const int64_t half = scale / 2;
    if (SquaredOffset(dockPoint, vehicle->position) <= half * half && vehicle->lifeState >= 3) {
      const auto pull = [dt](int16_t from, int16_t to) {
        // The step is a share of the remaining gap that grows with dt: with 16384 µs and a gap of
        // 320 it is 10 units.
        const int64_t step = (int64_t(dt) * Wrap(to - from)) >> 19;
        return Wrap(from + static_cast<int32_t>(std::min<int64_t>(step, kPullLimit)));
      };
      vehicle->position = {pull(vehicle->position.x, dockPoint.x), pull(vehicle->position.y, dockPoint.y),
                           pull(vehicle->position.z, dockPoint.z)};
      if (World_Services.cameraOnObject) World_Services.cameraOnObject(handle, kStationCameraOffset);
    } else {
      CloseUserMenu(UserPlayer());
    }
  } else {
    // The vehicle is gone (its player drives a new one): the menu closes.
    CloseUserMenu(Player_Hooks.first ? Player_Hooks.first() : nullptr);
  }
  // Runs with or without a user, since building, the finishing countdown and the sound go on after
  // undocking.
  WorkStep(dt);
}

void ItemStation::WorkStep(uint32_t dt) {
  ObjectPlayer* player = UserPlayer();
  const bool full = count == maximum;
  if (full && player) {
    if (DynamicObject* current = player->GetCurrentObject()) {
      const int64_t most = current->maxHitPoints;
      // The missing share of the hit points in 65536ths. Dividing by most + 1 avoids a division by
      // zero and keeps the share below 65536: one point missing of 1000 gives 65, still above
      // zero.
      const int64_t damage = ((most - current->hitPoints) * 65536) / (most + 1);
      // The amount follows the time passed, so 16,000 µs gives 8, and an update shorter than 2000
      // µs gives 0.
      if ((damage & 0xFFFF) > 0) player->GiveItem(kRepairItem, static_cast<int32_t>(dt / 2000));
    }
  }
  switch (mode) {
    case kStationBuilding:
      if (!full) SetMode(kStationMain, false);
      // A duration of 0 passes too and finishes in this same update, with Progress(0, 0) giving
      // 65535.
      if (buildElapsed < buildDuration || buildDuration == 0) {
        buildElapsed += dt;
        if (buildElapsed >= buildDuration) {
          buildElapsed = buildDuration;
          SetMode(kStationFinishing, false);
        }
      }
      animation[3] = Progress(buildElapsed, buildDuration);
      break;
    case kStationFinishing:
      if (finishTimer >= kFinishTime) break;
      // Finishing needs a docked user: the timer rises while there is one and runs back towards 0
      // while there is none.
      if (user == NoObjectHandle) {
        finishTimer = finishTimer > dt ? finishTimer - dt : 0;
      } else {
        finishTimer += dt;
        if (finishTimer >= kFinishTime) {
          finishTimer = kFinishTime;
          deliveryTimer = 0;
          // Only a warning, shown as the 2 s delivery period begins; Deliver measures the room
          // again when it places the objects.
          if (productKind != kStationProductItem && player && FreeHeld(UserVehicle()) < productAmount)
            player->ShowText(Text(kTextWarnRoom), false);
          SetMode(kStationDelivery, false);
        }
      }
      animation[4] = Progress(finishTimer, kFinishTime);
      break;
    case kStationDelivery:
      if (user == NoObjectHandle) {
        // Finishing runs again: down while nobody is docked, up for the next.
        SetMode(kStationFinishing, false);
        // The timer stands at its full 2,000,000 here, where the finishing case would break out at
        // once and stay stuck. One less lets it run again.
        finishTimer -= 1;
      } else if (deliveryTimer <= kDeliveryTime) {
        // The update that carries the timer past the limit delivers, and the next one fails this
        // test and starts the cool-down, so a product is handed over once.
        deliveryTimer += dt;
        if (deliveryTimer > kDeliveryTime && player) Deliver(player);
      } else {
        coolDownTimer = kCoolDownTime;
        buildElapsed = finishTimer = deliveryTimer = 0;
        SetMode(kStationCoolDown, false);
        // With nothing left to offer, the panel closes and the vehicle is undocked. CountOffers
        // needs the user, so it is asked before the release.
        if (CountOffers() == 0) CloseUserMenu(player);
      }
      break;
    case kStationCoolDown:
      coolDownTimer = coolDownTimer > dt ? coolDownTimer - dt : 0;
      if (coolDownTimer == 0) {
        animation[3] = animation[4] = 0;
        // Without a user CountOffers is 0, so an abandoned station goes back to main.
        SetMode(CountOffers() > 0 ? kStationProducts : kStationMain, false);
      } else {
        // Both progress values fall together from full to 0 as the time left runs out.
        animation[3] = animation[4] = Progress(coolDownTimer, kCoolDownTime);
      }
      break;
    default:
      break;
  }
  UpdateSound(mode >= kStationBuilding && mode <= kStationCoolDown ? kBusySound : kIdleSound);
}

void ItemStation::Deliver(ObjectPlayer* player) {
  if (productKind == kStationProductItem) {
    // The sound has to be decided before GiveItem, after which the player would already own the
    // item.
    if (!player->HasItem(productItem)) Quiet(World_PlaySound(kDeliveredSound, position, 0x10000, 0x10000));
    player->GiveItem(productItem, productAmount);
    productKind = 0;
    return;
  }
  DynamicObject* vehicle = UserVehicle();
  // Measured once for the whole batch: if not all of them fit, all of them are placed 200 to 327
  // units behind the dock point.
  const bool crowded = FreeHeld(vehicle) < productAmount;
  uint32_t made = productKind;
  for (int32_t i = 0; i < productAmount; ++i) {
    ShortVector at = dockPoint;
    if (crowded) {
      // Behind the dock point, where the vehicle's hold cannot take them.
      const float back = static_cast<float>(200 + (FixMath_Random() & 127));
      const FloatVector& z = matrix.row[2];
      at = {Wrap(at.x - static_cast<int32_t>(z.x * back)), Wrap(at.y - static_cast<int32_t>(z.y * back)),
            Wrap(at.z - static_cast<int32_t>(z.z * back))};
    }
    DynamicObject* object = nullptr;
    SpawnChild(&object, static_cast<uint16_t>(made), &at);
    // Only the first object of a batch is made from record 7, the rest from 37: entry 109 with
    // amount 2 makes one of each. The change comes before the null test, so a failed spawn still
    // counts as the first.
    if (made == 7) made = 37;
    if (!object) continue;
    object->side = 0;
    object->dirtyMask |= kDirtyFlags;
    // Looked up again for each object, since collecting the previous one may have changed what the
    // player controls.
    DynamicObject* current = player->GetCurrentObject();
    if (current && current->AsPlayerVehicle() && Player_Hooks.collectObject)
      Player_Hooks.collectObject(current, object);
  }
  productKind = 0;
}

void ItemStation::UpdateSound(uint32_t wanted) {
  ObjectPlayer* local = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  DynamicObject* listener = local ? local->GetCurrentObject() : nullptr;
  // No listener counts as out of range, which stops the sound and clears its id.
  const int64_t d =
      listener ? FixMath_Sqrt64(static_cast<uint64_t>(SquaredOffset(position, listener->position))) : kSoundRange;
  if (d >= kSoundRange) {
    if (sound) World_StopSound(sound);
    sound = nullptr;
    soundId = 0;
    return;
  }
  // A missing sound is tried again on every update in range, so a failed start is not final.
  if (wanted != soundId || !sound) {
    if (sound) World_StopSound(sound);
    sound = nullptr;
    soundId = wanted;
    Quiet(World_StartSound(&sound, static_cast<int32_t>(wanted), position, 0, 0x10000, 1));
  }
  // A new sound starts at volume 0 and gets its real one here in the same update: 49152 at the
  // station, 24576 at 1500 units, falling to nothing at 3000.
  if (sound)
    World_MoveSound(sound, &position, static_cast<uint32_t>(((kSoundRange - d) * 3 << 14) / kSoundRange), 0x10000);
}

void ItemStation::DrawPass() {
  Dispenser::DrawPass();
  if (mode == kStationDelivery) {
    const uint8_t* c = ItemStationLightColours[1];
    // A new random radius on each pass, from 192 to 318, makes the light flicker. The colour is
    // packed with the first byte lowest.
    DynamicLight_Add(dockPoint.x, dockPoint.z, 2 * (96 + (FixMath_Random() & 63)), c[0] | c[1] << 8 | c[2] << 16);
  }
  if (mode >= kStationFinishing && mode <= kStationCoolDown && graphicId == kLiftLightGraphic && ProgressB() != 0) {
    const uint8_t* c = ItemStationLightColours[0];
    DynamicLight_Add(dockPoint.x, dockPoint.z, 300, c[0] | c[1] << 8 | c[2] << 16);
  }
}

void ItemStation::UpdateGhost(uint32_t dt) {
  Dispenser::UpdateGhost(dt);
  // Unlike Update, this has no re-arm wait, so the distance is checked on every update while
  // nobody is docked.
  if (user != NoObjectHandle) return;
  DynamicObject* vehicle = Player_LocalVehicle();
  if (vehicle && IsDocking(vehicle)) OpenMenu(vehicle);
}

int32_t ItemStation::HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) {
  switch (code) {
    case 6:
      ready = 1;
      return 1;
    case 13:
      // Only the owning copy empties itself and changes side; the dispenser handles the signal on
      // either.
      if (!(flags & kFlagGhost)) {
        if (count != 0) {
          AddCount(-count);
          if (ObjectPlayer* local = Player_Hooks.first ? Player_Hooks.first() : nullptr)
            local->ShowText(Text(kTextEmptied), false);
        }
        side = 0;
        dirtyMask |= kDirtyFlags;
      }
      return Dispenser::HandleSignal(sender, squaredDistance, code, value);
    case 24: {
      ObjectPlayer* local = Player_Hooks.first ? Player_Hooks.first() : nullptr;
      // In the product list or allocation the signal only steps back to main, so a second one is
      // needed to close the panel.
      if (local && mode != kStationProducts && mode != kStationAllocation) {
        if (menu) CloseUserMenu(local);
      } else {
        SetMode(kStationMain, false);
      }
      return 1;
    }
    default:
      return Dispenser::HandleSignal(sender, squaredDistance, code, value);
  }
}

namespace {
// The flags byte: bits 0 to 2 the mode, 3 and 4 the form of progress A (0 none, 1 a value follows,
// 2 full), then one bit each for progress B, animation[5] and the user.
constexpr uint8_t kNetProgressAOne = 1 << 3, kNetProgressAFull = 2 << 3, kNetProgressB = 1 << 5,
                  kNetValueEight = 1 << 6, kNetUser = 1 << 7;

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
}  // namespace

int16_t ItemStation::WriteNetExtra(uint8_t* buffer, int32_t room) {
  // The size is added up before anything is written, so a record that does not fit is refused
  // whole. Building half done with a user gives flags 3 + 8 + 128 = 139 and 8 bytes; the longest
  // record is 12.
  uint8_t bits = static_cast<uint8_t>(mode & 7);
  int32_t size = 2;
  if (ProgressA() == 65535) {
    bits |= kNetProgressAFull;
  } else if (ProgressA() != 0) {
    bits |= kNetProgressAOne;
    size += 2;
  }
  if (ProgressB() != 0) {
    bits |= kNetProgressB;
    size += 2;
  }
  if (animation[5] != 0) {
    bits |= kNetValueEight;
    size += 2;
  }
  if (user != NoObjectHandle) {
    bits |= kNetUser;
    size += 4;
  }
  if (room < size || Dispenser::WriteNetExtra(buffer, room) != 1) return -1;
  buffer[1] = bits;
  int32_t at = 2;
  const auto put = [&](uint16_t v) {
    PutU16(buffer + at, v);
    at += 2;
  };
  // ReadNetExtra takes the fields in this order, so the two must change together.
  if (bits & kNetProgressAOne) put(ProgressA());
  if (bits & kNetProgressB) put(ProgressB());
  if (bits & kNetValueEight) put(animation[5]);
  if (bits & kNetUser) {
    put(static_cast<uint16_t>(user));
    put(static_cast<uint16_t>(user >> 16));
  }
  return static_cast<int16_t>(at);
}

void ItemStation::ReadNetExtra(const uint8_t* data, int32_t length) {
  if (!data || length < 1) return;
  Dispenser::ReadNetExtra(data, 1);
  if (length < 2) return;
  const uint8_t bits = data[1];
  const int32_t newMode = bits & 7;
  const int32_t formA = (bits >> 3) & 3;
  // No mode 7 and no fourth form of progress A: such a record is not the
  // station's, and what follows cannot be sized.
  if (newMode == 7 || formA == 3) return;
  const int32_t size = 2 + (formA == 1 ? 2 : 0) + (bits & kNetProgressB ? 2 : 0) + (bits & kNetValueEight ? 2 : 0) +
                       (bits & kNetUser ? 4 : 0);
  // Checked before the first field is stored, so a cut record cannot leave a mix of old and new
  // values.
  if (length < size) return;
  int32_t at = 2;
  const auto get = [&] {
    const uint16_t v = GetU16(data + at);
    at += 2;
    return v;
  };
  animation[3] = formA == 0 ? 0 : formA == 2 ? 65535 : get();
  animation[4] = bits & kNetProgressB ? get() : 0;
  animation[5] = bits & kNetValueEight ? get() : 0;
  if (bits & kNetUser) {
    // The low half is read in its own statement, because the order of two get() calls within one
    // expression is not fixed.
    const uint32_t low = get();
    user = low | uint32_t(get()) << 16;
  } else {
    user = NoObjectHandle;
  }
  // Comes last, so a menu that rebuilds on the change sees the new progress and user.
  if (newMode != mode) SetMode(newMode, false);
}

bool ItemStation::Absorb(DynamicObject* object) {
  if (!object || RoomFor(nullptr) == 0) return false;
  // What the worker knew becomes the station's to offer.
  if (object->itemId) offered.Add(object->itemId);
  const bool taken = Dispenser::Absorb(object);
  // The mode stays the same; force tells the menu that its contents have changed anyway.
  if (taken) SetMode(mode, true);
  return taken;
}

void ItemStation::SetMode(int32_t newMode, bool force) {
  const int32_t old = mode;
  mode = newMode;
  // Setting the same mode again marks nothing to send, though an open menu is still told.
  if (old != newMode) dirtyMask |= kDirtyClassData;
  if (menu && ItemStation_MenuHooks.modeChanged) ItemStation_MenuHooks.modeChanged(menu, force, old, newMode);
}

const ItemStationEntry* ItemStation::GetEntry(int32_t i) const {
  if (i < 0) return nullptr;
  if (i < kStationCommonEntries) return &kCommon[i];
  const auto inList = [i](const auto& list) -> const ItemStationEntry* {
    // Entry 18 is the kind list's first. The end mark is returned like any other entry, so callers
    // must test its text as well as null.
    const auto k = static_cast<size_t>(i - kStationCommonEntries);
    return k < std::size(list) ? &list[k] : nullptr;
  };
  if (kind == 0) return inList(kKindZero);
  if (kind == 1) return inList(kKindOne);
  return nullptr;
}

int32_t ItemStation::CountOffers() const {
  ObjectPlayer* player = UserPlayer();
  if (!player) return 0;
  int32_t n = 0;
  for (int32_t i = 0;; ++i) {
    const ItemStationEntry* e = GetEntry(i);
    if (!e || e->text == kStationEntryEnd) break;
    // Price and weapon level play no part here; ItemStation_CanOffer checks the level separately.
    if (offered.Contains(e->item) && (e->repeatable || !player->HasItem(e->item & 0xFFFF))) ++n;
  }
  return n;
}

void ItemStation::SetProduct(const ItemStationEntry& entry, bool reset) {
  // The byte allows up to 255 s, or 255,000,000 µs, which fits in 32 bits.
  buildDuration = entry.seconds * 1000000u;
  productKind = entry.productKind;
  productItem = static_cast<uint16_t>(entry.item);
  productAmount = entry.amount;
  // Without reset the time already built counts towards the new product.
  if (reset) buildElapsed = 0;
}

bool ItemStation_CanOffer(const ItemStationEntry& entry, ObjectPlayer* player) {
  if (!player) return true;
  // The entry's amount is the level it sets, so the item is refused only when the loadout holds
  // exactly that level. Items not in the table are always allowed.
  for (const auto& w : kWeaponItems)
    if (w.item == (entry.item & 0xFFFF)) return player->GetLoadoutEntry(w.entry) != entry.amount;
  return true;
}

DEFINE_MODULE(ItemStationModule, {Module_NoInit, Noop})
