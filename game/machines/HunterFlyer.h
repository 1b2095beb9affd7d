// The two self-steering flyers, which turn towards a point the same way:
//  - HunterFlyer (type 61): a hostile flyer that waits where it was placed
//    until it sees the local vehicle ahead of it within 2000, then chases
//    it for good, keeping a following distance, swaying from side to side
//    and firing at close range. It crashes into the ground and explodes
//    when it dies.
//  - DemoWanderer (type 93, DemoWanderer.h): the attract mode's camera
//    carrier.
#pragma once

#include <cstdint>
#include <memory>

#include "game/objects/DynamicObject.h"
#include "game/objects/WeaponBank.h"
#include "kit/core/Module.h"

class AiTarget;

inline constexpr uint32_t kHunterFlyerType = 61;
// What a dying flyer leaves, and the blast it dies in.
inline constexpr uint16_t kHunterFlyerWreckTemplate = 55;
inline constexpr BlastRecord kHunterFlyerBlast{{1000, 9, 0}, 0, 500, 200};

// The turn towards a point of one local component (x for the yaw, y for the
// pitch) at the distance: its arcsine, and for a point behind (localZ < 0)
// a positive angle grown by behind, any other -behind; held to +-limit.
int32_t Flyer_TurnAngle(int32_t component, int64_t distance, int32_t localZ, int32_t behind, int32_t limit);
// The wrapped offset to a point and its length.
ShortVector Flyer_Offset(const ShortVector& to, const ShortVector& from);
int64_t Flyer_Length(const ShortVector& offset);

class HunterFlyer : public DynamicObject {
 public:
  // Acquiring the vehicle: within this distance, one update in four.
  static constexpr int32_t kSightRange = 2000;
  static constexpr int32_t kTopSpeed = 2600, kLowestSpeed = 50, kClimb = 2000;
  static constexpr int32_t kSwayLimit = 500;
  static constexpr int32_t kFireRange = 750;

  // Two mounts and one weapon (kind 3, one shot a volley every 0.25 s), a
  // following distance of 80..207.
  HunterFlyer();
  ~HunterFlyer() override;

  // Kind 2: point a of the model's table is mount b of the bank (and is
  // returned); any other kind the ground under the flyer.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  void Update(uint32_t dt) override;
  // The peers see it turn.
  void OnNetStart() override { OnNetStartOriented(); }
  // Fires the shots the bank queued once the model has placed the mounts.
  void Draw(RenderView& view) override;
  WeaponBank* GetWeaponBank() override { return weapons.get(); }
  // The wreck (Creature 55), debris, the blast (none from a remote copy), a
  // burst; then it goes.
  void Die(ObjectHandle killer) override;

  WeaponDefinition weaponDefinition{};
  std::unique_ptr<WeaponBank> weapons;
  uint8_t swayRight = 0;
  int32_t sway = 0;
  int32_t followDistance = 80;
  AiTarget* target = nullptr;  // owned
};

// The flyers' module; the factory opens it through RoutePatrollerModule,
// which stays in its list under that name.
DECLARE_MODULE(HunterFlyerModule);
DECLARE_MODULE(RoutePatrollerModule);
