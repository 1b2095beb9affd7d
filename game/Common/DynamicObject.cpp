/*
 * Ties a physical object's lifetime to the handle table and to the current manager's physical
 * list: construction enters it in both, destruction takes it out. Between the two, Update runs
 * down the flash timer and TouchesSphere tests a sphere against the model. Handle and cell ground
 * lookups complete it.
 */
#include "game/Common/DynamicObject.h"

#include <cstdlib>

#include "game/Common/ObjectManager.h"
#include "game/Common/DrawContext.h"
#include "game/landscape/Landscape.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "kit/model/ModelCollide.h"

constinit const uint8_t DefaultDamageProfile[40] = {
    0,    0,    0,    0,  // kind 0
    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07,
    0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,    0xD0, 0x07, 0,    1,
};

DynamicObject::DynamicObject() : damageProfile(DefaultDamageProfile) {
  physicalNode.owner = static_cast<GameObject*>(this);
  // Without a current manager the object stays out of the physical list but still gets a handle.
  if (ObjectManager* m = ObjectManager_Current()) m->physical.Append(&physicalNode);
  handle = Objtable_Alloc(NetOwnSlot, this);
  flags |= kFlagCollidable | kFlagLiveTarget | kFlagPresent;
}

DynamicObject::~DynamicObject() {
  Objtable_Free(handle);
  physicalNode.Unlink();
}

void DynamicObject::Update(uint32_t dt) {
  // The timer counts units of 32 of dt, so 100000 takes off 3125; it stops at 0 rather than
  // wrapping.
  const uint32_t t = dt >> 5;
  flashTimer = static_cast<uint16_t>(flashTimer > t ? flashTimer - t : 0);
}

int32_t DynamicObject::HandleSignal(DynamicObject*, uint32_t, int32_t, int32_t) { return 0; }

bool DynamicObject::TouchesSphere(int32_t radius, const ShortVector& point) {
  const int64_t r = static_cast<int64_t>(collisionRadius) + radius;
  // Differences wrap at 16 bits, so 32767 and -32768 lie one unit apart.
  const int32_t d[3] = {static_cast<int16_t>(point.x - position.x), static_cast<int16_t>(point.y - position.y),
                        static_cast<int16_t>(point.z - position.z)};
  // Cheap rejections come first, a box and then the bounding sphere; only what passes both reaches
  // the model query.
  for (int32_t c : d)
    if (std::abs(c) > r) return false;
  // Three squared 16-bit differences can exceed 32 bits, hence the 64-bit sum.
  const int64_t q = int64_t(d[0]) * d[0] + int64_t(d[1]) * d[1] + int64_t(d[2]) * d[2];
  if (q > r * r) return false;
  const auto* model = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, graphicId));
  if (graphicId == kNoGraphic || !model) return false;
  ObjectRefValueSource source(this);
  ModelContext context{};
  context.object.matrix = matrix;
  context.object.position = {position.x, position.y, position.z};
  context.shapeTable = Resource_Table(ResourceTable::Shape);
  context.valueSource = &source;
  CollisionQuery query{};
  query.context = &context;
  query.model = model;
  query.position = {d[0], d[1], d[2]};
  query.radius = radius;
  query.strategy = radius == 0 ? &ModelCollide_PointStrategy : &ModelCollide_SphereStrategy;
  CollisionResult result{0, {0, 0, 0}, -1};
  ModelCollide_Query(result, query);
  return result.hit == 1;
}

DynamicObject* GameObject_FromHandle(ObjectHandle handle) { return Objtable_Find(handle); }

int32_t Map_GetCellGround(const void* map, int16_t x, int16_t z) {
  const uint16_t cell = LandscapeMap_Cell(map, x, z);
  // The cell's low byte is a signed height, so 0xFF is one step below zero.
  return static_cast<int32_t>(static_cast<int8_t>(cell & 0xFF)) * (1 << LandscapeHeightShift);
}
