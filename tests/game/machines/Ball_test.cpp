// The ball game: the ball's states, its pick-up from the side and carry,
// throws and knocks with their spread, resets, the goals' crossing test and
// scores with the winning mark, the players' credit, the network record,
// messages 43 and 44 with a client's repeats, and the vehicle knocking the
// ball from its holder.
#include "game/machines/Ball.h"
#include "game/objects/SessionScores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/base/LevelDraw.h"
#include "game/multiplayer/MpReceive.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/ObjectFactory.h"
#include "game/sound/SoundEffect.h"
#include "kit/core/Resource.h"
#include "support/RecordingPeer.h"
#include "tests/game/player/VehicleFixture.h"

namespace {

using vehicletest::kStep;

// Lines announced by the ball game. It is a global because the hook that fills it is a plain
// function pointer and cannot capture the fixture. Tests that look at it clear it before each row.
std::vector<std::string> Lines;

// Fixture for the ball and the goals. Tests drive time by hand, calling Update, or UpdateGhost for
// a client's copy, with kStep. Much of the ball game's state is global (scores, announced scores,
// host and session flags, hooks), so tests set what they rely on, and TearDown puts the hooks, the
// network flags and the look back for the next test.
class BallTest : public vehicletest::VehicleTest {
 protected:
  void SetUp() override {
    VehicleTest::SetUp();
    // A fixed seed makes the random throw spread and reset delay repeat from run to run. The
    // checks are still written as ranges, so they do not hang on the particular draws.
    RandomSeed = 0;
    // Both looks of the ball are spheres of 100.
    PutSphere(625, 100);
    PutSphere(702, 100);
    // Each sound's bytes are its own id, 16 times over. The tests expect 51 at 0 : 0, 54 with team
    // 2 behind and 55 with team 2 ahead.
    for (int id = 51; id <= 55; ++id) Table(ResourceTable::SoundFX).Put(id, std::vector<uint8_t>(16, uint8_t(id)));
    for (const auto& [id, text] : {std::pair{127, "O:%s"}, std::pair{128, "1:%s"}, std::pair{129, "2:%s"},
                                   std::pair{130, "W:%s"}, std::pair{58, "RED"}, std::pair{59, "BLUE"}}) {
      const std::string t = text;
      std::vector<uint8_t> bytes(t.begin(), t.end());
      // The string's range ends before its terminator, so the zero is added by hand; the formats
      // and names are stored as C strings.
      bytes.push_back(0);
      Table(ResourceTable::Text).Put(id, bytes);
    }
    savedHooks = BallGame_Hooks;
    Lines.clear();
    // The unary plus turns each lambda into a function pointer. The name hook answers ARLO
    // whatever it is asked, so a line cannot show which player was credited; the tests read
    // MpScores for that.
    BallGame_Hooks = {+[](const char* line) {
                        Lines.emplace_back(line);
                        return true;
                      },
                      +[](uint32_t) -> const char* { return "ARLO"; }};
    // The log is global, so it starts empty here and a test can check absolute counts of sent
    // messages.
    testsupport::SentLog().clear();
    Multiplayer_RegisterHooks();
    for (auto& e : MpScores) e = {};
  }
  // The ball game's own globals go back first and the base fixture comes down last, the reverse of
  // SetUp.
  void TearDown() override {
    BallGame_Hooks = savedHooks;
    MpScore_Hooks = {};
    NetIsHost = 0;
    NetSessionActive = 0;
    BallLookFlag = 0;
    SoundEffect_DestroyAll();
    VehicleTest::TearDown();
  }

