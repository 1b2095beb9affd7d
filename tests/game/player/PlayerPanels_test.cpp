// The in-game panels: how long a line stays, the message box's rows, hints
// that hold the level, the options menu's cheat entry, the viewers (which
// must not loop when nothing can be shown) and the level select.
#include "game/player/PlayerPanels.h"

#include <gtest/gtest.h>

#include <string>

#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/player/PlayerController.h"
#include "game/shell/Game.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "support/TestSupport.h"

namespace {

class PlayerPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    flow = new GameFlow(8000, 125000);
    CurrentGameFlow = flow;
    flow->currentMode = flow->requestedMode = kModeLevel;
    // The in-level items are shown while a level runs.
    flow->world.level.levelRunning = 1;
    CurrentWorld = &flow->world;
    player = new PlayerController();
    panels().boxesHidden = 0;
    ShowAllItems = 0;
  }
  void TearDown() override {
    delete player;
    CurrentWorld = nullptr;
    CurrentGameFlow = nullptr;
    delete flow;
    ControlsModule_Close();
    TimerModule_Close();
    Settings_ResetForTest();
  }
  PlayerPanels& panels() { return player->panels; }
  int32_t Requested() const { return flow->changePending ? flow->requestedMode : -1; }
  void ClearRequest() {
    flow->changePending = 0;
    flow->requestedMode = flow->currentMode;
  }

  GameFlow* flow = nullptr;
  PlayerController* player = nullptr;
};

TEST_F(PlayerPanelsTest, ALineStaysEightyMillisecondsACharacterAndAtLeastThreeSeconds) {
  EXPECT_EQ(TextPanel::ShowTime(std::string(10, 'a')), 3000000);
  EXPECT_EQ(TextPanel::ShowTime(std::string(100, 'a')), 8000000);
  panels().ShowText("0123456789", false);
  TextPanel* box = panels().messageBox;
  ASSERT_NE(box, nullptr);
  for (int i = 0; i < 149; ++i) panels().Update(20000, 0);
  EXPECT_EQ(box->displayTime, 20000);
  panels().Update(20000, 0);
  // The line scrolled away; the box slides out and is gone once closed.
  EXPECT_EQ(box->displayTime, 0);
  EXPECT_EQ(box->slidingIn, 0);
  for (int i = 0; i < 200 && panels().messageBox; ++i) panels().Update(20000, 0);
  EXPECT_EQ(panels().messageBox, nullptr);
}

TEST_F(PlayerPanelsTest, FiveQuickMessagesScrollThreeRowsAndReuseTheOldestSlots) {
  for (int k = 0; k < 5; ++k) panels().ShowText(("line " + std::to_string(k)).c_str(), false);
  TextPanel* box = panels().messageBox;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->slots[0], "line 4");
  EXPECT_EQ(box->slots[1], "line 1");
  EXPECT_EQ(box->slots[3], "line 3");
  EXPECT_EQ(box->Top()->selected, 2);  // scrolled for the fourth and fifth
  EXPECT_EQ(box->groups[0].visibleRows, 3);
  EXPECT_EQ(box->nextSlot, 1);
}

TEST_F(PlayerPanelsTest, TextsAreIgnoredWhileTheBoxesAreHidden) {
  panels().boxesHidden = 1;
  panels().ShowText("hidden", false);
  panels().ShowText("hidden", true);
  panels().ShowText(nullptr, false);
  EXPECT_EQ(panels().messageBox, nullptr);
  EXPECT_EQ(panels().hintBox, nullptr);
}

TEST_F(PlayerPanelsTest, AHintHoldsTheLevelWithPauseOnHintsAndSelectLetsItGo) {
  Settings_Word(kSettingPauseOnHints) = 1;
  panels().ShowText("a hint", true);
  EXPECT_EQ(Requested(), kModeLevelPaused);
  ClearRequest();
  flow->currentMode = kModeLevelPaused;
  for (int i = 0; i < 10; ++i) panels().Update(20000, 1);  // held: the hint box alone moves
  panels().HandleInput(kMenuActionSelect, 0);
  EXPECT_EQ(Requested(), kModeLevel);
  ASSERT_NE(panels().hintBox, nullptr);
  EXPECT_EQ(panels().hintBox->displayTime, 1);
  panels().Update(20000, 1);
  ASSERT_NE(panels().hintBox, nullptr);
  EXPECT_EQ(panels().hintBox->displayTime, 0);  // scrolled away at the next update
  EXPECT_EQ(panels().hintBox->slidingIn, 0);

  Settings_Word(kSettingPauseOnHints) = 0;
  ClearRequest();
  flow->currentMode = kModeLevel;
  panels().ShowText("another", true);
  EXPECT_EQ(Requested(), -1);
}

