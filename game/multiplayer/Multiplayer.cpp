/*
 * Turns received bytes into particles and race standings, and writes the standings the host sends.
 * Both decoders check the length before they act and return the bytes consumed even when they
 * ignore the content, so the reader can go on to the next message. Encoder and decoder of the
 * standings share RecordBytes, which derives the size of the variable part from the mask and the
 * flags.
 */
#include "game/multiplayer/Multiplayer.h"

#include "game/machines/Race.h"
#include "game/objects/Particle.h"
#include "game/objects/SessionScores.h"
#include "kit/Windows/Net/Net.h"

namespace {
// The bytes are joined as an int and then narrowed, which brings the sign back: FF FF gives -1.
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t ReceiveSpawn(const uint8_t* payload, int32_t size, int32_t length) {
  // A record cut short takes all that is left; a negative size counts as 0.
  if (!payload || size < length) return size > 0 ? size : 0;
  const ShortVector position{I16(payload), I16(payload + 2), I16(payload + 4)};
  const ShortVector velocity{I16(payload + 6), I16(payload + 8), I16(payload + 10)};
  // Family above, kind below: 0x00010005 is debris of kind 5.
  const uint32_t word = U32(payload + 12);
  const ObjectHandle owner = length == 20 ? U32(payload + 16) : NoObjectHandle;
  const auto kind = static_cast<int32_t>(word & 0xFFFF);
  switch (word >> 16) {
    case 0:
      Particle_SpawnExpiring(kind, position, velocity, owner, kParticleRemote);
      break;
    case 1:
      Particle_SpawnDebris(kind, position, velocity, owner, kParticleRemote);
      break;
    default:  // the trailing and map sprites are each machine's own
      break;
  }
  return length;
}

}  // namespace

int32_t NetMsg_ReceiveEffectSpawn(const uint8_t* payload, int32_t size) { return ReceiveSpawn(payload, size, 16); }
int32_t NetMsg_ReceiveEffectSpawnEx(const uint8_t* payload, int32_t size) { return ReceiveSpawn(payload, size, 20); }

namespace {

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What the standings' records need: 7 bytes each, 8 while off course.
uint32_t RecordBytes(uint16_t mask, uint32_t flags) {
  uint32_t n = 0;
  // Bit 1 of a record's two flags adds the marker byte. It has to agree with the kRaceOffCourse
  // test in the encoder and decoder, or the length would not match the bytes written and read.
  for (uint32_t i = 0; i < 16; ++i)
    if (mask >> i & 1) n += (flags >> (2 * i) & 2) ? 8 : 7;
  return n;
}

}  // namespace

int32_t MpRace_EncodeStandings(uint8_t* buffer, int32_t room, uintptr_t) {
  const RaceManager* race = CurrentRaceManager;
  if (!race) return 0;
  uint32_t flags = 0;
  uint16_t mask = 0;
  for (uint32_t i = 1; i < 17; ++i) {
    const RaceRecord& r = race->records[i];
    flags |= uint32_t(r.raceFlags & 3) << (2 * (i - 1));
    // A record without a race time sends no times or laps; the decoder sets those to 0.
    if (r.raceTime != 0) mask = static_cast<uint16_t>(mask | 1u << (i - 1));
  }
  // The size is settled before the first write, so a refusal leaves the buffer untouched. Two
  // timed records, one of them off course, need 24 + 7 + 8 = 39 bytes.
  const uint32_t length = 24 + RecordBytes(mask, flags);
  if (!buffer || room < 0 || uint32_t(room) < length) return -1;
  for (uint32_t i = 1; i < 17; ++i) {
    const RaceRecord& r = race->records[i];
    buffer[i - 1] = static_cast<uint8_t>((r.gridSlot & 15) | (r.rank & 15) << 4);
  }
  // Low half first, then the high half, which the decoder reads back as one little-endian 32-bit
  // word.
  PutU16(buffer + 16, flags);
  PutU16(buffer + 18, flags >> 16);
  PutU16(buffer + 20, race->startState);
  PutU16(buffer + 22, mask);
  uint8_t* p = buffer + 24;
  for (uint32_t i = 1; i < 17; ++i) {
    if (!(mask >> (i - 1) & 1)) continue;
    const RaceRecord& r = race->records[i];
    PutU16(p, r.bestLap);
    PutU16(p + 2, r.lapTime);
    PutU16(p + 4, r.raceTime);
    p[6] = static_cast<uint8_t>(r.laps);
    p += 7;
    if (r.raceFlags & kRaceOffCourse) *p++ = static_cast<uint8_t>(r.nextMarker);
  }
  return static_cast<int32_t>(length);
}

uint32_t MpRace_DecodeStandings(const uint8_t* payload, uint32_t available, void* context) {
  if (!payload || available < 24) return available;
  const uint32_t flags = U32(payload + 16);
  const uint16_t mask = U16(payload + 22);
  const uint32_t length = 24 + RecordBytes(mask, flags);
  // This check covers every record the mask announces, so the loop below advances p without
  // further tests.
  if (available < length) return available;
  const auto* session = static_cast<const SessionInfo*>(context);
  // Slot 0 means no host is known, and a packet bearing this machine's own slot is not taken as
  // the host's.
  const bool fromHost = session && session->hostSlot != 0 && session->hostSlot == session->senderSlot &&
                        session->senderSlot != NetOwnSlot;
  RaceManager* race = CurrentRaceManager;
  if (!race || !fromHost || NetIsHost) return length;
  const uint8_t* p = payload + 24;
  for (uint32_t i = 1; i < 17; ++i) {
    RaceRecord& r = race->records[i];
    r.gridSlot = payload[i - 1] & 15;
    r.rank = payload[i - 1] >> 4;
    // Set before the marker test below, which depends on the flags just received.
    r.raceFlags = static_cast<uint8_t>(flags >> (2 * (i - 1)) & 3);
    if (!(mask >> (i - 1) & 1)) {
      r.bestLap = r.lapTime = r.raceTime = 0;
      r.laps = 0;
      continue;
    }
    r.bestLap = U16(p);
    r.lapTime = U16(p + 2);
    r.raceTime = U16(p + 4);
    r.laps = p[6];
    p += 7;
    // The marker is sent only while off course; otherwise the record keeps the one it had.
    if (r.raceFlags & kRaceOffCourse) r.nextMarker = *p++;
  }
  race->startState = U16(payload + 20);
  return length;
}

void Multiplayer_RegisterHooks() {
  MpScore_Hooks.setScore = [](uint32_t player, uint16_t score) {
    // Player numbers from 17 up are ignored, which keeps the write within entries 0 to 16.
    if (player < 17) MpScores[player].score = score;
  };
}
