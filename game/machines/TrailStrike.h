// The trail strike (object type 62) calls a strike down on a point: five
// smoke trails descend on the target for 3 s, four blasts of rising strength
// go off there over the next 2 s with screen flashes, then the object rests
// (when a vehicle may pick it up, which holds the cycle) and starts again.
// It aims at the local player's vehicle when that is within 3000, else at
// its own position.
//
// The staged strike (type 85) is a scripted event built on it: it waits for
// the level's hostile claimable sites to be gone, gives the player item 41
// once the vehicle aims at it, runs one strike on itself when the path
// mover says so, moves five model channels, raises the water for 45 s and
// restores everything before it starts over. It and the path mover talk
// through SharedStageValue.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "kit/core/Math3D.h"

class AiTarget;

inline constexpr uint32_t kTrailStrikeType = 62;
inline constexpr uint32_t kStagedStrikeType = 85;
// The effect objects the strike makes: the one its end leaves at the target
// and the one each blast leaves where the trails meet.
inline constexpr int16_t kStrikeEndTemplate = 54, kStrikeBlastTemplate = 56;
// Within this distance (squared) of the strike the vehicle is its target.
inline constexpr int64_t kStrikeReachSquared = 9000000;
inline constexpr int kStrikeTrails = 5;
inline constexpr int kStrikeBlasts = 4;
// The item the staged strike gives once the vehicle aims at it.
inline constexpr uint32_t kStagedStrikeItem = 41;

// The cycle's states and their lengths in µs.
enum TrailStrikeState : uint32_t {
  kStrikeStart = 0,
  kStrikeDescent = 1,
  kStrikeBlasting = 2,
  kStrikeAfter = 3,
  kStrikeRest = 4,
};
uint32_t TrailStrike_Duration(uint32_t state);
// The four blasts, weakest first.
extern const BlastRecord TrailStrikeBlasts[kStrikeBlasts];

class TrailStrike : public DynamicObject {
 public:
  ~TrailStrike() override;

  // One step of the cycle; held in its state while carried.
  void Update(uint32_t dt) override;
  // The light of the descent, the blasts and their fading.
  void DrawPass() override;
  // The cycle goes on while carried.
  bool UpdateCarried(DynamicObject* carrier, uint32_t dt) override;

  uint32_t state = kStrikeStart;
  uint32_t timer = 0;  // µs left in the state
  ShortVector targetPoint{0, 0, 0};
  ShortVector descentOffset{0, 0, 0};  // where the side trails start, from the target
  uint32_t spread = 4000;
  uint32_t height = 4000;
  uint32_t nextBlast = 0;  // the timer value of the next blast
  uint32_t blastsDone = 0;
  AiTarget* target = nullptr;  // owned
  uint8_t targetPlayer = 1;    // looks for the local player's vehicle
  ObjectHandle trails[kStrikeTrails] = {NoObjectHandle, NoObjectHandle, NoObjectHandle, NoObjectHandle, NoObjectHandle};

 private:
  void Enter(uint32_t next);
  void Aim();
  // The next blast at the target, with its flash; false once all four went.
  bool Blast();
  void KillTrails();
};

class StagedStrike final : public TrailStrike {
 public:
  StagedStrike();
  // Writes back a water level it raised and has not yet restored.
  ~StagedStrike() override;

  // Channels 1 to 5: the five model channels.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  // The strike's light while its strike runs (stage 2) only: the cycle
  // stops in its after state, whose light would otherwise stay lit.
  void DrawPass() override;

  uint32_t pulsePhase = 0;
  uint32_t stageTime = 0;  // µs in the current stage
  uint32_t stage = 0;      // 0..8
  int32_t rates[2] = {0, 0};
  uint16_t channels[5] = {65535, 65535, 65535 - 1092, 65535 - 1092, 65535};
  int16_t savedWaterLevel = 0;
  // The water word as the level had it, so that the restored water is the
  // level's to the bit, and whether the water now differs from it.
  int32_t savedWaterWord = 0;
  bool waterRaised = false;

 private:
  void Sparkle();
  void SettleChannels(uint32_t dt);
  void RestoreWater();
};

// Stages the staged strike and the path mover share: the strike sets 1, 3
// and 5, the mover 2 and 4.
extern int32_t SharedStageValue;
// Set at a staged strike's end: the next staged strike update starts over.
extern int32_t StrikeRestartRequest;
