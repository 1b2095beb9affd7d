/*
 * Fills ObjectTypeTable with one maker function for each kind of ordnance, so that the object
 * factory can build these classes from a type number. ObjectFactory_Make is a template, so each
 * line instantiates the maker for its class, and this is why all the class headers are included
 * here.
 */
#include "game/ordnance/Ordnance.h"

#include "game/objects/ObjectFactory.h"
#include "game/ordnance/AttachedObject.h"
#include "game/ordnance/Dispenser.h"
#include "game/ordnance/GuidedProjectile.h"
#include "game/ordnance/PhysicsObject.h"
#include "game/ordnance/PlantedCharge.h"
#include "game/ordnance/Projectile.h"
#include "game/ordnance/ProximityShell.h"
#include "game/ordnance/SettlingObject.h"
#include "game/ordnance/Shell.h"
#include "game/ordnance/StickyShell.h"

// Type numbers start at 1 and table slots at 0, hence the subtraction: the projectile, type 24,
// goes into slot 23. A type of 0 would index outside the table. Each line overwrites its slot, so
// two kinds must not share a number.
void Ordnance_RegisterTypes() {
  ObjectTypeTable[kSettlingObjectType - 1] = ObjectFactory_Make<SettlingObject>;
  ObjectTypeTable[kDispenserType - 1] = ObjectFactory_Make<Dispenser>;
  ObjectTypeTable[kAttachedObjectType - 1] = ObjectFactory_Make<AttachedObject>;
  ObjectTypeTable[kProjectileBlockZoneType - 1] = ObjectFactory_Make<ProjectileBlockZone>;
  ObjectTypeTable[kProjectileType - 1] = ObjectFactory_Make<Projectile>;
  ObjectTypeTable[kHomingMissileType - 1] = ObjectFactory_Make<HomingMissile>;
  ObjectTypeTable[kShellType - 1] = ObjectFactory_Make<Shell>;
  ObjectTypeTable[kStickyShellType - 1] = ObjectFactory_Make<StickyShell>;
  ObjectTypeTable[kGuidedProjectileType - 1] = ObjectFactory_Make<GuidedProjectile>;
  ObjectTypeTable[kPlantedChargeType - 1] = ObjectFactory_Make<PlantedCharge>;
  ObjectTypeTable[kProximityShellType - 1] = ObjectFactory_Make<ProximityShell>;
  ObjectTypeTable[kPhysicsObjectType - 1] = ObjectFactory_Make<PhysicsObject>;
  ObjectTypeTable[kTransferPodType - 1] = ObjectFactory_Make<TransferPod>;
  ObjectTypeTable[kCarryableLightType - 1] = ObjectFactory_Make<CarryableLight>;
  ObjectTypeTable[kFuseBombType - 1] = ObjectFactory_Make<FuseBomb>;
}
