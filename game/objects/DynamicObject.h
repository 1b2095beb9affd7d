// The physical world object: a handle, mass, velocity and spin, hit points
// and a damage profile, a side, a life state and its network identity. It
// sits in the World's physical list, which the collision passes, searches
// and signals walk.
#pragma once

#include <cstdint>

#include "game/landscape/Damage.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/objects/GameObject.h"
#include "game/objects/Objtable.h"

class WeaponBank;
class ItemStation;
class Dispenser;
class MobileObject;
class WorkerCreature;
class Camera;
class PlayerVehicle;
class Projectile;
class JetEmitter;
class PickupSpawner;
class GlowingBody;
class CountdownTrigger;
class CaptureItem;
class HeldObjectSet;

class DynamicObject : public OrientedObject {
 public:
  DynamicObject();
  ~DynamicObject() override;

  bool SetProperty(uint32_t key, ByteReader& value) override;
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Kind 10 names a point of the model's table (operand word 0) and sets the
  // aim height to it; other kinds give the ground under the object.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  DynamicObject* AsDynamic() override { return this; }
  void OnCreated() override;
  // Runs the flash down; the object stays in the update list.
  void Update(uint32_t dt) override;
  void Draw(RenderView& view) override;
  void UpdateControlled(uint32_t dt, const void*) override { Update(dt); }
  // Announces the end of an owned object to the session and marks it in the
  // level's registry.
  void OnDestroy() override;
  // Ghosts move and turn between records, smoke while burning and run the
  // flash down.
  void UpdateGhost(uint32_t dt) override;
  // Starts network life: run-time objects send their position; a client's
  // level objects go (the host's copies arrive as ghosts).
  void OnNetStart() override;
  // The same, the orientation sent as well: the network start of classes
  // whose turning the peers see (their OnNetStart calls it).
  void OnNetStartOriented();

