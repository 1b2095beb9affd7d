/*
 * Keeps a session going: it stamps and checks the header of each packet, tracks who holds which
 * slot, and sends the regular traffic. MpGame_Tick gathers time and, once enough has passed and
 * the send queue is empty, runs a round with the host's tables or a client's kill report, requests
 * for unknown players, updates of own objects and resend requests. Incoming packets pass
 * SessionInfo_DecodeHook first, and the message decoders then receive its header as their context.
 * MpPlayerIds ties the two together: MpPlayers_AnnounceLocal fills it from the transport, and a
 * header whose id is not recorded there is not accepted.
 */
#include "game/multiplayer/MpSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/CaptureZone.h"
#include "game/multiplayer/MpPeerLimits.h"
#include "game/multiplayer/MpScore.h"
#include "game/multiplayer/MpText.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Objtable.h"
#include "game/objects/SessionScores.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/core/Resource.h"

// Each hook may stay unset: the helpers below then report no world and level -1, and no packet is
// accepted.
constinit MpSessionHooks MpSession_Hooks = {};
constinit SessionInfo MpLocalHeader = {};
// One shared header, overwritten by each packet that arrives. Decoders get a pointer to it, so
// they must not keep that pointer past their own packet.
constinit SessionInfo MpReceivedHeader = {};

namespace {

constexpr int32_t kSessionChannel = 1;
constexpr uint32_t kPeriodicStep = 100000;

enum : uint32_t {
  kMsgKillReport = 26,
  kMsgScoreTable = 28,
  kMsgPlayerInfoRequest = 29,
  kMsgPlayerInfo = 30,
  kMsgTextLine = 31,
  kMsgPickupStates = 36,
  kMsgRaceStandings = 42,
};

// State of the periodic round: the time since the last one, the owner slot whose copies were last
// looked at for a resend, and the last period in which a host line was sent.
struct Pacing {
  uint32_t elapsed = 0;
  int32_t resendOwner = 1;
  uint32_t tauntPeriod = 0;
};
constinit Pacing Pace{};

bool WorldExists() { return MpSession_Hooks.worldExists && MpSession_Hooks.worldExists(); }
int32_t RunningLevel() { return MpSession_Hooks.runningLevel ? MpSession_Hooks.runningLevel() : -1; }

// Written byte by byte, lowest first, so that the format does not depend on the machine's byte
// order.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const SessionInfo* Header(void* context) { return static_cast<const SessionInfo*>(context); }

// The header's options as the host set them.
void ApplyHostOptions(uint32_t w) {
  // The lowest five bits are the sender's team and are left to the caller. As an example,
  // 0x00040860 gives catchup 3, arena 2 and game type 4.
  Settings_Word(kSettingCatchup) = static_cast<int32_t>(w >> 5 & 31);
  Settings_Word(kSettingArena) = static_cast<int32_t>(w >> 10 & 31);
  Settings_Word(kSettingGameType) = static_cast<int32_t>(w >> 16 & 127);
  MpOptionFlag = static_cast<uint8_t>(w >> 23 & 1);
  Settings_Word(kSettingRespawn) = static_cast<int32_t>(w >> 26 & 1);
  Settings_Word(kSettingFriendlyFire) = static_cast<int32_t>(w >> 27 & 1);
  Settings_Word(kSettingRecharge) = static_cast<int32_t>(w >> 28 & 1);
  Settings_Word(kSettingShowNames) = static_cast<int32_t>(w >> 29 & 1);
  Settings_Word(kSettingLandscapeDamage) = static_cast<int32_t>(w >> 30 & 1);
  // The cell size changes only under a loaded map; before one loads the
  // machine keeps its own.
  if (Landscape_CurrentMap()) {
    Settings_Word(kSettingDetailLevel) = static_cast<int32_t>(w >> 24 & 3);
    Landscape_SetDetail(Settings_Word(kSettingDetailLevel));
  }
}

// A slot's owner table, which also keeps the serial of the slot's last
// header; null when the slot has none.
ObjtableOwner* OwnerTable(uint32_t slot) {
  ObjtableOwner* table = Objtable_GetOwnerTable(static_cast<int32_t>(slot));
  return table && table->entries ? table : nullptr;
}

// A new player's serials start low; without this they would look older than those of the slot's
// last player and its settings would be ignored.
void ResetSerial(uint32_t slot) {
  if (ObjtableOwner* table = OwnerTable(slot)) table->lastSessionSequence = 0;
}

// Kills what the owner's table holds; true when there was anything.
bool KillOwnerObjects(uint32_t slot) {
  ObjtableOwner* table = OwnerTable(slot);
  if (!table) return false;
  bool killed = false;
  for (int32_t i = 0; i < table->capacity; ++i) {
    // The table has gaps, so the whole capacity is walked and not just a count of objects.
    if (DynamicObject* o = table->entries[i].object) {
      o->Kill();
      killed = true;
    }
  }
  return killed;
}

// The mask also removes the sign, so the modulo and the product made from it stay in range.
uint32_t Random16() { return static_cast<uint32_t>(FixMath_Random()) & 0xFFFF; }

void ShowLocally(const char* text) {
  if (!Player_Hooks.first) return;
  if (ObjectPlayer* player = Player_Hooks.first()) player->ShowText(text, false);
}

}  // namespace

