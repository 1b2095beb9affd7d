// Messages 26 (kill report), 27 (hit report) and 28 (score table) of any
// bytes and length, from any sender slot, as the host's or not, on the host
// and on a client in the capture arena with two other owners' ghosts, with
// sides and players of any teams. Each message is its
// own allocation of its exact length, so a decoder reading past it is
// caught; a decoder never consumes more than it was given; on the host a
// report moves only the scores of its sender and the player it names, and
// a table changes nothing; on a client reports change nothing and only the
// host's table does; no message changes or makes an object, and 50 frames
// of the world then run on what they left.
//
// Input: a byte of choices (bit 0 the host, bits 1-3 the game type), 16
// bytes of players (bit 7 present, low bits the side), then messages: a
// byte of type (mod 3) and header (bits 2-6 the sender slot, bit 7 from the
// host), a length byte, the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCaptureArena.h"
#include "fuzz/FuzzInput.h"
#include "game/base/Settings.h"
#include "game/multiplayer/MpScore.h"
#include "game/objects/SessionState.h"
#include "game/objects/Side.h"
#include "kit/Windows/Net/Net.h"

namespace {

struct Setup {
  Setup() {
    Settings_ResetForTest();
    if (Sides_Create()) std::abort();
  }
};

struct Snapshot {
  MpScoreEntry scores[17];
  MpSessionResult result;
  uint16_t counters[19][5];
  uint16_t sequence;
};
Snapshot Take() {
  Snapshot s;
  std::memcpy(s.scores, MpScores, sizeof s.scores);
  s.result = MpResult;
  for (int i = 0; i < kSideCount; ++i)
    for (int c = 0; c < 5; ++c) s.counters[i][c] = SideTable[i] ? SideTable[i]->counters[c] : 0;
  s.sequence = MpKillSequence;
  return s;
}
bool SameScores(const Snapshot& a, const Snapshot& b, uint32_t exceptA, uint32_t exceptB) {
  for (uint32_t p = 0; p < 17; ++p) {
    if (p == exceptA || p == exceptB) continue;
    if (std::memcmp(&a.scores[p], &b.scores[p], sizeof a.scores[p]) != 0) return false;
  }
  return true;
}
bool SameAll(const Snapshot& a, const Snapshot& b) {
  return SameScores(a, b, 99, 99) && std::memcmp(&a.result, &b.result, sizeof a.result) == 0 &&
         std::memcmp(a.counters, b.counters, sizeof a.counters) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CaptureArena arena;
  static Setup setup;
  if (size < 17) return 0;
  fuzzinput::Input in{data, size};
  const uint8_t choices = in.U8();
  const bool host = choices & 1;
  arena.Start(host);
  Settings_Word(kSettingGameType) = (choices >> 1) & 7;
  MpScores_Reset();
  MpWinningScore = (choices & 0x10) ? 2000 : 0;
  MpTeamGame = (choices >> 5) & 1;
  for (uint32_t p = 1; p <= 16; ++p) {
    const uint8_t b = in.U8();
    MpPlayerPresent[p] = b >> 7;
    MpPlayerTeam[p] = b & 0x7F;
  }
  while (in.left) {
    const uint8_t head = in.U8();
    const uint32_t type = head % 3;
    const std::vector<uint8_t> bytes = in.Bytes(in.U8());
    uint8_t* message = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(message, bytes.data(), bytes.size());
    SessionInfo header;
    header.senderSlot = static_cast<uint8_t>((head >> 2) & 31);
    header.fromHost = head >> 7;
    const auto available = static_cast<uint32_t>(bytes.size());
    const Snapshot before = Take();
    uint32_t used = 0;
    if (type == 0) used = MpMsg_DecodeKillReport(message, available, &header);
    if (type == 1) used = MpMsg_DecodeHitReport(message, available, &header);
    if (type == 2) used = MpMsg_DecodeScoreTable(message, available, &header);
    if (used > available) std::abort();
    const Snapshot after = Take();
    const uint32_t sender = header.senderSlot;
    if (type == 2 && (host || !header.fromHost) && !SameAll(before, after)) std::abort();
    if (type != 2 && !host && !SameAll(before, after)) std::abort();
    if (host && type == 0 && available >= 4) {
      const uint32_t killer = message[2] | uint32_t(message[3]) << 8;
      if (!SameScores(before, after, sender, killer)) std::abort();
      if (sender <= 16 && after.scores[sender].deaths > before.scores[sender].deaths + 8u &&
          after.scores[sender].deaths != 0xFFFF)
        std::abort();
    }
    if (host && type == 1 && available >= 4) {
      if (message[2] != sender && !SameAll(before, after)) std::abort();
      if (!SameScores(before, after, message[2], message[3])) std::abort();
    }
    std::free(message);
    // Scores are no object's business: every object as it was, nothing made.
    arena.Check(NetOwnSlot, false, false);
  }
  arena.Frames(50);
  // What a client sends back stays within its room.
  uint8_t room[272];
  if (MpMsg_EncodeScoreTable(room, sizeof room, 0) > int32_t(sizeof room)) std::abort();
  arena.Finish();
  return 0;
}
