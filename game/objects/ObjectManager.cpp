#include "game/objects/ObjectManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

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

// The broad phase of the pairwise pass: a grid over the whole wrapping
// world in x and z. Positions wrap at 65,536 units and their differences
// are taken as 16-bit values, so a cell is a position's top bits and the
// grid wraps with the world. Each collidable object is listed with its
// square (its sphere's square in x and z, widened by a margin, so that the
// push of a contact seldom takes it out) in the cell of its centre; a turn
// looks through the cells where the centres of squares that overlap its
// own can lie. Squares wider than a cell are listed apart, as are those
// listed afresh during the pass, and every turn looks through both. Each
// object's turn gathers the later objects whose squares overlap its own, in
// list order, and the narrow test sees them as the walk over every pair
// would. A contact moves its two objects and may make new ones (they join
// the end of the list): after it, each of the two that left its square is
// listed afresh (its old listing lapses with its generation), the new ones
// are listed, and the turn goes on from the pair it was at with what it now
// finds. A contact moves no third object; builds with checks compare every
// object after every contact to hold the pass to that.
struct ObjectManager::PairGrid {
  static constexpr int kCellShift = 9;  // 512 units, four ground cells of the sample set
  static constexpr int32_t kCellSize = 1 << kCellShift;
  static constexpr int32_t kCellsPerSide = 65536 >> kCellShift;
  static constexpr int32_t kMargin = 32;
  // Squares of a larger half side are listed apart, so that the turns look
  // through few cells.
  static constexpr int32_t kWideReach = kCellSize / 2;

  struct Body {
    DynamicObject* object;
    int16_t x, z;   // where it was listed
    int32_t reach;  // the half side of its square; -1: not listed
    uint32_t generation;
  };
  // A listing: the body and a copy of its square.
  struct Slot {
    int32_t body;
    int16_t x, z;
    int32_t reach;
    uint32_t generation;
  };
  struct Cell {
    uint32_t stamp;  // the cell is filled in this pass's grid
    int32_t first, count, fill;
  };

  std::vector<Body> bodies;
  std::vector<Slot> slots;  // the cells' listings, cell by cell
  std::vector<Cell> cells = std::vector<Cell>(size_t(kCellsPerSide) * kCellsPerSide);
  uint32_t stamp = 0;
  int32_t largestReach = 0;  // of the cells' listings
  std::vector<Slot> wide, relisted;
  std::vector<int32_t> candidates;

  static int32_t Distance(int16_t a, int16_t b) { return std::abs(int32_t(static_cast<int16_t>(a - b))); }
  static size_t CellIndex(int32_t cx, int32_t cz) {
    return size_t((cz & (kCellsPerSide - 1)) * kCellsPerSide + (cx & (kCellsPerSide - 1)));
  }
  static size_t CellOf(const Body& b) { return CellIndex(b.x >> kCellShift, b.z >> kCellShift); }
  // Whether the object's sphere lies inside the square it was listed with.
  static bool Inside(const Body& b, const DynamicObject* o) {
    const int32_t r = o->collisionRadius;
    return Distance(o->position.x, b.x) + r <= b.reach && Distance(o->position.z, b.z) + r <= b.reach;
  }
  // A collidable object not listed, or outside its square.
  bool Stale(int32_t k) const {
    const Body& b = bodies[size_t(k)];
    if (!(b.object->flags & kFlagCollidable)) return false;
    return b.reach < 0 || !Inside(b, b.object);
  }
  // The physical list holds dynamic objects only.
  static DynamicObject* ObjectOf(ObjectListNode* n) { return static_cast<DynamicObject*>(OwnerOf(n)); }

  // Takes the object's square as it is now.
  void Note(int32_t k) {
    Body& b = bodies[size_t(k)];
    const DynamicObject* o = b.object;
    ++b.generation;
    b.reach = -1;
    if (!(o->flags & kFlagCollidable)) return;
    b.x = o->position.x;
    b.z = o->position.z;
    b.reach = int32_t(o->collisionRadius) + kMargin;
  }
  Slot SlotOf(int32_t k) const {
    const Body& b = bodies[size_t(k)];
    return {k, b.x, b.z, b.reach, b.generation};
  }
  // Lists every body in the cells (or among the wide).
  void Fill() {
    if (++stamp == 0) {
      for (Cell& c : cells) c.stamp = 0;
      stamp = 1;
    }
    wide.clear();
    relisted.clear();
    largestReach = 0;
    int32_t listed = 0;
    for (const Body& b : bodies) {
      if (b.reach < 0 || b.reach > kWideReach) continue;
      Cell& c = cells[CellOf(b)];
      if (c.stamp != stamp) c = {stamp, -1, 0, 0};
      ++c.count;
      ++listed;
      largestReach = std::max(largestReach, b.reach);
    }
    slots.resize(size_t(listed));
    int32_t at = 0;
    for (int32_t k = 0; k < int32_t(bodies.size()); ++k) {
      const Body& b = bodies[size_t(k)];
      if (b.reach < 0) continue;
      if (b.reach > kWideReach) {
        wide.push_back(SlotOf(k));
        continue;
      }
      Cell& c = cells[CellOf(b)];
      if (c.first < 0) {
        c.first = c.fill = at;
        at += c.count;
      }
      slots[size_t(c.fill++)] = SlotOf(k);
    }
  }
  void Build(const ObjectList& physical) {
    bodies.clear();
    for (ObjectListNode* n = physical.First(); n; n = ObjectList_Next(n)) {
      bodies.push_back({ObjectOf(n), 0, 0, -1, 0});
      Note(int32_t(bodies.size()) - 1);
    }
    Fill();
  }
  // Lists the body afresh, apart from the cells.
  void Relist(int32_t k) {
    Note(k);
    const Body& b = bodies[size_t(k)];
    if (b.reach < 0) return;
    (b.reach > kWideReach ? wide : relisted).push_back(SlotOf(k));
    // Too many apart: into the cells again.
    if (relisted.size() > 16 + bodies.size() / 16) Fill();
  }
  // Lists the objects that joined the list since it was taken; whether
  // there were any.
  bool Join(const ObjectList& physical) {
    ObjectListNode* n = bodies.empty() ? physical.First() : ObjectList_Next(&bodies.back().object->physicalNode);
    if (!n) return false;
    for (; n; n = ObjectList_Next(n)) {
      bodies.push_back({ObjectOf(n), 0, 0, -1, 0});
      Relist(int32_t(bodies.size()) - 1);
    }
    return true;
  }