// Teams 0 to 15 become sides 2 to 17; a larger value, such as 31, becomes side 1, which is no
// team.
uint32_t MpSession_SideOfTeam(uint32_t team) { return team <= 15 ? team + 2 : 1; }

uint32_t SessionInfo_EncodeHook(uint8_t* buffer) {
  SessionInfo_Write(MpLocalHeader, buffer);
  return kSessionInfoBytes;
}

// Decides whether a packet's messages may be applied, and takes over the sender's team and the
// host's options. Acceptance is off until each check has passed. The header's bytes are consumed
// either way, and a packet too short for a header is consumed whole.
uint32_t SessionInfo_DecodeHook(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot,
                                void** context, uint32_t* accept) {
  *accept = 0;
  if (available < kSessionInfoBytes) return available;
  MpReceivedHeader = SessionInfo_Read(bytes);
  SessionInfo& h = MpReceivedHeader;
  // Worked out here, over whatever the sender wrote in the field. The zero test keeps an unknown
  // sender from matching a host id that is not known yet.
  h.fromHost = senderId != 0 && senderId == Net_GetHostId() ? 1 : 0;
  *context = &MpReceivedHeader;
  const uint8_t slot = h.senderSlot;
  // Only the transport's own word for who sent it counts: the slot and id
  // the header claims must be those, and the id the one this machine
  // recorded for the slot.
  if (slot == 0 || slot > 16 || slot != senderSlot || h.playerId == 0 || h.playerId != senderId ||
      h.playerId != MpPlayerIds[slot]) {
    return kSessionInfoBytes;
  }
  ObjtableOwner* table = OwnerTable(slot);
  if (!table || !WorldExists()) return kSessionInfoBytes;
  const int32_t running = RunningLevel();
  // Handles and indexes mean the same thing only within one level, so messages from a machine on
  // another level are not accepted. Its team and, from the host, its options and level are still
  // read below.
  if (running >= 0 && h.level == running) {
    *accept = 1;
    // Marks the slot as heard from, so that the next round asks for the player's name if it is
    // missing.
    MpPlayerSeen[slot] = 1;
  }
  // Packets may arrive out of order, and an older header must not bring back old settings. An
  // equal serial passes, since several packets can go out under one header.
  if (h.serial >= static_cast<uint32_t>(table->lastSessionSequence)) {
    table->lastSessionSequence = static_cast<int32_t>(h.serial);
    MpPlayerTeam[slot] = MpSession_SideOfTeam(h.options & 31);
    // A client's header carries its own settings, which are no one else's
    // to take: the session's options come from the host alone.
    if (h.fromHost && h.hostSlot == slot) {
      ApplyHostOptions(h.options);
      MpHostLevel = h.level;
    }
  }
  return kSessionInfoBytes;
}

void MpSession_UpdateLocalInfo(uint32_t options, int16_t level) {
  const uint8_t own = NetOwnSlot.load();
  MpLocalHeader.options = options;
  MpLocalHeader.playerId = NetOwnPlayerId.load();
  // Raised on each update, so that receivers can tell this state from an earlier one.
  ++MpLocalHeader.serial;
  MpLocalHeader.level = level;
  MpLocalHeader.senderSlot = own;
  // Zero on a client, which no valid slot matches, so its header cannot pass as the host's
  // options.
  MpLocalHeader.hostSlot = NetIsHost.load() ? own : 0;
  // The own team is set here directly, by the same rule that receivers apply to the header. The
  // tables have 17 entries, hence the bound.
  if (own <= 16) MpPlayerTeam[own] = MpSession_SideOfTeam(options & 31);
}

