#include "game/objects/ArenaGames.h"

namespace {
constinit RaceManager* CurrentRace = nullptr;
constinit Ball* CurrentBall = nullptr;
}  // namespace

RaceManager::RaceManager() {
  if (!CurrentRace) CurrentRace = this;
}
RaceManager::~RaceManager() {
  if (CurrentRace == this) CurrentRace = nullptr;
}
RaceManager* RaceManager_Get() { return CurrentRace; }

Ball::Ball() {
  if (!CurrentBall) CurrentBall = this;
}
Ball::~Ball() {
  if (CurrentBall == this) CurrentBall = nullptr;
}
Ball* Ball_Get() { return CurrentBall; }

constinit uint8_t BallTeamBytes[2] = {0, 0};
