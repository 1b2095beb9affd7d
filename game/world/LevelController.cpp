/*
 * Reads the resident Level record, builds a running level from it and keeps the progress that
 * outlives a level. SelectLevel or CompleteLevel only writes requestedLevel; StartLevel then loads
 * the overlays, makes that level the loaded one and creates its objects, Tick advances it, and
 * StopLevel takes it down. Each reader of the record goes through ReadLevelRecord, which checks
 * the record's bounds before a field is used. The sets of taken pickups and destroyed objects are
 * addressed by loadedLevel, so they change meaning once StartLevel has replaced it. Save and Load
 * move the campaign's part of this state through a fixed byte layout.
 */
#include "game/world/LevelController.h"

#include <algorithm>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/ErrorBox.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/landscape/LandscapeLevel.h"
#include "game/machines/LevelHooks.h"
#include "game/machines/Pickup.h"
#include "game/navigation/PathNode.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/Particle.h"
#include "game/player/PlayerController.h"
#include "game/player/RadarMap.h"
#include "game/resources/GameResources.h"
#include "game/sound/SoundEffect.h"
#include "game/world/DemoMode.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

constinit uint8_t LevelShade[4] = {0, 0, 0, 0};
constinit LevelLoadingHooks LevelLoading = {};

namespace {

constexpr uint32_t kFlagRadarWater = 0x20;
// This and kFlagCoarseCells repeat values that Level.h declares under its own names; a change must
// be made in both places.
constexpr uint32_t kFlagFineHeights = 0x80;
constexpr uint32_t kFlagClockStopped = 0x1000;
constexpr uint32_t kFlagCoarseCells = 0x2000;

// The fields of the loaded level's record, read inside its block.
struct LevelRecordView {
  // Borrowed from the loaded resource: the view is good only while that block stays resident, so
  // it is read afresh for each use and not kept.
  const uint8_t* block;
  uint32_t size;
  uint32_t at;  // the record's offset in the block
  uint32_t timeLimit;
  uint32_t flags;
  int32_t fogOffsetLimit;
  int16_t countdown;
  uint8_t variationMin, variationMax;
  int32_t viewParam;
  int16_t musicTrack;
  int16_t damageDivisor;
  int32_t startKind;
  int32_t lightPeriod;
  int32_t deathLimit;
  uint32_t lightCount;
  uint32_t lightSteps;  // pointer word: block offset + 1, 0 for none
  uint32_t objectCount;

