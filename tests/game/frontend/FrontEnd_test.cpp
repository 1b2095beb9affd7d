// The front-end page as the game flow shows it: the fly-by camera, input
// while it moves, the attract mode after 60 s, the quit menu and the stars.
#include "game/frontend/FrontEnd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/App.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "support/FrontEndPage.h"
#include "support/SoundData.h"
#include "support/TestSupport.h"

namespace {

TEST(FrontEndCameraTest, ArrivesWithinAHundredAndNeverOvershoots) {
  struct Case {
    IntVector from, to;
    int32_t k;
  };
  const Case cases[] = {
      {{-12000, 0, 70000}, {0, 0, -70000}, 150},
      {{20000, 0, 50000}, {0, 0, 0}, 120},
      {{0, 0, -70000}, {-22000, 8000, -18000}, 2000},
      {{5, 5, 5}, {5, 5, 5}, 400},
  };
  for (const Case& c : cases) {
    IntVector position = c.from, velocity{0, 0, 0};
    bool arrived = false;
    for (int frame = 0; frame < 3000 && !arrived; ++frame) {
      const IntVector before = position;
      FrontEnd_StepCamera(position, c.to, velocity, c.k, 20000);
      const int32_t b[3] = {before.x, before.y, before.z}, p[3] = {position.x, position.y, position.z},
                    t[3] = {c.to.x, c.to.y, c.to.z};
      for (int i = 0; i < 3; ++i) {
        // Never crosses to the far side of the target.
        EXPECT_GE(int64_t(t[i] - b[i]) * (t[i] - p[i]), 0) << "axis " << i << " frame " << frame;
      }
      arrived = std::abs(position.x - c.to.x) <= 100 && std::abs(position.y - c.to.y) <= 100 &&
                std::abs(position.z - c.to.z) <= 100;
    }
    EXPECT_TRUE(arrived) << c.k;
  }
}

TEST(FrontEndStarsTest, ColoursNeverFallBelow37AndDimWhenLeaving) {
  for (uint32_t i = 0; i < 10000; ++i) {
    const int32_t n = FrontEnd_StarColour(i, 5000, 0);
    EXPECT_GE(n, 37);
    EXPECT_LE(n, 48);
    EXPECT_EQ(FrontEnd_StarColour(i, 0, 0), 37);  // 48 at clock 0 draws 37
  }
  // A star of the brightest colour dims one step every 100 ms once the
  // departure timer runs.
  uint32_t bright = 0;
  while (FrontEnd_StarColour(bright, 5000, 0) != 48) ++bright;
  EXPECT_EQ(FrontEnd_StarColour(bright, 5000, 1), 48);
  EXPECT_EQ(FrontEnd_StarColour(bright, 5000, 100), 47);
  EXPECT_EQ(FrontEnd_StarColour(bright, 5000, 350), 45);
  EXPECT_EQ(FrontEnd_StarColour(bright, 5000, 5000), 37);
  EXPECT_EQ(FrontEnd_StarColour(bright, 1500, 0), 43);  // still fading in
}

class FrontEndTest : public testsupport::FrontEndPageTest<testsupport::TempFolderTest> {
 protected:
  void SetUp() override {
    OpenKit();
    sounds = std::make_unique<testsupport::SoundData>(temp.Path(), testsupport::FrontEndSoundRecords());
    ASSERT_STATUS(SoundVoicesModule_Open(), 0);
    OpenPage();
  }
  void TearDown() override {
    ClosePage();
    SoundVoicesModule_Close();
    sounds.reset();
    CloseKit();
  }
  // A page made after the first one was shown.
  void Again() {
    delete page;
    FrontEndShown = 1;
    page = FrontEndScreen_Create(flow, hook);
  }

  std::unique_ptr<testsupport::SoundData> sounds;
};

TEST_F(FrontEndTest, InputWaitsForTheFirstFlyInWithoutHurrying) {
  EXPECT_FALSE(State().arrived);
  Press(kMenuSelect);
  Press(kMenuDown);
  EXPECT_TRUE(sounds->Heard().empty());
  EXPECT_EQ(State().hurry, 0);
  Arrive();
  Press(kMenuDown);
  EXPECT_EQ(sounds->Heard(), (std::vector<int32_t>{2}));
  // A later front end starts where the camera stands; a new view makes it
  // move, and select while it moves hurries it.
  Again();
  EXPECT_TRUE(State().arrived);
  FrontEnd_SetCameraView(2);  // not the current page of the hook: nothing
  EXPECT_EQ(State().view, 0u);
  Press(kMenuDown);
  Press(kMenuSelect);  // the options menu: the camera flies to view 2
  EXPECT_FALSE(State().arrived);
  Press(kMenuSelect);
  EXPECT_EQ(State().hurry, 1);
}

TEST_F(FrontEndTest, SixtySecondsIdleOnTheMainMenuStartTheAttractMode) {
  Arrive();
  flow->changePending = 0;
  // 60 s: 3000 frames of 20 ms.
  const uint32_t before = State().idle;
  Step(static_cast<int>((60000 - before) / 20));
  EXPECT_EQ(State().idle, 60000u);
  EXPECT_EQ(DemoMode, 0);
  EXPECT_EQ(flow->changePending, 0u);
  Step();
  EXPECT_EQ(DemoMode, 1);
  EXPECT_EQ(flow->requestedMode, 9);
}

TEST_F(FrontEndTest, AStartsTheAttractModeAtTheNextUpdateAndASubmenuKeepsIdleAtZero) {
  Arrive();
  Press(kMenuDown);    // options
  Press(kMenuSelect);  // opens the options menu and flies to its view
  EXPECT_EQ(State().depth, 2u);
  EXPECT_EQ(State().view, 2u);
  EXPECT_FALSE(State().arrived);
  Press(kMenuBack);  // while the camera moves, on the first visit: nothing
  EXPECT_EQ(State().hurry, 0);
  EXPECT_EQ(State().depth, 2u);
  Arrive();
  Step(10);
  EXPECT_EQ(State().idle, 0u);
  Press(kMenuBack);
  EXPECT_EQ(State().depth, 1u);
  Press(kFrontEndAttract);
  Step();
  EXPECT_EQ(DemoMode, 1);
  EXPECT_EQ(flow->requestedMode, 9);
}

TEST_F(FrontEndTest, BackShowsTheQuitMenuAndItsAnswers) {
  Arrive();
  Press(kMenuBack);
  EXPECT_EQ(State().depth, 1u);
  EXPECT_EQ(State().topFirstText, 265u);  // the quit menu
  Press(kMenuBack);
  EXPECT_EQ(State().topFirstText, 204u);  // the main menu again
  Press(kMenuBack);
  Press(kFrontEndNo);
  EXPECT_EQ(State().topFirstText, 204u);
  EXPECT_EQ(AppRunning, 1u);
  Press(kMenuBack);
  Press(kFrontEndYes);
  EXPECT_EQ(AppRunning, 0u);
}

TEST_F(FrontEndTest, TheMultiplayerItemOpensTheConnectionListAndBackLeavesIt) {
  Arrive();
  Press(kMenuDown, 2);
  Press(kMenuSelect);
  EXPECT_EQ(State().depth, 2u);
  EXPECT_EQ(State().topFirstText, 50u);  // the list's title
  Press(kMenuBack);
  EXPECT_EQ(State().depth, 1u);
  EXPECT_EQ(State().topFirstText, 204u);
}

}  // namespace
