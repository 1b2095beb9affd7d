// The whole program as a process: the window opens and a scripted close ends
// it with exit code 0, signals end it, its messages say what to mend. The
// SDL runs need a display (CI gives it Xvfb, without a window manager).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Screenshot.h"
#include "support/TestSupport.h"

namespace {

struct ProgramRun {
  int exitCode;
  std::string errors;
};

// Runs the game to its end; `streams` says what of its output is kept.
ProgramRun RunProgram(const std::string& environment, const std::string& arguments = "", const char* streams = "2>&1") {
  // The game reads its data from the working directory.
  const std::string command = "cd " ZOLTARIC_SAMPLE_DATA " && " + environment +
                              " ASAN_OPTIONS=detect_leaks=0 " ZOLTARIC_EXECUTABLE " " + arguments + " " + streams;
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

// The GL device is offered as 3D hardware only on a GPU's driver: on a CPU
// rasteriser the game draws with the software renderer, exactly as without
// a 3D device, unless ZOLTARIC_3D=1 asks for the device anyway. The
// fallback notice comes when the display falls back from what is stored,
// not at a start whose stored renderer is already the one used.
TEST(ProgramTest, TheThreeDDeviceIsOfferedOnHardwareOrWhenAskedForAndTheNoticeComesOnce) {
  testsupport::TempFolder temp;
  const auto notices = [](const std::string& errors) {
    size_t count = 0;
    for (size_t at = errors.find("[message box]"); at != std::string::npos; at = errors.find("[message box]", at + 1)) {
      ++count;
    }
    return count;
  };
  const std::string cpu = "env -u ZOLTARIC_3D LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe ";
  const std::string storedSoftware =
      "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Renderer\"=dword:00000000\n";
  struct Case {
    const char* name;
    std::string environment;
    std::string settings;
    size_t notices;
  };
  const Case cases[] = {
      {"a CPU rasteriser, first start", cpu, "", 1},
      {"a CPU rasteriser, the software renderer stored", cpu, storedSoftware, 0},
      {"ZOLTARIC_NO_3D=1 over ZOLTARIC_3D=1", "ZOLTARIC_3D=1 ZOLTARIC_NO_3D=1 ", "", 1},
      {"ZOLTARIC_3D=1 on a CPU rasteriser", "ZOLTARIC_3D=1 LIBGL_ALWAYS_SOFTWARE=1 ", "", 0},
  };
  std::string shots[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::filesystem::path home = temp.Path() / std::to_string(i);
    std::filesystem::create_directories(home / "config/zoltaric");
    if (!c.settings.empty()) std::ofstream(home / "config/zoltaric/current-user.reg") << c.settings;
    const std::string shot = (home / "shot.png").string();
    const ProgramRun run =
        RunProgram(c.environment + "XDG_CONFIG_HOME=" + (home / "config").string() +
                   " XDG_DATA_HOME=" + (home / "data").string() + " XDG_STATE_HOME=" + (home / "state").string() +
                   " ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=20 ZOLTARIC_SCREENSHOT=" + shot);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(notices(run.errors), c.notices) << run.errors;
    std::ifstream in(shot, std::ios::binary);
    shots[i].assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(shots[i].empty()) << run.errors;
  }
  // Without the device every start draws the same frame; with it, its own.
  EXPECT_TRUE(shots[0] == shots[1] && shots[1] == shots[2]);
  EXPECT_FALSE(shots[3] == shots[0]);
}

// An unknown word keeps its status and says what the game takes; help is
// asked for on standard output and is no failure.
TEST(ProgramTest, HelpPrintsTheUsageAndAnUnknownWordAddsItToItsFailure) {
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    const ProgramRun run = RunProgram("ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=5", help, "2>/dev/null");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors.find("Usage: zoltaric [-systemmemory] [-emulation] [--help]"), 0u) << run.errors;
    for (const char* named : {"ZOLTARIC_PLATFORM", "ZOLTARIC_STEP_MS", "ZOLTARIC_3D", "README.md"}) {
      EXPECT_NE(run.errors.find(named), std::string::npos) << named;
    }
  }
  const ProgramRun failed = RunProgram("ZOLTARIC_PLATFORM=headless ZOLTARIC_FRAMES=5", "-bogus", "2>&1 >/dev/null");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.errors.find("Usage: zoltaric"), 0u) << failed.errors;
  EXPECT_NE(failed.errors.find("Status:0x00003603"), std::string::npos) << failed.errors;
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
      {"step of 0", frames + "ZOLTARIC_STEP_MS=0", 1,
       "zoltaric: ZOLTARIC_STEP_MS must be a number of milliseconds from 1 to 1000, not '0'"},
      {"step of 5000", frames + "ZOLTARIC_STEP_MS=5000", 1, "from 1 to 1000, not '5000'"},
      {"step not a number", frames + "ZOLTARIC_STEP_MS=x", 1, "from 1 to 1000, not 'x'"},
      {"SDL with only its offscreen driver", "ZOLTARIC_PLATFORM=sdl SDL_VIDEODRIVER=offscreen ZOLTARIC_FRAMES=1", 1,
       "zoltaric: no display: SDL cannot open one (only SDL's offscreen video driver, which shows nothing). "},
      {"a named display that does not answer",
       "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:9371 ZOLTARIC_PLATFORM=sdl ZOLTARIC_FRAMES=1", 1,
       "only SDL's offscreen video driver, which shows nothing; the X server at DISPLAY=:9371 did not answer). "},
      {"no display and no platform named",
       "env -u DISPLAY -u WAYLAND_DISPLAY -u ZOLTARIC_PLATFORM -u SDL_VIDEODRIVER ZOLTARIC_FRAMES=1", 1,
       "or set ZOLTARIC_PLATFORM=headless to run without a window."},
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

