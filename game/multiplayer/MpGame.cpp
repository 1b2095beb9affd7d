#include "game/multiplayer/MpGame.h"
