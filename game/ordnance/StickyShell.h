// The sticky shell (object type 27): a shell that sticks to the first
// object of another side it touches, rides with it and waits to be set
// off; it never runs out on its own. A peer learns where it sits from its
// class data.
#pragma once

#include <cstdint>

#include "game/ordnance/Shell.h"

inline constexpr uint32_t kStickyShellType = 27;

class StickyShell final : public Shell {
 public:
  StickyShell() = default;
  // Tells its owner (signal 18), found by handle: a freed owner is not.
  ~StickyShell() override;

  void Update(uint32_t dt) override;
  // Stuck: drawn on the carrier's surface, pointing outwards.
  void Draw(RenderView& view) override;
  // The owner while young, as any projectile; its own side: collided
  // normally; anything else: it sticks there.
  bool OnContact(DynamicObject* other) override;
  // What it does not stick to it bounces off: contact never sets it off.
  void OnCollide(DynamicObject*, const ShortVector&, const ShortVector&) override {}
  // Nothing while loose; stuck, 10 bytes: the carrier's handle and the
  // local offset (-1 without the room).
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  // 0 bytes: loose; 10 or more: stuck as written; a short record changes
  // nothing.
  void ReadNetExtra(const uint8_t* data, int32_t length) override;

  void StickTo(DynamicObject* other);
  bool Stuck() const { return carrier != NoObjectHandle; }

  ObjectHandle carrier = NoObjectHandle;
  ShortVector localOffset{0, 0, 0};  // in the carrier's own axes
};
