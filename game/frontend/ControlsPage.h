// The controls page (mode 12) and the screen-input handlers the pages bind;
// the binding tables it edits are the player's (game/base/ControlBindings.h).
#pragma once

#include <cstdint>

#include "game/base/ControlBindings.h"

// The six screen-input handlers pages bind: pressed, the owner page gets
// the input flag; released, the flag is cleared.
void ScreenControl_Select(uint32_t owner, int32_t value, uint64_t time);
void ScreenControl_Up(uint32_t owner, int32_t value, uint64_t time);
void ScreenControl_Down(uint32_t owner, int32_t value, uint64_t time);
void ScreenControl_Left(uint32_t owner, int32_t value, uint64_t time);
void ScreenControl_Right(uint32_t owner, int32_t value, uint64_t time);
void ScreenControl_Cancel(uint32_t owner, int32_t value, uint64_t time);

class GameFlow;
class DisplayHook;
class Screen;
// The page of mode 12.
Screen* ControlsPage_Create(GameFlow* flow, DisplayHook* hook);
// Whether the row waits for its key (the page's capture row).
bool ControlsPage_RowWaiting(int32_t row);
