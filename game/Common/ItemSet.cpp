/*
 * Holds item ids below 256 as bits, and gives each item's info.
 */
#include "game/Common/ItemSet.h"

bool ItemSet::Contains(uint32_t id) const {
  const uint32_t n = id & 0xFFFF;
  // Id 0 counts as present even in an empty set.
  if (n == 0) return true;
  return n < 256 && (bits[n >> 5] >> (n & 31)) & 1;
}

void ItemSet::Add(uint32_t id) {
  const uint32_t n = id & 0xFFFF;
  if (n < 256) bits[n >> 5] |= 1u << (n & 31);
}

ItemInfo Item_GetInfo(uint32_t id) {
  if (id == 0 || id > 174) return {0, 0, kItemHiddenFromViewer};
  return {static_cast<uint16_t>(400 + id), 0, 0};
}
