#include "game/frontend/ScriptedInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "game/frontend/GameFlow.h"
#include "kit/core/App.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "platform/Run.h"
#include "platform/Screenshot.h"
#include "platform/Surface.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ScriptedInputTest, ActionsByFrameAndKeyName) {
  std::vector<ScriptedAction> actions;
  std::string error;
  ASSERT_TRUE(
      ScriptedInput_Parse("zoltaric input 1\n# the main menu\n\n10 down Enter\n12 up Enter\n12 down L Ctrl\r\n"
                          "400 shot menu.png\n400 state menu.txt\n",
                          &actions, &error))
      << error;
  ASSERT_EQ(actions.size(), 5u);
  EXPECT_EQ(actions[0].frame, 10u);
  EXPECT_EQ(actions[0].kind, ScriptedAction::Down);
  EXPECT_EQ(actions[0].key, 0x1C);
  EXPECT_EQ(actions[1].kind, ScriptedAction::Up);
  EXPECT_EQ(actions[2].key, 0x1D);
  EXPECT_EQ(actions[3].kind, ScriptedAction::Shot);
  EXPECT_EQ(actions[3].file, "menu.png");
  EXPECT_EQ(actions[4].kind, ScriptedAction::State);
  EXPECT_EQ(actions[4].file, "menu.txt");
}

TEST(ScriptedInputTest, AWaitStartsTheCountAgain) {
  std::vector<ScriptedAction> actions;
  std::string error;
  ASSERT_TRUE(ScriptedInput_Parse("zoltaric input 1\n900 wait level 26\n0 down Up\n40 up Up\n", &actions, &error))
      << error;
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0].kind, ScriptedAction::Wait);
  EXPECT_EQ(actions[0].frame, 900u);
  EXPECT_EQ(actions[0].level, 26u);
  EXPECT_EQ(actions[1].frame, 0u);
  EXPECT_EQ(actions[2].frame, 40u);
}

