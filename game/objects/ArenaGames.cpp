/*
 * Tracks one current ball: the first constructed while none is held, until its own destructor
 * clears it.
 */
#include "game/objects/ArenaGames.h"

namespace {
constinit Ball* CurrentBall = nullptr;
}  // namespace

Ball::Ball() {
  if (!CurrentBall) CurrentBall = this;
}
Ball::~Ball() {
  if (CurrentBall == this) CurrentBall = nullptr;
}
Ball* Ball_Get() { return CurrentBall; }

constinit uint8_t BallTeamBytes[2] = {0, 0};
