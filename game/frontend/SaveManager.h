// The save-game slots and the save file. The game flow only owns it; the
// slots come with the save-game page.
#pragma once

class SaveManager {
 public:
  SaveManager() = default;
  ~SaveManager() = default;
  SaveManager(const SaveManager&) = delete;
  SaveManager& operator=(const SaveManager&) = delete;
  // Applies a loaded saved game to the level and the player.
  void RestoreState() {}
};
