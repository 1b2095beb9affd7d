/*
 * Runs Landscape_ClearConnected at the object's position when it is destroyed and, if that returns
 * 0, marks its registry index, so that a later creation finding the mark repeats the call.
 */
#include "game/objects/FurnitureTrigger.h"

#include "game/landscape/Furniture.h"
#include "game/world/World.h"

void FurnitureTrigger::OnCreated() {
  if (levelIndex == -1 || !CurrentWorld) {
    Kill();
    return;
  }
  LevelController& level = CurrentWorld->level;
  registryIndex = static_cast<uint8_t>(level.NextRegistryIndex());
  if (level.IsDestroyed(registryIndex)) Landscape_ClearConnected(position, static_cast<uint8_t>(reaction));
}

void FurnitureTrigger::OnDestroy() {
  if (Landscape_ClearConnected(position, static_cast<uint8_t>(reaction)) == 0 && CurrentWorld)
    CurrentWorld->level.MarkDestroyed(registryIndex, true);
}
