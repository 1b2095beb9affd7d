/*
 * Keeps the kills, deaths and points of a session, with the host's tables as the ones that count.
 * A death or hit of the local player enters through the two report functions: the host scores it
 * at once, a client sends it to the host, whose decoders feed the same award and transfer
 * functions. The host's score table then overwrites each client's. A client numbers its deaths
 * with MpKillSequence and compares that with its own deaths in the table, which is how it notices
 * a lost kill report and can send it again.
 */
#include "game/multiplayer/MpScore.h"

#include <algorithm>
#include <bit>

#include "game/base/Settings.h"
#include "game/multiplayer/MpText.h"
#include "game/multiplayer/NetMessages.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/SessionScores.h"
#include "game/objects/SessionState.h"
#include "game/objects/Side.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"

namespace {

constexpr uint32_t kKillReportType = 26, kHitReportType = 27, kTextLineType = 31;
constexpr uint32_t kPlayers = 16;
constexpr uint32_t kResultBytes = 12, kTableHead = 16, kEntryBytes = 6, kTeamBytes = 10;
// Sixteen team sides, so that each fits one bit of the table's 16-bit team mask: side 2 is bit 0,
// side 17 is bit 15.
constexpr int32_t kFirstTeamSide = 2, kLastTeamSide = 17;
// At most this many deaths are counted from one kill report: a client
// cannot die more often between two of the host's tables, and a forged
// sequence cannot run a victim's deaths up.
constexpr uint32_t kMostDeathsPerReport = 8;

int32_t GameType() { return Settings_Word(kSettingGameType); }
// In these game types a kill is still counted but brings no points.
bool NoKillPoints() {
  const int32_t t = GameType();
  return t == 2 || t == 3 || t == 4;
}
bool Player(uint32_t slot) { return slot >= 1 && slot <= kPlayers; }

// Stops at the top of the 16-bit field instead of wrapping: 65500 plus 300 gives 65535.
uint16_t Add(uint16_t value, uint32_t amount) {
  return static_cast<uint16_t>(std::min<uint32_t>(value + amount, 0xFFFF));
}
// Stops at zero, because a wrapped score would put the loser in the lead.
uint16_t Sub(uint16_t value, uint32_t amount) { return value > amount ? static_cast<uint16_t>(value - amount) : 0; }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// The side a player's team counters go to, or null (no team).
Side* SideOf(uint32_t slot) {
  // A team value outside the side table gives null, and callers then count for the player alone.
  const uint32_t side = MpPlayerTeam[slot];
  return side < uint32_t(kSideCount) ? SideTable[side] : nullptr;
}
// Player and side are raised together, so that the team's death counter follows its members'.
void CountDeath(uint32_t victim) {
  MpScores[victim].deaths = Add(MpScores[victim].deaths, 1);
  if (Side* s = SideOf(victim)) s->counters[4] = Add(s->counters[4], 1);
}

const SessionInfo* Header(void* context) { return static_cast<const SessionInfo*>(context); }

// The death's line: the self-kill, kill or death list by who killed whom.
void SendDeathText(uint32_t victim, uint32_t killer) {
  // The self-kill test comes first, since victim and killer are both nonzero there and would
  // otherwise pick the kill list.
  const uint32_t list = victim == killer ? kMpTextSelfKill : killer != 0 ? kMpTextKill : kMpTextDie;
  const uint32_t count = MpText_Count(list);
  if (count == 0) return;
  const auto r = static_cast<uint32_t>(FixMath_Random()) & 0xFFFF;
  const char* line = MpText_Line(list, r % count);
  if (!line) return;
  char text[256];
  MpText_SubstituteNames(text, sizeof text, line, static_cast<int32_t>(victim), static_cast<int32_t>(killer), 0);
  Net_SendMessage(kGameNetChannelIndex, kTextLineType, reinterpret_cast<uintptr_t>(text));
  // The local player sees the same finished text that was sent, not a second random choice.
  if (ObjectPlayer* local = Player_Hooks.first ? Player_Hooks.first() : nullptr) local->ShowText(text, false);
}

}  // namespace

