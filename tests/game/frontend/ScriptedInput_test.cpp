#include "game/frontend/ScriptedInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kit/core/App.h"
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

TEST(ScriptedInputTest, ABadLineIsNamed) {
  struct Case {
    const char* text;
    const char* message;  // the start of the error
  };
  const Case cases[] = {
      {"", "line 0: the file is empty"},
      {"zoltaric input 2\n", "line 1: the first line must be"},
      {"zoltaric input 1\n5 down Nothing\n", "line 2: no key is named \"Nothing\""},
      {"zoltaric input 1\n5 press Enter\n", "line 2: expected down, up, shot or state"},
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

}  // namespace