// A box that cannot be shown is not lost: its text and the answer taken go
// to standard error. ZOLTARIC_NO_BOX=1 makes every box one, whatever the X
// server could show, and the run is killed should it wait all the same.
TEST(ProgramTest, ABoxThatCannotBeShownGoesToStandardError) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset)";
  const ProgramRun run = RunProgram("ZOLTARIC_PLATFORM=sdl ZOLTARIC_NO_BOX=1 timeout -s KILL 60 env", "-bogus");
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.errors.find("[message box] Zoltaric: An error has occurred in your application. Press Cancel for more "
                            "information [OK] (no box could be shown: ZOLTARIC_NO_BOX is set)"),
            std::string::npos)
      << run.errors;
}

// A game started in the background, its output in a file; killed by
// SIGKILL when it outlives the time it is given.
struct Started {
  pid_t pid = -1;
  std::filesystem::path output;

  Started(const std::string& environment, const std::string& arguments, const std::filesystem::path& folder) {
    output = folder / "output.txt";
    const std::string command = "cd " ZOLTARIC_SAMPLE_DATA " && exec env " + environment +
                                " ASAN_OPTIONS=detect_leaks=0 " ZOLTARIC_EXECUTABLE " " + arguments + " >'" +
                                output.string() + "' 2>&1";
    pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Started() {
    if (pid > 0) Wait(0);
  }
  // The exit code, 128 + the signal that killed it, or -1 when it had to be
  // killed after `seconds`.
  int Wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Running()) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // False once it has ended (and was reaped here).
  bool Running() {
    if (pid <= 0 || ended) return false;
    ended = waitpid(pid, &status, WNOHANG) == pid;
    return !ended;
  }
  int status = 0;
  bool ended = false;
  std::string Output() const {
    std::ifstream in(output, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The processes whose parent is `parent`, read from /proc.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent && state != 'Z') {
      children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return children;
}

// Gone, or a zombie nobody has reaped yet: either way it shows nothing.
bool Ended(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::string UserFolders(const std::filesystem::path& home) {
  return "XDG_CONFIG_HOME=" + (home / "config").string() + " XDG_DATA_HOME=" + (home / "data").string() +
         " XDG_STATE_HOME=" + (home / "state").string();
}

// Without a sound device (an audio driver that cannot open) every start
// says so in one box and then plays on silently to its end: no second box
// from the music or the voices.
TEST(ProgramTest, WithoutASoundDeviceEachStartSaysSoOnceAndRunsSilently) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset)";
  testsupport::TempFolder temp;
  const std::string environment = UserFolders(temp.Path()) +
                                  " ZOLTARIC_PLATFORM=sdl ZOLTARIC_NO_3D=1 SDL_AUDIODRIVER=zoltaric-none "
                                  "ZOLTARIC_FRAMES=120 timeout -s KILL 60 env";
  const auto count = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    const ProgramRun run = RunProgram(environment);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(count(run.errors, "[message box] Zoltaric: An error occured with Direct X (sound) [OK]"), 1u)
        << run.errors;
    EXPECT_EQ(count(run.errors, "Direct Sound Error: Sound driver unavailable (0x88780078)"), 1u) << run.errors;
    // Besides it only the display's own notice, which a start that ends
    // on the language page (nothing stored yet) shows.
    EXPECT_EQ(count(run.errors, "[message box]"),
              1 + count(run.errors, "[message box] Zoltaric: The display could not be opened as chosen"))
        << run.errors;
  }
}

