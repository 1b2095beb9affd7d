// What an AI target is as the world's hits and the camera read it: its kind
// (2 an object, 4 a piece of furniture, else a point on the ground), its
// position and, for kind 2, the object's handle. The other kinds and the
// targets' tracking come with the sides and targets.
#pragma once

#include <cstdint>

#include "game/Common/Objtable.h"
#include "kit/core/Math3D.h"

class DynamicObject;

inline constexpr int32_t kAiTargetObject = 2;
inline constexpr int32_t kAiTargetFurniture = 4;

struct AiTarget {
  int32_t kind = 0;
  ShortVector position{0, 0, 0};
  ObjectHandle handle = NoObjectHandle;

  // The object of a kind-2 target while its handle resolves, else null.
  DynamicObject* Object() const;
};

// A target on the object, at its position.
AiTarget ObjectAiTarget(DynamicObject* object);
