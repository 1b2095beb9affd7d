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

// What the game shows of an item: its name Text, its picture (a Shape
// record, 0 none) and flags (0x2: hidden from the item viewer).
struct ItemInfo {
  uint16_t nameText;
  uint16_t picture;
  uint32_t flags;
};
inline constexpr uint32_t kItemHiddenFromViewer = 0x2;
// The item's record. This stand-in's sample rows name every item by Text
// 400 + id and give it no picture; item 0 is hidden.
ItemInfo Item_GetInfo(uint32_t id);
