// The front-end menu screen of mode 2: a fly-by camera over a space backdrop
// that moves to a stored view for each menu, and the menu tree of the main,
// quit, options, display, sound, controls and players menus. Idle on the
// main menu for 60 s it hands over to the attract mode.
#pragma once

#include <cstdint>
#include <vector>

#include "game/base/FrontEndSound.h"
#include "game/base/Menu.h"
#include "game/world/DemoMode.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

class GameFlow;
class DisplayHook;
class Screen;

// Set once the front end has shown its menu in this run (and when a front
// end goes): later front ends start with the camera at its target.
extern uint8_t FrontEndShown;

inline constexpr uint32_t kFrontEndYes = 0x40;
inline constexpr uint32_t kFrontEndNo = 0x80;
inline constexpr uint32_t kFrontEndAttract = 0x100;
inline constexpr uint32_t kFrontEndIdleMs = 60000;

Screen* FrontEndScreen_Create(GameFlow* flow, DisplayHook* hook);
// Chooses a stored view when the current page is the front end.
void FrontEnd_SetCameraView(uint32_t view);

// What a front-end page shows of itself, for tests: the camera has arrived,
// hurry, idle ms, the chosen view and the menus on its stack; the top menu's
// first item's Text id (its draw argument).
struct FrontEndState {
  bool arrived;
  uint8_t hurry;
  uint32_t idle;
  uint32_t view;
  uint32_t depth;
  uint32_t topFirstText;
};
// False when the screen is not a front-end page.
bool FrontEnd_GetState(Screen* screen, FrontEndState* out);

// One step of the fly-by camera towards its target with speed factor k
// (dt in µs); never past the target on any axis.
void FrontEnd_StepCamera(IntVector& current, const IntVector& target, IntVector& velocity, int32_t k, uint32_t dt);
// The colour record of star i at the screen clock and departure timer (ms).
int32_t FrontEnd_StarColour(uint32_t i, uint32_t clockMs, uint32_t departureMs);

// A title row's draw routine: the text at the right, and on the front end
// the camera turned to the stored view of the item's second argument (10
// and above: none). The session pages' titles use it too.
void DrawTitleRight(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord* view, TextBox* box,
                    uint32_t a, uintptr_t b);

// The options menu as a level's pause menu opens it.
const struct MenuDesc* FrontEnd_LevelOptionsMenu();

DECLARE_MODULE(FrontEndModule);
