#include "kit/core/App.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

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
  const Case cases[] = {
      {"-systemmemory -emulation", 0, 1, 1},
      {"--emulation", 0, 0, 1},
      {"", 0, 0, 0},
      {"  - -", 0, 0, 0},
      {"-SystemMemory", 0x3603, 0, 0},
      {"systemmemory-x", 0x3603, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_STATUS(App_ParseCommandLine(nullptr, c.line), c.code) << c.line;
    if (c.code == 0) {
      EXPECT_EQ(AppOptionSystemMemory, c.systemMemory) << c.line;
      EXPECT_EQ(AppOptionEmulation, c.emulation) << c.line;
    }
  }
}

TEST(AppCommandLineTest, DataDirectoryIsTheWorkingDirectory) {
  testsupport::TempFolder temp;
  const auto old = std::filesystem::current_path();
  // Longer than any fixed buffer.
  const auto deep = temp.Path() / std::string(200, 'a') / std::string(200, 'b') / std::string(200, 'c');
  std::filesystem::create_directories(deep);
  std::filesystem::current_path(deep);
  EXPECT_STATUS(App_ParseCommandLine(nullptr, ""), 0);
  EXPECT_EQ(std::string(AppDataDirectory), deep.string());
  std::filesystem::current_path("/");
  EXPECT_STATUS(App_ParseCommandLine(nullptr, ""), 0);
  EXPECT_EQ(std::string(AppDataDirectory), "");
  std::filesystem::current_path(old);
}

TEST(AppMessageBoxTest, FlagsChooseButtonsAndIconsAndAnswersComeBackAsBits) {
  struct Case {
    uint32_t flags;
    int answer;  // what the user presses
    uint32_t platformFlags;
    uint32_t result;
  };
  const Case cases[] = {
      {0x103, platform::kAnswerCancel, platform::kBoxOkCancel | platform::kBoxIconError, 2},
      {0x001, platform::kAnswerOk, platform::kBoxOk, 1},
      {0x008 | 0x080, platform::kAnswerIgnore, platform::kBoxAbortRetryIgnore | platform::kBoxIconWarning, 16},
      {0x020 | 0x200, platform::kAnswerNo, platform::kBoxYesNo | platform::kBoxIconQuestion, 64},
      {0x021 | 0x280, platform::kAnswerOk, platform::kBoxOk | platform::kBoxIconWarning, 1},
      {0x000, platform::kAnswerOk, platform::kBoxOk, 1},
  };
  for (const Case& c : cases) {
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
  void TearDown() override { platform::headless::ClearWindowMessages(); }
  int Run() { return App_Run(nullptr, nullptr, "", 1, "Zoltaric", 101, kGame); }
};

TEST_F(AppRunTest, DeactivationAtStartWaitsForTheSecondPass) {
  platform::headless::PostWindowMessage({WindowMessageKind::Deactivate});
  EXPECT_EQ(Run(), 0);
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
  EXPECT_EQ(Events, (std::vector<std::string>{"suspend@2", "resume@4", "close"}));
}

TEST_F(AppRunTest, WindowCreationFailureIsReported) {
  testsupport::CaptureReports reports;
  platform::InjectFault(platform::FaultKind::WindowCreate, 1, platform::kFail);
  EXPECT_EQ(Run(), 1);
  platform::ClearFaults();
  EXPECT_EQ(reports.Codes(), std::vector<StatusCode>{0x3601});
  EXPECT_TRUE(Events.empty());
}

TEST_F(AppRunTest, TerminationSignalTakesTheClosePath) {
  Script = {{}, {}};
  struct Raise {
    static Status Step() {
      if (++Steps == 2) std::raise(SIGTERM);
      return nullptr;
    }
  };
  constexpr AppGameCalls game{Open, Raise::Step, Close, SuspendAll, ResumeAll};
  EXPECT_EQ(App_Run(nullptr, nullptr, "", 1, "Zoltaric", 101, game), 0);
  EXPECT_EQ(Steps, 2);
}

}  // namespace
