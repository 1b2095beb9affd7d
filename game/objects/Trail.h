// The trail (object type 67): a fading ribbon of points that a moving object
// leaves behind while it feeds it, and that shrinks away once abandoned.
//
// A trail deletes itself when it runs out, whoever made it, so owners keep
// its handle, not a pointer, and resolve it with Trail_FromHandle each
// frame: a trail that has gone resolves to null.
#pragma once

#include <cstdint>

#include "game/objects/GameObject.h"
#include "game/objects/Objtable.h"

inline constexpr uint32_t kTrailType = 67;

class Trail : public GameObject {
 public:
  Trail();
  ~Trail() override;

  // Adds the owner's newest point dt µs after the last one.
  void AddPoint(uint32_t dt, const ShortVector& point);
  // Lets the trail go: it fades out by itself.
  void Detach();

  // The trail's own handle (trails are not physical objects: no other
  // object's handle ever resolves to a trail, nor a trail's to another).
  ObjectHandle handle = NoObjectHandle;
  ObjectHandle owner = NoObjectHandle;
};

// A trail from Creature record 4 for the owner, or null.
Trail* Trail_Create(ObjectHandle owner);
// The live trail of the handle, or null (none, gone, or not a trail's).
Trail* Trail_FromHandle(ObjectHandle handle);
