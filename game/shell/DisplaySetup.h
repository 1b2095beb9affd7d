// The game's display: opened from the settings and the Display records with
// fallbacks (lower resolutions, the other full-screen state, the other
// renderer, the other filtering), reopened when the options change it, and
// kept in the display hook, which hands it to the current page.
#pragma once

#include <cstdint>

#include "game/base/DisplayHook.h"
#include "kit/Windows/Display/Display.h"

// Set once the notice for a display without a usable driver was shown.
extern uint32_t DisplayFallbackNoticeShown;

void Game_GetDisplaySettings(DisplaySettings* out);
int32_t Game_DisplayVariant(int32_t resolution);
int32_t Game_LanguageVariant();
void Game_ApplyDisplayVariants(int32_t resolution);
// An open display, after trying every combination; raises the last failure
// when none opens.
Display* Game_SetupDisplay();
// On failure the old display is open again and the status is raised.
void Game_ReopenDisplay(DisplayHook* hook, int32_t resolution);
void Game_ToggleFullScreen(uint32_t context, int32_t pressed, uint64_t eventTime);
