#include "game/multiplayer/Multiplayer.h"

#include "game/objects/Particle.h"
#include "kit/Windows/Net/Net.h"

namespace {
void Note(uint32_t type, std::vector<uint8_t> payload) {
  auto& log = Mp_SentLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);
  log.push_back({type, std::move(payload)});
}
// The game channel's encoder lays the payload out from the record.
void Send(uint32_t type, const std::vector<uint8_t>& payload) {
  Note(type, payload);
  Net_SendMessage(1, type, reinterpret_cast<uintptr_t>(payload.data()));
}
int16_t I16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t ReceiveSpawn(const uint8_t* payload, int32_t size, int32_t length) {
  if (!payload || size < length) return size > 0 ? size : 0;
  const ShortVector position{I16(payload), I16(payload + 2), I16(payload + 4)};
  const ShortVector velocity{I16(payload + 6), I16(payload + 8), I16(payload + 10)};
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

std::vector<MpSent>& Mp_SentLog() {
  static std::vector<MpSent> log;
  return log;
}

void MpScore_ReportHit(const uint8_t record[4]) { Note(kMpScoreHit, {record, record + 4}); }
void MpScore_ReportKill(const uint8_t record[4]) { Note(kMpScoreKill, {record, record + 4}); }

void Multiplayer_RegisterHooks() { NetMsg_Transport = {Send, MpScore_ReportHit, MpScore_ReportKill}; }