  // A ball of scale 100 from template 241, placed at the point.
  Ball* MakeBall(ShortVector at = {0, 1000, 0}) {
    PutSphere(241, 100);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = kBallType - 1;
    t.graphic = 241;
    t.lists = 0x107;
    databuilder::DynamicTemplate d;
    d.scale = 100;
    d.mass = 50;
    t.dynamic = d;
    PutTemplate(241, t);
    const int16_t p[3] = {at.x, at.y, at.z};
    auto* ball = dynamic_cast<Ball*>(ObjectFactory_Create(241, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a pointer. The cast gives null if the factory made nothing or another type.
    EXPECT_NE(ball, nullptr);
    return ball;
  }
  // A goal of the team and radius 300, facing +z at the point.
  Goal* MakeGoal(uint32_t team, ShortVector at, uint32_t points = 1) {
    PutSphere(142, 300);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = kGoalType - 1;
    t.graphic = 142;
    t.lists = 0x3;
    // The team is a little-endian u32, so the low byte comes first and the other three stay 0.
    t.classData = {uint8_t(team), 0, 0, 0};  // the u32 at 4
    PutTemplate(142, t);
    const int16_t p[3] = {at.x, at.y, at.z};
    std::vector<databuilder::LevelProperty> props;
    // One point is left to the goal's own default, and other values go in as level property 3. The
    // scoring test thus covers both ways, as it checks goal->points in every row.
    if (points != 1) props.push_back({3, {uint8_t(points), 0, 0, 0}});
    auto* goal = dynamic_cast<Goal*>(ObjectFactory_Create(142, props.empty() ? nullptr : PropertyList(props), p,
                                                          nullptr, -1, kCreateLocal, NoObjectHandle));
    EXPECT_NE(goal, nullptr);
    if (goal) {
      EXPECT_EQ(goal->team, team);
    }
    return goal;
  }
  // A hovercraft that may pick the ball up (its flags as a driven one's).
  PlayerVehicle* Taker(ShortVector at = {0, 1000, 0}) {
    // Clears the group of bits in 0x19FEC and sets 0x924 within it; flags outside the mask stay as
    // Vehicle made them. The pick-up tests need this, not just any hovercraft.
    PlayerVehicle* v = Vehicle(kFormHovercraft, at);
    v->WriteFlags((v->flags & ~0x19FEC) | 0x924);
    return v;
  }
  bool Played(int32_t id) {
    // Looks at the first effect in the list alone, so call SoundEffect_DestroyAll before the
    // action under test or an older sound may answer. With no effect at all the result is false.
    const SoundEffect* s = SoundEffect_First();
    return s && s->sample == Resource_Entry(ResourceTable::SoundFX, id);
  }

  BallGameHooks savedHooks{};
};

// The rows run in order on one ball and build on each other. Asking for the state the ball already
// has does nothing, and a reset is stored as loose, so a scored row has to stand between two rows
// that end loose. Reordering them can make a row a no-op and break its sequence check.
TEST_F(BallTest, EachStateSetsWhatItMeansAndCountsTheSequence) {
  Ball* ball = MakeBall();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(Ball_Get(), ball);
  // A new ball puts 128 in both scores: bit 7 set over no points, which the later tests use as the
  // stopped match.
  EXPECT_EQ(TeamScoreBytes[0], 128);
  EXPECT_EQ(TeamScoreBytes[1], 128);
  // Home is where it was placed, before it was raised by its scale.
  EXPECT_EQ(ball->home.y, ball->position.y - 100);
  PlayerVehicle* v = Taker({5000, 1000, 0});
  const struct {
    const char* what;
    uint8_t team1, team2;
    int32_t state;
    int32_t stored;
    int32_t sound;  // 0 none
  } cases[] = {
      {"picked up", 0, 0, kBallPickedUp, kBallPickedUp, 0}, {"carried", 0, 0, kBallCarried, kBallCarried, 0},
      {"released", 0, 0, kBallReleased, kBallReleased, 0},  {"loose at 0 : 0", 0, 0, kBallLoose, kBallLoose, 51},
      {"scored", 1, 0, kBallScored, kBallScored, 0},        {"reset, team 2 behind", 3, 1, kBallReset, kBallLoose, 54},
      {"scored again", 1, 3, kBallScored, kBallScored, 0},  {"loose, team 2 ahead", 1, 3, kBallLoose, kBallLoose, 55},
      {"scored level", 2, 2, kBallScored, kBallScored, 0},  {"loose level", 2, 2, kBallLoose, kBallLoose, 0},
  };
  // Read from the ball and not assumed, so the loop depends only on steps of one.
  uint16_t sequence = ball->sequence;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundEffect_DestroyAll();
    // Set before SetState, because the sound of a ball going loose is chosen from the scores: 0 :
    // 0 plays 51, 3 : 1 plays 54, 1 : 3 plays 55, and 2 : 2 plays nothing.
    TeamScoreBytes[0] = c.team1, TeamScoreBytes[1] = c.team2;
    // Values unlike any a state sets, so a check on position or velocity can pass only if SetState
    // wrote them.
    ball->position = {100, 2000, 100};
    ball->velocity = {10, 20, 30};
    ball->SetState(c.state, v->handle);
    EXPECT_EQ(ball->state, c.stored);
    EXPECT_EQ(ball->sequence, uint16_t(sequence + 1));
    sequence = ball->sequence;
    if (c.sound)
      EXPECT_TRUE(Played(c.sound));
    else
      EXPECT_EQ(SoundEffect_Count(), 0u);
    switch (c.state) {
      case kBallPickedUp:
        EXPECT_EQ(ball->holder, v->handle);
        EXPECT_EQ(ball->lastHolder, v->handle);
        break;
      case kBallScored:
        EXPECT_EQ(ball->position.y, ball->home.y + 500);
        EXPECT_EQ(ball->velocity.y, 0);
        EXPECT_EQ(ball->scorer, v->handle);
        // The delay is 5000 ms plus a random part of at most 65535 >> 5 = 2047, so it lies from
        // 5000 to 7047.
        EXPECT_GE(ball->resetDelay, 5000);
        EXPECT_LE(ball->resetDelay, 5000 + (65535 >> 5));
        break;
      case kBallReset:
        EXPECT_EQ(ball->position.y, ball->home.y);
        // A reset starts at home with an upward speed of 1500, then shares the checks of a loose
        // ball, since that is the state it is stored as.
        EXPECT_EQ(ball->velocity.y, 1500);
        [[fallthrough]];
      case kBallLoose:
      case kBallReleased:
        EXPECT_EQ(ball->holder, NoObjectHandle);
        EXPECT_EQ(ball->noPickUpTime, 350);
        break;
      default:
        break;
    }
  }
  // The row's highest ground (flat 128 here) was measured once.
  EXPECT_EQ(ball->heightLimit, 128);
  // The same state again, or any change on a copy, does nothing.
  ball->SetState(kBallLoose, NoObjectHandle);
  EXPECT_EQ(ball->sequence, sequence);
  ball->flags |= kFlagGhost;
  // A state other than the present one, so only the ghost flag can be what stops the change.
  ball->SetState(kBallReleased, NoObjectHandle);
  EXPECT_EQ(ball->state, kBallLoose);
  ball->flags &= ~kFlagGhost;
  // While a team has won, a scored ball comes back in half a second.
  TeamScoreBytes[0] = 0x85;
  // 0x85 is the winning mark 0x80 over a score of 5. The delay is then exactly 500, with no random
  // part.
  ball->SetState(kBallScored, NoObjectHandle);
  EXPECT_EQ(ball->resetDelay, 500);
  // The sequence skips 0.
  ball->sequence = 0xFFFF;
  // The ball is scored at this point, so going loose is a real change; 0xFFFF + 1 would wrap to 0
  // and becomes 1 instead.
  ball->SetState(kBallLoose, NoObjectHandle);
  EXPECT_EQ(ball->sequence, 1);
  ball->Kill();
  Objects().PurgeDying();
  EXPECT_EQ(Ball_Get(), nullptr);
}

TEST_F(BallTest, ABallTakenFromTheSideSlidesToTheNoseBeforeItIsCarried) {
  Ball* ball = MakeBall({0, 1000, 0});
  PlayerVehicle* v = Taker({0, 1000, 0});
  // Ahead of the nose (the vehicle's scale 256), off to one side.
  auto at = [&](ShortVector local) {
    ShortVector w;
    // The transposed matrix takes a vector from the vehicle's own frame to the world's, so the
    // test holds whichever way the vehicle faces.
    v->TransposeMulShortVector(w, local);
    // World coordinates are 16 bits and wrap round the torus, so the sum is wrapped too.
    return ShortVector{Wrap16(v->position.x + w.x), Wrap16(v->position.y + w.y), Wrap16(v->position.z + w.z)};
  };
  ball->position = at({150, 0, 330});
  // Written straight into the fields: a release through SetState would put 350 in noPickUpTime and
  // hold off the pick-up this update is meant to make.
  ball->state = kBallLoose;
  ball->noPickUpTime = 0;
  ball->Update(kStep);
  ASSERT_EQ(ball->state, kBallPickedUp);
  ASSERT_EQ(ball->holder, v->handle);
  // The angle is stored in 16 bits and read as signed, so the side shows in its sign; this side
  // gives a positive one.
  const int32_t angle = int16_t(ball->pickUpAngleA);
  EXPECT_GT(angle, 0);
  int frames = 0;
  int32_t last = angle;
  // The limit of 100 frames keeps a ball that never reaches the nose from hanging the test.
  while (ball->state == kBallPickedUp && frames < 100) {
    ball->Update(kStep);
    ++frames;
    const int32_t now = int16_t(ball->pickUpAngleA);
    if (ball->state == kBallPickedUp) {
      // A slide step takes kStep >> 6 off the angle. The frame that ends in the carried state is
      // left out, as what remained there may be less than a full step.
      EXPECT_EQ(last - now, int32_t(kStep >> 6));
    }
    last = now;
  }
  EXPECT_EQ(ball->state, kBallCarried);
  // The division rounds up, since a last partial step still costs a frame. With a step of 300, an
  // angle of 4500 takes 15 frames and one of 4501 takes 16.
  EXPECT_EQ(frames, (angle + (kStep >> 6) - 1) / (kStep >> 6));
  // Carried: straight ahead of the nose at the two scales.
  const ShortVector ahead = at({0, 0, int16_t(v->scale + ball->scale)});
  EXPECT_EQ(ball->scale, 100) << v->scale;
  // A margin of 2 for the rounding of the rotation to whole units.
  EXPECT_NEAR(ball->position.x, ahead.x, 2);
  EXPECT_NEAR(ball->position.y, ahead.y, 2);
  EXPECT_NEAR(ball->position.z, ahead.z, 2);
  // Attribute 1 reads 0 while the ball is carried and -1 once it has been knocked loose, as
  // checked below.
  EXPECT_EQ(ball->GetAttribute(1), 0);
  // Its holder never collides with it; anyone else does.
  EXPECT_TRUE(ball->OnContact(v));
  PlayerVehicle* other = Taker({3000, 1000, 0});
  EXPECT_FALSE(ball->OnContact(other));
  // Another vehicle merely touching a held ball knocks it loose, no push.
  ball->velocity = {0, 0, 0};
  // Ball and holder are both at rest, so a speed found afterwards could only have come from the
  // knock.
  v->velocity = {0, 0, 0};
  ball->OnCollide(other, {}, {});
  EXPECT_EQ(ball->state, kBallReleased);
  EXPECT_EQ(ball->velocity.x, 0);
  EXPECT_EQ(ball->GetAttribute(1), -1);
  // Its holder dying lets it go too.
  ball->noPickUpTime = 0;
  // The same call that knocked the ball loose now picks it up: the difference is the ball's state
  // and the wait set to 0 just before.
  ball->OnCollide(other, {}, {});
  ASSERT_EQ(ball->state, kBallPickedUp);
  other->lifeState = 2;
  // The ball finds out about its holder's death in its own Update; nothing tells it directly.
  ball->Update(kStep);
  EXPECT_EQ(ball->state, kBallReleased);
}

TEST_F(BallTest, AThrowTakesOnlyFromTheHolderAndSpreadsByItsMode) {
  Ball* ball = MakeBall();
  PlayerVehicle* v = Taker({5000, 1000, 0});
  const struct {
    const char* what;
    int32_t state;
    int mode;
    bool halved;
    int32_t spreadDivisor;  // 0: no spread
  } cases[] = {
      {"button, picked up", kBallPickedUp, kThrowButton, true, 8},
      {"button, carried", kBallCarried, kThrowButton, false, 64},
      {"rammed", kBallCarried, kThrowRammed, false, 8},
      {"from the network", kBallCarried, kThrowFromNetwork, false, 0},
  };
  // The spread bound comes from the whole push of 1600: 1600 / 8 = 200 either way, or 1600 / 64 =
  // 25. It applies to x and z, while y must come out exact.
  const ShortVector push{1600, 1200, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The spread is random, so each mode is thrown 20 times, which gives a value out of range more
    // chances to show.
    for (int i = 0; i < 20; ++i) {
      // Put back to loose by hand so that the pick-up below is a change of state whatever the last
      // round left.
      ball->state = kBallLoose;
      ball->SetState(kBallPickedUp, v->handle);
      if (c.state == kBallCarried) ball->SetState(kBallCarried, v->handle);
      ball->velocity = {0, 0, 0};
      ball->Throw(v->handle, &push, c.mode);
      ASSERT_EQ(ball->state, kBallReleased);
      const int32_t base = c.halved ? 800 : 1600;
      const int32_t k = c.spreadDivisor ? 1600 / c.spreadDivisor : 0;
      EXPECT_EQ(ball->velocity.y, c.halved ? 600 : 1200);
      // Above base - k and up to base + k. Without spread k is 0, and the extra 1 gives more than
      // 1599 and at most 1600, which leaves exactly 1600.
      EXPECT_GT(ball->velocity.x, base - k - (k == 0));
      EXPECT_LE(ball->velocity.x, base + k);
      EXPECT_GT(ball->velocity.z, -k - (k == 0));
      EXPECT_LE(ball->velocity.z, k);
      // The throw remembers the sequence number its own release produced.
      EXPECT_EQ(ball->throwSequence, ball->sequence);
    }
  }
  // Not the holder, or a loose ball: nothing.
  PlayerVehicle* other = Taker({-5000, 1000, 0});
  ball->state = kBallLoose;
  ball->SetState(kBallCarried, v->handle);
  ball->Throw(other->handle, &push, kThrowButton);
  EXPECT_EQ(ball->state, kBallCarried);
  ball->SetState(kBallReleased, NoObjectHandle);
  const uint16_t sequence = ball->sequence;
  // A released ball's holder is NoObjectHandle, so this handle does match the holder. Comparing
  // handles is not enough; Throw must look at the state as well.
  ball->Throw(NoObjectHandle, &push, kThrowButton);
  EXPECT_EQ(ball->sequence, sequence);
}

TEST_F(BallTest, ALooseBallGoesHomeAfterThirtySecondsOrOnTheRowsHighestGround) {
  Ball* ball = MakeBall();
  ball->SetState(kBallReleased, NoObjectHandle);
  ball->position = {2000, 3000, 2000};
  ball->releasedTime = 30000;
  // The limit is over 30000, not at it: this update still finds 30000 and only adds its step, so
  // the next one sends the ball home.
  ball->Update(kStep);
  EXPECT_EQ(ball->state, kBallReleased);
  ball->Update(kStep);
  EXPECT_EQ(ball->state, kBallLoose);
  EXPECT_EQ(ball->position.x, ball->home.x);
  // On ground as high as the limit it goes home at once.
  ball->position = {2000, 3000, 2000};
  ball->heightLimit = 128;
  // The ball is loose before and after, so the state cannot show the reset. The sequence can:
  // kBallReset differs from the stored loose state and so counts as a change.
  const uint16_t sequence = ball->sequence;
  ball->Update(kStep);
  EXPECT_EQ(ball->sequence, uint16_t(sequence + 1));
  EXPECT_EQ(ball->position.x, ball->home.x);
}

TEST_F(BallTest, AScoredBallWaitsItsDelayAndWaitsForTheMatchWhileStopped) {
  Ball* ball = MakeBall();
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    TeamScoreBytes[0] = stopped ? 128 : 0, TeamScoreBytes[1] = stopped ? 128 : 0;
    ball->state = kBallLoose;
    ball->heightLimit = 0x7FFF;  // nowhere near the flat ground
    ball->SetState(kBallScored, NoObjectHandle);
    // The delay is in ms and kStep >> 10 is the step in near-ms. Two more frames cover the
    // rounded-down division and the update that makes the change. Taking the count from the ball's
    // own delay keeps the random part out of it.
    const int32_t frames = ball->resetDelay / int32_t(kStep >> 10) + 2;
    for (int i = 0; i < frames; ++i) ball->Update(kStep);
    EXPECT_EQ(ball->state, stopped ? kBallScored : kBallLoose);
  }
}

TEST_F(BallTest, TheLookFollowsTheSessionFlag) {
  Ball* ball = MakeBall();
  for (const auto& [flag, graphic] : {std::pair{0, 625}, std::pair{1, 702}, std::pair{0, 625}}) {
    BallLookFlag = uint8_t(flag);
    // The flag is read again in each update, so the third row shows the look changing back as
    // well.
    ball->Update(kStep);
    EXPECT_EQ(ball->graphicId, graphic);
  }
}

TEST_F(BallTest, AGoalScoresACrossingOfItsRingEvenBetweenTwoUpdates) {
  // Goals score on the host alone; the end of this test shows what one does elsewhere.
  NetIsHost = 1;
  const struct {
    const char* what;
    ShortVector before, after;  // the ball in the goal's frame (at 0, 1000, 0)
    ShortVector velocity;
    bool scores;
  } cases[] = {
      {"through the ring", {0, 0, 200}, {0, 0, -200}, {0, 0, -400}, true},
      {"straight along the axis, off to the side", {250, 0, 200}, {250, 0, -200}, {0, 0, -400}, true},
      {"straight along the axis, outside", {350, 0, 200}, {350, 0, -200}, {0, 0, -400}, false},
      // Both sampled points lie outside the circle; the line between them
      // crosses the plane at x = 0.
      {"obliquely through the centre", {400, 0, 200}, {-400, 0, -200}, {-800, 0, -400}, true},
      {"obliquely past the ring", {1000, 0, 200}, {200, 0, -200}, {-800, 0, -400}, false},
      {"front only", {0, 0, 200}, {0, 0, 100}, {0, 0, -100}, false},
  };
  Ball* ball = MakeBall();
  Goal* goal = MakeGoal(1, {0, 1000, 0});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TeamScoreBytes[0] = TeamScoreBytes[1] = 0;
    // The goal remembers on which sides it has seen the ball. Without clearing this, a side seen
    // in the last row could complete a crossing in this one.
    goal->frontSeen = goal->backSeen = 0;
    ball->state = kBallLoose;
    // The velocity matches the path between the two samples and leads back to the goal's plane.
    // From {-400, 0, -200} at {-800, 0, -400}, half a step back gives x = -400 + 400 = 0, inside
    // the radius of 300; from x = 200 it gives 600, outside.
    ball->velocity = c.velocity;
    ball->position = {c.before.x, Wrap16(1000 + c.before.y), c.before.z};
    goal->Update(kStep);
    ball->position = {c.after.x, Wrap16(1000 + c.after.y), c.after.z};
    goal->Update(kStep);
    EXPECT_EQ(TeamScoreBytes[0], c.scores ? 1 : 0);
    EXPECT_EQ(ball->state, c.scores ? kBallScored : kBallLoose);
  }
  // Off the host the goal leaves the update list.
  NetIsHost = 0;
  goal->Update(kStep);
  EXPECT_FALSE(goal->flags & kFlagInUpdateList);
}

