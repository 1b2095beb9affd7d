/*
 * Steps, culls, draws and deletes the world's objects. Update, DrawPrePass and Draw take the first
 * node of a current list until it is empty, move it to the matching next list and swap the two
 * pointers at the end, so a walk keeps no position that an object's own call could upset. Objects
 * on the dying list are deleted at the start of the next Update, before the player's object is
 * prepared.
 */
#include "game/Common/ObjectManager.h"

#include <utility>

#include "game/Common/DynamicObject.h"
#include "game/Common/GameClock.h"
#include "game/Common/PlayerController.h"
#include "game/Common/Settings.h"
#include "game/Common/DrawContext.h"
#include "game/Common/World.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "kit/model/ModelVertices.h"

constinit uint32_t LastUpdateStep = 0;
constinit uint8_t DrawnSinceUpdateFlag = 0;

namespace {

GameObject* OwnerOf(ObjectListNode* node) { return static_cast<GameObject*>(node->owner); }

// Deleting an object has to unlink its node, or First would hand out the same node again.
void DeleteEvery(ObjectList& list) {
  while (ObjectListNode* node = list.First()) delete OwnerOf(node);
}

// The ground under a point for culling: the higher of the cell's ground and
// the water level; 0 without a map.
int32_t GroundOrWater(const uint8_t* map, int16_t x, int16_t z) {
  if (!map) return 0;
  const int32_t ground = Map_GetCellGround(map, x, z);
  const int32_t water = LandscapeMap_WaterLevel(map);
  return ground > water ? ground : water;
}

}  // namespace

ObjectManager* ObjectManager_Current() { return CurrentWorld ? &CurrentWorld->objects : nullptr; }

ObjectManager::ObjectManager(World* owner)
    : currentUpdate(new ObjectList),
      nextUpdate(new ObjectList),
      currentDraw(new ObjectList),
      nextDraw(new ObjectList),
      world(owner) {}

// Unlike DeleteAll, this makes no OnDestroy calls. The objects go before the four lists are freed,
// because their nodes are still linked there.
ObjectManager::~ObjectManager() {
  for (ObjectList* list : {currentUpdate, nextUpdate, currentDraw, nextDraw, &dying, &parked, &physical})
    DeleteEvery(*list);
  while (ObjectListNode* node = players.First()) delete static_cast<PlayerController*>(node->owner);
  delete currentUpdate;
  delete nextUpdate;
  delete currentDraw;
  delete nextDraw;
}

// While tearingDown is set, LevelController ignores unforced marks, so those made from OnDestroy
// leave the set of destroyed objects as it was. The players stay.
void ObjectManager::DeleteAll() {
  if (world) world->level.tearingDown = 1;
  for (ObjectList* list : {&physical, currentUpdate, nextUpdate, currentDraw, nextDraw, &dying, &parked}) {
    while (ObjectListNode* node = list->First()) {
      GameObject* object = OwnerOf(node);
      object->OnDestroy();
      delete object;
    }
  }
  if (world) world->level.tearingDown = 0;
}

void ObjectManager::PurgeDying() {
  // The first node is read afresh each time, so an object that OnDestroy adds to the list goes in
  // this same call.
  while (ObjectListNode* node = dying.First()) {
    GameObject* object = OwnerOf(node);
    object->OnDestroy();
    delete object;
  }
}

void ObjectManager::MarkUpdated(GameObject* object) { ObjectManager_MarkUpdatedAt(&nextUpdate, object); }

void ObjectManager_MarkUpdatedAt(ObjectList** nextUpdateList, GameObject* object) {
  if (object->flags & kFlagInUpdateList) (*nextUpdateList)->Append(&object->updateNode);
}

void ObjectManager::Update(uint32_t dt) {
  Profile_Begin(26, 0);
  LastUpdateStep = dt;
  DrawnSinceUpdateFlag = 0;
  PurgeDying();
  PlayerController* player = players.First() ? static_cast<PlayerController*>(players.First()->owner) : nullptr;
  DynamicObject* driven = player ? player->PrepareFrame(dt) : nullptr;
  // The driven object moves to the next list before the walk, so the walk does not update it as
  // well; ReadControls drives it after all the others.
  if (driven) MarkUpdated(driven);
  Profile_End(26, 0);

  Profile_Begin(19, 0);
  // Each object goes to the front of the next list before it is updated, so
  // the order reverses from one pass to the next; whatever its update does
  // to the lists, the walk takes the first node again.
  while (ObjectListNode* node = currentUpdate->First()) {
    nextUpdate->Prepend(node);
    GameObject* object = OwnerOf(node);
    if (object->flags & kFlagGhost)
      object->UpdateGhost(dt);
    else
      object->Update(dt);
  }
  if (player && driven) player->ReadControls(dt, driven);
  // With A, B and C listed and D driven, D is appended first and the others go in front of it, so
  // the next pass starts from C, B, A, D.
  std::swap(currentUpdate, nextUpdate);
  Profile_End(19, 0);

  Profile_Begin(21, 0);
  CollidePass2(dt);
  Profile_End(21, 0);
}

