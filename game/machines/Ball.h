// The ball game of network sessions (game type 4): the ball (object type
// 91), a rolling body that vehicles pick up, carry and throw, and the goals
// (type 92), rings that score for their team when the ball passes through.
// One machine owns the ball; the others keep a copy and report their
// players' throws and drops to it with game messages 43 and 44. Goals score
// only on the session host; the scores travel in the ball's record.
#pragma once

#include <cstdint>

#include "game/ordnance/PhysicsObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kBallType = 91;
inline constexpr uint32_t kGoalType = 92;

// The ball's states; 5 asks SetState for a reset and is stored as 0.
inline constexpr int32_t kBallLoose = 0;
inline constexpr int32_t kBallReleased = 1;
inline constexpr int32_t kBallPickedUp = 2;
inline constexpr int32_t kBallCarried = 3;
inline constexpr int32_t kBallScored = 4;
inline constexpr int32_t kBallReset = 5;

// The modes of Ball::Throw.
inline constexpr int kThrowButton = 0;
inline constexpr int kThrowRammed = 1;
inline constexpr int kThrowFromNetwork = 2;

class Ball : public PhysicsObject {
 public:
  Ball();
  ~Ball() override;

  // Moves to a new state (a remote copy never does; an unchanged state does
  // nothing): 2 takes the holder, 4 freezes the ball above its home, 5 puts
  // it back home thrown up and counts as 0, 0 plays the score's sound and
  // measures the row's highest ground, 0 and 1 let go of the holder. The
  // sequence counts every change.
  void SetState(int32_t state, ObjectHandle holder);
  // Lets the held ball go in the name of its holder (only the holder may);
  // the velocity, when given, is added with the mode's spread. A remote copy
  // reports the throw to the owner until the owner's record moves on.
  void Throw(ObjectHandle thrower, const ShortVector* velocity, int mode);

  // Keys as the physics object's.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  // Channel 1: 0 while carried, else 65535; other channels 0.
  int16_t GetAttribute(uint32_t channel) override;
  void Update(uint32_t dt) override;
  void UpdateGhost(uint32_t dt) override;
  void DrawPass() override;
  void Draw(RenderView& view) override;
  // Sent every tick, its record and position with it; it starts frozen at
  // home, waiting for the match.
  void OnNetStart() override;
  // The holder passes through it.
  bool OnContact(DynamicObject* other) override;
  // A vehicle picks it up, or knocks it from its holder.
  void OnCollide(DynamicObject* other, const ShortVector& v, const ShortVector& spin) override;
  // The record of 5, 9 or 11 bytes (the state byte alone for a ball that is
  // not the current one); -1 without room.
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  void ReadNetExtra(const uint8_t* buffer, int32_t length) override;

  // The pick-up scan: the first player vehicle that has the ball just ahead
  // of its nose takes it.
  void ScanForPickUp();
  // A held ball moves with its holder: its nose (carried) or sliding there
  // from where it was taken (picked up).
  void PlaceAtHolder(const DynamicObject& holder);

  int32_t state = kBallLoose;
  ObjectHandle holder = NoObjectHandle;
  ObjectHandle lastHolder = NoObjectHandle;
  ObjectHandle scorer = NoObjectHandle;
  int32_t releasedTime = 0;  // ms in state 1
  // Where the ball sat ahead of its taker, as angles that ease to 0.
  uint16_t pickUpAngleA = 0;
  uint16_t pickUpAngleB = 0;
  ShortVector home{0, 0, 0};
  uint32_t glowPhase = 0;
  uint32_t carryTimer = 0;
  // The ball goes home when the ground under it reaches this height: the
  // highest of its row of the map, measured when it first goes loose.
  int32_t heightLimit = 0x10000;
  uint16_t sequence = 0;
  ShortVector throwVelocity{0, 0, 0};
  // The sequence at this machine's last reported throw; 0 when none waits.
  uint16_t throwSequence = 0;
  int16_t noPickUpTime = 0;  // ms
  int16_t resetDelay = 0;    // ms left in state 4

 private:
  void CarryStep(uint32_t dt);
  void UpdateLook();
};

// A ring that scores for its team when the ball passes through it, on the
// session host.
class Goal final : public OrientedObject {
 public:
  // Key 3 (u32) the points; keys below 3 as a graphic object's.
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // The u32 at 4 is the team when it is 1 or 2.
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void Update(uint32_t dt) override;

  uint32_t team = 1;
  uint32_t points = 1;
  uint8_t frontSeen = 0;
  uint8_t backSeen = 0;
};

// The ball the goals, the messages and the vehicles use: the first made,
// until it goes; null without one.
Ball* Ball_Get();

// The two teams' score bytes: bits 0-6 the score, bit 7 the stop mark (set
// on both while no match runs, on one when it has won).
extern uint8_t TeamScoreBytes[2];

// The scores last announced on this machine.
extern uint8_t AnnouncedScoreBytes[2];
// The ball's look: Graphic 702 while set, else 625 (the host flips it).
extern uint8_t BallLookFlag;

// Game message 43, the ball released (6 bytes: u32 holder, u16 sequence),
// and 44, the ball thrown (12 bytes: the same, then the throw's i16 x, y,
// z), which a machine whose player let go of a ball it does not own sends
// to the owner. Each encoder answers the length, -1 with less room.
inline constexpr uint32_t kNetMsgBallReleased = 43;
inline constexpr uint32_t kNetMsgBallThrown = 44;
int32_t Ball_EncodeReleased(uint8_t* buffer, int32_t room, ObjectHandle holder, uint16_t sequence);
int32_t Ball_EncodeThrown(uint8_t* buffer, int32_t room, ObjectHandle holder, uint16_t sequence,
                          const ShortVector& velocity);
// (The receivers are game/multiplayer/MpReceive.h's.)

// What the ball game tells the local player, filled by the player room;
// until then nothing is shown and players have no names.
struct BallGameHooks {
  // A message line for the local player; false when there is none.
  bool (*showText)(const char* line);
  // The name of the session's player of the slot, or null.
  const char* (*playerName)(uint32_t slot);
};
extern BallGameHooks BallGame_Hooks;

// Types 91 and 92.
DECLARE_MODULE(BallModule);
