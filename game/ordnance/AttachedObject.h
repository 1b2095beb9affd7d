// Two objects of the level logic. The proxy body (object type 66) stands in
// for an object that someone else moves about (a carrier's dropped member, a
// dying creature's body): the object leaves the world's lists and is drawn
// at the proxy, which moves in its place and keeps to the ground; once it
// has been still for half a second (or six seconds have passed) the proxy
// goes and puts the object back, awake, where it stood. The projectile
// block zone (type 74) is an oriented box that destroys every projectile
// inside it, outlined by sprites running round it; signals 7 and 8 count
// it on and off, and once counted back to 0 it removes itself.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kAttachedObjectType = 66;
inline constexpr uint32_t kProjectileBlockZoneType = 74;
inline constexpr uint32_t kProxyTemplate = 46;
// A proxy pushed all the time still goes this long after the take, plus the
// half second of stillness.
inline constexpr uint32_t kProxyLongest = 6000000;
inline constexpr uint32_t kProxyStill = 500000;

class AttachedObject final : public DynamicObject {
 public:
  // Without the taken object the proxy goes. The first update takes it
  // (its graphic and flags, out of the lists); later ones follow the
  // ground, carry it along and count how long the proxy stays still.
  void Update(uint32_t dt) override;
  // Draws the taken object where the proxy stands.
  void Draw(RenderView& view) override;
  // The taken object gets its flags back (not the list bits), woken (bit
  // 22), in both lists.
  void OnDestroy() override;
  // Signal 5 with a vector moves the proxy by it; answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;

  uint32_t takenFlags = 0;  // the taken object's flags at the take
  uint32_t time = 0;        // µs since the take; 0 before it
  uint32_t stillTime = 0;   // µs without motion
  ShortVector lastPosition{0, 0, 0};
};

class ProjectileBlockZone final : public DynamicObject {
 public:
  // Keys 16 and 17: the width and depth (halved), 18 the half height; lower
  // keys go to the dynamic object, others are refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // After the dynamic part: u16 at 68 the half height, u32 at 72 the width,
  // u16 at 76 the depth; the scale is the half width until creation.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // The reach (to a corner) and the outline's circle and markers.
  void OnCreated() override;
  // Counted on and back to 0, the zone is destroyed; else every projectile
  // within the box is.
  void Update(uint32_t dt) override;
  // The outline: the markers on the box's circle pressed onto the box.
  void Draw(RenderView& view) override;
  // 7 switches it on and counts up, 8 counts down; answers 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;

  // Whether the point lies inside the box, in the zone's axes.
  bool Contains(const ShortVector& point) const;

  uint32_t radiusSquared = 0;
  uint32_t markerPhase = 0;
  uint32_t markerRadius = 0;
  int32_t markerCount = 0;
  uint8_t switchedOn = 0;
  int32_t switchCounter = 0;
  int16_t halfHeight = 0;
  int16_t halfWidth = 0;  // x
  int16_t halfDepth = 0;  // z
};

// A proxy for the object from Creature record 46 at its position, no
// owner: it copies the object's controller and side, takes the object as
// its parent and runs its take at once. Nothing without an object or the
// record.
void AttachedObject_AttachTo(DynamicObject* object);

DECLARE_MODULE(AttachedObjectModule);
