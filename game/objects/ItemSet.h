// Item sets: which of the 175 item ids a holder owns, as 192 bits. Adding an
// item announces it to the set's owner the first time (outside network
// sessions) and adds the upgrades it implies. A set saves as 24 bytes.
#pragma once

#include <cstdint>

#include "game/world/LevelController.h"

class PlayerPanels;

inline constexpr uint32_t kItemCount = 175;
inline constexpr uint32_t kItemFirstUpgrade = 149;
inline constexpr uint32_t kItemSetBytes = 24;
// A composed message is cut to this size.
inline constexpr uint32_t kItemMessageBytes = 192;
// Speakers of the item messages (Text ids).
inline constexpr int32_t kItemSpeakerUpgrade = 315;
inline constexpr int32_t kItemSpeakerItem = 316;

inline constexpr uint32_t kItemTextAlone = 0x1;
inline constexpr uint32_t kItemSpokenByUpgrade = 0x8;
// Not shown by the item viewer.
inline constexpr uint32_t kItemHiddenFromViewer = 0x2;

// The static description of an item.
struct ItemInfo {
  int16_t textId;  // Text resource; 0: no message
  uint16_t pictureId;
  uint32_t flags;
};
// Upgrades (ids 149..174) also name the items that imply them.
struct UpgradeInfo {
  ItemInfo info;
  uint16_t implying[3];
  uint16_t unused;
};
static_assert(sizeof(ItemInfo) == 8 && sizeof(UpgradeInfo) == 16);

// The item's description; null for ids past 174 (only the low 16 bits count).
const ItemInfo* Item_GetInfo(uint32_t id);

class ItemSet final : public GameStatePart {
 public:
  explicit ItemSet(PlayerPanels* owner = nullptr) : owner(owner) {}

  void Clear();
  // Only the low 16 bits of the id count; item 0 is always held, ids past
  // 174 never.
  bool Contains(uint32_t id) const;
  // Sets the item (announced to the owner outside sessions), then each
  // upgrade it implies, in ascending order.
  void Add(uint32_t id);
  // Add for every item of the other set, in ascending order.
  void AddAll(const ItemSet& other);
  // The other's bits, without announcements or upgrades.
  void CopyBits(const ItemSet& other);
  // True when the other set holds an item this one lacks.
  bool MissesAnyOf(const ItemSet& other) const;

  // With 24 bytes of room: the six words, little-endian, word 0 first, and
  // the offset advanced; else the offset set to 24 and false.
  bool WriteState(uint8_t* buffer, uint32_t& offset, uint32_t room) override;
  // False, reading nothing, when fewer than 24 bytes remain.
  bool ReadState(const uint8_t* buffer, uint32_t& offset, uint32_t room) override;

  uint32_t bits[6] = {};
  PlayerPanels* owner;

 private:
  void Announce(uint32_t id);
};
