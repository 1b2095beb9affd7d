// The session's scores as every room of the game reads them: each player's
// entry, and the session's result. The host alone changes them; the others
// take them from its score table.
#pragma once

#include <cstdint>

// A player's entry of the session's score table, one per player number
// 0..16 (0 is never a player); the race writes 17 - rank into the score.
struct MpScoreEntry {
  uint16_t kills;
  uint16_t deaths;
  uint16_t score;
};
extern MpScoreEntry MpScores[17];
// Which player numbers 1..17 are in the session (non-zero: present); the
// multiplayer layer marks them, entry 0 is never a player.
extern uint8_t PlayerPresenceTable[18];
// The session's end: set once a player has won, and who.
extern uint8_t GameOverFlag;
extern uint8_t WinnerPlayer;
// A player (0..16) whose score has reached the "Winning Score" setting
// becomes the winner, and the game is over: only while there is a winning
// score (0: none) and no winner yet. True when the player won now.
bool MpScore_CheckWinner(uint32_t player);

// The session's result as the session layer sets it: the winning score
// (0: no limit), the winner, whether sides play as teams, and game over.
extern uint16_t MpWinningScore;
extern uint8_t MpTeamGame;
extern uint8_t& MpGameOver;
extern uint8_t& MpWinner;
// A new session's scores and result; one slot's entry when it changes hands.
void MpScores_Reset();
void MpScores_ClearSlot(uint32_t slot);
