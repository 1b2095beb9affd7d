/*
 * Carries a pickup from its making through collection to its return. A level pickup gets its
 * number in OnCreated, and that number is what the taken set and the network messages go by. Draw
 * does the touch test and hands the item over; in a session the host's Update then turns a mark in
 * the set into a timed return, while clients follow the set from Draw. respawnTick and awaiting
 * hold what is hidden and why, so both functions must agree on them. PickupSpawner and other
 * callers go through Pickup_Spawn, whose pickups stay outside the numbering.
 */
#include "game/machines/Pickup.h"

#include <algorithm>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"

constinit int32_t PickupCounter = 0;
constinit PickupSpin PickupSpinMatrix{0, IdentityMatrix};

namespace {

constexpr uint16_t kBonusKind = 7;
constexpr int32_t kSignalStartSpawner = 15;

bool Upright(uint16_t kind) { return kind >= 14 && kind <= 16; }

// The graphic of each kind that has one; 0 for the others.
struct KindGraphic {
  uint16_t kind, graphic;
  int16_t raise;
};
constexpr KindGraphic kKindGraphics[] = {
    {3, 263, 0},    {4, 168, 100}, {7, 59, 0},   {14, 251, 0}, {15, 250, 0},  {16, 249, 0},
    {26, 625, 100}, {28, 170, 0},  {29, 3, 0},   {37, 81, 0},  {119, 263, 0}, {131, 168, 0},
    {168, 83, 0},   {169, 80, 0},  {170, 84, 0}, {171, 86, 0}, {173, 82, 0},
};

bool RespawnOn() { return Settings_Word(kSettingRespawn) != 0; }

uint32_t RespawnDelay(uint16_t kind) { return kind == 119 ? kPickupRespawnTicks119 : kPickupRespawnTicks; }

void SendTaken(int32_t index) { Net_SendMessage(kGameChannel, kNetMsgPickupTaken, static_cast<uint32_t>(index)); }

// Within reach of the vehicle: the squared distance (16-bit wrapped
// offsets) at most the squared sum of the two scales.
bool Touches(const DynamicObject& vehicle, const GameObject& pickup) {
  // Wrapping the offsets keeps the test right across the world's edge: 32760 against -32760
  // differs by 65520, which wraps to -16. Three squared offsets can pass 32 bits, hence the 64-bit
  // sums.
  const int64_t dx = Wrap16(int32_t(vehicle.position.x) - pickup.position.x);
  const int64_t dy = Wrap16(int32_t(vehicle.position.y) - pickup.position.y);
  const int64_t dz = Wrap16(int32_t(vehicle.position.z) - pickup.position.z);
  const int64_t reach = int64_t(vehicle.scale) + pickup.scale;
  return dx * dx + dy * dy + dz * dz <= reach * reach;
}

}  // namespace

void Pickup_AdvanceSpin(int32_t step) {
  // Unsigned arithmetic and the mask let the angle run round without overflow. A full turn takes
  // 65536 x 64 µs, about 4.2 s.
  PickupSpinMatrix.angle = static_cast<int32_t>(
      (static_cast<uint32_t>(PickupSpinMatrix.angle) + (static_cast<uint32_t>(step) >> 6)) & 0xFFFF);
  Matrix m = IdentityMatrix;
  m.RotateY(static_cast<int16_t>(PickupSpinMatrix.angle));
  PickupSpinMatrix.matrix = m;
}

Pickup::~Pickup() {
  if (kind == kBonusKind) World_Services.bonusPickupGone();
}

bool Pickup::SetKind(uint16_t newKind) {
  kind = newKind;
  for (const KindGraphic& k : kKindGraphics) {
    if (k.kind != newKind) continue;
    graphicId = k.graphic;
    dirtyMask |= 0x100;
    ResolveGraphic();
    // The raise is added to the present height, so a second SetKind with kind 4 or 26 lifts the
    // pickup by another 100.
    position.y = Wrap16(int32_t(position.y) + k.raise);
    return true;
  }
  return NetSessionActive != 0;
}

bool Pickup::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 3) return GraphicObject::SetProperty(key, value);
  if (key == 3) return SetKind(value.U16());
  if (key == 4) {
    amount = value.U16();
    return true;
  }
  return false;
}

int16_t Pickup::GetAttribute(uint32_t channel) {
  return channel == 1 ? static_cast<int16_t>(kind) : static_cast<int16_t>(channel);
}

void Pickup::OnCreated() {
  if (levelIndex == -1) {
    SetInUpdateList(false);
    return;
  }
  // The number is used up even when the pickup turns out to be taken, so the pickups after it keep
  // the same numbers on every visit. It depends on the order of creation alone.
  index = PickupCounter++;
  if (World_Services.isPickupTaken(index)) {
    Kill();
    return;
  }
  SetInUpdateList(NetSessionActive && NetIsHost);
}

