// The game's channel of the transport and its table of 45 message types:
// each type's encoder lays its argument out as the payload, and its decoder
// applies a payload that arrived, on the main thread, with the packet's
// header (a const SessionInfo*) as its context.
#pragma once

#include <cstdint>

#include "kit/Windows/Net/Net.h"

inline constexpr int32_t kGameNetChannelIndex = 1;
inline constexpr uint32_t kNetMessageTypes = 45;

extern const NetMessageEntry NetMessageTable[kNetMessageTypes];
extern const NetChannel GameNetChannel;
