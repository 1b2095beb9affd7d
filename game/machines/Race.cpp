/*
 * Runs a lap race over numbered course markers, with gates against wrong-way driving and
 * checkpoints that chime. In a network session the host's RaceManager::Update moves every racer
 * through the markers in CourseMarkerList, turns laps, last marker and distance into one progress
 * key, and ranks by it. startState is both phase and countdown: kRaceWaiting holds the race, lower
 * values run down, and 0 is the race itself. On each machine the same Update either holds the
 * local vehicle on the grid or watches for recovery, as its record's racing flag says. Gates and
 * checkpoints look only at the local player's vehicle.
 */
#include "game/machines/Race.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/landscape/Landscape.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/resources/GameResources.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"

constinit RaceManager* CurrentRaceManager = nullptr;
constinit uint32_t RaceClock = 0;
constinit ObjectList CourseMarkerList;

namespace {

constexpr uint32_t kRaceTick = 50000;         // µs of one race tick
constexpr uint32_t kRecoveryAfter = 1750001;  // µs off course before the recovery
constexpr int32_t kFarAway = 32767;

ShortVector Difference(const ShortVector& a, const ShortVector& b) {
  return {Wrap16(a.x - b.x), Wrap16(a.y - b.y), Wrap16(a.z - b.z)};
}

int32_t Length(const ShortVector& d) {
  // The sum of three squared 16-bit offsets can reach about 3.2 billion, too much for 32 signed
  // bits; its root fits easily.
  const int64_t sum = int64_t(d.x) * d.x + int64_t(d.y) * d.y + int64_t(d.z) * d.z;
  return static_cast<int32_t>(std::sqrt(static_cast<double>(sum)));
}

float Dot(const FloatVector& a, const FloatVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The race times stop at 65535 ticks of 50 ms, about 54 minutes, rather than starting again from 0
// and passing for a record lap.
uint16_t AddSaturated(uint16_t value, uint32_t n) {
  return static_cast<uint16_t>(std::min<uint32_t>(value + n, 65535));
}

// The local player and its own vehicle; the vehicle null when it has none.
ObjectPlayer* LocalPlayer(DynamicObject** vehicle) {
  ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr;
  *vehicle = player && Player_Hooks.vehicleOf ? Player_Hooks.vehicleOf(player) : nullptr;
  return player;
}

// When two markers share an index, the one constructed first answers, as markers are appended to
// the list.
CourseMarker* MarkerWithIndex(uint32_t index) {
  for (ObjectListNode* n = CourseMarkerList.First(); n; n = ObjectList_Next(n)) {
    auto* m = static_cast<CourseMarker*>(n->owner);
    if (m->index == index) return m;
  }
  return nullptr;
}

// A vehicle put back on the course: above the point by height, heading as
// the frame, driving on along it.
void PlaceVehicle(DynamicObject* vehicle, const ShortVector& at, const Matrix& frame, int32_t height) {
  // The height is added along the world's vertical, not the frame's, so a tilted marker doesn't
  // shift the vehicle sideways.
  vehicle->position = {at.x, Wrap16(at.y + height), at.z};
  vehicle->matrix = frame;
  const FloatVector& f = frame.row[2];
  vehicle->velocity = {Float_RoundToShort(f.x * 128), Float_RoundToShort(f.y * 128), Float_RoundToShort(f.z * 128)};
}

void PlayChord(const ShortVector& at, uint32_t a, uint32_t b, uint32_t c) {
  for (const uint32_t pitch : {a, b, c})
    if (Status s = World_PlaySound(2, at, 65536, pitch)) Status_Release(s);
}

}  // namespace

int64_t Race_ProgressKey(uint32_t laps, uint32_t lastMarker, int32_t nearest) {
  // Laps outweigh markers and markers outweigh distance, each in its own bits. One lap, marker 2
  // and 300 to go give 2^40 + 131072 + 65235. At all limits the sum is exactly 2^63 - 1, so the
  // caps can't be widened without overflow.
  const int64_t l = std::min<uint32_t>(laps, (1u << 23) - 1);
  const int64_t m = std::min<uint32_t>(lastMarker, (1u << 24) - 1);
  const int64_t near = std::clamp(nearest, 0, 65535);
  return (l << 40) + (m << 16) - near + 65535;
}

// ---------------------------------------------------------------------------
// The race manager

RaceManager::RaceManager() {
  // Records 1 to 16 belong to the player slots and start on grid places 0 to 15; record 0 has no
  // grid place of its own.
  for (int i = 1; i < 17; ++i) records[i].gridSlot = static_cast<uint8_t>(i - 1);
}

RaceManager::~RaceManager() {
  if (CurrentRaceManager == this) CurrentRaceManager = nullptr;
}

void RaceManager::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  // Placing comes first because the grid points below are built from the manager's position and
  // turn.
  Place(params);
  templateData = data.Here();
  totalLaps = static_cast<int32_t>(data.U32At(4));
  const uint32_t gridWord = data.U32At(12);
  const RecordBlock where = GameResources_BlockOf(templateData);
  const auto* grid = static_cast<const uint8_t*>(RelocatableBlock_Pointer(const_cast<uint8_t*>(where.block), gridWord));
  // The grid word is the byte offset plus 1, so a word of 0 wraps to a huge offset and is refused.
  // The 64 bytes are 16 places of two 16-bit numbers; the remaining size is worked out only after
  // the offset is known to lie in the block, so it can't wrap.
  if (!where.block || !grid || gridWord - 1 > where.size || where.size - (gridWord - 1) < 64)
    data.Fail("the race grid (word %u) lies outside the template's block", gridWord);
  for (int i = 0; i < 16; ++i) {
    const auto x = static_cast<uint16_t>(grid[4 * i] | grid[4 * i + 1] << 8);
    const auto z = static_cast<uint16_t>(grid[4 * i + 2] | grid[4 * i + 3] << 8);
    // Offsets wrap as the world does: 0xFFFF is one place back.
    ShortVector turned;
    TransposeMulShortVector(turned, {Wrap16(int32_t(x) * 220), 0, Wrap16(int32_t(z) * 220)});
    gridPoints[i] = {Wrap16(position.x + turned.x), Wrap16(position.y + turned.y), Wrap16(position.z + turned.z)};
  }
  for (int i = 1; i < 17; ++i) records[i].gridSlot = static_cast<uint8_t>(i - 1);
  // With several managers in a level, the first one loaded stays the current one until it is
  // destroyed.
  if (!CurrentRaceManager) CurrentRaceManager = this;
}

