// A part of the game state that goes into a saved game: it writes its block
// at the buffer's position when the room left holds it, and reads the same
// block back. Either way the position moves past the part's block, so the
// parts that follow keep their places.
#pragma once

#include <cstdint>

class GameStatePart {
 public:
  virtual ~GameStatePart() = default;
  // True when written; with too little room nothing is written, the position
  // moves by the part's size and the result is false.
  virtual bool WriteState(uint8_t* buffer, uint32_t& position, uint32_t room) = 0;
  // Reads the part's block at the position (room bytes are there) and moves
  // past it; false when the room cannot hold it (nothing read).
  virtual bool ReadState(const uint8_t* buffer, uint32_t& position, uint32_t room) = 0;
};
