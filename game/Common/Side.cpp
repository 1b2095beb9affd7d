/*
 * Holds one wanted handle per side in static storage, reached through a table of pointers.
 */
#include "game/Common/Side.h"

namespace {
constinit Side Sides[kSideCount];
}  // namespace

constinit Side* SideTable[kSideCount] = {
    &Sides[0],  &Sides[1],  &Sides[2],  &Sides[3],  &Sides[4],  &Sides[5],  &Sides[6],
    &Sides[7],  &Sides[8],  &Sides[9],  &Sides[10], &Sides[11], &Sides[12], &Sides[13],
    &Sides[14], &Sides[15], &Sides[16], &Sides[17], &Sides[18],
};

// Clearing compares first, so a late clear for an old handle leaves a newer wanted object in
// place.
void Side::SetWanted(ObjectHandle handle, bool set) {
  if (handle == NoObjectHandle) return;
  if (set)
    wanted = handle;
  else if (wanted == handle)
    wanted = NoObjectHandle;
}

Side* Side_Get(int32_t side) { return side >= 0 && side < kSideCount ? SideTable[side] : nullptr; }
