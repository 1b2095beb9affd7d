#include "game/base/DisplayHook.h"

constinit DisplayHook* CurrentDisplayHook = nullptr;
constinit int32_t LayoutWidth = 0;
constinit int32_t LayoutHeight = 0;

DisplayHook* Game_GetDisplayHook() { return CurrentDisplayHook; }

void DisplayHook::CloseDisplay() {
  Display* display = GetDisplay();
  argument = nullptr;
  if (display) display->Close();
  delete display;
}
