// The 19 sides every physical object belongs to. A side answers how it
// regards another object (0 no interest, 1, 2 an enemy) and remembers the one
// object it currently wants (its attacker, or the carrier of one of its
// workers). The table holds sides 0..18 while the sides module is open; a
// side number of 19 or more has none.
#pragma once

#include <cstdint>

#include "game/objects/Objtable.h"
#include "kit/core/Module.h"

class DynamicObject;

class Side {
 public:
  // Registers in the table entry of its id when that entry is empty.
  explicit Side(int32_t id);
  // Clears its table entry (when the entry is this side).
  virtual ~Side();
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  virtual uint32_t GetAttitude(DynamicObject* object) = 0;
  // The none handle is ignored; set makes it wanted, clear forgets it only
  // when it is the wanted one.
  void SetWanted(ObjectHandle handle, bool set);

  int32_t id;
  ObjectHandle wanted = NoObjectHandle;
  // Team counters: captures won, captures lost, team score, kills, deaths.
  uint16_t counters[5] = {};
};

// Side 0: regards nobody.
class PassiveSide final : public Side {
 public:
  using Side::Side;
  uint32_t GetAttitude(DynamicObject*) override { return 0; }
};

// Side 1, the players' side: regards nobody.
class FriendlySide final : public Side {
 public:
  using Side::Side;
  uint32_t GetAttitude(DynamicObject*) override { return 0; }
};

// Side 18: leaves itself and side 0 alone, side-1 workers without a weapon
// bank too; other side-1 objects are 1, every other side an enemy.
class HostileSide final : public Side {
 public:
  using Side::Side;
  uint32_t GetAttitude(DynamicObject* object) override;
};

// Sides 2..17, the teams of a network game: side 18 is always an enemy,
// other teams only in a session.
class TeamSide final : public Side {
 public:
  using Side::Side;
  uint32_t GetAttitude(DynamicObject* object) override;
};

inline constexpr int kSideCount = 19;
extern Side* SideTable[kSideCount];
// The side of the number, or null.
Side* Side_Get(int32_t side);

// Makes sides 0, 1, 18, then 2..17 (out of memory when one cannot be made);
// Sides_Destroy deletes every registered side and clears the table.
Status Sides_Create();
void Sides_Destroy();

DECLARE_MODULE(SidesModule);
