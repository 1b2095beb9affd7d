#include "game/objects/SessionScores.h"

#include "game/base/Settings.h"

constinit MpScoreEntry MpScores[17] = {};
constinit uint8_t PlayerPresenceTable[18] = {};
constinit uint8_t GameOverFlag = 0;
constinit uint8_t WinnerPlayer = 0;
constinit uint16_t MpWinningScore = 0;
constinit uint8_t MpTeamGame = 0;
uint8_t& MpGameOver = GameOverFlag;
uint8_t& MpWinner = WinnerPlayer;

void MpScores_Reset() {
  for (MpScoreEntry& e : MpScores) e = {};
  GameOverFlag = 0;
  WinnerPlayer = 0;
  MpWinningScore = 0;
  MpTeamGame = 0;
}

void MpScores_ClearSlot(uint32_t slot) {
  if (slot < 17) MpScores[slot] = {};
}

bool MpScore_CheckWinner(uint32_t player) {
  const int32_t winning = Settings_Word(kSettingWinningScore);
  if (player > 16 || winning <= 0 || GameOverFlag) return false;
  if (MpScores[player].score < winning) return false;
  WinnerPlayer = static_cast<uint8_t>(player);
  GameOverFlag = 1;
  return true;
}
