// The capture zones in a World as the host of a session with a second
// player present: claiming by driving through, the points of a capture, a
// steal and a held zone (with the catch-up divisor), the drift with one
// player, and messages 38 to 41 both ways with their sender checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include "SampleFields.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/creatures/Catchers.h"
#include "game/creatures/HerdCreature.h"
#include "game/machines/AreaField.h"
#include "game/machines/CaptureZone.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/SessionScores.h"
#include "game/objects/SessionState.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "support/Frame.h"
#include "support/RecordingPeer.h"
#include "support/RecordingPlayer.h"
#include "support/SampleLevelView.h"
#include "support/SampleWorld.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using ZonePlayer = testsupport::RecordingPlayer;

constexpr int16_t kZoneTemplate = 150;
constexpr uint32_t kStep = 20000;

// A session this machine hosts as player 1, player 2 present, nobody's
// score yet; the messages sent reach the recording peer.
void StartHostSession() {
  testsupport::SentLog().clear();
  NetSessionActive = 1;
  NetIsHost = 1;
  NetOwnSlot = 1;
  for (auto& e : MpScores) e = {};
  for (auto& p : MpPlayerPresent) p = 0;
  MpPlayerPresent[1] = MpPlayerPresent[2] = 1;
  MpResult = {};
}
void EndHostSession() {
  NetSessionActive = 0;
  NetIsHost = 0;
  NetOwnSlot = 1;
  for (auto& p : MpPlayerPresent) p = 0;
  MpGameOver = 0;
}

class CaptureZoneTest : public objecttest::ObjectTest {
 protected:
  CaptureZoneTest() {
    savedPlayers = Player_Hooks;
    testsupport::RecordingPlayer_Current() = &player;
    testsupport::RecordingPlayer_FillHooks();
    StartHostSession();
    PutSphere(kZoneTemplate, 500);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = kCaptureZoneType - 1;
    t.graphic = kZoneTemplate;
    t.lists = 3;
    // 40 points (10 x 4), held 2 s.
    t.classData = databuilder::CaptureZoneTemplatePart(10, 2);
    PutTemplate(kZoneTemplate, t);
    vehicle.position = {0, 0, -2000};
    player.vehicle = &vehicle;
  }
  ~CaptureZoneTest() override {
    EndHostSession();
    Player_Hooks = savedPlayers;
    testsupport::RecordingPlayer_Current() = nullptr;
  }

  CaptureZone* Make(ShortVector at = {0, 0, 0}) {
    const int16_t p[3] = {at.x, at.y, at.z};
    return dynamic_cast<CaptureZone*>(
        ObjectFactory_Create(kZoneTemplate, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle));
  }
  // The vehicle at each z in turn, the zone updated once at each.
  void DriveAlong(CaptureZone* zone, std::initializer_list<int16_t> zs) {
    for (int16_t z : zs) {
      vehicle.position = {0, 0, z};
      zone->Update(kStep);
    }
  }
  std::vector<MpSent> SentOf(uint32_t type) const {
    std::vector<MpSent> out;
    for (const MpSent& s : testsupport::SentLog())
      if (s.type == type) out.push_back(s);
    return out;
  }

  PlayerHooks savedPlayers{};
  ZonePlayer player;
  DynamicObject vehicle;
};

const SessionInfo kFromHost{1, 1};
const SessionInfo kFromClient{2, 0};

