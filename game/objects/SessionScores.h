// The session's scores as every room of the game reads them: each player's
// entry, the session's result, the local player's death reports and the
// host's memory of them. The host alone changes the scores; the others take
// them from its score table.
#pragma once

#include <cstdint>

// A player's entry of the session's score table, one per player number
// 0..16 (0 is never a player); the race writes 17 - rank into the score.
struct MpScoreEntry {
  uint16_t kills;
  uint16_t deaths;
  uint16_t score;
};
static_assert(sizeof(MpScoreEntry) == 6);
extern MpScoreEntry MpScores[17];

// The session's result, as the host's score table carries it (its first 12
// bytes, in this order).
struct MpSessionResult {
  uint16_t winningScore;  // 0: no limit
  uint8_t winner;         // the winning player's slot
  uint8_t reserved;
  uint32_t winningTeam;  // the winning side in a team game
  uint8_t teamGame;      // teams are scored (game types 0 and 4)
  uint8_t gameOver;      // a winner is decided: the scores are frozen
  uint8_t reserved2[2];
};
static_assert(sizeof(MpSessionResult) == 12);
extern MpSessionResult MpResult;
inline uint16_t& MpWinningScore = MpResult.winningScore;
inline uint8_t& MpWinner = MpResult.winner;
inline uint32_t& MpWinningTeam = MpResult.winningTeam;
inline uint8_t& MpTeamGame = MpResult.teamGame;
inline uint8_t& MpGameOver = MpResult.gameOver;

// The local player's deaths reported so far, and the killer of the last;
// together the payload of the kill report.
extern uint16_t MpKillSequence;
extern uint16_t MpLastKiller;
// The host's memory, per slot, of the last kill report it counted from
// that slot: the sequence in the low 16 bits, the killer in the high.
extern uint32_t MpKillMemory[17];
// Who hit the local player last, and for how long (µs) a death without a
// killer is still theirs.
struct MpLastAttackerState {
  uint8_t slot;
  uint32_t timeLeft;
};
extern MpLastAttackerState MpLastAttacker;
inline constexpr uint32_t kMpLastAttackerTime = 750000;

// A new session: every score entry, kill memory, the kill sequence, the
// last attacker, the result block and the team counters of the 19 sides
// cleared.
void MpScores_Reset();
// A slot that changed hands: its entry and kill memory cleared.
void MpScores_ClearSlot(uint32_t slot);

// The slot (0..16) whose score has reached the winning score wins and the
// game is over: only with a winning score, outside team games and while no
// winner is decided. True when it won now.
bool MpScore_CheckWinner(uint32_t slot);
// The same for a side (0..18) by its team score, in team games only.
bool MpScore_CheckTeamWinner(int32_t side);
