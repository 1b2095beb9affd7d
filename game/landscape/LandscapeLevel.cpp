/*
 * Holds the single shared landscape level record, constant-initialised from its header defaults.
 */
#include "game/landscape/LandscapeLevel.h"

constinit LandscapeLevelState LandscapeLevel{};
