/*
 * Defines the two site tallies, zero before any dynamic initialisation runs.
 */
#include "game/objects/ClaimableSite.h"

constinit int32_t ClaimableSiteTally[2] = {0, 0};
