// The level's capture zones as the radar sees them: each zone's place and
// its owner (0 neutral, else a team's number), in creation order. The zones
// themselves, their claiming and their messages join this list.
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "kit/core/Math3D.h"

struct CaptureZone {
  ObjectListNode node;
  ShortVector position{0, 0, 0};
  uint8_t owner = 0;
};

// Every zone, in creation order; its node's owner is the zone.
inline ObjectList CaptureZoneList;
inline int32_t CaptureZoneCount = 0;