// Handles one death of the local player from sequence number to text line. The sequence and killer
// are stored before anything is sent, because the kill report's encoder reads them from there and
// not from an argument.
void MpScore_ReportKill(const uint8_t record[4]) {
  const uint32_t victim = record[2];
  uint32_t killer = record[3];
  // Killer 0 is let through, as a death without a killer still counts; victim 0 is not.
  if (MpGameOver || killer > kPlayers || !Player(victim)) return;
  // A death with no killer of its own, such as a crash soon after a hit, goes to the last attacker
  // while its time runs.
  if (killer == 0 && MpLastAttacker.timeLeft > 0) killer = MpLastAttacker.slot;
  ++MpKillSequence;
  MpLastKiller = static_cast<uint16_t>(killer);
  if (NetIsHost)
    MpScore_AwardKill(victim, killer);
  else
    Net_SendMessage(kGameNetChannelIndex, kKillReportType, 0);
  if (GameType() != 4) SendDeathText(victim, killer);
}

void MpScore_ReportHit(const uint8_t record[4]) {
  // Only a player can be credited with a later death.
  if (Player(record[3])) MpLastAttacker = {record[3], kMpLastAttackerTime};
  // The attacker is remembered on either kind of machine, but points move only in the host's
  // tables.
  if (NetIsHost)
    MpScore_TransferPoints(record);
  else
    Net_SendMessage(kGameNetChannelIndex, kHitReportType, reinterpret_cast<uintptr_t>(record));
}

void MpScore_AwardKill(uint32_t victim, uint32_t killer) {
  if (MpGameOver || victim > kPlayers || killer > kPlayers) return;
  // Beating a player with the higher score pays more: a killer at 400 gets 300 points for a victim
  // at 500, but 200 for one at 400 or less. The scores are compared before either is changed.
  const uint32_t points = NoKillPoints() ? 0 : MpScores[killer].score < MpScores[victim].score ? 300 : 200;
  CountDeath(victim);
  if (victim != killer) {
    // A death without a killer scores for nobody.
    if (killer == 0) return;
    if (Side* s = SideOf(killer)) s->counters[3] = Add(s->counters[3], 1);
    MpScores[killer].kills = Add(MpScores[killer].kills, 1);
    MpScores[killer].score = Add(MpScores[killer].score, points);
  } else {
    const int32_t t = GameType();
    // The self-killer loses 200 points but never drops below zero, so 150 becomes 0. Game type 4
    // takes them too, although its kills pay nothing.
    if (t != 2 && t != 3) MpScores[killer].score = Sub(MpScores[killer].score, 200);
  }
  // Checked last, so that the winner is judged on the new score.
  MpScore_CheckWinner(killer);
}

void MpScore_TransferPoints(const uint8_t record[4]) {
  uint32_t points = U16(record);
  const uint32_t victim = record[2], attacker = record[3];
  if (MpGameOver || victim > kPlayers || attacker > kPlayers) return;
  MpScoreEntry& a = MpScores[attacker];
  if (victim != attacker) {
    MpScoreEntry& v = MpScores[victim];
    // An attacker who is behind gets double. With 100 against 500 and a hit of 50, 100 points move
    // and leave 200 against 400.
    if (a.score < v.score) points *= 2;
    a.score = Add(a.score, points);
    // The victim loses no more than it has, while the attacker gains the full amount: 50 points
    // against a score of 30 leave the victim at 0.
    v.score = Sub(v.score, points);
  } else {
    a.score = Sub(a.score, points);
  }
  MpScore_CheckWinner(attacker);
}

void MpScore_Tick(uint32_t dt) {
  MpLastAttacker.timeLeft = MpLastAttacker.timeLeft > dt ? MpLastAttacker.timeLeft - dt : 0;
}

// Any difference counts, not only a shortfall. The host is left out because it awards its own
// deaths directly.
bool MpScore_KillReportPending() {
  const uint32_t own = NetOwnSlot;
  return !NetIsHost && Player(own) && MpScores[own].deaths != MpKillSequence;
}

