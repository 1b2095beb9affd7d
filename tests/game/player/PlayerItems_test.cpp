// The player's items on its vehicle: the counters' caps, full weapons and
// their notice, new weapons selected, the upgrades' fields, the messages;
// the hints' texts; the respawn's death limit and the spawn points' scores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/multiplayer/MpText.h"
#include "game/objects/ItemNames.h"
#include "game/objects/ItemSet.h"
#include "game/objects/SessionState.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerActions.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Net/Net.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class PlayerItemsTest : public objecttest::ObjectTest {
 protected:
  PlayerItemsTest() {
    player = new PlayerController(&Objects());
    player->panels.boxesHidden = 0;
    vehicle = new PlayerVehicle;
    vehicle->Validate();
    vehicle->maxHitPoints = 1000;
    vehicle->hitPoints = 1000;
    player->vehicle = vehicle->handle;
    // As a spawn leaves it: the bank holds the player's ammunition.
    vehicle->ApplyUpgrades();
    PutText(313, "Found");
    PutText(314, "More");
    PutText(772, "Full");
    PutText(Item_NameText(155), "Plasma guns");
    PutText(Item_NameText(155) + 1, "Two of them");
    PutText(Item_NameText(160), "Rockets");
  }
  void PutText(int32_t id, const std::string& text) {
    Table(ResourceTable::Text).Put(id, std::vector<uint8_t>(text.begin(), text.end() + 1));
  }
  // The last message shown, then forgotten.
  std::string Shown() {
    std::string s = player->panels.lastText;
    player->panels.lastText.clear();
    return s;
  }
  WeaponBank& Bank() { return *vehicle->GetWeaponBank(); }

  PlayerController* player = nullptr;
  PlayerVehicle* vehicle = nullptr;
};

TEST_F(PlayerItemsTest, ACounterStopsAtThirtyAndThenRefusesSilently) {
  player->counters[0] = 28;
  EXPECT_TRUE(player->GiveItem(14, 20));
  EXPECT_EQ(player->counters[0], 30);
  Shown();
  EXPECT_FALSE(player->GiveItem(14, 20));
  EXPECT_EQ(player->counters[0], 30);
  EXPECT_EQ(Shown(), "");
  // The refused item's bit stays set.
  EXPECT_TRUE(player->HasItem(14));
}

TEST_F(PlayerItemsTest, AFullWeaponRefusesAndSaysSoAtMostOncePerThreeSeconds) {
  struct Case {
    uint32_t tick;
    bool notice;
  };
  Bank().fireStates[4].shotsLeft = 8;
  GameClock.ticks = 1000;
  for (const Case& c : {Case{1000, true}, Case{1010, false}, Case{1149, false}, Case{1150, true}, Case{1200, false}}) {
    SCOPED_TRACE(c.tick);
    GameClock.ticks = c.tick;
    player->ammunition[4] = 8;
    EXPECT_FALSE(player->GiveItem(160, 5));
    EXPECT_EQ(Shown(), c.notice ? "Full" : "");
    EXPECT_EQ(Bank().fireStates[4].shotsLeft, 8u);
  }
}

TEST_F(PlayerItemsTest, ANewGunIsSelectedAndAnnouncedOnce) {
  Bank().currentPrimary = 0;
  EXPECT_TRUE(player->GiveItem(155, 0));
  EXPECT_EQ(Bank().currentPrimary, 1 % Bank().primaryCount);
  EXPECT_EQ(Shown(), "Found Plasma guns - Two of them");
  EXPECT_EQ(player->ammunition[1], -1);
  Bank().currentPrimary = 0;
  EXPECT_TRUE(player->GiveItem(155, 0));
  EXPECT_EQ(Bank().currentPrimary, 0);
  EXPECT_EQ(Shown(), "");
  // A weapon with rounds: the bank gets the player's count.
  EXPECT_TRUE(player->GiveItem(160, 5));
  EXPECT_EQ(Bank().fireStates[4].shotsLeft, 5u);
  EXPECT_EQ(Bank().currentPrimary, 4 % Bank().primaryCount);
  EXPECT_EQ(Shown(), "Found Rockets");
  EXPECT_TRUE(player->HasItem(0));
}

