// The player's vehicle as far as the object system and the camera ask it:
// who hit it last and when (read when it dies in a network game to name the
// killer), its view toggle, the camera's goals and aim view, and the objects
// it collects. The vehicle itself comes with the player vehicle's subsystem.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/DynamicObject.h"
#include "game/world/Camera.h"

class PlayerVehicle : public DynamicObject {
 public:
  PlayerVehicle* AsPlayerVehicle() override { return this; }

  // The chase view's goals: the eye 400 behind the vehicle (more with
  // forward speed, at most 1000), the look point 400 ahead, both along the
  // horizontal forward direction; only x and z are set.
  void ComputeCameraTarget(CameraFollow& eyeFollow, CameraFollow& lookFollow) {
    const FloatVector& f = matrix.row[2];
    FloatVector h;
    h.SetNormalised(static_cast<int16_t>(f.x * 4096.0f), 0, static_cast<int16_t>(f.z * 4096.0f));
    const int32_t speed = static_cast<int32_t>(velocity.x * f.x + velocity.y * f.y + velocity.z * f.z);
    int32_t back = -400 - speed / 5;
    if (back < -1000) back = -1000;
    auto along = [&](int32_t d) {
      return ShortVector{static_cast<int16_t>(position.x + static_cast<int32_t>(float(d) * h.x)), position.y,
                         static_cast<int16_t>(position.z + static_cast<int32_t>(float(d) * h.z))};
    };
    Camera_SetTargetSpan(eyeFollow, along(back), velocity);
    Camera_SetTargetSpan(lookFollow, along(400), velocity);
  }
  // The aim view: the vehicle's position raised by 50, in the vehicle's own
  // axes (its aiming angles are the vehicle subsystem's).
  void GetViewPlacement(ShortVector& point, Matrix& out) const {
    point = {position.x, static_cast<int16_t>(position.y + 50), position.z};
    out = matrix;
  }

  ObjectHandle lastHitter = NoObjectHandle;
  uint32_t lastHitTick = 0;  // GameClock ticks
  // Set by the view input action: the camera uses the aim view.
  uint8_t viewToggle = 0;
  // Takes the object on board while a place is free (false when full);
  // what it collected is kept in order.
  static constexpr size_t kHeldCapacity = 3;
  bool CollectObject(DynamicObject* object) {
    if (!object || collected.size() >= kHeldCapacity) return false;
    collected.push_back(object);
    return true;
  }
  std::vector<DynamicObject*> collected;
};
