// A peer of a test session that records the game messages this machine
// sends, decoded into their types and payloads. It takes the packets the
// game channel hands its send thread (the bytes the other machines would
// get), so a test sees exactly what left, in order, without threads.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/SessionState.h"

struct MpSent {
  uint32_t type;
  std::vector<uint8_t> payload;
};

namespace testsupport {

// Every game message sent since the last clear, oldest first. The first
// call gives the process's machine the game channel (its slot, host flag
// and session flag stay as the test set them); each call closes the packet
// under construction and takes what was sent. Messages are sent only while
// NetSessionActive is set, as in a session.
std::vector<MpSent>& SentLog();

// The whole packets taken so far (each with its 4-byte transport header and
// the session header), for tests of the bytes themselves.
std::vector<std::vector<uint8_t>>& SentPackets();

// The header of a packet from `slot`, the session's host when `host` is set.
inline SessionInfo SessionFrom(uint8_t slot, bool host = false) {
  SessionInfo s;
  s.senderSlot = slot;
  s.hostSlot = host ? slot : 0;
  s.fromHost = host;
  return s;
}

}  // namespace testsupport