// SIGTERM, SIGINT and SIGHUP end a running game through its close path,
// with 128 + the signal as its exit code, headless and in a window.
TEST(ProgramTest, TerminationSignalsEndTheGameWithTheirExitCodes) {
  testsupport::TempFolder temp;
  const char* display = std::getenv("DISPLAY");
  struct Case {
    const char* platform;
    int signal;
  };
  std::vector<Case> cases = {{"headless", SIGTERM}, {"headless", SIGINT}, {"headless", SIGHUP}};
  if (display && display[0]) cases.push_back({"sdl", SIGTERM});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + strsignal(c.signal));
    Started game(UserFolders(temp.Path()) + " ZOLTARIC_NO_BOX=1 ZOLTARIC_PLATFORM=" + c.platform, "", temp.Path());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(game.Running()) << game.Output();
    kill(game.pid, c.signal);
    EXPECT_EQ(game.Wait(20), 128 + c.signal) << game.Output();
  }
}

// While a box is up (an X server with the fonts to show one), SIGTERM ends
// the game within its five seconds, and the box's processes end with it.
TEST(ProgramTest, ASignalEndsTheGameWhileItsBoxIsUp) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset)";
  testsupport::TempFolder temp;
  Started game(UserFolders(temp.Path()) + " ZOLTARIC_PLATFORM=sdl", "-bogus", temp.Path());
  // The box is up once the process that shows boxes has one of its own.
  std::vector<pid_t> box;
  for (int i = 0; i < 500 && box.empty() && game.Running(); ++i) {
    for (const pid_t helper : ChildrenOf(game.pid)) {
      for (const pid_t shown : ChildrenOf(helper)) box = {helper, shown};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // A box program that could not start (none installed, or no fonts) is
  // seen for a moment and then gone: only one still there was shown.
  if (!box.empty() && Ended(box[1])) box.clear();
  if (box.empty()) {
    EXPECT_EQ(game.Wait(60), 1) << game.Output();
    EXPECT_NE(game.Output().find("(no box could be shown"), std::string::npos) << game.Output();
    GTEST_SKIP() << "this X server shows no box (no core fonts): the box went to standard error";
  }
  kill(game.pid, SIGTERM);
  const int code = game.Wait(5);
  const std::string output = game.Output();
  if (output.find("(no box could be shown: the game was asked to end)") == std::string::npos &&
      output.find("(no box could be shown") != std::string::npos) {
    GTEST_SKIP() << "the box program failed as it started: the box went to standard error";
  }
  EXPECT_EQ(code, 128 + SIGTERM) << output;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const pid_t process : box) EXPECT_TRUE(Ended(process)) << process;
  EXPECT_NE(game.Output().find("(no box could be shown: the game was asked to end)"), std::string::npos)
      << game.Output();
}

