/*
 * Owns the cells particles live in and carries out their life cycle, movement and collisions. A
 * spawner takes storage from the current pool and builds a particle there; the base constructor
 * recognises the cell and links itself into the fresh list of its category, and MergeNew later
 * moves it to the established lists. Update ages, moves and collides the live cells and deletes
 * those that expire. When no cell may be given, the shared dummy storage is returned instead of
 * null, so callers can construct without a check.
 */
#include "game/objects/ParticlePool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "game/base/GameClock.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeLevel.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Memory.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

DEFINE_MODULE(ParticlePoolModule, {Module_NoInit, Noop})

constinit ParticleModeQuery ParticlePool_GameMode = nullptr;
constinit int16_t ParticleGravity = 0;

namespace {

// The pool that ParticlePool_Alloc serves and that the particle constructor links into. While it
// is null, spawns go to the dummy storage.
constinit ParticlePool* CurrentPool = nullptr;
// What a spawn gets when it may not make a particle: built there, it is
// never linked, updated or drawn.
alignas(16) unsigned char DummyStorage[kParticleStorageBytes];

uint32_t Rand() { return static_cast<uint32_t>(FixMath_Random()); }

// Valid only for a particle built in a cell, at the very start of its storage; a particle in the
// dummy storage must be sorted out first.
ParticleCell* CellOfStorage(Particle* p) {
  return reinterpret_cast<ParticleCell*>(reinterpret_cast<unsigned char*>(p) - offsetof(ParticleCell, storage));
}

bool MayMakeParticles() {
  if (NetSessionActive.load(std::memory_order_relaxed)) return true;
  return ParticlePool_GameMode && ParticlePool_GameMode() == 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// The particle base

Particle::Particle(int32_t cat, const ShortVector& at, const ShortVector* v, ObjectHandle by, uint32_t given)
    : position(at), owner(by) {
  if (v) velocity = *v;
  if (given & kParticleRemoteAlso) given |= kParticleRemote;
  // All water bits set is none of the states 0 to 2 that Particle_CollideTerrain stores, so a
  // particle born in water does not count as falling into it.
  flags = static_cast<uint16_t>(given | kParticleNew | kParticleWaterMask);
  // Clamped because it indexes the lists below.
  category = static_cast<uint8_t>(std::clamp(cat, 0, kParticleCategories - 1));
  node.owner = this;
  ParticlePool* pool = CurrentPool;
  // Second half of ParticlePool::Alloc: only the particle built in the cell just handed out is
  // linked and recorded. One in the dummy storage fails the address test and stays unlinked.
  if (pool && pool->pending && static_cast<void*>(pool->pending->storage) == static_cast<void*>(this)) {
    pool->fresh[category].Prepend(&node);
    pool->pending->object = this;
    pool->pending = nullptr;
  }
}

// Also runs after Delete has unlinked the node, so Unlink must accept a node that is in no list.
Particle::~Particle() { node.Unlink(); }

bool Particle::InDummy() const { return static_cast<const void*>(this) == static_cast<const void*>(DummyStorage); }

void Particle::Delete() {
  if (InDummy()) {
    // Never linked and never pooled: only the destructor has work to do.
    this->~Particle();
    return;
  }
  ParticleCell* cell = CellOfStorage(this);
  // While a cell is in use its link names the owning pool; on the free list it names the next free
  // cell.
  auto* pool = static_cast<ParticlePool*>(cell->link);
  // Read while the object still exists. A cell that no longer records this particle is not freed
  // again.
  const bool pooled = cell->object == this;
  // Out of its list first, so that nothing its destructor spawns can evict
  // it a second time.
  node.Unlink();
  this->~Particle();
  if (pooled && pool) pool->Free(cell);
}

// Zero means the particle lives on and goes to its collision test; another value makes the pool
// expire it at once.
int32_t Particle::Update(int32_t) { return 0; }
bool Particle::OnSurface(int32_t, int32_t, const ShortVector&, int32_t) { return false; }
bool Particle::OnHitFurniture(const FurnitureHit&, int32_t) { return false; }
bool Particle::OnHitObject(DynamicObject*, int32_t) { return false; }
void Particle::OnExpire() {}
void Particle::GetReach(DamageRecord&, DamageRecord&) const {}

// ---------------------------------------------------------------------------
// The pool

ParticlePool::ParticlePool() {
  CurrentPool = this;
  void* block = nullptr;
  // If the allocation fails there are no cells: Alloc then gives the dummy storage, and Update and
  // Clear do nothing.
  if (Memory_Alloc(&block, sizeof(ParticleCell) * kParticleCells) == nullptr && block) {
    cells = static_cast<ParticleCell*>(block);
    for (int i = 0; i < kParticleCells; ++i) {
      cells[i].object = nullptr;
      cells[i].link = freeList;
      freeList = &cells[i];
    }
  }
  // Construction leaves no pool current, not even an earlier one; MakeCurrent has to follow before
  // particles can be spawned.
  CurrentPool = nullptr;
}

ParticlePool::~ParticlePool() {
  if (CurrentPool == this) CurrentPool = nullptr;
  // Nothing left in the cells owns anything: the block simply goes.
  for (ObjectList* sets : {established, fresh})
    for (int k = 0; k < kParticleCategories; ++k)
      while (ObjectListNode* n = sets[k].First()) n->Unlink();
  Memory_Free(cells);
}

void ParticlePool::MakeCurrent() { CurrentPool = this; }

// Runs no destructor; that is the caller's part. The cell freed last is reused first.
void ParticlePool::Free(ParticleCell* cell) {
  cell->object = nullptr;
  cell->link = freeList;
  freeList = cell;
}

// Gives storage for one particle, which must be constructed before the next call: a cell left
// pending is neither free nor live. In a full pool it evicts the tail of an established list,
// trying lower categories first, so category 2 tries 0, 1 and then 2. Particles still in the fresh
// lists are not considered.
void* ParticlePool::Alloc(uint32_t size, int32_t cat) {
  if (!MayMakeParticles() || !cells || size > kParticleStorageBytes) return DummyStorage;
  if (!freeList) {
    if (cat < 0) return DummyStorage;
    const int top = std::min(cat, kParticleCategories - 1);
    for (int k = 0; k <= top; ++k) {
      ObjectList& list = established[k];
      if (list.Empty()) continue;
      auto* tail = static_cast<Particle*>(list.tail.prev->owner);
      // A particle never makes room for its own spawns by going itself.
      if (tail == running) continue;
      // A lower category gives way even when new; in the spawn's own category a particle not yet
      // updated is spared.
      if (k < cat || !(tail->flags & kParticleNew)) {
        tail->Delete();
        break;
      }
    }
    // The evicted particle's destructor may have spawned into the cell it
    // freed: only what is free now counts.
    if (!freeList) return DummyStorage;
  }
  ParticleCell* cell = freeList;
  freeList = static_cast<ParticleCell*>(cell->link);
  cell->link = this;
  pending = cell;
  return cell->storage;
}

// The loop ends only because Append takes the node out of its fresh list. Until this runs, new
// particles cannot be evicted and are drawn only by Draw with newList set.
void ParticlePool::MergeNew() {
  for (int k = 0; k < kParticleCategories; ++k)
    while (ObjectListNode* n = fresh[k].First()) established[k].Append(n);
}

void ParticlePool::Update(int32_t dt) {
  // The speed lost to gravity in this step: a dt of 65536 gives 96. Particle_ApplyGravity reads
  // it, so it is set before the particles move.
  ParticleGravity = static_cast<int16_t>((int64_t(dt) * 3) / 2048);
  if (!cells) return;
  // Walks the cells, not the lists, so fresh particles are updated too, and one spawned into a
  // later cell during the pass gets its first update in the same pass.
  for (int i = 0; i < kParticleCells; ++i) {
    Particle* p = cells[i].object;
    if (!p) continue;
    // Life counts in units of 1024 of dt: a dt of 65536 takes 64, one below 1024 takes nothing.
    const int32_t life = int32_t(p->life) - (dt >> 10);
    bool expire = true;
    if (life > 0 && !(p->flags & kParticleDead)) {
      p->flags &= static_cast<uint16_t>(~kParticleNew);
      p->life = static_cast<uint16_t>(life);
      const ShortVector before = p->position;
      // Tells Alloc not to evict this particle while its own handlers are spawning.
      running = p;
      if (p->Update(dt) == 0) {
        // The particle has moved, so the cached ground height must be read again by its collision
        // test.
        p->flags &= static_cast<uint16_t>(~kParticleGroundValid);
        // Wrapped so that crossing the map's edge stays a short move: from 32760 to -32760 is 16,
        // not -65520.
        const ShortVector delta{Wrap16(p->position.x - before.x), Wrap16(p->position.y - before.y),
                                Wrap16(p->position.z - before.z)};
        if (p->Collide(delta) == 0) expire = false;
      }
      running = nullptr;
    }
    if (expire) {
      // Out of its list before its last handler runs: what that spawns
      // cannot evict it.
      p->node.Unlink();
      p->OnExpire();
      p->Delete();
    }
  }
}

void ParticlePool::Draw(RenderView& view, int32_t newList) {
  ObjectList* lists = newList ? fresh : established;
  Placement placement{view.camera.position, IdentityMatrix};
  View_SetObjectPlacement(placement);
  // Categories 0 to 3 share an unrotated placement at the camera, category 5 gets the camera's
  // matrix, and category 4 is not drawn here. A Draw must not unlink its particle, as the loop
  // steps on from its node.
  for (int k = 0; k <= 3; ++k)
    for (ObjectListNode* n = lists[k].First(); n; n = ObjectList_Next(n)) static_cast<Particle*>(n->owner)->Draw(view);
  if (lists[5].Empty()) return;
  placement.matrix = view.camera.matrix;
  View_SetObjectPlacement(placement);
  for (ObjectListNode* n = lists[5].First(); n; n = ObjectList_Next(n)) static_cast<Particle*>(n->owner)->Draw(view);
}

// Drops the live particles without OnExpire or their destructors, so nothing can spawn while the
// pool is emptied.
void ParticlePool::Clear() {
  if (!cells) return;
  for (int i = 0; i < kParticleCells; ++i) {
    if (!cells[i].object) continue;
    cells[i].object->node.Unlink();
    Free(&cells[i]);
  }
  pending = nullptr;
}

uint32_t ParticlePool::Count() const {
  uint32_t n = 0;
  if (cells)
    for (int i = 0; i < kParticleCells; ++i) n += cells[i].object != nullptr;
  return n;
}

// The particle must not be null, since free cells hold null as well.
int32_t ParticlePool::CellOf(const Particle* particle) const {
  if (cells)
    for (int i = 0; i < kParticleCells; ++i)
      if (cells[i].object == particle) return i;
  return -1;
}

ParticlePool* ParticlePool_Current() { return CurrentPool; }
void ParticlePool_ClearCurrent() { CurrentPool = nullptr; }
void* ParticlePool_DummyStorage() { return DummyStorage; }

void* ParticlePool_Alloc(uint32_t size, int32_t category) {
  return CurrentPool ? CurrentPool->Alloc(size, category) : DummyStorage;
}

// ---------------------------------------------------------------------------
// Movement and collision

void Particle_MoveByVelocity(Particle& p, int32_t dt) {
  // The two shifts divide by 2 to the 20 in all: velocity 1000 over a dt of 65536 is 1000 x 2048
  // >> 15 = 62. Negative results round down, so -1000 moves by -63.
  const int64_t t = dt >> 5;
  p.position.x = Wrap16(p.position.x + ((p.velocity.x * t) >> 15));
  p.position.y = Wrap16(p.position.y + ((p.velocity.y * t) >> 15));
  p.position.z = Wrap16(p.position.z + ((p.velocity.z * t) >> 15));
}

void Particle_ApplyGravity(Particle& p, int32_t dt) {
  // Water state 0 is below the surface, where gravity is halved. The value comes from the pool's
  // update, so dt should be the one of that update.
  const int32_t g = p.WaterState() == 0 ? ParticleGravity >> 1 : ParticleGravity;
  p.velocity.y = Wrap16(p.velocity.y - g);
  Particle_MoveByVelocity(p, dt);
}

// Reads the height and caches it in the particle; it stays valid until the pool's next update
// clears the flag.
int32_t Particle_GroundHeight(Particle& p) {
  p.groundHeight = Landscape_GetHeight(Landscape_CurrentMap(), p.position.x, p.position.z);
  p.flags |= kParticleGroundValid;
  return p.groundHeight;
}

namespace {
int32_t CachedGround(Particle& p) {
  return (p.flags & kParticleGroundValid) ? p.groundHeight : Particle_GroundHeight(p);
}
}  // namespace

// Objects come first, then furniture, then terrain, and the first that returns true ends the test.
// The water state is then left unrefreshed, as only the terrain test sets it.
bool Particle_Collide(Particle& p, const ShortVector& delta, int32_t radius) {
  if (World_Services.collideParticle && World_Services.collideParticle(&p, delta, radius)) return true;
  if (Particle_CollideFurniture(p, delta, radius)) return true;
  return Particle_CollideTerrain(p, delta, radius);
}

bool Particle_CollideFurniture(Particle& p, const ShortVector& delta, int32_t radius) {
  const int64_t squared = int64_t(delta.x) * delta.x + int64_t(delta.y) * delta.y + int64_t(delta.z) * delta.z;
  const auto length = static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(squared)));
  // The first sphere sits at the middle of the move and covers all of it. A move of 64 in x to x
  // 100 with radius 8 starts at centre 68 with radius 40.
  int32_t r = length / 2 + radius;
  int32_t step[3] = {delta.x / 2, delta.y / 2, delta.z / 2};
  int32_t centre[3] = {p.position.x - step[0], p.position.y - step[1], p.position.z - step[2]};
  const auto at = [&] { return ShortVector{Wrap16(centre[0]), Wrap16(centre[1]), Wrap16(centre[2])}; };
  FurnitureHit hit{};
  // A miss of this slightly larger sphere settles the common case with one query.
  if (!Landscape_CollideFurnitureNear(hit, at(), r + 4, kFurnitureQuerySphere)) return false;
  // Halves the stretch of path until the sphere has the particle's own radius, trying the earlier
  // half before the later one, so the first contact wins. In the example above the centres tried
  // next are 52 and then 84, with radius 20. A particle at rest skips the loop.
  while (r > radius) {
    r = std::max(r / 2, radius);
    for (int k = 0; k < 3; ++k) {
      step[k] /= 2;
      centre[k] -= step[k];
    }
    if (Landscape_CollideFurnitureNear(hit, at(), r, kFurnitureQuerySphere)) continue;
    for (int k = 0; k < 3; ++k) centre[k] += 2 * step[k];
    if (!Landscape_CollideFurnitureNear(hit, at(), r, kFurnitureQuerySphere)) return false;
  }
  return p.OnHitFurniture(hit, radius);
}