TEST_F(CaptureZoneTest, TemplateAndPropertiesGiveThePointsAndHoldTimeAndZonesNumberInOrder) {
  const int32_t before = CaptureZoneCount;
  CaptureZone* a = Make();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->points, 40);
  EXPECT_EQ(a->holdTime, 2000000u);
  EXPECT_EQ(a->scale, 500);
  const std::vector<databuilder::LevelProperty> keys{databuilder::CaptureZonePointsProperty(7),
                                                     databuilder::CaptureZoneHoldProperty(9)};
  const int16_t p[3] = {0, 0, 0};
  auto* b = dynamic_cast<CaptureZone*>(
      ObjectFactory_Create(kZoneTemplate, PropertyList(keys), p, nullptr, -1, kCreateLocal, NoObjectHandle));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->points, 28);
  EXPECT_EQ(b->holdTime, 9000000u);
  EXPECT_EQ(CaptureZoneCount, before + 2);
  EXPECT_EQ(b->zoneNumber, a->zoneNumber + 1);
  EXPECT_EQ(CaptureZone_Find(b->zoneNumber), b);
  // Key 5 is no zone's.
  const std::vector<databuilder::LevelProperty> bad{{5, databuilder::PropertyU16(1)}};
  EXPECT_EQ(ObjectFactory_Create(kZoneTemplate, PropertyList(bad), p, nullptr, -1, kCreateLocal, NoObjectHandle),
            nullptr);
  delete b;
  EXPECT_EQ(CaptureZoneCount, before + 1);
  delete a;
}

TEST_F(CaptureZoneTest, OnlyDrivingThroughInOneVisitClaims) {
  struct Case {
    const char* what;
    std::vector<int16_t> path;
    uint8_t owner;
  };
  const Case cases[] = {
      {"in and out on the near side", {-2000, -300, -100, -300, -2000}, 0},
      {"in and out on the far side", {2000, 300, 100, 300, 2000}, 0},
      {"through", {-2000, -300, -100, 100, 300, 2000}, 1},
      {"to the middle, out, then the far side", {-300, -100, -2000, 100, 300}, 0},
  };
  for (const Case& c : cases) {
    CaptureZone* zone = Make();
    ASSERT_NE(zone, nullptr);
    for (int16_t z : c.path) DriveAlong(zone, {z});
    EXPECT_EQ(zone->owner, c.owner) << c.what;
    delete zone;
  }
}

TEST_F(CaptureZoneTest, AClaimOnTheHostScoresHalfItsPointsAndClaimsAgainOnlyAfterCrossingAgain) {
  CaptureZone* zone = Make();
  DriveAlong(zone, {-300, 300});
  EXPECT_EQ(zone->owner, 1);
  EXPECT_EQ(MpScores[1].score, 20);
  ASSERT_EQ(SentOf(kNetMsgCaptureZoneOwner).size(), 1u);
  EXPECT_EQ(SentOf(kNetMsgCaptureZoneOwner)[0].payload, (std::vector<uint8_t>{1, 0, 0, 20}));
  ASSERT_EQ(player.notices.size(), 1u);
  EXPECT_EQ(player.notices[0], std::make_tuple(0, 1, 0));
  // Staying on the far side claims nothing more.
  DriveAlong(zone, {300, 200});
  EXPECT_EQ(SentOf(kNetMsgCaptureZoneOwner).size(), 1u);
  // A dead vehicle claims nothing.
  zone->SetOwner(2);
  vehicle.lifeState = 1;
  DriveAlong(zone, {2000, -300, 300});
  EXPECT_EQ(zone->owner, 2);
  vehicle.lifeState = 3;
  DriveAlong(zone, {-300, 300});
  EXPECT_EQ(zone->owner, 1);
  delete zone;
}

TEST_F(CaptureZoneTest, HeldZonesScoreByHowTheyWereTakenAndTheCatchUpDivisor) {
  struct Case {
    const char* what;
    uint16_t ownerScore, rivalScore;
    uint8_t previous;  // the owner before the capture
    uint16_t after;    // the owner's score once the hold scored
  };
  // 40 points: a capture from neutral gains 20, a steal 10 (which the loser
  // loses); once held, the full 40 (half after a steal) over the divisor
  // (owner's score + 1) x 5 / (best rival's + 1) + 1, at most 10.
  const Case cases[] = {
      {"from neutral, level", 0, 0, 0, 20 + 40 / 10},
      {"stolen, level", 0, 0, 2, 10 + 20 / 6},
      {"far behind", 0, 99, 0, 20 + 40 / 2},
      {"leading 99 to 9", 79, 9, 0, 99 + 40 / 10},
  };
  for (const Case& c : cases) {
    CaptureZone* zone = Make();
    MpScores[1].score = c.ownerScore;
    MpScores[2].score = c.rivalScore;
    if (c.previous) zone->SetOwner(c.previous);
    const uint16_t rivalBefore = MpScores[2].score;
    zone->SetOwner(1);
    if (c.previous) {
      EXPECT_EQ(MpScores[2].score, rivalBefore - 10) << c.what;
    }
    vehicle.position = {0, 0, -5000};
    testsupport::SentLog().clear();
    for (int i = 0; i < 200 && zone->owner; ++i) zone->Update(kStep);
    EXPECT_EQ(zone->owner, 0) << c.what;
    EXPECT_EQ(zone->previousOwner, 0) << c.what;
    EXPECT_EQ(zone->holdTimer, 0u) << c.what;
    EXPECT_EQ(MpScores[1].score, c.after) << c.what;
    ASSERT_EQ(SentOf(kNetMsgCaptureZoneOwner).size(), 1u) << c.what;
    EXPECT_EQ(SentOf(kNetMsgCaptureZoneOwner)[0].payload[2], 1) << c.what;  // the scorer
    delete zone;
  }
}

