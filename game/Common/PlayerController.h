// The local player as the game flow reaches it: the object it drives, its
// panels and its input hold-off. The player's controls come with the player
// controller itself; until then these hold what the flow sets and reads.
#pragma once

#include <cstdint>

class WeaponBank {
 public:
  // Stops the bank's looping firing sound.
  void StopSound() { ++soundStops; }
  uint32_t soundStops = 0;
};

// The object the player drives, as far as the flow asks it.
class PlayerObject {
 public:
  virtual ~PlayerObject() = default;
  virtual WeaponBank* GetWeaponBank() { return weaponBank; }
  WeaponBank* weaponBank = nullptr;
};

class PlayerPanels {
 public:
  // Returns the value of the player's control read.
  int32_t Update(int32_t step, int32_t paused);
  uint32_t updates = 0;
};

class PlayerController {
 public:
  PlayerObject* GetCurrentObject() { return currentObject; }
  void SetInputHoldOff(int32_t microseconds) { inputHoldOff = microseconds; }

  PlayerPanels panels;
  PlayerObject* currentObject = nullptr;
  int32_t inputHoldOff = 0;
};

// The local player, or null while there is none.
PlayerController* Player_GetLocal();
void Player_SetLocal(PlayerController* player);