bool Particle_CollideTerrain(Particle& p, const ShortVector& delta, int32_t radius) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return false;
  // Within this distance of the flat water level the moving surface is worked out; farther off the
  // level alone decides. A shift of 10 gives 128.
  const int32_t band = 512 >> std::clamp(LandscapeWaterShift - 8, 0, 31);
  const int32_t water = LandscapeMap_WaterLevel(map);
  const int32_t y = p.position.y;
  int32_t surface = water;
  // 0 is wholly below the surface, 1 touching it and 2 above it or over land that rises out of the
  // water.
  uint32_t state;
  if (y + radius + band < water) {
    state = 0;
  } else if (y - radius - band > water) {
    state = 2;
  } else {
    const int32_t raw = Map_GetCellGround(map, p.position.x, p.position.z);
    if (raw < water) {
      surface =
          Water_GetSurfaceHeight(map, p.position.x, p.position.z, GameClock.ticks, Level_WavesFlag(), Wrap16(raw));
      state = y - radius > surface ? 2 : y + radius < surface ? 0 : 1;
    } else {
      state = 2;
    }
  }
  // Taken before the flags are rewritten, because entering the water is judged by the change from
  // the old state to the new one.
  const uint32_t previous = p.WaterState();
  p.flags = static_cast<uint16_t>((p.flags & ~kParticleWaterMask) | (state << 2));

  // A cell's ground more than 384 from the sphere decides by itself; only closer in is the exact
  // height read. Ground contact is reported ahead of water.
  const int32_t cell = Map_GetCellGround(map, p.position.x, p.position.z);
  bool ground;
  if (y + radius + 384 < cell)
    ground = true;
  else if (y - radius - 384 > cell)
    ground = false;
  else
    ground = y - radius <= Landscape_GetHeight(map, p.position.x, p.position.z);
  if (ground) return p.OnSurface(Particle_SurfaceKind(p), CachedGround(p), delta, radius);
  // Only a particle coming down from above enters the water.
  if (previous == 2 && state < 2) return p.OnSurface(Particle_WaterSurfaceKind(), surface, delta, radius);
  return false;
}

