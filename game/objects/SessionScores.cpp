/*
 * Holds the session's score state, clears it whole or by slot, and decides the winner. The two
 * winner checks divide the work by game type, and both refuse once the game is over, so the first
 * winner found stands until a reset.
 */
#include "game/objects/SessionScores.h"

#include "game/objects/Side.h"

constinit MpScoreEntry MpScores[17] = {};
constinit MpSessionResult MpResult = {};
constinit uint16_t MpKillSequence = 0;
constinit uint16_t MpLastKiller = 0;
constinit uint32_t MpKillMemory[17] = {};
constinit MpLastAttackerState MpLastAttacker = {};

void MpScores_Reset() {
  for (MpScoreEntry& e : MpScores) e = {};
  for (uint32_t& m : MpKillMemory) m = 0;
  MpKillSequence = MpLastKiller = 0;
  MpLastAttacker = {};
  MpResult = {};
  for (Side* side : SideTable)
    if (side)
      for (uint16_t& c : side->counters) c = 0;
}

void MpScores_ClearSlot(uint32_t slot) {
  // The slot is unsigned, so a negative number passed in wraps to a large one and is refused here
  // too.
  if (slot > 16) return;
  MpScores[slot] = {};
  MpKillMemory[slot] = 0;
}

bool MpScore_CheckWinner(uint32_t slot) {
  if (slot > 16 || MpWinningScore == 0 || MpTeamGame || MpGameOver) return false;
  // Reaching the limit is enough: with a winning score of 10, a score of 9 plays on and 10 wins.
  if (MpScores[slot].score < MpWinningScore) return false;
  MpWinner = static_cast<uint8_t>(slot);
  MpGameOver = 1;
  return true;
}

bool MpScore_CheckTeamWinner(int32_t side) {
  if (side < 0 || side >= kSideCount || MpWinningScore == 0 || !MpTeamGame || MpGameOver) return false;
  const Side* s = SideTable[side];
  if (!s || s->counters[2] < MpWinningScore) return false;
  MpWinningTeam = static_cast<uint32_t>(side);
  MpGameOver = 1;
  return true;
}
