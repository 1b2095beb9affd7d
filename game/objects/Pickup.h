// What the level controller uses of the pickups: the creation counter from
// which pickups number themselves, and the shared spin matrix that turns
// every pickup alike. The pickups themselves come with the world objects.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/GameObject.h"
#include "kit/core/Math3D.h"

// A pickup (template 9): its number, taken from the counter at creation,
// names its bit in the level's pickup set.
class Pickup : public OrientedObject {
 public:
  int32_t number = -1;
  // What taking it gives: an item kind and its amount.
  uint16_t itemKind = 0;
  int16_t amount = 0;
};
// The pickup number of an object: -1 for an object that is no pickup.
inline int32_t Pickup_NumberOf(GameObject* object) {
  auto* p = dynamic_cast<Pickup*>(object);
  return p ? p->number : -1;
}

// The next pickup number; the level start sets it to 0.
extern int32_t PickupCounter;

// The shared turning of the pickups: a leading word, then rows; the identity
// before the game starts.
struct PickupSpin {
  int32_t angle;
  Matrix matrix;
};
extern PickupSpin PickupSpinMatrix;

// Turns the shared spin by the step (microseconds).
void Pickup_AdvanceSpin(int32_t step);

// A pickup of the item and amount at the position. The pickups come with
// the world objects; until then each call is noted and none is made (null).
struct PickupSpawnCall {
  uint32_t item;
  uint32_t amount;
  ShortVector position;
};
std::vector<PickupSpawnCall>& Pickup_SpawnLog();
GameObject* Pickup_Spawn(uint32_t item, uint32_t amount, const ShortVector& position);
