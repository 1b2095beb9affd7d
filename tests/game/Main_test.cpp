#include "game/shell/Game.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../kit/Windows/DDCalls/DDCallsFixture.h"
#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/base/DisplaySetup.h"
#include "game/base/ErrorBox.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/D3DRenderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/TaskLoop.h"
#include "kit/core/Timer.h"
#include "platform/Device3D.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Run.h"
#include "platform/Screenshot.h"
#include "support/TestSupport.h"

namespace {

using platform::WindowMessageKind;

int RunGame(std::vector<std::string> words = {}) {
  std::vector<std::string> storage = {"zoltaric"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return Game_Main(static_cast<int>(storage.size()), argv.data());
}

// The game reads its data from the working directory: each test runs in a
// folder holding the sample data set.
class GameMainTest : public testsupport::TempFolderTest {
 protected:
  // Every run starts from the defaults; the notice of the display fallback
  // (no 3D hardware here) has its own tests.
  void SetUp() override {
    Settings_ResetForTest();
    DisplayFallbackNoticeShown = 1;
    databuilder::WriteSampleSet(temp.Path());
    previous = std::filesystem::current_path();
    std::filesystem::current_path(temp.Path());
  }
  std::filesystem::path previous;
  void TearDown() override {
    std::filesystem::current_path(previous);
    platform::headless::ClearWindowMessages();
    platform::ClearFaults();
    unsetenv("ZOLTARIC_FRAMES");
  }
};

TEST_F(GameMainTest, ClosingTheWindowExitsZeroWithoutABox) {
  platform::headless::PostWindowMessage({WindowMessageKind::Close});
  EXPECT_EQ(RunGame(), 0);
}

// The start reads the settings file once, however many values it takes.
TEST_F(GameMainTest, TheSettingsFileIsReadOnceAtStart) {
  std::string text = "zoltaric registry 1\n[\"Software\\\\Zoltaric\\\\Settings\"]\n\"Language\"=dword:00000001\n";
  // A size no data file of the sample set has, to tell its reads apart.
  text += "# " + std::string(12345 - text.size() - 3, 'x') + "\n";
  ASSERT_EQ(text.size(), 12345u);
  const std::filesystem::path file = platform::Registry_FilePath(platform::RegistryRoot::CurrentUser);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
  int reads = 0;
  platform::headless::SetFileReadHook([&reads](size_t count) { reads += count == 12345; });
  platform::headless::PostWindowMessage({WindowMessageKind::Close});
  EXPECT_EQ(RunGame(), 0);
  platform::headless::SetFileReadHook(nullptr);
  EXPECT_EQ(reads, 1);
}

TEST_F(GameMainTest, FailedOpenIsReportedByTheModulesAndTheShell) {
  testsupport::CaptureReports reports;
  platform::InjectFault(platform::FaultKind::TimerCaps, 1, platform::kFail);
  EXPECT_EQ(RunGame(), 1);
  EXPECT_EQ(reports.Codes(), (std::vector<StatusCode>{0x500, 0x500}));
}

// The tables' modules open from the game's start, after the error sink is
// installed: a display layer that cannot start is reported once, through
// the sink, and the game ends with 1 before its shell starts.
TEST_F(GameMainTest, TablesThatCannotOpenAreReportedOnceThroughTheSink) {
  testsupport::CaptureReports reports;
  platform::InjectFault(platform::FaultKind::VideoDriverCreate, 1, platform::kFail);
  EXPECT_EQ(RunGame(), 1);
  EXPECT_EQ(reports.Codes().size(), 1u);
  EXPECT_EQ(ResourceTypeRegistry, nullptr);
}

TEST_F(GameMainTest, CommandLineWordsDecideTheStart) {
  struct Case {
    std::vector<std::string> words;
    int exitCode;
  };
  const Case cases[] = {
      {{"-systemmemory", "-emulation"}, 0},
      {{"-systemmemory -emulation"}, 0},
      {{"-SystemMemory"}, 1},
      {{"-fullscreen"}, 1},
  };
  for (const Case& c : cases) {
    testsupport::CaptureReports reports;
    platform::headless::ClearWindowMessages();
    platform::headless::PostWindowMessage({WindowMessageKind::Close});
    EXPECT_EQ(RunGame(c.words), c.exitCode) << c.words[0];
    if (c.exitCode) {
      EXPECT_EQ(reports.Codes(), std::vector<StatusCode>{0x3603});
    }
  }
}

TEST_F(GameMainTest, SystemQuitMessageIsAReportedFailure) {
  testsupport::CaptureReports reports;
  platform::headless::PostWindowMessage({WindowMessageKind::Quit});
  EXPECT_EQ(RunGame(), 1);
  EXPECT_EQ(reports.Codes(), std::vector<StatusCode>{0x3602});
}

TEST_F(GameMainTest, FramesLimitEndsThroughTheClosePath) {
  // The limit counts presented frames. The first start is full screen: after
  // an odd count the close flips once more to give the first buffer back.
  const struct {
    const char* limit;
    uint64_t presented;
  } cases[] = {{"2", 2}, {"3", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    setenv("ZOLTARIC_FRAMES", c.limit, 1);
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(platform::PresentedFrames(), c.presented);
  }
}

TEST_F(GameMainTest, WindowTitleIsSetOnceTheDisplayIsUp) {
  struct TitleCheck : Task {
    TitleCheck() : Task(0, 1000000) {}
    void Update(int32_t, int32_t) override {
      title = platform::AppWindowTitle();
      App_RequestQuit();
    }
    std::string title;
  };
  // A task made before the run ticks in every frame of it.
  ASSERT_STATUS(TimerModule_Open(), 0);
  TitleCheck probe;
  EXPECT_EQ(RunGame(), 0);
  EXPECT_EQ(probe.title, "Zoltaric");
  TimerModule_Close();
}

// A task that raises the status it is given, once, inside the game's step.
struct RaisingTask : Task {
  explicit RaisingTask(StatusCode code) : Task(0, 1000000), code(code) {}
  void Update(int32_t, int32_t) override {
    ++runs;
    if (runs == 1) Status_Throw(Status_Make(code));
    if (runs == 3) App_RequestQuit();
  }
  StatusCode code;
  int runs = 0;
};

class GameStepTest : public GameMainTest {
 protected:
  int RunWithRaise(StatusCode code) {
    EXPECT_STATUS(TimerModule_Open(), 0);
    RaisingTask task(code);
    const int result = RunGame();
    runs = task.runs;
    TimerModule_Close();
    return result;
  }
  int runs = 0;
};

TEST_F(GameStepTest, IgnoredCodesCostOneFrame) {
  for (StatusCode code : {0xA00u, 0xA04u, 0x711u, 0xA08u}) {
    EXPECT_EQ(RunWithRaise(code), 0) << std::hex << code;
    EXPECT_EQ(runs, 3) << std::hex << code;
  }
}

// Outside a run there is no display hook: the display that the no-driver
// code sets up again has no owner and goes at once (ASan sees any use).
TEST_F(GameStepTest, ANoDriverStatusWithoutAHookLetsTheNewDisplayGo) {
  ASSERT_EQ(GameResources_Install(), nullptr);
  ASSERT_EQ(CurrentDisplayHook, nullptr);
  EXPECT_STATUS(TimerModule_Open(), 0);
  EXPECT_STATUS(TaskLoopModule_Open(), 0);
  {
    RaisingTask task(0xA08);
    EXPECT_STATUS(Game_Step(), 0);
    EXPECT_EQ(task.runs, 1);
  }
  TaskLoopModule_Close();
  TimerModule_Close();
  GameResources_Remove();
}

TEST_F(GameStepTest, TimerFailureShowsGenericBoxThenTimerTextThenShellReport) {
  testsupport::ExpectMessageBoxes boxes({platform::kAnswerCancel, platform::kAnswerOk, platform::kAnswerOk});
  EXPECT_EQ(RunWithRaise(0x501), 1);
  const char* generic = "An error has occurred in your application. Press Cancel for more information";
  EXPECT_EQ(boxes.Texts(),
            (std::vector<std::string>{generic, "Failed to claim multimedia timer. You may need to reboot.", generic}));
  EXPECT_EQ(runs, 1);
}

TEST_F(GameStepTest, OtherCodesReportThenBoxByCategory) {
  struct Case {
    StatusCode code;
    const char* categoryText;
    uint32_t buttons;  // platform button set of the category box
  };
  const Case cases[] = {
      {0x100, "Out of Memory", platform::kBoxOk},
      {0x2202, "An error occured with Direct X (sound)", platform::kBoxOkCancel},
      {0x0B05, "An error occured with Direct X (input)", platform::kBoxOkCancel},
      {0x1103, "Data file corrupted", platform::kBoxOkCancel},
      {0x1100, "Preload resource file missing or corrupt", platform::kBoxOk},
  };
  for (const Case& c : cases) {
    testsupport::ExpectMessageBoxes boxes;
    EXPECT_EQ(RunWithRaise(c.code), 1);
    char described[64];
    std::snprintf(described, sizeof described, "Status:0x%08x", c.code);
    // Game_ReportStatus's box, then the shell's report through the error box.
    ASSERT_EQ(boxes.Texts().size(), 2u) << std::hex << c.code;
    EXPECT_EQ(boxes.Texts()[0], described);
    EXPECT_EQ(boxes.Texts()[1], c.categoryText);
    EXPECT_EQ(boxes.Flags()[1] & 0xF, c.buttons);
    EXPECT_EQ(boxes.Flags()[1] & 0xF0, platform::kBoxIconError);
  }
}

// The renderer table of the open display, seen from inside the run.
struct RendererProbe : Task {
  RendererProbe() : Task(0, 1000000) {}
  void Update(int32_t, int32_t) override {
    DisplayHook* hook = Game_GetDisplayHook();
    Display* display = hook ? hook->GetDisplay() : nullptr;
    if (display && display->GetRenderer()) table = display->GetRenderer()->Table();
  }
  const RendererTable* table = nullptr;
};

// The report also draws its text over the frame: it shows in the last
// presented frame, in the middle half of the display, and nowhere above it.
// The display opens the 3D-hardware renderer (the GL device here), whose
// lit glyph quads tint the glyphs' white texels with the report's shade.
TEST_F(GameStepTest, ReportTextIsDrawnOverTheFrame) {
  const std::filesystem::path shot = temp.Path() / "report.png";
  setenv("ZOLTARIC_SCREENSHOT", shot.c_str(), 1);
  {
    testsupport::ExpectMessageBoxes boxes;
    ASSERT_STATUS(TimerModule_Open(), 0);
    RaisingTask task(0x1234);
    RendererProbe probe;  // the newer task ticks first, before the raise
    EXPECT_EQ(RunGame(), 1);
    EXPECT_EQ(probe.table, &D3DRendererTable);
    TimerModule_Close();
  }
  unsetenv("ZOLTARIC_SCREENSHOT");
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(platform::ReadPngRgb(shot, &width, &height, &rgb));
  const auto lit = [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
    uint32_t count = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) count += (rgb[3 * (y * width + x)] | rgb[3 * (y * width + x) + 1]) != 0;
    return count;
  };
  // The pen starts at a quarter of the width, on the middle row.
  EXPECT_GT(lit(width / 4, 3 * width / 4, height / 2 - height / 8, height / 2 + height / 8), 20u);
  EXPECT_EQ(lit(0, width, 0, height / 4), 0u);
  // The glyphs' bodies: white texels times Shade 42's light (240, 224, 128),
  // which the lit quads make (255, 238, 136); within a step of 5-6-5.
  std::map<uint32_t, uint32_t> colours;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    if (rgb[i] | rgb[i + 1] | rgb[i + 2]) ++colours[uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]];
  }
  ASSERT_FALSE(colours.empty());
  const auto most = std::max_element(colours.begin(), colours.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_LE(std::abs(int32_t(most->first >> 16) - 255), 9) << std::hex << most->first;
  EXPECT_LE(std::abs(int32_t(most->first >> 8 & 255) - 238), 5) << std::hex << most->first;
  EXPECT_LE(std::abs(int32_t(most->first & 255) - 136), 9) << std::hex << most->first;
}

// The same report on the recording device: each glyph of "Status:0x00001234"
// is slot 41's quad twice, two triangles each over one rectangle at the
// glyph depth, first in the default text colour (light 128: white), then in
// the report's shade; opaque keyed glyphs keep alpha 255.
TEST_F(GameStepTest, ReportTextReachesTheDeviceAsLitGlyphQuads) {
  platform::headless::SetVideoDrivers({testsupport::Device3DDriver()});
  platform::ClearDevice3DLog();
  {
    testsupport::ExpectMessageBoxes boxes;
    EXPECT_EQ(RunWithRaise(0x1234), 1);
  }
  const std::vector<std::string> log = platform::TakeDevice3DLog();
  platform::headless::ResetVideoDrivers();
  struct Fan {
    std::vector<std::string> vertices;  // "sx sy" of each
    std::string rest;                   // sz, rhw, colour and specular of every vertex
  };
  std::vector<Fan> fans;
  for (const std::string& line : log) {
    if (line.rfind("DrawPrimitive", 0) == 0) {
      EXPECT_EQ(line, "DrawPrimitive 6 3 3 0x1c -> 0x0");
      fans.emplace_back();
    } else if (line.rfind("  ", 0) == 0 && !fans.empty()) {
      std::istringstream in(line);
      std::string x, y, z, rhw, colour, specular;
      in >> x >> y >> z >> rhw >> colour >> specular;
      fans.back().vertices.push_back(x + " " + y);
      const std::string rest = z + " " + rhw + " " + colour + " " + specular;
      if (fans.back().rest.empty()) fans.back().rest = rest;
      EXPECT_EQ(rest, fans.back().rest);
      const int32_t sx = std::stoi(x), sy = std::stoi(y);
      EXPECT_TRUE(sx >= 200 && sx < 600 && sy >= 150 && sy <= 450) << line;  // the middle half of 800 x 600
    }
  }
  ASSERT_EQ(fans.size(), 4u * 17u);
  for (size_t g = 0; g < 17; ++g) {
    SCOPED_TRACE(g);
    for (size_t k = 0; k < 4; ++k) {
      const Fan& f = fans[4 * g + k];
      EXPECT_EQ(f.rest, std::string("0 0.015625 ") + (k < 2 ? "0xffffffff" : "0xffffee88") + " 0xff000000");
      EXPECT_EQ(f.vertices, fans[4 * g + k % 2].vertices);  // both passes over one rectangle
    }
  }
}

TEST_F(GameStepTest, FailureIsNamedInDebugLog) {
  testsupport::ExpectMessageBoxes boxes;
  EXPECT_EQ(RunWithRaise(0x1234), 1);
  EXPECT_NE(temp.ReadFile("XDG_STATE_HOME/zoltaric/debug.log").find("Status:0x00001234"), std::string::npos);
}

TEST_F(GameMainTest, GameReportShowsTheFixedTextAndLogsTheMessage) {
  testsupport::ExpectMessageBoxes boxes;
  Game_Report("object %d lost", 42);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"If you get here, try changing Game_Report in Game\n"});
  EXPECT_NE(temp.ReadFile("XDG_STATE_HOME/zoltaric/debug.log").find("object 42 lost"), std::string::npos);
}

