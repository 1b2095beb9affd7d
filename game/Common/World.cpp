/*
 * Keeps the current world pointer, the level's set of destroyed objects, its saved block and its
 * damage counts, and builds level objects from the Level record. Most of the flow's entry points
 * only note their name in calls; starting and ending a game also switch gameRunning, and Tick
 * advances the game clock. WriteState and ReadState have to agree on one fixed layout of
 * kLevelStateSize bytes.
 */
#include "game/Common/World.h"

#include "game/Common/GameClock.h"
#include "game/Common/GameResources.h"
#include "game/Common/ObjectFactory.h"
#include "game/landscape/LandscapeStandIn.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

#include <cstring>

World* CurrentWorld = nullptr;
constinit int32_t SlowdownFactor = 0;

// Each word holds 32 indices: index 70 is bit 6 of word 2. The range test comes first and keeps
// the array access in bounds.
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

// The slowdown factor and the game clock are global, so making a world resets them even before it
// is made current.
World::World() {
  SlowdownFactor = 0;
  GameClock_Reset();
}

World::~World() {
  // Destroying a world that is not current leaves the current one alone.
  if (CurrentWorld == this) CurrentWorld = nullptr;
}

void World::MakeCurrent() { CurrentWorld = this; }
void World::ClearCurrent() { CurrentWorld = nullptr; }

void World::EndGame() {
  calls.push_back("EndGame");
  gameRunning = 0;
}
void World::StartMenuMusic() { calls.push_back("StartMenuMusic"); }
void World::StartSavedGame() {
  calls.push_back("StartSavedGame");
  gameRunning = 1;
}
void World::BeginLevel() { calls.push_back("BeginLevel"); }
void World::StartLevelMusic() { calls.push_back("StartLevelMusic"); }
void World::ResumeMusic() { calls.push_back("ResumeMusic"); }
void World::EndLevel() { calls.push_back("EndLevel"); }
void World::StartNewGame() {
  calls.push_back("StartNewGame");
  gameRunning = 1;
}
void World::UpdateMusic() { calls.push_back("UpdateMusic"); }
void World::PauseMusic() { calls.push_back("PauseMusic"); }
void World::PlayMusic() { calls.push_back("PlayMusic"); }

void World::Tick(int32_t step, int32_t) { GameClock_Advance(static_cast<uint32_t>(step)); }

namespace {

// Stores the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The room counts the bytes free from position on. When it is too small, nothing is written and
// position becomes the size needed instead of moving forward.
bool LevelController::WriteState(uint8_t* buffer, uint32_t& position, uint32_t room) {
  if (room < kLevelStateSize) {
    position = kLevelStateSize;
    return false;
  }
  uint8_t* out = buffer + position;
  PutU32(out, requestedLevel);
  PutU32(out + 4, playTime);
  // The two tables take 25 * 16 = 400 bytes each, which puts them at 8 and 408, the flag words at
  // 808 and the entry point at 908, for 910 bytes in all.
  std::memcpy(out + 8, pickupsTaken, sizeof pickupsTaken);
  std::memcpy(out + 408, objectsDestroyed, sizeof objectsDestroyed);
  for (int i = 0; i < kCampaignLevels; ++i) PutU32(out + 808 + 4 * i, levelFlags[i]);
  out[908] = static_cast<uint8_t>(entryPoint);
  out[909] = static_cast<uint8_t>(entryPoint >> 8);
  position += kLevelStateSize;
  return true;
}

// Reads the fields in the order WriteState lays them out. A short buffer changes neither the state
// nor the position.
bool LevelController::ReadState(const uint8_t* buffer, uint32_t& position, uint32_t room) {
  if (room < kLevelStateSize) return false;
  ByteReader in(buffer + position, kLevelStateSize, kFileReadFailed, "Level state");
  requestedLevel = in.U32();
  playTime = in.U32();
  in.Bytes(pickupsTaken, sizeof pickupsTaken);
  in.Bytes(objectsDestroyed, sizeof objectsDestroyed);
  for (uint32_t& flags : levelFlags) flags = in.U32();
  entryPoint = in.U16();
  position += kLevelStateSize;
  return true;
}

// Kinds outside 0..4 are dropped, which keeps both table indices in range.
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
  // The reads below are bounded by the loaded block, so a record that lies in no block makes no
  // object.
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
    // A pointer word is the offset in the block plus one, so that 0 can mean no object: 101 stands
    // for offset 100.
    const uint32_t word = block.At(at + 60 + 4 * size_t(index), 4).U32();
    if (word == 0) return;
    ByteReader o = block.At(word - 1, 16);
    const uint32_t id = o.U32();
    const int16_t x = o.I16(), height = o.I16(), z = o.I16();
    const int16_t w10 = o.I16(), w12 = o.I16(), w14 = o.I16();
    // The stored height counts from the ground: 50 over ground at 300 places the object at 350.
    const int16_t position[3] = {x, static_cast<int16_t>(height + Landscape_GetHeight(Landscape_CurrentMap(), x, z)),
                                 z};
    const int16_t angles[3] = {w14, w10, w12};
    // The property list starts right after the 16 bytes read above. A handle other than 0 makes
    // the object a ghost under that handle.
    made = ObjectFactory_Create(static_cast<int16_t>(id), where.block + (word - 1) + 16, position, angles,
                                static_cast<int16_t>(index), handle ? kCreateGhost : kCreateLocal, handle);
  });
  // A failure while reading or creating ends here: its status is released and the caller just gets
  // null.
  if (s) {
    Status_Release(s);
    return nullptr;
  }
  return made;
}
