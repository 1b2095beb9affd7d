/*
 * Keeps game time as the sum of the steps handed in, and separately times sections of a frame with
 * the real timer. Profile_Begin must come before Profile_End for the same slot and group, because
 * the end subtracts the stored start.
 */
#include "game/base/GameClock.h"

#include "kit/core/Timer.h"

constinit GameClockState GameClock{0, 0};
constinit uint64_t ProfileStartTimes[kProfileGroups * kProfileSections] = {};
constinit uint64_t ProfileElapsedTimes[kProfileGroups * kProfileSections] = {};

Status GameClock_Reset() {
  GameClock.microseconds = 0;
  GameClock.ticks = 0;
  return nullptr;
}

Status GameClock_Advance(uint32_t microseconds) {
  GameClock.microseconds += microseconds;
  // Dividing the total keeps remainders: two steps of 15000 give tick 1.
  GameClock.ticks = static_cast<uint32_t>(GameClock.microseconds / 20000);
  return nullptr;
}

namespace {

// Sections outside the tables are not recorded.
int ProfileIndex(int slot, int group) {
  if (slot < 0 || slot >= kProfileSections || group < 0 || group >= kProfileGroups) return -1;
  // Slot 2 of group 1 is entry 29.
  return slot + kProfileSections * group;
}

uint64_t Now() {
  uint64_t now = 0;
  Status_Release(Timer_GetMicroseconds(&now));
  return now;
}

}  // namespace

void Profile_Begin(int slot, int group) {
  const int i = ProfileIndex(slot, group);
  if (i >= 0) ProfileStartTimes[i] = Now();
}

void Profile_End(int slot, int group) {
  const int i = ProfileIndex(slot, group);
  if (i >= 0) ProfileElapsedTimes[i] = Now() - ProfileStartTimes[i];
}

DEFINE_MODULE(GameClockModule, {GameClock_Reset, Noop}, {Noop_ReturnZero, Noop_Void},
              {TimerModule_Open, TimerModule_Close})