  ByteReader Block() const { return ByteReader(block, size, kDataCorrupt, "Level"); }
  // Light step i's Shade id; counts past the block are corrupt.
  int16_t LightStep(uint32_t i) const {
    // With no step table the id is -1; Tick changes the colour only when both of its shade lookups
    // give an entry.
    if (!lightSteps) return -1;
    // The stored word is the offset plus 1 and each id takes two bytes: a word of 101 puts step 3
    // at offset 106.
    return static_cast<int16_t>(Block().At(lightSteps - 1 + 2 * size_t(i), 2).U16());
  }
  // Object entry i's offset in the block.
  uint32_t ObjectEntry(uint32_t i) const {
    // The table of entry words follows the 60 fixed bytes directly. Each word is again an offset
    // plus 1, so 0 must be ruled out before 1 is taken off, or it would wrap.
    const uint32_t word = Block().U32At(at + 60 + 4 * size_t(i));
    // Asking for one byte past the end makes the reader raise its usual corrupt-data error.
    if (word == 0) Block().At(size, 1);  // a null entry: corrupt
    Block().At(word - 1, 16);
    return word - 1;
  }
};

// Level entry 0: false without one. Its fixed part and both tables must lie
// inside its block.
bool ReadLevelRecord(LevelRecordView& out) {
  const void* record = Resource_Entry(ResourceTable::Level, 0);
  if (!record) return false;
  const RecordBlock where = GameResources_BlockOf(record);
  out.block = where.block;
  out.size = where.size;
  out.at = where.block ? static_cast<uint32_t>(static_cast<const uint8_t*>(record) - where.block) : 0;
  // The reads below follow the record's layout, so their order and the two skips matter: together
  // they use exactly 60 bytes, the last word being the object count.
  ByteReader r = out.Block().At(out.at, 60);
  out.timeLimit = r.U32();
  out.flags = r.U32();
  out.fogOffsetLimit = r.I32();
  out.countdown = r.I16();
  out.variationMin = r.U8();
  out.variationMax = r.U8();
  out.viewParam = r.I32();
  out.musicTrack = r.I16();
  out.damageDivisor = r.I16();
  out.startKind = r.I32();
  out.lightPeriod = r.I32();
  r.Skip(4);
  out.deathLimit = r.I32();
  r.Skip(8);
  out.lightCount = r.U32();
  out.lightSteps = r.U32();
  out.objectCount = r.U32();
  // Only the table's extent is checked here; the entry each word points to is checked in
  // ObjectEntry when it is used.
  out.Block().At(out.at + 60, 4 * size_t(out.objectCount));
  if (out.lightSteps) out.Block().At(out.lightSteps - 1, 2 * size_t(out.lightCount));
  return true;
}

// For callers that cannot go on without a record: a missing one raises kLevelRecordMissing, where
// ReadLevelRecord just returns false.
LevelRecordView RequireLevelRecord() {
  LevelRecordView view{};
  if (!ReadLevelRecord(view)) Status_Throw(Status_Make(kLevelRecordMissing));
  return view;
}

// A missing shade leaves the destination as it was.
void CopyShade(uint8_t out[4], int16_t id) {
  if (const void* shade = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(out, shade, 4);
}

// The caller must have checked that i is 0..127. Number 70, for example, is bit 6 of word 2.
bool Bit(const uint32_t set[4], int32_t i) { return (set[i / 32] >> (i % 32)) & 1; }

// Writes the lowest byte first whatever the machine's own order, so the saved block has one fixed
// layout.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Makes level object entry i of the record.
GameObject* CreateEntry(const LevelRecordView& record, uint32_t i, uint32_t mode, ObjectHandle handle,
                        bool copy = false) {
  const uint32_t at = record.ObjectEntry(i);
  ByteReader o = record.Block().At(at, 16);
  const uint32_t id = o.U32();
  const int16_t x = o.I16(), height = o.I16(), z = o.I16();
  const int16_t w10 = o.I16(), w12 = o.I16(), w14 = o.I16();
  // The entry's height is measured from the ground, so the landscape and its height shift must be
  // ready before an entry is made.
  const int16_t position[3] = {x, static_cast<int16_t>(height + Landscape_GetHeight(Landscape_CurrentMap(), x, z)), z};
  // The factory takes the angles in another order than the entry stores them: the word at byte 14
  // comes first, then those at 10 and 12.
  const int16_t angles[3] = {w14, w10, w12};
  // What follows the 16-byte head is handed over as a pointer into the loaded block. A copy gets
  // level index -1, so it does not pass for entry i.
  return ObjectFactory_Create(static_cast<int16_t>(id), record.block + at + 16, position, angles,
                              copy ? int16_t{-1} : static_cast<int16_t>(i), mode, handle);
}

// Calls Activate of every object of the list without the activated flag;
// a call that changes the list around the walk starts it again.
void ActivateList(ObjectList& list, ObjectListNode GameObject::*node) {
  for (bool restart = true; restart;) {
    restart = false;
    for (ObjectListNode* n = list.First(); n;) {
      // Taken before Activate so that the test below can tell whether the list changed behind this
      // node.
      ObjectListNode* next = ObjectList_Next(n);
      auto* object = static_cast<GameObject*>(n->owner);
      if (!(object->flags & kFlagActivated)) {
        object->Activate();
        // After such a change the saved next node may no longer be valid. Starting over passes by
        // the objects already flagged as activated. Both tests read the object again, so Activate
        // may unlink it but must not free it.
        if (ObjectList_Next(n) != next || !(&(object->*node))->Linked()) {
          restart = true;
          break;
        }
      }
      n = next;
    }
  }
}

// Unsigned, so that the remainders taken in Tick cannot be negative.
uint32_t Rand() { return static_cast<uint32_t>(FixMath_Random()); }

}  // namespace

// ---------------------------------------------------------------------------
// Life and selection

LevelController::LevelController() {
  stats = new MissionStats;
  stats->Reset();
  SelectLevel(22, true);
  Game_SetCurrentShade(LevelShade);
}

LevelController::~LevelController() {
  StopLevel();
  delete stats;
}

// loadedLevel stays as it is until StartLevel. World::StartSavedGame passes the level already
// requested with full false, which empties the sets but keeps the play time.
void LevelController::SelectLevel(uint32_t level, bool full) {
  requestedLevel = level;
  entryPoint = 0;
  std::memset(levelFlags, 0, sizeof(levelFlags));
  std::memset(pickupSets, 0, sizeof(pickupSets));
  std::memset(destroyedSets, 0, sizeof(destroyedSets));
  if (full) playTime = 0;
}

bool LevelController::CompleteLevel(GameObject* exiting, uint32_t nextLevel, int32_t entry) {
  PlayerController* player = Player_GetLocal();
  // With an exiting object, the player must be the one controlling it. Without one the local
  // player is used, and the level is completed even if there is none.
  if (exiting) {
    DynamicObject* d = exiting->AsDynamic();
    player = d ? Player_FindByObject(d->handle) : nullptr;
    if (!player) {
      exiting->Kill();
      return false;
    }
  }
  levelFlags[Row(loadedLevel)] |= 1;
  requestedLevel = nextLevel;
  // Callers count entry points from 1 and the field counts from 0, so entry 1 is stored as 0. An
  // entry of 0 would wrap to 65535.
  entryPoint = static_cast<uint16_t>(entry - 1);
  if (player) player->ClearTrackedPosition();
  return true;
}

// ---------------------------------------------------------------------------
// Level start, tick and end

void LevelController::StartLevel() {
  startPositionStored = 0;
  // This concerns the level being left, so it must come before loadedLevel is replaced: flag value
  // 2 adds flag value 4. The arenas' shared row is left out.
  if ((levelFlags[Row(loadedLevel)] & 2) && loadedLevel < kCampaignLevels) levelFlags[loadedLevel] |= 4;
  levelMilliseconds = 0;
  loadedLevel = requestedLevel;

  World* world = CurrentWorld;
  if (world) world->PauseMusic();
  if (LevelLoading.begin) LevelLoading.begin();
  File_SetProgressCallback(LevelLoading.progress);
  // The error is held back until the progress callback is removed; raised at once, it would leave
  // the callback installed after a failed load.
  const Status loading = Catch_Try([this] {
    Preload_LoadOverlay(48);
    // A level's overlay number is the level plus 10, as in Level_IsInData: level 22 uses overlay
    // 32.
    Preload_LoadOverlay(static_cast<int32_t>(loadedLevel) + 10);
    if (DemoMode && LevelLoading.attractFades) LevelLoading.attractFades();
  });
  File_SetProgressCallback(nullptr);
  Status_Throw(loading);

  // Read only now, because entry 0 of the Level table has to come from the overlays just loaded.
  const LevelRecordView record = RequireLevelRecord();
  startKindOverride = 0;
  side18Cleared = 0;
  timedOut = 0;
  countdown = record.countdown;
  if (world) world->visionWanted = 0;
  if (record.flags & kFlagClockStopped) clockRunning = 0;
  levelClock = 0;

  // The height shift scales the map's signed height bytes: a byte of 10 is 160 units with fine
  // heights and 320 without. The two shifts add up to 13 in both cases. They must be set before
  // objects are placed on the ground.
  if (record.flags & kFlagFineHeights) {
    LandscapeHeightShift = 4;
    LandscapeWaterShift = 9;
  } else {
    LandscapeHeightShift = 5;
    LandscapeWaterShift = 8;
  }
  if (record.flags & kFlagCoarseCells) Landscape_SetDetail(0);

  CopyShade(LevelShade, 55);
  Game_SetCurrentShade(LevelShade);
  // fogEnd carries over from the level before, as Tick last left it, so the record's offset is
  // held to three quarters of it: at 10240 the offset is at most 7680.
  fogOffset = std::min(record.fogOffsetLimit, fogEnd * 3 / 4);

  Landscape_InitLighting();
  Landscape_PrepareLevel();
  delete radarMap;
  radarMap = new RadarMap((record.flags & kFlagRadarWater) != 0);

  PickupCounter = 0;
  ObjectManager* objects = world ? &world->objects : nullptr;
  if (objects) objects->DeleteAll();
  LevelWorkersActive = 1;
  // The destroyed sets are kept by registry index, so numbering starts again at 0 before the
  // entries are made.
  registryCounter = 0;

  // An error in this block does not stop the level start: the objects made so far stay, the
  // remaining steps of the block are skipped, and the player is still set up below.
  const Status made = Catch_Try([&] {
    for (uint32_t i = 0; i < record.objectCount; ++i) {
      GameObject* object = CreateEntry(record, i, kCreateLocal, NoObjectHandle);
      if (!object) continue;
      DynamicObject* d = object->AsDynamic();
      if (d && !NetSessionActive) d->AssignRegistryIndex();
      if (d && DemoMode && d->AsMobileObject()) d->AsMobileObject()->Wake();
    }
    PathNode_BuildGroups();
    // While this is set, an unforced MarkDestroyed or ClearDestroyed does nothing, so objects
    // purged here do not alter the level's destroyed set that way.
    tearingDown = 1;
    if (objects) objects->PurgeDying();
    tearingDown = 0;
    if (objects) {
      // Activation waits until the entries and path groups exist, so an object's Activate can find
      // others that come later in the record.
      ActivateList(*objects->currentDraw, &GameObject::drawNode);
      ActivateList(objects->parked, &GameObject::parkNode);
    }
  });
  // Repeated because an error during the purge skips the reset inside the block, and the destroyed
  // set would then stay locked.
  tearingDown = 0;
  Status_Release(made);

  if (PlayerController* player = Player_GetLocal()) {
    player->ResetForLevel();
    const int32_t gameType = Settings_Word(kSettingGameType);
    // In a session of game type 0 or 4 the local player begins with the camera and not with a
    // spawn.
    if (NetSessionActive && (gameType == 0 || gameType == 4) && objects)
      player->TakeControlOf(objects->camera);
    else
      player->Spawn(1);
  }

  // The scale is 1/256 units: a divisor outside 1..65535 keeps 1:1.
  const int32_t divisor = record.damageDivisor;
  // A divisor of 256 gives 256 and one of 512 gives 128. A divisor of 1 would give 65536, too
  // large for the 16-bit field, so values below 2 take the plain 256.
  damageScale = divisor >= 2 ? static_cast<uint16_t>(65536 / divisor) : 256;
  stats->Reset();
  levelRunning = 1;
}

// May run again on a level already stopped, as the destructor does after World::EndLevel; the
// radar map is cleared to null for that reason.
void LevelController::StopLevel() {
  if (radarMap) {
    radarMap->ClearLinks();
    delete radarMap;
    radarMap = nullptr;
  }
  levelRunning = 0;
  // A failure to stop the landscape is dropped so that the rest of the teardown still happens.
  Status_Release(Landscape_StopLevel());
  if (PlayerController* player = Player_GetLocal()) {
    DynamicObject* current = player->GetCurrentObject();
    // The vehicle has to be remembered before DeleteAll below removes it.
    if (current && current->AsPlayerVehicle()) player->RememberVehicle();
    player->panels.CloseAll();
  }
  // The objects belong to the current world, so a controller that is not that world's own leaves
  // them alone.
  if (CurrentWorld && &CurrentWorld->level == this) CurrentWorld->objects.DeleteAll();
  // A one-shot sound lives until the next view is drawn, and nothing owns
  // it: it goes with the level, whose sound records the next overlay load
  // may free first.
  SoundEffect_DestroyOneShots();
}

void LevelController::Tick(int32_t step) {
  const LevelRecordView record = RequireLevelRecord();
  // step is in microseconds and the division drops the rest: a step of 16667 counts as 16 ms.
  const int32_t ms = step / 1000;
  levelMilliseconds += static_cast<uint32_t>(ms);

  // Zero means that no countdown is running.
  if (countdown != 0) {
    PlayerController* player = Player_GetLocal();
    DynamicObject* current = player ? player->GetCurrentObject() : nullptr;
    if (countdown > step) {
      countdown -= step;
      if (countdownEffects && countdown < 5000000 && current) {
        // The chance of a burst rises over the last five seconds: 1 in 4 per tick from 4 seconds
        // up, 1 in 3 from 2 seconds up, then 1 in 2.
        const uint32_t odds = static_cast<uint32_t>(countdown / 2000000 + 2);
        if (Rand() % odds == 0) {
          // Spreads the burst from 400 below to 399 above the object's x and z, and 0 to 399 above
          // its y.
          const int16_t at[3] = {static_cast<int16_t>(current->position.x + static_cast<int32_t>(Rand() % 800) - 400),
                                 static_cast<int16_t>(current->position.y + static_cast<int32_t>(Rand() % 400)),
                                 static_cast<int16_t>(current->position.z + static_cast<int32_t>(Rand() % 800) - 400)};
          ObjectFactory_Create(55, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
          const ParticleBurstRecord burst{4, {at[0], at[1], at[2]}, 20, 1, 1, 1, 8, 0};
          Particle_BurstFromRecord(burst);
          // A second draw at the same odds, so only some of the bursts flash.
          if (Rand() % odds == 0 && CurrentWorld) CurrentWorld->FlashNear(nullptr, 0, 40);
        }
      }
    } else {
      countdown = 0;
      if (countdownEffects) {
        // With effects on, the countdown runs out twice. The first time destroys the player's
        // vehicle and allows three more seconds; the second sets timedOut and asks for the same
        // level again from its first entry point.
        if (!countdownSecondStage) {
          countdownSecondStage = 1;
          if (current && current->AsPlayerVehicle()) current->Destroy();
          countdown = 3000000;
        } else {
          countdownSecondStage = 0;
          timedOut = 1;
          if (CurrentWorld) CurrentWorld->CompleteLevel(loadedLevel, 1, nullptr);
        }
      }
    }
  }

  if (clockRunning) levelClock += ms;

  // Light colour between the steps; a period or count below 1 counts as 1.
  const int64_t period = std::max<int64_t>(record.lightPeriod, 1) * 1000;
  const int64_t count = std::max<uint32_t>(record.lightCount, 1);
  const int64_t clock = std::max(levelClock, 0);
  // Step i blends toward step j. With a light period of 60 and 4 steps, a clock of 90000 ms lies
  // between steps 1 and 2. In the last step i and j are equal, so the colour holds.
  const int64_t i = std::min<int64_t>(clock / period, count - 1);
  const int64_t j = std::min<int64_t>(i + 1, count - 1);
  const void* a = Resource_Entry(ResourceTable::Shade, record.LightStep(static_cast<uint32_t>(i)));
  const void* b = Resource_Entry(ResourceTable::Shade, record.LightStep(static_cast<uint32_t>(j)));
  if (a && b) {
    const auto* pa = static_cast<const uint8_t*>(a);
    const auto* pb = static_cast<const uint8_t*>(b);
    // The blend writes only the first three bytes; once the last step is over, the shade is copied
    // with its fourth byte too.
    if (clock < period * count) {
      // Capped so that the last colour of a step is B, not past it.
      const int64_t t = std::min<int64_t>(((clock % period) << 7) / std::max<int64_t>(period >> 8, 1), 32767);
      // t is a fraction of 32768. Halfway through a 60000 ms step it is (30000 << 7) / 234 =
      // 16410, which takes a channel going from 100 to 200 to 150.
      for (int k = 0; k < 3; ++k) LevelShade[k] = static_cast<uint8_t>(pa[k] + (((pb[k] - pa[k]) * t) >> 15));
    } else {
      std::memcpy(LevelShade, pb, 4);
    }
  }
  // Comes after the blend so as to replace its result. The blend starts from the step shades and
  // not from LevelShade, so the green does not build up from tick to tick.
  if (CurrentWorld && CurrentWorld->visionActive) {
    LevelShade[0] = 0;
    LevelShade[1] = 127;
    LevelShade[2] = 0;
  }
  Game_SetCurrentShade(LevelShade);

  // The adaptive view distance follows the frame rate.
  const int32_t f = SlowdownFactor;
  // World::Tick sets SlowdownFactor before calling here: 65536 for short frames, falling to 0 for
  // long ones. The turning point 53248 matches an average frame of 46752 microseconds, about 21
  // frames a second.
  if (f < 53248) {
    // At most 208 units a tick, reached when the factor is 0.
    const int32_t shrink = static_cast<int16_t>((((53248 - f) / 2) << 8) >> 15);
    // The two floors keep the view at 5120 or more and its end at least 256 beyond the fog offset.
    fogEnd = std::max({fogEnd - shrink, 5120, fogOffset + 256});
  } else {
    // Growth is gentler than shrinking, at most 96 units a tick for a factor of 65536.
    const int32_t grow = static_cast<int16_t>(((f - 53248) << 8) >> 15);
    fogEnd = std::min(fogEnd + grow, 12544);
  }

  Pickup_AdvanceSpin(step);
  if (radarMap) radarMap->RunDown(static_cast<uint32_t>(step / 200));
}

// ---------------------------------------------------------------------------
// Objects, start points

GameObject* LevelController::CreateLevelObject(int32_t index, ObjectHandle handle) {
  // An overlay that cannot be loaded leaves whatever record is resident.
  Status_Release(Catch_Try([this] { Preload_LoadOverlay(static_cast<int32_t>(loadedLevel) + 10); }));
  // Assigned only after CreateEntry returns, so an error on the way leaves null as the result.
  GameObject* made = nullptr;
  // A damaged record makes nothing.
  Status_Release(Catch_Try([&] {
    LevelRecordView record{};
    if (!ReadLevelRecord(record) || index < 0 || static_cast<uint32_t>(index) >= record.objectCount) return;
    made = CreateEntry(record, static_cast<uint32_t>(index), handle == NoObjectHandle ? kCreateLocal : kCreateGhost,
                       handle);
  }));
  return made;
}

GameObject* LevelController::CopyLevelObject(int32_t index) {
  GameObject* made = nullptr;
  Status_Release(Catch_Try([&] {
    // Loads no overlay first, unlike CreateLevelObject, so the index refers to whatever record is
    // resident.
    LevelRecordView record{};
    if (!ReadLevelRecord(record) || index < 0 || static_cast<uint32_t>(index) >= record.objectCount) return;
    made = CreateEntry(record, static_cast<uint32_t>(index), kCreateLocal, NoObjectHandle, true);
  }));
  return made;
}

namespace {
// The entry point's start record, falling back to entry 0's.
const uint8_t* StartRecord(uint16_t entry, uint32_t plus) {
  // Positions come in pairs: entry 3 has its place at index 6 and its heading at 7. Each half
  // falls back on its own, to index 0 or 1.
  if (const void* p = Resource_Entry(ResourceTable::Position, static_cast<int32_t>(2u * entry + plus)))
    return static_cast<const uint8_t*>(p);
  return static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Position, static_cast<int32_t>(plus)));
}
int16_t I16At(const uint8_t* p, int at) { return static_cast<int16_t>(p[at] | (p[at + 1] << 8)); }
}  // namespace