void Particle_AddLight(int32_t radius, const uint8_t colour[3], Particle& p) {
  if ((p.flags & kParticleDead) || radius == 0) return;
  int32_t strength;
  // A positive radius weakens with height above ground, which counts as at least 256: 800 at
  // height 1024 gives 200. A negative one ignores height and fades over the last 1024 of life: -2
  // at life 512 gives 256.
  if (radius > 0) {
    strength = static_cast<int32_t>(int64_t(radius) * 256 / std::max(p.position.y - CachedGround(p), 256));
  } else {
    strength = -radius * 256;
    if (p.life < 1024) strength = static_cast<int32_t>(int64_t(strength) * p.life / 1024);
  }
  DynamicLight_Add(p.position.x, p.position.z, strength,
                   uint32_t(colour[0]) | uint32_t(colour[1]) << 8 | uint32_t(colour[2]) << 16);
}

void Particle_Splash(const Particle& p) {
  const int32_t id = (Rand() & 0x1000) ? 9 : 10;
  Status_Release(World_PlaySoundEx(id, p.position, 0x10000, (Rand() >> 2) + 49152, false));
}

int32_t Particle_SurfaceKindAt(const ShortVector& at) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return LandscapeLevel.surfaceTable[0];
  const uint16_t cell = LandscapeMap_Cell(map, Wrap16(at.x + 64), Wrap16(at.z + 64));
  // Bits 8 and 9 of the cell pick one of four surfaces: cell 0x0234 picks entry 2.
  return LandscapeLevel.surfaceTable[(cell >> 8) & 3];
}

