// The race game type and the restart points: the race manager, the one
// race controller of a level (its grid, one record per player, laps counted
// through a ring of course markers, the ranking and the score entries, the
// hold on the grid before the start, and vehicles that left the course put
// back on it); the course markers; the direction gates that start a
// player's gate timer against their direction; and the checkpoints that
// refresh the player's restart point. The host of a session runs the race;
// the others take the standings from message 42 (game/multiplayer).
#pragma once

#include <cstdint>

#include "game/base/ObjectList.h"
#include "game/objects/GameObject.h"
#include "game/objects/Objtable.h"

class DynamicObject;

inline constexpr uint32_t kCheckpointType = 58;
inline constexpr uint32_t kRaceManagerType = 70;
inline constexpr uint32_t kDirectionGateType = 71;
inline constexpr uint32_t kCourseMarkerType = 72;

// raceFlags bits.
inline constexpr uint8_t kRaceRacing = 0x01;
inline constexpr uint8_t kRaceOffCourse = 0x02;

// startState while nobody races nor counts down, and its countdown's start
// (units of 256 µs, about 3 s).
inline constexpr uint16_t kRaceWaiting = 65535;
inline constexpr uint16_t kRaceCountdown = 11718;

// One per player number 0..16 (record 0 is never raced).
inline constexpr uint32_t kRaceRecords = 17;
struct RaceRecord {
  uint8_t gridSlot = 0;  // 0..15
  uint8_t rank = 0;      // 0-based, from the last ranking
  uint16_t bestLap = 0;  // race ticks (1/20 s); 0 none
  uint16_t lapTime = 0;
  uint16_t raceTime = 0;
  ObjectHandle vehicle = NoObjectHandle;
  uint32_t lastMarker = 0;
  uint32_t nextMarker = 0;
  int32_t nearest = 32767;  // to the next marker in this update
  uint32_t laps = 0;        // laps started, plus the finishing bonus
  // The ranking key: laps, then the last marker, then nearness to the next.
  // 64 bits, so that neither 128 laps nor a marker index above 255 runs
  // into the next field.
  int64_t progress = 0;
  uint8_t raceFlags = 0;
};

// The ranking key of laps, last marker and the distance to the next marker
// (0..32767): each field saturates rather than run into the one above.
int64_t Race_ProgressKey(uint32_t laps, uint32_t lastMarker, int32_t nearest);

class RaceManager final : public OrientedObject {
 public:
  RaceManager();
  ~RaceManager() override;

  // Places it, keeps the template, reads the laps (u32 word 1) and the grid
  // (u32 word 3: the block offset + 1 of 16 pairs {u16 x, u16 z}, which
  // must lie inside the template's block, else the manager is refused) and
  // becomes the current manager when there is none.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void Update(uint32_t dt) override;

  // The player vehicle's own update reports it here on every machine. The
  // record is the one of the vehicle's owner (owners above 16 are ignored).
  void TrackPlayer(DynamicObject* vehicle);
  // The host's start control: while racing the racers' flags are cleared;
  // then, unless pressed within the last second, waiting starts the
  // countdown and a race nobody races any more goes back to waiting.
  void ClearRecordFlags();
  void TickStartState();

  // The own player (NetOwnSlot) is held on its grid slot.
  const ShortVector& GridPoint(uint32_t slot) const { return gridPoints[slot & 15]; }

  int32_t tickAccumulator = 0;
  RaceRecord records[kRaceRecords];
  uint16_t startState = kRaceWaiting;
  ShortVector gridPoints[16] = {};
  int32_t totalLaps = 2;
  int32_t finishers = 0;
  int32_t wobble[3] = {0, 0, 0};
  // The local player's reset control; cleared by every update.
  uint8_t resetRequest = 0;
  const uint8_t* templateData = nullptr;
  int32_t pressTimer = 0;  // µs before the start control is taken again

 private:
  void RunHostRace(uint32_t dt, uint32_t raceTicks);
  void Rank();
  void HoldOnGrid(DynamicObject* vehicle, uint32_t dt);
  void Recover(uint32_t dt, DynamicObject* vehicle);
};

// The manager whose template was loaded first; null without one.
extern RaceManager* CurrentRaceManager;
inline RaceManager* RaceManager_Get() { return CurrentRaceManager; }
// µs, advanced by every manager update: the markers' bars run with it.
extern uint32_t RaceClock;

class CourseMarker final : public OrientedObject {
 public:
  CourseMarker();
  ~CourseMarker() override;

  bool SetProperty(uint32_t key, ByteReader& value) override;
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Its graphic, then eight upright bars across its width that run along
  // it with the race clock (Graphic 6 seen from behind, 1 from before it).
  void Draw(RenderView& view) override;

  // The gate test of a point: 0 < local z < depth and |local x| < half width.
  bool Passes(const ShortVector& point) const;

  uint32_t index = 0;
  uint32_t nextIndex = 0;
  int32_t halfWidth = 0;
  int32_t depth = 0;
  ObjectListNode markerNode;
};

// Every course marker, in creation order.
extern ObjectList CourseMarkerList;

class DirectionGate final : public OrientedObject {
 public:
  bool SetProperty(uint32_t key, ByteReader& value) override;
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // The local vehicle passing it against its direction starts its
  // player's gate timer.
  void Update(uint32_t dt) override;

  int32_t halfDepth = 512;
  int32_t halfWidth = 128;
};

class Checkpoint final : public OrientedObject {
 public:
  // Channel 1: the chime's phase.
  int16_t GetAttribute(uint32_t channel) override;
  // The local vehicle driving onto it refreshes its player's restart point
  // once and plays a chord, and a second chord as the chime ends; it
  // triggers again after the vehicle has driven off it.
  void Update(uint32_t dt) override;

  uint8_t passed = 0;
  uint16_t chime = 0;
};
