/*
 * Keeps the objects a carrier holds in a fixed array of entries, each with a handle, a control
 * record, a state and an anchor that gives the held position. Take fills a free entry, Update
 * moves each entry through its states once the carrier has run, and DropFrom puts a member down.
 * Objects are referred to by handle, so a member may vanish between calls and is looked up again
 * at each use. Compact packs the used entries to the front, an order that Rotate and WriteNet
 * build on.
 */
#include "game/ordnance/HeldObjectSet.h"

#include <algorithm>
#include <new>

#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Particle.h"
#include "game/ordnance/AttachedObject.h"
#include "kit/Windows/Net/Net.h"

ShortVector HeldObjectAnchor::GetPoint(const DynamicObject& carrier) const { return carrier.position; }

// The offset is in the carrier's own frame: the transpose of its matrix turns it into world axes
// before it is added to the position, so the point swings round as the carrier turns.
ShortVector HeldObjectOffsetAnchor::GetPoint(const DynamicObject& carrier) const {
  ShortVector turned;
  carrier.TransposeMulShortVector(turned, offset);
  return {static_cast<int16_t>(carrier.position.x + turned.x), static_cast<int16_t>(carrier.position.y + turned.y),
          static_cast<int16_t>(carrier.position.z + turned.z)};
}

HeldObjectSet::HeldObjectSet(int32_t n) {
  if (n <= 0) return;
  entries.reset(new (std::nothrow) HeldObjectEntry[size_t(n)]);
  if (!entries) return;
  for (int32_t i = 0; i < n; ++i) {
    entries[i].anchor.reset(new (std::nothrow) HeldObjectAnchor);
    if (!entries[i].anchor) {
      entries.reset();
      return;
    }
  }
  // Set last, once each entry has its anchor. A failed allocation returns before this, and the
  // loops over capacity then have nothing to visit.
  capacity = n;
}

HeldObjectSet::~HeldObjectSet() {
  for (int32_t i = 0; i < capacity; ++i)
    if (DynamicObject* member = GameObject_FromHandle(entries[i].handle)) member->Kill();
}

int32_t HeldObjectSet::PlaceDropped(DynamicObject* carrier, DynamicObject* member) {
  if (!member) return 0;
  if (carrier) {
    // The distance grows with both scales so that the two don't overlap: a carrier of scale 10 and
    // a member of scale 4 give 3 * 10 + 4 = 34, measured along row 2 of the carrier's matrix.
    const float d = 3.0f * carrier->scale + member->scale;
    const FloatVector& f = carrier->matrix.row[2];
    const ShortVector point{static_cast<int16_t>(carrier->position.x + static_cast<int32_t>(d * f.x)),
                            static_cast<int16_t>(carrier->position.y + static_cast<int32_t>(d * f.y)),
                            static_cast<int16_t>(carrier->position.z + static_cast<int32_t>(d * f.z))};
    const ShortVector still{0, 0, 0};
    member->controlKey = carrier->controlKey;
    member->SetPositionAndVelocity(&point, &still);
  }
  member->PlaceOnGround();
  Particle_SpawnPlain(2, member->position);
  return 1;
}

bool HeldObjectSet::Take(ObjectHandle carrier, DynamicObject* object) {
  if (!object || Contains(object->handle)) return false;
  HeldObjectEntry* free = nullptr;
  for (int32_t i = 0; i < capacity && !free; ++i)
    if (entries[i].handle == NoObjectHandle) free = &entries[i];
  // The entry is written only after control is granted, so a refusal leaves it free.
  if (!free || !object->TakeControl(true, carrier, &free->controlRecord)) return false;
  free->handle = object->handle;
  TakeEffect(GameObject_FromHandle(carrier), object);
  // A ghost is not yet the carrier's: it waits until Update sees the carrier as its controller.
  free->state = (object->flags & kFlagGhost) ? kHeldWaiting : kHeldHeld;
  return true;
}

void HeldObjectSet::TakeEffect(DynamicObject*, DynamicObject* object) {
  if (object) Particle_SpawnPlain(2, object->position);
}