void RaceManager::TrackPlayer(DynamicObject* vehicle) {
  if (!vehicle) return;
  const uint32_t owner = Handle_Owner(vehicle->handle);
  if (owner > 16) return;
  RaceRecord& r = records[owner];
  // Below life state 3 the player is out of the race, but the handle is kept, so that a later
  // vehicle is recognised as a replacement.
  if (vehicle->lifeState < 3) {
    r.raceFlags &= ~kRaceRacing;
    return;
  }
  if (r.vehicle == vehicle->handle) return;
  // Once the countdown or the race is on, a replacement vehicle isn't adopted and the player drops
  // out. While the race waits, or when the record has no vehicle yet, the new one is entered.
  if (startState < kRaceWaiting && r.vehicle != NoObjectHandle) {
    r.raceFlags &= ~kRaceRacing;
    return;
  }
  r.vehicle = vehicle->handle;
}

void RaceManager::ClearRecordFlags() {
  if (startState != 0) return;
  for (int i = 1; i < 17; ++i) records[i].raceFlags = 0;
}

void RaceManager::TickStartState() {
  // At most one press a second counts, even one that changes nothing. The timer runs down in
  // RunHostRace.
  if (pressTimer > 0) return;
  pressTimer = 1000000;
  if (startState == kRaceWaiting) {
    startState = kRaceCountdown;
  } else if (startState == 0) {
    // A race can be called back to waiting only when nobody is racing any more; a press during the
    // countdown does nothing.
    bool anyone = false;
    for (int i = 1; i < 17; ++i) anyone |= (records[i].raceFlags & kRaceRacing) != 0;
    if (!anyone) startState = kRaceWaiting;
  }
}

