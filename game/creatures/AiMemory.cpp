#include "game/creatures/AiMemory.h"

void AiMemory::Clear() {}
void AiMemory::Age(uint32_t) {}
bool AiMemory::Remember(ObjectHandle, uint32_t, uint32_t) { return false; }
DynamicObject* AiMemory::GetObject(int32_t) { return nullptr; }
void AiMemory::Forget(ObjectHandle) {}
void AiMemory::ClearEntry(int32_t) {}
int32_t AiMemory::Compact() { return count; }

void ObstacleMemory::Remember(ObjectHandle, const ShortVector&, int32_t) {}
bool ObstacleMemory::IsBlocked(ObjectHandle, const ShortVector&) const { return false; }
void ObstacleMemory::Age(uint32_t) {}
void ObstacleMemory::Clear() {}
