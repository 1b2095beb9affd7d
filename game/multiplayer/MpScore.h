// The session's scoring: the reports of deaths and hits, the host's awards
// and transfers, and the messages that carry them (26 kill report, 27 hit
// report, 28 the host's score table). The tables themselves are the
// objects' (game/objects/SessionScores.h), so that every room reads them.
#pragma once

#include <cstdint>

#include "game/objects/SessionScores.h"

// The local player's vehicle died in a session: record {u16 spare, u8
// victim, u8 killer (0: none)}. Counts the death, builds its text line,
// and awards it (host) or reports it (client, type 26).
void MpScore_ReportKill(const uint8_t record[4]);
// The local player's vehicle was hit by another player's object: record
// {u16 points, u8 victim, u8 attacker}. The attacker becomes the last
// attacker; the host moves the points, a client reports them (type 27).
void MpScore_ReportHit(const uint8_t record[4]);
// Host only: the victim's death, and the killer's kill and points (0: no
// killer, only the death counts).
void MpScore_AwardKill(uint32_t victim, uint32_t killer);
// Host only: a hit's points move from the victim to the attacker.
void MpScore_TransferPoints(const uint8_t record[4]);

// Every frame of a session: the last attacker's time runs down.
void MpScore_Tick(uint32_t dt);
// A client whose own deaths in the host's table differ from the deaths it
// reported has a kill report still to send (again).
bool MpScore_KillReportPending();

// Fills the objects' score reports with the two above.
void MpScore_RegisterHooks();

// Type 26, {u16 kill sequence, u16 killer}: the encoder writes the local
// pair (the argument is unused); the host counts a sequence it has not
// counted from the sender's slot.
uint32_t MpMsg_DecodeKillReport(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeKillReport(uint8_t* buffer, int32_t room, uintptr_t argument);
// Type 27, {u16 points, u8 victim, u8 attacker}: the argument points at the
// 4-byte record; the host moves the points.
uint32_t MpMsg_DecodeHitReport(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeHitReport(uint8_t* buffer, int32_t room, uintptr_t argument);
// Type 28, the host's score table: the result block, the player and team
// masks, 6 bytes per present player and 10 per team (16 to 272 bytes). The
// encoder writes the local tables (the argument is unused); a client takes
// them from the host.
uint32_t MpMsg_DecodeScoreTable(const uint8_t* payload, uint32_t available, void* context);
int32_t MpMsg_EncodeScoreTable(uint8_t* buffer, int32_t room, uintptr_t argument);
