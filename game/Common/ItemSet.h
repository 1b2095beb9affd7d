// A set of the items a player holds, as far as objects ask it: one bit per
// item id.
#pragma once

#include <cstdint>

class ItemSet {
 public:
  // Only the low 16 bits of the id count; item 0 is always held.
  bool Contains(uint32_t id) const;
  void Add(uint32_t id);
  // Adds every item of the other set.
  void AddAll(const ItemSet& other) {
    for (int i = 0; i < 8; ++i) bits[i] |= other.bits[i];
  }

  uint32_t bits[8] = {};  // ids 0..255
};
