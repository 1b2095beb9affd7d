// The root of the target objects: a small owned object that says where
// something is, how it moves and whether it is still there. The root
// answers for a fixed place: no velocity, the identity transform, no
// object, always there (4), its stored position; it neither retargets nor
// attaches.
#pragma once

#include <cstdint>

#include "game/Common/GameObject.h"
#include "game/Common/Objtable.h"
#include "kit/core/Math3D.h"

class AiTarget {
 public:
  AiTarget() = default;
  AiTarget(ObjectHandle handle, ShortVector position, uint32_t kind)
      : handle(handle), position(position), kind(kind), reportedPosition(position) {}
  virtual ~AiTarget() = default;
  AiTarget(const AiTarget&) = delete;
  AiTarget& operator=(const AiTarget&) = delete;

  virtual AiTarget* Clone() = 0;
  virtual const ShortVector& GetVelocity() {
    static constexpr ShortVector kStill{0, 0, 0};
    return kStill;
  }
  virtual const Matrix* GetTransform() { return &SharedIdentityTransform; }
  virtual GameObject* GetObject() { return nullptr; }
  virtual GameObject* GetCachedObject() { return nullptr; }
  virtual int32_t Refresh() { return 4; }
  virtual const ShortVector& GetPosition() { return position; }
  virtual bool Retarget(ObjectHandle) { return false; }
  virtual bool Attach(GameObject*) { return false; }

  ObjectHandle handle = NoObjectHandle;
  ShortVector position{0, 0, 0};
  uint32_t kind = 0;
  ShortVector reportedPosition{0, 0, 0};
};
