/*
 * Keeps the first ball constructed as the current one until it is destroyed, and stores each
 * ball's state and holder.
 */
#include "game/objects/Ball.h"

namespace {
constinit Ball* CurrentBall = nullptr;
}  // namespace

constinit uint8_t TeamScoreBytes[2] = {0, 0};

Ball::Ball() {
  if (!CurrentBall) CurrentBall = this;
  // 128 is bit 7 alone: score 0 with the stop mark, set by every new ball.
  TeamScoreBytes[0] = TeamScoreBytes[1] = 128;
}

Ball::~Ball() {
  if (CurrentBall == this) CurrentBall = nullptr;
}

void Ball::SetState(int32_t newState, ObjectHandle newHolder) {
  state = newState;
  holder = newHolder;
}

void Ball::Throw(ObjectHandle, const ShortVector*, int) {}

Ball* Ball_Get() { return CurrentBall; }

DEFINE_MODULE(BallModule, {Module_NoInit, Noop})
