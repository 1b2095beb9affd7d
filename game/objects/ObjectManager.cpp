#include "game/objects/ObjectManager.h"

#include <algorithm>
#include <utility>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/MissionStats.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelVertices.h"

constinit uint32_t LastUpdateStep = 0;
constinit uint8_t DrawnSinceUpdateFlag = 0;

namespace {

GameObject* OwnerOf(ObjectListNode* node) { return static_cast<GameObject*>(node->owner); }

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

constinit PlayerHooks Player_Hooks{
    +[](ObjectHandle) -> ObjectPlayer* { return nullptr; },
    +[]() -> ObjectPlayer* { return nullptr; },
    +[](DynamicObject*, ObjectHandle&, uint32_t&) { return false; },
    +[](DynamicObject*, DynamicObject*) { return false; },
    +[](ObjectPlayer*) -> DynamicObject* { return nullptr; },
    +[](ObjectPlayer*, bool) {},
    +[](ObjectPlayer*) -> uint32_t* { return nullptr; },
    +[](ObjectPlayer*) {},
    +[](ObjectPlayer*) {},
    +[](DynamicObject*) { return -1; },
    +[](DynamicObject*, DynamicObject*) { return false; },
    +[](DynamicObject*) { return NoObjectHandle; },
    +[](DynamicObject*, DynamicObject*) {},
};
bool (*Player_TakeControlOf)(ObjectPlayer*, ObjectHandle) = nullptr;

constinit WorldServices World_Services{
    +[](const BlastRecord&, const ShortVector&, uint32_t, bool) {},
    +[](const ShortVector*, int32_t, int16_t) {},
    +[](uint32_t, int32_t, GameObject*) -> int32_t { return 0; },
    +[](bool) {},
    +[]() -> ObjectManager* { return nullptr; },
    +[]() -> uint32_t { return 0; },
    +[](int32_t) { return false; },
    +[](int32_t, bool) {},
    +[](int32_t, ObjectHandle) -> GameObject* { return nullptr; },
    +[]() -> uint16_t { return 256; },
    +[]() -> MissionStats* { return nullptr; },
    +[](World*, uint8_t) {},
    +[](Camera*, ObjectPlayer*) {},
    +[]() {},
    +[](const DamageRecord&, AiTarget&, ObjectHandle) {},
    +[](Particle*, const ShortVector&, int32_t) { return false; },
    +[](const ShortVector&) { return UINT32_MAX; },
    +[](int32_t& minimum, int32_t& maximum) { minimum = maximum = 0; },
    +[](ObjectHandle) {},
    +[](int32_t) { return false; },
    +[](int32_t) {},
    +[](int32_t) {},
    +[]() {},
    +[](int32_t) -> GameObject* { return nullptr; },
    +[](ObjectHandle, const ShortVector&) {},
    +[](ObjectHandle) {},
};

ObjectManager* ObjectManager_Current() { return World_Services.objects(); }

ObjectManager::ObjectManager(World* owner)
    : currentUpdate(new ObjectList),
      nextUpdate(new ObjectList),
      currentDraw(new ObjectList),
      nextDraw(new ObjectList),
      world(owner) {}

ObjectManager::~ObjectManager() {
  for (ObjectList* list : {currentUpdate, nextUpdate, currentDraw, nextDraw, &dying, &parked, &physical})
    DeleteEvery(*list);
  while (ObjectListNode* node = players.First()) delete static_cast<ObjectPlayer*>(node->owner);
  delete currentUpdate;
  delete nextUpdate;
  delete currentDraw;
  delete nextDraw;
}

void ObjectManager::DeleteAll() {
  if (world) World_Services.setTearingDown(world, 1);
  for (ObjectList* list : {&physical, currentUpdate, nextUpdate, currentDraw, nextDraw, &dying, &parked}) {
    while (ObjectListNode* node = list->First()) {
      GameObject* object = OwnerOf(node);
      object->OnDestroy();
      delete object;
    }
  }
  if (world) World_Services.setTearingDown(world, 0);
}

void ObjectManager::PurgeDying() {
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
  ObjectPlayer* player = players.First() ? static_cast<ObjectPlayer*>(players.First()->owner) : nullptr;
  DynamicObject* driven = player ? player->PrepareFrame(dt) : nullptr;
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
  std::swap(currentUpdate, nextUpdate);
  Profile_End(19, 0);

  Profile_Begin(21, 0);
  CollidePass2(dt);
  Profile_End(21, 0);
}

void ObjectManager::CollidePass(uint32_t) {
  for (ObjectListNode* na = physical.First(); na; na = ObjectList_Next(na)) {
    DynamicObject* a = OwnerOf(na)->AsDynamic();
    if (!(a->flags & kFlagCollidable)) continue;
    for (ObjectListNode* nb = ObjectList_Next(na); nb; nb = ObjectList_Next(nb)) {
      DynamicObject* b = OwnerOf(nb)->AsDynamic();
      if (!(b->flags & kFlagCollidable)) continue;
      if ((a->flags & kFlagFixed) && (b->flags & kFlagFixed)) continue;
      const ShortVector d{static_cast<int16_t>(a->position.x - b->position.x),
                          static_cast<int16_t>(a->position.y - b->position.y),
                          static_cast<int16_t>(a->position.z - b->position.z)};
      const uint64_t d2 = uint64_t(int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z);
      const uint64_t reach = uint64_t(a->collisionRadius) + b->collisionRadius;
      if (d2 >= reach * reach) continue;
      if (DynamicObject_Collide(a, b, d) && !(a->flags & kFlagCollidable)) break;
    }
  }
}

void ObjectManager::CollidePass2(uint32_t) {
  const uint8_t* map = Landscape_CurrentMap();
  for (ObjectListNode* node = physical.First(); node; node = ObjectList_Next(node)) {
    DynamicObject* o = OwnerOf(node)->AsDynamic();
    const uint32_t f = o->flags;
    if (f & kFlagFixed) continue;
    if ((f & kFlagPresent) && !(f & kFlagNoLandscape)) {
      if (!map) {
        // Without a loadable map the object is above water and touches nothing.
        o->flags = (o->flags & ~(kFlagUnderWater | kFlagAboveWater | kFlagTouchingGround)) | kFlagAboveWater;
      } else {
        const auto* shape = o->graphicId == kNoGraphic
                                ? nullptr
                                : static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, o->graphicId));
        ObjectRefValueSource source(o);
        Placement three[3];
        Placement_InitThree(three);
        three[0].position = {o->position.x, o->position.y, o->position.z};
        three[0].matrix = *o->GetTransform();
        LandscapeContact contact{};
        if (shape && Landscape_Collide(shape, three[0], &source, contact)) {
          o->CollideLandscape(contact);
          o->flags |= kFlagTouchingGround;
        } else {
          o->flags &= ~kFlagTouchingGround;
        }
        const uint32_t water = Water_ClassifyBody(o->position, o->collisionRadius);
        o->flags = (o->flags & ~(kFlagUnderWater | kFlagAboveWater)) | water;
      }
    }
    if ((f & kFlagCollidable) && !(f & kFlagNoLandscape)) o->SweepSurfaces();
  }
}

