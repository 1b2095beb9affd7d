#include "game/multiplayer/Multiplayer.h"

#include "kit/Windows/Net/Net.h"

namespace {
void Note(uint32_t type, std::vector<uint8_t> payload) {
  auto& log = Mp_SentLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);
  log.push_back({type, std::move(payload)});
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
}  // namespace

std::vector<MpSent>& Mp_SentLog() {
  static std::vector<MpSent> log;
  return log;
}

void NetMsg_Send(uint32_t type, const std::vector<uint8_t>& payload) {
  Note(type, payload);
  // The game channel's encoder lays the payload out from the record.
  Net_SendMessage(1, type, reinterpret_cast<uintptr_t>(payload.data()));
}

void NetMsg_SendHandle(uint32_t type, uint32_t handle) {
  std::vector<uint8_t> p;
  Put32(p, handle);
  NetMsg_Send(type, p);
}

void NetMsg_SendObjectDropped(uint32_t member, uint32_t carrier) {
  std::vector<uint8_t> p;
  Put32(p, member);
  Put32(p, carrier);
  NetMsg_Send(kNetMsgObjectDropped, p);
}

void NetMsg_SendObjectDamage(const void* record, uint32_t victim, uint32_t attacker) {
  const auto* r = static_cast<const uint8_t*>(record);
  std::vector<uint8_t> p(r, r + 4);
  Put32(p, victim);
  Put32(p, attacker);
  NetMsg_Send(kNetMsgObjectDamage, p);
}

void MpScore_ReportHit(const uint8_t record[4]) { Note(kMpScoreHit, {record, record + 4}); }
void MpScore_ReportKill(const uint8_t record[4]) { Note(kMpScoreKill, {record, record + 4}); }
