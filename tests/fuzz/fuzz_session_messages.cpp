// Game packets' headers and the session's messages 29-37 of any bytes, from
// any sender id and slot, on a host and on a client, with and without a
// world. Nothing may crash or read past the input; a decoder takes no more
// than arrived; a header not from the slot and id the transport checked is
// never accepted and changes no player's side; a player-info message changes
// only its sender's name; no name is left unended while the slot table
// changes and frames pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/MpText.h"
#include "game/objects/DynamicObject.h"
#include "game/world/World.h"
#include "kit/Windows/Net/NetMachine.h"

namespace {

using fuzzinput::Input;

using Decode = uint32_t (*)(const uint8_t*, uint32_t, void*);
constexpr Decode kDecoders[] = {
    MpMsg_DecodePlayerInfoRequest,
    MpMsg_DecodePlayerInfo,
    MpMsg_DecodeTextLine,
    MpMsg_DecodeSoundCue,
    MpMsg_DecodeSoundCuePitch,
    MpMsg_DecodeSoundCueVolume,
    MpMsg_DecodeSoundCuePitchVolume,
    MpMsg_DecodePickupStates,
    MpMsg_DecodePickupTaken,
};

struct Setup {
  Setup() {
    MultiplayerModule_Open();
    World_RegisterHooks();
  }
};

void CheckEnded() {
  for (uint32_t s = 0; s < 17; ++s) {
    if (!std::memchr(MpPlayerName[s], 0, sizeof MpPlayerName[s])) std::abort();
    if (!std::memchr(MpPlayerInitials[s], 0, sizeof MpPlayerInitials[s]) && MpPlayerPresent[s]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 2) return 0;
  Input in{data, size};
  const uint8_t mode = in.U8();
  NetIsHost = (mode & 1) ? 1 : 0;
  NetOwnSlot = static_cast<uint8_t>(1 + in.U8() % 16);
  std::unique_ptr<World> world;
  if (mode & 2) {
    world = std::make_unique<World>();
    world->MakeCurrent();
  }
  MpState_Reset();
  // Two known players besides this machine, each with ghosts (made only
  // without a world, whose manager would own them once killed).
  MpPlayerIds[2] = 0x22;
  MpPlayerIds[3] = 0x33;
  std::vector<std::unique_ptr<DynamicObject>> ghosts;
  const uint8_t own = NetOwnSlot;
  if (!world) {
    for (uint8_t owner : {uint8_t(2), uint8_t(3)}) {
      if (owner == own) continue;
      NetOwnSlot = owner;
      for (int i = 0; i < 3; ++i) {
        ghosts.emplace_back(new TimedDynamicObject);
        ghosts.back()->flags |= kFlagGhost;
      }
    }
    NetOwnSlot = own;
  }
  while (in.left) {
    const uint32_t senderId = (in.U8() & 1) ? in.U32() : 0x22 + 0x11 * (in.U8() & 1);
    const uint8_t senderSlot = in.U8() % 20;
    std::vector<uint8_t> header = in.Bytes(in.U8() % 20);
    void* context = nullptr;
    uint32_t accept = 0;
    uint32_t teams[17];
    std::memcpy(teams, MpPlayerTeam, sizeof teams);
    const uint32_t used =
        SessionInfo_DecodeHook(header.data(), uint32_t(header.size()), senderId, senderSlot, &context, &accept);
    if (used > header.size()) std::abort();
    const bool checked = header.size() >= 16 && senderSlot >= 1 && senderSlot <= 16 && header[14] == senderSlot &&
                         senderId != 0 && fuzzinput::LittleU32(header.data() + 4) == senderId &&
                         MpPlayerIds[senderSlot] == senderId;
    if (accept && !checked) std::abort();
    for (uint32_t s = 0; s < 17; ++s) {
      if (teams[s] != MpPlayerTeam[s] && (!checked || s != senderSlot)) std::abort();
    }
    // Now and then the slot table changes under the session, and frames
    // pass: the periodic part runs with whatever the messages left.
    if (in.U8() & 1) {
      const uint32_t slot = 1 + in.U8() % 16;
      NetMachine::Process().playerSlots[slot] = in.U8() & 3 ? 0x22 + in.U8() : 0;
      uint32_t ids[17];
      std::memcpy(ids, MpPlayerIds, sizeof ids);
      std::vector<bool> present;
      for (const auto& g : ghosts) present.push_back((g->flags & kFlagPresent) != 0);
      MpPlayers_AnnounceLocal();
      // Only a player who left (its slot's id changed from one known) loses
      // its objects.
      for (size_t i = 0; i < ghosts.size(); ++i) {
        const uint32_t owner = Handle_Owner(ghosts[i]->handle);
        const bool left = ids[owner] != 0 && ids[owner] != MpPlayerIds[owner];
        if (present[i] && !(ghosts[i]->flags & kFlagPresent) && !left) std::abort();
      }
      CheckEnded();
    }
    MpGame_Tick(uint32_t(in.U8()) * 2000);
    if (!context) continue;
    const auto* h = static_cast<const SessionInfo*>(context);
    for (int m = in.U8() % 4; m > 0 && in.left; --m) {
      const Decode decode = kDecoders[in.U8() % (sizeof kDecoders / sizeof kDecoders[0])];
      std::vector<uint8_t> payload = in.Bytes(in.U8());
      char names[17][16];
      std::memcpy(names, MpPlayerName, sizeof names);
      const uint32_t n = decode(payload.data(), uint32_t(payload.size()), context);
      if (n > payload.size()) std::abort();
      for (uint32_t s = 0; s < 17; ++s) {
        if (s != h->senderSlot && std::memcmp(names[s], MpPlayerName[s], 16) != 0) std::abort();
      }
      CheckEnded();
    }
  }
  world.reset();
  std::memset(NetMachine::Process().playerSlots, 0, sizeof NetMachine::Process().playerSlots);
  NetIsHost = 0;
  NetOwnSlot = 1;
  return 0;
}
