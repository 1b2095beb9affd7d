// The network transport's globals that the game reads. This stand-in runs
// no session.
#pragma once

#include <cstdint>

extern uint32_t NetSessionActive;  // 1 while a session runs
extern uint32_t NetIsHost;
extern uint8_t NetOwnSlot;         // this machine's player slot
extern uint32_t NetSessionFlags;   // the flags of a hosted session
