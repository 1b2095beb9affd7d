// The game flow's modes, and what the world asks of the flow that holds it
// (the flow itself, its entry actions and pages: game/frontend/GameFlow.h).
#pragma once

#include <cstdint>

enum GameMode : int32_t {
  kModeLanguage = 0,
  kModeTitleMovie = 1,
  kModeFrontEnd = 2,
  kModeLevelStart = 3,
  kModeLevel = 4,
  kModePause = 5,
  kModeLevelPaused = 6,
  kModeMap = 7,
  kModeResults = 8,
  kModeNameEntry = 9,
  kModeNetNameEntry = 10,
  kModeNetNameEntry2 = 11,
  kModeControls = 12,
  kModeCount = 13,
};

// The world's owner: the world asks it for the results page when a level
// ends and for the front end when the game does.
class WorldOwner {
 public:
  // The mode takes effect at the start of the owner's next tick.
  virtual void RequestMode(int32_t mode) = 0;
  // Applies the saved game the owner holds to the world's level and player
  // (a start from a saved game ends with it).
  virtual void RestoreSavedGame() {}

 protected:
  ~WorldOwner() = default;
};
