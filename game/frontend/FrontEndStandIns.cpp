// What the front end calls of pages and services built elsewhere: the click
// sounds are noted, the save-slot page and the connection list push nothing
// and count their calls.
#include "game/frontend/FrontEnd.h"

std::vector<int32_t> FrontEndSounds;
constinit uint32_t SaveSlotPushes = 0;
constinit uint32_t ConnectionListOpens = 0;

void Game_PlayFrontEndSound(int32_t sound) { FrontEndSounds.push_back(sound); }
void SaveSlotMenu_Push(void*) { ++SaveSlotPushes; }
void FrontEnd_OpenConnectionList() { ++ConnectionListOpens; }
