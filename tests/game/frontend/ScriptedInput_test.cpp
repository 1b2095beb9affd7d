#include "game/frontend/ScriptedInput.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptedInputTest, ActionsByFrameAndKeyName) {
  std::vector<ScriptedAction> actions;
  std::string error;
  ASSERT_TRUE(
      ScriptedInput_Parse("zoltaric input 1\n# the main menu\n\n10 down Enter\n12 up Enter\n12 down L Ctrl\r\n"
                          "400 shot menu.png\n",
                          &actions, &error))
      << error;
  ASSERT_EQ(actions.size(), 4u);
  EXPECT_EQ(actions[0].frame, 10u);
  EXPECT_EQ(actions[0].kind, ScriptedAction::Down);
  EXPECT_EQ(actions[0].key, 0x1C);
  EXPECT_EQ(actions[1].kind, ScriptedAction::Up);
  EXPECT_EQ(actions[2].key, 0x1D);
  EXPECT_EQ(actions[3].kind, ScriptedAction::Shot);
  EXPECT_EQ(actions[3].file, "menu.png");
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
      {"zoltaric input 1\n5 press Enter\n", "line 2: expected down, up or shot"},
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

}  // namespace
