// The game flow: the game's only task and its state machine. It holds the
// world, the save manager and the current mode; each mode has entry actions,
// a tick and a page. A requested mode takes effect at the start of the
// flow's next tick, before anything else of that tick runs.
#pragma once

#include <cstdint>

#include "game/world/GameMode.h"
#include "game/world/World.h"
#include "kit/core/TaskLoop.h"
#include "kit/model/ModelRender.h"

class SaveManager;
class DisplayHook;
struct RenderView;

inline constexpr uint32_t kForceFeedbackEngineEffect = 13;
inline constexpr int32_t kPlayerInputHoldOff = 500000;

class GameFlow;
using GameFlowTick = void (*)(GameFlow& flow, int32_t step, int32_t elapsed);

void Noop_IdleTick(GameFlow& flow, int32_t step, int32_t elapsed);
void GameFlow_LevelTick(GameFlow& flow, int32_t step, int32_t elapsed);
void GameFlow_PausedTick(GameFlow& flow, int32_t step, int32_t elapsed);

class GameFlow : public Task, public WorldOwner {
 public:
  GameFlow(int32_t minimumStep, int32_t maximumStep);
  ~GameFlow() override;

  void Update(int32_t step, int32_t elapsed) override;
  void BeforeUpdate() override { ApplyModeChange(); }
  void Suspend() override { suspended = 1; }
  void Resume() override { suspended = 0; }

  void RequestMode(int32_t mode) override;
  // The save manager's state into the world's level and local player.
  void RestoreSavedGame() override;
  void ApplyModeChange();

  // Every game page of this flow, newest first; the newest is the current
  // mode's page.
  TaskNodeList gameScreens;
  uint32_t suspended = 0;
  World world{this};
  RenderView* view = nullptr;
  int32_t currentMode = kModeTitleMovie;
  int32_t requestedMode = kModeTitleMovie;
  uint32_t changePending = 0;
  int32_t secondAccumulator = 0;
  uint8_t settingsLoaded = 0;
  SaveManager* saveManager = nullptr;
  GameFlowTick tick = Noop_IdleTick;
  // The game's copy of the model system's projectors.
  ProjectionOps projection{};
  // The hook of the last page a change replaced, kept for a change that has
  // to be retried.
  DisplayHook* modeHook = nullptr;
  // Set while a change makes its page; a request then waits for the change.
  uint8_t makingPage = 0;
  int32_t followingMode = -1;

 private:
  void RunEntryActions(int32_t mode);
};

// The flow last made (the shell's, from the game's start), and the game's
// main view record, which the pages hand to world and model drawing.
extern GameFlow* CurrentGameFlow;
GameFlow* Game_GetFlow();
extern RenderView GameRenderView;
