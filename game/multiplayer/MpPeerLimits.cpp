#include "game/multiplayer/MpPeerLimits.h"

#include <algorithm>

#include "game/objects/DynamicObject.h"
#include "game/objects/SessionState.h"
#include "kit/Windows/Net/Net.h"

namespace {

constexpr uint32_t kTicksPerSecond = 50;

// A bucket of tokens that fills by `perSecond` a second up to `capacity`;
// kept in fiftieths of a token, so that one tick of the game clock adds a
// whole number.
struct Bucket {
  uint32_t fill = 0;  // in fiftieths
  uint32_t last = 0;
  bool started = false;

  bool Take(uint32_t now, uint32_t capacity, uint32_t perSecond) {
    const uint32_t full = capacity * kTicksPerSecond;
    if (!started) {
      started = true;
      fill = full;
      last = now;
    }
    const uint32_t elapsed = now - last;
    last = now;
    // A clock that went back, or a long silence, gives no more than full.
    const uint64_t added = elapsed < 0x80000000u ? uint64_t(elapsed) * perSecond : 0;
    fill = uint32_t(std::min<uint64_t>(full, fill + added));
    if (fill < kTicksPerSecond) return false;
    fill -= kTicksPerSecond;
    return true;
  }
};

struct PeerBudget {
  ObjectHandle vehicle = NoObjectHandle;
  Bucket creations, effects;
  // Replacements of the vehicle: two in a row, one more every two seconds
  // (its clock runs at half the game's).
  Bucket replacements;
  uint32_t refused = 0;
  uint32_t windowStart = 0;
  uint32_t inWindow = 0;
  bool dropAsked = false;
};
constinit PeerBudget Budgets[17]{};

bool ValidSlot(uint32_t slot) { return slot >= 1 && slot <= 16; }

void Refuse(uint32_t slot, uint32_t now, bool strike = true) {
  PeerBudget& b = Budgets[slot];
  ++b.refused;
  if (!strike) return;
  if (now - b.windowStart > kPeerRefusalWindowTicks) {
    b.windowStart = now;
    b.inWindow = 0;
  }
  ++b.inWindow;
  if (b.inWindow > kPeerRefusalsToDrop && !b.dropAsked && NetIsHost.load() && MpPlayerIds[slot]) {
    b.dropAsked = true;
    Net_DropPlayer(MpPlayerIds[slot]);
  }
}

// The slot's objects (killed ones count until the end of the tick, when
// they go), and whether one of them is the level object of that index.
struct Standing {
  uint32_t objects = 0;
  bool levelIndexTaken = false;
};
Standing CountStanding(uint32_t slot, int32_t levelIndex) {
  Standing s;
  const ObjtableOwner* table = Objtable_GetOwnerTable(static_cast<int32_t>(slot));
  if (!table || !table->entries) return s;
  for (int32_t i = 0; i < table->capacity; ++i) {
    const DynamicObject* o = table->entries[i].object;
    if (!o) continue;
    ++s.objects;
    if (levelIndex >= 0 && o->levelIndex == levelIndex) s.levelIndexTaken = true;
  }
  return s;
}

DynamicObject* StandingVehicle(const PeerBudget& b) { return GameObject_FromHandle(b.vehicle); }

}  // namespace

void PeerLimits_Reset() {
  for (uint32_t s = 0; s < 17; ++s) PeerLimits_ResetSlot(s);
}

void PeerLimits_ResetSlot(uint32_t slot) {
  if (slot < 17) Budgets[slot] = PeerBudget{};
}

bool PeerLimits_MayCreate(uint32_t slot, bool fromHost, ObjectHandle handle, uint16_t type, uint32_t now) {
  if (!ValidSlot(slot)) return false;
  PeerBudget& b = Budgets[slot];
  const bool levelObject = type < 0x4000;
  bool allowed = !levelObject || fromHost;
  if (allowed) {
    const Standing s = CountStanding(slot, levelObject ? type : -1);
    allowed = !s.levelIndexTaken && s.objects < (fromHost ? kHostObjects : kPeerObjects + kPeerVehicles);
  }
  // The one vehicle of the slot: the template of the player's vehicle is 0,
  // made with the player bit.
  const bool vehicle = type == 0x4000 && (handle & kHandlePlayerBit);
  if (allowed && vehicle && b.vehicle != handle && StandingVehicle(b)) {
    allowed = b.replacements.Take(now / 2, kPeerVehicleReplacements, 1);
  }
  allowed = allowed && b.creations.Take(now, kPeerCreationBurst, kPeerCreationsPerSecond);
  if (!allowed) Refuse(slot, now);
  return allowed;
}

bool PeerLimits_Made(uint32_t slot, DynamicObject* object, uint32_t now) {
  // A player's vehicle carries the player bit; a vehicle standing in the
  // level for anyone to take is one of the level's objects.
  if (!ValidSlot(slot) || !object || !object->AsPlayerVehicle() || !(object->handle & kHandlePlayerBit)) return true;
  PeerBudget& b = Budgets[slot];
  if (b.vehicle == object->handle) return true;
  DynamicObject* standing = StandingVehicle(b);
  if (standing && standing != object) {
    // A vehicle of another template than the player's passed the first
    // check without a replacement taken: it takes one now.
    if (object->templateId != 0 && !b.replacements.Take(now / 2, kPeerVehicleReplacements, 1)) {
      object->Kill();
      Refuse(slot, now);
      return false;
    }
    standing->Kill();
  }
  b.vehicle = object->handle;
  return true;
}

bool PeerLimits_MayMakeEffect(uint32_t slot, uint32_t now) {
  if (!ValidSlot(slot)) return true;  // no packet without a slot gets this far
  if (Budgets[slot].effects.Take(now, kPeerEffectBurst, kPeerEffectsPerSecond)) return true;
  Refuse(slot, now, false);
  return false;
}

uint32_t PeerLimits_Refused(uint32_t slot) { return slot < 17 ? Budgets[slot].refused : 0; }

bool PeerLimits_IsBad(uint32_t slot) { return slot < 17 && Budgets[slot].inWindow > kPeerRefusalsToDrop; }