void RaceManager::Update(uint32_t dt) {
  RaceClock += dt;
  const uint64_t accumulated = uint64_t(static_cast<uint32_t>(tickAccumulator)) + dt;
  // The remainder is carried over, so race time doesn't drift with the frame rate: three updates
  // of 16667 µs give one tick and leave 1 µs.
  const auto raceTicks = static_cast<uint32_t>(accumulated / kRaceTick);
  tickAccumulator = static_cast<int32_t>(accumulated % kRaceTick);
  // The countdown goes in units of 256 µs.
  const uint32_t step = dt >> 8;
  if (NetSessionActive && NetIsHost) {
    RunHostRace(dt, raceTicks);
  } else if (startState != kRaceWaiting) {
    // A machine that isn't the host runs the countdown down by itself, but doesn't leave the
    // waiting phase here.
    startState = static_cast<uint16_t>(step < startState ? startState - step : 0);
  }

  const uint32_t own = NetOwnSlot;
  RaceRecord* mine = own <= 16 ? &records[own] : nullptr;
  DynamicObject* vehicle = nullptr;
  LocalPlayer(&vehicle);
  if (mine && vehicle && vehicle->lifeState == 3) {
    // The racing flag is missing before the start and again after finishing or dropping out, so in
    // all these cases the vehicle is taken to its grid place.
    if (!(mine->raceFlags & kRaceRacing))
      HoldOnGrid(vehicle, dt);
    else
      Recover(dt, vehicle);
  }
  // A reset request counts for this one update, whether or not Recover could use it.
  resetRequest = 0;
}

void RaceManager::RunHostRace(uint32_t dt, uint32_t raceTicks) {
  // dt is capped before the cast so that a huge step can't turn negative and lengthen the wait.
  pressTimer = std::max<int32_t>(pressTimer - static_cast<int32_t>(std::min<uint32_t>(dt, INT32_MAX)), 0);
  if (startState == kRaceWaiting) {
    // Everything of the last race is cleared except the vehicle and the grid slot. The slots still
    // hold the order of the last ranking, which becomes the next starting grid.
    for (RaceRecord& r : records) {
      r.rank = 0;
      r.bestLap = r.lapTime = r.raceTime = 0;
      r.lastMarker = r.nextMarker = 0;
      r.nearest = 0;
      r.laps = 0;
      r.progress = 0;
      r.raceFlags = 0;
    }
    finishers = 0;
    return;
  }
  const uint32_t own = NetOwnSlot;
  const uint32_t step = dt >> 8;
  if (step < startState) {
    startState = static_cast<uint16_t>(startState - step);
    // 390 units are about 0.1 s. In that last stretch the other players are set racing, while the
    // host's own record waits for the countdown to reach 0.
    if (startState < 390) {
      for (uint32_t i = 1; i < 17; ++i) {
        records[i].nextMarker = 1;
        records[i].laps = 0;
        if (i != own) records[i].raceFlags |= kRaceRacing;
      }
    }
  } else if (startState != 0) {
    startState = 0;
    if (own <= 16) records[own].raceFlags |= kRaceRacing;
  }

  for (RaceRecord& r : records) {
    // Reset for idle records too, so that someone not racing counts as far from the next marker.
    r.nearest = kFarAway;
    if (!(r.raceFlags & kRaceRacing)) continue;
    DynamicObject* v = GameObject_FromHandle(r.vehicle);
    if (!v) {
      r.raceFlags &= ~kRaceRacing;
      continue;
    }
    r.lapTime = AddSaturated(r.lapTime, raceTicks);
    r.raceTime = AddSaturated(r.raceTime, raceTicks);
    // nextMarker can change inside this loop, so markers further down the list are already
    // compared with the new one.
    for (ObjectListNode* n = CourseMarkerList.First(); n; n = ObjectList_Next(n)) {
      const auto* m = static_cast<const CourseMarker*>(n->owner);
      const bool through = m->Passes(v->position);
      if (m->index == r.nextMarker) {
        if (!through) {
          r.nearest = std::min(r.nearest, Length(Difference(v->position, m->position)));
          continue;
        }
        r.lastMarker = m->index;
        // laps counts laps begun, so with 3 laps the fourth crossing of marker 1 finishes. The
        // first finisher gets 3 + 17, then 1 more below, making 21; the second gets 20. Both
        // outrank anyone still driving, in order of arrival.
        if (m->index == 1 && r.laps >= static_cast<uint32_t>(std::max(totalLaps, 0))) {
          r.raceFlags &= ~kRaceRacing;
          r.laps += static_cast<uint32_t>(std::max(17 - finishers, 0));
          ++finishers;
        }
        r.nextMarker = m->nextIndex;
        if (m->index == 1) {
          // The first crossing after the start only opens lap 1. No lap lies behind it, so it sets
          // no best time and the lap time runs on.
          if (r.laps != 0) {
            if (r.bestLap == 0 || r.bestLap > r.lapTime) r.bestLap = r.lapTime;
            r.lapTime = 0;
          }
          ++r.laps;
        }
        // The distance measured so far was to the marker just passed and must not count towards
        // the next one.
        r.nearest = kFarAway;
        r.raceFlags &= ~kRaceOffCourse;
      } else if (through) {
        // The marker just before the expected one is still on course: the vehicle may not have
        // left it yet, or may have come back to it. Being in any other marker means a wrong turn.
        if (m->nextIndex == r.nextMarker)
          r.raceFlags &= ~kRaceOffCourse;
        else
          r.raceFlags |= kRaceOffCourse;
      }
    }
  }
  for (RaceRecord& r : records) r.progress = Race_ProgressKey(r.laps, r.lastMarker, r.nearest);
  // The keys of the players are never negative, so record 0 sorts behind them all.
  records[0].progress = INT64_MIN + 1;
  Rank();
}

