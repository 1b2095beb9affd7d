#include "game/multiplayer/Multiplayer.h"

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
}  // namespace

std::vector<MpSent>& Mp_SentLog() {
  static std::vector<MpSent> log;
  return log;
}

void MpScore_ReportHit(const uint8_t record[4]) { Note(kMpScoreHit, {record, record + 4}); }
void MpScore_ReportKill(const uint8_t record[4]) { Note(kMpScoreKill, {record, record + 4}); }

void Multiplayer_RegisterHooks() { NetMsg_Transport = {Send, MpScore_ReportHit, MpScore_ReportKill}; }