// Drops the first entry from start on that isn't already being released. Returns capacity when
// there is none, 0 when the entry's object is gone, PlaceDropped's result for a ghost, and
// otherwise the number of entries still used.
int32_t HeldObjectSet::DropFrom(DynamicObject* carrier, int32_t start) {
  int32_t i = start < 0 ? 0 : start;
  while (i < capacity && entries[i].state == kHeldReleasing) ++i;
  if (i >= capacity) return capacity;
  HeldObjectEntry& e = entries[i];
  DynamicObject* member = GameObject_FromHandle(e.handle);
  if (!member) return 0;
  const int32_t placed = PlaceDropped(carrier, member);
  // A ghost keeps its entry, and Update goes on announcing the drop until the controller is no
  // longer the carrier.
  if (member->flags & kFlagGhost) {
    e.state = kHeldReleasing;
    return placed;
  }
  member->TakeControl(false, NoObjectHandle, &e.controlRecord);
  AttachedObject_AttachTo(member);
  e.handle = NoObjectHandle;
  e.state = kHeldFree;
  return Compact();
}

// Without anchors the member takes only the carrier's position and keeps its own orientation; with
// them it takes the matrix too.
void HeldObjectSet::Position(HeldObjectEntry& e, DynamicObject* member, DynamicObject* carrier) const {
  if (!anchored) {
    member->position = carrier->position;
    return;
  }
  member->position = e.anchor->GetPoint(*carrier);
  member->matrix = carrier->matrix;
}

void HeldObjectSet::Update(uint32_t dt, DynamicObject* carrier) {
  if (!carrier) return;
  bool freed = false;
  auto release = [&](HeldObjectEntry& e) {
    e.handle = NoObjectHandle;
    e.state = kHeldFree;
    freed = true;
  };
  for (int32_t i = 0; i < capacity; ++i) {
    HeldObjectEntry& e = entries[i];
    if (e.handle == NoObjectHandle) continue;
    DynamicObject* member = GameObject_FromHandle(e.handle);
    if (!member) {
      release(e);
      continue;
    }
    switch (e.state) {
      case kHeldWaiting:
        if (member->controller == NoObjectHandle) {
          // The state stays waiting even on success; a later update that finds the carrier as
          // controller makes it held.
          if (member->TakeControl(true, carrier->handle, &e.controlRecord)) {
            const NetCarrierArgs taken{carrier->handle, member->handle};
            Net_SendMessage(kGameChannel, kNetMsgObjectPickedUp, reinterpret_cast<uintptr_t>(&taken));
            Position(e, member, carrier);
          } else {
            release(e);
          }
        } else if (member->controller == carrier->handle) {
          e.state = kHeldHeld;
          Position(e, member, carrier);
        } else {
          release(e);
        }
        break;
      case kHeldHeld:
        // Ghosts skip UpdateCarried. For the others a false result ends the hold, as does a change
        // of controller.
        if (member->controller == carrier->handle &&
            ((member->flags & kFlagGhost) || member->UpdateCarried(carrier, dt))) {
          member->UpdateBurning(dt);
          Position(e, member, carrier);
        } else {
          release(e);
        }
        break;
      case kHeldReleasing:
        if (member->controller == carrier->handle) {
          const NetCarrierArgs dropped{carrier->handle, member->handle};
          Net_SendMessage(kGameChannel, kNetMsgObjectDropped, reinterpret_cast<uintptr_t>(&dropped));
          Position(e, member, carrier);
        } else {
          release(e);
        }
        break;
      default:
        release(e);
        break;
    }
  }
  // Packing waits until the loop is over, since moving entries inside it would shift them under
  // the index.
  if (freed) Compact();
}

// Only follows the carrier: states are neither read nor changed here, and no entry is released.
void HeldObjectSet::UpdateGhost(uint32_t dt, DynamicObject* carrier) {
  if (!carrier) return;
  for (int32_t i = 0; i < capacity; ++i) {
    HeldObjectEntry& e = entries[i];
    DynamicObject* member = GameObject_FromHandle(e.handle);
    if (!member || member->controller != carrier->handle) continue;
    Position(e, member, carrier);
    if (!(member->flags & kFlagGhost)) member->UpdateCarried(carrier, dt);
  }
}

void HeldObjectSet::DrawMembers(RenderView& view) {
  for (int32_t i = 0; i < capacity; ++i)
    if (DynamicObject* member = GameObject_FromHandle(entries[i].handle)) member->Draw(view);
}

bool HeldObjectSet::Contains(ObjectHandle handle) const {
  // Free entries store this same value, so without the test an empty handle would count as held.
  if (handle == NoObjectHandle) return false;
  for (int32_t i = 0; i < capacity; ++i)
    if (entries[i].handle == handle) return true;
  return false;
}

