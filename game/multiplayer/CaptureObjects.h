// The multiplayer game types' objects: the capture item (type 40), the
// capture base (41) and the spawn point (45), and the messages about the
// item (10 to 12 proposals to its owner, 13 to 17 its owner's events).
//
// The item is decided on the machine that owns it. Other machines propose
// a pick-up, a drop or a capture to the owner and repeat the proposal for
// as long as the owner's updates still contradict it; they show the events
// the owner announces.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/DynamicObject.h"

inline constexpr uint32_t kCaptureItemType = 40, kCaptureBaseType = 41, kSpawnPointType = 45;

// Capture events, as the local player is told of them and as messages 14,
// 15, 13, 16 and 17 carry them.
enum CaptureEvent : int32_t {
  kCaptureEventState0 = 0,
  kCaptureEventDropped = 1,
  kCaptureEventTaken = 2,
  kCaptureEventCaptured = 3,
  kCaptureEventReturned = 4,
};

// Time an item lies on the ground, in total since its last pick-up, before
// it goes home by itself.
inline constexpr uint32_t kCaptureItemReturnTime = 60000000;

class CaptureItem : public DynamicObject {
 public:
  CaptureItem* AsCaptureItem() override { return this; }
  // The dynamic object's template, then on the ground: that is home.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void Update(uint32_t dt) override;
  // Ghosts run the same update: carrying is seen and proposed everywhere.
  void UpdateGhost(uint32_t dt) override { Update(dt); }
  void Draw(RenderView& view) override;
  // The first update carries the position and the carrier.
  void OnNetStart() override;
  // The carrier (4 bytes) while carried, nothing otherwise; -1 when the
  // room is below 4.
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  // The owner's word on the carrier, against what this machine proposed.
  void ReadNetExtra(const uint8_t* data, int32_t length) override;
  // Every update the owner sends is the whole truth: no resends asked.
  void RequestResend() override {}

  // The owner's actions (messages 10 to 12 call them there).
  void PickUp(ObjectHandle carrier);
  void Drop(ObjectHandle carrier);
  void Capture(ObjectHandle carrier, uint32_t side);
  // On the owner: tells the local player and the other machines.
  void Announce(int32_t event);
  // After every change of the carried flag.
  void SyncCarrier();

  bool Local() const { return !(flags & kFlagGhost); }

  uint8_t awayFromHome = 0;
  uint8_t carried = 0;
  uint8_t capturePending = 0;
  uint32_t captureSide = 0;
  ObjectHandle captureCarrier = NoObjectHandle;
  ObjectHandle carrier = NoObjectHandle;
  ShortVector home{0, 0, 0};
  uint32_t returnTimeLeft = 0;
  uint32_t spinAngle = 0;
};

// A side's pad: a player of that side (or of side 0 or 1) who drives onto
// it carrying another side's item captures the item.
class CaptureBase : public DynamicObject {
 public:
  // The dynamic object's template, then on the ground.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Against the local player's vehicle.
  void Update(uint32_t dt) override;
  void UpdateGhost(uint32_t dt) override { Update(dt); }
};

// Where its side's players enter a session's level: its place, turned as
// the vehicle faces, and two points relative to it (A: where the vehicle
// starts).
class SpawnPoint : public OrientedObject {
 public:
  SpawnPoint();
  ~SpawnPoint() override;
  // 3 side (value + 1), 4 point A, 5 point B; below 3 the graphic
  // object's; others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The list word, the side (word + 1), points A and B (template bytes 8
  // and 14) turned into the world by the point's orientation.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;

  ObjectListNode spawnNode;
  ShortVector pointA{0, 0, 0};
  ShortVector pointB{0, 0, 0};
  uint32_t side = 2;
};
// Every spawn point there is, in creation order (owners: SpawnPoint).
extern ObjectList SpawnPointList;
// The point's score (lower is better): the random part (0..65535) plus, for
// each physical object a player drives within 1024, 1,048,576 less its
// squared distance.
uint32_t SpawnPoint_Score(const SpawnPoint& point, uint32_t random);

// Fills the factory's entries of types 40, 41 and 45.
void CaptureObjects_RegisterTypes();

// What messages 10 and 11 carry (the object is written first).
struct CaptureItemMsgRecord {
  uint32_t carrier;
  uint32_t object;
};
// Every send of the capture objects goes through here: Net_SendMessage on
// the game channel; tests put a recorder in its place.
extern void (*CaptureObjects_Send)(uint32_t type, uintptr_t argument);

// Messages 10 and 11: argument a CaptureItemMsgRecord*; 12 to 17: the
// CaptureItem* (12 writes its proposed capture, 13 to 17 its carrier).
// Decoders take the packet's header (const SessionInfo*) as context.
uint32_t MpMsg_DecodeCaptureItemPickUp(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemPickUp(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemDrop(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemDrop(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemCapture(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemCapture(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemTaken(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemTaken(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemState0(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemState0(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemDropped(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemDropped(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemCaptured(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemCaptured(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeCaptureItemReturned(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeCaptureItemReturned(uint8_t* buffer, int32_t room, uintptr_t argument);