int32_t Particle_SurfaceKind(const Particle& p) { return Particle_SurfaceKindAt(p.position); }

// Entry 4 is out of reach of the two bits a ground cell supplies, so it belongs to water alone.
int32_t Particle_WaterSurfaceKind() { return LandscapeLevel.surfaceTable[4]; }

namespace {
// Lengths 1000 to 2000 over the whole sphere, a third of them pointing down.
constexpr ShortVector kDirections[100] = {
    {-810, 1234, 588},   {141, 1091, 1043},   {962, -173, -331},   {-394, 1573, 837},    {921, 1317, 1050},
    {1892, -107, -387},  {848, 1204, -138},   {-762, 739, 167},    {-925, -552, -265},   {-1487, 973, -61},
    {948, 609, 752},     {-486, -1613, 815},  {-439, 1122, 1302},  {755, 740, 664},      {-389, -370, -1588},
    {-116, 972, 536},    {-1157, 211, 1298},  {-1009, -161, -574}, {1004, 94, 441},      {320, 717, 621},
    {463, -562, 1078},   {941, 153, -373},    {1653, 530, 370},    {1151, -374, 688},    {866, 416, 992},
    {608, 970, -1295},   {-320, -67, -1101},  {-416, 264, 1019},   {741, 1814, 255},     {-678, -405, 1456},
    {1366, 860, -1024},  {11, 1231, 644},     {-1074, -481, -394}, {-539, 1511, 1007},   {-354, 1083, -566},
    {889, -1705, -30},   {1633, 36, 660},     {-1663, 817, 698},   {341, -898, -482},    {-1292, 524, -1002},
    {250, 1131, -153},   {-72, -1732, -109},  {942, 535, 582},     {-1366, 158, -1066},  {-165, -1179, -238},
    {795, 475, 1175},    {-786, 630, -799},   {-400, -989, 738},   {1451, 651, -53},     {-852, 1445, -1057},
    {-1255, -25, 197},   {1061, 770, -689},   {1323, 472, -606},   {-357, -1149, -1332}, {-503, 981, 229},
    {232, 381, -944},    {435, -665, -715},   {1158, 360, 914},    {-768, 946, -389},    {-1289, -42, -1231},
    {791, 99, 1065},     {-645, 196, 1000},   {-154, -967, 212},   {212, 874, -1468},    {1274, 74, 397},
    {390, -903, 475},    {1886, 183, 257},    {781, 1229, 1180},   {52, -1696, -516},    {76, 1121, 955},
    {553, 869, -934},    {-1501, -565, 1145}, {1123, 656, -1347},  {1670, 519, 832},     {1212, -1232, 676},
    {1414, 1183, 292},   {-419, 1150, 587},   {-174, -587, -1129}, {413, 1123, 433},     {-51, 1329, -380},
    {-21, -98, 1373},    {1210, 738, -1157},  {707, 32, -1089},    {-407, -469, 1789},   {1683, 388, 402},
    {785, 1281, -1041},  {811, -983, 298},    {586, 1301, 129},    {1604, 316, 378},     {998, -446, 1212},
    {-1238, 263, 1489},  {-1053, 235, 1105},  {421, -1473, 706},   {-225, 1002, -413},   {-950, 699, -134},
    {1126, -706, -1109}, {480, 1817, 682},    {-649, 1114, 838},   {11, -1015, -1119},   {-1526, 1177, -5},
};
}  // namespace

constinit uint32_t ParticleDirectionCounter = 0;

// Cycles through the table instead of drawing at random. The counter steps before the read, so
// from 0 the first direction is entry 1 and entry 0 comes after 99.
ShortVector Particle_NextDirection() {
  ParticleDirectionCounter = (ParticleDirectionCounter + 1) % 100;
  return kDirections[ParticleDirectionCounter];
}

void Particle_SendSpawn(uint32_t family, const ShortVector& position, const ShortVector& velocity, ObjectHandle owner,
                        uint32_t kind) {
  if (!NetSessionActive.load(std::memory_order_relaxed)) return;
  // Family and kind share one word: family 3 with kind 5 is 0x00030005, and a kind above 65535
  // loses its upper bits. The record points at the caller's vectors and lives on this stack, so it
  // is valid only during the send.
  const NetEffectArgs effect{&position, &velocity, family << 16 | (kind & 0xFFFF), owner};
  Net_SendMessage(kGameChannel, owner != NoObjectHandle ? kNetMsgEffectSpawnEx : kNetMsgEffectSpawn,
                  reinterpret_cast<uintptr_t>(&effect));
}
