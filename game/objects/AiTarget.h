// The targets creatures and the camera steer at: a small owned object that
// says where something is, how it moves and whether it is still there. The
// root holds the fields every target class shares and answers as a fixed
// place does; the classes below it override what they know.
#pragma once

#include <cstdint>

#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

class DynamicObject;
class GameObject;

// Kinds of the target classes.
inline constexpr uint32_t kAiTargetObject = 2;
inline constexpr uint32_t kAiTargetPosition = 4;
inline constexpr uint32_t kAiTargetPoint = 8;
inline constexpr uint32_t kAiTargetPathNode = 16;

class AiTarget {
 public:
  AiTarget(ObjectHandle handle, const ShortVector& position, uint32_t kind)
      : handle(handle), position(position), kind(kind) {}
  AiTarget(const AiTarget&) = delete;
  AiTarget& operator=(const AiTarget&) = delete;

  // Destroys the target; frees it when bit 0 of flags is set.
  virtual void Delete(uint32_t flags);
  virtual AiTarget* Clone() = 0;
  // A shared zero vector.
  virtual const ShortVector& GetVelocity();
  // The shared identity transform.
  virtual const Matrix* GetTransform();
  virtual DynamicObject* GetObject() { return nullptr; }
  // The object a pointer target holds (a path node is no dynamic object).
  virtual GameObject* GetCachedObject() { return nullptr; }
  // The life state of what is aimed at; a place is always there (4).
  virtual int32_t Refresh() { return 4; }
  virtual const ShortVector& GetPosition() { return position; }
  virtual bool Retarget(DynamicObject*) { return false; }
  virtual bool Attach(DynamicObject*) { return false; }

  ObjectHandle handle;  // none for a point
  ShortVector position;
  uint32_t kind;

 protected:
  virtual ~AiTarget() = default;
};

// Deletes a target through its Delete with the free bit; null is ignored.
inline void AiTarget_Delete(AiTarget* target) {
  if (target) target->Delete(1);
}

// The plain fixed point creatures move to (to flee to, to wander to, to land
// on), the vehicle's lock on a point of the ground and where a strike lands:
// kind 8, no object, no velocity, no orientation. Its owner moves it by
// writing its position.
class PointAiTarget final : public AiTarget {
 public:
  explicit PointAiTarget(const ShortVector& position) : AiTarget(NoObjectHandle, position, kAiTargetPoint) {}

  // An independent point at the same place.
  AiTarget* Clone() override;
};
