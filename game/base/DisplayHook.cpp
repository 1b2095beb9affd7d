/*
 * Closes the hook's display, clearing the hook's pointer before anything is destroyed.
 */
#include "game/base/DisplayHook.h"

constinit int32_t LayoutWidth = 0;
constinit int32_t LayoutHeight = 0;

void DisplayHook::CloseDisplay() {
  Display* display = GetDisplay();
  argument = nullptr;
  if (display) display->Close();
  delete display;
}
