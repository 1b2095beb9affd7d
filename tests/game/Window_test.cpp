// The whole program as a process: the window opens and a scripted close ends
// it with exit code 0. The SDL run needs a display (CI gives it Xvfb).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct ProgramRun {
  int exitCode;
  std::string errors;
};

ProgramRun RunProgram(const std::string& environment, const std::string& arguments = "") {
  // The game reads its data from the working directory.
  const std::string command = "cd " ZOLTARIC_SAMPLE_DATA " && " + environment +
                              " ASAN_OPTIONS=detect_leaks=0 " ZOLTARIC_EXECUTABLE " " + arguments + " 2>&1";
  ProgramRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.errors += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ProgramTest, HeadlessRunEndsThroughTheClosePath) {
  const ProgramRun run = RunProgram("ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=5");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
}

TEST(ProgramTest, SdlWindowOpensAndScriptedCloseExitsZero) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset): the SDL window run is skipped";
  const ProgramRun run = RunProgram("ZOLTARIC_PLATFORM=sdl ZOLTARIC_FRAMES=30");
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors.find("running headless"), std::string::npos) << run.errors;
}

// The last presented frame lands in the file asked for, even after a single
// frame: a first run opens the default resolution (index 2), 800 by 600.
TEST(ProgramTest, ScreenshotHoldsTheLastPresentedFrame) {
  const std::string file = testing::TempDir() + "zoltaric-screenshot.png";
  std::remove(file.c_str());
  const ProgramRun run = RunProgram("ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=1 ZOLTARIC_SCREENSHOT=" + file);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  FILE* png = std::fopen(file.c_str(), "rb");
  ASSERT_NE(png, nullptr) << run.errors;
  unsigned char header[24] = {};
  ASSERT_EQ(std::fread(header, 1, sizeof header, png), sizeof header);
  std::fclose(png);
  const auto word = [&](int at) {
    return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 | header[at + 3];
  };
  EXPECT_EQ(word(16), 800u);
  EXPECT_EQ(word(20), 600u);
  std::remove(file.c_str());
}

// The game's display takes the 3D-hardware renderer on the GL device
// (llvmpipe here) and shows no fallback notice; without a 3D device the
// notice comes once and the software renderer draws.
TEST(ProgramTest, TheGameDrawsThroughTheThreeDDeviceOrFallsBackOnce) {
  const std::string file = testing::TempDir() + "zoltaric-3d.png";
  const auto notices = [](const std::string& errors) {
    size_t count = 0;
    for (size_t at = errors.find("[message box]"); at != std::string::npos; at = errors.find("[message box]", at + 1)) {
      ++count;
    }
    return count;
  };
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "with the GL device" : "ZOLTARIC_NO_3D=1");
    std::remove(file.c_str());
    const ProgramRun run = RunProgram(std::string(device ? "" : "ZOLTARIC_NO_3D=1 ") +
                                      "ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=20 ZOLTARIC_SCREENSHOT=" + file);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(notices(run.errors), device ? 0u : 1u) << run.errors;
    FILE* png = std::fopen(file.c_str(), "rb");
    EXPECT_NE(png, nullptr) << run.errors;
    if (png) std::fclose(png);
  }
  std::remove(file.c_str());
}

// Unattended, the failure's box goes to standard error with its status.
TEST(ProgramTest, UnknownWordEndsTheStartWithExitCodeOne) {
  const ProgramRun run = RunProgram("ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=5", "-bogus");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.errors.find("Status:0x00003603"), std::string::npos) << run.errors;
}

// Each message a person needs to act on is said, and says enough.
TEST(ProgramTest, MessagesNameWhatToMend) {
  struct Case {
    const char* name;
    std::string environment;
    int exitCode;
    std::string said;
  };
  const std::string frames = "ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=1 ";
  const Case cases[] = {
      {"frames not a number", "ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=abc", 1,
       "zoltaric: ZOLTARIC_FRAMES must be a number of frames, 0 or more, not 'abc'"},
      {"frames negative", "ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=-5", 1,
       "zoltaric: ZOLTARIC_FRAMES must be a number of frames, 0 or more, not '-5'"},
      {"screenshot that cannot be written", frames + "ZOLTARIC_SCREENSHOT=/proc/zoltaric/shot.png", 0,
       "screenshot not written: cannot write /proc/zoltaric/shot.png ("},
      {"SDL with only its offscreen driver", "ZOLTARIC_PLATFORM=sdl SDL_VIDEODRIVER=offscreen ZOLTARIC_FRAMES=1", 0,
       "only SDL's offscreen video driver, which shows nothing); running headless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = RunProgram(c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
  }
  // A log folder that cannot be written is said once, however many lines
  // are lost.
  const ProgramRun failing =
      RunProgram("ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=5 XDG_STATE_HOME=/proc/zoltaric", "-bogus");
  const std::string line = "cannot write /proc/zoltaric/zoltaric/debug.log";
  const size_t first = failing.errors.find(line);
  EXPECT_NE(first, std::string::npos) << failing.errors;
  EXPECT_EQ(failing.errors.find(line, first + 1), std::string::npos) << failing.errors;
}

// A box SDL cannot show (under Xvfb it has no helper to show it with) is
// not lost: its text and the answer taken go to standard error.
TEST(ProgramTest, ABoxThatCannotBeShownGoesToStandardError) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset)";
  if (std::system("command -v zenity >/dev/null 2>&1") == 0) GTEST_SKIP() << "a box could be shown here and wait";
  const ProgramRun run = RunProgram("ZOLTARIC_PLATFORM=sdl timeout 30 env", "-bogus");
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("[message box] Zoltaric: An error has occurred in your application. Press Cancel for more "
                            "information [OK] (no box could be shown"),
            std::string::npos)
      << run.errors;
}

}  // namespace
