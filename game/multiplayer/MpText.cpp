#include "game/multiplayer/MpText.h"

// Placeholders until the session's text lists land: no lines.
uint32_t MpText_Count(uint32_t) { return 0; }
const char* MpText_Line(uint32_t, uint32_t) { return nullptr; }
