// The World's object manager: every world object in intrusive lists, and
// the per-frame passes over them: deletion of the objects killed in the last
// frame, the update pass, the landscape and water pass, the optional draw
// pre-pass and the culled draw pass, and level teardown.
#pragma once

#include <cstdint>
#include <memory>

#include "game/base/ObjectList.h"
#include "game/landscape/Damage.h"
#include "game/objects/Objtable.h"
#include "kit/model/ModelRender.h"

class Camera;
class World;
class GameObject;
class DynamicObject;

// The narrow step of the pairwise pass: whether the pair touched (a is the
// earlier in the physical list, offset a's position less b's).
using PairTouch = bool (*)(DynamicObject* a, DynamicObject* b, const ShortVector& offset, void* context);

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
  // The pairwise pass with its narrow step given: touch sees exactly the
  // pairs whose spheres overlap as it comes to them, in the order of a walk
  // over every pair of the physical list (each object with every later
  // one), two fixed objects never; whatever a contact moves, turns off or
  // makes is seen as a walk over every pair would see it. A contact that
  // leaves the earlier object not collidable ends that object's turn.
  void CollidePairs(PairTouch touch, void* context);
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

 private:
  // The broad phase's grid and lists, kept from pass to pass.
  struct PairGrid;
  std::unique_ptr<PairGrid> pairGrid;
};

void ObjectManager_MarkUpdatedAt(ObjectList** nextUpdateList, GameObject* object);
// The pairwise pass's test of a pair (a earlier in the list, collidable):
// b is collidable, not both are fixed and their spheres overlap; offset
// gets a's position less b's.
bool ObjectManager_PairMayTouch(const DynamicObject* a, const DynamicObject* b, ShortVector& offset);

// The manager of the current world, or null.
ObjectManager* ObjectManager_Current();

// The step of the last update pass in microseconds.
extern uint32_t LastUpdateStep;
// Cleared when an update pass starts, set when a draw pass ends.
extern uint8_t DrawnSinceUpdateFlag;
