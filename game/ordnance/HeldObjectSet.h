// The objects a carrier holds (the player's vehicle three, the capture
// scanner one). Holding an object is taking network control of it: it
// stops being driven by its own machine and follows the carrier each
// frame. A ghost member waits for control, asked for by message 8; a
// released ghost is announced by message 9 until its controller changes.
// Members are known by handle only, so one that vanishes is forgotten.
#pragma once

#include <cstdint>
#include <memory>

#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

class DynamicObject;
struct RenderView;

// Where a member sits: the plain anchor at the carrier's position.
class HeldObjectAnchor {
 public:
  virtual ~HeldObjectAnchor() = default;
  virtual ShortVector GetPoint(const DynamicObject& carrier) const;
};

// The carrier's position plus the offset turned with the carrier.
class HeldObjectOffsetAnchor final : public HeldObjectAnchor {
 public:
  explicit HeldObjectOffsetAnchor(const ShortVector& offset) : offset(offset) {}
  ShortVector GetPoint(const DynamicObject& carrier) const override;
  ShortVector offset;
};

enum HeldState : uint32_t {
  kHeldFree = 0,
  kHeldWaiting = 1,    // a ghost taken; control asked for
  kHeldHeld = 2,       //
  kHeldReleasing = 3,  // a ghost dropped; the release announced
};

struct HeldObjectEntry {
  std::unique_ptr<HeldObjectAnchor> anchor;
  ObjectHandle handle = NoObjectHandle;
  uint32_t controlRecord = 0;  // the member's flags while taken
  uint32_t state = kHeldFree;
};

class HeldObjectSet {
 public:
  // N entries, each at a plain anchor; none when they cannot be had (a
  // capacity of 0 then).
  explicit HeldObjectSet(int32_t capacity);
  // The members that still exist go with the set: a carrier that dies
  // takes what it holds.
  virtual ~HeldObjectSet();
  HeldObjectSet(const HeldObjectSet&) = delete;
  HeldObjectSet& operator=(const HeldObjectSet&) = delete;

  virtual int32_t Drop(DynamicObject* carrier, int32_t start) { return DropFrom(carrier, start); }
  // In front of the carrier (when there is one), on the ground, with a puff;
  // 1.
  virtual int32_t PlaceDropped(DynamicObject* carrier, DynamicObject* member);
  // False when it is held already, the set is full or it refuses control.
  virtual bool Take(ObjectHandle carrier, DynamicObject* object);
  virtual void TakeEffect(DynamicObject* carrier, DynamicObject* object);

  // Drops the first member from start that is not being released: the
  // capacity when there is none, 0 when it has vanished, else the used
  // entries left (a local member) or what placing it gave (a ghost).
  int32_t DropFrom(DynamicObject* carrier, int32_t start);
  // On the machine that owns the carrier.
  void Update(uint32_t dt, DynamicObject* carrier);
  // For a carrier that is a ghost.
  void UpdateGhost(uint32_t dt, DynamicObject* carrier);
  void DrawMembers(RenderView& view);
  bool Contains(ObjectHandle handle) const;
  int32_t CountFree() const;
  DynamicObject* GetMember(int32_t i) const;
  // The used entries to the front in their order (duplicates and vanished
  // members dropped); their number.
  int32_t Compact();
  void Rotate(bool forward);
  // The handles of the used entries at the front: 4 bytes each, 0 for none,
  // -1 without room.
  int32_t WriteNet(uint8_t* buffer, int32_t room) const;
  // Handles into entries 0.. (at most N), the rest none; size rounded down
  // to whole handles.
  int32_t ReadNet(const uint8_t* buffer, int32_t size);

  int32_t capacity = 0;
  std::unique_ptr<HeldObjectEntry[]> entries;
  uint8_t anchored = 0;

 private:
  void Position(HeldObjectEntry& entry, DynamicObject* member, DynamicObject* carrier) const;
};

// The one-member set: its entry sits at an offset anchor.
class HeldObjectSlot final : public HeldObjectSet {
 public:
  explicit HeldObjectSlot(const ShortVector& offset);
};
