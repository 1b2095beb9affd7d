/*
 * A strike that marks its target with converging trails and then sets off a series of blasts, and
 * a staged variant that wraps it in a longer sequence. TrailStrike::Update counts a timer down and
 * Enter does the work of each state change: aiming, starting the blasts, cleaning up. StagedStrike
 * runs that cycle only in its stage 2; its other stages wait on conditions, animate five channels
 * and raise the water. SharedStageValue is a global handshake that some stages set and others wait
 * for, and StrikeRestartRequest sends the sequence back to stage 1.
 */
#include "game/machines/TrailStrike.h"

#include <algorithm>
#include <new>

#include "game/effects/Trail.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/machines/ClaimableSite.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "kit/core/FixMath.h"

constinit int32_t SharedStageValue = 0;
constinit int32_t StrikeRestartRequest = 0;

const BlastRecord TrailStrikeBlasts[kStrikeBlasts] = {
    {{10000, 9, 0}, 100, 3000, 1000},
    {{20000, 7, 0}, 100, 3000, 2000},
    {{30000, 2, 0}, 100, 3000, 4000},
    {{30000, 9, 0}, 100, 3000, 1000},
};

namespace {

constexpr uint32_t kDescentTime = 3000000, kBlastTime = 2000000, kBlastStep = 500000;
// The integer root of the descent's length: the trails' height falls with
// the root of the time left.
constexpr int64_t kDescentRoot = 1732;
constexpr int32_t kTrailKindStrike = 1;

ShortVector Offset(const ShortVector& from, int32_t x, int32_t y, int32_t z) {
  return {Wrap16(int32_t(from.x) + x), Wrap16(int32_t(from.y) + y), Wrap16(int32_t(from.z) + z)};
}

void MakeAt(int16_t templateId, const ShortVector& at) {
  const int16_t p[3] = {at.x, at.y, at.z};
  ObjectFactory_Create(templateId, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
}

// A value of 0..n - 1 from one draw.
int32_t RandomBelow(int32_t n) { return static_cast<int32_t>((int64_t(FixMath_Random()) * n) >> 16); }

}  // namespace

uint32_t TrailStrike_Duration(uint32_t state) {
  switch (state) {
    case kStrikeStart:
      return 1;
    case kStrikeDescent:
      return kDescentTime;
    default:
      return kBlastTime;
  }
}

TrailStrike::~TrailStrike() { AiTarget_Delete(target); }

// A carried strike still needs its Update, which keeps its timer refilled while held.
bool TrailStrike::UpdateCarried(DynamicObject*, uint32_t dt) {
  Update(dt);
  return true;
}

void TrailStrike::KillTrails() {
  for (ObjectHandle& h : trails) {
    if (Trail* t = Trail_FromHandle(h)) t->Kill();
    h = NoObjectHandle;
  }
}

// Follows the player's vehicle when it is in reach, otherwise settles on the strike's own
// position. The trails come in along the line from vehicle to strike even when the vehicle is out
// of reach, and along x when there is no such line.
void TrailStrike::Aim() {
  AiTarget_Delete(target);
  target = nullptr;
  int32_t dx = 0, dz = 0;
  bool looked = false;
  if (targetPlayer) {
    if (DynamicObject* vehicle = Player_LocalVehicle(); vehicle && vehicle->lifeState == 3) {
      looked = true;
      dx = Wrap16(int32_t(position.x) - vehicle->position.x);
      dz = Wrap16(int32_t(position.z) - vehicle->position.z);
      if (int64_t(dx) * dx + int64_t(dz) * dz < kStrikeReachSquared) {
        target = new (std::nothrow) ObjectAiTarget(vehicle->handle);
        if (target) targetPoint = target->GetPosition();
      }
    }
  }
  if (!target) {
    target = new (std::nothrow) PointAiTarget(position);
    targetPoint = position;
  }
  const int64_t len = FixMath_Sqrt64(static_cast<uint64_t>(int64_t(dx) * dx + int64_t(dz) * dz));
  if (!looked || len == 0) {
    descentOffset = {Wrap16(spread), Wrap16(height), 0};
  } else {
    // Scales the direction to length spread: spread 1000 with dx 300 and dz 400 has len 500 and
    // gives 600 and 800.
    descentOffset = {Wrap16(int64_t(spread) * dx / len), Wrap16(height), Wrap16(int64_t(spread) * dz / len)};
  }
  for (ObjectHandle& h : trails) {
    // Trails of an earlier run are let go, not killed; a slot whose trail can't be created stays
    // empty and is skipped later.
    if (Trail* old = Trail_FromHandle(h)) old->Detach();
    Trail* t = Trail_Create(handle);
    if (t) t->kind = kTrailKindStrike;
    h = t ? t->handle : NoObjectHandle;
  }
}

bool TrailStrike::Blast() {
  if (blastsDone >= kStrikeBlasts) return false;
  World_Services.explode(TrailStrikeBlasts[blastsDone], targetPoint, handle, true);
  ++blastsDone;
  World_Services.flashNear(&position, 3840, 0);
  return true;
}

// Leaving work comes first, while state still names the old state; then the timer is set in full
// and the entry work of the new state runs.
void TrailStrike::Enter(uint32_t next) {
  if (state == kStrikeBlasting && next == kStrikeAfter) {
    MakeAt(kStrikeEndTemplate, targetPoint);
    // Blasts a long step skipped go off together at the end.
    while (blastsDone < kStrikeBlasts) {
      World_Services.explode(TrailStrikeBlasts[blastsDone], targetPoint, handle, true);
      ++blastsDone;
    }
    World_Services.flashNear(&position, 3840, 0);
  }
  state = next;
  timer = TrailStrike_Duration(next);
  switch (next) {
    case kStrikeDescent:
      // Fixed and not controllable from the descent on, until the rest state reverses both flags.
      WriteFlags((flags | kFlagFixed) & ~kFlagControllable);
      Aim();
      break;
    case kStrikeBlasting:
      blastsDone = 0;
      for (ObjectHandle h : trails)
        if (Trail* t = Trail_FromHandle(h)) t->minimumSpeed = 0;
      nextBlast = timer + 1;  // the first blast at once
      break;
    case kStrikeAfter:
      KillTrails();
      AiTarget_Delete(target);
      target = nullptr;
      break;
    case kStrikeRest:
      // Now it may be picked up.
      WriteFlags((flags & ~kFlagFixed) | kFlagControllable);
      break;
    default:
      break;
  }
}

// Steps the cycle when the timer runs out, then acts on the state that holds now, so a state just
// entered gets its first step in the same update.
void TrailStrike::Update(uint32_t dt) {
  const bool held = flags & kFlagUnderControl;
  if (timer < dt) {
    switch (state) {
      case kStrikeDescent:
        Enter(kStrikeBlasting);
        break;
      case kStrikeBlasting:
        Enter(kStrikeAfter);
        break;
      case kStrikeAfter:
        Enter(kStrikeRest);
        break;
      default:
        // From the start or rest state a strike nobody holds begins its descent; a held one goes
        // on resting.
        Enter(held ? kStrikeRest : kStrikeDescent);
        break;
    }
  } else {
    timer -= dt;
  }
  if ((state == kStrikeDescent || state == kStrikeBlasting) && target) {
    if (target->Refresh() < 3) {
      // Gone or dying: the strike lands where it was last seen.
      const ShortVector last = target->GetPosition();
      AiTarget_Delete(target);
      target = new (std::nothrow) PointAiTarget(last);
      // Set directly as well, so the point is right even if the new target could not be allocated.
      targetPoint = last;
    }
    if (target) targetPoint = target->GetPosition();
  }
  const ShortVector& t = targetPoint;
  if (state == kStrikeDescent) {
    // The root makes the fall speed up towards the end: with descentOffset.y at 8000 the trails
    // begin at 8150, are at 4150 with a quarter of the time left and finish at 150.
    const auto k = static_cast<int32_t>(FixMath_Sqrt64(timer) * descentOffset.y / kDescentRoot + 150);
    const auto p = static_cast<int32_t>(int64_t(descentOffset.x) * (timer >> 10) / (kDescentTime >> 10));
    const auto q = static_cast<int32_t>(int64_t(descentOffset.z) * (timer >> 10) / (kDescentTime >> 10));
    // One trail falls straight down the middle; the other four stand a quarter turn apart around
    // it and close in as p and q shrink to 0.
    const ShortVector points[kStrikeTrails] = {Offset(t, 0, k, 0), Offset(t, p, k, q), Offset(t, -p, k, -q),
                                               Offset(t, -q, k, p), Offset(t, q, k, -p)};
    for (int i = 0; i < kStrikeTrails; ++i)
      if (Trail* trail = Trail_FromHandle(trails[i])) trail->AddPoint(dt, points[i]);
  } else if (state == kStrikeBlasting) {
    // Carries on from the descent's final height: 150 at the start, sinking to -30 at the end,
    // with all trails on one point.
    const ShortVector at = Offset(t, 0, static_cast<int32_t>((timer >> 10) * 180 / (kBlastTime >> 10)) - 30, 0);
    for (ObjectHandle h : trails)
      if (Trail* trail = Trail_FromHandle(h)) trail->AddPoint(dt, at);
    // nextBlast begins at 2000001 and drops by 500000 a time, so blasts come at timer values of
    // 2000000, 1500000, 1000000 and 500000 or the first step below. One update sets off at most
    // one; Enter makes up for those missed.
    if (timer < nextBlast) {
      // The last step ends at 0: the timer never falls below it again.
      nextBlast = nextBlast > kBlastStep ? nextBlast - kBlastStep : 0;
      MakeAt(kStrikeBlastTemplate, at);
      Blast();
    }
  } else if (held) {
    // Refilled on each update while held, so after being let go the strike rests its full time
    // before descending.
    timer = TrailStrike_Duration(state);
  }
}

void TrailStrike::DrawPass() {
  const auto rgb = [](int32_t r, int32_t g, int32_t b) {
    // The clamp keeps each colour inside its own byte of the packed value; green and blue pass 127
    // near the end of the blasts.
    const auto c = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 127)); };
    return c(r) | c(g) << 8 | c(b) << 16;
  };
  const auto time = static_cast<int32_t>(timer);
  switch (state) {
    case kStrikeDescent: {
      const int32_t gb = 32 - time / int32_t(kDescentTime >> 5);
      DynamicLight_Add(targetPoint.x, targetPoint.z, 2048 - time / int32_t(kDescentTime >> 11), rgb(0, gb, gb));
      break;
    }
    case kStrikeBlasting: {
      const int32_t r = std::min(64 - time / int32_t(kBlastTime >> 6), 127);
      DynamicLight_Add(targetPoint.x, targetPoint.z, 2048, rgb(r, r + 64, r + 96));
      break;
    }
    case kStrikeAfter: {
      // Fades from 63 to 0; the - 1 keeps the very first value from being 64.
      const int32_t v = (time - 1) / int32_t(kBlastTime >> 6);
      DynamicLight_Add(targetPoint.x, targetPoint.z, time / int32_t(kBlastTime >> 11), rgb(v, v, v));
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The staged strike

namespace {

constexpr uint16_t kChannelFull = 65535, kChannelSettled = 53248;
constexpr uint32_t kChannelTwoFall = 0x100000;
constexpr uint32_t kWaterWait = 5000000, kWaterRise = 45000, kWaterStage = 50000000;

}  // namespace

StagedStrike::StagedStrike() { SharedStageValue = 0; }

StagedStrike::~StagedStrike() { RestoreWater(); }

int16_t StagedStrike::GetAttribute(uint32_t channel) {
  if (channel >= 1 && channel <= 5) return static_cast<int16_t>(channels[channel - 1]);
  return TrailStrike::GetAttribute(channel);
}

void StagedStrike::DrawPass() {
  if (stage == 2) TrailStrike::DrawPass();
}

// Does nothing unless the water was raised, so both stage 8 and the destructor may call it.
void StagedStrike::RestoreWater() {
  if (!waterRaised) return;
  waterRaised = false;
  if (void* map = const_cast<uint8_t*>(Landscape_CurrentMap())) LandscapeMap_SetWaterWord(map, savedWaterWord);
}

void StagedStrike::Sparkle() {
  const int32_t r = FixMath_Random();
  if (r <= 24576) return;
  const int32_t s = scale;
  const int32_t x = RandomBelow(2 * s + 1) - s;
  const int32_t z = RandomBelow(2 * s + 1) - s;
  const auto across = static_cast<int32_t>(FixMath_Sqrt64(static_cast<uint64_t>(int64_t(x) * x + int64_t(z) * z)));
  // Starting points form a cone: with scale 400, a point 50 from the middle starts at height 150
  // and one 200 or more away at 0.
  int32_t y = std::max(0, s / 2 - across);
  int32_t vx, vy, vz;
  int32_t px = x, pz = z;
  // Odd draws scatter in any direction; even ones rise, starting a sixteenth of their velocity
  // along the way.
  if (r & 1) {
    vx = RandomBelow(1200) - 600;
    vy = RandomBelow(1200) - 600;
    vz = RandomBelow(1200) - 600;
  } else {
    vx = RandomBelow(1000) - 500;
    vy = RandomBelow(200) + 600;
    vz = RandomBelow(1000) - 500;
    px += vx / 16;
    pz += vz / 16;
    y += vy / 16;
  }
  const ShortVector velocity{Wrap16(vx), Wrap16(vy), Wrap16(vz)};
  Particle_SpawnExpiring(1, Offset(position, px, y, pz), velocity, handle, 0);
}

// Lets the third and fourth channels fall to the settled value with growing speed, and draws the
// first down along with them.
void StagedStrike::SettleChannels(uint32_t dt) {
  const auto s = static_cast<int64_t>(dt >> 5);
  for (int k = 0; k < 2; ++k) {
    uint16_t& channel = channels[2 + k];
    int32_t& rate = rates[k];
    // The pull weakens as the channel nears its floor; the extra 128 keeps it downward even there,
    // so the channel arrives instead of creeping.
    rate += static_cast<int32_t>(((int64_t(kChannelSettled - int32_t(channel)) / 2 - 128) * s) >> 15);
    const auto step = static_cast<int16_t>(static_cast<uint16_t>((int64_t(rate) * s) >> 15));
    channel = static_cast<uint16_t>(std::clamp<int32_t>(int32_t(channel) + step, kChannelSettled, kChannelFull));
  }
  if (channels[0] != 0) {
    // Full while the mean is 8192 or more above settled, then in proportion: both at 57344 give
    // 4096 above and 32767. At 0 the channel stays 0.
    const int32_t above = (int32_t(channels[2]) + channels[3]) / 2 - kChannelSettled;
    channels[0] = above >= 8192 ? kChannelFull : static_cast<uint16_t>(int32_t(kChannelFull) * above / 8192);
  }
}

// The switch works on the stage held at entry, and a change takes effect only at the end, where
// stageTime restarts. A restart therefore still runs the old stage's case once.
void StagedStrike::Update(uint32_t dt) {
  stageTime += dt;
  uint32_t next = stage;
  if (StrikeRestartRequest) {
    next = 1;
    std::fill(std::begin(channels), std::end(channels), kChannelFull);
    targetPlayer = 0;
    StrikeRestartRequest = 0;
    rates[0] = rates[1] = 0;
    // The strike's cycle starts over too: it ended in its after state, which
    // would end the next run at once.
    state = kStrikeStart;
    timer = 0;
  }
  if (stage >= 4) {
    Sparkle();
  } else {
    pulsePhase += dt;
    // One swing takes about 2.1 s. The two channels move in opposite directions around 64443, up
    // to 1092 either way, so their mean stays put.
    const int32_t v = (SineTable_Lookup(static_cast<int32_t>((pulsePhase >> 5) & 0xFFFF)) * 1092) >> 15;
    channels[2] = static_cast<uint16_t>(v - 1093);
    channels[3] = static_cast<uint16_t>(65535 - v - 1092);
  }
  const uint8_t* map = Landscape_CurrentMap();
  switch (stage) {
    case 0:
      // The water is saved only while it is unraised, or the raised level would be taken for the
      // original.
      if (map && !waterRaised) {
        savedWaterWord = LandscapeMap_WaterWord(map);
        savedWaterLevel = LandscapeMap_WaterLevel(map);
      }
      if (ClaimableSiteTally[0] == 0) {
        next = 1;
        targetPlayer = 0;
      }
      break;
    case 1: {
      DynamicObject* vehicle = Player_LocalVehicle();
      MobileObject* mobile = vehicle ? vehicle->AsMobileObject() : nullptr;
      AiTarget* aimed = mobile ? mobile->GetAiTarget() : nullptr;
      // Moves on once the player's vehicle has this object as its AI target; the player is given
      // the item at that moment.
      if (aimed && aimed->GetObject() == this) {
        if (ObjectPlayer* player = Player_Hooks.first ? Player_Hooks.first() : nullptr)
          player->GiveItem(kStagedStrikeItem, 1);
        next = 2;
        SharedStageValue = 1;
      }
      break;
    }
    case 2:
      // The strike itself holds still until the shared value is 2, then runs until its after state
      // ends the stage.
      if (SharedStageValue == 2) {
        TrailStrike::Update(dt);
        if (state == kStrikeAfter) {
          SetLifeState(nullptr, NoObjectHandle, 2);
          next = 3;
          LandscapeScatterOn = 1;
        }
      }
      break;
    case 3:
      // Offers 3 on each update until the value is answered with 4.
      if (SharedStageValue == 4)
        next = 4;
      else
        SharedStageValue = 3;
      break;
    case 4:
      if (stageTime < kChannelTwoFall) {
        // Falls evenly over about 1.05 s: halfway, at 524288 µs, it is 32767.
        channels[1] = static_cast<uint16_t>(((1024 - int64_t(stageTime >> 10)) * 65535) >> 10);
      } else {
        channels[1] = 0;
        next = 5;
      }
      break;
    case 5:
      SettleChannels(dt);
      if (channels[0] == 0 && channels[2] == kChannelSettled && channels[3] == kChannelSettled) next = 6;
      break;
    case 6: {
      const uint32_t fall = dt >> 7;
      // Tested before subtracting, so a long step can't carry the channel below its floor. The
      // whole fall takes about 1.6 s.
      if (channels[4] <= kChannelSettled + fall) {
        channels[4] = kChannelSettled;
        next = 7;
        SharedStageValue = 5;
      } else {
        channels[4] = static_cast<uint16_t>(channels[4] - fall);
      }
      break;
    }
    case 7:
      if (stageTime > kWaterWait && map) {
        // Worked out from the saved level, so step lengths don't matter: after a 5 s wait it gains
        // one unit every 45 ms, 1000 units by the end at 50 s.
        const int32_t level = savedWaterLevel + static_cast<int32_t>((stageTime - kWaterWait) / kWaterRise);
        LandscapeMap_SetWaterWord(const_cast<uint8_t*>(map), level << LandscapeWaterShift);
        waterRaised = true;
      }
      if (stageTime > kWaterStage) next = 8;
      break;
    case 8:
      // Asks for the restart through the global flag, which is acted on at the top of the next
      // update; the water is put back at once.
      StrikeRestartRequest = 1;
      RestoreWater();
      break;
    default:
      break;
  }
  if (next != stage) {
    stage = next;
    stageTime = 0;
  }
}