TEST_F(BallTest, AGoalScoresByItsPointsUpToTheWinningScoreAndNoFurther) {
  NetIsHost = 1;
  NetSessionActive = 1;
  const struct {
    const char* what;
    // In thousandths of a point: 10000 is ten points, while 999 comes to no whole point and acts
    // like 0, no winning score.
    int32_t winning;
    uint8_t before;
    uint32_t points;
    // Bit 7 is the winning mark and the low seven bits are the points, so 9 + 1 at a limit of ten
    // is stored as 0x80 | 10. This is also why the points stop at 127.
    uint8_t after;
    // The line tells the points really added: 126 + 2 stops at 127, so it says one point, not two.
    std::vector<std::string> lines;
  } cases[] = {
      {"a point short of ten", 10000, 8, 1, 9, {"1:ARLO"}},
      {"the tenth wins", 10000, 9, 1, 0x80 | 10, {"1:ARLO", "W:RED"}},
      {"two points", 10000, 3, 2, 5, {"2:ARLO"}},
      {"no winning score", 0, 9, 1, 10, {"1:ARLO"}},
      {"a winning score below a point", 999, 0, 1, 1, {"1:ARLO"}},
      {"the score stops at 127", 0, 126, 2, 127, {"1:ARLO"}},
  };
  Ball* ball = MakeBall();
  // The scorer: a team-1 vehicle (side 2).
  PlayerVehicle* v = Taker({5000, 1000, 0});
  v->side = 2;
  const uint32_t slot = Handle_Owner(v->handle);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lines.clear();
    Settings_Word(kSettingWinningScore) = c.winning;
    // A new goal for each row, because its points come from its level properties when it is made.
    Goal* goal = MakeGoal(1, {0, 1000, 0}, c.points);
    EXPECT_EQ(goal->points, c.points);
    TeamScoreBytes[0] = c.before, TeamScoreBytes[1] = 0;
    // The credit goes to the last holder, since a loose ball has no holder when it crosses.
    ball->lastHolder = v->handle;
    ball->state = kBallLoose;
    ball->velocity = {0, 0, -400};
    ball->position = {0, 1000, 200};
    goal->Update(kStep);
    ball->position = {0, 1000, -200};
    goal->Update(kStep);
    EXPECT_EQ(TeamScoreBytes[0], c.after);
    EXPECT_EQ(AnnouncedScoreBytes[0], c.after);
    EXPECT_EQ(Lines, c.lines);
    goal->Kill();
  }
  // 1 + 1 + 2 + 1 + 1 + 2 = 8. The last row counts its full 2 points although the team's score
  // could rise by only 1.
  EXPECT_EQ(MpScores[slot].kills, 8);  // every goal's points to the scorer
}