TEST_F(CaptureZoneTest, AStealCostsTheLoserAQuarterButNeverBelowZero) {
  CaptureZone* zone = Make();
  zone->SetOwner(2);
  EXPECT_EQ(MpScores[2].score, 20);
  MpScores[2].score = 3;
  zone->SetOwner(1);
  EXPECT_EQ(MpScores[2].score, 0);
  EXPECT_EQ(MpScores[1].score, 10);
  EXPECT_EQ(zone->previousOwner, 2);
  EXPECT_EQ(player.notices.back(), std::make_tuple(1, 1, 2));
  // Player numbers past the score table change nothing.
  zone->SetOwner(17);
  EXPECT_EQ(zone->owner, 1);
  delete zone;
}

TEST_F(CaptureZoneTest, WithOnePlayerLeftEveryZoneDriftsToTheMiddleAndIsNeutral) {
  CaptureZone* low = Make();
  CaptureZone* high = Make();
  low->SetOwner(1);
  high->SetOwner(2);
  low->progress = 1000;
  high->progress = 65535;
  MpPlayerPresent[2] = 0;
  for (int i = 0; i < 2000; ++i) {
    low->Update(kStep);
    high->Update(kStep);
  }
  EXPECT_EQ(low->owner, 0);
  EXPECT_EQ(high->owner, 0);
  EXPECT_EQ(low->progress, 32768);
  EXPECT_EQ(high->progress, 32768);
  EXPECT_EQ(low->GetAttribute(3), int16_t(32768 - 65536));
  // Two players again: an owned zone's display rises, a neutral one's falls.
  MpPlayerPresent[2] = 1;
  low->SetOwner(1);
  low->Update(kStep);
  high->Update(kStep);
  EXPECT_EQ(low->progress, 32768 + int32_t(kStep >> 4));
  EXPECT_EQ(high->progress, 32768 - int32_t(kStep >> 4));
  delete low;
  delete high;
}

