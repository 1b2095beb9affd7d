/*
 * Lets a shell fasten itself to another object and follow it by handle. OnContact decides whether
 * to stick, StickTo stores the carrier and the offset in the carrier's axes, and Draw turns that
 * offset back into a world position each frame. Being stuck is nothing more than carrier holding a
 * handle, which ReadNetExtra can also set on a peer. A carrier that no longer resolves sets
 * detonate, and Update acts on it.
 */
#include "game/ordnance/StickyShell.h"
#include "kit/core/FixMath.h"

#include <algorithm>
#include <cmath>

namespace {}  // namespace

StickyShell::~StickyShell() {
  // The owner's machine reports its own shell; a copy's end tells no one.
  if (!(flags & kFlagGhost)) SignalHandle(parent, 0, 18, 0);
}

// Replaces Shell::Update rather than extending it, so the burning shell's fire blasts do not
// happen here. Raising life to at least 1000 before each step keeps the life step from running it
// out.
void StickyShell::Update(uint32_t dt) {
  if (lifeState == 0) {
    // Gone with after-bursts left, as any shell.
    StepAfterBursts(dt);
    return;
  }
  if (detonate)
    life = 0;
  else
    life = std::max<uint16_t>(life, 1000);
  SmokeAndWarn();
  if (!Stuck()) {
    Fly(dt);
  } else if (DynamicObject* on = GameObject_FromHandle(carrier)) {
    // Only the carrier's middle, good enough between frames; Draw puts the shell on the surface.
    position = on->position;
    // Out of sight while its carrier is held, as the carrier is.
    const bool shown = !(on->flags & kFlagUnderControl);
    if (shown != bool(flags & kFlagInDrawList)) SetInDrawList(shown);
  } else {
    // The check of detonate is already past, so the shell goes off on the following update.
    detonate = 1;
  }
  Projectile::Update(dt);
}

void StickyShell::Draw(RenderView& view) {
  if (Stuck()) {
    if (DynamicObject* on = GameObject_FromHandle(carrier)) {
      ShortVector offset;
      // The inverse of the rotation in StickTo, so the shell turns with its carrier.
      on->matrix.TransposeMulShortVector(offset, localOffset);
      position = {Wrap16(on->position.x + offset.x), Wrap16(on->position.y + offset.y),
                  Wrap16(on->position.z + offset.z)};
      FloatVector up;
      up.SetNormalised(offset.x, offset.y, offset.z);
      // An offset without x lies in the plane of rows 1 and 2, so row 0 is at right angles to it
      // and the cross product has full length.
      const FloatVector& r = localOffset.x == 0 ? on->matrix.row[0] : on->matrix.row[2];
      FloatVector forward{r.y * up.z - r.z * up.y, r.z * up.x - r.x * up.z, r.x * up.y - r.y * up.x};
      const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
      // An offset along the carrier's axis gives no forward: the last
      // orientation stays.
      if (length > 1e-4f) {
        forward = {forward.x / length, forward.y / length, forward.z / length};
        matrix.SetFromAxes(forward, up, 1);
      }
    } else {
      detonate = 1;
    }
  }
  DynamicObject::Draw(view);
}

bool StickyShell::OnContact(DynamicObject* other) {
  if (!other) return false;
  // Tested before the side, or a fresh shell would bounce off its own thrower. From age 500 on the
  // owner is judged by side like any other object.
  if (age < 500 && other->handle == parent) return true;
  if (other->side == side) return false;
  StickTo(other);
  return true;
}

void StickyShell::StickTo(DynamicObject* other) {
  carrier = other->handle;
  // Wrapping keeps the offset short across the edge of the coordinates: 32760 against -32760 gives
  // -16, not 65520.
  const ShortVector relative{Wrap16(position.x - other->position.x), Wrap16(position.y - other->position.y),
                             Wrap16(position.z - other->position.z)};
  other->matrix.MulShortVector(localOffset, relative);
  // Without these flags the stuck shell is out of collisions, so it does not collide with the
  // object it rides on.
  WriteFlags(flags & ~(kFlagCollidable | kFlagPresent));
  if (!(flags & kFlagGhost)) dirtyMask |= 0x200;
}

int16_t StickyShell::WriteNetExtra(uint8_t* buffer, int32_t room) {
  if (!Stuck()) return 0;
  if (room < 10) return -1;
  // Words go out low byte first: an x of -2 is 0xFFFE and is written as FE, FF. ReadNetExtra joins
  // them and casts back to signed.
  const uint16_t words[3] = {static_cast<uint16_t>(localOffset.x), static_cast<uint16_t>(localOffset.y),
                             static_cast<uint16_t>(localOffset.z)};
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(carrier >> (8 * i));
  for (int i = 0; i < 3; ++i) {
    buffer[4 + 2 * i] = static_cast<uint8_t>(words[i]);
    buffer[5 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
  }
  return 10;
}

void StickyShell::ReadNetExtra(const uint8_t* data, int32_t length) {
  if (length == 0) {
    carrier = NoObjectHandle;
    return;
  }
  if (length < 10) return;
  carrier = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
  auto i16 = [&](int at) { return static_cast<int16_t>(uint16_t(data[at] | data[at + 1] << 8)); };
  localOffset = {i16(4), i16(6), i16(8)};
}
