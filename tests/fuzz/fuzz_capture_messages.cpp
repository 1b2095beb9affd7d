// The capture zones from the network: messages 38 to 41 of any bytes,
// length and sender, into a host or a client in the capture arena (two
// other owners' ghosts of its objects) with 0, 1 or 3 zones and two players
// present, then 50 updates with the local vehicle driving about.
// Nothing may crash or read past the input; every decoder consumes at most
// what it was given, or exactly its message's length; an owner, claimant or
// scorer past player 16 changes nothing, nor does a message from the wrong
// side of the session; the scores stay in the table.
// The capture items too: messages 10 to 17 naming this machine's side-3
// flag of the arena, player 3's (a ghost here) or anything, with carriers of
// any machine, and the owner's class data of any length into the ghost.
// Only the carrier's own machine moves this machine's item, never the
// ghost; the events move nothing; a capture scores only for the carrier's
// side; no message changes a third machine's object or makes one; 50 frames
// of the world then run on what they left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzCaptureArena.h"
#include "fuzz/FuzzInput.h"
#include "game/machines/CaptureZone.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/SessionScores.h"
#include "game/objects/Side.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPlayer.h"

namespace {

using fuzzinput::Input;

struct Setup {
  Setup() {
    // The capture items' sends go nowhere; sides 2 and 3 keep counters.
    CaptureObjects_Send = +[](uint32_t, uintptr_t) {};
    for (int side = 2; side <= 3; ++side)
      if (!SideTable[side]) new TeamSide(side);
  }
};

using ItemDecoder = uint32_t (*)(const uint8_t*, uint32_t, void*);
constexpr ItemDecoder kItemDecoders[8] = {MpMsg_DecodeCaptureItemPickUp,   MpMsg_DecodeCaptureItemDrop,
                                          MpMsg_DecodeCaptureItemCapture,  MpMsg_DecodeCaptureItemTaken,
                                          MpMsg_DecodeCaptureItemState0,   MpMsg_DecodeCaptureItemDropped,
                                          MpMsg_DecodeCaptureItemCaptured, MpMsg_DecodeCaptureItemReturned};
constexpr uint32_t kItemLengths[8] = {8, 8, 12, 8, 8, 8, 8, 8};

struct ItemState {
  uint8_t carried, away, pending;
  ObjectHandle carrier;
  bool operator==(const ItemState&) const = default;
};
ItemState StateOf(const CaptureItem& item) {
  return {item.carried, item.awayFromHome, item.capturePending, item.carrier};
}

using Decoder = uint32_t (*)(const uint8_t*, uint32_t, void*);
constexpr Decoder kDecoders[4] = {CaptureZone_DecodeOwners, CaptureZone_DecodeState, CaptureZone_DecodeRelease,
                                  CaptureZone_DecodeOwner};

// The arena's flag of side 3 of the owner.
CaptureItem* FlagOf(const fuzzsupport::CaptureArena& arena, uint32_t owner) {
  for (DynamicObject* o : arena.objects)
    if (Handle_Owner(o->handle) == owner && o->AsCaptureItem() && o->side == 3) return o->AsCaptureItem();
  std::abort();
}

void Run(fuzzsupport::CaptureArena& arena, Input in) {
  const bool host = in.U8() & 1;
  arena.Start(host);
  for (auto& p : MpPlayerPresent) p = 0;
  MpPlayerPresent[1] = MpPlayerPresent[2] = 1;
  for (auto& e : MpScores) e = {};
  MpGameOver = 0;
  // The world's player hooks are the player room's: the test's own, and
  // players 2 and 3 have vehicles (radius 100) that take any item.
  testsupport::RecordingPlayer_FillHooks();
  Player_Hooks.vehicleForm = +[](DynamicObject* o) { return o && o->collisionRadius == 100 ? 0 : -1; };
  Player_Hooks.tryCarryItem = +[](DynamicObject*, DynamicObject*) { return true; };
  Player_Hooks.carriedItem = +[](DynamicObject*) { return NoObjectHandle; };
  Player_Hooks.releaseCarriedItem = nullptr;
  testsupport::RecordingPlayer player;
  // The stand-in vehicles are the world's, as a level's objects are.
  DynamicObject& vehicle = *new DynamicObject;
  arena.Adopt(&vehicle);
  player.vehicle = &vehicle;
  testsupport::RecordingPlayer_Current() = &player;
  std::vector<std::unique_ptr<CaptureZone>> zones;
  static constexpr int kCounts[3] = {0, 1, 3};
  const int count = kCounts[in.U8() % 3];
  for (int i = 0; i < count; ++i) {
    auto* z = new CaptureZone;
    z->scale = 500;
    z->position = {int16_t(i * 2000), 0, 0};
    zones.emplace_back(z);
  }
  const uint32_t before = uint32_t(CaptureZoneCount);
  // This machine's flag of side 3, player 3's (a ghost here), and a player
  // vehicle of each of players 2 and 3 (side 2) beside them.
  const uint8_t own = NetOwnSlot;
  CaptureItem* item = FlagOf(arena, own);
  CaptureItem* ghost = FlagOf(arena, 3);
  NetOwnSlot = 2;
  DynamicObject& peer2 = *new DynamicObject;
  NetOwnSlot = 3;
  DynamicObject& peer3 = *new DynamicObject;
  NetOwnSlot = own;
  for (DynamicObject* v : {&peer2, &peer3}) {
    v->flags |= kFlagGhost;
    v->collisionRadius = 100;
    v->side = 2;
    v->position = {5000, 0, 5000};
    arena.Adopt(v);
  }
  const uint16_t scoreBefore = SideTable[2]->counters[2];
  while (in.left) {
    const uint8_t op = in.U8();
    if (op >= 0xE0 && op < 0xF0) {
      // A capture item message: the item and the carrier chosen from those
      // there are (or any word), the side any byte, cut to any length.
      const uint32_t kind = op % 8;
      const uint8_t choice = in.U8();
      const uint32_t handles[4] = {item->handle, ghost->handle, in.U32(), 0};
      const uint32_t carriers[4] = {peer2.handle, peer3.handle, vehicle.handle, in.U32()};
      uint8_t bytes[12];
      const uint32_t words[3] = {handles[choice % 4], carriers[(choice >> 2) % 4], in.U8()};
      for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) bytes[4 * w + b] = uint8_t(words[w] >> (8 * b));
      const uint32_t length = (choice & 0x80) ? in.U8() % 13 : kItemLengths[kind];
      const uint8_t from = in.U8() % 18;
      SessionInfo session{from, 0};
      const ItemState mine = StateOf(*item), theirs = StateOf(*ghost);
      const uint16_t score = SideTable[2]->counters[2];
      const uint32_t taken = kItemDecoders[kind](bytes, length, &session);
      if (taken > length || (length >= kItemLengths[kind] && taken != kItemLengths[kind])) std::abort();
      if (!(StateOf(*ghost) == theirs)) std::abort();
      const uint32_t by = words[1];
      const bool carrierSent = length >= kItemLengths[kind] && by != 0 && Handle_Owner(by) == from && kind < 3;
      if (!(StateOf(*item) == mine) && !carrierSent) std::abort();
      if (SideTable[2]->counters[2] != score && !(carrierSent && kind == 2 && words[2] == 2)) std::abort();
      arena.Check(from, true, false);
      continue;
    }
    if (op >= 0xD8 && op < 0xE0) {
      // The owner's class data of any length into the ghost.
      const std::vector<uint8_t> extra = in.Bytes(in.U8() % 9);
      ghost->ReadNetExtra(extra.data(), int32_t(extra.size()));
      if (ghost->carried > 1 || ghost->awayFromHome > 1) std::abort();
      continue;
    }
    if (op >= 0xF0) {
      // The vehicle moves, or a player leaves or comes back.
      if (op & 1)
        vehicle.position = {int16_t(in.U8() * 32 - 4096), 0, int16_t(in.U8() * 32 - 4096)};
      else
        MpPlayerPresent[1 + in.U8() % 16] ^= 1;
      for (auto& z : zones) z->Update(20000);
      continue;
    }
    // A message of any bytes cut to any length, from the host's slot, the
    // client's or another.
    const Decoder decode = kDecoders[op % 4];
    const uint8_t from = in.U8();
    SessionInfo session{uint8_t(from % 18), uint8_t(from & 0x80 ? from % 18 : 0)};
    const std::vector<uint8_t> payload = in.Bytes(in.U8() % 24);
    std::vector<uint8_t> owners;
    for (auto& z : zones) owners.push_back(z->owner);
    const uint32_t taken = decode(payload.data(), uint32_t(payload.size()), &session);
    if (taken > payload.size()) std::abort();
    const bool fromHost = session.hostSlot != 0 && session.senderSlot == session.hostSlot;
    for (size_t i = 0; i < zones.size(); ++i) {
      const uint8_t now = zones[i]->owner;
      if (now > 16) std::abort();
      if (now == owners[i]) continue;
      // Only the host's owner table on a client, or a claim on the host in
      // the claimant's own name, gives a zone away.
      const bool table = !host && op % 4 == 0 && fromHost;
      const bool claim = host && op % 4 == 1 && now == session.senderSlot;
      if (!table && !claim) std::abort();
    }
    arena.Check(session.senderSlot, true, false);
  }
  for (int i = 0; i < 50; ++i)
    for (auto& z : zones) {
      vehicle.position.z = int16_t(vehicle.position.z + 40);
      z->Update(20000);
      if (z->owner > 16 || z->progress < 0 || z->progress > 65535) std::abort();
    }
  uint8_t table[256];
  const int32_t length = CaptureZone_EncodeOwners(table, int32_t(sizeof table), 0);
  if (length != int32_t(zones.size()) + 1) std::abort();
  zones.clear();
  if (uint32_t(CaptureZoneCount) != before - uint32_t(count)) std::abort();
  // Every notice names a kind and players the score table holds.
  for (const auto& [state, a, b] : player.notices)
    if (state < 0 || state > 2 || a < 0 || a > 16 || b < 0 || b > 16) std::abort();
  testsupport::RecordingPlayer_Current() = nullptr;
  arena.Frames(50);
  if (SideTable[2]->counters[2] < scoreBefore) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CaptureArena arena;
  static Setup setup;
  if (size < 3) return 0;
  Run(arena, Input{data, size});
  arena.Finish();
  return 0;
}
