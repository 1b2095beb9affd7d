/*
 * Appends each call to one static log that stays within 4096 entries by dropping the oldest 2048
 * when full, and returns a null Status for success.
 */
#include "game/Common/WorldSound.h"

std::vector<WorldSoundCall>& World_SoundLog() {
  static std::vector<WorldSoundCall> log;
  return log;
}

Status World_PlaySoundEx(uint32_t sound, const ShortVector& position, int32_t volume, int32_t pitch, uint32_t flag) {
  auto& log = World_SoundLog();
  if (log.size() >= 4096) log.erase(log.begin(), log.begin() + 2048);
  log.push_back({sound, position, volume, pitch, flag});
  return nullptr;
}
