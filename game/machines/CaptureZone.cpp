/*
 * Turns the local vehicle's passage through a zone into a claim, an accepted claim into an owner,
 * and a long enough hold into points. On the host, Update claims through SetOwner and pays out. On
 * a client it sends the claim and keeps it in pendingClaim until the host's release arrives,
 * repeating it with each owner table it accepts meanwhile. Clients take the host's owners from
 * that table; the single owner message merely raises a notice. Tables match zones by list place
 * and claims by zoneNumber, so the machines must create their zones in the same order.
 */
#include "game/machines/CaptureZone.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "game/base/DrawContext.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/SessionScores.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"

namespace {

// Progress rests here with fewer than two players or once the game is over. Otherwise it sinks to
// 0 for a neutral zone and climbs to kProgressTop for an owned one.
constexpr int32_t kProgressMiddle = 32768;
constexpr int32_t kProgressTop = 65535;
constexpr int16_t kNeutralShade = 14;
constexpr int16_t kOwnedShadeBase = 38;
constexpr uint32_t kLastScoredPlayer = 16;

ObjectPlayer* LocalPlayer() { return Player_Hooks.first ? Player_Hooks.first() : nullptr; }

uint32_t OwnNumber() { return NetOwnSlot.load(); }

// A player number the score table holds.
bool Scored(uint32_t n) { return n >= 1 && n <= kLastScoredPlayer; }

// The message came from the host's slot.
bool FromHost(const SessionInfo* session) {
  // Slot 0 never counts as the host's, so a session whose host slot is still 0 does not accept a
  // sender slot of 0.
  return session && session->hostSlot != 0 && session->senderSlot == session->hostSlot;
}

// The zone messages' bytes, sent as they stand.
void SendBytes(uint32_t type, std::initializer_list<uint8_t> bytes) {
  // The arguments point into the caller's temporary list, which lives only until the end of the
  // calling statement.
  const NetBytesArgs args{bytes.begin(), static_cast<uint32_t>(bytes.size())};
  Net_SendMessage(kGameChannel, type, reinterpret_cast<uintptr_t>(&args));
}

uint32_t Saturate32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

// The local player's notice of an event: (owner, previous owner, scorer).
void Notify(uint32_t owner, uint32_t previous, uint32_t scorer) {
  ObjectPlayer* p = LocalPlayer();
  if (!p) return;
  // The scorer is tested first because a payout still carries its owner and previous owner, and
  // would otherwise be told as a claim.
  if (scorer != 0)
    p->NotifyCaptureZone(2, static_cast<int32_t>(scorer), static_cast<int32_t>(previous));
  else if (previous == 0)
    p->NotifyCaptureZone(0, static_cast<int32_t>(owner), 0);
  else
    p->NotifyCaptureZone(1, static_cast<int32_t>(owner), static_cast<int32_t>(previous));
}

void AddScore(uint32_t player, int64_t points) {
  if (!Scored(player)) return;
  MpScoreEntry& e = MpScores[player];
  // The sum is clamped in 64 bits before it goes back into the 16-bit score: 3 minus 4 stays at 0
  // instead of wrapping to 65535.
  e.score = static_cast<uint16_t>(std::clamp<int64_t>(int64_t(e.score) + points, 0, 0xFFFF));
}

}  // namespace

CaptureZone::CaptureZone() {
  node.owner = this;
  CaptureZoneList.Append(&node);
  // The number is the count after this zone joins, so numbers start at 1 and follow list order
  // while no zone is removed between creations.
  zoneNumber = static_cast<uint32_t>(++CaptureZoneCount);
}

CaptureZone::~CaptureZone() {
  node.Unlink();
  --CaptureZoneCount;
}

bool CaptureZone::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 3) return GraphicObject::SetProperty(key, value);
  if (key == 3) {
    points = int32_t(value.U16()) * 4;
    return true;
  }
  if (key == 4) {
    // The product is taken in 64 bits and saturated: 4294 seconds still fit in 32 bits, 4295 would
    // wrap to a hold time of well under a second.
    holdTime = Saturate32(uint64_t(value.U16()) * 1000000);
    return true;
  }
  return false;
}

void CaptureZone::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  // The reader is copied before the base class uses it, so the word offsets below count from the
  // start of the data whatever the base call consumes.
  const ByteReader words = data;
  GameObject::LoadTemplate(params, data);
  if (words.Has(12)) {
    points = static_cast<int32_t>(std::min<uint64_t>(uint64_t(words.U32At(4)) * 4, INT32_MAX));
    holdTime = Saturate32(uint64_t(words.U32At(8)) * 1000000);
  }
}

// Progress above 32767 comes out negative (65535 as -1), so a reader must take the result as 16
// unsigned bits.
int16_t CaptureZone::GetAttribute(uint32_t) { return static_cast<int16_t>(progress); }