// An item new to the player is introduced by its speaker once, then its find
// is shown; one the player already knew (a worker taught it) only its find.
TEST_F(PlayerItemsTest, AnItemIsIntroducedOnceAndItsFindShownWhenFirstHeld) {
  PutText(kItemSpeakerUpgrade, "Armourer");
  // The message box's four lines, in the order shown (none scrolled away).
  const auto lines = [&] {
    std::vector<std::string> shown;
    if (const TextPanel* box = player->panels.messageBox)
      for (const std::string& line : box->slots)
        if (!line.empty()) shown.push_back(line);
    return shown;
  };
  EXPECT_TRUE(player->GiveItem(160, 5));
  EXPECT_EQ(lines(), (std::vector<std::string>{"Armourer: Rockets", "Found Rockets"}));
  EXPECT_TRUE(player->GiveItem(160, 1));
  EXPECT_EQ(lines().size(), 2u);

  player->KnownItems()->Add(155);
  EXPECT_EQ(lines().back(), "Armourer: Plasma guns");
  EXPECT_TRUE(player->GiveItem(155, 0));
  EXPECT_EQ(lines(), (std::vector<std::string>{"Armourer: Rockets", "Found Rockets", "Armourer: Plasma guns",
                                               "Found Plasma guns - Two of them"}));
}

TEST_F(PlayerItemsTest, WithoutAVehicleNothingIsGiven) {
  player->vehicle = NoObjectHandle;
  EXPECT_FALSE(player->GiveItem(155, 0));
  EXPECT_FALSE(player->HasItem(155));
  EXPECT_TRUE(player->HasItem(0));
}

TEST_F(PlayerItemsTest, UpgradesWriteTheStatisticsAndAChangedKindIsPreparedAgain) {
  uint8_t* stats = vehicle->StatisticsBlock();
  const auto i16 = [&](int at) { return static_cast<int16_t>(stats[at] | stats[at + 1] << 8); };
  const auto i32 = [&](int at) {
    return static_cast<int32_t>(stats[at] | stats[at + 1] << 8 | stats[at + 2] << 16 | uint32_t(stats[at + 3]) << 24);
  };
  for (int w = 0; w < 16; ++w) stats[44 * w + 34] = 1;
  stats[308] = 28;  // weapon 7 already of kind 28
  stats[309] = 0;
  const int16_t weapon1 = i16(44);
  player->SetItemBit(149);
  player->SetItemBit(164);
  player->SetItemBit(30);
  player->SetItemBit(160);
  vehicle->ApplyUpgrades();
  EXPECT_EQ(i32(8), 120000);
  EXPECT_EQ(i16(176), 12);  // 160, then 30, then 164: the last wins
  EXPECT_EQ(stats[4 * 44 + 34], 0);
  EXPECT_EQ(i16(308), 28);
  EXPECT_EQ(stats[7 * 44 + 34], 1);  // its kind stays: still prepared
  EXPECT_EQ(i16(44), weapon1);       // no 156: weapon 1 as it was
  EXPECT_EQ(stats[1 * 44 + 34], 1);
  // The caps: guns unlimited, the rest at most 8.
  player->ammunition[5] = 20;
  player->ammunition[2] = 20;
  vehicle->ApplyUpgrades();
  EXPECT_EQ(Bank().fireStates[5].shotsLeft, 8u);
  EXPECT_EQ(Bank().fireStates[2].shotsLeft, 0xFFFFFFFFu);
}

TEST_F(PlayerItemsTest, HintsShowTheirTextsOnce) {
  struct Case {
    int32_t hint, text;
  };
  for (const Case c : {Case{0, 692}, Case{42, 734}, Case{43, 736}, Case{46, 735}, Case{48, 741}, Case{64, 756},
                       Case{65, 368}, Case{66, 757}, Case{67, 865}, Case{72, 870}, Case{73, 0}, Case{74, 0}}) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(Hint_GetTextId(c.hint), c.text);
  }
  PutText(741, "The detonator needs its charge");
  player->ShowHintOnce(48, false);
  EXPECT_EQ(Shown(), "The detonator needs its charge");
  EXPECT_EQ(player->panels.lastKind, kPanelHintKind);
  player->ShowHintOnce(48, false);
  EXPECT_EQ(Shown(), "");
  EXPECT_TRUE(player->HasSeenHint(48));
  // In a session hints are neither shown nor marked.
  NetSessionActive = 1;
  player->ShowHintOnce(46, false);
  NetSessionActive = 0;
  EXPECT_FALSE(player->HasSeenHint(46));
}

