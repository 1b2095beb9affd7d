/*
 * Keeps the local player as a plain pointer that is set from outside and never deleted here.
 */
#include "game/Common/PlayerController.h"

namespace {
PlayerController* LocalPlayer = nullptr;
}  // namespace

int32_t PlayerPanels::Update(int32_t, int32_t) {
  ++updates;
  return 0;
}

PlayerController* Player_GetLocal() { return LocalPlayer; }
void Player_SetLocal(PlayerController* player) { LocalPlayer = player; }
