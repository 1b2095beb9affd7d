// The display hook, which holds the game's display and hands it to the
// current page, and the layout size of the display's variant. The shell
// opens the display and sets both (game/shell/DisplaySetup.h).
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

// The layout size of the current display variant.
extern int32_t LayoutWidth;
extern int32_t LayoutHeight;