TEST_F(PlayerItemsTest, TheOverlaysFormatTakesOneStringAndIsBounded) {
  struct Case {
    const char* format;
    const char* argument;
    uint32_t size;
    const char* out;
  };
  for (const Case& c :
       {Case{"%s team serves", "Red", 64, "Red team serves"}, Case{"%s and %s %d %n", "Red", 64, "Red and %s %d %n"},
        Case{"no marker", "Red", 64, "no marker"}, Case{"%s serves", "Redder", 6, "Redde"}}) {
    SCOPED_TRACE(c.format);
    char out[64];
    Overlay_FormatOne(out, c.size, c.format, c.argument);
    EXPECT_STREQ(out, c.out);
  }
}

TEST_F(PlayerItemsTest, TheNamesOfTheZonesPlayersAreSubstituted) {
  std::snprintf(MpPlayerName[2], sizeof MpPlayerName[2], "Ann");
  std::snprintf(MpPlayerName[5], sizeof MpPlayerName[5], "Bo");
  MpPlayerPresent[2] = MpPlayerPresent[5] = 1;
  char line[12];
  MpText_SubstituteNames(line, sizeof line, "@2 beat @1!", 2, 5, 0);
  EXPECT_STREQ(line, "Bo beat Ann");  // cut to the buffer
  MpPlayerName[2][0] = MpPlayerName[5][0] = 0;
  MpPlayerPresent[2] = MpPlayerPresent[5] = 0;
}

TEST_F(PlayerItemsTest, ARespawnPastTheDeathLimitRestartsTheLevel) {
  world->level.countdown = 0;
  world->level.countdownEffects = 0;
  // The level's limit of three deaths (the hook reads it from the world).
  const auto saved = PlayerWorld.deathLimit;
  PlayerWorld.deathLimit = [] { return 3; };
  player->deaths = 2;
  player->spawnedOnce = 0;
  EXPECT_TRUE(player->Spawn(false));
  player->deaths = 3;
  EXPECT_FALSE(player->Spawn(false));
  EXPECT_EQ(world->level.countdown, 1);
  EXPECT_EQ(world->level.countdownEffects, 1);
  // A level's start is never refused.
  EXPECT_TRUE(player->Spawn(true));
  PlayerWorld.deathLimit = saved;
}

TEST_F(PlayerItemsTest, ASpawnPointNearAVehicleScoresAboveAnyRandomPart) {
  SpawnPoint near, far;
  near.position = {0, 0, 0};
  far.position = {5000, 0, 0};
  auto* other = new DynamicObject;
  other->position = {100, 0, 0};
  other->flags |= kFlagPlayerDriven;
  vehicle->position = {9000, 0, 9000};
  vehicle->flags &= ~kFlagPlayerDriven;
  EXPECT_GE(SpawnPoint_Score(near, 0), 1038576u);
  EXPECT_EQ(SpawnPoint_Score(near, 0xFFFF), 1038576u + 0xFFFF);
  EXPECT_EQ(SpawnPoint_Score(far, 1234), 1234u);
  // So a session's spawn takes the other point, whatever the random part:
  // the new vehicle (Creature 0) stands at its position plus its offset.
  databuilder::ObjectTemplateData car;
  car.typeMinusOne = 1;
  car.dynamic = databuilder::DynamicTemplate{};
  PutTemplate(0, car);
  far.pointA = {0, 40, 0};
  NetSessionActive = 1;
  EXPECT_TRUE(player->Spawn(true));
  DynamicObject* made = GameObject_FromHandle(player->vehicle);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made, vehicle);
  EXPECT_EQ(made->position.x, 5000);
  EXPECT_EQ(made->position.y, 40);
  // A point of another side is never taken, however it scores; one of
  // side 1 serves every team. Team 0 plays for side 2.
  far.side = 3;
  SpawnPoint any;
  any.position = {-5000, 0, 0};
  any.side = 1;
  Settings_Word(kSettingTeam) = 0;
  EXPECT_TRUE(player->Spawn(true));
  made = GameObject_FromHandle(player->vehicle);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->position.x, -5000);
  NetSessionActive = 0;
}

}  // namespace
