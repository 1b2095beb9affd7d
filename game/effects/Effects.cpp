/*
 * Fills the object factory's table with makers for the eleven effect kinds and hands the weapon
 * bank its function for launching a drop beam.
 */
#include "game/effects/Effects.h"

#include "game/effects/JetEmitter.h"
#include "game/effects/Lights.h"
#include "game/effects/SmallObjects.h"
#include "game/effects/Trail.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WeaponBank.h"

// Types count from 1 but the table from 0, so a maker sits at its type less one: the jet, type 32,
// goes into slot 31. Running this again just writes the same entries.
void Effects_RegisterTypes() {
  ObjectTypeTable[kPointLightType - 1] = ObjectFactory_Make<PointLight>;
  ObjectTypeTable[kOrientedPointLightType - 1] = ObjectFactory_Make<OrientedPointLight>;
  ObjectTypeTable[kFadingGraphicType - 1] = ObjectFactory_Make<FadingGraphic>;
  ObjectTypeTable[kGlowingBodyType - 1] = ObjectFactory_Make<GlowingBody>;
  ObjectTypeTable[kFadingSplasherType - 1] = ObjectFactory_Make<FadingSplasher>;
  ObjectTypeTable[kBeamJetEmitterType - 1] = ObjectFactory_Make<BeamJetEmitter>;
  ObjectTypeTable[kJetEmitterType - 1] = ObjectFactory_Make<JetEmitter>;
  ObjectTypeTable[kExplosiveBodyType - 1] = ObjectFactory_Make<ExplosiveBody>;
  ObjectTypeTable[kTrailType - 1] = ObjectFactory_Make<Trail>;
  ObjectTypeTable[kDropBeamType - 1] = ObjectFactory_Make<DropBeam>;
  ObjectTypeTable[kAmbientEmitterType - 1] = ObjectFactory_Make<AmbientEmitter>;
  // The weapon bank's drop beam is the small objects' own.
  Weapon_LaunchDropBeam = [](DynamicObject* owner) { DropBeam_Create(owner); };
}
