// The control record: what the player's input asks of the object it
// drives this frame. The player room fills it; objects that a player can
// pilot (the camera, the vehicle, guided ordnance) read it.
#pragma once

#include <cstdint>

// What the driven object reads of the player's input each frame. The
// object clears the one-shot requests it has handled. 68 bytes: the tail
// after the reset request carries nothing.
struct ControlRecord {
  uint8_t analogue;         // the joystick was read as analogue axes
  int32_t axisX;            // -65536..65536
  int32_t axisY;            // -65536..65536
  int32_t axis3;            // unclamped
  int32_t steer;            // held left minus held right (µs this frame)
  int32_t thrust;           // held down minus held up
  int32_t lift;             // held lift up minus lift down
  int32_t buttonA;          // held time
  int32_t buttonB;          // held time
  int32_t primarySelect;    // 0 none, +1 next, -1 previous, k >= 2 weapon k - 2
  int32_t secondarySelect;  // the same for the extra weapons
  int32_t cycleStep;        // +1 or -1
  int32_t vehicleForm;      // -1 or 1..6 requested
  uint8_t hold;             // 2 while held
  uint8_t doubleTap;        // after a double tap of button B
  uint8_t lifting;          // lift > 0 (0 during a control lockout)
  uint8_t flag1, flag2, flag3;
  uint8_t menuOpen;  // the player's menu panel is open
  uint8_t flag4;
  uint8_t held1, held2;
  uint8_t resetRequest;  // cleared at the end of every frame
  uint8_t tail[5];

  // Every field zero (the tail aside).
  bool IsEmpty() const;
};
static_assert(sizeof(ControlRecord) == 68);
