#include "game/Common/World.h"

#include "game/Common/GameClock.h"

World* CurrentWorld = nullptr;

World::World() { GameClock_Reset(); }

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