TEST_F(CaptureZoneTest, AClientsClaimTravelsToTheHostAndIsAcknowledged) {
  CaptureZone* zone = Make();
  // The client's half: player 2 drives through; the claim waits for the host.
  NetIsHost = 0;
  NetOwnSlot = 2;
  DriveAlong(zone, {-300, 300});
  EXPECT_EQ(zone->owner, 0);
  EXPECT_EQ(zone->pendingClaim, 2);
  const std::vector<MpSent> claim = SentOf(kNetMsgCaptureZoneState);
  ASSERT_EQ(claim.size(), 1u);
  EXPECT_EQ(claim[0].payload, (std::vector<uint8_t>{uint8_t(zone->zoneNumber), 2}));
  // A lost claim is repeated with the next owner table.
  uint8_t table[64];
  const int32_t length = CaptureZone_EncodeOwners(table, sizeof table, 0);
  ASSERT_EQ(length, CaptureZoneCount + 1);
  EXPECT_EQ(CaptureZone_DecodeOwners(table, uint32_t(length), const_cast<SessionInfo*>(&kFromHost)), uint32_t(length));
  EXPECT_EQ(SentOf(kNetMsgCaptureZoneState).size(), 2u);

  // The host's half: the claim from slot 2.
  NetIsHost = 1;
  NetOwnSlot = 1;
  testsupport::SentLog().clear();
  EXPECT_EQ(CaptureZone_DecodeState(claim[0].payload.data(), 2, const_cast<SessionInfo*>(&kFromClient)), 2u);
  EXPECT_EQ(zone->owner, 2);
  EXPECT_EQ(zone->ackedClaimant, 2);
  EXPECT_EQ(MpScores[2].score, 20);
  const std::vector<MpSent> release = SentOf(kNetMsgCaptureZoneRelease);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].payload, (std::vector<uint8_t>{uint8_t(zone->zoneNumber), 2}));
  const std::vector<MpSent> notice = SentOf(kNetMsgCaptureZoneOwner);
  ASSERT_EQ(notice.size(), 1u);

  // The client again: the acknowledgement settles its claim, the notice
  // tells its player.
  NetIsHost = 0;
  NetOwnSlot = 2;
  player.notices.clear();
  EXPECT_EQ(CaptureZone_DecodeRelease(release[0].payload.data(), 2, const_cast<SessionInfo*>(&kFromHost)), 2u);
  EXPECT_EQ(zone->pendingClaim, 0);
  EXPECT_EQ(CaptureZone_DecodeOwner(notice[0].payload.data(), 4, const_cast<SessionInfo*>(&kFromHost)), 4u);
  ASSERT_EQ(player.notices.size(), 1u);
  EXPECT_EQ(player.notices[0], std::make_tuple(0, 2, 0));
  delete zone;
}

TEST_F(CaptureZoneTest, MessagesFromTheWrongSenderOrOutOfRangeChangeNothing) {
  CaptureZone* zone = Make();
  const auto number = uint8_t(zone->zoneNumber);
  const auto count = uint8_t(CaptureZoneCount);
  auto* host = const_cast<SessionInfo*>(&kFromHost);
  auto* client = const_cast<SessionInfo*>(&kFromClient);
  std::vector<uint8_t> table(count + 1u, 3);
  table[0] = count;
  struct Case {
    const char* what;
    bool asHost;
    uint32_t (*decode)(const uint8_t*, uint32_t, void*);
    std::vector<uint8_t> payload;
    SessionInfo* from;
    uint32_t consumed;
  };
  const Case cases[] = {
      {"39 naming another claimant", true, CaptureZone_DecodeState, {number, 3}, client, 2},
      {"39 for zone 0", true, CaptureZone_DecodeState, {0, 2}, client, 2},
      {"39 past the zones", true, CaptureZone_DecodeState, {uint8_t(count + 1), 2}, client, 2},
      {"39 to a client", false, CaptureZone_DecodeState, {number, 2}, client, 2},
      {"39 short", true, CaptureZone_DecodeState, {number}, client, 1},
      {"38 from a client", false, CaptureZone_DecodeOwners, table, client, count + 1u},
      {"38 of another count", false, CaptureZone_DecodeOwners, {uint8_t(count + 1), 2, 2, 2}, host, count + 2u},
      {"38 short", false, CaptureZone_DecodeOwners, {count}, host, 1},
      {"41 from a client", false, CaptureZone_DecodeOwner, {2, 0, 0, 5}, client, 4},
      {"41 naming player 17", false, CaptureZone_DecodeOwner, {17, 0, 0, 5}, host, 4},
      {"41 short", false, CaptureZone_DecodeOwner, {2, 0, 0}, host, 3},
      {"40 from a client", false, CaptureZone_DecodeRelease, {number, 2}, client, 2},
  };
  for (const Case& c : cases) {
    NetIsHost = c.asHost;
    NetOwnSlot = c.asHost ? 1 : 2;
    zone->owner = 0;
    zone->pendingClaim = 2;
    player.notices.clear();
    testsupport::SentLog().clear();
    EXPECT_EQ(c.decode(c.payload.data(), uint32_t(c.payload.size()), c.from), c.consumed) << c.what;
    EXPECT_EQ(zone->owner, 0) << c.what;
    EXPECT_EQ(zone->pendingClaim, 2) << c.what;
    EXPECT_TRUE(player.notices.empty()) << c.what;
    EXPECT_TRUE(SentOf(kNetMsgCaptureZoneRelease).empty()) << c.what;
  }
  // The owner table from the host sets every zone's owner.
  NetIsHost = 0;
  EXPECT_EQ(CaptureZone_DecodeOwners(table.data(), uint32_t(table.size()), host), uint32_t(table.size()));
  EXPECT_EQ(zone->owner, 3);
  uint8_t small[1];
  EXPECT_EQ(CaptureZone_EncodeOwners(small, 1, 0), -1);
  delete zone;
}

