// The object network update record: what an owner writes of one object
// (only the fields its dirty mask names) and how another machine applies it
// to its ghost, with the two packed vector encodings.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"

struct SessionInfo;

uint32_t PackedSpin_Pack(const IntVector& spin);
IntVector PackedSpin_Unpack(uint32_t word);
// Velocities beyond 8183 on an axis are scaled down to that, direction kept.
uint32_t PackedVelocity_Pack(const ShortVector& velocity);
ShortVector PackedVelocity_Unpack(uint32_t word);

// Applies one record of a payload of size bytes from the session's sender
// slot; returns the bytes it takes (the whole payload when the record runs
// past it, changing nothing). A malformed handle, or one whose owner is not
// the sender, changes and makes nothing.
int32_t ObjectUpdate_Read(const uint8_t* payload, int32_t size, const SessionInfo& session);
