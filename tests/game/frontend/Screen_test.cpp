/*
 * Drives a small page class through its input handling and checks which handlers ran, when, and
 * what state was left. The fixture opens the timer module and then the controls, builds a flow and
 * a page on it, and takes everything down in reverse. Tests either write the axis values and step
 * the page in 20 ms updates, or press flags directly, then read the handler log, the flags or the
 * flow's page list.
 */
#include "game/frontend/Screen.h"

#include <gtest/gtest.h>

#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/shell/GameFlow.h"
#include "kit/core/Timer.h"
#include "support/TestSupport.h"

namespace {

// Each handler logs its name with the page's time, so comparing one vector checks both the order
// and the moment of every call.
class TestPage final : public Screen {
 public:
  using Screen::Screen;
  void Draw(void*) override {}
  int32_t GetKind() const override { return 0; }
  bool ServesMode(int32_t) const override { return true; }
  void OnSelect() override { handled.push_back("select@" + std::to_string(time)); }
  void OnUp() override { handled.push_back("up@" + std::to_string(time)); }
  void OnDown() override { handled.push_back("down@" + std::to_string(time)); }
  void OnLeft() override { handled.push_back("left@" + std::to_string(time)); }
  void OnRight() override { handled.push_back("right@" + std::to_string(time)); }
  void OnBack() override { handled.push_back("back@" + std::to_string(time)); }

  void SetAxes(int32_t x, int32_t y) {
    horizontalAxis.Get()->value = x;
    verticalAxis.Get()->value = y;
  }
  // Updates of 20 ms until the page's time reaches ms.
  void Run(int32_t ms) {
    while (time < ms) Update(20000, 20000);
  }
  std::vector<std::string> handled;
};

class ScreenTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    page = new TestPage(flow, hook);
  }
  void TearDown() override {
    // The page sits in the flow's list until it is deleted, so it must go while the flow still
    // exists.
    delete page;
    delete flow;
    delete hook;
    ControlsModule_Close();
    TimerModule_Close();
  }
  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  TestPage* page = nullptr;
};

TEST_F(ScreenTest, AHeldAxisActsAtOnceThenAfterTheFirstDelayThenEveryTenth) {
  page->SetAxes(0, 5000);
  // 600 ms is 30 updates. The first gap is 240 ms, the later ones 100 ms.
  page->Run(600);
  // The time is read after the update that handled it: 20 ms after each start.
  EXPECT_EQ(page->handled, (std::vector<std::string>{"up@20", "up@260", "up@360", "up@460", "up@560"}));
}

TEST_F(ScreenTest, ReleasingTheAxesClearsOnlyTheDirections) {
  page->PressInput(kMenuSelect | kMenuBack);
  page->SetAxes(-5000, 0);
  page->Update(20000, 20000);
  EXPECT_EQ(page->inputFlags, kMenuSelect | kMenuBack | kMenuLeft);
  page->SetAxes(0, 0);
  page->Update(20000, 20000);
  EXPECT_EQ(page->inputFlags, kMenuSelect | kMenuBack);
  EXPECT_EQ(page->axisMoved, 0);
}

TEST_F(ScreenTest, TheVerticalAxisHidesTheHorizontal) {
  struct Case {
    int32_t x, y;
    uint32_t flags;
  };
  // A direction needs more than 2500 either way: 2501 counts, 2500 does not.
  const Case cases[] = {
      {5000, 5000, kMenuUp}, {-5000, -5000, kMenuDown}, {5000, 0, kMenuRight},
      {-2501, 0, kMenuLeft}, {2500, -2500, 0},          {0, 2501, kMenuUp},
  };
  for (const Case& c : cases) {
    // Without this reset a direction left by the previous case would still count as held.
    page->inputFlags = 0;
    page->axisMoved = 0;
    page->SetAxes(c.x, c.y);
    page->Update(20000, 20000);
    EXPECT_EQ(page->inputFlags, c.flags) << c.x << "," << c.y;
  }
}

TEST_F(ScreenTest, PressingAHeldInputAgainDoesNothing) {
  page->PressInput(kMenuSelect);
  EXPECT_EQ(page->handled.size(), 1u);
  EXPECT_EQ(page->repeatDelay, 250);
  // 40 marks the delay: a second press that restarted it would put 250 back.
  page->repeatDelay = 40;
  page->PressInput(kMenuSelect);
  EXPECT_EQ(page->handled.size(), 1u);
  EXPECT_EQ(page->repeatDelay, 40);
  // A new flag beside a held one handles both, in the fixed order.
  page->PressInput(kMenuBack | kMenuSelect);
  EXPECT_EQ(page->handled, (std::vector<std::string>{"select@0", "select@0", "back@0"}));
}

TEST_F(ScreenTest, PagesJoinTheFlowNewestFirstAndLeaveIt) {
  auto* second = new TestPage(flow, hook);
  EXPECT_EQ(flow->gameScreens.head.next->owner, second);
  EXPECT_EQ(flow->gameScreens.head.next->next->owner, page);
  EXPECT_NE(second->Owner(), page->Owner());
  delete second;
  EXPECT_EQ(flow->gameScreens.head.next->owner, page);
}

}  // namespace
