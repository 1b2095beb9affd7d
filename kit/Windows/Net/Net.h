// The network transport's globals that the game reads. This stand-in runs
// no session.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/core/Module.h"

extern uint32_t NetSessionActive;  // 1 while a session runs
extern uint32_t NetIsHost;
extern uint8_t NetOwnSlot;        // this machine's player slot
extern uint32_t NetSessionFlags;  // the flags of a hosted session

// Appends one game message to the packet under construction through its
// type's encoder, which lays out the payload from the argument record.
void Net_SendMessage(uint32_t channel, uint32_t type, const void* record);
struct NetSentMessage {
  uint32_t channel;
  uint32_t type;
  const void* record;  // valid only during the call
};
// The messages sent so far (the newest ones), for tests.
std::vector<NetSentMessage>& Net_SentMessages();

// The transport's module; its initialiser sets NetOwnSlot to 1.
DECLARE_MODULE(DirectPlayModule);
