// The vehicle moves things about: the tow cable, the hold it collects into
// and drops from, and the capture item it carries.
#include <cstdint>

#include "game/creatures/WorkerCreature.h"
#include "game/objects/WorldSound.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/core/Status.h"

void PlayerVehicle::UpdateTow(uint32_t, ControlRecord&, PlayerController*) {}

void PlayerVehicle::UpdateCollect(ControlRecord&, PlayerController*) {}

bool PlayerVehicle::TryCarryItem(DynamicObject*) { return false; }

void PlayerVehicle::CheckCarriedItem(uint32_t) {}

bool PlayerVehicle::CollectObject(DynamicObject* object) {
  if (!object || !heldObjects.Take(handle, object)) return false;
  if (object->AsWorkerCreature() && object->side != 0) {
    object->side = side;
    object->hitPoints = object->maxHitPoints;
  }
  for (uint32_t pitch : {0x4000u, 0x6000u, 0x8000u})
    Status_Release(World_PlaySoundEx(2, position, 0x10000, pitch, false));
  ForceFeedback_Play(12, kForceFeedbackDefaultIterations);
  return true;
}
