// The network transport's globals that the game reads. This stand-in runs
// no session.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

extern uint32_t NetSessionActive;  // 1 while a session runs
extern uint32_t NetIsHost;
extern uint8_t NetOwnSlot;        // this machine's player slot
extern uint32_t NetSessionFlags;  // the flags of a hosted session

// The transport's module; its initialiser sets NetOwnSlot to 1.
DECLARE_MODULE(DirectPlayModule);
