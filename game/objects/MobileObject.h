// The mobile object and its creature part, as far as the object system
// calls them: alerts, escort requests, the news of a damaged target and the
// wake delay. The classes themselves come with the creatures.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/objects/DynamicObject.h"

class AiTarget;

class Creature {
 public:
  // Wakes the creature and records the alert.
  virtual bool Alert(ObjectHandle source, int32_t level, int32_t flags) = 0;
  // Asks the creature to guard the object.
  virtual void RequestEscort(ObjectHandle object) = 0;
  // The creature's attack hurt the object.
  virtual void OnDamagedTarget(DynamicObject* object) = 0;

 protected:
  ~Creature() = default;
};

// Object types 7 and 33 are plain mobile objects. Of its own fields this
// holds the wake delay, and of its level properties the one that sets it:
// enough for a level to place dormant objects and for the attract mode to
// wake them.
class MobileObject : public DynamicObject {
 public:
  // Dormant flags: bits 21 and 26 from the wake-delay property, 22 besides.
  static constexpr uint32_t kDormantFlags = (1u << 21) | (1u << 22) | (1u << 26);

  MobileObject* AsMobileObject() override { return this; }
  // The creature part, or null.
  virtual Creature* AsCreature() { return nullptr; }
  // What the object aims at, or null; the classes that aim hold their own.
  virtual AiTarget* GetAiTarget() { return nullptr; }
  // Kind 2 is point a of the model's table (operand 0) taken as mount b
  // (operand 1) of the object's weapon bank; the others as the dynamic
  // object gives them.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint8_t kind, const uint16_t* operands) override;

  // Property 18 (u32 seconds) stores its negation, and a non-zero one
  // leaves the object dormant until woken.
  bool SetProperty(uint32_t key, ByteReader& value) override {
    if (key != 18) return DynamicObject::SetProperty(key, value);
    const uint32_t seconds = value.U32();
    wakeDelay = static_cast<int32_t>(0u - seconds);
    if (seconds != 0) flags |= (1u << 21) | (1u << 26);
    return true;
  }
  // A negative delay (minus the seconds the property gave) becomes that many
  // milliseconds, now counted in microseconds; the dormant flags clear. A
  // delay too long for the i32 is held at its largest.
  void Wake() {
    if (wakeDelay < 0) wakeDelay = static_cast<int32_t>(std::min<int64_t>(-int64_t(wakeDelay) * 1000, INT32_MAX));
    flags &= ~kDormantFlags;
  }

  // < 0: dormant, minus the seconds of the property; > 0: microseconds left
  // before the object thinks; 0: awake.
  int32_t wakeDelay = 0;
};