void RaceManager::Rank() {
  uint8_t order[17];
  for (uint8_t i = 0; i < 17; ++i) order[i] = i;
  // Ties keep the order of the player numbers.
  std::stable_sort(order, order + 17,
                   [this](uint8_t a, uint8_t b) { return records[a].progress > records[b].progress; });
  // Outside the race itself the ranks, grid slots and scores stay as they were, which preserves
  // the finishing order through the next countdown.
  if (startState != 0) return;
  for (uint32_t k = 0; k < 17; ++k) {
    RaceRecord& r = records[order[k]];
    r.rank = static_cast<uint8_t>(k);
    r.gridSlot = static_cast<uint8_t>(std::min<uint32_t>(k, 15));
    // The leader scores 17, the next 16, and so on down to 1.
    if (MpScore_Hooks.setScore) MpScore_Hooks.setScore(order[k], static_cast<uint16_t>(17 - k));
  }
}

void RaceManager::HoldOnGrid(DynamicObject* vehicle, uint32_t dt) {
  const int32_t factors[3] = {5, 7, 9};
  for (int i = 0; i < 3; ++i) {
    // Each axis advances at its own rate by a random amount, so the sway doesn't repeat visibly.
    // The sum below is unsigned because the phase is meant to wrap.
    const int64_t advance = (int64_t(FixMath_Random()) * factors[i] * dt) >> 16;
    wobble[i] = static_cast<int32_t>(static_cast<uint32_t>(wobble[i]) + static_cast<uint32_t>(advance));
  }
  const auto sine = [](int32_t phase) {
    return SineTable_Lookup(static_cast<int32_t>(static_cast<uint16_t>(phase >> 6)));
  };
  // With the sine in 1.15, the shifts leave a sway of up to about 16 forward, 8 up and 4 sideways.
  const float forward = static_cast<float>(sine(wobble[0]) >> 11);
  const float up = static_cast<float>(sine(wobble[1]) >> 12);
  const float side = static_cast<float>(sine(wobble[2]) >> 13);
  const ShortVector& grid = GridPoint(records[std::min<uint32_t>(NetOwnSlot, 16)].gridSlot);
  const FloatVector* rows = matrix.row;
  const auto along = [&](int axis) {
    const float v = (&rows[2].x)[axis] * forward + (&rows[1].x)[axis] * up + (&rows[0].x)[axis] * side;
    return static_cast<int32_t>(v);
  };
  vehicle->position = {Wrap16(grid.x + along(0)), Wrap16(grid.y + along(1)), Wrap16(grid.z + along(2))};
  vehicle->matrix = matrix;
  vehicle->velocity = {0, 0, 0};
  // The repair is 5000 an update, whatever dt is. Adding in 32 bits matters: 63000 + 5000 would
  // wrap a 16-bit value to 2464 before the limit applied.
  if (vehicle->hitPoints < vehicle->maxHitPoints)
    vehicle->hitPoints = static_cast<uint16_t>(std::min<uint32_t>(vehicle->hitPoints + 5000u, vehicle->maxHitPoints));
}

