/*
 * Gives null for both creation and lookup, and ignores added points; Detach clears the owner.
 */
#include "game/objects/Trail.h"

Trail::Trail() = default;
Trail::~Trail() = default;

void Trail::AddPoint(uint32_t, const ShortVector&) {}

void Trail::Detach() { owner = NoObjectHandle; }

Trail* Trail_Create(ObjectHandle) { return nullptr; }

Trail* Trail_FromHandle(ObjectHandle) { return nullptr; }
