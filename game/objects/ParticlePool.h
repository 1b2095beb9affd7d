// The particle pool and the particle base: sparks, smoke, splashes, debris
// and small burning projectiles live outside the world's object lists, in
// a fixed block of 400 equal cells that the world owns. No particle takes
// memory of its own; a full pool makes room by evicting the oldest particle
// of the lowest category it may, or hands out the inert dummy cell.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"

class DynamicObject;
class ParticlePool;
struct FurnitureHit;
struct RenderView;
struct DamageRecord;

// Particle flags.
inline constexpr uint16_t kParticleRemote = 0x1;      // from a network message: sends nothing, damages nothing
inline constexpr uint16_t kParticlePersistent = 0x2;  // not killed off screen
inline constexpr uint16_t kParticleWaterMask = 0xC;   // 0 below, 1 in the band, 2 above, 3 not yet known
inline constexpr uint16_t kParticleGroundValid = 0x20;
inline constexpr uint16_t kParticleDead = 0x40;
inline constexpr uint16_t kParticleNew = 0x80;  // spawned this frame: not evicted
inline constexpr uint16_t kParticleRemoteAlso = 0x100;
inline constexpr uint16_t kParticleGrowing = 0x800;  // a jittering sprite grows

inline constexpr int kParticleCells = 400;
inline constexpr int kParticleCategories = 6;
// The storage of one cell: room for the largest particle class (each class
// checks that it fits).
inline constexpr size_t kParticleStorageBytes = 112;

class Particle {
 public:
  // Links itself into the current pool's pending cell; in the dummy cell it
  // stays inert. A null velocity leaves it at rest.
  Particle(int32_t category, const ShortVector& position, const ShortVector* velocity, ObjectHandle owner,
           uint32_t flags);
  virtual ~Particle();
  Particle(const Particle&) = delete;
  Particle& operator=(const Particle&) = delete;

  // Runs the destructor and gives the cell back to its pool; in the dummy
  // cell only the destructor runs.
  void Delete();
  // Non-zero to expire.
  virtual int32_t Update(int32_t dt);
  virtual void Draw(RenderView& view) = 0;
  // After a successful update, with this frame's movement: non-zero to expire.
  virtual int32_t Collide(const ShortVector& delta) = 0;
  // The ground or the water surface was touched: true to expire.
  virtual bool OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t radius);
  virtual bool OnHitFurniture(const FurnitureHit& hit, int32_t radius);
  virtual bool OnHitObject(DynamicObject* object, int32_t radius);
  // Just before the pool deletes a particle whose time has come (not when
  // evicted or cleared).
  virtual void OnExpire();
  // How far a spawned effect reaches: a projectile sprite's damage into a,
  // its blast's damage into b; others leave both.
  virtual void GetReach(DamageRecord& a, DamageRecord& b) const;

  uint32_t WaterState() const { return (flags >> 2) & 3; }
  bool InDummy() const;

  ShortVector position{0, 0, 0};
  ShortVector velocity{0, 0, 0};
  uint16_t life = 8192;
  uint16_t flags = 0;
  ObjectHandle owner = NoObjectHandle;
  ObjectListNode node;
  int16_t groundHeight = 0;
  uint8_t category = 0;
};

struct ParticleCell {
  Particle* object;
  void* link;  // the next free cell while free, the owning pool while in use
  alignas(16) unsigned char storage[kParticleStorageBytes];
};

class ParticlePool {
 public:
  // Allocates the block (without it every allocation gives the dummy) and
  // puts cells 0..399 on the free list, so cell 399 goes first.
  ParticlePool();
  ~ParticlePool();
  ParticlePool(const ParticlePool&) = delete;
  ParticlePool& operator=(const ParticlePool&) = delete;

  void MakeCurrent();
  // Storage for a particle of the category (negative: never evict).
  void* Alloc(uint32_t size, int32_t category);
  void Update(int32_t dt);
  // Established particles (newList 0) or this frame's (1).
  void Draw(RenderView& view, int32_t newList);
  void MergeNew();
  // Frees every cell; no handler or destructor runs.
  void Clear();

  // Live particles, and the cell of a particle or -1.
  uint32_t Count() const;
  int32_t CellOf(const Particle* particle) const;
  ParticleCell* Cells() { return cells; }
  ObjectList& Established(int category) { return established[category]; }
  ObjectList& NewList(int category) { return fresh[category]; }

 private:
  friend class Particle;
  void Free(ParticleCell* cell);

  ParticleCell* cells = nullptr;
  ObjectList established[kParticleCategories];
  ObjectList fresh[kParticleCategories];
  ParticleCell* freeList = nullptr;
  ParticleCell* pending = nullptr;
  // The particle whose handlers run now: never evicted under itself.
  Particle* running = nullptr;
};

// The pool every spawn uses, or null (spawns then get the dummy).
ParticlePool* ParticlePool_Current();
void ParticlePool_ClearCurrent();
void* ParticlePool_Alloc(uint32_t size, int32_t category);
// The inert cell's storage.
void* ParticlePool_DummyStorage();

// The game mode, as the game flow answers it; particles are made only in a
// session or while a level runs (mode 4). Unset, no level runs.
using ParticleModeQuery = int32_t (*)();
extern ParticleModeQuery ParticlePool_GameMode;

// This frame's gravity: (dt x 3) / 2048.
extern int16_t ParticleGravity;

// The base's movement and collision, for the particle classes.
void Particle_MoveByVelocity(Particle& p, int32_t dt);
void Particle_ApplyGravity(Particle& p, int32_t dt);
int32_t Particle_GroundHeight(Particle& p);
// Objects, then furniture, then terrain and water: true to expire.
bool Particle_Collide(Particle& p, const ShortVector& delta, int32_t radius);
bool Particle_CollideTerrain(Particle& p, const ShortVector& delta, int32_t radius);
bool Particle_CollideFurniture(Particle& p, const ShortVector& delta, int32_t radius);
// Radius > 0: strength radius x 256 / max(height above ground, 256);
// radius < 0: -radius x 256, fading over the last 1024 of life.
void Particle_AddLight(int32_t radius, const uint8_t colour[3], Particle& p);
void Particle_Splash(const Particle& p);
int32_t Particle_SurfaceKind(const Particle& p);
// The surface kind of the map cell nearest the point.
int32_t Particle_SurfaceKindAt(const ShortVector& at);
int32_t Particle_WaterSurfaceKind();
// The next of 100 fixed directions, lengths 1000 to 2000. The cursor is the
// process's, as the kit's random seed is: a new world or level goes on from
// where the last left it.
ShortVector Particle_NextDirection();
extern uint32_t ParticleDirectionCounter;
// Message 23 (owner none) or 24 (with owner), only in a session.
void Particle_SendSpawn(uint32_t family, const ShortVector& position, const ShortVector& velocity, ObjectHandle owner,
                        uint32_t kind);

// The pool's module: no initialiser or shut-down of its own.
DECLARE_MODULE(ParticlePoolModule);
