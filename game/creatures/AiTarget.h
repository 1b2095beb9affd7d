// The plain fixed point creatures move to (to flee to, to wander to, to land
// on) and the vehicle's lock on a point of the ground: kind 8, no object, no
// velocity, no orientation. Its owner moves it by writing its position.
#pragma once

#include "game/objects/AiTarget.h"

class PointAiTarget final : public AiTarget {
 public:
  explicit PointAiTarget(const ShortVector& position) : AiTarget(NoObjectHandle, position, kAiTargetPoint) {}

  // An independent point at the same place.
  AiTarget* Clone() override;
};
