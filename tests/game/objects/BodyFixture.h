// What the loose-body tests share: bodies made by the factory from a
// template of their own (a sphere of the scale for a shape, every damage
// kind taken whole), a level's properties applied, and a recording target.
#pragma once

#include <vector>

#include "game/base/GameClock.h"
#include "game/objects/ObjectFactory.h"
#include "kit/core/FixMath.h"
#include "tests/game/objects/ObjectFixture.h"

namespace objecttest {

struct BodyDescription {
  uint16_t type = 20;
  uint16_t scale = 100;
  uint16_t mass = 100;
  uint16_t hitPoints = 1000;
  int16_t x = 0, y = 1000, z = 0;
};

class BodyTest : public ObjectTest {
 protected:
  // At full detail: bursts make all their pieces.
  BodyTest() {
    RandomSeed = 0;
    SlowdownFactor = 65536;
  }
  ~BodyTest() override { SlowdownFactor = 0; }

  // The body described, made from template 140 (its shape Shape 140), or null
  // when the factory refuses it.
  template <class T>
  T* Make(const BodyDescription& body, const std::vector<databuilder::LevelProperty>& properties = {}) {
    PutSphere(140, body.scale);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = uint16_t(body.type - 1);
    t.graphic = 140;
    t.lists = 0x107;  // drawn, updated, collidable, present
    databuilder::DynamicTemplate d;
    d.hitPoints = body.hitPoints;
    d.mass = body.mass;
    d.scale = body.scale;
    for (auto& pair : d.damage) pair = {0, 256};
    t.dynamic = d;
    PutTemplate(140, t);
    const int16_t at[3] = {body.x, body.y, body.z};
    GameObject* made = ObjectFactory_Create(140, properties.empty() ? nullptr : PropertyList(properties), at, nullptr,
                                            -1, kCreateLocal, NoObjectHandle);
    return made ? dynamic_cast<T*>(made) : nullptr;
  }

  std::vector<Particle*> Spawned() { return Particles(world->particles); }
};

// Takes its damage records as they come, before any profile.
class Target final : public DynamicObject {
 public:
  void TakeDamage(int16_t, const DamageRecord* record, ObjectHandle attacker) override {
    hits.push_back(*record);
    attackers.push_back(attacker);
  }
  std::vector<DamageRecord> hits;
  std::vector<ObjectHandle> attackers;
};

inline databuilder::LevelProperty U8Property(uint32_t key, uint8_t value) { return {key, {value}}; }

}  // namespace objecttest
