// The item station's menu, shown in the side panel of the player docked at
// the station: the main page (deliver workers, take the contents, the
// product list, the allocation page, close), the product list with its
// prices, the seven allocation counters and the status pages of building,
// finishing, delivery and cool-down. It is built from the station's mode and
// rebuilt whenever the mode changes, the new menu replacing the old one on
// the panel's stack. The menu knows its station by handle: once the station
// is gone the menu closes its panel and releases nobody.
#pragma once

#include <cstdint>
#include <vector>

#include "game/base/Menu.h"
#include "game/objects/Objtable.h"

class ItemStation;
class PlayerController;

// The records a station's menu is made of, built before its Menu part
// takes them: title, header, the list, the exit entry; four groups and the
// end mark.
struct ItemStationMenuRecords {
  explicit ItemStationMenuRecords(ItemStation* station);

  std::vector<MenuItem> records;
  MenuGroup layout[5]{};
  MenuDesc desc{};
};

class ItemStationMenu final : private ItemStationMenuRecords, public Menu {
 public:
  // The menu of the station's mode for its user's player; without a player
  // for the user it has no items.
  explicit ItemStationMenu(ItemStation* station);
  // Unless a rebuilt menu took its place: the station forgets it and
  // releases its user.
  ~ItemStationMenu() override;

  // Actions 0 and 1 play sound 2 at the station, 2 sound 3, 3 sound 5.
  void HandleInput(int32_t action, uintptr_t extra) override;
  // With the station gone, closes the panel instead.
  void Draw(Display* display, Renderer* renderer, ViewRecord* view, uintptr_t extra) override;

  // Without force nothing happens for the same mode or between 4 and 5;
  // otherwise a new menu becomes the station's and replaces this one on its
  // stack, which deletes this one.
  void OnModeChanged(bool force, int32_t oldMode, int32_t newMode);

  // The station while it exists, and its user's player.
  ItemStation* GetStation() const;
  PlayerController* GetPlayer() const;

  ObjectHandle station = NoObjectHandle;
  uint8_t replaced = 0;
};

// Builds the station's menu and opens it in the side panel of the player,
// who must be its user's; null otherwise.
ItemStationMenu* ItemStationMenu_Create(PlayerController* player, ItemStation* station);
// Fills the station's menu hooks (ItemStation_MenuHooks).
void ItemStationMenu_Register();

// A product's name as its line shows it: one of more than 20 characters
// becomes its first 17 and "...". out holds 32 bytes.
void ItemStationMenu_ShortName(char out[32], const char* name);
