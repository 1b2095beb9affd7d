// The loaded level's state as the level's own machines (the exit gate, the
// countdown trigger, the ramp builder) reach it: game/world fills these at
// start (World_RegisterHooks). Until then, and without a world, nothing is
// kept: the level time is 0, the start the origin, no flag word, no
// countdown and no player to tell.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"

class ObjectPlayer;

// The level countdown's fields: microseconds left, its end destroying the
// player (doom), whether that end has come (expired) and the colour clock.
struct LevelCountdown {
  int32_t* microseconds;
  uint8_t* doom;
  uint8_t* expired;
  uint8_t* colourClock;
};

struct LevelHooks {
  // Milliseconds the loaded level has run.
  uint32_t (*milliseconds)();
  // The head-up display's objective count under the caption's Text.
  void (*showObjective)(int32_t count, int32_t caption);
  // No live side-18 object is left to stop an exit.
  void (*markSide18Cleared)();
  // Where the player starts, and a new start (stored for this visit) with
  // its start kind (0 keeps the level's).
  void (*startPosition)(ShortVector& out);
  void (*storeStart)(const ShortVector& at, int32_t startKind);
  // The loaded level's index and its flag word (null without a level).
  uint32_t (*loadedLevel)();
  uint32_t* (*levelFlags)();
  // The registry of destroyed level objects: unmarking one.
  void (*clearDestroyed)(int32_t index);
  // The countdown's fields; all null without a level.
  LevelCountdown (*countdown)();
  // The camera snaps to its next placement without easing there.
  void (*snapCamera)();
  // A line on the player's message panel.
  void (*showText)(ObjectPlayer* player, const char* text);
  // The attract mode runs the level by itself.
  bool (*demoMode)();
};

extern LevelHooks Level_Hooks;

// The level's worker news switch: the level start sets it, a scripted
// sequence clears it, and while it is off no worker reports news (its
// attribute 9). It lives here, below the workers, the sequence and the level
// controller that all reach it.
extern uint8_t LevelWorkersActive;
