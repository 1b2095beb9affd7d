// What the player's vehicle does for its player: its upgrades, its item
// timers and its death.
#include <cstdint>

#include "game/objects/ObjectManager.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Status.h"

PlayerController* PlayerVehicle_Owner(const PlayerVehicle& vehicle) {
  ObjectManager* m = ObjectManager_Current();
  if (!m) return nullptr;
  for (ObjectListNode* n = m->players.First(); n; n = ObjectList_Next(n)) {
    auto* p = static_cast<PlayerController*>(static_cast<ObjectPlayer*>(n->owner));
    if (p->vehicle == vehicle.handle) return p;
  }
  return nullptr;
}

void PlayerVehicle::ApplyUpgrades() {
  if (PlayerController* player = Player_GetLocal()) player->ApplyUpgrades(StatisticsBlock(), this);
}

void PlayerVehicle::StartItemTimers() {
  boostTimer = dashTimer = 2000000;
  Status_Release(World_PlaySound(25, position, 0x10000, 0x10000));
}

void PlayerVehicle::Die(ObjectHandle) {
  // The vehicle stays: it burns as a wreck until its time runs out.
  if (PlayerController* player = PlayerVehicle_Owner(*this)) {
    player->ShowHintOnce(55, false);
    player->CountDeath();
    player->RememberVehicle(this);
    ForceFeedback_Stop(13);
    ForceFeedback_Play(14, kForceFeedbackDefaultIterations);
  }
  wreckTimer = kWreckTime;
  // Its charges and shells hear of it. A remote copy's death is its owner's
  // to announce there: this machine's own charges answer only this
  // machine's vehicles (a session's charges go at any death they hear).
  if (!(flags & kFlagGhost)) Broadcast(0, 10, 0);
}
