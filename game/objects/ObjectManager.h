// The World's object manager: every world object in intrusive lists, and
// the per-frame passes over them: deletion of the objects killed in the last
// frame, the update pass, the landscape and water pass, the optional draw
// pre-pass and the culled draw pass, and level teardown.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/Damage.h"
#include "game/objects/Objtable.h"
#include "kit/model/ModelRender.h"

class Camera;
class World;
class GameObject;

class ObjectManager {
 public:
  explicit ObjectManager(World* world);
  ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  // Deletes every object (the World's tearing-down flag set meanwhile);
  // the players stay.
  void DeleteAll();
  void PurgeDying();
  void Update(uint32_t dt);
  // A listed object is not updated again in this pass.
  void MarkUpdated(GameObject* object);
  // The pairwise pass over the collidable physical objects.
  void CollidePass(uint32_t dt);
  // Landscape contact, water flags and furniture for each physical object.
  void CollidePass2(uint32_t dt);
  // An explosion among the collidable physical objects: local ones are
  // damaged, light ones pushed (ghosts too); the ghosts hit are counted.
  int32_t ApplyBlast(const BlastRecord& blast, const ShortVector& at, ObjectHandle owner);
  void DrawPrePass();
  void Draw(RenderView& view);
  // The camera, made from template 1 when missing and given the local
  // player's current object to follow (or its own choice of targets when
  // there is no player); null when it cannot be made.
  Camera* GetCamera();
  // The camera when its handle resolves, else null; never makes one.
  Camera* FindCamera();

  // The update and draw lists swap roles every pass.
  ObjectList* currentUpdate;
  ObjectList* nextUpdate;
  ObjectList* currentDraw;
  ObjectList* nextDraw;
  ObjectList dying;     // park nodes of killed objects
  ObjectList parked;    // park nodes of live objects; draw and update nodes out of their lists
  ObjectList physical;  // every dynamic object, in creation order
  ObjectList players;   // the player controllers; the first is the local player
  World* world;
  ObjectHandle camera = NoObjectHandle;
};

void ObjectManager_MarkUpdatedAt(ObjectList** nextUpdateList, GameObject* object);

// The manager of the current world, or null.
ObjectManager* ObjectManager_Current();

// The step of the last update pass in microseconds.
extern uint32_t LastUpdateStep;
// Cleared when an update pass starts, set when a draw pass ends.
extern uint8_t DrawnSinceUpdateFlag;