TEST_F(BallTest, AnOwnGoalSetsTheScorersDeathsAndAStoppedMatchScoresNothing) {
  NetIsHost = 1;
  NetSessionActive = 1;
  Ball* ball = MakeBall();
  Goal* goal = MakeGoal(2, {0, 1000, 0}, 3);
  PlayerVehicle* v = Taker({5000, 1000, 0});
  v->side = 2;  // team 1 scoring for team 2
  auto cross = [&] {
    ball->state = kBallLoose;
    ball->lastHolder = v->handle;
    ball->velocity = {0, 0, -400};
    ball->position = {0, 1000, 200};
    goal->Update(kStep);
    ball->position = {0, 1000, -200};
    goal->Update(kStep);
  };
  const uint32_t slot = Handle_Owner(v->handle);
  // Starts from values other than 0 to tell setting from adding: adding the goal's 3 points to 9
  // deaths would give 12.
  MpScores[slot] = {4, 9, 0};
  TeamScoreBytes[0] = TeamScoreBytes[1] = 0;
  cross();
  EXPECT_EQ(TeamScoreBytes[1], 3);
  EXPECT_EQ(MpScores[slot].deaths, 3);  // set, not added
  EXPECT_EQ(MpScores[slot].kills, 4);
  TeamScoreBytes[0] = TeamScoreBytes[1] = 128;
  cross();
  EXPECT_EQ(TeamScoreBytes[1], 128);
  // A stopped match keeps its score, yet the crossing still puts the ball in the scored state.
  EXPECT_EQ(ball->state, kBallScored);
}