void MpScore_RegisterHooks() {
  MpScore_Hooks.reportHit = MpScore_ReportHit;
  MpScore_Hooks.reportKill = MpScore_ReportKill;
}

int32_t MpMsg_EncodeKillReport(uint8_t* buffer, int32_t room, uintptr_t) {
  if (!buffer || room < 4) return -1;
  // Reads the newest pair at the time of encoding, so a repeated report carries the latest death
  // and the sequence gap tells the host of those before it.
  Put16(buffer, MpKillSequence);
  Put16(buffer + 2, MpLastKiller);
  return 4;
}

uint32_t MpMsg_DecodeKillReport(const uint8_t* payload, uint32_t available, void* context) {
  if (!payload || available < 4) return available;
  const SessionInfo* header = Header(context);
  if (!NetIsHost || !header) return 4;
  // The victim is the sender by its header; the payload has no say in whose death it is.
  const uint32_t victim = header->senderSlot;
  // The host's own deaths were already awarded when they were reported locally.
  if (!Player(victim) || victim == NetOwnSlot) return 4;
  const uint16_t sequence = U16(payload);
  const uint32_t killer = U16(payload + 2);
  // The memory holds the last payload as one little-endian word, so its low half is the sequence
  // and its high half the killer.
  const auto counted = static_cast<uint16_t>(MpKillMemory[victim]);
  // A report is repeated until the table catches up, so the same sequence may arrive several times
  // and must count once.
  if (sequence == counted) return 4;
  MpKillMemory[victim] = U32(payload);
  // The deaths between the last counted report and this one were lost on
  // the way: each counts as a death, the last with its killer. A sequence
  // that went back (the client started again from the host's table) is one
  // new death.
  uint32_t deaths = static_cast<uint16_t>(sequence - counted);
  // The difference is taken in 16 bits, so a wrap is harmless: from 65534 to 1 is 3 deaths. Going
  // back from 5 to 2 gives 65533, which is over the limit and counts as 1.
  if (deaths > 0x8000) deaths = 1;
  deaths = std::min(deaths, kMostDeathsPerReport);
  // Starts at 1 because the award below counts the last death itself: from 7 to 10, two are
  // counted here and one there.
  for (uint32_t i = 1; i < deaths && !MpGameOver; ++i) CountDeath(victim);
  if (!MpGameOver) MpScore_AwardKill(victim, killer > kPlayers ? 0 : killer);
  return 4;
}

int32_t MpMsg_EncodeHitReport(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const auto* record = reinterpret_cast<const uint8_t*>(argument);
  if (!buffer || !record || room < 4) return -1;
  std::copy(record, record + 4, buffer);
  return 4;
}

uint32_t MpMsg_DecodeHitReport(const uint8_t* payload, uint32_t available, void* context) {
  if (!payload || available < 4) return available;
  const SessionInfo* header = Header(context);
  // Only the victim's own machine reports a hit on it.
  if (NetIsHost && header && Player(header->senderSlot) && payload[2] == header->senderSlot)
    MpScore_TransferPoints(payload);
  return 4;
}

