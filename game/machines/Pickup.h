// The pickups: items lying in the world that the local player's vehicle
// collects by touching them (collected in their Draw), each numbered in the
// level's taken-pickup set so that a taken pickup stays gone on the next
// visit; in a network session the set is shared and pickups come back
// after a while. The expiring pickup (a dropped item) goes after 10 s; the
// pickup spawner drops pickups of one kind around itself on a timer that
// signal 15 starts.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "game/objects/GameObject.h"
#include "kit/core/Math3D.h"

inline constexpr uint32_t kPickupType = 14, kPickupSpawnerType = 53, kExpiringPickupType = 89;
// The templates pickups are made from: 10 for kind 131, 9 for any other.
inline constexpr int16_t kPickupTemplate = 9, kPickupTemplate131 = 10;
// The taken-pickup set's size: numbers from it on are never taken.
inline constexpr int32_t kPickupSetSize = 128;
// 50 Hz ticks a collected pickup of a session stays hidden: kind 119's, any
// other kind's.
inline constexpr uint32_t kPickupRespawnTicks119 = 30, kPickupRespawnTicks = 200;

class Pickup : public GraphicObject {
 public:
  // A pickup of kind 7 counts as a bonus gone, whatever removes it.
  ~Pickup() override;

  // Keys below 3 the graphic object's; 3 the kind (u16, through SetKind; a
  // kind without a graphic of its own is refused outside sessions); 4 the
  // amount (u16); others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // 1 the kind; any other channel answers its own number.
  int16_t GetAttribute(uint32_t channel) override;
  // A pickup of the level record takes the next number; one already taken
  // goes at once. Only a session's host keeps pickups in the update list.
  void OnCreated() override;
  // The host's respawn.
  void Update(uint32_t dt) override;
  // The session's hiding and return, collection by the local vehicle, then
  // the model under its pulsing light.
  void Draw(RenderView& view) override;
  // The shared spin; kinds 14 to 16 stand upright.
  const Matrix* GetTransform() override;

  // The kind and its graphic (marked for sending); kinds 4 and 26 rise by
  // 100. False for a kind without a graphic of its own outside a session
  // (the kind is set all the same).
  bool SetKind(uint16_t newKind);
  // The pulsing light at the 50 Hz tick: kinds 14 to 16 pulse on one
  // channel (16 the first, 15 the second, 14 the third) over 128 on the
  // others; any other kind is (p, 255 - p, 255 - p).
  void LightColour(uint32_t ticks, uint8_t out[4]) const;
  // The sprite and the two sounds of a collection or a return.
  void Sparkle();

  uint16_t kind = 0;
  uint16_t amount = 1;
  // The number in the level's taken-pickup set; -1 for pickups not of the
  // level record, which the set never holds.
  int32_t index = -1;
  // The 50 Hz tick at which a hidden pickup returns; 1 hides a client's.
  uint32_t respawnTick = 0;
  // A client reported the pickup taken and waits for the host to agree.
  uint8_t awaiting = 0;
};

// A dropped item: gone after 10 s.
class ExpiringPickup : public Pickup {
 public:
  void OnCreated() override;
  void Update(uint32_t dt) override;

  int32_t life = 10000000;
};

// The pickup number of an object: -1 for an object that is no pickup.
inline int32_t Pickup_NumberOf(GameObject* object) {
  auto* p = dynamic_cast<Pickup*>(object);
  return p ? p->index : -1;
}

// The next pickup number; the level start sets it to 0.
extern int32_t PickupCounter;

// The shared turning of the pickups: its angle (65536 a turn) and the
// rotation about the vertical axis it makes.
struct PickupSpin {
  int32_t angle;
  Matrix matrix;
};
extern PickupSpin PickupSpinMatrix;

// Turns the shared spin by dt >> 6 (dt in microseconds), once a level tick.
void Pickup_AdvanceSpin(int32_t step);

// A pickup of the item kind and amount at the position, not of the level
// record: put on the ground when below it, then raised by 64 but for kinds
// 7 and 14 to 16. Null when none could be made.
Pickup* Pickup_Spawn(uint32_t item, uint32_t amount, const ShortVector& position);

// Drops pickups of kind offset + 13 at random points within 512 of itself,
// one every interval, once signal 15 has started it.
class PickupSpawner : public DynamicObject {
 public:
  PickupSpawner* AsPickupSpawner() override { return this; }
  // 16 the offset, 17 the count, 18 the seconds (all i8), 19 repeat (u8);
  // lower keys the dynamic object's, higher refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Update(uint32_t dt) override;
  // Signal 15 starts a spawner with pickups left; it answers its offset
  // while it runs, 0 otherwise and for any other code.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;

  int8_t itemOffset = 0;
  int8_t count = 0;
  int8_t seconds = 0;
  uint8_t repeat = 0;
  uint32_t timer = 0;
};