TEST_F(GameMainTest, AFirstRunWithoutThreeDHardwareShowsTheNoticeOnceAndRuns) {
  DisplayFallbackNoticeShown = 0;
  platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
  driver.devices.clear();
  platform::headless::SetVideoDrivers({driver});
  if (DDCalls_Driver) {
    ASSERT_STATUS(DDCalls_Driver->Create(1, nullptr), 0);
  }
  testsupport::ExpectMessageBoxes boxes;
  platform::headless::PostWindowMessage({WindowMessageKind::Close});
  EXPECT_EQ(RunGame(), 0);
  EXPECT_EQ(boxes.Texts().size(), 1u);
  EXPECT_EQ(Settings_Get()[kSettingRenderer], 0u);
  platform::headless::ResetVideoDrivers();
}

TEST_F(GameMainTest, ADisplayThatNeverOpensEndsTheStartWithTheLastFailure) {
  testsupport::CaptureReports reports;
  platform::InjectFault(platform::FaultKind::DisplayOpen, 0, 0xA07);
  EXPECT_EQ(RunGame(), 1);
  // The modules and the shell each report the one status; no box for every
  // combination tried.
  EXPECT_EQ(reports.Codes(), (std::vector<StatusCode>{0xA07, 0xA07}));
  EXPECT_EQ(Game_GetFlow(), nullptr);
  EXPECT_EQ(Game_GetDisplayHook(), nullptr);
  EXPECT_EQ(OpenDisplayCount, 0);
}

TEST_F(GameMainTest, ModeRequestsApplyAtTheNextTickOfTheFlow) {
  // Made before the run, the probe ticks after the flow in every frame.
  struct Probe : Task {
    Probe() : Task(0, 1000000) {}
    void Update(int32_t, int32_t) override {
      GameFlow* flow = Game_GetFlow();
      if (modes.empty() || modes.back() != flow->currentMode) modes.push_back(flow->currentMode);
      if (modes.size() == 1 && !flow->changePending) flow->RequestMode(kModeFrontEnd);
      if (flow->currentMode == kModeFrontEnd || ++updates > 100000) App_RequestQuit();
    }
    std::vector<int32_t> modes;
    int updates = 0;
  };
  ASSERT_STATUS(TimerModule_Open(), 0);
  {
    Probe probe;
    EXPECT_EQ(RunGame(), 0);
    EXPECT_EQ(probe.modes, (std::vector<int32_t>{kModeTitleMovie, kModeFrontEnd}));
  }
  TimerModule_Close();
}

}  // namespace
