// The level screen of modes 4 and 6 and the pause screen of mode 5, both
// drawn by GameViewScreen: their key bindings and the handlers behind them,
// the level screen's actions, the pause on losing the window and the pause
// menu in the player's menu panel.
#pragma once

#include <cstdint>

#include "game/base/InputBindings.h"
#include "game/frontend/GameViewScreen.h"

class PlayerPanels;

class LevelScreen final : public GameViewScreen {
 public:
  LevelScreen(GameFlow* flow, DisplayHook* hook);
  ~LevelScreen() override;

  void Update(int32_t step, int32_t elapsed) override;
  // The application lost activation: outside sessions, level 22 and the
  // attract mode the game pauses.
  void Deactivate() override;
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode == 4 || mode == 6; }
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;
  void OnMapAction(int32_t pressed) override;
  void OnViewAction(int32_t pressed) override;
  void OnHudAction(int32_t pressed) override;
  void OnSkipLevelAction(int32_t pressed) override;
  void OnDetailAction(int32_t pressed) override;
  void OnBackAction() override;
  // The back action without its step to level 18 from level 22: a menu of
  // the player's panel closes, else the level pauses.
  void OnPauseAction();

  BindingSet bindings{};
  // The level table of the controls page (team and class menus, scores,
  // map, pause, view, the session's reset), with the screen as owner.
  BindingSet actionBindings{};
  BindingSet playerBindings{};
};

class PauseScreen final : public GameViewScreen {
 public:
  PauseScreen(GameFlow* flow, DisplayHook* hook);
  ~PauseScreen() override;

  // The level's frame, and Text 268 while no input device works.
  void Draw(void* argument) override;
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode == 5; }
  void OnSelect() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;
  void OnBack() override;
  void OnBackAction() override;

  BindingSet bindings{};
  // The level table's pause key, as the controls page left it: it resumes.
  ButtonBindingEntry pauseKey[2]{};
  BindingSet actionBindings{};
  // The local player's panels are looked up at each use: the player may go
  // before the screen.
};

// The pause menu's routines: on select the menu context's (the pause
// screen's) back action and quit action.
void PauseMenu_Resume(class Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void PauseMenu_Quit(class Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