TEST_F(PlayerPanelsTest, TheCheatEntryNeedsABitOtherThanTheNameBits) {
  struct Case {
    int32_t cheats;
    bool shown;
  };
  for (const Case c :
       {Case{0, false}, Case{0x40, false}, Case{0x80, false}, Case{0xC0, false}, Case{0x01, true}, Case{0x44, true}}) {
    Settings_Word(kSettingCheats) = c.cheats;
    panels().TogglePauseMenu(0);
    ASSERT_TRUE(panels().menuOpen);
    Menu* options = panels().menuPanel->Top();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ((options->items[6].flags & kItemInLevel) != 0, c.shown) << c.cheats;
    // Toggling again slides the open menu out.
    panels().TogglePauseMenu(0);
    EXPECT_FALSE(panels().menuOpen);
    EXPECT_EQ(panels().menuPanel->slidingIn, 0);
    panels().CloseAll();
  }
}

TEST_F(PlayerPanelsTest, TheViewersStepToViewableIdsAndStayWhenThereIsNone) {
  panels().OpenMenu(0, ItemViewerMenu_Create(&panels(), 174));
  Menu* items = panels().menuPanel->Top();
  panels().saidOnce.Add(174);
  items->HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(&panels()));
  EXPECT_EQ(ViewerMenu_Id(items), 1);  // item 1 is introduced from the start
  items->HandleInput(kMenuActionUp, reinterpret_cast<uintptr_t>(&panels()));
  EXPECT_EQ(ViewerMenu_Id(items), 174);

  Menu* hints = HintViewerMenu_Create(&panels(), 37);
  hints->HandleInput(kMenuActionDown, 0);  // no hint seen yet: one lap, then it stays
  EXPECT_EQ(ViewerMenu_Id(hints), 37);
  player->ShowHintOnce(3, true);
  player->ShowHintOnce(70, true);
  hints->HandleInput(kMenuActionDown, 0);
  EXPECT_EQ(ViewerMenu_Id(hints), 70);
  hints->HandleInput(kMenuActionDown, 0);
  EXPECT_EQ(ViewerMenu_Id(hints), 3);
  hints->HandleInput(kMenuActionUp, 0);
  EXPECT_EQ(ViewerMenu_Id(hints), 70);
  ClearRequest();
  delete hints;  // a viewer going resumes the level
  EXPECT_EQ(Requested(), kModeLevel);
}

TEST_F(PlayerPanelsTest, TheLevelSelectGivesTheStagesItemsAndSupplies) {
  using Given = std::vector<std::pair<uint32_t, int32_t>>;
  struct Case {
    uint32_t level;
    int32_t stage;
    int32_t supply;
    Given items;  // the stage items given, each with amount 8
  };
  const Case cases[] = {
      {18, 1, 11, {{2, 8}, {3, 8}, {37, 8}}},
      // Stage 10: 289 / 7.
      {22, 10, 41, {{2, 8},  {3, 8},   {37, 8},  {168, 8}, {17, 8},  {132, 8}, {155, 8}, {133, 8}, {31, 8},
                    {24, 8}, {18, 8},  {23, 8},  {25, 8},  {19, 8},  {171, 8}, {32, 8},  {165, 8}, {20, 8},
                    {43, 8}, {173, 8}, {34, 8},  {170, 8}, {167, 8}, {172, 8}, {169, 8}, {160, 8}, {33, 8},
                    {40, 8}, {109, 8}, {110, 8}, {156, 8}, {150, 8}, {36, 8}}},
      {19, 19, 76, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    delete player;
    player = new PlayerController();
    flow->world.level.requestedLevel = 0;
    EXPECT_EQ(Level_GetStage(c.level), c.stage);
    PlayerPanels_SelectLevel(&panels(), c.level);
    // The supply levels are the first seven option bytes.
    for (int k = 0; k < 7; ++k) EXPECT_EQ(player->options[k], c.supply);
    EXPECT_EQ(player->options[7], 0);
    // Each stage item is introduced (a player without a vehicle takes none).
    for (const auto& [id, amount] : c.items) EXPECT_TRUE(panels().saidOnce.Contains(id)) << id;
    EXPECT_TRUE(panels().saidOnce.Contains(2));
    EXPECT_EQ(panels().saidOnce.Contains(53), c.stage == 19);
    EXPECT_EQ(panels().boxesHidden, 0);
    EXPECT_EQ(flow->world.level.requestedLevel, c.level);
  }
}

}  // namespace
