/*
 * Builds the item and upgrade tables at compile time and keeps a holder's items as bits. Add is
 * the path with effects: it sets the bit, has Announce compose the owner's message, then looks for
 * upgrades that are now implied and adds them through itself. AddAll goes the same way for a whole
 * set. Clear, CopyBits and ReadState write the bits directly, so nothing is announced and no
 * upgrade follows.
 */
#include "game/objects/ItemSet.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "game/objects/ItemNames.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

namespace {

// Every item has its name at its Text (ItemNames.h) and its description
// after it. Items 1..31 are the story's counters, announced by their text
// alone; the upgrades are spoken by their own speaker. Item 0, which every
// set holds, is no item to show.
constexpr int16_t TextOf(uint32_t id) { return Item_NameText(id); }

constexpr std::array<ItemInfo, kItemFirstUpgrade> MakeItems() {
  std::array<ItemInfo, kItemFirstUpgrade> items{};
  items[0].flags = kItemHiddenFromViewer;
  for (uint32_t id = 1; id < kItemFirstUpgrade; ++id) items[id] = {TextOf(id), 0, id < 32 ? kItemTextAlone : 0u};
  // The truck is shown as the vehicle's own shape (Shape 117).
  items[2].pictureId = 117;
  return items;
}
constexpr std::array<ItemInfo, kItemFirstUpgrade> Items = MakeItems();

// Row i belongs to upgrade 149 + i, and one held item of the row is enough: row 6 gives upgrade
// 155 for item 68, 74 or 129. Short rows are filled up with 0, which stands for no item.
constexpr uint16_t Implying[kItemCount - kItemFirstUpgrade][3] = {
    {96},  {96}, {96}, {111},    {104}, {117}, {68, 74, 129}, {90},  {97},       {87},  {84}, {73},      {101, 67},
    {103}, {75}, {94}, {85, 84}, {76},  {100}, {114},         {112}, {129, 100}, {104}, {86}, {92, 127}, {95},
};

constexpr std::array<UpgradeInfo, kItemCount - kItemFirstUpgrade> MakeUpgrades() {
  std::array<UpgradeInfo, kItemCount - kItemFirstUpgrade> upgrades{};
  for (uint32_t i = 0; i < upgrades.size(); ++i) {
    upgrades[i].info = {TextOf(kItemFirstUpgrade + i), 0, kItemSpokenByUpgrade};
    for (int k = 0; k < 3; ++k) upgrades[i].implying[k] = Implying[i][k];
  }
  return upgrades;
}
constexpr std::array<UpgradeInfo, kItemCount - kItemFirstUpgrade> Upgrades = MakeUpgrades();

const char* TextEntry(int32_t id) {
  return id > 0 ? static_cast<const char*>(Resource_Entry(ResourceTable::Text, id)) : nullptr;
}

}  // namespace

const ItemInfo* Item_GetInfo(uint32_t id) {
  const uint32_t n = id & 0xFFFF;
  if (n < kItemFirstUpgrade) return &Items[n];
  if (n < kItemCount) return &Upgrades[n - kItemFirstUpgrade].info;
  return nullptr;
}

void ItemSet::Clear() { std::memset(bits, 0, sizeof bits); }

bool ItemSet::Contains(uint32_t id) const {
  const uint32_t n = id & 0xFFFF;
  if (n == 0) return true;
  // Item 149 is bit 21 of word 4. The range test has to come first, since an id from 192 on would
  // index past the six words.
  return n < kItemCount && (bits[n >> 5] >> (n & 31)) & 1;
}

// A missing text is not formatted: no item text, no message; no speaker
// text, the item's text alone.
void ItemSet::Announce(uint32_t id) {
  if (NetSessionActive || !owner) return;
  const ItemInfo* info = Item_GetInfo(id);
  if (!info || info->textId == 0) return;
  const char* text = TextEntry(info->textId);
  if (!text) return;
  char message[kItemMessageBytes];
  const char* speaker = info->flags & kItemTextAlone
                            ? nullptr
                            : TextEntry(info->flags & kItemSpokenByUpgrade ? kItemSpeakerUpgrade : kItemSpeakerItem);
  if (speaker)
    std::snprintf(message, sizeof message, "%s: %s", speaker, text);
  else
    std::snprintf(message, sizeof message, "%s", text);
  owner->ShowText(message, 0);
}

void ItemSet::Add(uint32_t id) {
  const uint32_t n = id & 0xFFFF;
  // An item already held ends here, which keeps its message to the first time and brings the
  // recursion below to an end.
  if (n >= kItemCount || Contains(n)) return;
  bits[n >> 5] |= 1u << (n & 31);
  Announce(n);
  // Every upgrade is tried, not just those of the new item, so bits that came in through CopyBits
  // get their upgrades with the next new item. Adding 84 to an empty set gives 159 and 165.
  for (uint32_t u = kItemFirstUpgrade; u < kItemCount; ++u) {
    if (Contains(u)) continue;
    for (uint16_t by : Upgrades[u - kItemFirstUpgrade].implying) {
      // The filler 0 must be skipped: item 0 is always held and would grant every upgrade with a
      // short row.
      if (by && Contains(by)) {
        Add(u);
        break;
      }
    }
  }
}

void ItemSet::AddAll(const ItemSet& other) {
  for (uint32_t id = 0; id < kItemCount; ++id)
    if (other.Contains(id)) Add(id);
}

void ItemSet::CopyBits(const ItemSet& other) { std::memcpy(bits, other.bits, sizeof bits); }

bool ItemSet::MissesAnyOf(const ItemSet& other) const {
  for (uint32_t id = 0; id < kItemCount; ++id)
    if (other.Contains(id) && !Contains(id)) return true;
  return false;
}

bool ItemSet::WriteState(uint8_t* buffer, uint32_t& offset, uint32_t room) {
  if (room < kItemSetBytes) {
    offset = kItemSetBytes;
    return false;
  }
  // Shifting the bytes out gives the same order on any machine: item 33 alone is bit 1 of word 1,
  // so the fifth byte is 2.
  for (uint32_t w = 0; w < 6; ++w)
    for (uint32_t b = 0; b < 4; ++b) buffer[offset + w * 4 + b] = static_cast<uint8_t>(bits[w] >> (8 * b));
  offset += kItemSetBytes;
  return true;
}

bool ItemSet::ReadState(const uint8_t* buffer, uint32_t& offset, uint32_t room) {
  ByteReader in(buffer + offset, room, kDataCorrupt, "ItemSet");
  if (!in.Has(kItemSetBytes)) return false;
  // Set bits past item 174 would be kept and saved again, but Contains does not report them.
  for (uint32_t& w : bits) w = in.U32();
  offset += kItemSetBytes;
  return true;
}