TEST_F(CaptureZoneTest, NoticesByKind) {
  struct Case {
    std::vector<uint8_t> payload;
    std::tuple<int32_t, int32_t, int32_t> notice;
  };
  const Case cases[] = {
      {{2, 0, 0, 8}, {0, 2, 0}},  // captured from neutral
      {{2, 3, 0, 4}, {1, 2, 3}},  // taken from player 3
      {{0, 3, 2, 9}, {2, 2, 3}},  // scored by 2, taken from 3 before
  };
  NetIsHost = 0;
  for (const Case& c : cases) {
    player.notices.clear();
    CaptureZone_DecodeOwner(c.payload.data(), 4, const_cast<SessionInfo*>(&kFromHost));
    ASSERT_EQ(player.notices.size(), 1u);
    EXPECT_EQ(player.notices[0], c.notice);
  }
}

// The sample set's pen, zone, field, scanner and catcher as the game makes
// them, on their shapes; the dome's graphics and the texts the vehicle
// shows.
class SampleFieldsTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(48); }), 0);
    HerdCreature_RegisterTypes();
  }
  static GameObject* Make(uint16_t id) {
    const int16_t at[3] = {0, 0, 0};
    return ObjectFactory_Create(static_cast<int16_t>(id), nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  }
};

TEST_F(SampleFieldsTest, TheTemplatesMakeTheirClassesOnTheirShapes) {
  namespace db = databuilder;
  GameObject* zone = Make(db::kSampleCaptureZoneTemplate);
  auto* z = dynamic_cast<CaptureZone*>(zone);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->points, 16);
  EXPECT_EQ(z->holdTime, 5000000u);
  EXPECT_EQ(z->graphicId, db::kSampleZoneRingShape);
  EXPECT_EQ(z->scale, 600);
  delete zone;
  GameObject* field = Make(db::kSampleAreaFieldTemplate);
  auto* f = dynamic_cast<AreaField*>(field);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->side, 1);
  EXPECT_EQ(f->radius, 1024);
  EXPECT_EQ(f->on, 1);
  delete field;
  GameObject* scanner = Make(db::kSampleScannerTemplate);
  ASSERT_NE(dynamic_cast<CaptureScanner*>(scanner), nullptr);
  EXPECT_TRUE(scanner->flags & kFlagControllable);
  EXPECT_EQ(scanner->AsDynamic()->graphicId, db::kSampleScannerShape);
  delete scanner;
  GameObject* catcher = Make(db::kSampleCatcherTemplate);
  ASSERT_NE(dynamic_cast<CreatureCatcher*>(catcher), nullptr);
  EXPECT_EQ(catcher->AsDynamic()->graphicId, db::kSampleCatcherShape);
  delete catcher;
  // The pen is what the catcher's search finds: a live target with bit 6.
  GameObject* pen = Make(kCatcherPenTemplate);
  ASSERT_NE(pen, nullptr);
  EXPECT_EQ(pen->templateId, kCatcherPenTemplate);
  EXPECT_EQ(pen->flags & (kFlagLiveTarget | kFlagControllable), kFlagLiveTarget | kFlagControllable);
  EXPECT_EQ(pen->AsDynamic()->graphicId, db::kSamplePenShape);
  EXPECT_GT(pen->scale, 300);
  delete pen;
  for (uint16_t g : {db::kSampleDomeMarkGraphic, db::kSampleDomeWallGraphic, db::kSampleDomeTopGraphic})
    EXPECT_NE(Game_GetGraphic(static_cast<int16_t>(g)), nullptr) << g;
  for (int32_t text : {318, 321, 322}) EXPECT_NE(Menu_Text(text), nullptr) << text;
}

