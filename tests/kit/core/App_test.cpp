/*
 * Drives the application shell from outside: parsing its command line, finding the data folder,
 * turning message box flags into buttons, and running the main loop. The loop tests hand App_Run a
 * small table of game functions that record what the shell calls and when. Step counts the passes,
 * posts the window messages scripted for its number and asks to quit from the sixth on, so an
 * event such as suspend@3 tells after which step the shell acted. These functions take no context
 * argument, so they share the file-level Events, Steps and Script, which the fixture clears before
 * each test.
 */
#include "kit/core/App.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/DataFolder.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

namespace {

using platform::WindowMessageKind;

TEST(AppCommandLineTest, WordsAndOptions) {
  struct Case {
    const char* line;
    StatusCode code;
    uint8_t systemMemory, emulation;
  };
  // Names are matched with their case, one or two leading dashes are accepted, and dashes with no
  // name are skipped. The second row expects systemMemory back at 0 after the first set it, so
  // each parse must start from cleared options.
  const Case cases[] = {
      {"-systemmemory -emulation", 0, 1, 1}, {"--emulation", 0, 0, 1},         {"", 0, 0, 0}, {"  - -", 0, 0, 0},
      {"-SystemMemory", 0x3603, 0, 0},       {"systemmemory-x", 0x3603, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_STATUS(App_ParseCommandLine(nullptr, c.line), c.code) << c.line;
    // The option columns count only for accepted lines; a refused line is judged by its status
    // alone.
    if (c.code == 0) {
      EXPECT_EQ(AppOptionSystemMemory, c.systemMemory) << c.line;
      EXPECT_EQ(AppOptionEmulation, c.emulation) << c.line;
    }
  }
}

TEST(AppCommandLineTest, DataDirectoryIsTheWorkingDirectoryThatHoldsTheData) {
  testsupport::TempFolder temp;
  // The working directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const auto old = std::filesystem::current_path();
  // Longer than any fixed buffer.
  const auto deep = temp.Path() / std::string(200, 'a') / std::string(200, 'b') / std::string(200, 'c');
  std::filesystem::create_directories(deep);
  std::ofstream(deep / "PRELOAD.DAT").put('x');
  std::filesystem::current_path(deep);
  // A folder named by the variable would be taken instead of the working directory.
  unsetenv("ZOLTARIC_DATA");
  EXPECT_STATUS(App_ParseCommandLine(nullptr, ""), 0);
  EXPECT_EQ(std::string(AppDataDirectory), deep.string());
  // A folder named by the variable is the only one looked in; without the
  // data there the start goes on to the preload's failure, after saying so.
  setenv("ZOLTARIC_DATA", "/", 1);
  testing::internal::CaptureStderr();
  EXPECT_STATUS(App_ParseCommandLine(nullptr, ""), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  unsetenv("ZOLTARIC_DATA");
  EXPECT_EQ(std::string(AppDataDirectory), "");
  EXPECT_NE(said.find("in /; set ZOLTARIC_DATA"), std::string::npos) << said;
  // The same message must reach the debug log; its last character is cut off before the search, so
  // the line ending does not matter.
  EXPECT_NE(temp.ReadFile("XDG_STATE_HOME/zoltaric/debug.log").find(said.substr(0, said.size() - 1)),
            std::string::npos);
  std::filesystem::current_path(old);
}

TEST(AppDataFolderTest, FoundInTheDesignedOrderAndEveryFolderTriedIsNamed) {
  testsupport::TempFolder temp;
  const auto root = temp.Path();
  const auto holds = [&](const std::string& folder) {
    std::filesystem::create_directories(root / folder);
    std::ofstream(root / folder / "preload.dat").put('x');
  };
  holds("work");
  holds("set");
  holds("prefix/share/zoltaric");
  holds("build/data");
  std::filesystem::create_directories(root / "empty");
  std::filesystem::create_directories(root / "prefix/bin");
  std::filesystem::create_directories(root / "build/game");
  struct Case {
    const char* variable;
    const char* working;
    const char* executable;
    const char* found;  // "" when none
    std::vector<std::string> tried;
  };
  // The variable, when not empty, rules out every other folder, even if it holds no data.
  // Otherwise the working folder comes first, then share/zoltaric and data beside the executable's
  // folder: for build/game these are build/share/zoltaric and build/data, and the second one holds
  // the file.
  const Case cases[] = {
      {"set", "work", "prefix/bin", "set", {"set"}},
      {"empty", "work", "prefix/bin", "", {"empty"}},
      {nullptr, "work", "prefix/bin", "work", {"work"}},
      {"", "work", "prefix/bin", "work", {"work"}},
      {nullptr, "empty", "prefix/bin", "prefix/share/zoltaric", {"empty", "prefix/share/zoltaric"}},
      {nullptr, "empty", "build/game", "build/data", {"empty", "build/share/zoltaric", "build/data"}},
      {nullptr, "empty", "empty", "", {"empty", "share/zoltaric", "data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " " + c.working + " " + c.executable);
    // Keeps three inputs apart: "-" stands for an unset variable and becomes a null pointer below,
    // an empty string is passed on as it is, and a name is placed under the temporary root.
    const std::string variable = c.variable && c.variable[0] ? (root / c.variable).string() : (c.variable ? "" : "-");
    const platform::DataFolderSearch search =
        platform::FindDataFolder(variable == "-" ? nullptr : variable.c_str(), root / c.working, root / c.executable);
    EXPECT_EQ(search.found, c.found[0] ? root / c.found : std::filesystem::path());
    std::vector<std::string> tried;
    // Made relative to the root again, so that the table can use short names wherever the
    // temporary folder lies.
    for (const auto& folder : search.tried) tried.push_back(folder.lexically_relative(root).string());
    EXPECT_EQ(tried, c.tried);
  }
  const std::string text = platform::DataFolderMissingText(platform::FindDataFolder(nullptr, "/nowhere", "/none/bin"));
  EXPECT_EQ(text,
            "zoltaric: no game data (preload.dat) in /nowhere, /none/share/zoltaric or /none/data; set ZOLTARIC_DATA "
            "to the folder that holds it");
}

TEST(AppMessageBoxTest, FlagsChooseButtonsAndIconsAndAnswersComeBackAsBits) {
  struct Case {
    uint32_t flags;
    int answer;  // what the user presses
    uint32_t platformFlags;
    uint32_t result;
  };
  // Low bits choose the buttons and higher bits the icon, and some win over others. In 0x021 |
  // 0x280 the OK bit 0x001 beats yes/no 0x020, and the warning bit 0x080 beats the question bit
  // 0x200. No bits at all still gives an OK button.
  const Case cases[] = {
      {0x103, platform::kAnswerCancel, platform::kBoxOkCancel | platform::kBoxIconError, 2},
      {0x001, platform::kAnswerOk, platform::kBoxOk, 1},
      {0x008 | 0x080, platform::kAnswerIgnore, platform::kBoxAbortRetryIgnore | platform::kBoxIconWarning, 16},
      {0x020 | 0x200, platform::kAnswerNo, platform::kBoxYesNo | platform::kBoxIconQuestion, 64},
      {0x021 | 0x280, platform::kAnswerOk, platform::kBoxOk | platform::kBoxIconWarning, 1},
      {0x000, platform::kAnswerOk, platform::kBoxOk, 1},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so that Flags() lists just the one box this row opened.
    testsupport::ExpectMessageBoxes boxes({c.answer});
    EXPECT_EQ(App_MessageBox("Zoltaric", "text", c.flags), c.result) << std::hex << c.flags;
    EXPECT_EQ(boxes.Flags(), std::vector<uint32_t>{c.platformFlags}) << std::hex << c.flags;
  }
}

// The shell with a game that only counts.
std::vector<std::string> Events;
int Steps = 0;
std::vector<std::vector<platform::WindowMessage>> Script;  // posted before step n

Status Open() { return nullptr; }
// Counts before looking into Script, so entry 0 is never posted and entry n goes out during step
// n. The loop handles it before step n + 1, which is why its effect is recorded with the number n.
Status Step() {
  ++Steps;
  if (static_cast<size_t>(Steps) < Script.size()) {
    for (const auto& m : Script[Steps]) platform::headless::PostWindowMessage(m);
  }
  if (Steps >= 6) App_RequestQuit();
  return nullptr;
}
void Close() { Events.push_back("close"); }
void SuspendAll() { Events.push_back("suspend@" + std::to_string(Steps)); }
void ResumeAll() { Events.push_back("resume@" + std::to_string(Steps)); }
constexpr AppGameCalls kGame{Open, Step, Close, SuspendAll, ResumeAll};

class AppRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Events.clear();
    Steps = 0;
    Script.clear();
  }
  // A run may end with messages still queued; they would otherwise reach the next test's loop.
  void TearDown() override { platform::headless::ClearWindowMessages(); }
  int Run() { return App_Run(nullptr, nullptr, "", 1, "Zoltaric", 101, kGame); }
};

TEST_F(AppRunTest, DeactivationAtStartWaitsForTheSecondPass) {
  platform::headless::PostWindowMessage({WindowMessageKind::Deactivate});
  EXPECT_EQ(Run(), 0);
  // The message was queued before the loop began, yet the suspension comes only after step 2.
  // Close is still called although nothing resumed the game.
  EXPECT_EQ(Events, (std::vector<std::string>{"suspend@2", "close"}));
}

TEST_F(AppRunTest, BurstEndsInTheLastStateAskedFor) {
  // After start-up settles: deactivate and reactivate within one pass.
  Script = {{}, {}, {}, {{WindowMessageKind::Deactivate}, {WindowMessageKind::Activate}}};
  EXPECT_EQ(Run(), 0);
  // The first request is applied at once, the second waits for the debounce.
  EXPECT_EQ(Events, (std::vector<std::string>{"suspend@3", "resume@4", "close"}));
}

TEST_F(AppRunTest, MenuLoopSuspendsAndResumes) {
  Script = {{}, {}, {{WindowMessageKind::EnterMenuLoop}}, {}, {{WindowMessageKind::ExitMenuLoop}}};
  EXPECT_EQ(Run(), 0);
  // Steps go on being counted while suspended: the exit message is itself posted by step 4, during
  // the suspension.
  EXPECT_EQ(Events, (std::vector<std::string>{"suspend@2", "resume@4", "close"}));
}

TEST_F(AppRunTest, WindowCreationFailureIsReported) {
  testsupport::CaptureReports reports;
  platform::InjectFault(platform::FaultKind::WindowCreate, 1, platform::kFail);
  EXPECT_EQ(Run(), 1);
  platform::ClearFaults();
  EXPECT_EQ(reports.Codes(), std::vector<StatusCode>{0x3601});
  // Close records an event, so an empty list shows that the game was not closed when there was no
  // window to run it in.
  EXPECT_TRUE(Events.empty());
}

TEST_F(AppRunTest, TerminationSignalTakesTheClosePath) {
  Script = {{}, {}};
  struct Raise {
    static Status Step() {
      // This step never calls App_RequestQuit, so the signal alone has to end the loop, before a
      // third step and with exit code 0.
      if (++Steps == 2) std::raise(SIGTERM);
      return nullptr;
    }
  };
  constexpr AppGameCalls game{Open, Raise::Step, Close, SuspendAll, ResumeAll};
  EXPECT_EQ(App_Run(nullptr, nullptr, "", 1, "Zoltaric", 101, game), 0);
  EXPECT_EQ(Steps, 2);
}

// An unattended headless run goes by the hand-driven clock, one step per
// pass; one that presents nothing for 10 s of that clock ends with exit 1.
TEST_F(AppRunTest, UnattendedRunThatPresentsNothingEndsAfterTenSecondsOfItsClock) {
  struct Case {
    const char* step;  // ZOLTARIC_STEP_MS
    int passes;
  };
  // Passes are 10000 ms divided by the step, rounded up: 7 ms gives 1429, as 1428 passes reach
  // only 9996 ms. Unset, unreadable and zero values all fall back to 20 ms, hence 500.
  const Case cases[] = {{nullptr, 500}, {"1000", 10}, {"7", 1429}, {"abc", 500}, {"0", 500}};
  struct Count {
    static Status Step() {
      ++Steps;
      return nullptr;
    }
  };
  constexpr AppGameCalls game{Open, Count::Step, Close, SuspendAll, ResumeAll};
  setenv("ZOLTARIC_FRAMES", "1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step ? c.step : "(unset)");
    // SetUp runs once for the whole test, so the count is reset by hand for each run.
    Steps = 0;
    if (c.step) setenv("ZOLTARIC_STEP_MS", c.step, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(App_Run(nullptr, nullptr, "", 1, "Zoltaric", 101, game), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("ZOLTARIC_STEP_MS");
    // The pass on which the clock reaches ten seconds ends the run before its step is called.
    EXPECT_EQ(Steps, c.passes - 1);
    EXPECT_NE(said.find("no frame presented for 10 s of the run's clock"), std::string::npos) << said;
  }
  unsetenv("ZOLTARIC_FRAMES");
  // The clock follows the real time again once the run is over.
  const uint64_t before = platform::MonotonicMilliseconds();
  // A clock still driven by hand would not move during a sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GT(platform::MonotonicMilliseconds(), before);
}

}  // namespace
