// What the player reaches of a network game: the spawn points with their
// teams, the capture items that are away from their base, the score block
// the host's reset clears, the players' names for the notices, and the
// message lines drawn over the view.
#pragma once

#include <cstdint>
#include <vector>

#include "game/objects/DynamicObject.h"

// A place a vehicle may spawn at in a session: its team (1: any team, else
// a side), and an offset from its position.
class SpawnPoint : public DynamicObject {
 public:
  SpawnPoint();
  ~SpawnPoint() override;

  int32_t team = 1;
  ShortVector offset{0, 0, 0};
};
// Every spawn point there is, in creation order.
const std::vector<SpawnPoint*>& SpawnPoints();
// The point's score (lower is better): the random part (0..65535) plus, for
// each physical object the player drives within 1024, 1,048,576 less its
// squared distance.
uint32_t SpawnPoint_Score(const SpawnPoint& point, uint32_t random);

// A flag of the capture games: whether it is away from its base (the
// host's reset makes it again from its level entry).
class CaptureItem : public DynamicObject {
 public:
  CaptureItem* AsCaptureItem() override { return this; }
  uint8_t awayFromBase = 0;
  // The vehicle carrying it; none while it lies.
  ObjectHandle carrier = NoObjectHandle;
};

// The score block of network games: 100 bytes and two counters.
struct MpScoreBlockData {
  uint8_t bytes[100];
  uint32_t counters[2];
};
extern MpScoreBlockData MpScoreBlock;
void MpScoreBlock_Clear();

// The names of the session's players by slot (0..16), for the notices.
extern char MpPlayerNames[17][32];
// The session players' initials by slot (0..16), six bytes each as every
// machine publishes its own when it joins (not always ended): what name
// tags show. Empty until the session layer fills it.
extern char PlayerInitialsTable[17][6];
// The template into the buffer (cut to size, always ended) with each "@1"
// replaced by player a's name and each "@2" by player b's.
void MpText_SubstituteNames(char* buffer, uint32_t size, const char* text, int32_t playerA, int32_t playerB,
                            int32_t flags);
// The on-screen message lines of network games (none are kept yet).
void MpMessageLines_Draw();
