// The player's vocabulary: what each of its 35 actions and the menu-back
// control write into its control record, the menu keys and button B's
// double tap; its items (what each does to the inventory, the weapons and
// the vehicle), the upgrades, a network game's first items and the hints.
#pragma once

#include <cstdint>

#include "game/base/LevelDraw.h"

class PlayerController;

// Shots a weapon slot holds at most (-1: unlimited).
extern const int32_t WeaponCaps[16];

// Fills the controls' action hooks with the local player's actions.
void PlayerActions_Register();
// Action 1..35, or the menu-back control, of the player (pressed value).
void PlayerAction_Apply(PlayerController& player, int32_t action, int32_t value);