TEST_F(BallTest, TheRecordCarriesTheStateScoresAndHolderInItsLength) {
  Ball* ball = MakeBall();
  PlayerVehicle* v = Taker({5000, 1000, 0});
  TeamScoreBytes[0] = 3, TeamScoreBytes[1] = 0x85;
  const struct {
    int32_t state;
    // Five bytes are common to these records: the state with bit 7 set, the two scores and the
    // 16-bit sequence. Carried and scored add a 4-byte handle, making 9; picked up also adds one
    // byte for each angle, making 11.
    int32_t length;
  } cases[] = {{kBallLoose, 5}, {kBallReleased, 5}, {kBallPickedUp, 11}, {kBallCarried, 9}, {kBallScored, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // -1 is none of the ball's states, so the SetState below is a change in every row.
    ball->state = -1;
    ball->SetState(c.state, v->handle);
    ball->lastHolder = v->handle;
    ball->holder = c.state == kBallPickedUp || c.state == kBallCarried ? v->handle : NoObjectHandle;
    ball->scorer = v->handle;
    ball->pickUpAngleA = 0x1234, ball->pickUpAngleB = 0xFEDC;
    uint8_t record[16] = {};
    // A buffer one byte short is refused with -1; the record is not cut to fit.
    EXPECT_EQ(ball->WriteNetExtra(record, c.length - 1), -1);
    ASSERT_EQ(ball->WriteNetExtra(record, sizeof record), c.length);
    EXPECT_EQ(record[0], 0x80 | c.state);
    // A copy reads it back.
    Ball copy;
    copy.flags |= kFlagGhost;
    // A value to be cleared: a record with another sequence number drops the pending throw, which
    // is how a client's repeats end.
    copy.throwSequence = 7;
    // The scores are global and shared by both balls, so they are wiped here to prove that the
    // values checked next came out of the record.
    TeamScoreBytes[0] = TeamScoreBytes[1] = 0;
    copy.ReadNetExtra(record, c.length);
    EXPECT_EQ(TeamScoreBytes[0], 3);
    EXPECT_EQ(TeamScoreBytes[1], 0x85);
    EXPECT_EQ(copy.state, c.state);
    EXPECT_EQ(copy.sequence, ball->sequence);
    EXPECT_EQ(copy.throwSequence, 0);
    EXPECT_EQ(copy.holder, c.state == kBallPickedUp || c.state == kBallCarried ? v->handle : NoObjectHandle);
    if (c.state == kBallScored) {
      EXPECT_EQ(copy.scorer, v->handle);
    }
    if (c.state == kBallPickedUp) {
      // 0x1234 comes back as 0x1200, as only the high byte of the angle travels.
      EXPECT_EQ(copy.pickUpAngleA, 0x1200);
    }
    // Cut short, or a state past 4: nothing changes.
    copy.state = kBallReleased;
    if (c.length > 5) {
      copy.ReadNetExtra(record, c.length - 1);
      EXPECT_EQ(copy.state, kBallReleased);
    }
    // Bit 7 with state 5, in a buffer as long as the longest record, so it is the state and not
    // the length that gets it refused.
    uint8_t bad[11] = {0x85};
    copy.ReadNetExtra(bad, sizeof bad);
    EXPECT_EQ(copy.state, kBallReleased);
    // A ball that is not the current one writes its state byte alone.
    ball->state = c.state;
    EXPECT_EQ(copy.WriteNetExtra(record, sizeof record), 1);
    EXPECT_EQ(copy.WriteNetExtra(record, 0), -1);
    uint8_t one = kBallCarried;
    copy.holder = v->handle;
    copy.ReadNetExtra(&one, 1);
    // A lone state byte without bit 7 is still taken. It carries no handle, so the holder is
    // cleared even for a carried ball.
    EXPECT_EQ(copy.state, kBallCarried);
    EXPECT_EQ(copy.holder, NoObjectHandle);
    TeamScoreBytes[0] = 3, TeamScoreBytes[1] = 0x85;
  }
}

TEST_F(BallTest, MessagesFromOtherMachinesMoveOnlyTheBallTheyName) {
  Ball* ball = MakeBall();
  PlayerVehicle* v = Taker({5000, 1000, 0});
  PlayerVehicle* other = Taker({-5000, 1000, 0});
  // Message 43 is a 4-byte handle and a 16-bit sequence, 6 bytes; message 44 adds three 16-bit
  // speeds, 12 bytes. Both lambdas also check that a buffer one byte short gives -1.
  auto released = [](ObjectHandle h, uint16_t seq) {
    uint8_t b[6];
    EXPECT_EQ(Ball_EncodeReleased(b, 5, h, seq), -1);
    EXPECT_EQ(Ball_EncodeReleased(b, 6, h, seq), 6);
    return std::vector<uint8_t>(b, b + 6);
  };
  auto thrown = [](ObjectHandle h, uint16_t seq, ShortVector vel) {
    uint8_t b[12];
    EXPECT_EQ(Ball_EncodeThrown(b, 11, h, seq, vel), -1);
    EXPECT_EQ(Ball_EncodeThrown(b, 12, h, seq, vel), 12);
    return std::vector<uint8_t>(b, b + 12);
  };
  const SessionInfo from{3};
  const struct {
    const char* what;
    bool throwIt;
    bool rightHolder, rightSequence, held;
    int32_t size;  // -1: the whole message
    bool acts;
    // The bytes the receiver reports as used. A whole message that is ignored still counts in
    // full, and a short one uses up what there was.
    int32_t taken;
  } cases[] = {
      {"43 matching", false, true, true, true, -1, true, 6},
      {"43 another holder", false, false, true, true, -1, false, 6},
      {"43 an old sequence", false, true, false, true, -1, false, 6},
      {"43 a loose ball", false, true, true, false, -1, false, 6},
      {"43 short", false, true, true, true, 5, false, 5},
      {"44 matching", true, true, true, true, -1, true, 12},
      {"44 another holder", true, false, true, true, -1, false, 12},
      {"44 short", true, true, true, true, 11, false, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ball->state = kBallLoose;
    ball->velocity = {0, 0, 0};
    if (c.held)
      ball->SetState(kBallCarried, v->handle), ball->holder = v->handle;
    else
      ball->SetState(kBallReleased, NoObjectHandle);
    if (c.held) ball->SetState(kBallCarried, v->handle);
    ball->holder = c.held ? v->handle : NoObjectHandle;
    // One less than the present number stands for a message sent before the ball's latest change,
    // which must not act on the new state.
    const uint16_t seq = c.rightSequence ? ball->sequence : uint16_t(ball->sequence - 1);
    const ObjectHandle h = c.rightHolder ? v->handle : other->handle;
    const std::vector<uint8_t> m = c.throwIt ? thrown(h, seq, {100, 200, 300}) : released(h, seq);
    const int32_t size = c.size < 0 ? int32_t(m.size()) : c.size;
    const uint16_t before = ball->sequence;
    const int32_t taken =
        c.throwIt ? NetMsg_ReceiveBallThrown(m.data(), size, from) : NetMsg_ReceiveBallReleased(m.data(), size, from);
    EXPECT_EQ(taken, c.taken);
    // Every real change of state counts the sequence, so an unchanged number proves that the
    // message did nothing.
    EXPECT_EQ(ball->sequence != before, c.acts);
    if (c.acts) {
      EXPECT_EQ(ball->state, kBallReleased);
    }
    if (c.acts && c.throwIt) {
      EXPECT_EQ(ball->velocity.z, 300);  // no spread from the network
    }
  }
}

TEST_F(BallTest, AClientRepeatsItsThrowUntilTheOwnersRecordMovesOn) {
  NetSessionActive = 1;
  Ball* ball = MakeBall();
  PlayerVehicle* v = Taker({5000, 1000, 0});
  ball->flags |= kFlagGhost;
  // The fields are written directly, because SetState does nothing on a ghost.
  ball->state = kBallCarried;
  ball->holder = v->handle;
  ball->sequence = 40;
  const ShortVector push{0, 1200, 1600};
  ball->Throw(v->handle, &push, kThrowFromNetwork);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgBallThrown);
  // One message went out with the throw itself, and each of these updates repeats it: 1 + 3 = 4.
  for (int i = 0; i < 3; ++i) ball->UpdateGhost(kStep);
  EXPECT_EQ(testsupport::SentLog().size(), 4u);
  for (const MpSent& s : testsupport::SentLog()) {
    EXPECT_EQ(s.type, kNetMsgBallThrown);
    ASSERT_EQ(s.payload.size(), 12u);
    // Byte 4 is the low byte of the sequence, after the 4-byte handle. It stays at the 40 the
    // client knew when it threw, since that is what the owner compares.
    EXPECT_EQ(s.payload[4], 40);
  }
  // The owner's record of the next sequence ends the repeats.
  uint8_t record[5] = {0x80 | kBallReleased, 0, 0, 41, 0};
  // The record's sequence is 41, not the 40 of the throw: the owner has moved on, so the next
  // update sends nothing.
  ball->ReadNetExtra(record, sizeof record);
  ball->UpdateGhost(kStep);
  EXPECT_EQ(testsupport::SentLog().size(), 4u);
  // A drop without a push repeats as message 43.
  ball->state = kBallCarried;
  ball->holder = v->handle;
  ball->Throw(v->handle, nullptr, kThrowButton);
  ball->UpdateGhost(kStep);
  EXPECT_EQ(testsupport::SentLog().back().type, kNetMsgBallReleased);
  EXPECT_EQ(testsupport::SentLog().back().payload.size(), 6u);
}

TEST_F(BallTest, ACopyAnnouncesTheScoresItReceives) {
  Ball* ball = MakeBall();
  PlayerVehicle* v = Taker({5000, 1000, 0});
  v->side = 3;
  ball->flags |= kFlagGhost;
  ball->scorer = v->handle;
  const struct {
    const char* what;
    uint8_t team1, team2;
    std::vector<std::string> lines;
  } cases[] = {
      {"team 2 by one", 0, 1, {"1:ARLO"}},
      {"team 2 by two", 0, 3, {"2:ARLO"}},
      {"team 1: against the scorer", 1, 3, {"O:ARLO"}},
      {"team 2 wins", 1, 0x84, {"1:ARLO", "W:BLUE"}},
      {"a reset to 0: nothing", 0, 0, {}},
  };
  // A copy announces the difference between received and announced scores, so the rows build on
  // each other from 0 : 0. Team 2 going from 1 to 3 says two points; from 3 to 0x84, which is 4
  // with the winning mark, it says one point and the win.
  AnnouncedScoreBytes[0] = AnnouncedScoreBytes[1] = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lines.clear();
    TeamScoreBytes[0] = c.team1, TeamScoreBytes[1] = c.team2;
    ball->UpdateGhost(kStep);
    EXPECT_EQ(Lines, c.lines);
    // The announced score follows even when nothing is said, as in the reset to 0, so later points
    // are counted from the right place.
    EXPECT_EQ(AnnouncedScoreBytes[1], c.team2);
  }
}

