// The creature's senses: what it remembers, the threats and objects about
// it, its herd's centre, its trail and the player's vehicle.
#include "game/creatures/Creature.h"

#include <algorithm>

#include "game/creatures/CreatureScan.h"
#include "game/navigation/PathNode.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Side.h"
#include "kit/core/FixMath.h"

using namespace creature_scan;

namespace {

// Memory values below the first give a quarter of the proximity, those
// below the second a share growing with the value; fear from the second on
// gives no flee value at all.
constexpr uint32_t kMildFeeling = 0x2D00000, kStrongFeeling = 0xB400000;

// The feeling's share of the proximity score.
int32_t Rated(uint32_t feeling, int32_t prox) {
  // The two rules meet at the mild limit: 0x2D00000 >> 13 is 5760, and 5760 / 23040 is a quarter.
  // From there the share grows evenly to the whole proximity at the strong limit. It is not capped
  // above that, so callers handle stronger feelings themselves.
  if (feeling < kMildFeeling) return prox / 4;
  return static_cast<int32_t>(int64_t(feeling >> 13) * prox / 23040);
}

}  // namespace

// The best attack and flee objects are passed in and out, so an entry must beat whatever an
// earlier call has found. Passing null for the flee pair rates anger only.
void Creature::RateRemembered(DynamicObject*& attack, int32_t& attackValue, DynamicObject** flee, int32_t* fleeValue,
                              const ShortVector& centre, AiMemory& from) {
  const int64_t range = Squared(awareness);
  const Side* own = Side_Get(side);
  bool cleared = false;
  for (int32_t i = 0; i < from.count; ++i) {
    DynamicObject* o = from.GetObject(i);
    if (!o || o->lifeState <= 1) {
      // Entries are only blanked inside the loop; compacting here would shift the indices still to
      // be visited.
      from.ClearEntry(i);
      cleared = true;
      continue;
    }
    const Offset d = Between(centre, o->position);
    // Height is left out, so something far above or below still counts as near. ScanSurroundings
    // measures all three axes.
    const int64_t d2 = d.x * d.x + d.z * d.z;
    if (d2 >= range || (own && own->wanted == o->handle)) continue;
    const int32_t prox = ProximityScore(static_cast<uint64_t>(d2));
    const AiMemory::Entry& e = from.entries[i];
    if (weapons) {
      const int32_t v = e.anger < kStrongFeeling ? Rated(e.anger, prox) : prox;
      // CanHarm is asked last, and only for an entry that would win.
      if (v > attackValue && CanHarm(o)) {
        attackValue = v;
        attack = o;
      }
    }
    if (flee && fleeValue && e.fear < kStrongFeeling) {
      const int32_t v = Rated(e.fear, prox);
      if (v > *fleeValue) {
        *fleeValue = v;
        *flee = o;
      }
    }
  }
  if (cleared) from.Compact();
}

// The memory of the escorted creature is rated first and raised by the escort zeal; the creature's
// own grudges must then beat that value. Neither parameter is used, so callers may pass null.
bool Creature::CheckThreats(TargetSlot*, ProximityScorer*) {
  DynamicObject* escorted = nullptr;
  const ShortVector centre = SenseCentre(escorted);
  DynamicObject* attack = nullptr;
  DynamicObject* flee = nullptr;
  int32_t attackValue = 0, fleeValue = 0;
  if (Creature* guarded = CreatureOf(escorted); guarded && guarded->memory.count > 0) {
    RateRemembered(attack, attackValue, nullptr, nullptr, centre, guarded->memory);
    // The zeal is in 1024ths: a value of 1000 with a zeal of 512 becomes 1500.
    attackValue = static_cast<int32_t>(attackValue + ((int64_t(attackValue) * escortZeal) >> 10));
  }
  if (memory.count > 0) RateRemembered(attack, attackValue, &flee, &fleeValue, centre, memory);
  // Both slots are set before the results are joined; calling Set inside the || could skip the
  // second.
  const bool newAttack = attackRemembered.Set(attack, attackValue);
  const bool newFlee = fleeRemembered.Set(flee, fleeValue);
  return newAttack || newFlee;
}

