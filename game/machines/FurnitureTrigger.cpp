/*
 * Clears the trigger's furniture group when it is destroyed, and again on creation if the level
 * remembers it gone.
 */
#include "game/machines/FurnitureTrigger.h"

#include "game/landscape/Furniture.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/WorldServices.h"

void FurnitureTrigger::OnCreated() {
  if (levelIndex == -1 || !ObjectManager_Current()) {
    Kill();
    return;
  }
  // Taken before the lookup, because this index is the level's key for the group.
  registryIndex = static_cast<uint8_t>(World_Services.nextRegistryIndex());
  if (World_Services.isDestroyed(registryIndex)) Landscape_ClearConnected(position, static_cast<uint8_t>(reaction));
}

void FurnitureTrigger::OnDestroy() {
  if (Landscape_ClearConnected(position, static_cast<uint8_t>(reaction)) == 0)
    World_Services.markDestroyed(registryIndex, true);
}
