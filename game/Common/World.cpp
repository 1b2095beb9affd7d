#include "game/Common/World.h"

#include "game/Common/GameClock.h"
#include "game/Common/GameResources.h"
#include "game/Common/ObjectFactory.h"
#include "game/landscape/LandscapeStandIn.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

World* CurrentWorld = nullptr;
constinit int32_t SlowdownFactor = 0;

bool LevelController::IsDestroyed(int32_t index) const {
  return index >= 0 && index < 128 && (destroyed[index / 32] >> (index % 32)) & 1;
}

void LevelController::MarkDestroyed(int32_t index, bool force) {
  if ((tearingDown && !force) || index < 0 || index >= 128) return;
  destroyed[index / 32] |= 1u << (index % 32);
}

void LevelController::ClearDestroyed(int32_t index, bool force) {
  if ((tearingDown && !force) || index < 0 || index >= 128) return;
  destroyed[index / 32] &= ~(1u << (index % 32));
}

World::World() {
  SlowdownFactor = 0;
  GameClock_Reset();
}

World::~World() {
  if (CurrentWorld == this) CurrentWorld = nullptr;
}

void World::MakeCurrent() { CurrentWorld = this; }
void World::ClearCurrent() { CurrentWorld = nullptr; }

void World::EndGame() { calls.push_back("EndGame"); }
void World::StartMenuMusic() { calls.push_back("StartMenuMusic"); }
void World::StartSavedGame() { calls.push_back("StartSavedGame"); }
void World::BeginLevel() { calls.push_back("BeginLevel"); }
void World::StartLevelMusic() { calls.push_back("StartLevelMusic"); }
void World::ResumeMusic() { calls.push_back("ResumeMusic"); }
void World::EndLevel() { calls.push_back("EndLevel"); }
void World::StartNewGame() { calls.push_back("StartNewGame"); }
void World::UpdateMusic() { calls.push_back("UpdateMusic"); }
void World::PauseMusic() { calls.push_back("PauseMusic"); }
void World::PlayMusic() { calls.push_back("PlayMusic"); }

void World::Tick(int32_t step, int32_t) { GameClock_Advance(static_cast<uint32_t>(step)); }

void MissionStats::AddDamage(int32_t amount, int32_t victimKind, int32_t attackerKind) {
  if (victimKind >= 0 && victimKind < 5 && attackerKind >= 0 && attackerKind < 5)
    damage[victimKind][attackerKind] += amount;
}

void MissionStats::CountKill(int32_t victimKind, int32_t attackerKind) {
  if (victimKind >= 0 && victimKind < 5 && attackerKind >= 0 && attackerKind < 5) ++kills[victimKind][attackerKind];
}

GameObject* LevelController::CreateLevelObject(int32_t index, uint32_t handle) {
  const void* level = Resource_Entry(ResourceTable::Level, 0);
  const RecordBlock where = GameResources_BlockOf(level);
  if (!where.block || index < 0) return nullptr;
  GameObject* made = nullptr;
  // The level record: object count at +56, object pointers from +60; each
  // object {template, x, height, z, three orientation words} then its
  // property list.
  Status s = Catch_Try([&] {
    ByteReader block(where.block, where.size, kDataCorrupt, "Level");
    const size_t at = size_t(static_cast<const uint8_t*>(level) - where.block);
    ByteReader record = block.At(at, 60);
    record.Seek(56);
    if (static_cast<uint32_t>(index) >= record.U32()) return;
    const uint32_t word = block.At(at + 60 + 4 * size_t(index), 4).U32();
    if (word == 0) return;
    ByteReader o = block.At(word - 1, 16);
    const uint32_t id = o.U32();
    const int16_t x = o.I16(), height = o.I16(), z = o.I16();
    const int16_t w10 = o.I16(), w12 = o.I16(), w14 = o.I16();
    const int16_t position[3] = {x, static_cast<int16_t>(height + Landscape_GetHeight(Landscape_CurrentMap(), x, z)),
                                 z};
    const int16_t angles[3] = {w14, w10, w12};
    made = ObjectFactory_Create(static_cast<int16_t>(id), where.block + (word - 1) + 16, position, angles,
                                static_cast<int16_t>(index), handle ? kCreateGhost : kCreateLocal, handle);
  });
  if (s) {
    Status_Release(s);
    return nullptr;
  }
  return made;
}
