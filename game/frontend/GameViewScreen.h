// The screens that show a running level: GameViewScreen draws the level
// from the camera into the one view that covers the display, the level's
// own captions and every player's head-up display, then presents; and it
// holds the actions both the level screen (modes 4 and 6) and the pause
// screen (mode 5) share. Their key bindings and menus are LevelScreens'.
#pragma once

#include <cstdint>

#include "game/frontend/Screen.h"
#include "kit/model/ModelRender.h"

class Display;
class GameFlow;
class DisplayHook;
class Renderer;

// The level view's projection scales (0: not set yet); they outlive the
// screens, so a zoom eases out across a pause.
extern int32_t ViewScaleX;
extern int32_t ViewScaleY;
// The height of the backdrop model, read from the level at each screen.
extern int32_t BackdropHeight;

// One frame of the projection scale's easing towards its base: without the
// zoom flag a larger scale drops by 80 and a smaller one snaps to the base;
// with it the scale goes a quarter of the way to base + (amount x base x 3
// >> 15).
int32_t GameView_StepScale(int32_t scale, int32_t base, bool zoom, int16_t amount);

class GameViewScreen : public Screen {
 public:
  GameViewScreen(GameFlow* flow, DisplayHook* hook);

  void Draw(void* argument) override;
  // Presents and clears to Colour record 114 (black while the world is
  // frozen).
  void Present(void* argument) override;

  void DrawView(Display* display, RenderView& view, const int16_t rectangle[4]);
  void DrawBackdrop(Display* display, RenderView& view);

  virtual void OnMapAction(int32_t) {}
  virtual void OnViewAction(int32_t) {}
  virtual void OnHudAction(int32_t) {}
  virtual void OnSkipLevelAction(int32_t) {}
  virtual void OnDetailAction(int32_t) {}
  void OnQuitAction(int32_t pressed);
  void OnScoresAction(int32_t pressed) { scoresHeld = pressed != 0; }
  void OnTeamMenuAction(int32_t pressed);
  void OnClassMenuAction(int32_t pressed);
  virtual void OnBackAction() {}
  // The score overlay of network sessions (the frame's step after the
  // view), and one of its tables (ScoreOverlay_DrawTable).
  void DrawScoreOverlay(Display* display);
  int32_t DrawScoreTable(Display* display, Renderer& renderer, int32_t compact, int32_t team, int32_t x, int32_t y,
                         int32_t columnStep, int32_t rowStep);

  // The Colour record of the level's sky.
  static constexpr int32_t kSkyColour = 114;

  uint32_t classMenuReady = 0;  // game clock ticks
  uint32_t teamMenuReady = 0;
  uint8_t scoresHeld = 0;
  bool skyCleared = false;  // the first frame has been cleared to the sky
};

// Text centred across the display at height / 10, or 14 height / 100.
void GameViewScreen_DrawCentredText(Display* display, Renderer& renderer, const char* text, int32_t value, bool lower);
