// The current level's record accessors and the level start and stop that
// the landscape relies on. Level record 0 is the current level; its u32 at
// byte 4 holds the level flags.
#pragma once

#include <cstdint>

#include "game/world/LevelController.h"

inline constexpr uint32_t kLevelFlagWaves = 0x40;
inline constexpr uint32_t kLevelFlagFineHeights = 0x80;
inline constexpr uint32_t kLevelFlagCoarseCells = 0x2000;

// The level's flag, as Level_HasFlag gives it; false while no Level record
// is loaded or the record is too short to hold its flags (the landscape asks
// outside levels too, where Level_HasFlag raises).
bool Level_FlagIsSet(uint32_t bits);

// Level start, in the order the landscape relies on: the height and water
// shifts from the fine-height flag, coarse cells for the coarse-cell flag,
// the lighting, the tiles and splits, the level's objects (createObjects,
// when given), then the path groups.
void Level_Start(void (*createObjects)() = nullptr);
// Level stop: the landscape's.
void Level_Stop();