void CaptureZone::Update(uint32_t dt) {
  const int32_t present = CaptureZone_PresentPlayers();
  // Time is in microseconds, so a full sweep from 0 to 65535 takes about 1.05 seconds.
  const int32_t step = static_cast<int32_t>(dt >> 4);
  bool drift = false;
  if (MpGameOver) {
    owner = MpWinner;
    holdTimer |= kCaptureZoneFrozen;
    drift = true;
  } else if (present < 2) {
    // Ownership and hold time are wiped on each update without an opponent, so a player alone
    // cannot earn points by holding.
    owner = 0;
    holdTimer = 0;
    drift = true;
  } else if (owner == 0) {
    progress = std::max(progress - step, 0);
  } else {
    progress = std::min(progress + step, kProgressTop);
  }
  if (drift) {
    if (progress < kProgressMiddle)
      progress = std::min(progress + step, kProgressMiddle);
    else
      progress = std::max(progress - step, kProgressMiddle);
  }

  // Claiming: the local vehicle seen on both sides of the zone in one visit.
  int32_t d = 32767;
  // Without a live vehicle d keeps its large starting value, which normally fails the range test
  // below and so forgets the sides seen.
  DynamicObject* v = present >= 2 ? Player_LocalVehicle() : nullptr;
  ShortVector offset{0, 0, 0};
  if (v && v->lifeState == 3) {
    offset = {Wrap16(v->position.x - position.x), Wrap16(v->position.y - position.y),
              Wrap16(v->position.z - position.z)};
    const int64_t dx = offset.x, dy = offset.y, dz = offset.z;
    d = static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(dx * dx + dy * dy + dz * dz)));
  }
  const auto self = static_cast<uint8_t>(OwnNumber());
  if (d < scale) {
    ShortVector local;
    MulShortVector(local, offset);
    // The sign of the offset along the zone's own z axis tells the side. Both marks must be set
    // within one stay inside the radius; leaving it clears them, and so does a claim, so the next
    // claim needs another crossing.
    if (local.z < 1)
      seenBehind = self;
    else
      seenAhead = self;
    if (seenBehind == self && seenAhead == self) {
      if (NetIsHost) {
        SetOwner(self);
      } else {
        pendingClaim = self;
        SendClaim();
      }
      seenBehind = seenAhead = 0;
    }
  } else {
    seenBehind = seenAhead = 0;
  }

  // Scoring a held zone, on the host.
  if (!NetIsHost || MpGameOver || owner == 0) return;
  // SetOwner does not restart this timer: it runs on when the zone changes hands and restarts
  // after a payout or when too few players remain.
  holdTimer += dt;
  if ((holdTimer & ~kCaptureZoneFrozen) <= holdTime) return;
  if (!(holdTimer & kCaptureZoneFrozen)) scorer = owner;
  int64_t p = points;
  if (previousOwner != 0) p /= 2;
  int64_t best = 0;
  for (uint32_t n = 1; n <= kLastScoredPlayer; ++n)
    if (n != owner && MpPlayerPresent[n]) best = std::max<int64_t>(best, MpScores[n].score);
  const int64_t own = Scored(owner) ? MpScores[owner].score : 0;
  // The further the owner leads, the less a hold pays. Adding 1 to both scores avoids a division
  // by zero. With 16 points, scores of 9 against a best rival's 49 give 50 / 50 + 1 = 2 and a gain
  // of 8; 20 against 20 gives 105 / 21 + 1 = 6 and a gain of 2.
  const int64_t divisor = std::min<int64_t>((own + 1) * 5 / (best + 1) + 1, 10);
  const int64_t gained = p / divisor;
  AddScore(owner, gained);
  Announce(static_cast<uint32_t>(gained));
  MpScore_CheckWinner(owner);
  // Cleared last, because the score, the announcement and the winner check above still need the
  // owner.
  previousOwner = owner = 0;
  holdTimer = 0;
}

void CaptureZone::SetOwner(uint32_t newOwner) {
  if (!Scored(newOwner) || newOwner == owner) return;
  previousOwner = owner;
  scorer = 0;
  if (MpGameOver) return;
  int64_t p;
  // A neutral zone pays half its points at once; a taken one moves a quarter from the old owner to
  // the new. With 16 points that is 8, or 4 lost and 4 gained, though an old score below 4 merely
  // drops to 0.
  if (owner == 0) {
    p = points / 2;
  } else {
    p = points / 4;
    AddScore(owner, -p);
  }
  AddScore(newOwner, p);
  owner = static_cast<uint8_t>(newOwner);
  Announce(static_cast<uint32_t>(p));
  MpScore_CheckWinner(newOwner);
}

void CaptureZone::Announce(uint32_t e) {
  // Kept whole here, while the message carries the low byte alone.
  eventPoints = e;
  Notify(owner, previousOwner, scorer);
  SendBytes(kNetMsgCaptureZoneOwner, {owner, previousOwner, scorer, static_cast<uint8_t>(e)});
}