// Returns the tables to the start of a session. The ids are cleared as well, so no header is
// accepted from anyone until MpPlayers_AnnounceLocal has recorded the ids again.
void MpState_Reset() {
  std::memset(MpPlayerIds, 0, sizeof MpPlayerIds);
  MpScores_Reset();
  for (uint32_t s = 0; s < 17; ++s) {
    std::snprintf(MpPlayerName[s], sizeof MpPlayerName[s], "Player %u", s);
    std::memset(MpPlayerInitials[s], 0, sizeof MpPlayerInitials[s]);
    MpPlayerPresent[s] = 0;
    MpPlayerSeen[s] = 0;
    MpPlayerTeam[s] = 0;
    // The serial lives in the owner's table and not in the arrays cleared here, so it needs its
    // own reset.
    ResetSerial(s);
  }
  PeerLimits_Reset();
  MpText_LoadEmptyLists();
  MpMessageLines_Clear();
  MpGame_ResetPacing();
  const int32_t gameType = Settings_Word(kSettingGameType);
  // Depends on the game type setting being in place before the reset runs.
  MpTeamGame = gameType == 0 || gameType == 4 ? 1 : 0;
}

// Fills in the local player once, then compares the transport's slots with the recorded ids and
// starts afresh each slot whose player changed. Returns true when objects of a former player were
// killed.
bool MpPlayers_AnnounceLocal() {
  const uint8_t own = NetOwnSlot.load();
  if (own == 0 || own > 16) return false;
  // Later calls skip this part, so the name, the initials and the host's winning score stay as
  // first read until the present flag is cleared.
  if (!MpPlayerPresent[own]) {
    char name[16] = {}, initials[6] = {};
    Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
    const char* listName = MpText_Line(kMpTextNames, 0);
    const char* listInitials = MpText_Line(kMpTextNames, 1);
    // A name from the text list goes over the one from the settings; an empty line leaves the
    // settings' name.
    if (listName && *listName) std::snprintf(name, sizeof name, "%s", listName);
    if (listInitials && *listInitials) std::snprintf(initials, sizeof initials, "%s", listInitials);
    std::memcpy(MpPlayerName[own], name, sizeof name);
    MpPlayerName[own][15] = 0;
    std::memcpy(MpPlayerInitials[own], initials, sizeof initials);
    MpPlayerInitials[own][5] = 0;
    MpPlayerPresent[own] = 1;
    // The score's field holds 16 bits: a higher setting is as high as it
    // can go, not its low bits.
    if (NetIsHost.load()) {
      MpWinningScore = static_cast<uint16_t>(std::clamp(Settings_Word(kSettingWinningScore), 0, 65535));
    }
  }
  uint32_t slots[17] = {};
  Net_GetPlayerSlots(slots);
  bool killed = false;
  for (uint32_t s = 1; s <= 16; ++s) {
    // An unchanged id keeps its scores and limits. A player who left and one who was replaced both
    // show up as a difference.
    if (s == own || slots[s] == MpPlayerIds[s]) continue;
    MpScores_ClearSlot(s);
    PeerLimits_ResetSlot(s);
    ResetSerial(s);
    MpPlayerPresent[s] = 0;
    // Seen but not present makes the next round ask the slot for its name.
    MpPlayerSeen[s] = 1;
    // Must run before the new id is stored: the old id tells whether someone held the slot and
    // left objects behind.
    if (MpPlayerIds[s] != 0 && KillOwnerObjects(s)) killed = true;
    MpPlayerIds[s] = slots[s];
  }
  MpPlayerIds[own] = slots[own];
  return killed;
}

void MpGame_ResetPacing() { Pace = Pacing{}; }

