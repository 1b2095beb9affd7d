// The capture zones of the multiplayer capture game (object type 46): a
// player claims a zone by driving through it, holds it for a while and
// scores. The host decides every change and tells the other machines with
// messages 38 to 41; every machine runs the zones' update, remote copies
// too, so the display values move alike. The radar reads each zone's place
// and owner (0 neutral, else a player's number) from the list.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/GameObject.h"
#include "game/objects/ObjectUpdate.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Math3D.h"

inline constexpr uint32_t kCaptureZoneType = 46;
// holdTimer's bit that freezes scoring once the game is over.
inline constexpr uint32_t kCaptureZoneFrozen = 1u << 31;

class CaptureZone : public OrientedObject {
 public:
  // Joins the list and takes the next zone number.
  CaptureZone();
  ~CaptureZone() override;

  // Keys below 3 the graphic's; 3 points (u16 x 4); 4 hold time (u16 s);
  // others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Template words 1 and 2: points / 4 and the hold time in seconds (a
  // template without them keeps 16 points and 5 s).
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // progress on every channel.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // Drawn in Shade record 14 while neutral, 38 + owner while owned.
  void Draw(RenderView& view) override;
  void UpdateGhost(uint32_t dt) override { Update(dt); }

  // The host gives the zone to player n (1..16; others change nothing).
  void SetOwner(uint32_t newOwner);

  ObjectListNode node;
  int32_t points = 16;
  uint32_t holdTime = 5000000;
  uint32_t holdTimer = 0;
  uint32_t zoneNumber = 0;
  int32_t progress = 0;
  uint8_t pendingClaim = 0;
  uint8_t ackedClaimant = 0;
  uint8_t previousOwner = 0;
  uint8_t scorer = 0;
  uint8_t owner = 0;
  uint8_t seenBehind = 0;
  uint8_t seenAhead = 0;
  uint32_t eventPoints = 0;

 private:
  void Announce(uint32_t points);
  void SendClaim() const;
};

// Every zone, in creation order (which is zone number order); its node's
// owner is the zone. The count is the zones constructed and not yet gone.
inline ObjectList CaptureZoneList;
inline int32_t CaptureZoneCount = 0;

// The zone of the number (1-based), or null.
CaptureZone* CaptureZone_Find(uint32_t zoneNumber);
// Players 1..17 marked present.
int32_t CaptureZone_PresentPlayers();

// The zone messages (payloads little-endian). The decoders take the
// packet's SessionInfo as context and return the bytes consumed; a payload
// shorter than its message is consumed whole and changes nothing.
//
// 38, host to all: u8 zone count, one owner byte per zone in list order.
// The encoder writes the local zones' owners: count + 1, 0 with more than
// 255 zones, -1 when the room cannot hold them. Taken only on a client,
// from the host's slot and only when the count matches; zones with an unacknowledged claim
// send it again.
int32_t CaptureZone_EncodeOwners(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t CaptureZone_DecodeOwners(const uint8_t* payload, uint32_t available, void* context);
// 39, client to host: u8 zone number, u8 claimant. The host takes it only
// when the claimant is the sender's own player number and the zone exists;
// it gives the zone to the claimant and acknowledges with 40.
uint32_t CaptureZone_DecodeState(const uint8_t* payload, uint32_t available, void* context);
// 40, host to all: u8 zone number, u8 acknowledged claimant: the claim of
// this machine's player is settled. Only from the host's slot.
uint32_t CaptureZone_DecodeRelease(const uint8_t* payload, uint32_t available, void* context);
// 41, host to all: u8 owner, previous owner, scorer, points (low byte): the
// local player's notice. Only from the host's slot; players above 16 change
// nothing.
uint32_t CaptureZone_DecodeOwner(const uint8_t* payload, uint32_t available, void* context);
// The host's periodic owner table (message 38) through the objects'
// transport.
void CaptureZone_SendOwners();

inline constexpr NetMessageEntry CaptureZoneOwnersEntry{CaptureZone_DecodeOwners, CaptureZone_EncodeOwners,
                                                        kNetMsgCaptureZoneOwners, 18};
inline constexpr NetMessageEntry CaptureZoneStateEntry{CaptureZone_DecodeState, nullptr, kNetMsgCaptureZoneState, 2};
inline constexpr NetMessageEntry CaptureZoneReleaseEntry{CaptureZone_DecodeRelease, nullptr, kNetMsgCaptureZoneRelease,
                                                         2};
inline constexpr NetMessageEntry CaptureZoneOwnerEntry{CaptureZone_DecodeOwner, nullptr, kNetMsgCaptureZoneOwner, 4};
