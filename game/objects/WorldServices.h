// The world as the object system reaches it: the services of the current
// world and of its loaded level, which game/world fills at start
// (World_RegisterHooks). Until then, and for a world that is not current,
// they answer as no world does: nothing done, no object manager, no level
// object, no statistics, the damage scale 256.
#pragma once

#include <cstdint>

#include "game/landscape/Damage.h"
#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

class AiTarget;
class Camera;
class Particle;
class GameObject;
class ObjectPlayer;
class ObjectManager;
class World;
struct MissionStats;

struct WorldServices {
  // A blast at the position: the furniture and the objects take it; when it
  // hit remote copies and send is set, the explosion goes to the session.
  void (*explode)(const BlastRecord& blast, const ShortVector& position, uint32_t ownerId, bool send);
  // The screen flash when point is null or lies within radius of the point
  // radius units ahead of the camera: shade 0 the long white flash, any
  // other the short one in that shade.
  void (*flashNear)(const ShortVector* point, int32_t radius, int16_t shade);
  // The level exit: nothing in a network session (non-zero); else the level
  // controller's completion.
  int32_t (*completeLevel)(uint32_t nextLevel, int32_t entryPoint, GameObject* exiting);
  // Every object's items to the local player (with giveAll also the dynamic
  // objects' own), side-18 objects destroyed, workers collected and pickups
  // taken.
  void (*collectEverything)(bool giveAll);

  // The current world's object manager.
  ObjectManager* (*objects)();
  // The loaded level's registry of destroyed level objects (index 0..127):
  // the next index, whether one is destroyed, and marking one (ignored while
  // the level tears down unless forced).
  uint32_t (*nextRegistryIndex)();
  bool (*isDestroyed)(int32_t index);
  void (*markDestroyed)(int32_t index, bool force);
  // Object entry index of the loaded level, made under the handle.
  GameObject* (*createLevelObject)(int32_t index, ObjectHandle handle);
  // The factor (256: as given) damage is scaled by outside sessions.
  uint16_t (*damageScale)();
  // The statistics of the level that runs.
  MissionStats* (*missionStats)();
  // The tearing-down flag of the world's level, set while its object
  // manager deletes every object.
  void (*setTearingDown)(World* world, uint8_t on);
  // A camera the object manager has just made: it snaps to its first view
  // and follows the player's current object, or picks its own target when
  // there is no player.
  void (*startCamera)(Camera* camera, ObjectPlayer* player);
  // A detonation: the level's radar map sweeps again (its disturbance 0x1FFF).
  void (*radarSweep)();
  // One hit of the damage on the target, the attacker credited.
  void (*applyHit)(const DamageRecord& damage, AiTarget& target, ObjectHandle attacker);
  // The first physical object a particle's step touches decides whether
  // the particle is used up (its OnHitObject); false when it touches none.
  bool (*collideParticle)(Particle* particle, const ShortVector& step, int32_t minimumRadius);
  // The squared distance of the point from the camera of the last view
  // (differences wrapping at 16 bits); without a world, as far as can be.
  uint32_t (*viewDistanceSquared)(const ShortVector& point);
  // The loaded level's range of model-variation bits (its record's bytes 14
  // and 15); 0 and 0 without a level.
  void (*variationRange)(int32_t& minimum, int32_t& maximum);
  // A player pilots the object: the camera looks out of it (the
  // first-person view) from its next placement on, without easing there.
  void (*pilotCamera)(ObjectHandle handle);
  // The loaded level's taken-pickup set (0..127; no other number is ever
  // taken, and marking or clearing one does nothing).
  bool (*isPickupTaken)(int32_t index);
  void (*markPickupTaken)(int32_t index);
  void (*clearPickupTaken)(int32_t index);
  // A bonus pickup (kind 7) is gone: the world counts it.
  void (*bonusPickupGone)();
  // A copy of object entry index of the loaded level (its template,
  // properties, place raised by the ground there, and angles) that is no
  // level object itself (level index -1); null when none is made.
  GameObject* (*copyLevelObject)(int32_t index);
  // The camera follows the object from the offset in its axes (view mode
  // 1), as a station a vehicle docks at is shown.
  void (*cameraOnObject)(ObjectHandle target, const ShortVector& offset);
  // The camera follows the vehicle again in the view "First Person" asks.
  void (*cameraOnVehicle)(ObjectHandle vehicle);
};

extern WorldServices World_Services;
