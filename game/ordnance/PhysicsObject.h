// Bodies that roll and bounce (object type 59): barrels, the ball of the
// ball game; and the fuse bomb (type 82), one that bursts after five
// seconds. A body turns as a rolling ball and throws dust while it is seen,
// hurts what it hits hard enough, and may smoke. Placed ones start asleep
// and wake when damaged.
#pragma once

#include <cstdint>

#include "game/ordnance/SettlingObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kPhysicsObjectType = 59;
inline constexpr uint32_t kFuseBombType = 82;

inline constexpr int32_t kImpactThreshold = 320;
inline constexpr uint32_t kFuseTime = 5000000;

class PhysicsObject : public SettlingObject {
 public:
  // Keys below 16 go to the dynamic object; 16 (u8) non-zero wakes it, 17
  // (u8) zero turns impact damage on and non-zero off, 18 (u8) makes any
  // speed count, 19 (u8) makes it smoke. Other keys are refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Placed asleep, to wake when damaged (flags 21 and 26).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Raised by its scale; that is where it last was.
  void OnCreated() override;
  // The settling test with the game core's drag in place of its own, the
  // smoke, and the roll of a body that moved while seen.
  void Update(uint32_t dt) override;
  // The orientation goes out with the first record.
  void OnNetStart() override;
  // A body seen rolling fast throws dirt, or splashes in water.
  void CollideLandscape(const LandscapeContact& contact) override;
  // The impact damage to what it hit.
  void OnCollide(DynamicObject* other, const ShortVector& v, const ShortVector&) override;

  // Closing speeds up to this do nothing: 320, or 0 when any speed counts.
  int64_t ImpactThreshold() const;
  // The damage amount of a hit at the closing speed s:
  // (mass x ((sqrt(e) x e) >> 4)) >> 6 for the excess e over the threshold,
  // at most 32767.
  int16_t ImpactDamage(int64_t s) const;

  uint8_t impactDamage = 1;
  uint8_t damageAtAnySpeed = 0;
  uint8_t smoking = 0;

 protected:
  // The physics step.
  void Step(uint32_t dt);

 private:
  void Roll(const ShortVector& travelled);
};

class FuseBomb final : public PhysicsObject {
 public:
  // The fuse runs down; when it is out, a burst, sound 9, and the bomb goes.
  void Update(uint32_t dt) override;

  uint32_t fuse = kFuseTime;
};

// Type 59; over the settling objects' module.
DECLARE_MODULE(PhysicsObjectModule);
