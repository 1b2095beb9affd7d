// The ball game from the network: messages 43 and 44 of any bytes, length
// and sender, and the ball's record of any bytes, into a host whose ball a
// ghost vehicle holds, or into a client whose ball is a copy; then two
// seconds of the ball and two goals. Nothing may crash or read past the
// input; a message changes the ball only when it names its holder and
// sequence while it is held, and never the scores; the score bytes move
// only in a goal's update, and then up.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "game/machines/Ball.h"
#include "game/multiplayer/MpReceive.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPeer.h"

namespace {

using fuzzinput::Input;

struct BallSnapshot {
  int32_t state;
  ObjectHandle holder;
  uint16_t sequence;
  ShortVector velocity;
  bool operator==(const BallSnapshot& o) const {
    return state == o.state && holder == o.holder && sequence == o.sequence && velocity.x == o.velocity.x &&
           velocity.y == o.velocity.y && velocity.z == o.velocity.z;
  }
};
BallSnapshot Take(const Ball& b) { return {b.state, b.holder, b.sequence, b.velocity}; }

struct Setup {
  Setup() {
    ObjtableModule_Open();
    Objtable_Init(17, 256);
    NetSessionActive = 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 2) return 0;
  Input in{data, size};
  const bool host = in.U8() & 1;
  NetIsHost = host;
  auto world = std::make_unique<World>();
  world->MakeCurrent();
  // The ball first, so that it is the current one: the host's own, or a
  // copy of slot 2's on a client.
  NetOwnSlot = host ? 1 : 2;
  auto* ball = new Ball;
  ball->Validate();
  ball->scale = 100;
  ball->position = ball->home = {0, 500, 0};
  if (!host) ball->flags |= kFlagGhost;
  NetOwnSlot = 2;
  auto* ghostVehicle = new PlayerVehicle;
  ghostVehicle->Validate();
  ghostVehicle->flags |= kFlagGhost;
  ghostVehicle->side = 2;
  NetOwnSlot = 1;
  auto* localVehicle = new PlayerVehicle;
  localVehicle->Validate();
  localVehicle->side = 3;
  // The ghost vehicle holds the ball, carried.
  ball->state = kBallCarried;
  ball->holder = ball->lastHolder = ghostVehicle->handle;
  ball->sequence = static_cast<uint16_t>(1 + in.U8());
  TeamScoreBytes[0] = TeamScoreBytes[1] = in.U8() & 1 ? 0 : 128;
  Goal* goals[2];
  for (int i = 0; i < 2; ++i) {
    goals[i] = new Goal;
    goals[i]->team = uint32_t(i + 1);
    goals[i]->scale = 300;
    goals[i]->points = 1 + in.U8() % 3;
    goals[i]->position = {int16_t(i ? -1500 : 1500), 500, 0};
  }
  Ball* copy = new Ball;  // a second ball: never the current one
  copy->flags |= kFlagGhost;
  const ObjectHandle handles[] = {ghostVehicle->handle, localVehicle->handle, NoObjectHandle};
  while (in.left) {
    const uint8_t op = in.U8() % 4;
    const uint8_t scores[2] = {TeamScoreBytes[0], TeamScoreBytes[1]};
    if (op == 2) {
      // A record of any bytes into the ball or the second ball, at its
      // exact size.
      Ball* target = in.U8() & 1 ? copy : ball;
      const std::vector<uint8_t> record = in.Bytes(in.U8() % 16);
      target->ReadNetExtra(record.data(), int32_t(record.size()));
      uint8_t out[16];
      if (target->WriteNetExtra(out, int32_t(sizeof out)) > int32_t(sizeof out)) std::abort();
      continue;
    }
    if (op == 3) {
      // Anyone may take or drop the ball between messages.
      const uint8_t b = in.U8();
      if (ball->flags & kFlagGhost) continue;
      ball->SetState(b % 6, handles[(b >> 3) % 3]);
      continue;
    }
    // Message 43 or 44: its holder one of the vehicles' or any, its
    // sequence the ball's, near it or any, cut to any length.
    const bool thrown = op == 1;
    const uint8_t pick = in.U8();
    std::vector<uint8_t> payload(12);
    const uint32_t holder = pick < 0xC0 ? handles[pick % 3] : in.U32();
    for (int b = 0; b < 4; ++b) payload[size_t(b)] = uint8_t(holder >> (8 * b));
    const uint8_t s = in.U8();
    const uint16_t sequence = s < 0x80 ? uint16_t(ball->sequence + (s & 3) - 1) : uint16_t(s | in.U8() << 8);
    payload[4] = uint8_t(sequence), payload[5] = uint8_t(sequence >> 8);
    for (int b = 6; b < 12; ++b) payload[size_t(b)] = in.U8();
    payload.resize(std::min<size_t>(in.U8() % 14, thrown ? 12 : 6));
    const std::vector<uint8_t> exact(payload);
    const BallSnapshot before = Take(*ball);
    const bool held = ball->state == kBallPickedUp || ball->state == kBallCarried;
    const SessionInfo session{uint8_t(in.U8() % 18)};
    const int32_t n = int32_t(exact.size());
    const int32_t used = thrown ? NetMsg_ReceiveBallThrown(exact.data(), n, session)
                                : NetMsg_ReceiveBallReleased(exact.data(), n, session);
    if (used < 0 || used > n) std::abort();
    const bool matching = n == (thrown ? 12 : 6) && held && fuzzinput::LittleU32(exact.data()) == before.holder &&
                          uint16_t(exact[4] | exact[5] << 8) == before.sequence;
    if (!matching && !(Take(*ball) == before)) std::abort();
    if (TeamScoreBytes[0] != scores[0] || TeamScoreBytes[1] != scores[1]) std::abort();
  }
  // Two seconds of the ball and the goals: the scores move only in a goal's
  // update, and only up (the stop mark included).
  for (int frame = 0; frame < 100; ++frame) {
    const uint8_t scores[2] = {TeamScoreBytes[0], TeamScoreBytes[1]};
    if (ball->flags & kFlagGhost)
      ball->UpdateGhost(20000);
    else
      ball->Update(20000);
    copy->UpdateGhost(20000);
    if (TeamScoreBytes[0] != scores[0] || TeamScoreBytes[1] != scores[1]) std::abort();
    for (Goal* g : goals) {
      const uint8_t was[2] = {TeamScoreBytes[0], TeamScoreBytes[1]};
      g->Update(20000);
      for (int t = 0; t < 2; ++t)
        if ((TeamScoreBytes[t] & 0x7F) < (was[t] & 0x7F)) std::abort();
    }
  }
  world.reset();
  testsupport::SentLog().clear();
  testsupport::SentPackets().clear();
  NetIsHost = 0;
  return 0;
}
