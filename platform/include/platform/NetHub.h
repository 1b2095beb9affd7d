// Controls of the in-process loopback hub, for tests. Every provider object
// of the process is a machine on the hub; sessions, players and packets stay
// in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/NetProvider.h"

namespace platform::hub {

// Network conditions, applied per packet and recipient from a seeded
// generator: lossPercent of the packets vanish; a packet is held back for up
// to maxDelay later sends on the hub, so that packets also overtake each
// other. Zeros: every packet arrives at once, in order.
struct Conditions {
  uint32_t lossPercent = 0;
  uint32_t maxDelay = 0;
  uint32_t seed = 1;
};
void SetConditions(const Conditions& conditions);
// Hands every held-back packet to its recipient.
void DeliverAll();

// The capabilities every object reports (default 1044 bytes, header 4).
void SetCaps(const NetCaps& caps);
// The names the machines report; an empty name cannot be read.
void SetNames(const std::string& computer, const std::string& user);

// Queues a system message {type, id} for a player.
void PostSystemMessage(uint32_t playerId, uint32_t type, uint32_t id);
// Queues raw bytes for a player as if sent by `from` (0: the system).
void PostRaw(uint32_t playerId, uint32_t from, const std::vector<uint8_t>& bytes);

// Ends every session and forgets the conditions, caps and names; objects
// still held stay valid but closed.
void Reset();

// The short name a player was created with.
std::string PlayerName(uint32_t playerId);

// Packets dropped because they did not fit the receiver's buffer.
uint64_t OversizedDropped();

}  // namespace platform::hub
