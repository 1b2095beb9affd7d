// The game core's target on a fixed point (kind 4): always there, never
// moving, no object. It stands at its point and reports its look-at point.
#pragma once

#include "game/objects/AiTarget.h"

class PositionAiTarget final : public AiTarget {
 public:
  // Without a look-at point it reports the point itself.
  explicit PositionAiTarget(const ShortVector& point, const ShortVector* lookAt = nullptr);

  AiTarget* Clone() override;
  const ShortVector& GetPosition() override { return reportedPosition; }

  ShortVector reportedPosition;
};
