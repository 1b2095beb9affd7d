// The display hook, which holds the game's display and hands it to the
// current page, the game's current hook, and the layout size of the
// display's variant. The shell opens the display (game/base/DisplaySetup.h)
// and makes the hook at the game's start.
#pragma once

#include <cstdint>

#include "kit/Windows/Display/Display.h"
#include "kit/core/TaskLoop.h"

class DisplayHook : public ScreenHook {
 public:
  explicit DisplayHook(Display* display) : ScreenHook(display) {}
  Display* GetDisplay() const { return static_cast<Display*>(argument); }
  void SetDisplay(Display* display) { argument = display; }
  // Closes and deletes the display; the hook then has none.
  void CloseDisplay();
};

// The hook the shell made at the game's start; null before and after.
extern DisplayHook* CurrentDisplayHook;
DisplayHook* Game_GetDisplayHook();

// The layout size of the current display variant.
extern int32_t LayoutWidth;
extern int32_t LayoutHeight;