namespace {

void SendHostTables() {
  const uint32_t hostLines = MpText_Count(kMpTextHost);
  if (MpGameOver && !MpTeamGame && hostLines > 1) {
    // Changes every 150 ticks, so at most one line is sent in each such period however many rounds
    // fall into it.
    const uint32_t period = GameClock.ticks / 150;
    if (period != Pace.tauntPeriod) {
      Pace.tauntPeriod = period;
      MessageLine* line = MessageLine_Alloc();
      const char* text = MpText_Line(kMpTextHost, 1 + Random16() % (hostLines - 1));
      MpText_SubstituteNames(line->text, sizeof line->text, text, MpWinner, MpWinner, 0);
      Net_SendMessage(kSessionChannel, kMsgTextLine, reinterpret_cast<uintptr_t>(line->text));
    }
  }
  Net_SendMessage(kSessionChannel, kMsgScoreTable, 0);
  Net_SendMessage(kSessionChannel, kMsgPickupStates, 0);
  CaptureZone_SendOwners();
  // Its encoder writes nothing while no race manager exists.
  Net_SendMessage(kSessionChannel, kMsgRaceStandings, 0);
}

// Sends those own objects whose countdown has run out. The countdown is reduced by the whole time
// since the last round, not by one frame, as it is only looked at here.
void SendOwnUpdates(uint32_t elapsed, uint32_t dt) {
  ObjtableOwner* table = OwnerTable(NetOwnSlot.load());
  if (!table) return;
  for (int32_t i = 0; i < table->capacity; ++i) {
    DynamicObject* o = table->entries[i].object;
    if (!o) continue;
    if (o->updateCountdown >= elapsed) {
      o->updateCountdown -= elapsed;
      continue;
    }
    if (o->dirtyMask & 0x8000) continue;
    uint32_t jitter = 0;
    // Spreads objects with equal intervals over different rounds. The extra is a little under
    // twice dt at most: for dt 20000 it is 65535 * 5000 >> 13 = 39999. The product is made in 64
    // bits because a long frame could overflow 32. An interval of 0 gets no extra, so that object
    // is due every round.
    if (o->updateInterval != 0) jitter = static_cast<uint32_t>((uint64_t(Random16()) * (dt / 4)) >> 13);
    o->updateCountdown = o->updateInterval + jitter;
    // Raised before sending, so that the record built from the object carries the new number.
    ++o->updateSequence;
    Net_SendMessage(kSessionChannel, 1, reinterpret_cast<uintptr_t>(o));
  }
}

// Looks at one owner per round to spread the requests. The slot is raised first, so a fresh state
// begins with owner 2; past the last table it falls back to 0 and the next round takes owner 1.
void ResendRound() {
  ++Pace.resendOwner;
  ObjtableOwner* table = Objtable_GetOwnerTable(Pace.resendOwner);
  if (!table) {
    Pace.resendOwner = 0;
    return;
  }
  if (Pace.resendOwner == NetOwnSlot.load() || !table->entries) return;
  for (int32_t i = 0; i < table->capacity; ++i) {
    DynamicObject* o = table->entries[i].object;
    // The signed difference survives a wrap of the tick counter: tick 5 against a resend time of
    // 0xFFFFFFFE gives 7, which is due.
    if (o && static_cast<int32_t>(GameClock.ticks - o->resendTime) >= 0) o->RequestResend();
  }
}

}  // namespace

void MpGame_Tick(uint32_t dt) {
  Pace.elapsed += dt;
  MpScore_Tick(dt);
  // While the queue still holds bytes the round waits and time goes on adding up, so a slow line
  // gets fewer rounds instead of a growing backlog.
  if (Pace.elapsed > kPeriodicStep && Net_GetSendQueueBytes() == 0) {
    // Kept before the reset, because the object countdowns need the full time that passed.
    const uint32_t elapsed = Pace.elapsed;
    Pace.elapsed = 0;
    if (NetIsHost.load()) {
      SendHostTables();
    } else if (MpScore_KillReportPending()) {
      // Repeated each round until the host's table shows the same number of deaths.
      Net_SendMessage(kSessionChannel, kMsgKillReport, 0);
    }
    for (uint32_t s = 1; s <= 16; ++s) {
      if (MpPlayerSeen[s] && !MpPlayerPresent[s]) Net_SendMessage(kSessionChannel, kMsgPlayerInfoRequest, s);
      // Cleared each round, so only a player heard from since then is asked again.
      MpPlayerSeen[s] = 0;
    }
    SendOwnUpdates(elapsed, dt);
    ResendRound();
  }
  // Runs every frame, so messages queued outside a round do not wait for the next one.
  Net_FlushPacket(kSessionChannel);
}

// ---------------------------------------------------------------- messages

uint32_t MpMsg_DecodePlayerInfoRequest(const uint8_t* payload, uint32_t available, void*) {
  if (available < 4) return available;
  const uint32_t slot = U32(payload);
  // The request names one slot and only that player answers, once its own name is filled in.
  if (slot <= 16 && slot == NetOwnSlot.load() && MpPlayerPresent[slot]) {
    Net_SendMessage(kSessionChannel, kMsgPlayerInfo, 0);
  }
  return 4;
}

int32_t MpMsg_EncodePlayerInfoRequest(uint8_t* buffer, int32_t room, uintptr_t argument) {
  if (room < 4) return -1;
  PutU32(buffer, static_cast<uint32_t>(argument));
  return 4;
}

