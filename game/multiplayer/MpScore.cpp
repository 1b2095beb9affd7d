#include "game/multiplayer/MpScore.h"

// Placeholders until the scoring lands: consume what arrived, send nothing.
uint32_t MpMsg_DecodeKillReport(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeKillReport(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeHitReport(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeHitReport(uint8_t*, int32_t, uintptr_t) { return 0; }
uint32_t MpMsg_DecodeScoreTable(const uint8_t*, uint32_t available, void*) { return available; }
int32_t MpMsg_EncodeScoreTable(uint8_t*, int32_t, uintptr_t) { return 0; }