// The landscape, water and surface pass: object contacts with the ground,
// water flags and furniture sweeps come with the collision code.
void ObjectManager::CollidePass2(uint32_t) {}

void ObjectManager::DrawPrePass() {
  if (!Settings_Word(kSettingDynamicLighting)) return;
  // Append keeps the order here, and the swap hands Draw the full list again.
  while (ObjectListNode* node = currentDraw->First()) {
    nextDraw->Append(node);
    GameObject* object = OwnerOf(node);
    if (object->flags & kFlagWantsDrawPass) object->DrawPass();
  }
  std::swap(currentDraw, nextDraw);
}

void ObjectManager::Draw(RenderView& view) {
  const uint8_t* map = Landscape_CurrentMap();
  const IntVector& eye = view.camera.position;
  const FloatVector& f = view.camera.matrix.row[2];
  const int64_t fogEnd = view.fogEnd;
  while (ObjectListNode* node = currentDraw->First()) {
    nextDraw->Append(node);
    GameObject* object = OwnerOf(node);
    object->WriteFlags(object->flags & ~kFlagVisible);
    const ShortVector p = object->position;
    // Differences wrap at 16 bits, so distances run across the map's edge: 32000 against -32000
    // gives 64000, which becomes -1536.
    const int32_t dx = static_cast<int16_t>(p.x - eye.x), dy = static_cast<int16_t>(p.y - eye.y),
                  dz = static_cast<int16_t>(p.z - eye.z);
    const uint64_t q = static_cast<uint64_t>(int64_t(dx) * dx + int64_t(dz) * dz);
    int64_t range = object->scale + fogEnd;
    // Objects more than 256 above ground or water are seen from farther away: at 356 the excess is
    // 100 and the range grows by 600.
    const int32_t excess = p.y - GroundOrWater(map, p.x, p.z) - 256;
    if (excess > 0) range += 6 * int64_t(excess);
    bool visible = false;
    // A negative range has to fail before it is squared, or its square would pass as a distance.
    if (range > 0 && q < static_cast<uint64_t>(range * range)) {
      const float along = static_cast<float>(dx) * f.x + static_cast<float>(dy) * f.y + static_cast<float>(dz) * f.z;
      const int64_t depth = static_cast<int64_t>(static_cast<int32_t>(along)) + object->scale;
      const int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz;
      // Twice the squared depth against the squared distance keeps a cone of about 45 degrees
      // around the view direction, widened by the object's scale. At distance 1000, depth 800
      // passes (1280000 > 1000000) and depth 700 does not (980000).
      visible = depth > 0 && 2 * depth * depth > d2;
    }
    if (visible) {
      object->SetFlags(kFlagVisible);
      object->Draw(view);
    } else if (object->flags & kFlagShotsPending) {
      // Shots wait for the mount points of a drawn model: work them out
      // without drawing, then let the bank fire.
      auto* graphic = static_cast<GraphicObject*>(object);
      if (DynamicObject* dynamic = object->AsDynamic()) {
        ObjectValueSource source(object);
        ModelDrawItem item{
            &source, {{p.x, p.y, p.z}, *dynamic->GetTransform()}, static_cast<int16_t>(graphic->graphicId)};
        Model_RunWithoutDrawing(view, item);
        // The flag goes before the bank fires, so a request made during ProcessShots is kept for a
        // later frame.
        object->WriteFlags(object->flags & ~kFlagShotsPending);
        if (WeaponBank* bank = dynamic->GetWeaponBank()) bank->ProcessShots(dynamic);
      } else {
        object->WriteFlags(object->flags & ~kFlagShotsPending);
      }
    }
  }
  std::swap(currentDraw, nextDraw);
  DrawnSinceUpdateFlag = 1;
}