void LevelController::GetStartPosition(ShortVector& out) const {
  // A stored position replaces only x and z; the height is worked out from the ground below in
  // each case.
  if (startPositionStored) {
    out.x = storedStartPosition.x;
    out.z = storedStartPosition.z;
  } else if (const uint8_t* p = StartRecord(entryPoint, 0)) {
    out.x = I16At(p, 0);
    out.z = I16At(p, 2);
  } else {
    out.x = out.z = 0;
  }
  int32_t ground = 0;
  if (const uint8_t* map = Landscape_CurrentMap()) {
    const uint16_t cell = LandscapeMap_Cell(map, out.x, out.z);
    // The cell's low byte is a signed height: -10 with a shift of 5 gives -320, and the start is
    // then 60 above that, at -260.
    ground = static_cast<int32_t>(static_cast<int8_t>(cell & 0xFF)) * (1 << LandscapeHeightShift);
  }
  out.y = static_cast<int16_t>(ground + 60);
}

void LevelController::GetStartHeading(ShortVector& out) const {
  const uint8_t* p = StartRecord(entryPoint, 1);
  const int32_t degrees = p ? I16At(p, 0) : 0;
  // Turns degrees into 65536ths of a full turn: 90 becomes 16384, and 270 becomes 49152, which
  // reads as -16384 in 16 bits. The product of a 16-bit degree value still fits in 32 bits.
  out = {0, static_cast<int16_t>(degrees * 65536 / 360), 0};
}