const Matrix* Pickup::GetTransform() { return Upright(kind) ? &IdentityMatrix : &PickupSpinMatrix.matrix; }

void Pickup::Sparkle() {
  Particle_SpawnPlain(3, position);
  // The kind picks one of six pitches, and the second sound lies 0x4000 above the first: kind 119
  // gives 119 % 6 = 5, so 0xA000 and 0xE000.
  const uint32_t pitch = (kind % 6) * 0x2000u;
  Status_Release(World_PlaySoundEx(2, position, 0x10000, pitch, false));
  Status_Release(World_PlaySoundEx(2, position, 0x10000, pitch + 2 * 0x2000u, false));
}

void Pickup::Update(uint32_t) {
  if (!NetSessionActive || !NetIsHost) return;
  const uint32_t now = GameClock.ticks;
  // A running respawnTick is looked at before the set. The host's own collection in Draw sets
  // both, and would otherwise be taken below for a client's report and start the delay again.
  if (respawnTick) {
    if (now > respawnTick) {
      World_Services.clearPickupTaken(index);
      Sparkle();
      respawnTick = 0;
    }
    return;
  }
  if (!World_Services.isPickupTaken(index)) return;
  // A client's report arrived.
  respawnTick = now + RespawnDelay(kind);
  Sparkle();
  if (!RespawnOn()) Kill();
}

void Pickup::Draw(RenderView& view) {
  const bool session = NetSessionActive != 0;
  const uint32_t now = GameClock.ticks;
  if (session) {
    // While a client waits, the pickup is neither drawn nor collectable. It ends when the host's
    // mark shows in the set, or when respawnTick passes without one and the pickup is offered
    // again.
    if (awaiting) {
      if (World_Services.isPickupTaken(index)) {
        awaiting = 0;
        respawnTick = 1;
        if (!RespawnOn()) Kill();
      } else if (respawnTick && now > respawnTick) {
        World_Services.clearPickupTaken(index);
        respawnTick = 0;
        awaiting = 0;
      } else {
        // The report is repeated on each Draw until one of the two endings above, so a single lost
        // message does no harm.
        SendTaken(index);
      }
      return;
    }
    // The host hides by its own timer; a client has no timer here and follows the set, with
    // respawnTick reduced to a flag that lets it sparkle once when the mark is cleared.
    if (NetIsHost) {
      if (respawnTick) return;
    } else if (World_Services.isPickupTaken(index)) {
      respawnTick = 1;
      return;
    } else if (respawnTick) {
      respawnTick = 0;
      Sparkle();
    }
  }
  if (DynamicObject* vehicle = Player_LocalVehicle(); vehicle && vehicle->lifeState > 1 && Touches(*vehicle, *this)) {
    ObjectPlayer* player = Player_Hooks.first();
    // When GiveItem refuses, nothing is marked and the pickup is drawn as usual, to be tried again
    // on the next Draw.
    if (player && player->GiveItem(kind, amount)) {
      Sparkle();
      if (!session) {
        World_Services.markPickupTaken(index);
        Kill();
        return;
      }
      // On the host this is the moment of return; on a client it limits the wait for the host's
      // answer. With 200 ticks at 50 Hz that is 4 s.
      respawnTick = now + RespawnDelay(kind);
      if (!NetIsHost) {
        awaiting = 1;
        SendTaken(index);
      } else {
        World_Services.markPickupTaken(index);
        if (!RespawnOn()) Kill();
      }
      return;
    }
  }
  // Out of the draw list the pickup can't be collected either, as the touch test above runs only
  // in Draw.
  if (graphicId == kNoGraphic) {
    SetInDrawList(false);
    return;
  }
  uint8_t light[4];
  LightColour(now, light);
  if (!Upright(kind) && kind != kBonusKind) {
    Particle_SpawnSplashOrDust(position, {0, -32, 0}, *GetTransform(), 200);
  }
  // The pulse lights the pickup alone: what is drawn after it (the ground's
  // furniture keeps the light it finds) gets the light back.
  uint8_t kept[4];
  std::copy(CurrentViewState.lightColour, CurrentViewState.lightColour + 4, kept);
  const FloatVector keptDirection = ViewLightDirection;
  View_SetLight(ViewLightDirection, light);
  ObjectValueSource source(this);
  ModelDrawItem item{&source, {{position.x, position.y, position.z}, *GetTransform()}, static_cast<int16_t>(graphicId)};
  Model_DrawGraphic(view, item);
  View_SetLight(keptDirection, kept);
}

