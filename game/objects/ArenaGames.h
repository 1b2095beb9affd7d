// The arena games as the player reaches them: the race controller (none
// without a race) and the ball of the ball game with its two team bytes.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"

// The single race controller of a race level.
class RaceManager {
 public:
  RaceManager();
  ~RaceManager();
  RaceManager(const RaceManager&) = delete;
  RaceManager& operator=(const RaceManager&) = delete;

  // Clears the racers' record flags; steps the start state (the host's
  // reset of a race calls both, in this order).
  void ClearRecordFlags() { ++recordFlagClears; }
  void TickStartState() { ++startStateTicks; }
  // A racer's vehicle this frame.
  void TrackPlayer(DynamicObject*) {}

  // 0 racing, 65535 waiting, any other value the start countdown.
  uint32_t raceState = 65535;
  uint8_t restartFlag = 0;
  uint32_t recordFlagClears = 0;
  uint32_t startStateTicks = 0;
};
// The race controller, or null without a race.
RaceManager* RaceManager_Get();

// The ball of the ball game.
class Ball : public DynamicObject {
 public:
  Ball();
  ~Ball() override;
  // The ball's state and its holder (the host's reset sets 1, then 4).
  void SetState(int32_t newState, ObjectHandle newHolder) {
    state = newState;
    holder = newHolder;
  }
  int32_t state = 0;
  ObjectHandle holder = NoObjectHandle;
};
// The ball, or null without a ball game.
Ball* Ball_Get();
// The ball game's two team bytes; bit 7 set while a team waits.
extern uint8_t BallTeamBytes[2];