// An entry whose object is gone still counts as taken until Compact clears it.
int32_t HeldObjectSet::CountFree() const {
  int32_t n = 0;
  for (int32_t i = 0; i < capacity; ++i)
    if (entries[i].handle == NoObjectHandle) ++n;
  return n;
}

DynamicObject* HeldObjectSet::GetMember(int32_t i) const {
  return i >= 0 && i < capacity ? GameObject_FromHandle(entries[i].handle) : nullptr;
}

int32_t HeldObjectSet::Compact() {
  for (int32_t i = 0; i < capacity; ++i) {
    if (entries[i].handle == NoObjectHandle) continue;
    for (int32_t j = i + 1; j < capacity; ++j) {
      if (entries[j].handle == entries[i].handle) {
        entries[j].handle = NoObjectHandle;
        entries[j].state = kHeldFree;
        break;
      }
    }
  }
  // Moves live entries down over the gaps in their order: A, none, B, gone, C becomes A, B, C with
  // used at 3, and the last two entries are then cleared.
  int32_t used = 0;
  for (int32_t i = 0; i < capacity; ++i) {
    HeldObjectEntry& e = entries[i];
    if (e.handle == NoObjectHandle || !GameObject_FromHandle(e.handle)) continue;
    if (used != i) {
      // The anchors stay where they are.
      HeldObjectEntry& to = entries[used];
      to.handle = e.handle;
      to.controlRecord = e.controlRecord;
      to.state = e.state;
    }
    ++used;
  }
  for (int32_t i = used; i < capacity; ++i) {
    entries[i].handle = NoObjectHandle;
    entries[i].state = kHeldFree;
  }
  return used;
}

void HeldObjectSet::Rotate(bool forward) {
  const int32_t used = Compact();
  if (used <= 0) return;
  // Copies an entry without its anchor, which belongs to the place in the array and not to the
  // member.
  auto take = [](const HeldObjectEntry& e) { return HeldObjectEntry{nullptr, e.handle, e.controlRecord, e.state}; };
  auto put = [](HeldObjectEntry& to, const HeldObjectEntry& from) {
    to.handle = from.handle;
    to.controlRecord = from.controlRecord;
    to.state = from.state;
  };
  // Forward turns A, B, C into B, C, A; backward gives C, A, B. The backward loop runs from the
  // top down so that each entry is read before it is overwritten.
  if (forward) {
    const HeldObjectEntry first = take(entries[0]);
    for (int32_t i = 0; i + 1 < used; ++i) put(entries[i], entries[i + 1]);
    put(entries[used - 1], first);
  } else {
    const HeldObjectEntry last = take(entries[used - 1]);
    for (int32_t i = used - 1; i > 0; --i) put(entries[i], entries[i - 1]);
    put(entries[0], last);
  }
}

// Writes the handles up to the first free entry, four bytes each with the lowest byte first. An
// empty set gives 0 even without a buffer; too little room gives -1 and writes nothing.
int32_t HeldObjectSet::WriteNet(uint8_t* buffer, int32_t room) const {
  int32_t n = 0;
  while (n < capacity && entries[n].handle != NoObjectHandle) ++n;
  if (n == 0) return 0;
  if (!buffer || room < 4 * n) return -1;
  for (int32_t i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) buffer[4 * i + b] = static_cast<uint8_t>(entries[i].handle >> (8 * b));
  return 4 * n;
}

// Replaces the handles only, and a null buffer empties them all. The result counts whole handles
// in the input, even those beyond capacity: 14 bytes with a capacity of 2 fill two entries and
// return 12.
int32_t HeldObjectSet::ReadNet(const uint8_t* buffer, int32_t size) {
  if (!buffer || size < 0) size = 0;
  const int32_t n = std::min(size / 4, capacity);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* p = buffer + 4 * i;
    entries[i].handle = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  for (int32_t i = n; i < capacity; ++i) entries[i].handle = NoObjectHandle;
  return size & ~3;
}

HeldObjectSlot::HeldObjectSlot(const ShortVector& offset) : HeldObjectSet(1) {
  // Replaces the plain anchor the base constructor made. If that fails the set is left with no
  // capacity, as after a failed base allocation.
  if (capacity == 1) entries[0].anchor.reset(new (std::nothrow) HeldObjectOffsetAnchor(offset));
  if (capacity == 1 && !entries[0].anchor) {
    entries.reset();
    capacity = 0;
  }
}