void RaceManager::Recover(uint32_t dt, DynamicObject* vehicle) {
  // The slot indexes the records unchecked here; Update calls this only when it is at most 16.
  RaceRecord& mine = records[NetOwnSlot];
  ObjectPlayer* controller = Player_Hooks.findByObject ? Player_Hooks.findByObject(mine.vehicle) : nullptr;
  if (!controller) return;
  if (Player_Hooks.updateRecoveryTimer)
    Player_Hooks.updateRecoveryTimer(controller, !(mine.raceFlags & kRaceOffCourse));
  uint32_t* timer = Player_Hooks.recoveryTimer ? Player_Hooks.recoveryTimer(controller) : nullptr;
  if (!timer) return;
  // A timer of 0 means no recovery is running. Only then is a reset request honoured, and it goes
  // back to the last marker passed, or to the manager's own place when no marker has that index.
  if (*timer == 0) {
    if (!resetRequest) return;
    if (const CourseMarker* m = MarkerWithIndex(mine.lastMarker))
      PlaceVehicle(vehicle, m->position, m->matrix, 250);
    else
      PlaceVehicle(vehicle, position, matrix, 250);
    return;
  }
  *timer = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(*timer) + dt, UINT32_MAX));
  // At the limit the timer restarts from 1 rather than 0, since 0 would mean not running. If the
  // hook leaves it going, the vehicle is put at the next marker again 1.75 s later.
  if (*timer < kRecoveryAfter) return;
  *timer = 1;
  if (const CourseMarker* m = MarkerWithIndex(mine.nextMarker)) PlaceVehicle(vehicle, m->position, m->matrix, 500);
}

// ---------------------------------------------------------------------------
// Course markers

CourseMarker::CourseMarker() {
  // The node lives inside the marker and points back at it, so the destructor must unlink it
  // before the memory goes.
  markerNode.owner = this;
  CourseMarkerList.Append(&markerNode);
}

CourseMarker::~CourseMarker() { markerNode.Unlink(); }

bool CourseMarker::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 3) return GraphicObject::SetProperty(key, value);
  switch (key) {
    case 3:
      index = value.U32();
      return true;
    case 4:
      nextIndex = value.U32();
      return true;
    case 5:
      halfWidth = static_cast<int32_t>(value.U32() / 2);
      scale = static_cast<uint16_t>(halfWidth);
      return true;
    case 6:
      depth = static_cast<int32_t>(value.U32());
      return true;
    default:
      return false;
  }
}

void CourseMarker::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  // A copy of the reader taken at the start of the record; the offsets below count from there,
  // however far ReadTemplate moves data.
  const ByteReader words = data;
  ReadTemplate(data);
  halfWidth = static_cast<int16_t>(words.U16At(4)) / 2;
  scale = static_cast<uint16_t>(halfWidth);
  depth = static_cast<int16_t>(words.U16At(6));
}

bool CourseMarker::Passes(const ShortVector& point) const {
  ShortVector local;
  matrix.MulShortVector(local, Difference(point, position));
  // Height plays no part, and the plane through the marker's own position is outside. With half
  // width 300 and depth 200, a point at x -299 and z 199 is through, one at z 200 is not.
  return local.z > 0 && local.z < depth && std::abs(int32_t(local.x)) < halfWidth;
}

