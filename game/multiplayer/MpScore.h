// The session's scoring: the reports of deaths and hits, the host's awards
// and transfers, and the messages that carry them (26 kill report, 27 hit
// report, 28 the host's score table).
#pragma once

#include <cstdint>

uint32_t MpMsg_DecodeKillReport(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeKillReport(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeHitReport(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeHitReport(uint8_t* buffer, int32_t room, uintptr_t argument);
uint32_t MpMsg_DecodeScoreTable(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeScoreTable(uint8_t* buffer, int32_t room, uintptr_t argument);
