#include "game/multiplayer/NetMessages.h"
