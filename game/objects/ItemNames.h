// The Text of each item's name; its description is the Text after it. One
// table for the messages, the viewers and the data: item i is named at
// 400 + 2 i, except that an item the stations sell is named by its product
// entry's Text, and an item whose own pair would meet a Text fixed for
// something else (a product's name, a hint, the stations' menus) takes the
// next free pair from 952 on, in id order. Header only, so that the data
// builder writes the names where the game reads them.
#pragma once

#include <array>
#include <cstdint>

namespace item_names {

inline constexpr uint32_t kItems = 175;
// Past the kit's own Texts (950 and 951).
inline constexpr int16_t kFirstFreePair = 952;

struct Sold {
  uint16_t item;
  int16_t text;
};
// The items of the stations' product lists and the Texts their entries
// name them by.
inline constexpr Sold kSold[] = {
    {167, 400}, {165, 396}, {166, 398}, {54, 542},  {18, 420},  {20, 500},  {61, 558},  {31, 502},  {35, 512},
    {170, 468}, {37, 494},  {169, 464}, {168, 466}, {160, 442}, {163, 438}, {164, 462}, {173, 474}, {174, 478},
    {3, 382},   {2, 380},   {17, 492},  {19, 498},  {38, 476},  {149, 406}, {150, 408}, {151, 410}, {161, 434},
    {128, 688}, {109, 678}, {113, 686}, {155, 444}, {156, 446}, {157, 450}, {158, 452}, {159, 454}, {153, 428},
    {152, 426}, {154, 430}, {42, 518},  {43, 520},  {44, 524},  {45, 526},  {171, 470}, {172, 472},
};

// Texts of other meanings an item's own pair may not take: the hints (692
// to 757, 368, 865 to 870) and the stations' menus (758 to 785).
constexpr bool FixedElsewhere(int32_t text) {
  if ((text >= 692 && text <= 785) || text == 368 || (text >= 865 && text <= 870)) return true;
  for (const Sold& s : kSold)
    if (text == s.text || text == s.text + 1) return true;
  return false;
}

constexpr std::array<int16_t, kItems> MakeTable() {
  std::array<int16_t, kItems> t{};
  int16_t next = kFirstFreePair;
  for (uint32_t id = 1; id < kItems; ++id) {
    int16_t text = 0;
    for (const Sold& s : kSold)
      if (s.item == id) text = s.text;
    if (text == 0) {
      const auto own = static_cast<int16_t>(400 + 2 * id);
      if (FixedElsewhere(own) || FixedElsewhere(own + 1)) {
        text = next;
        next = static_cast<int16_t>(next + 2);
      } else {
        text = own;
      }
    }
    t[id] = text;
  }
  return t;
}

inline constexpr std::array<int16_t, kItems> kNameText = MakeTable();
// The free pairs end below this Text.
inline constexpr int16_t kLastNameText = [] {
  int16_t last = 0;
  for (int16_t t : kNameText) last = t > last ? t : last;
  return last;
}();

}  // namespace item_names

// The Text of the item's name (0 for item 0 and past 174).
constexpr int16_t Item_NameText(uint32_t id) { return id < item_names::kItems ? item_names::kNameText[id] : 0; }
