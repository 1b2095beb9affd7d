// What the front end calls of pages built elsewhere: the connection list
// pushes nothing and counts its calls.
#include "game/frontend/FrontEnd.h"
#include "game/frontend/Screens.h"

constinit uint32_t ConnectionListOpens = 0;

void FrontEnd_OpenConnectionList() { ++ConnectionListOpens; }
