// The area field (object type 18): an energy dome, an ellipsoid of a
// radius and a height over its centre (a cylinder below it). While it is on,
// every physical object carries its member bit in its field word
// (controlKey) when it is inside; objects may not cross its wall (they are
// pushed back and sent signal 5), the dome is drawn as a glowing shell and
// lights the ground around it. It opens for a holder of its key item, for
// its own side when no hostile is near, or for the player's vehicle at its
// wall with no hostile near; signals 7 and 8 end it, 11 and 12 switch a
// small one off, and it can be carried.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"

inline constexpr uint32_t kAreaFieldType = 18;

// The colour every field lights the ground in (red in the low byte, then
// green, blue); each new field sets it to (0, 15, 0).
extern uint32_t AreaField_LightColour;

class AreaField : public DynamicObject {
 public:
  // Radius 1024, height 768, on, its member bit taken (0 when all 32 are).
  AreaField();
  // Off (the bit cleared everywhere), the bit given back.
  ~AreaField() override;

  // Keys below 16 the dynamic object's; 16 radius (u16, also the scale);
  // 17 height (u16); 18 key item (u16); 19 opens when clear (byte); 20 the
  // hint shown when it ends (u32); others refused.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Placed and sized, the inside bits are made again for where it stands:
  // the constructor made them before its place and keys were known.
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // The ground light while on.
  void DrawPass() override;
  // The dome while on: 16 rings by 32 strips at the top detail level, else
  // 8 by 16.
  void Draw(RenderView& view) override;
  // A take switches it off for good, a release on again 2 s later; the
  // base decides the answer (a refused take leaves it as it was).
  bool TakeControl(bool take, ObjectHandle controller, uint32_t* savedFlags) override;
  // 7 on and counted, 8 counted down; 11 and 12 off for 5 s below radius
  // 1000. Always 0.
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;

  // On: every physical object's inside bit recomputed. Off: the bit cleared
  // in every object, on again after offTime µs (0: stays off).
  void SetActive(bool on, int32_t offTime);
  // Sets or clears the object's bit for a dome of the squared radius.
  void TestInside(DynamicObject* object, int64_t squaredRadius) const;
  // Whether the object's word holds the bit (a field without a bit of its
  // own counts every object inside).
  bool Holds(const DynamicObject* object) const;
  // A live side-18 object within (radius + 1280) x 2 of the centre.
  bool HostileNear();

  struct Listener final : CreationListener {
    AreaField* field = nullptr;
    void OnObjectCreated(DynamicObject* object) override;
  };
  Listener listener;
  ObjectList registrations;
  int32_t radius = 1024;
  int32_t height = 768;
  int32_t offTimer = 0;
  int32_t energy = 0;
  uint32_t clock = 0;
  uint32_t memberBit = 0;
  uint32_t lastWarning = 0;
  uint8_t warned = 0;
  uint8_t signalled = 0;
  uint8_t on = 0;
  uint8_t powered = 0;
  uint8_t openWhenClear = 0;
  uint16_t keyItem = 0;
  int32_t signalCount = 0;
  uint32_t hint = 0;

 private:
  void Touch(DynamicObject* object);
  void PushAtWall(DynamicObject* object, int64_t dx, int64_t dy, int64_t dz, int64_t squared, int64_t k, bool inward);
  void PlayerPassage();
  int32_t Height() const { return height > 0 ? height : 1; }
};
