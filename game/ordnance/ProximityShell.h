// The proximity shell (object type 38): a shell that locks on the nearest
// enemy within 2000 and goes off where that enemy passes closest, the
// first step it is farther than the step before. It never runs out: each
// second it arms itself and looks again from scratch. A flat one (a mine)
// measures across the ground only and bursts high.
#pragma once

#include <cstdint>

#include "game/objects/ObjectSearch.h"
#include "game/ordnance/Shell.h"

class ObjectAiTarget;

inline constexpr uint32_t kProximityShellType = 38;

class ProximityShell final : public Shell, private ObjectScorer {
 public:
  ProximityShell();
  ~ProximityShell() override;

  // Then flat (u32 at 88, non-zero) and the range (u32 at 92); a shell that
  // is not flat bursts template 55.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void Update(uint32_t dt) override;
  // Flat: the splash (58), the fade (56) and a blast 1500 above, reported
  // to the owner with 19; else 17. Then the shell's end.
  void Remove(ObjectHandle attacker, const DamageRecord* record) override;

  // Squared distance to the object, across the ground only when flat.
  uint64_t SquaredDistanceTo(const DynamicObject& object) const;
  uint64_t SquaredRange() const { return uint64_t(range) * range; }

  uint8_t flat = 0;
  uint32_t range = 0;
  ObjectAiTarget* target = nullptr;
  uint64_t lastSquaredDistance = 0;

 private:
  // Not alive, its owner, its own side or sides 0 and 1, or out of range:
  // 0; the nearest scores highest.
  uint32_t Score(DynamicObject* object, uint32_t squaredDistance) override;
};