namespace {

// A world point through the view's fogged world projection (the view
// state's camera).
void ProjectPoint(const RenderView& view, ProjectedPoint& out, int32_t x, int32_t y, int32_t z) {
  out = ProjectedPoint{};
  const PointProjector project =
      view.projection && view.projection->worldFogged ? view.projection->worldFogged : View_ProjectWorldPointFogged;
  project(out, Wrap16(x), Wrap16(y), Wrap16(z));
}

}  // namespace

void CourseMarker::Draw(RenderView& view) {
  if (graphicId != kNoGraphic) GraphicObject::Draw(view);
  // A half width of 0 would make the remainder below divide by zero.
  if (halfWidth <= 0 || !view.drawList) return;
  // The bars take one graphic when the camera looks the same way as the marker and another when it
  // looks against it.
  const int16_t face = Dot(view.camera.matrix.row[2], matrix.row[2]) >= 0 ? 6 : 1;
  const uint8_t* graphic = Game_GetGraphic(face);
  if (!graphic) return;
  const GraphicRecord record{graphic};
  const uint8_t textureIndex = record.TextureIndex(0);
  const uint8_t* map = Landscape_CurrentMap();
  const FloatVector& sideRow = matrix.row[0];
  const int32_t focal = view.projectionScaleX ? view.projectionScaleX : CurrentViewState.projectionScaleX;
  const uint32_t run = RaceClock >> 11;
  for (int32_t k = 0; k < 4; ++k) {
    // Four evenly spaced bars on each side run outwards and start again at the centre. With half
    // width 400 and run 150 they stand at 150, 250, 350 and 50.
    const int32_t s = static_cast<int32_t>((uint32_t(halfWidth * k / 4) + run) % uint32_t(halfWidth));
    for (const int32_t sign : {1, -1}) {
      const float along = static_cast<float>(sign * s);
      const int32_t x = position.x + static_cast<int32_t>(sideRow.x * along);
      const int32_t z = position.z + static_cast<int32_t>(sideRow.z * along);
      const int32_t ground = Landscape_GetHeight(map, Wrap16(x), Wrap16(z));
      const int32_t top = position.y + static_cast<int32_t>(sideRow.y * along) + 100;
      ProjectedPoint foot, head;
      ProjectPoint(view, foot, x, ground - 50, z);
      ProjectPoint(view, head, x, top, z);
      // A bar with either end behind or nearer than 64 is left out whole; this also keeps the
      // division by depth below away from zero.
      if (foot.depth < 64 || head.depth < 64 || ((foot.zone | head.zone) & kZoneBehind)) continue;
      const auto halfBar = [&](int32_t d) {
        return static_cast<int32_t>(std::min<int64_t>(int64_t(150) * focal / d + 1, 150)) / 2;
      };
      // The width shrinks with distance: focal 256 at depth 512 gives 76, so a half of 38. It is
      // capped at 75 and never falls below 1, which keeps far bars visible.
      const int32_t wf = std::max(halfBar(foot.depth), 1), wh = std::max(halfBar(head.depth), 1);
      const bool fogged = foot.depth >= view.fogStart || head.depth >= view.fogStart;
      const int kind = fogged ? kPrimTexFog : kPrimTex;
      PrimitiveRecordWriter quad(kind, 4);
      quad.Vertex(0, Wrap16(head.x - wh), head.y, head.depth)
          .Vertex(1, Wrap16(head.x + wh), head.y, head.depth)
          .Vertex(2, Wrap16(foot.x + wf), foot.y, foot.depth)
          .Vertex(3, Wrap16(foot.x - wf), foot.y, foot.depth);
      quad.Graphic(graphic);
      if (fogged) {
        quad.FogColour(view.fogColour);
        for (int c = 0; c < 4; ++c) quad.FogAmount(c, c < 2 ? head.fog : foot.fog);
      }
      int32_t key = std::max(foot.depth, head.depth);
      // With a depth buffer the drawing order needn't follow distance, so quads are grouped by
      // texture instead.
      if (view.drawList->IsZBufferEnabled()) key = Texture_SortKey(Texture_StableId(face, textureIndex));
      // Space in the draw list is asked for in units of 16 bytes, rounded up, so a record of 40
      // bytes takes 3.
      void* payload =
          view.drawList->Add(key, Renderer::SlotOperation(kSlotFirstQuad + kind), 0, 0, 0, (quad.Size() + 15) / 16);
      std::memcpy(payload, quad.Record(), (quad.Size() + 15) / 16 * 16);
    }
  }
}

