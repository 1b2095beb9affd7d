#include "game/Common/World.h"

#include "game/Common/GameClock.h"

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

void World::Tick(int32_t step, int32_t) { GameClock_Advance(static_cast<uint32_t>(step)); }
