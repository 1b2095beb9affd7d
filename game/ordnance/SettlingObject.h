// Loose bodies that fall and come to rest (object type 20), and the lamp
// that vehicles carry (type 73). A body that has not moved for half a second
// goes to sleep: it stops integrating its motion, and the landscape no
// longer collides it, until something moves it, gives it a velocity or, when
// it was set to, damages it.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kSettlingObjectType = 20;
inline constexpr uint32_t kCarryableLightType = 73;

// How long a still body waits before it sleeps, in µs.
inline constexpr uint32_t kSettleTime = 500000;
// Flag 26: asleep (the landscape skips it while it is set).
inline constexpr uint32_t kFlagAsleep = kFlagNoLandscape;
// Flag 18 on the object that carries a lamp.
inline constexpr uint32_t kFlagCarriesLight = 1u << 18;

class SettlingObject : public DynamicObject {
 public:
  // The settling step: the rest test, its own damping of the velocity, then
  // gravity and the move.
  void Update(uint32_t dt) override;

  ShortVector lastPosition{0, 0, 0};
  uint32_t restTimer = 0;

 protected:
  enum class Rest {
    kAsleep,  // nothing more happens this step
    kStill,   // not moving, not yet asleep: integrate
    kMoving,  // a velocity but no move since the last step
    kMoved,   // moved since the last step
  };
  // The rest test of both steps: the timer, sleeping and waking. When the
  // body moved, travelled gets the move.
  Rest TestRest(uint32_t dt, ShortVector& travelled);
  // Wakes a resting or sleeping body: the timer 0, flags 21, 22 and 26 off.
  void Wake();
};

class CarryableLight final : public SettlingObject {
 public:
  // The colour cycle (one turn in 2^21 µs) lights the ground around it.
  void DrawPass() override;
  // On taking, the taker becomes the holder; on letting go, the holder
  // loses flag 18 and is forgotten.
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;
  // Marks the carrier with flag 18 every frame it carries the lamp.
  bool UpdateCarried(DynamicObject* carrier, uint32_t dt) override;
  // The holder loses flag 18; the lamp goes.
  void Die(ObjectHandle) override;

  // The colour of a phase: three signed bytes, red lowest, each the sine of
  // its third of the turn shifted right by shift (the lamp's own 10; the
  // vehicle carrying one shows it at 12, dimmer).
  static uint32_t ColourAt(uint32_t phase, int shift = 10);

  ObjectHandle holder = NoObjectHandle;
  uint32_t colourPhase = 0;

 private:
  void ReleaseHolder();
};

// Types 20 and 73; it opens nothing of its own.
DECLARE_MODULE(SettlingObjectModule);
