/*
 * Gives the answers of a target that stands still, and handles its destruction.
 */
#include "game/objects/AiTarget.h"

namespace {
constexpr ShortVector kZeroVelocity{0, 0, 0};
}  // namespace

// Without bit 0 only the destructor runs and the memory stays with the caller.
void AiTarget::Delete(uint32_t flags) {
  if (flags & 1) {
    delete this;
  } else {
    this->~AiTarget();
  }
}

const ShortVector& AiTarget::GetVelocity() { return kZeroVelocity; }

const Matrix* AiTarget::GetTransform() { return &IdentityMatrix; }

AiTarget* PointAiTarget::Clone() { return new PointAiTarget(position); }