void CaptureZone::SendClaim() const {
  SendBytes(kNetMsgCaptureZoneState, {static_cast<uint8_t>(zoneNumber), pendingClaim});
}

void CaptureZone::Draw(RenderView& view) {
  uint8_t saved[4];
  // The current shade is shared drawing state, so it is copied and put back afterwards; otherwise
  // later objects would take the zone's colour.
  std::memcpy(saved, CurrentShade, 4);
  const int32_t id = owner == 0 ? kNeutralShade : kOwnedShadeBase + owner;
  if (const void* shade = Resource_Entry(ResourceTable::Shade, id)) Game_SetCurrentShade(shade);
  GraphicObject::Draw(view);
  Game_SetCurrentShade(saved);
}

CaptureZone* CaptureZone_Find(uint32_t zoneNumber) {
  for (ObjectListNode* n = CaptureZoneList.First(); n; n = ObjectList_Next(n)) {
    auto* zone = static_cast<CaptureZone*>(n->owner);
    if (zone && zone->zoneNumber == zoneNumber) return zone;
  }
  return nullptr;
}

int32_t CaptureZone_PresentPlayers() {
  int32_t count = 0;
  for (int n = 1; n <= 16; ++n)
    if (MpPlayerPresent[n]) ++count;
  return count;
}

int32_t CaptureZone_EncodeOwners(uint8_t* buffer, int32_t room, uintptr_t) {
  std::vector<uint8_t> owners;
  // A node without a zone still writes a 0, so the later bytes keep their places; the decoder
  // likewise counts such a node.
  for (ObjectListNode* n = CaptureZoneList.First(); n; n = ObjectList_Next(n))
    owners.push_back(n->owner ? static_cast<CaptureZone*>(n->owner)->owner : 0);
  if (owners.size() > 255) return 0;
  const auto length = static_cast<int32_t>(owners.size() + 1);
  if (!buffer || room < length) return -1;
  buffer[0] = static_cast<uint8_t>(owners.size());
  std::copy(owners.begin(), owners.end(), buffer + 1);
  return length;
}

uint32_t CaptureZone_DecodeOwners(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 1) return available;
  const uint32_t count = payload[0];
  if (available < count + 1) return available;
  // The host keeps its own table: an owner table it receives is no host's.
  if (NetIsHost || !FromHost(static_cast<const SessionInfo*>(context)) || int32_t(count) != CaptureZoneCount)
    return count + 1;
  uint32_t i = 0;
  for (ObjectListNode* n = CaptureZoneList.First(); n && i < count; n = ObjectList_Next(n), ++i) {
    auto* zone = static_cast<CaptureZone*>(n->owner);
    if (!zone) continue;
    const uint8_t o = payload[1 + i];
    if (o <= kLastScoredPlayer) zone->owner = o;
    if (zone->pendingClaim) SendBytes(kNetMsgCaptureZoneState, {uint8_t(zone->zoneNumber), zone->pendingClaim});
  }
  return count + 1;
}

uint32_t CaptureZone_DecodeState(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 2) return available;
  const auto* session = static_cast<const SessionInfo*>(context);
  const uint32_t number = payload[0], claimant = payload[1];
  if (!NetIsHost || !session || claimant != session->senderSlot || !Scored(claimant)) return 2;
  if (number < 1 || int32_t(number) > CaptureZoneCount) return 2;
  CaptureZone* zone = CaptureZone_Find(number);
  if (!zone) return 2;
  // A repeated claim by the present owner changes nothing in SetOwner but is still acknowledged,
  // which ends the client's resending if an earlier release was lost.
  zone->SetOwner(claimant);
  zone->ackedClaimant = static_cast<uint8_t>(claimant);
  SendBytes(kNetMsgCaptureZoneRelease, {uint8_t(number), zone->ackedClaimant});
  return 2;
}

uint32_t CaptureZone_DecodeRelease(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 2) return available;
  const uint32_t number = payload[0], claimant = payload[1];
  // Releases go to all machines, so one meant for another player must leave this machine's pending
  // claim alone.
  if (!FromHost(static_cast<const SessionInfo*>(context)) || claimant != OwnNumber()) return 2;
  if (number < 1 || int32_t(number) > CaptureZoneCount) return 2;
  if (CaptureZone* zone = CaptureZone_Find(number)) zone->pendingClaim = 0;
  return 2;
}

uint32_t CaptureZone_DecodeOwner(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 4) return available;
  if (!FromHost(static_cast<const SessionInfo*>(context))) return 4;
  const uint32_t owner = payload[0], previous = payload[1], scorer = payload[2];
  if (owner > kLastScoredPlayer || previous > kLastScoredPlayer || scorer > kLastScoredPlayer) return 4;
  Notify(owner, previous, scorer);
  return 4;
}

void CaptureZone_SendOwners() {
  // The table's encoder for 38 is CaptureZone_EncodeOwners itself.
  Net_SendMessage(kGameChannel, kNetMsgCaptureZoneOwners, 0);
}
