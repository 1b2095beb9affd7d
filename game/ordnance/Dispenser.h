// The dispenser (object type 23): a physical object holding a count of
// objects of one kind up to a maximum. It releases them near itself (into a
// collecting vehicle's hold when there is room), takes deliveries, is held
// on by signals 7 and 8, and dies slowly: smoke, then an explosion that
// leaves a wreck standing. The item station, the exit gate and the other
// level machines build on it.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"

struct SoundEffect;

inline constexpr uint32_t kDispenserType = 23;
// What a dispenser releases, and its wreck when none is set.
inline constexpr int16_t kDispenserReleaseTemplate = 2;
inline constexpr uint16_t kDispenserWreckGraphic = 70;

class Dispenser : public DynamicObject {
 public:
  // Stops its looping sound.
  ~Dispenser() override;

  // Keys 16 maximum (i8), 17 quick wreck, 18 fill, 19 wreck graphic, 20
  // release offset; lower keys to the dynamic object, higher ones refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The maximum (u32 at 68) and the release offset (three i16 at 72).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // A dispenser the level records as destroyed was filled: full, side 2.
  void OnActivate() override;
  // 7 and 8 count the hold up and down; always 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // Recorded destroyed, the ground scorched, the wreck timer started; the
  // object stays.
  void Die(ObjectHandle attacker) override;
  // The damage flash, then the dynamic object's damage.
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override;
  // One byte: the count in the high four bits, the maximum in the low four.
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  void ReadNetExtra(const uint8_t* data, int32_t length) override;
  Dispenser* AsDispenser() override { return this; }

  // The free room: never below 0, and 0 for an other object of another side
  // when the dispenser has one.
  virtual int32_t RoomFor(const DynamicObject* other) const;
  // Takes a delivered object in (it is killed); false for a ghost on
  // either side, no object, or no room.
  virtual bool Absorb(DynamicObject* object);

  // Count += delta within 0..maximum; a non-zero delta marks the class data.
  void AddCount(int32_t delta);
  // Up to n objects of Creature 2 at the release point, handed to the
  // vehicle when its hold has a free entry; how many were made. Nothing on
  // a ghost or from an empty dispenser.
  int32_t Release(int32_t n, DynamicObject* vehicle);

  uint8_t landingSite = 1;
  int32_t maximum = 0;
  int32_t count = 0;
  uint16_t wreckGraphic = kNoGraphic;
  ShortVector releaseOffset{0, 0, 0};
  int8_t switchCounter = 0;
  uint8_t switchSeen = 0;
  uint8_t quickWreck = 0;
  uint32_t wreckTimer = 0;  // microseconds from death to the explosion; 0 not dying
  SoundEffect* sound = nullptr;

 private:
  void ClampCount();
  // Neutral while empty.
  void NeutralWhenEmpty();
  void Explode();
};