// What a command prints, or empty.
std::string Say(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// Without a window manager (xvfb-run has none) the window is the size the
// frame is rendered for, windowed, and covers the screen in full screen:
// what the X server shows of it is the game's own screenshot, scaled by the
// nearest pixel between black bars. Only a few pixels may differ, from the
// frame the close presents after the picture was taken.
TEST(ProgramTest, TheWindowShowsTheWholeFrameWithoutAWindowManager) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset)";
  for (const char* tool : {"xdotool", "import"}) {
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) {
      GTEST_SKIP() << tool << " is missing (scripts/install-deps.sh installs it)";
    }
  }
  testsupport::TempFolder temp;
  const std::string root = Say("xdotool getdisplaygeometry");
  int rootWidth = 0, rootHeight = 0;
  std::sscanf(root.c_str(), "%d %d", &rootWidth, &rootHeight);
  for (const bool fullScreen : {false, true}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    const std::filesystem::path home = temp.Path() / (fullScreen ? "full" : "windowed");
    std::filesystem::create_directories(home / "config/zoltaric");
    std::ofstream(home / "config/zoltaric/current-user.reg")
        << "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Full Screen\"=dword:0000000"
        << (fullScreen ? 1 : 0) << "\n";
    const std::filesystem::path shot = home / "shot.png", grab = home / "grab.png";
    // The X server a loaded test run shares may not answer a start at all
    // (the game then says so and ends): such a start is tried again.
    std::unique_ptr<Started> game;
    std::string window;
    for (int start = 0; start < 3 && window.empty(); ++start) {
      game = std::make_unique<Started>(
          UserFolders(home) + " ZOLTARIC_PLATFORM=sdl ZOLTARIC_NO_BOX=1 ZOLTARIC_SCREENSHOT=" + shot.string(), "",
          home);
      for (int i = 0; i < 300 && window.empty() && game->Running(); ++i) {
        window = Say("xdotool search --onlyvisible --pid " + std::to_string(game->pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!window.empty() || game->Running() || game->Output().find("did not answer") == std::string::npos) break;
    }
    ASSERT_FALSE(window.empty()) << game->Output();
    // The display opens after the window shows, and the first page fades in:
    // the screen is grabbed once two grabs a second apart agree, or after
    // 15 s on a machine too busy for that.
    std::string geometry;
    int grabbed = -1;
    std::vector<uint8_t> previous;
    for (int i = 0; i < 15 && game->Running(); ++i) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      geometry = Say("xdotool getwindowgeometry " + window.substr(0, window.find('\n')));
      grabbed = std::system(("import -window root '" + grab.string() + "'").c_str());
      std::vector<uint8_t> pixels;
      uint32_t w = 0, h = 0;
      if (grabbed != 0 || !platform::ReadPngRgb(grab, &w, &h, &pixels)) continue;
      if (i >= 2 && pixels == previous) break;
      previous = std::move(pixels);
    }
    kill(game->pid, SIGTERM);
    ASSERT_EQ(game->Wait(30), 128 + SIGTERM) << game->Output();
    ASSERT_EQ(grabbed, 0);

    uint32_t frameWidth = 0, frameHeight = 0, screenWidth = 0, screenHeight = 0;
    std::vector<uint8_t> frame, screen;
    ASSERT_TRUE(platform::ReadPngRgb(shot, &frameWidth, &frameHeight, &frame)) << game->Output();
    ASSERT_TRUE(platform::ReadPngRgb(grab, &screenWidth, &screenHeight, &screen));
    int x0 = -1, y0 = -1, width = 0, height = 0;
    if (const size_t at = geometry.find("Position:"); at != std::string::npos) {
      std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x0, &y0);
    }
    if (const size_t at = geometry.find("Geometry:"); at != std::string::npos) {
      std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height);
    }
    if (fullScreen) {
      EXPECT_EQ(width, rootWidth) << geometry;
      EXPECT_EQ(height, rootHeight) << geometry;
    } else {
      EXPECT_EQ(width, static_cast<int>(frameWidth)) << geometry;
      EXPECT_EQ(height, static_cast<int>(frameHeight)) << geometry;
    }
    ASSERT_TRUE(width > 0 && height > 0 && x0 >= 0 && y0 >= 0 && x0 + width <= static_cast<int>(screenWidth) &&
                y0 + height <= static_cast<int>(screenHeight))
        << geometry;
    // The frame as the window shows it: scaled to fit, centred.
    int shownWidth = width, shownHeight = height;
    if (int64_t{width} * frameHeight <= int64_t{height} * frameWidth) {
      shownHeight = static_cast<int>(int64_t{width} * frameHeight / frameWidth);
    } else {
      shownWidth = static_cast<int>(int64_t{height} * frameWidth / frameHeight);
    }
    const int dx = (width - shownWidth) / 2, dy = (height - shownHeight) / 2;
    // Compared by the mean colour of 32-pixel blocks: the page's small moving
    // parts (the stars, a caret) change between the grab and the last frame,
    // while a window that shows a part of the frame, or the frame at another
    // size, moves nearly every block.
    constexpr int kBlock = 32;
    const uint8_t black[3] = {0, 0, 0};
    int blocks = 0, alike = 0;
    for (int by = 0; by + kBlock <= height; by += kBlock) {
      for (int bx = 0; bx + kBlock <= width; bx += kBlock) {
        int64_t seenSum[3] = {}, meantSum[3] = {};
        for (int y = by; y < by + kBlock; ++y) {
          for (int x = bx; x < bx + kBlock; ++x) {
            const uint8_t* seen = &screen[(static_cast<size_t>(y0 + y) * screenWidth + x0 + x) * 3];
            const uint8_t* meant = black;
            if (x >= dx && x < dx + shownWidth && y >= dy && y < dy + shownHeight) {
              const size_t fx = static_cast<size_t>(int64_t{x - dx} * frameWidth / shownWidth);
              const size_t fy = static_cast<size_t>(int64_t{y - dy} * frameHeight / shownHeight);
              meant = &frame[(fy * frameWidth + fx) * 3];
            }
            for (int c = 0; c < 3; ++c) seenSum[c] += seen[c], meantSum[c] += meant[c];
          }
        }
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(seenSum[c] - meantSum[c]) <= 12 * kBlock * kBlock;
        ++blocks;
        alike += near;
      }
    }
    EXPECT_GE(alike * 100, blocks * 90) << alike << " of " << blocks << " blocks as the screenshot; " << geometry;
  }
}

}  // namespace
