// The sides objects belong to, as far as damage asks them: each side's
// wanted object. The sides' own behaviour comes with the game's small
// services; the table holds sides 0..18, a side of 19 or more has none.
#pragma once

#include <cstdint>

#include "game/Common/Objtable.h"

class Side {
 public:
  // The none handle is ignored; set makes it wanted, clear forgets it only
  // when it is the wanted one.
  void SetWanted(ObjectHandle handle, bool set);
  ObjectHandle wanted = NoObjectHandle;
};

inline constexpr int kSideCount = 19;
extern Side* SideTable[kSideCount];
// The side of the number, or null.
Side* Side_Get(int32_t side);
