// Two devices that catch worker creatures. The capture scanner (object
// type 17) grabs the nearest hostile (side-18) worker within its radius and
// holds it; a vehicle can carry it, and the worker's item goes to the
// carrier's player. The creature catcher (type 55) charges for about 5 s,
// then moves the nearest friendly worker of its own field to the nearest
// pen (an object of Creature record 37), turning it to side 2.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "game/ordnance/HeldObjectSet.h"

inline constexpr uint32_t kCaptureScannerType = 17;
inline constexpr uint32_t kCreatureCatcherType = 55;
// The template of the pen the catcher brings its workers to.
inline constexpr uint16_t kCatcherPenTemplate = 37;
// Reach of a scanner or catcher whose level sets none.
inline constexpr uint32_t kCatcherDefaultRadius = 2048;

class CaptureScanner final : public DynamicObject {
 public:
  CaptureScanner();

  // Keys below 16 the dynamic object's; 16 the radius (u16); others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // 1 charge, 2 active, others 0.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // The scanner, then what it holds.
  void Draw(RenderView& view) override;
  // Taken by a vehicle: its side, hint 16 and the held worker's item, or,
  // while the worker's side wants it, that side turned on the taker.
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;
  bool UpdateCarried(DynamicObject* carrier, uint32_t dt) override;
  // 1 drops the worker; the scanner rests 5 s. Always 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  HeldObjectSet* GetHeldObjects() override { return &slot; }

  uint32_t radius = kCatcherDefaultRadius;
  int32_t reactivateTimer = 1000000;
  int32_t scanTimer = 0;
  HeldObjectSlot slot{{0, 0, 0}};
  uint8_t active = 0;
  uint16_t charge = 0;
  uint32_t capturedSide = 0;
  uint16_t capturedItem = 0;
  uint8_t wanted = 0;

 private:
  void Scan();
  void StopWanting(ObjectHandle also);
};

class CreatureCatcher final : public DynamicObject {
 public:
  // Keys below 16 the dynamic object's; 16 the radius (u16); others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // 1 charge, others 0.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // A take empties the charge.
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;

  uint16_t charge = 0;
  ObjectHandle penHandle = NoObjectHandle;
  uint32_t penDistance = 0;
  uint32_t radiusSquared = kCatcherDefaultRadius * kCatcherDefaultRadius;
};

// Puts types 17 and 55 into the factory's table.
void Catchers_RegisterTypes();
