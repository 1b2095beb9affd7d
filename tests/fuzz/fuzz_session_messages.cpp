// Game packets' headers and the session's messages 29-37 of any bytes, from
// any sender id and slot, on a host and on a client in the capture arena with
// two other owners' ghosts. Nothing may crash or read past the input; a
// decoder takes no more than arrived; a header not from the slot and id the
// transport checked is never accepted and changes no player's side; a
// player-info message changes only its sender's name; no name is left
// unended while the slot table changes and session steps pass; until the
// slot table changes, no message changes or makes an object; 50 frames of
// the world then run on what they left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FuzzCaptureArena.h"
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

void CheckEnded() {
  for (uint32_t s = 0; s < 17; ++s) {
    if (!std::memchr(MpPlayerName[s], 0, sizeof MpPlayerName[s])) std::abort();
    if (!std::memchr(MpPlayerInitials[s], 0, sizeof MpPlayerInitials[s]) && MpPlayerPresent[s]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CaptureArena arena;
  if (size < 2) return 0;
  Input in{data, size};
  const uint8_t mode = in.U8();
  // The second byte chose this machine's slot once; the arena's host is
  // slot 1 and its client slot 2.
  in.U8();
  arena.Start(mode & 1);
  MpState_Reset();
  // Two known players besides this machine, each with ghosts.
  MpPlayerIds[2] = 0x22;
  MpPlayerIds[3] = 0x33;
  const uint8_t own = NetOwnSlot;
  std::vector<ObjectHandle> ghosts;
  for (DynamicObject* o : arena.objects)
    if (Handle_Owner(o->handle) != own) ghosts.push_back(o->handle);
  bool slotsChanged = false;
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
      // A ghost killed goes to the dying list (purged by the next frame):
      // present while its handle finds it and it is flagged so.
      auto present = [](ObjectHandle h) {
        const DynamicObject* o = Objtable_Find(h);
        return o && (o->flags & kFlagPresent);
      };
      std::vector<bool> was;
      for (ObjectHandle g : ghosts) was.push_back(present(g));
      MpPlayers_AnnounceLocal();
      slotsChanged = true;
      // Only a player who left (its slot's id changed from one known) loses
      // its objects.
      for (size_t i = 0; i < ghosts.size(); ++i) {
        const uint32_t owner = Handle_Owner(ghosts[i]);
        const bool left = ids[owner] != 0 && ids[owner] != MpPlayerIds[owner];
        if (was[i] && !present(ghosts[i]) && !left) std::abort();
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
      // This machine's own objects may be sent about by the session's step.
      if (!slotsChanged) arena.Check(NetOwnSlot, true, false);
    }
  }
  arena.Frames(50);
  arena.Finish();
  std::memset(NetMachine::Process().playerSlots, 0, sizeof NetMachine::Process().playerSlots);
  return 0;
}