  // Makes an object of the template at this object's position, its child:
  // parent, side and rotation from this one; a given position replaces its
  // own. Returns the object made (out gets it when it is dynamic, else null).
  virtual GameObject* SpawnChild(DynamicObject** out, uint16_t templateId, const ShortVector* position);
  virtual ItemStation* AsItemStation() { return nullptr; }
  virtual Dispenser* AsDispenser() { return nullptr; }
  virtual MobileObject* AsMobileObject() { return nullptr; }
  virtual WorkerCreature* AsWorkerCreature() { return nullptr; }
  virtual Camera* AsCamera() { return nullptr; }
  virtual PlayerVehicle* AsPlayerVehicle() { return nullptr; }
  virtual Projectile* AsProjectile() { return nullptr; }
  virtual JetEmitter* AsJetEmitter() { return nullptr; }
  // What a weapon bank asks of what it launches and of its samples: a jet
  // takes the mount it fires from (and, for the weakening kinds, a tenth of
  // its damage turned into repair); a jet's or a projectile's damage is what
  // the weapon deals. Other objects take no mount and deal nothing.
  virtual void TakeWeaponMount(uint8_t, bool) {}
  virtual void GetWeaponDamage(DamageRecord&) const {}
  virtual PickupSpawner* AsPickupSpawner() { return nullptr; }
  virtual GlowingBody* AsGlowingBody() { return nullptr; }
  virtual CountdownTrigger* AsCountdownTrigger() { return nullptr; }
  virtual WeaponBank* GetWeaponBank() { return nullptr; }
  // The base cannot hide: answers whether it stays shown.
  virtual bool SetHidden(uint8_t hidden) { return !hidden; }
  // The overlay of the player whose object this is.
  virtual void DrawHud(void* display, RenderView* view, int32_t unused);
  virtual bool AcceptPilot(const void*) { return false; }
  virtual bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags);
  // A held member follows its carrier this frame; false lets it go.
  virtual bool UpdateCarried(DynamicObject* /*carrier*/, uint32_t /*dt*/) { return true; }
  virtual void CollideLandscape(const LandscapeContact& contact);
  virtual int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value);
  virtual void OnScanned(int32_t, int32_t) {}
  virtual bool OnContact(DynamicObject*) { return false; }
  virtual void OnCollide(DynamicObject*, const ShortVector&, const ShortVector&) {}
  virtual bool CollideSurface(const LandscapeContact& contact, const uint8_t* furnitureKind, const ShortVector& cell,
                              const ShortVector& at);
  virtual void Die(ObjectHandle) { Kill(); }
  virtual void Remove(ObjectHandle, const DamageRecord*) { Kill(); }
  virtual void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker);
  virtual CaptureItem* AsCaptureItem() { return nullptr; }
  virtual HeldObjectSet* GetHeldObjects() { return nullptr; }
  virtual int16_t WriteNetExtra(uint8_t*, int32_t) { return 0; }
  virtual void ReadNetExtra(const uint8_t*, int32_t) {}
  virtual void RequestResend();

  // Reads the dynamic block of the template (after the list word): hit
  // points, mass, side, damage profile, item, scale and class parameter.
  void ReadTemplate(ByteReader& data);
  // dt in microseconds; mask 1 gravity, 2 spin drag, 4 velocity drag,
  // 8 move, 16 turn.
  void IntegrateMotion(uint32_t dt, uint32_t mask);
  void ApplyGravity(uint32_t dt);
  void AddVelocity(const ShortVector& v);
  void AddLocalVelocity(const ShortVector& v);
  void AddSpin(const IntVector& v);
  void AddLocalSpin(const IntVector& v);
  void SetPositionAndVelocity(const ShortVector* p, const ShortVector* v);
  void SteerAxisTowards(const FloatVector& axis, const FloatVector& wanted, int32_t rate);
  bool TouchesSphere(int32_t radius, const ShortVector& point);
  void EmitSmoke(uint32_t dt);
  void BeginFlash(RenderView& view, int32_t level, uint16_t colourId);
  void EndFlash(RenderView& view);
  void AssignRegistryIndex();
  int32_t GetSideKind() const;
  // Frees this object's handle and takes the given one.
  void SetHandle(ObjectHandle received);

  // mass x |v - velocity| / 192, at most 32767.
  int32_t ImpactEnergy(const ShortVector& v) const;
  // Through the profile, then TakeDamage; the damage latch, the side's
  // wanted attacker, the attacking creature and the statistics.
  void ApplyDamage(const DamageRecord& record, ObjectHandle attacker);
  // Through the profile scaled by p / q (q 0: unscaled), then TakeDamage.
  void ApplyScaledDamage(const DamageRecord& record, ObjectHandle attacker, int32_t p, int32_t q);
  // The flash of a hit in the smoke's orange: longer for larger amounts, a
  // heal's by its size (about 1 s at most).
  void StartDamageFlash(int16_t amount);
  void AddBurn(int32_t amount);
  void UpdateBurning(uint32_t dt);
  void CallForHelp(ObjectHandle attacker);
  // Steps the life state one at a time to the target; record may be null.
  void SetLifeState(const DamageRecord* record, ObjectHandle attacker, int32_t target);
  // A live object (state 3 or 2) drops to state 1 with no attacker.
  void Destroy();
  // Collides the object with the furniture of the cells it overlaps.
  void SweepSurfaces();
  // The update record into buffer: its length, or -1 when it does not fit.
  int32_t WriteUpdate(uint8_t* buffer, int32_t room);

  uint32_t controlKey = 0;
  ObjectHandle controller = NoObjectHandle;
  int16_t aimHeight = 0;
  uint16_t classParameter = 0;
  // The full counter: indices past the registry's 128 are not marked.
  int32_t registryIndex = -1;
  uint16_t itemId = 0;
  uint8_t alertRadius1 = 0;
  uint8_t alertRadius2 = 0;
  uint32_t callForHelpTime = 0;
  ObjectHandle handle = NoObjectHandle;
  ObjectHandle parent = NoObjectHandle;
  uint16_t mass = 1;
  ShortVector velocity{0, 0, 0};
  IntVector spin{0, 0, 0};
  uint16_t hitPoints = 1000;
  uint16_t maxHitPoints = 0;
  // Ten little-endian (threshold, factor / 256) pairs by damage kind.
  const uint8_t* damageProfile;
  ObjectListNode physicalNode;
  int32_t side = 0;
  uint32_t savedFog[3] = {0, 0, 0};
  int32_t lifeState = 3;
  uint16_t flashTimer = 0;  // units of 32 microseconds
  uint16_t flashColour = 0;
  uint16_t burnRate = 0;
  uint16_t burnAmount = 0;
  uint8_t classByte = 0;
  uint32_t savedFlags = 0;
  uint32_t updateInterval = 100000;
  uint32_t updateCountdown = 0;
  uint32_t updateSequence = 0;
  uint32_t lastRecordLength = 4;
};

// Type 56: exactly the dynamic object's operations, a class of its own.
class TimedDynamicObject final : public DynamicObject {};

// The profile of objects without a template's: kind 0 unharmed, kinds 1 to
// 9 taken whole above 2000.
extern const uint8_t DefaultDamageProfile[40];

// The response of the pair when their models touch (A earlier in the
// physical list); true when they touched.
bool DynamicObject_Collide(DynamicObject* a, DynamicObject* b, const ShortVector& offset);

// The object of the handle, or null.
DynamicObject* GameObject_FromHandle(ObjectHandle handle);
// The side kind of the handle's object; 4 when there is none.
int32_t Object_GetSideKind(ObjectHandle handle);
// A template's or property's side code as a side.
int32_t Side_FromCode(uint32_t code);

// The ground height of the map cell at (x, z) in world units.
int32_t Map_GetCellGround(const void* map, int16_t x, int16_t z);
// Whether that ground lies below the map's water level.
bool Map_IsWaterCell(const void* map, int16_t x, int16_t z);
// The identity rotation for three consecutive placements, positions kept.
void Placement_InitThree(Placement* placements);

// The water flags (29 under, 30 above, or neither) of a body of half height
// r at the position; a cell whose ground is not below the water level is
// dry. Without a map: above.
uint32_t Water_ClassifyBody(const ShortVector& position, int32_t r);
// Bit 0x40 of Level record 0's flags: the water has waves.
uint32_t Level_WavesFlag();
