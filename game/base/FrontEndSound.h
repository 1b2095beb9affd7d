// The menus' click sounds, which the front end and the player's panels
// play.
#pragma once

#include <cstdint>

// The front end's click sounds: 5 select, 2 up and down, 3 left and right.
// Plays the SoundFX record of that id once, not positioned; a negative or
// unknown id plays nothing.
void Game_PlayFrontEndSound(int32_t sound);
