// What the item station asks of its menu. The menu is one of the player's
// in-game menus (game/player/ItemStationMenu.h): it lives in the player's
// menu panel, which owns and deletes it, and it reads the player's
// resources, items and hints. The player room fills the hooks when a world
// registers its players (Player_RegisterHooks); unfilled, no menu opens and
// nothing is rebuilt or closed.
#pragma once

#include <cstdint>

class ItemStation;
class ItemStationMenu;
class ObjectPlayer;

struct ItemStationMenuHooks {
  // Builds the menu for the station and its user's player and opens it in
  // that player's side panel; the menu (also to be kept as the station's
  // menu), or null without a player for the user or without memory.
  ItemStationMenu* (*open)(ItemStation* station);
  // The station's mode went from oldMode to newMode: unless force is set
  // and unless the modes are the same (or 4 and 5), the menu is rebuilt
  // and the new one replaces it on its stack and becomes the station's
  // menu. The old menu is deleted: callers hold no pointer to it after.
  void (*modeChanged)(ItemStationMenu* menu, bool force, int32_t oldMode, int32_t newMode);
  // Closes the player's menu panel; the menu goes with it, which releases
  // the station's user (ItemStation::ReleaseUser) unless it was replaced.
  void (*closePanel)(ObjectPlayer* player);
};
extern ItemStationMenuHooks ItemStationMenu_Hooks;

inline ItemStationMenu* ItemStationMenu_Open(ItemStation* station) {
  return ItemStationMenu_Hooks.open ? ItemStationMenu_Hooks.open(station) : nullptr;
}
inline void ItemStationMenu_OnModeChanged(ItemStationMenu* menu, bool force, int32_t oldMode, int32_t newMode) {
  if (menu && ItemStationMenu_Hooks.modeChanged) ItemStationMenu_Hooks.modeChanged(menu, force, oldMode, newMode);
}
inline void ItemStationMenu_ClosePanel(ObjectPlayer* player) {
  if (player && ItemStationMenu_Hooks.closePanel) ItemStationMenu_Hooks.closePanel(player);
}