int32_t MpMsg_EncodeScoreTable(uint8_t* buffer, int32_t room, uintptr_t) {
  uint32_t players = 0, teams = 0;
  for (uint32_t i = 0; i < kPlayers; ++i) {
    if (!MpPlayerPresent[i + 1]) continue;
    // Bit 0 is slot 1, so player 3 sets bit 2.
    players |= 1u << i;
    const uint32_t side = MpPlayerTeam[i + 1];
    // A player on a side outside the team range, such as side 1 for no team, adds no team block.
    if (side >= uint32_t(kFirstTeamSide) && side <= uint32_t(kLastTeamSide)) teams |= 1u << (side - kFirstTeamSide);
  }
  // Three players on two teams take 16 + 18 + 20 = 54 bytes. The length is known before the first
  // write, so a table that does not fit leaves the buffer untouched.
  const uint32_t length =
      kTableHead + kEntryBytes * uint32_t(std::popcount(players)) + kTeamBytes * uint32_t(std::popcount(teams));
  if (!buffer || room < 0 || uint32_t(room) < length) return -1;
  Put16(buffer, MpResult.winningScore);
  buffer[2] = MpResult.winner;
  buffer[3] = 0;
  Put32(buffer + 4, MpResult.winningTeam);
  buffer[8] = MpResult.teamGame;
  buffer[9] = MpResult.gameOver;
  buffer[10] = buffer[11] = 0;
  Put16(buffer + 12, players);
  Put16(buffer + 14, teams);
  uint8_t* p = buffer + kTableHead;
  // Entries carry no slot number: the decoder pairs them with the mask's bits by order alone, so
  // both sides must walk upward.
  for (uint32_t i = 0; i < kPlayers; ++i) {
    if (!(players >> i & 1)) continue;
    const MpScoreEntry& e = MpScores[i + 1];
    Put16(p, e.kills);
    Put16(p + 2, e.deaths);
    Put16(p + 4, e.score);
    p += kEntryBytes;
  }
  for (uint32_t i = 0; i < kPlayers; ++i) {
    if (!(teams >> i & 1)) continue;
    const Side* s = SideTable[i + kFirstTeamSide];
    // A missing side is sent as zeros, so that its block keeps its size and the next one its
    // place.
    for (int c = 0; c < 5; ++c) Put16(p + 2 * c, s ? s->counters[c] : 0);
    p += kTeamBytes;
  }
  return static_cast<int32_t>(length);
}

uint32_t MpMsg_DecodeScoreTable(const uint8_t* payload, uint32_t available, void* context) {
  if (!payload || available < kTableHead) return available;
  const uint32_t players = U16(payload + 12), teams = U16(payload + 14);
  const uint32_t length =
      kTableHead + kEntryBytes * uint32_t(std::popcount(players)) + kTeamBytes * uint32_t(std::popcount(teams));
  // Masks that promise more than arrived: the rest of the packet is lost
  // with it, nothing applied.
  if (available < length) return available;
  const SessionInfo* header = Header(context);
  // The whole record is passed over even when refused, so that the message behind it is read from
  // its true start.
  if (NetIsHost || !header || !header->fromHost) return length;
  MpResult.winningScore = U16(payload);
  MpResult.winner = payload[2];
  MpResult.winningTeam = U32(payload + 4);
  MpResult.teamGame = payload[8];
  MpResult.gameOver = payload[9];
  const uint32_t own = NetOwnSlot;
  // Taken before the loop below overwrites the entry; the check at the end needs the old count.
  const uint16_t ownDeathsBefore = Player(own) ? MpScores[own].deaths : 0;
  const uint8_t* p = payload + kTableHead;
  for (uint32_t i = 0; i < kPlayers; ++i) {
    MpScoreEntry& e = MpScores[i + 1];
    if (!(players >> i & 1)) {
      // A player missing from the mask is cleared, so no score of someone who left remains.
      e = {};
      continue;
    }
    e = {U16(p), U16(p + 2), U16(p + 4)};
    p += kEntryBytes;
  }
  for (uint32_t i = 0; i < kPlayers; ++i) {
    if (!(teams >> i & 1)) continue;
    // Without the side here its counters are dropped, but the read position still moves past them.
    if (Side* s = SideTable[i + kFirstTeamSide])
      for (int c = 0; c < 5; ++c) s->counters[c] = U16(p + 2 * c);
    p += kTeamBytes;
  }
  // The host lowered this machine's deaths (its reset), or counts more
  // than were reported: the reports start again from the host's count, or
  // they would be repeated for ever.
  if (Player(own)) {
    const uint16_t deaths = MpScores[own].deaths;
    // With 3 reported and 5 in the table the sequence becomes 5. With 5 reported and 4 in the
    // table it stays, and the report is sent again.
    if (deaths < ownDeathsBefore || deaths > MpKillSequence) MpKillSequence = deaths;
  }
  return length;
}
