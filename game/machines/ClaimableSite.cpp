/*
 * Keeps a site's side, its linked object's side and the global tallies in step. Creation counts
 * the site, activation passes its side to the linked object, and a worker's first touch changes
 * both sides and moves the count. claimTimer doubles as the claimed mark: 0 is unclaimed, and
 * Update advances it once it is set.
 */
#include "game/machines/ClaimableSite.h"

#include <algorithm>

#include "game/objects/ObjectSearch.h"

constinit int32_t ClaimableSiteTally[2] = {0, 0};

namespace {

constexpr int32_t kHostileSide = 18;
// The bit worker creatures look for: a place to work at.
constexpr uint32_t kFlagWorkPlace = 1u << 28;
constexpr uint16_t kDirtySide = 0x2;

}  // namespace

ClaimableSite::~ClaimableSite() { LeaveTally(); }

void ClaimableSite::JoinTally() {
  tally = side == kHostileSide ? 0 : 1;
  ++ClaimableSiteTally[tally];
}

void ClaimableSite::LeaveTally() {
  // The remembered index, not the current side, picks the counter, so leaving twice or after a
  // side change still balances.
  if (tally < 0) return;
  --ClaimableSiteTally[tally];
  tally = -1;
}

bool ClaimableSite::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 16) return DynamicObject::SetProperty(key, value);
  if (key != 16) return false;
  linked = value.U32();
  return true;
}

int16_t ClaimableSite::GetAttribute(uint32_t channel) {
  const uint32_t t = claimTimer;
  // Each later channel starts about when the one before it is full. At 200000, channels 1 and 2
  // give 65535 and channel 3 gives 3392.
  if (t == 0) return 0;
  uint32_t v = 0;
  switch (channel) {
    case 1:
      v = t / 2;
      break;
    case 2:
      v = t > 131072 ? t - 131072 : 0;
      break;
    case 3:
      v = t > 196608 ? t - 196608 : 0;
      break;
    default:
      return 0;
  }
  return static_cast<int16_t>(static_cast<uint16_t>(std::min<uint32_t>(v, 65535)));
}

void ClaimableSite::OnCreated() {
  LeaveTally();
  JoinTally();
  if (side == kHostileSide) flags |= kFlagWorkPlace;
  DynamicObject::OnCreated();
}

void ClaimableSite::Update(uint32_t dt) {
  DynamicObject::Update(dt);
  if (claimTimer != 0)
    claimTimer = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(claimTimer) + (dt >> 4), UINT32_MAX));
}

void ClaimableSite::OnActivate() {
  DynamicObject::OnActivate();
  linkedHandle = Level_FindHandle(static_cast<int32_t>(linked));
  if (DynamicObject* o = GameObject_FromHandle(linkedHandle); o && o->side != side) {
    o->side = side;
    o->dirtyMask |= kDirtySide;
  }
}

void ClaimableSite::OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) {
  if (!other || !other->AsWorkerCreature()) return;
  if (claimTimer == 0) {
    LeaveTally();
    side = other->side;
    dirtyMask |= kDirtySide;
    JoinTally();
    if (DynamicObject* o = GameObject_FromHandle(linkedHandle)) {
      o->side = side;
      o->dirtyMask |= kDirtySide;
    }
    claimTimer = 1;
  }
  flags &= ~kFlagWorkPlace;
}

DEFINE_MODULE(ClaimableSiteModule, {Module_NoInit, Noop})