// ---------------------------------------------------------------------------
// Direction gates

bool DirectionGate::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 3) return GraphicObject::SetProperty(key, value);
  if (key == 3) {
    halfWidth = static_cast<int32_t>(value.U32() / 2);
    return true;
  }
  if (key == 4) {
    halfDepth = static_cast<int32_t>(value.U32() / 2);
    return true;
  }
  return false;
}

void DirectionGate::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  const ByteReader words = data;
  ReadTemplate(data);
  halfWidth = static_cast<int16_t>(words.U16At(4)) / 2;
  halfDepth = static_cast<int16_t>(words.U16At(6)) / 2;
}

void DirectionGate::Update(uint32_t) {
  DynamicObject* vehicle = nullptr;
  ObjectPlayer* player = LocalPlayer(&vehicle);
  if (!player || !vehicle || vehicle->lifeState != 3) return;
  ShortVector local;
  matrix.MulShortVector(local, Difference(vehicle->position, position));
  // The gate is a box around its position, open in height, so flying over it counts too.
  if (std::abs(int32_t(local.x)) >= halfWidth || std::abs(int32_t(local.z)) >= halfDepth) return;
  // A negative product means the vehicle faces against the gate's direction; driving exactly
  // across it is let through. The hook is called on each update for as long as the vehicle stays
  // in the box facing that way.
  if (Dot(vehicle->matrix.row[2], matrix.row[2]) >= 0) return;
  ObjectPlayer* controller = Player_Hooks.findByObject ? Player_Hooks.findByObject(vehicle->handle) : nullptr;
  if (!controller) controller = player;
  if (Player_Hooks.startGateTimer) Player_Hooks.startGateTimer(controller);
}

// ---------------------------------------------------------------------------
// Checkpoints

int16_t Checkpoint::GetAttribute(uint32_t channel) { return channel == 1 ? static_cast<int16_t>(chime) : 0; }

void Checkpoint::Update(uint32_t dt) {
  // Handled before the player is looked up, so a chord already begun gets its answer even if the
  // player goes. chime grows by a quarter of dt: from 1, updates of 20000 µs reach the limit at
  // the fourteenth, 0.28 s later.
  if (chime != 0) {
    const uint32_t next = uint32_t(chime) + (dt >> 2);
    if (next >= 65535) {
      PlayChord(position, 32768, 49152, 65536);
      chime = 0;
    } else {
      chime = static_cast<uint16_t>(next);
    }
  }
  DynamicObject* vehicle = nullptr;
  ObjectPlayer* player = LocalPlayer(&vehicle);
  if (!player) {
    passed = 0;
    return;
  }
  if (!vehicle || vehicle->lifeState < 3) return;
  const ShortVector d = Difference(vehicle->position, position);
  // Outside this height band nothing changes, so jumping above a passed checkpoint and landing on
  // it again doesn't set it off twice.
  if (d.y < 0 || d.y > 256) return;
  const int64_t horizontal = int64_t(d.x) * d.x + int64_t(d.z) * d.z;
  // 16384 is 128 squared. Leaving that radius within the height band is what arms the checkpoint
  // again.
  if (horizontal >= 16384) {
    passed = 0;
    return;
  }
  if (passed) return;
  passed = 1;
  if (Player_Hooks.updateTrackedPosition) Player_Hooks.updateTrackedPosition(player);
  PlayChord(position, 21845, 32768, 98304);
  // Any value but 0 starts the count to the second chord; a new pass during the count starts it
  // over.
  chime = 1;
}