// Level 22's ground with a capture zone by the start, run as the host of a
// session with a second player present: the host's vehicle drives through
// the ring, which takes the host's shade (its notice Text 114), and once
// the hold has scored is neutral again in Shade 14. The frame of the owned
// ring with the vehicle beyond it is held against a golden.
class CaptureZoneWorldTest : public testsupport::SampleLevelViewTest<640, 480> {
 protected:
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    // The kit's texts: the notices'.
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    RandomSeed = 4600;
    GameClock_Reset();
    Player_RegisterHooks();
    StartHostSession();
    player = new PlayerController(&world->objects);
    std::strcpy(MpPlayerName[1], "HOST");
    MpPlayerPresent[1] = 1;
    // The level's message boxes are up.
    player->panels.boxesHidden = 0;
  }
  void TearDown() override {
    EndHostSession();
    MpPlayerName[1][0] = 0;
    MpPlayerPresent[1] = 0;
    SampleLevelViewTest::TearDown();
  }

  PlayerController* player = nullptr;
};

TEST_F(CaptureZoneWorldTest, TheHostDrivesThroughTheRingWhichTakesItsShadeThenScoresAndIsNeutral) {
  const ShortVector place = At(1500, 0, 1500);
  const int16_t p[3] = {place.x, place.y, place.z};
  auto* zone = dynamic_cast<CaptureZone*>(ObjectFactory_Create(databuilder::kSampleCaptureZoneTemplate, nullptr, p,
                                                               nullptr, -1, kCreateLocal, NoObjectHandle));
  ASSERT_NE(zone, nullptr);
  zone->Activate();
  const ShortVector start = At(1500, 0, 900);
  const int16_t s[3] = {start.x, start.y, start.z};
  GameObject* made = ObjectFactory_Create(0, nullptr, s, nullptr, -1, kCreatePlayer, NoObjectHandle);
  ASSERT_NE(made, nullptr);
  auto* v = made->AsDynamic()->AsPlayerVehicle();
  ASSERT_NE(v, nullptr);
  player->SetVehicle(v->handle);
  // Straight through the ring along +z, 25 units a 20 ms frame.
  for (int i = 0; i < 56 && zone->owner == 0; ++i) {
    ++GameClock.ticks;
    v->position = At(1500, 0, 900 + 25 * i);
    zone->Update(20000);
  }
  ASSERT_EQ(zone->owner, 1);
  EXPECT_EQ(MpScores[1].score, 8);

  EXPECT_EQ(player->panels.lastText, "HOST holds the zone");
  // The vehicle beyond the ring, the ring in the host's shade, seen from
  // behind and to one side.
  v->position = At(1500, 0, 2100);
  for (int i = 0; i < 25; ++i) {
    GameClock_Advance(20000);
    v->UpdateControlled(20000, &player->controlRecord);
  }
  const int32_t x = place.x - 450, z = place.z - 1100;
  const float yaw = std::atan2(float(place.x - x), float(place.z - z)) * 180 / float(M_PI);
  RenderView view = ViewFrom(x, place.y + 300, z, yaw, 8, 3000, 10240);
  DrawWorld(view);
  frame.Save("capture-zone");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "capture-zone"));
  // Held 5 s it scores and is neutral: drawn in Shade 14 again.
  for (int i = 0; i < 300 && zone->owner != 0; ++i) zone->Update(20000);
  EXPECT_EQ(zone->owner, 0);
  EXPECT_GT(MpScores[1].score, 8);
  // The level's shade is back after the ring is drawn in its own.
  uint8_t seen[4] = {};
  std::memcpy(seen, CurrentShade, 4);
  RenderView again = ViewFrom(x, place.y + 300, z, yaw, 8, 3000, 10240);
  DrawWorld(again);
  EXPECT_EQ(std::memcmp(seen, CurrentShade, 4), 0);
}

}  // namespace
