#include "game/multiplayer/MpText.h"
