// A front-end page as the game flow shows it, for the front end's tests:
// the kit's timer and controls open on default settings, the page made by
// its flow in front-end mode with a display hook, and a player's moves on
// it. A fixture derives from FrontEndPageTest<its gtest base>, opens the
// kit first and the page last (and closes them the other way round), with
// whatever else it needs in between.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/Screen.h"
#include "game/shell/GameFlow.h"
#include "kit/core/App.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "support/TestSupport.h"

namespace testsupport {

template <class Base>
class FrontEndPageTest : public Base {
 protected:
  void OpenKit() {
    Settings_ResetForTest();
    App_Reset();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    FrontEndShown = 0;
    DemoMode = 0;
  }
  void CloseKit() {
    ControlsModule_Close();
    TimerModule_Close();
    FrontEndShown = 0;
    App_Reset();
  }
  void OpenPage() {
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    flow->currentMode = kModeFrontEnd;
    page = FrontEndScreen_Create(flow, hook);
  }
  // The display the page may have opened closes before the hook goes.
  void ClosePage() {
    delete page;
    page = nullptr;
    if (hook) hook->CloseDisplay();
    delete flow;
    flow = nullptr;
    delete hook;
    hook = nullptr;
  }

  FrontEndState State() {
    FrontEndState s{};
    EXPECT_TRUE(FrontEnd_GetState(page, &s));
    return s;
  }
  void Press(uint32_t flag, int times = 1) {
    for (int i = 0; i < times; ++i) {
      page->PressInput(flag);
      page->ReleaseInput(flag);
    }
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) page->Update(20000, 20000);
  }
  // Steps until the fly-by camera has arrived (a minute of frames at most).
  void Arrive() {
    for (int i = 0; i < 3000 && !State().arrived; ++i) Step();
    ASSERT_TRUE(State().arrived);
  }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  Screen* page = nullptr;
};

}  // namespace testsupport
