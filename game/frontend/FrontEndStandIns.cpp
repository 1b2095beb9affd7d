// What the front end calls of pages and services built elsewhere: the click
// sounds are noted, the connection list pushes nothing and counts its calls.
#include "game/frontend/FrontEnd.h"

std::vector<int32_t> FrontEndSounds;
constinit uint32_t ConnectionListOpens = 0;

void Game_PlayFrontEndSound(int32_t sound) { FrontEndSounds.push_back(sound); }
void FrontEnd_OpenConnectionList() { ++ConnectionListOpens; }