// One walk over the physical list serves three slots: objects of the own side feed the herd
// centre, while those of other sides compete as targets to attack and threats to flee.
bool Creature::ScanSurroundings(TargetSlot*, ProximityScorer*) {
  DynamicObject* escorted = nullptr;
  const ShortVector centre = SenseCentre(escorted);
  const int64_t range = Squared(awareness);
  Side* own = Side_Get(side);
  Offset sum{0, 0, 0};
  int64_t counted = 0;
  DynamicObject* attack = nullptr;
  DynamicObject* flee = nullptr;
  int32_t attackValue = 0, fleeValue = 0;
  ForEachPhysical([&](DynamicObject& o) {
    if (!Senseable(o)) return;
    const Offset d = Between(centre, o.position);
    const int64_t d2 = d.Squared();
    if (d2 >= range || !o.AsMobileObject()) return;
    if (o.side == side) {
      // The velocity is added to the offset, so the centre leads towards where the herd is moving.
      sum = {sum.x + d.x + o.velocity.x, sum.y + d.y + o.velocity.y, sum.z + d.z + o.velocity.z};
      ++counted;
      return;
    }
    // Side 0 is neither attacked nor fled from.
    if (o.side == 0) return;
    const int64_t prox = ProximityScore(static_cast<uint64_t>(d2));
    const bool armed = o.GetWeaponBank() != nullptr;
    if (weapons && own) {
      if (const uint32_t a = own->GetAttitude(&o)) {
        int64_t v = int64_t(a) * prox / 4;
        if (!armed) v /= 2;
        // This sets a floor of 49152 under any hostile target: attitude 2 at proximity 1000 gives
        // 500, which becomes 49652. Even a weak dislike then outweighs most distances.
        v |= 0xC000;
        if (o.lifeState > 1 && v > attackValue && own->wanted != o.handle && CanHarm(&o)) {
          attackValue = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
          attack = &o;
        }
      }
    }
    Side* theirs = Side_Get(o.side);
    // Fear follows the other side's attitude to this creature, not its own to them. Without an
    // attitude the value is 0 and cannot win.
    const uint32_t a = theirs ? theirs->GetAttitude(this) : 0;
    int64_t v = int64_t(a) * prox / 4;
    if (!armed) v /= 4;
    if (v > fleeValue) {
      fleeValue = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
      flee = &o;
    }
  });

  ShortVector herdPoint{0, 0, 0};
  int32_t herdDesire = 0;
  // A single object makes no herd, and the average must lie more than about 362 units off (0x20000
  // squared) before it draws the creature. The desire is that distance.
  if (counted > 1) {
    const Offset avg{sum.x / counted, sum.y / counted, sum.z / counted};
    const int64_t a2 = avg.Squared();
    if (a2 > 0x20000) {
      herdPoint = {Wrap16(position.x + avg.x), Wrap16(position.y + avg.y), Wrap16(position.z + avg.z)};
      herdDesire = static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(a2)));
    }
  }
  if (escorted) attackValue = static_cast<int32_t>(attackValue + ((int64_t(attackValue) * escortZeal) >> 10));
  const bool newAttack = attackSeen.Set(attack, attackValue);
  const bool newFlee = fleeSeen.Set(flee, fleeValue);
  const bool newHerd = herdCentre.SetPosition(herdDesire ? &herdPoint : nullptr, herdDesire);
  return newAttack || newFlee || newHerd;
}

// Narrower than the scan's centre: only objects of the same template count, measured from the
// creature itself. Whenever no usable centre is found the slot is cleared, which HerdingRun relies
// on.
void Creature::UpdateHerdCentre() {
  const int64_t range = Squared(awareness);
  Offset sum{0, 0, 0};
  int64_t counted = 0;
  ForEachPhysical([&](DynamicObject& o) {
    if (o.side != side || o.templateId != templateId || !Senseable(o)) return;
    const Offset d = Between(position, o.position);
    if (d.Squared() >= range) return;
    sum = {sum.x + d.x + o.velocity.x, sum.y + d.y + o.velocity.y, sum.z + d.z + o.velocity.z};
    ++counted;
  });
  if (counted > 1) {
    const Offset avg{sum.x / counted, sum.y / counted, sum.z / counted};
    const int64_t a2 = avg.Squared();
    if (a2 < range && a2 > 0x20000) {
      const ShortVector point{Wrap16(position.x + avg.x), Wrap16(position.y + avg.y), Wrap16(position.z + avg.z)};
      herdCentre.SetPosition(&point, static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(a2))));
      return;
    }
  }
  herdCentre.Clear();
}

bool Creature::FindTrailNode(TargetSlot* slot, ProximityScorer*) {
  if (!slot) return false;
  // The distances and their jitter are summed in 64 bits: a node far off
  // wraps no sum below the range.
  int64_t best = Squared(awareness);
  PathNode* candidate = nullptr;
  for (PathGroup* group = PathGroup_First(); group; group = group->GetNext()) {
    PathNode* first = group->First();
    if (!first || (first->flags & (1u << 4))) continue;
    // Without this flag only the group's first node can be joined; with it, the walk covers the
    // nodes once and stops at the end.
    const bool everyNode = group->flags & kPathFlag5;
    for (PathNode* node = first; node; node = everyNode ? node->GetNextNoWrap() : nullptr) {
      // Up to 65535 is added to the squared distance, so nodes at nearly the same distance are
      // chosen between at random, while clearly nearer ones still win.
      const int64_t d = Between(position, node->position).Squared() + FixMath_Random();
      if (d < best) {
        best = d;
        if (d != 0) candidate = node;
      }
    }
  }
  if (!candidate) {
    slot->Clear();
    return false;
  }
  return slot->SetPointer(candidate, ProximityScore(static_cast<uint64_t>(best)));
}

// The player hook may be absent and the player may have no current object; both cases clear the
// slot, as does a vehicle out of range. Without a scorer the plain proximity is used.
bool Creature::TargetPlayerVehicle(TargetSlot* slot, ProximityScorer* scorer) {
  if (!slot) return false;
  ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  DynamicObject* vehicle = player ? player->GetCurrentObject() : nullptr;
  if (vehicle) {
    const int64_t d2 = Between(position, vehicle->position).Squared();
    if (d2 < Squared(awareness)) {
      const auto squared = static_cast<uint64_t>(d2);
      return slot->Set(vehicle, scorer ? scorer->Score(vehicle, squared) : ProximityScore(squared));
    }
  }
  slot->Clear();
  return false;
}