  // The listed objects after `after` whose squares overlap body i's, in list
  // order.
  void Gather(int32_t i, int32_t after) {
    candidates.clear();
    const Body& a = bodies[size_t(i)];
    const auto take = [&](const Slot& s) {
      const int32_t reach = a.reach + s.reach;
      if (s.body > after && Distance(a.x, s.x) < reach && Distance(a.z, s.z) < reach &&
          bodies[size_t(s.body)].generation == s.generation)
        candidates.push_back(s.body);
    };
    if (a.reach > kWideReach) {
      for (int32_t k = after + 1; k < int32_t(bodies.size()); ++k)
        if (bodies[size_t(k)].reach >= 0) take(SlotOf(k));
      return;
    }
    // The centres of overlapping squares lie nearer than this.
    const int32_t r = a.reach + largestReach;
    const int32_t x0 = (a.x - r) >> kCellShift, xs = std::min(((a.x + r) >> kCellShift) - x0 + 1, kCellsPerSide);
    const int32_t z0 = (a.z - r) >> kCellShift, zs = std::min(((a.z + r) >> kCellShift) - z0 + 1, kCellsPerSide);
    for (int32_t zi = 0; zi < zs; ++zi) {
      for (int32_t xi = 0; xi < xs; ++xi) {
        const Cell& c = cells[CellIndex(x0 + xi, z0 + zi)];
        if (c.stamp != stamp) continue;
        // A cell's listings run in list order: the later ones from its end.
        for (int32_t e = c.first + c.count - 1; e >= c.first && slots[size_t(e)].body > after; --e)
          take(slots[size_t(e)]);
      }
    }
    for (const Slot& s : wide) take(s);
    for (const Slot& s : relisted) take(s);
    std::sort(candidates.begin(), candidates.end());
  }

#ifndef NDEBUG
  // Every object is where its listing says: the list the same and each
  // collidable one inside its square.
  void Confirm(const ObjectList& physical) const {
    size_t k = 0;
    for (ObjectListNode* n = physical.First(); n; n = ObjectList_Next(n), ++k) {
      if (k == bodies.size() || bodies[k].object != ObjectOf(n)) {
        std::fprintf(stderr, "pairwise pass: a contact took an object out of the physical list\n");
        std::abort();
      }
      if (Stale(int32_t(k))) {
        std::fprintf(stderr, "pairwise pass: a contact moved object %zu, not one of its pair\n", k);
        std::abort();
      }
    }
    if (k != bodies.size()) {
      std::fprintf(stderr, "pairwise pass: a contact took an object out of the physical list\n");
      std::abort();
    }
  }
#endif
};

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

bool ObjectManager_PairMayTouch(const DynamicObject* a, const DynamicObject* b, ShortVector& offset) {
  if (!(b->flags & kFlagCollidable)) return false;
  if ((a->flags & kFlagFixed) && (b->flags & kFlagFixed)) return false;
  offset = {static_cast<int16_t>(a->position.x - b->position.x), static_cast<int16_t>(a->position.y - b->position.y),
            static_cast<int16_t>(a->position.z - b->position.z)};
  const ShortVector& d = offset;
  const uint64_t d2 = uint64_t(int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z);
  const uint64_t reach = uint64_t(a->collisionRadius) + b->collisionRadius;
  return d2 < reach * reach;
}

void ObjectManager::CollidePass(uint32_t) {
  CollidePairs(
      +[](DynamicObject* a, DynamicObject* b, const ShortVector& d, void*) { return DynamicObject_Collide(a, b, d); },
      nullptr);
}

void ObjectManager::CollidePairs(PairTouch touch, void* context) {
  if (!pairGrid) pairGrid = std::make_unique<PairGrid>();
  PairGrid& grid = *pairGrid;
  grid.Build(physical);
  for (int32_t i = 0; i < int32_t(grid.bodies.size()); ++i) {
    DynamicObject* a = grid.bodies[size_t(i)].object;
    if (!(a->flags & kFlagCollidable)) continue;
    if (grid.Stale(i)) grid.Relist(i);
    // The pairs of a with the objects up to `after` are done.
    for (int32_t after = i; after >= 0;) {
      grid.Gather(i, after);
      after = -1;
      for (const int32_t j : grid.candidates) {
        DynamicObject* b = grid.bodies[size_t(j)].object;
        ShortVector d;
        if (!ObjectManager_PairMayTouch(a, b, d)) continue;
        const bool touched = touch(a, b, d, context);
        if (grid.Stale(j)) grid.Relist(j);
        const bool joined = grid.Join(physical);
        const bool moved = grid.Stale(i);
        if (moved) grid.Relist(i);
#ifndef NDEBUG
        grid.Confirm(physical);
#endif
        if (touched && !(a->flags & kFlagCollidable)) break;
        if (moved || joined) {
          // What the rest of a's turn meets is gathered afresh.
          after = j;
          break;
        }
      }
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
