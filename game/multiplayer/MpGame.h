// What the player reaches of a network game: the spawn points with their
// teams, the capture items that are away from their base, the score block
// the host's reset clears.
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
