// The network transport's globals that the game reads, until the transport
// is in: no session runs.
#pragma once

#include <cstdint>

extern uint32_t NetSessionActive;  // 1 while a session runs
extern uint32_t NetIsHost;
extern uint8_t NetOwnSlot;         // this machine's player slot
extern uint32_t NetSessionFlags;   // the flags of a hosted session
