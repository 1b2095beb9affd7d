// The world's answers to what the ground asks of the rooms above it.
#pragma once

// Fills the landscape's hooks: the particles, sounds and pickups of the
// object system, the local player's items, the current world's blasts,
// flash and vision and the current level's flags. The game's start calls
// it, and so does every set-up that builds a world without the game.
void World_RegisterLandscapeHooks();