int32_t ObjectManager::ApplyBlast(const BlastRecord& blast, const ShortVector& at, ObjectHandle owner) {
  const int64_t r = blast.outerRadius;
  int32_t count = 0;
  for (ObjectListNode* node = physical.First(); node;) {
    ObjectListNode* next = ObjectList_Next(node);
    DynamicObject* o = OwnerOf(node)->AsDynamic();
    node = next;
    if (!(o->flags & kFlagCollidable)) continue;
    const ShortVector d{static_cast<int16_t>(o->position.x - at.x), static_cast<int16_t>(o->position.y - at.y),
                        static_cast<int16_t>(o->position.z - at.z)};
    const uint64_t d2 = uint64_t(int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z);
    if (d2 >= uint64_t(r * r)) continue;
    // A square of 2^31 or more has its root taken in two halves.
    const uint32_t s = static_cast<uint32_t>(std::min<uint64_t>(d2, 0xFFFFFFFFu));
    const int32_t dist =
        (s & 0x80000000u) ? 2 * FixMath_Sqrt(static_cast<int32_t>(s >> 2)) : FixMath_Sqrt(static_cast<int32_t>(s));
    DamageRecord damage{};
    auto hurt = [&] {
      if (o->flags & kFlagGhost)
        ++count;
      else
        o->ApplyDamage(damage, owner);
    };
    if ((o->flags & kFlagFixed) || o->mass >= 2048) {
      if (Blast_DamageAtDistance(blast, d, dist, &damage, nullptr)) hurt();
      continue;
    }
    ShortVector push{};
    if (!Blast_DamageAtDistance(blast, d, dist, &damage, &push)) continue;
    hurt();
    ShortVector a;
    o->MulShortVector(a, d);
    const FloatVector lever{(a.x >= 0 ? -1672 : 1672) / 4096.0f, (a.y >= -100 ? -1672 : 1672) / 4096.0f,
                            (a.z >= 0 ? -3344 : 3344) / 4096.0f};
    FloatVector t;
    o->TransposeMulVector(t, lever);
    const float px = push.x, py = push.y, pz = push.z;
    const int32_t v[3] = {static_cast<int32_t>(t.y * pz - t.z * py), static_cast<int32_t>(t.z * px - t.x * pz),
                          static_cast<int32_t>(t.x * py - t.y * px)};
    if (o->mass < 128) {
      o->AddVelocity(push);
      o->AddSpin({-v[0] * 256, -v[1] * 256, -v[2] * 256});
    } else {
      const int32_t k = 32768 / o->mass;
      int32_t f = 256;
      if (NetSessionActive) {
        if (Settings_Word(kSettingGameType) == 2) f = 800;
        if (Settings_Word(kSettingGameType) == 3) f = 64;
      }
      o->AddVelocity({static_cast<int16_t>(push.x * f / o->mass), static_cast<int16_t>(push.y * f / o->mass),
                      static_cast<int16_t>(push.z * f / o->mass)});
      o->AddSpin({-v[0] * k, -v[1] * k, -v[2] * k});
    }
  }
  return count;
}

