// The trail (object type 67): a fading ribbon of points that a moving object
// leaves behind while it feeds it, and that shrinks away once abandoned.
//
// A trail deletes itself when it runs out, whoever made it, so owners keep
// its handle, not a pointer, and resolve it with Trail_FromHandle each
// frame: a trail that has gone (or is dying) resolves to null.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/GameObject.h"
#include "game/objects/Objtable.h"

inline constexpr uint32_t kTrailType = 67;
inline constexpr uint16_t kTrailTemplate = 4;
// Graphics of the ribbon by kind: 0 an ordinary trail, 1 a strike's.
inline constexpr int16_t kTrailGraphic = 669, kStrikeTrailGraphic = 907, kOtherTrailGraphic = 1;

struct TrailPoint {
  ShortVector position;
  uint16_t length;  // of the segment to the next older point
};

class Trail : public GameObject {
 public:
  Trail();
  ~Trail() override;

  // Adds the owner's newest point dt µs after the last one: within 200 of
  // the newest fixed point the head moves; beyond, a new point is fixed,
  // and a kind-0 trail jumping more than 750 leaves its old ribbon behind as
  // a trail of its own. Runs Update at once.
  void AddPoint(uint32_t dt, const ShortVector& point);
  // Lets the trail go: it fades out by itself.
  void Detach();
  // Shrinks the tail toward the target length; an abandoned trail (no new
  // point for two updates) shrinks at 200 or more and goes below 400.
  void Update(uint32_t dt) override;
  // One shaded quad per segment, fading and narrowing toward the tail.
  void Draw(RenderView& view) override;

  // The trail's own handle (trails are not physical objects: no other
  // object's handle ever resolves to a trail, nor a trail's to another).
  ObjectHandle handle = NoObjectHandle;
  uint16_t minimumSpeed = 150;
  uint16_t targetLength = 3500;    // 0 once abandoned
  uint16_t kind = 0;               // 0 splits on jumps; 1 a strike's, never
  uint16_t fresh = 2;              // updates left before it counts as abandoned
  uint32_t shrinkSpeed = 250;      // units per 2^20 µs
  std::vector<TrailPoint> points;  // the oldest first, the newest (the head) last
  ObjectHandle owner = NoObjectHandle;
  uint32_t total = 0;  // the segments' lengths summed

 private:
  void Die();
  void StartAt(const ShortVector& p);
};

// A trail from Creature record 4 for the owner, or null.
Trail* Trail_Create(ObjectHandle owner);
// The live trail of the handle, or null (none, gone, or not a trail's).
Trail* Trail_FromHandle(ObjectHandle handle);