void Pickup::LightColour(uint32_t ticks, uint8_t out[4]) const {
  // p = 128 + floor(62 sin(200 x ticks)), the sine in 1.15.
  const int32_t sine = SineTable_Lookup(static_cast<int32_t>((200u * ticks) & 0xFFFF));
  // p stays within 62 of 128, so both p and 255 - p fit a byte without clamping.
  const int32_t p = 128 + ((62 * sine) >> 15);
  out[3] = CurrentShade[3];
  if (Upright(kind)) {
    out[0] = out[1] = out[2] = 128;
    out[16 - kind] = static_cast<uint8_t>(p);
  } else {
    out[0] = static_cast<uint8_t>(p);
    out[1] = out[2] = static_cast<uint8_t>(255 - p);
  }
}

// The base version is left out on purpose of numbering: a dropped item takes no number, and it
// needs the update list on every machine to run down its life.
void ExpiringPickup::OnCreated() { SetInUpdateList(true); }

void ExpiringPickup::Update(uint32_t dt) {
  // Capping dt keeps the cast positive; a huge step then ends the life instead of lengthening it.
  life -= static_cast<int32_t>(std::min<uint32_t>(dt, 0x7FFFFFFF));
  if (life < 0) Kill();
}

Pickup* Pickup_Spawn(uint32_t item, uint32_t amount, const ShortVector& position) {
  const auto kind = static_cast<uint16_t>(item);
  const int16_t at[3] = {position.x, position.y, position.z};
  // The -1 keeps the pickup out of the level's numbering, so collecting it leaves the numbers of
  // the level's own pickups alone.
  GameObject* made = ObjectFactory_Create(kind == 131 ? kPickupTemplate131 : kPickupTemplate, nullptr, at, nullptr, -1,
                                          kCreateLocal, NoObjectHandle);
  auto* pickup = dynamic_cast<Pickup*>(made);
  if (!pickup) {
    // A template of another class makes no pickup.
    if (made) made->Kill();
    return nullptr;
  }
  pickup->SetKind(kind);
  pickup->amount = static_cast<uint16_t>(amount);
  // SetKind must come first, since its raise counts in this test. Kind 4 asked for at height 0
  // over ground at 20 stands at 100, is not below the ground, and ends at 164.
  if (pickup->position.y < Landscape_GetHeight(Landscape_CurrentMap(), pickup->position.x, pickup->position.z))
    pickup->PlaceOnGround();
  if (kind != kBonusKind && !Upright(kind)) pickup->position.y = Wrap16(int32_t(pickup->position.y) + 64);
  return pickup;
}

bool PickupSpawner::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 16:
      itemOffset = static_cast<int8_t>(value.U8());
      return true;
    case 17:
      count = static_cast<int8_t>(value.U8());
      return true;
    case 18:
      seconds = static_cast<int8_t>(value.U8());
      return true;
    case 19:
      repeat = value.U8();
      return true;
    default:
      return key < 16 && DynamicObject::SetProperty(key, value);
  }
}

void PickupSpawner::Update(uint32_t dt) {
  const uint32_t interval = static_cast<uint32_t>(static_cast<int32_t>(seconds)) * 1000000u;
  if (timer > dt) {
    timer -= dt;
    return;
  }
  // A timer of 0 means nothing is due: a spawner without repeat retires here, one with repeat
  // loads its first interval. With seconds at 0 the timer never leaves 0 and nothing is dropped.
  if (timer == 0) {
    if (!repeat)
      SetInUpdateList(false);
    else
      timer = interval;
    return;
  }
  // A positive count goes down by one a drop. A negative one is used up at once: -3 gives n = -3,
  // the count becomes 0 and a single pickup is dropped.
  const int8_t n = count > 0 ? 1 : count < 0 ? count : 0;
  count = static_cast<int8_t>(count - n);
  if (n != 0) {
    const int32_t dx = (FixMath_Random() & 0x3FF) - 512, dz = (FixMath_Random() & 0x3FF) - 512;
    const ShortVector at{Wrap16(int32_t(position.x) + dx), position.y, Wrap16(int32_t(position.z) + dz)};
    Pickup_Spawn(static_cast<uint32_t>(itemOffset + 13), 1, at);
    if (count == 0) SetInUpdateList(false);
  }
  // Without repeat the timer is left at 0, so the next Update stops the spawner even with pickups
  // left; another signal 15 then drops the next one.
  timer = repeat ? interval : 0;
}

int32_t PickupSpawner::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  if (code != kSignalStartSpawner) return 0;
  // A spawner already running keeps its timer, so repeated signals don't put off the drop.
  if (!(flags & kFlagInUpdateList) && count != 0) {
    timer = static_cast<uint32_t>(static_cast<int32_t>(seconds)) * 1000000u;
    SetInUpdateList(true);
  }
  return (flags & kFlagInUpdateList) ? itemOffset : 0;
}
