// The parts of the game's state that a saved game holds.
#pragma once

#include <cstdint>

// A part of the game's state that a saved game holds: it writes its block at
// buffer + offset when room (the bytes left there) suffices, advancing
// offset; a short room writes nothing, stores the size needed in offset and
// fails. Reading takes the same block and fails, changing nothing, when
// fewer bytes than it needs are left.
class GameStatePart {
 public:
  virtual bool WriteState(uint8_t* buffer, uint32_t& offset, uint32_t room) = 0;
  virtual bool ReadState(const uint8_t* buffer, uint32_t& offset, uint32_t room) = 0;

 protected:
  ~GameStatePart() = default;
};
