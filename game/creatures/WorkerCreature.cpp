#include "game/creatures/WorkerCreature.h"

#include <algorithm>

#include "game/creatures/Behaviours.h"
#include "game/creatures/Creature.h"
#include "game/objects/AiTarget.h"
#include "kit/core/FixMath.h"

namespace {

// A threat nearer than this has no direction worth fleeing along.
constexpr int32_t kFleeNear = 256;

}  // namespace

bool Creature_FleePoint(Creature& c, ShortVector& point) {
  TargetSlot* threat = nullptr;
  if (c.fleeSeen.target && (!c.fleeRemembered.target || c.fleeSeen.desire > c.fleeRemembered.desire))
    threat = &c.fleeSeen;
  else if (c.fleeRemembered.target)
    threat = &c.fleeRemembered;
  if (!threat) return false;
  threat->target->Refresh();
  const ShortVector away = Creature_Offset(c.position, threat->target->GetPosition());
  const int32_t d = Creature_Length(away);
  int32_t x, z;
  if (d > kFleeNear) {
    x = std::clamp(away.x + ((away.x * int32_t(FixMath_Random() & 0xFFFF)) >> 16), -32767, 32767);
    z = std::clamp(away.z + ((away.z * int32_t(FixMath_Random() & 0xFFFF)) >> 16), -32767, 32767);
  } else {
    x = 128 + int32_t((FixMath_Random() & 0xFFFF) >> 3);
    z = 128 + int32_t((FixMath_Random() & 0xFFFF) >> 3);
    if (!(d & 1)) x = -x, z = -z;
  }
  point = {Wrap16(c.position.x + x), c.position.y, Wrap16(c.position.z + z)};
  return true;
}