TEST(ScriptedInputTest, ABadLineIsNamed) {
  struct Case {
    const char* text;
    const char* message;  // the start of the error
  };
  const Case cases[] = {
      {"", "line 0: the file is empty"},
      {"zoltaric input 2\n", "line 1: the first line must be"},
      {"zoltaric input 1\n5 down Nothing\n", "line 2: no key is named \"Nothing\""},
      {"zoltaric input 1\n5 press Enter\n", "line 2: expected down, up, shot, state or wait"},
      {"zoltaric input 1\n5 wait\n", "line 2: a wait is \"wait level N\""},
      {"zoltaric input 1\n5 wait level\n", "line 2: a wait is"},
      {"zoltaric input 1\n5 wait level 0\n", "line 2: a wait is"},
      {"zoltaric input 1\n5 wait level 65536\n", "line 2: a wait is"},
      {"zoltaric input 1\n5 wait level 26x\n", "line 2: a wait is"},
      {"zoltaric input 1\n5 wait round 26\n", "line 2: a wait is"},
      // The order check starts again after a wait, and only after it.
      {"zoltaric input 1\n50 wait level 26\n9 down Up\n3 up Up\n", "line 4: the frame number goes back"},
      {"zoltaric input 1\n9 state\n", "line 2: a state needs a file name"},
      {"zoltaric input 1\ndown Enter\n", "line 2: expected a frame number"},
      {"zoltaric input 1\n9 down Up\n3 up Up\n", "line 3: the frame number goes back"},
      {"zoltaric input 1\n9 shot\n", "line 2: a shot needs a file name"},
      {"zoltaric input 1\n9 shot \n", "line 2: a shot needs a file name"},
      {"zoltaric input 1\n99999999999999999999 down Up\n", "line 2: expected a frame number"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptedAction> actions;
    std::string error;
    EXPECT_FALSE(ScriptedInput_Parse(c.text, &actions, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

// A level's loading frames are presented inside one pass of the main loop:
// each shot must catch the frame it names, not the last one before the
// loop reads the script again.
TEST(ScriptedInputTest, AShotCatchesItsFrameAmongSeveralPresentedInOnePass) {
  testsupport::TempFolder temp;
  const std::filesystem::path script = temp.Path() / "script.txt";
  const std::string second = (temp.Path() / "second.png").string(), third = (temp.Path() / "third.png").string();
  const std::filesystem::path fifth = temp.Path() / "fifth.png";
  std::ofstream(script) << "zoltaric input 1\n2 shot " << second << "\n3 shot " << third << "\n5 shot "
                        << fifth.string() << "\n";
  setenv("ZOLTARIC_INPUT", script.c_str(), 1);
  platform::BeginRun();
  AppRunning = 1;
  ASSERT_TRUE(ScriptedInput_Start());
  ScriptedInput_Pass();
  platform::Surface primary(8, 4, platform::PixelFormat::Rgb565);
  platform::HookPresenter(primary);
  // Four frames in a row, red, green, blue and white, with no pass between.
  for (const uint32_t colour : {0xF800u, 0x07E0u, 0x001Fu, 0xFFFFu})
    ASSERT_EQ(primary.ColourFill(nullptr, colour), platform::kOk);
  // The loop's next pass; then a frame shown after the loop ended (a
  // full-screen close's flip), which a shot of its number does not take.
  ScriptedInput_Pass();
  AppRunning = 0;
  ASSERT_EQ(primary.ColourFill(nullptr, 0x0000u), platform::kOk);
  ScriptedInput_Stop();
  platform::EndRun();
  unsetenv("ZOLTARIC_INPUT");
  EXPECT_FALSE(std::filesystem::exists(fifth));
  struct Case {
    std::string file;
    uint8_t rgb[3];
  };
  for (const Case& c : {Case{second, {0, 255, 0}}, Case{third, {0, 0, 255}}}) {
    SCOPED_TRACE(c.file);
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(platform::ReadPngRgb(c.file, &width, &height, &rgb));
    ASSERT_EQ(width * height * 3, rgb.size());
    EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), std::vector<uint8_t>(c.rgb, c.rgb + 3));
  }
}

// Lines after a wait hold until the level it names runs, however many
// frames go by before, and then count from that pass: the key cursor's
// (a state line here, which a pass writes as it applies keys) and the
// shots' alike.
TEST(ScriptedInputTest, LinesAfterAWaitCountFromTheLevelsStart) {
  testsupport::TempFolder temp;
  ASSERT_STATUS(TimerModule_Open(), 0);
  ASSERT_STATUS(ControlsModule_Open(), 0);
  auto flow = std::make_unique<GameFlow>(8000, 125000);
  flow->world.MakeCurrent();
  flow->world.level.loadedLevel = 22;
  flow->currentMode = kModeFrontEnd;
  const std::filesystem::path script = temp.Path() / "script.txt";
  const std::filesystem::path early = temp.Path() / "early.png", late = temp.Path() / "late.png";
  const std::filesystem::path first = temp.Path() / "first.txt", third = temp.Path() / "third.txt";
  std::ofstream(script) << "zoltaric input 1\n1 shot " << early.string() << "\n2 wait level 26\n0 state "
                        << first.string() << "\n3 shot " << late.string() << "\n3 state " << third.string() << "\n";
  setenv("ZOLTARIC_INPUT", script.c_str(), 1);
  platform::BeginRun();
  AppRunning = 1;
  ASSERT_TRUE(ScriptedInput_Start());
  platform::Surface primary(8, 4, platform::PixelFormat::Rgb565);
  platform::HookPresenter(primary);
  // One frame a pass: red ones until level 26 runs, then the frame's
  // number since its start in the blue channel. Which pass saw each state
  // file first.
  int firstAt = -1, thirdAt = -1, passes = 0;
  const auto pass = [&](uint16_t colour) {
    ScriptedInput_Pass();
    if (firstAt < 0 && std::filesystem::exists(first)) firstAt = passes;
    if (thirdAt < 0 && std::filesystem::exists(third)) thirdAt = passes;
    ++passes;
    ASSERT_EQ(primary.ColourFill(nullptr, colour), platform::kOk);
  };
  for (int i = 0; i < 6; ++i) pass(0xF800);
  // Level 22 running is not level 26 running, nor is level 26 in the front end.
  flow->currentMode = kModeLevel;
  for (int i = 0; i < 3; ++i) pass(0xF800);
  flow->world.level.loadedLevel = 26;
  flow->currentMode = kModeFrontEnd;
  for (int i = 0; i < 2; ++i) pass(0xF800);
  flow->currentMode = kModeLevel;
  const int levelStart = passes;
  for (uint16_t i = 0; i < 6; ++i) pass(i);
  AppRunning = 0;
  ScriptedInput_Stop();
  platform::EndRun();
  unsetenv("ZOLTARIC_INPUT");
  flow.reset();
  ControlsModule_Close();
  TimerModule_Close();
  EXPECT_EQ(firstAt, levelStart);
  EXPECT_EQ(thirdAt, levelStart + 3);
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(platform::ReadPngRgb(early.string(), &width, &height, &rgb));
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), std::vector<uint8_t>({255, 0, 0}));
  // Three frames after the level's first pass: the fill after that pass's
  // third successor, number 2.
  ASSERT_TRUE(platform::ReadPngRgb(late.string(), &width, &height, &rgb));
  EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 3), std::vector<uint8_t>({0, 0, 16}));
}

}  // namespace