uint32_t MpMsg_DecodePlayerInfo(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 32) return available;
  const SessionInfo* h = Header(context);
  // The slot comes from the packet's header, so a player can name only itself.
  const uint32_t slot = h ? h->senderSlot : 0;
  if (slot >= 1 && slot <= 16) {
    // Ended here whatever arrived: a peer's missing terminator must not run
    // into the next record.
    std::memcpy(MpPlayerInitials[slot], payload, 6);
    MpPlayerInitials[slot][5] = 0;
    std::memcpy(MpPlayerName[slot], payload + 6, 16);
    MpPlayerName[slot][15] = 0;
    MpPlayerPresent[slot] = 1;
  }
  return 32;
}

int32_t MpMsg_EncodePlayerInfo(uint8_t* buffer, int32_t room, uintptr_t) {
  const uint8_t own = NetOwnSlot.load();
  if (own > 16) return 0;
  if (room < 32) return -1;
  // The record uses 22 of its 32 bytes; clearing it keeps the last ten from carrying old buffer
  // contents.
  std::memset(buffer, 0, 32);
  std::memcpy(buffer, MpPlayerInitials[own], 6);
  std::memcpy(buffer + 6, MpPlayerName[own], 16);
  return 32;
}

uint32_t MpMsg_DecodeTextLine(const uint8_t* payload, uint32_t available, void*) {
  if (available < 1) return available;
  const uint32_t n = payload[0];
  // A length past what arrived shows nothing and takes the rest.
  if (1 + n > available) return available;
  // The length byte is at most 255, so the text and the terminator added below fit.
  char text[256];
  std::memcpy(text, payload + 1, n);
  text[n] = 0;
  ShowLocally(text);
  return 1 + n;
}

int32_t MpMsg_EncodeTextLine(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* text = reinterpret_cast<const char*>(argument);
  if (!text) return 0;
  const size_t length = std::strlen(text);
  // The terminator is sent when there is room for it: "GO" gives 3, so 4 bytes in all. A text of
  // 200 characters or more is cut to 200 without one, and the decoder ends it.
  const uint32_t n = length >= 200 ? 200 : static_cast<uint32_t>(length + 1);
  if (room < static_cast<int32_t>(1 + n)) return -1;
  buffer[0] = static_cast<uint8_t>(n);
  std::memcpy(buffer + 1, text, n);
  return static_cast<int32_t>(1 + n);
}

namespace {

// Shared reader of the four sound messages, which take 4, 8 or 12 bytes. A missing pitch or volume
// stands at 0x10000, and the volume moves up to byte 4 when no pitch comes before it.
uint32_t DecodeSound(const uint8_t* payload, uint32_t available, bool pitch, bool volume) {
  const uint32_t size = 4 + (pitch ? 4 : 0) + (volume ? 4 : 0);
  if (available < size) return available;
  const uint32_t word = U32(payload);
  const auto id = static_cast<int32_t>(word & 0xFF);
  const uint32_t p = pitch ? U32(payload + 4) : 0x10000;
  const uint32_t v = volume ? U32(payload + (pitch ? 8 : 4)) : 0x10000;
  // Only the high byte of each coordinate travels, so the place is right to within 256 units:
  // 0x1234 comes back as 0x1200.
  const ShortVector at{static_cast<int16_t>((word >> 8 & 0xFF) << 8), static_cast<int16_t>((word >> 16 & 0xFF) << 8),
                       static_cast<int16_t>((word >> 24 & 0xFF) << 8)};
  // Only a sound of the table plays: the index is the peer's word.
  if (WorldExists() && Resource_Entry(ResourceTable::SoundFX, id)) {
    if (Status s = World_PlaySoundEx(id, at, v, p, false)) Status_Release(s);
  }
  return size;
}

int32_t EncodeSound(uint8_t* buffer, int32_t room, uintptr_t argument, bool pitch, bool volume) {
  const auto* cue = reinterpret_cast<const NetSoundArgs*>(argument);
  if (!cue) return 0;
  const int32_t size = 4 + (pitch ? 4 : 0) + (volume ? 4 : 0);
  if (room < size) return -1;
  // A sound without a position is sent as the origin, since the record has no way to say that
  // there is none.
  const ShortVector at = cue->position ? *cue->position : ShortVector{0, 0, 0};
  // The cast to unsigned keeps a negative coordinate's sign bits out of the neighbouring fields:
  // -300 is 0xFED4, sends 0xFE and is read back as -512.
  const auto high = [](int16_t c) { return static_cast<uint32_t>(static_cast<uint16_t>(c) >> 8); };
  PutU32(buffer, (cue->sound & 0xFF) | high(at.x) << 8 | high(at.y) << 16 | high(at.z) << 24);
  if (pitch) PutU32(buffer + 4, cue->pitch);
  if (volume) PutU32(buffer + (pitch ? 8 : 4), cue->volume);
  return size;
}

}  // namespace