int32_t LevelController::GetStartKind() const {
  // Zero means no override; StartLevel clears it, so it has to be set again for each level.
  if (startKindOverride) return startKindOverride;
  return RequireLevelRecord().startKind;
}

// ---------------------------------------------------------------------------
// Pickup and destroyed sets

bool LevelController::IsPickupTaken(int32_t id) const {
  return id >= 0 && id < 128 && Bit(pickupSets[Row(loadedLevel)], id);
}
void LevelController::MarkPickupTaken(int32_t id) {
  if (id >= 0 && id < 128) pickupSets[Row(loadedLevel)][id / 32] |= 1u << (id % 32);
}
void LevelController::ClearPickupTaken(int32_t id) {
  if (id >= 0 && id < 128) pickupSets[Row(loadedLevel)][id / 32] &= ~(1u << (id % 32));
}

int32_t LevelController::GetPickupSet(const uint32_t** out) const {
  *out = pickupSets[Row(loadedLevel)];
  return 16;
}

void LevelController::ImportPickupSet(const void* words, int32_t bytes) {
  if (bytes > 16) {
    Game_ErrorBox("Too much PU information", nullptr);
    bytes = 16;
  }
  // A shorter set overwrites only its first bytes and leaves the rest of the row as it was.
  if (bytes > 0) std::memcpy(pickupSets[Row(loadedLevel)], words, static_cast<size_t>(bytes));
}

