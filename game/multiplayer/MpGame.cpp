#include "game/multiplayer/MpGame.h"

#include <algorithm>
#include <cstring>

#include "game/objects/ObjectManager.h"

namespace {

std::vector<SpawnPoint*>& List() {
  static std::vector<SpawnPoint*> list;
  return list;
}

}  // namespace

SpawnPoint::SpawnPoint() { List().push_back(this); }

SpawnPoint::~SpawnPoint() { std::erase(List(), this); }

const std::vector<SpawnPoint*>& SpawnPoints() { return List(); }

uint32_t SpawnPoint_Score(const SpawnPoint& point, uint32_t random) {
  uint32_t score = random & 0xFFFF;
  ObjectManager* m = ObjectManager_Current();
  if (!m) return score;
  for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
    const auto* o = static_cast<const DynamicObject*>(n->owner);
    if (!o || !(o->flags & kFlagPlayerDriven)) continue;
    const int64_t dx = o->position.x - point.position.x, dy = o->position.y - point.position.y,
                  dz = o->position.z - point.position.z;
    const int64_t d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < 1048576) score += static_cast<uint32_t>(1048576 - d2);
  }
  return score;
}

constinit MpScoreBlockData MpScoreBlock = {};

void MpScoreBlock_Clear() { MpScoreBlock = {}; }
