// The ball game of network sessions (game type 4): the ball (object type
// 91), a rolling body that vehicles pick up, carry and throw, and the goals
// (type 92), rings that score for their team when the ball passes through.
// One machine owns the ball; the others keep a copy and report their
// players' throws and drops to it with game messages 43 and 44. Goals score
// only on the session host; the scores travel in the ball's record.
#pragma once

#include <cstdint>

#include "game/objects/PhysicsObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kBallType = 91;
inline constexpr uint32_t kGoalType = 92;

// The ball's states; 5 asks SetState for a reset and is stored as 0.
inline constexpr int32_t kBallLoose = 0;
inline constexpr int32_t kBallReleased = 1;
inline constexpr int32_t kBallPickedUp = 2;
inline constexpr int32_t kBallCarried = 3;
inline constexpr int32_t kBallScored = 4;
inline constexpr int32_t kBallReset = 5;

// The modes of Ball::Throw.
inline constexpr int kThrowButton = 0;
inline constexpr int kThrowRammed = 1;
inline constexpr int kThrowFromNetwork = 2;

class Ball : public PhysicsObject {
 public:
  Ball();
  ~Ball() override;

  // Moves to a new state (a remote copy never does; an unchanged state does
  // nothing): 2 takes the holder, 4 freezes the ball above its home, 5 puts
  // it back home thrown up and counts as 0, 0 plays the score's sound and
  // measures the row's highest ground, 0 and 1 let go of the holder. The
  // sequence counts every change.
  void SetState(int32_t state, ObjectHandle holder);
  // Lets the held ball go in the name of its holder (only the holder may);
  // the velocity, when given, is added with the mode's spread. A remote copy
  // reports the throw to the owner until the owner's record moves on.
  void Throw(ObjectHandle thrower, const ShortVector* velocity, int mode);

  int32_t state = kBallLoose;
  ObjectHandle holder = NoObjectHandle;
};

// The ball the goals, the messages and the vehicles use: the first made,
// until it goes; null without one.
Ball* Ball_Get();

// The two teams' score bytes: bits 0-6 the score, bit 7 the stop mark (set
// on both while no match runs, on one when it has won).
extern uint8_t TeamScoreBytes[2];

// Types 91 and 92.
DECLARE_MODULE(BallModule);