bool LevelController::IsDestroyed(int32_t index) const {
  return index >= 0 && index < 128 && Bit(destroyedSets[Row(loadedLevel)], index);
}
void LevelController::MarkDestroyed(int32_t index, bool force) {
  if ((tearingDown && !force) || index < 0 || index >= 128) return;
  destroyedSets[Row(loadedLevel)][index / 32] |= 1u << (index % 32);
}
void LevelController::ClearDestroyed(int32_t index, bool force) {
  if ((tearingDown && !force) || index < 0 || index >= 128) return;
  destroyedSets[Row(loadedLevel)][index / 32] &= ~(1u << (index % 32));
}

// ---------------------------------------------------------------------------
// The saved block

bool LevelController::Save(uint8_t* buffer, uint32_t& offset, uint32_t room) {
  // On too little room nothing is written and offset becomes the size needed, not an advanced
  // position. room counts the bytes from offset on.
  if (room < kLevelStateBytes) {
    offset = kLevelStateBytes;
    return false;
  }
  uint8_t* p = buffer + offset;
  PutU32(p, requestedLevel);
  PutU32(p + 4, playTime);
  // Offsets: 8 bytes of header, 25 rows of 16 bytes for pickups up to 408, the same for destroyed
  // objects up to 808, 25 flag words up to 908, then the 2-byte entry point, 910 in all. The
  // arenas' row is left out.
  for (int l = 0; l < kCampaignLevels; ++l)
    for (int w = 0; w < 4; ++w) {
      PutU32(p + 8 + 16 * l + 4 * w, pickupSets[l][w]);
      PutU32(p + 408 + 16 * l + 4 * w, destroyedSets[l][w]);
    }
  for (int l = 0; l < kCampaignLevels; ++l) PutU32(p + 808 + 4 * l, levelFlags[l]);
  p[908] = static_cast<uint8_t>(entryPoint);
  p[909] = static_cast<uint8_t>(entryPoint >> 8);
  offset += kLevelStateBytes;
  return true;
}