void ObjectManager::DrawPrePass() {
  if (!Settings_Word(kSettingDynamicLighting)) return;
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
    const int32_t dx = static_cast<int16_t>(p.x - eye.x), dy = static_cast<int16_t>(p.y - eye.y),
                  dz = static_cast<int16_t>(p.z - eye.z);
    const uint64_t q = static_cast<uint64_t>(int64_t(dx) * dx + int64_t(dz) * dz);
    int64_t range = object->scale + fogEnd;
    const int32_t excess = p.y - GroundOrWater(map, p.x, p.z) - 256;
    if (excess > 0) range += 6 * int64_t(excess);
    bool visible = false;
    if (range > 0 && q < static_cast<uint64_t>(range * range)) {
      const float along = static_cast<float>(dx) * f.x + static_cast<float>(dy) * f.y + static_cast<float>(dz) * f.z;
      const int64_t depth = static_cast<int64_t>(static_cast<int32_t>(along)) + object->scale;
      const int64_t d2 = int64_t(dx) * dx + int64_t(dy) * dy + int64_t(dz) * dz;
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

Camera* ObjectManager::FindCamera() {
  DynamicObject* o = GameObject_FromHandle(camera);
  return o ? o->AsCamera() : nullptr;
}

Camera* ObjectManager::GetCamera() {
  if (Camera* c = FindCamera()) return c;
  GameObject* made = ObjectFactory_Create(1, nullptr, nullptr, nullptr, -1, 0, NoObjectHandle);
  DynamicObject* d = made ? made->AsDynamic() : nullptr;
  Camera* c = d ? d->AsCamera() : nullptr;
  if (!c) {
    // Template 1 of another class is no camera.
    delete made;
    return nullptr;
  }
  camera = d->handle;
  ObjectListNode* first = players.First();
  World_Services.startCamera(c, first ? static_cast<ObjectPlayer*>(first->owner) : nullptr);
  return c;
}
