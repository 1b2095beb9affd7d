// The shape and place of the application window, as the display layer sets
// them: its 32-bit id, parent, rectangle, style, show state, the work area of
// the desktop, and the cursor. Styles use the bits the display layer tests.
#pragma once

#include <cstdint>

#include "platform/Surface.h"

namespace platform {

inline constexpr uint32_t kStylePopup = 0x80000000u, kStyleCaption = 0x00C00000u, kStyleBorder = 0x00800000u,
                          kStyleSysMenu = 0x00080000u, kStyleThickFrame = 0x00040000u,
                          kStyleOverlappedWindow = 0x00CF0000u;
inline constexpr int kShowNormal = 1, kShowMinimised = 2, kShowMaximised = 3;

// The application window's id; 0 while there is none. Ids never change
// while the window lives, so records may store them.
uint32_t AppWindowId();
// The parent of a window, 0 for none (SDL windows have none).
uint32_t WindowParent(uint32_t window);
// kFail for an id that names no window.
Result GetWindowRect(uint32_t window, Rect* rect);
uint32_t GetWindowStyle(uint32_t window);
Result SetWindowStyle(uint32_t window, uint32_t style);
uint32_t GetWindowExStyle(uint32_t window);
// Grows a client rectangle to the window rectangle of that style.
Rect AdjustWindowRect(Rect client, uint32_t style, bool hasMenu, uint32_t exStyle);
// The desktop without its panels.
Rect WorkArea();
// The client area at (0, 0): empty (0 by 0) while the window is minimised.
// In the sdl backend it is the size the display layer gave the window; the
// frame is scaled from it to whatever size the user made the window.
Result GetClientRect(uint32_t window, Rect* rect);
// Where the client area's (0, 0) lies on the desktop.
Result ClientToScreen(uint32_t window, int32_t* x, int32_t* y);
// Moves and sizes the window (outer rectangle).
Result SetWindowPos(uint32_t window, int32_t left, int32_t top, int32_t width, int32_t height);
int GetWindowShowState(uint32_t window);
Result SetWindowShowState(uint32_t window, int state);
// The caption of the window or of its parent.
Result SetWindowText(uint32_t window, const char* text);
// Whether the pointer is drawn over the window.
void ShowAppCursor(bool shown);
bool AppCursorShown();

}  // namespace platform
