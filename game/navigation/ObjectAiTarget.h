// The game core's target on a world object, followed by its handle: the
// camera follows through one. It re-reads the object at each Refresh; the
// position it reports moves with the object only while "Auto Aim" is on.
#pragma once

#include "game/objects/AiTarget.h"

class ObjectAiTarget final : public AiTarget {
 public:
  // With a point, the reported position is that point and the position
  // waits for the first Refresh; without one, both are the object's
  // position raised by its aim height (when it exists).
  explicit ObjectAiTarget(ObjectHandle handle, const ShortVector* point = nullptr);

  AiTarget* Clone() override;
  const ShortVector& GetVelocity() override { return velocity; }
  // The object's own transform, the identity when it is gone.
  const Matrix* GetTransform() override;
  DynamicObject* GetObject() override;
  // The object's life state, 0 when it is gone.
  int32_t Refresh() override;
  const ShortVector& GetPosition() override { return reportedPosition; }
  // Aims at the object (none for null): the reported position is its
  // position with y raised by a quarter of its scale. Always true.
  bool Retarget(DynamicObject* object) override;

  ShortVector reportedPosition{0, 0, 0};
  ShortVector velocity{0, 0, 0};
};
