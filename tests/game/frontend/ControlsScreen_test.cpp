// The controls page as the game flow shows it: a capture through the
// page's input, the menu pages and the way back.
#include <gtest/gtest.h>

#include <cstring>

#include "game/base/DisplayHook.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/frontend/ControlsPage.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "kit/core/Controls.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Timer.h"
#include "support/TestSupport.h"

namespace {

// A keyboard whose held keys are set by the test. Each call to Hold replaces the whole set, so an
// empty list releases everything.
class FakeKeyboard final : public InputDevice {
 public:
  FakeKeyboard() : InputDevice(kInputKeyboard, 256, 0, 0) {}
  void Hold(std::initializer_list<uint8_t> codes) {
    std::lock_guard guard(ControlsMutex());
    std::memset(state.buttons, 0, sizeof state.buttons);
    for (uint8_t c : codes) state.buttons[c >> 5] |= 1u << (c & 31);
  }
};

// Builds the page with only the modules and objects it needs and drives it by hand, through
// PressInput and ReleaseInput for the menu and through the fake keyboard for captured keys.
class ControlsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    saved = PlayerKeyBindings;
    keyboard = new FakeKeyboard;
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    // Set before the page is created, as this is the mode that Back must lead to later.
    flow->currentMode = kModeFrontEnd;
    page = ControlsPage_Create(flow, hook);
  }
  void TearDown() override {
    // The page was given the flow and the hook, so it goes before them. The modules close last, in
    // reverse order of opening.
    delete page;
    delete flow;
    delete hook;
    delete keyboard;
    PlayerKeyBindings = saved;
    ControlsModule_Close();
    TimerModule_Close();
  }
  void Step() { page->Update(20000, 20000); }

  std::array<ButtonBindingEntry, kPlayerKeyActions + 1> saved;
  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  Screen* page = nullptr;
  FakeKeyboard* keyboard = nullptr;
};

TEST_F(ControlsScreenTest, SelectOnARowCapturesTheNextKeyOnceEverythingWasReleased) {
  keyboard->Hold({0x1C});         // Enter, as it selects
  page->PressInput(kMenuSelect);  // row 0, "Climb"
  page->ReleaseInput(kMenuSelect);
  EXPECT_TRUE(ControlsPage_RowWaiting(0));
  Step();
  Step();
  EXPECT_TRUE(ControlsPage_RowWaiting(0));  // Enter still held
  // Input is ignored while waiting.
  page->PressInput(kMenuDown);
  page->ReleaseInput(kMenuDown);
  keyboard->Hold({});
  // The capture needs one update that sees no key down before it accepts the next one.
  Step();
  keyboard->Hold({0x2C});
  Step();
  EXPECT_FALSE(ControlsPage_RowWaiting(0));
  EXPECT_EQ(Controls_GetBinding(0)->required[0][0], 0x2C);
  EXPECT_TRUE(Controls_HasConflict(0));  // Fire is on Z too
}

TEST_F(ControlsScreenTest, BackPopsAPageThenReturnsToTheModeItCameFrom) {
  // Seventeen steps down lead from the first item to the eighteenth.
  for (int i = 0; i < 17; ++i) {
    page->PressInput(kMenuDown);
    page->ReleaseInput(kMenuDown);
  }
  page->PressInput(kMenuSelect);  // item 18: the second page
  page->ReleaseInput(kMenuSelect);
  page->PressInput(kMenuBack);
  page->ReleaseInput(kMenuBack);
  // The first Back only leaves the second page, so no change of mode may be pending yet.
  EXPECT_EQ(flow->changePending, 0u);
  page->PressInput(kMenuBack);
  page->ReleaseInput(kMenuBack);
  EXPECT_EQ(flow->requestedMode, kModeFrontEnd);
}

}  // namespace