// The two flags fix the record's layout, so each decoder must pass the same pair as its encoder.
uint32_t MpMsg_DecodeSoundCue(const uint8_t* p, uint32_t n, void*) { return DecodeSound(p, n, false, false); }
int32_t MpMsg_EncodeSoundCue(uint8_t* b, int32_t r, uintptr_t a) { return EncodeSound(b, r, a, false, false); }
uint32_t MpMsg_DecodeSoundCuePitch(const uint8_t* p, uint32_t n, void*) { return DecodeSound(p, n, true, false); }
int32_t MpMsg_EncodeSoundCuePitch(uint8_t* b, int32_t r, uintptr_t a) { return EncodeSound(b, r, a, true, false); }
uint32_t MpMsg_DecodeSoundCueVolume(const uint8_t* p, uint32_t n, void*) { return DecodeSound(p, n, false, true); }
int32_t MpMsg_EncodeSoundCueVolume(uint8_t* b, int32_t r, uintptr_t a) { return EncodeSound(b, r, a, false, true); }
uint32_t MpMsg_DecodeSoundCuePitchVolume(const uint8_t* p, uint32_t n, void*) { return DecodeSound(p, n, true, true); }
int32_t MpMsg_EncodeSoundCuePitchVolume(uint8_t* b, int32_t r, uintptr_t a) { return EncodeSound(b, r, a, true, true); }

uint32_t MpMsg_DecodePickupStates(const uint8_t* payload, uint32_t available, void* context) {
  if (available < 16) return available;
  const SessionInfo* h = Header(context);
  // The host's set is the one that counts, so the host itself never takes one from a message.
  if (h && h->fromHost && !NetIsHost.load() && WorldExists() && World_Services.markPickupTaken &&
      World_Services.clearPickupTaken) {
    for (int32_t i = 0; i < 128; ++i) {
      if (payload[i / 8] >> (i % 8) & 1) {
        World_Services.markPickupTaken(i);
      } else {
        // Clearing matters as much as marking: a pickup that is back on the host must come back
        // here too.
        World_Services.clearPickupTaken(i);
      }
    }
  }
  return 16;
}

int32_t MpMsg_EncodePickupStates(uint8_t* buffer, int32_t room, uintptr_t) {
  if (!WorldExists() || !World_Services.isPickupTaken) return 0;
  if (room < 16) return -1;
  std::memset(buffer, 0, 16);
  for (int32_t i = 0; i < 128; ++i) {
    // Pickup 10 is bit 2 of byte 1, the order in which the decoder reads them.
    if (World_Services.isPickupTaken(i)) buffer[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  return 16;
}

uint32_t MpMsg_DecodePickupTaken(const uint8_t* payload, uint32_t available, void*) {
  if (available < 4) return available;
  const uint32_t index = U32(payload);
  // The index is the sender's word, so one outside the 128 pickups is passed over, though its four
  // bytes are still consumed.
  if (index < 128 && WorldExists() && World_Services.markPickupTaken) {
    World_Services.markPickupTaken(static_cast<int32_t>(index));
  }
  return 4;
}

int32_t MpMsg_EncodePickupTaken(uint8_t* buffer, int32_t room, uintptr_t argument) {
  if (room < 4) return -1;
  PutU32(buffer, static_cast<uint32_t>(argument));
  return 4;
}

// ---------------------------------------------------------------- module

namespace {

Status MultiplayerModule_Init() {
  // Starts with empty text lists, which MpState_Reset loads for a session.
  MpText_FreeLists();
  // One owner table for each slot from 0 to 16, with room for 256 objects to begin with.
  return Objtable_Init(17, 256);
}

}  // namespace

// The object table module is listed because the init above sets up its tables, and the text lists
// are freed again on close.
DEFINE_MODULE(MultiplayerModule, {MultiplayerModule_Init, MpText_FreeLists}, {MemoryModule_Open, MemoryModule_Close},
              {ObjtableModule_Open, ObjtableModule_Close})