TEST_F(BallTest, TheBallsHolderRammedHardKnocksItLooseInTheBallGame) {
  NetSessionActive = 1;
  Settings_Word(kSettingGameType) = 4;
  Ball* ball = MakeBall();
  PlayerVehicle* holder = Taker({0, 1000, 0});
  PlayerVehicle* rammer = Taker({600, 1000, 0});
  const struct {
    const char* what;
    int16_t strength;
    uint8_t kind;
    bool byHolder;  // the holder hits the other
    // A ram gives 750 plus half of the holder's upward speed less the other's: 750 + (1000 - 200)
    // / 2 = 1150, the same whichever of the two was hit. A blast gives 300 and leaves the speeds
    // out.
    bool knocks;
    int16_t vy;  // without spread
  } cases[] = {
      {"a soft bump", 500, 1, false, false, 0},
      {"a ram", 900, 1, false, true, 750 + (1000 - 200) / 2},
      {"the holder rams", 900, 1, true, true, 750 + (1000 - 200) / 2},
      {"a blast", 900, 4, false, true, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ball->state = kBallLoose;
    ball->SetState(kBallCarried, holder->handle);
    ball->holder = holder->handle;
    ball->velocity = {0, 0, 0};
    holder->velocity = {0, 1000, 0};
    rammer->velocity = {0, 200, 0};
    const uint16_t hp = holder->hitPoints;
    PlayerVehicle* hit = c.byHolder ? rammer : holder;
    PlayerVehicle* by = c.byHolder ? holder : rammer;
    const DamageRecord record{c.strength, c.kind, 0};
    // Called on the vehicle that was hit. The ball comes loose even when that is not its holder,
    // so both vehicles in the hit have to be looked at.
    hit->TakeDamage(c.strength, &record, by->handle);
    EXPECT_EQ(holder->hitPoints, hp);  // no damage in the ball game
    EXPECT_EQ(ball->state, c.knocks ? kBallReleased : kBallCarried);
    if (c.knocks) {
      // Only y is compared, because the spread of a rammed throw falls on x and z.
      EXPECT_EQ(ball->velocity.y, c.vy);
    }
  }
}

}  // namespace
