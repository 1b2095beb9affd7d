// The physical world object: a handle, mass, velocity and spin, hit points
// and a damage profile, a side, a life state and its network identity. It
// sits in the World's physical list, which the collision passes, searches
// and signals walk.
#pragma once

#include <cstdint>

#include "game/Common/GameObject.h"
#include "game/Common/Objtable.h"

class WeaponBank;

class DynamicObject : public OrientedObject {
 public:
  DynamicObject();
  ~DynamicObject() override;

  DynamicObject* AsDynamic() override { return this; }
  void Update(uint32_t dt) override;
  virtual WeaponBank* GetWeaponBank() { return nullptr; }
  virtual int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, int32_t value);

  // Whether a sphere of the radius around the point meets the object's
  // model (a point for radius 0).
  bool TouchesSphere(int32_t radius, const ShortVector& point);

  uint32_t controlKey = 0;
  ObjectHandle controller = NoObjectHandle;
  int16_t aimHeight = 0;
  uint16_t classParameter = 0;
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
  uint16_t flashTimer = 0;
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

// The profile of objects without a template's: kind 0 unharmed, kinds 1 to
// 9 taken whole above 2000.
extern const uint8_t DefaultDamageProfile[40];

// The object of the handle, or null.
DynamicObject* GameObject_FromHandle(ObjectHandle handle);

// The ground height of the map cell at (x, z) in world units.
int32_t Map_GetCellGround(const void* map, int16_t x, int16_t z);