bool LevelController::Load(const uint8_t* buffer, uint32_t& offset, uint32_t room) {
  // Refused before a field is touched, so the present state and offset both stay.
  if (room < kLevelStateBytes) return false;
  ByteReader in(buffer + offset, kLevelStateBytes, kDataCorrupt, "Saved level state");
  requestedLevel = in.U32();
  playTime = in.U32();
  // The reads follow Save's layout, with the pickup rows complete before the destroyed rows begin.
  // loadedLevel is not part of the block.
  for (int l = 0; l < kCampaignLevels; ++l)
    for (uint32_t& w : pickupSets[l]) w = in.U32();
  for (int l = 0; l < kCampaignLevels; ++l)
    for (uint32_t& w : destroyedSets[l]) w = in.U32();
  for (int l = 0; l < kCampaignLevels; ++l) levelFlags[l] = in.U32();
  entryPoint = in.U16();
  offset += kLevelStateBytes;
  return true;
}

// ---------------------------------------------------------------------------
// Record accessors

uint32_t Level_GetTimeLeft() {
  LevelRecordView record{};
  // No record, no limit and a limit used up all give 0, so a caller cannot tell them apart by the
  // result.
  if (!ReadLevelRecord(record) || record.timeLimit == 0) return 0;
  // A tick counts as 20 ms, so 300 ticks use 6000 ms and a limit of 10000 leaves 4000. The product
  // is taken in 64 bits because it could outgrow 32.
  const uint64_t used = uint64_t(GameClock.ticks) * 20;
  return used >= record.timeLimit ? 0 : static_cast<uint32_t>(record.timeLimit - used);
}

void Level_GetVariationRange(int32_t& minimum, int32_t& maximum) {
  const LevelRecordView record = RequireLevelRecord();
  minimum = record.variationMin;
  maximum = record.variationMax;
}

int32_t Level_GetMusicTrack() { return RequireLevelRecord().musicTrack; }
int32_t Level_GetViewParam() { return RequireLevelRecord().viewParam; }
// With several bits given, one of them being set is enough.
bool Level_HasFlag(uint32_t bits) { return (RequireLevelRecord().flags & bits) != 0; }
int32_t Level_GetDeathLimit() { return RequireLevelRecord().deathLimit; }

bool Level_HasRecord() {
  LevelRecordView view{};
  return ReadLevelRecord(view);
}

bool Level_IsInData(uint32_t level) {
  if (!OverlayIndex) return true;
  // Tested before the conversion to a signed number, so a huge level cannot turn into a negative
  // index.
  if (level > static_cast<uint32_t>(kLastArenaLevel)) return false;
  const auto id = static_cast<int32_t>(level) + 10;
  return id < OverlayCount && OverlayIndex[id];
}

void Level_ResetClock() {
  GameClock_Reset();
  // Called only for its error when no record is loaded; the clock has already been reset by then.
  RequireLevelRecord();
}
