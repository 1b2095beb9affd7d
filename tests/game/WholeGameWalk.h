// The whole game run as a process for the tests: headless and unattended,
// from a fresh user folder in a folder of its own, driven by a scripted
// walk (keys, typed names, shots and state files) whose shots are held
// against goldens. Shared by the whole-game tests of test_program.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "platform/Screenshot.h"
#include "support/Frame.h"
#include "support/TestSupport.h"

namespace wholegame {

namespace fs = std::filesystem;

struct GameRun {
  int exitCode = -1;
  std::string output;
};

// Runs the game in folder with exactly the variables given (and the user
// folders inside home), standard error with standard output.
inline GameRun RunGame(const fs::path& executable, const fs::path& folder, const fs::path& home,
                       const std::vector<std::string>& variables, int timeLimitSeconds = 900) {
  std::string command = "cd '" + folder.string() + "' && env -i PATH=/usr/bin:/bin HOME='" + home.string() +
                        "' XDG_CONFIG_HOME='" + (home / "config").string() + "' XDG_DATA_HOME='" +
                        (home / "data").string() + "' XDG_STATE_HOME='" + (home / "state").string() +
                        "' ASAN_OPTIONS=detect_leaks=0";
  for (const std::string& v : variables) command += " '" + v + "'";
  // However the game fares, the run ends (the longest walk takes minutes
  // under the sanitizers on a loaded machine): a hang fails, not waits.
  command += " timeout -k 5 " + std::to_string(timeLimitSeconds) + " '" + executable.string() + "' 2>&1";
  GameRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The 3D device on Mesa's software rasteriser, one thread, no shader cache:
// what the golden was drawn with, whatever GPU the machine has. A CPU
// rasteriser is no 3D hardware: ZOLTARIC_3D=1 has the device offered there.
inline const std::vector<std::string> kLlvmpipe = {"ZOLTARIC_3D=1", "LIBGL_ALWAYS_SOFTWARE=1",
                                                   "GALLIUM_DRIVER=llvmpipe", "LP_NUM_THREADS=0",
                                                   "MESA_SHADER_CACHE_DISABLE=true"};

// A scripted walk: key presses (down, then up two frames later), typed
// names (a key every four frames) and shots, in frame order.
class Walk {
 public:
  Walk& Press(int frame, const std::string& key) { return Hold(frame, key, 2); }
  // Down at the frame, up frames later.
  Walk& Hold(int frame, const std::string& key, int frames) {
    Add(frame, "down " + key);
    Add(frame + frames, "up " + key);
    return *this;
  }
  // The frame after the last key.
  int Type(int frame, const std::string& text) {
    for (char c : text) {
      Press(frame, c == ' ' ? std::string("Space") : std::string(1, c));
      frame += 4;
    }
    return frame;
  }
  Walk& Shot(int frame, const std::string& name) {
    Add(frame, "shot " + name + ".png");
    shots.push_back(name);
    return *this;
  }
  // What the frame cannot show, written as "NAME VALUE..." lines (the
  // script's state action) for the walk's own checks.
  Walk& State(int frame, const std::string& name) {
    Add(frame, "state " + name + ".txt");
    return *this;
  }
  // A shot the walk's own checks read, with no golden.
  Walk& Frame(int frame, const std::string& name) {
    Add(frame, "shot " + name + ".png");
    return *this;
  }
  // From the frame on, the lines after wait until the level runs, and
  // their frames count from its start: the walk's frames before stay
  // before the wait (none may be later than it).
  Walk& WaitForLevel(int frame, int level) {
    Add(frame, "wait level " + std::to_string(level));
    for (const auto& [at, action] : actions) earlier += std::to_string(at) + " " + action + "\n";
    actions.clear();
    return *this;
  }
  std::string Text() const {
    std::string text = "zoltaric input 1\n" + earlier;
    for (const auto& [frame, action] : actions) text += std::to_string(frame) + " " + action + "\n";
    return text;
  }
  std::vector<std::string> shots;

 private:
  void Add(int frame, const std::string& action) { actions.emplace(frame, action); }
  std::multimap<int, std::string> actions;
  // The lines before the last wait, as the script has them.
  std::string earlier;
};

// From the first start: the language and the title movie passed, the main
// menu's first item, and on the slot page, which a fresh install shows
// empty, its first row: the name page from about frame 1090.
inline Walk NewGameToTheNamePage() {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");
  walk.Press(520, "Enter");
  walk.Press(750, "Enter");
  return walk;
}

// A new game from the first start: the language and the title movie
// passed, the main menu's first item, the slot page's first empty row; on
// the name page the hidden name (its cheats accepted, the name empty again)
// and then a name: level 22 runs from about frame 1450.
inline Walk NewGameUnderHiddenName(const std::string& hidden) {
  Walk walk = NewGameToTheNamePage();
  int frame = walk.Type(1230, hidden);
  walk.Press(frame + 8, "Enter");
  frame = walk.Type(frame + 70, "RAC");
  walk.Press(frame + 10, "Enter");
  return walk;
}

// "QUOTH LARK BY MOON" (the item cheats, "Cheats" 4), then a name; on
// level 22 Enter answers the hint of the first hostile lock, the options
// menu's sixth entry opens the cheats, whose third takes every item but 41;
// Tab closes the menus and Enter answers the hint the items bring.
inline Walk NewGameWithEveryItem() {
  Walk walk = NewGameUnderHiddenName("QUOTH LARK BY MOON");
  walk.State(1480, "forms-start");
  walk.Press(1490, "Enter");
  walk.Press(1500, "Tab");
  for (int i = 0; i < 5; ++i) walk.Press(1530 + 10 * i, "Down");
  walk.Press(1580, "Enter");
  walk.Press(1600, "Down").Press(1610, "Down").Press(1620, "Enter");
  walk.Press(1640, "Tab");
  walk.Press(1660, "Enter");
  return walk;
}

// The settings file of a first start whose hints show without holding the
// level ("Pause On Hints" 0): for walks whose keys land while level 22's
// first hostile lock brings its hint.
inline const std::string kHintsDoNotPause =
    "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Pause On Hints\"=dword:00000000\n";

// The settings file of a first start at 640 x 480 (the display record of
// that size); everything else as a first start has it.
inline const std::string kSettings640x480 =
    "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Resolution\"=dword:00000001\n";

// How a walk runs: the user's current-user.reg at the start (none when
// empty), the renderer's variables, and how its shots are held against
// their goldens (prefix + name): exactly, or with fieldBits within a step
// of each 5-6-5 field (the 3D device on llvmpipe).
struct WalkRun {
  std::string prefix = "game-";
  std::string settings;
  // The software renderer, whose frames are exact.
  std::vector<std::string> renderer = {"ZOLTARIC_NO_3D=1"};
  const int (*fieldBits)[3] = nullptr;
  // The user's game path holds the builder's four sample saves.
  bool sampleSaves = false;
  // How long each run may take before it counts as hung.
  int timeLimitSeconds = 900;
};

// Runs a script twice (its text and the names of its shots that are
// goldens); each shot is its golden, the same bytes in both runs. The first
// run's shot folder then goes to check, if given.
inline void RunScriptToGoldens(const std::string& text, const std::vector<std::string>& shots, int frames,
                               const std::function<void(const fs::path&)>& check, const WalkRun& how) {
  testsupport::TempFolder temp;
  const fs::path script = temp.Path() / "walk.txt";
  std::ofstream(script) << text;
  GameRun runs[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path home = temp.Path() / ("run" + std::to_string(i));
    fs::create_directories(home / "config/zoltaric");
    if (!how.settings.empty()) std::ofstream(home / "config/zoltaric/current-user.reg") << how.settings;
    if (how.sampleSaves) {
      fs::create_directories(home / "data/zoltaric");
      databuilder::WriteBytes(home / "data/zoltaric/Zolt.sav", databuilder::SampleSaves());
    }
    std::vector<std::string> variables = {"ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA,
                                          "ZOLTARIC_FRAMES=" + std::to_string(frames),
                                          "ZOLTARIC_INPUT=" + script.string()};
    variables.insert(variables.end(), how.renderer.begin(), how.renderer.end());
    threads[i] = std::thread([&runs, i, home, variables, limit = how.timeLimitSeconds] {
      runs[i] = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables, limit);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const GameRun& run : runs) ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const std::string& name : shots) {
    SCOPED_TRACE(name);
    const fs::path shot = temp.Path() / "run0/data/zoltaric" / (name + ".png");
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(platform::ReadPngRgb(shot, &width, &height, &rgb)) << runs[0].output;
    if (how.fieldBits)
      EXPECT_TRUE(testsupport::MatchesGoldenRgbWithin(width, height, rgb, how.prefix + name, *how.fieldBits));
    else
      EXPECT_TRUE(testsupport::MatchesGoldenRgb(width, height, rgb, how.prefix + name));
    EXPECT_TRUE(ReadWhole(shot) == ReadWhole(temp.Path() / "run1/data/zoltaric" / (name + ".png")))
        << "two runs of the walk wrote different shots";
  }
  if (check) check(temp.Path() / "run0/data/zoltaric");
}

// Runs a walk twice; each shot is its golden, the same bytes in both runs.
inline void RunWalkToGoldens(const Walk& walk, int frames, const std::function<void(const fs::path&)>& check,
                             const WalkRun& how) {
  RunScriptToGoldens(walk.Text(), walk.shots, frames, check, how);
}
inline void RunWalkToGoldens(const Walk& walk, int frames, const std::function<void(const fs::path&)>& check = {},
                             const std::string& prefix = "game-") {
  WalkRun how;
  how.prefix = prefix;
  RunWalkToGoldens(walk, frames, check, how);
}

// On the host options page from the frame on: the arena wheel seven steps
// on (Arena 7, level 26's capture game), "Winning Score" down from 10000 to
// 1000 in steps of 500, then down to Start. The frame after the last key.
inline int HostOptionsForArena7(Walk& walk, int frame) {
  for (int i = 0; i < 7; ++i, frame += 6) walk.Press(frame, "Right");
  for (int i = 0; i < 5; ++i, frame += 6) walk.Press(frame, "Down");
  for (int i = 0; i < 18; ++i, frame += 6) walk.Press(frame, "Left");
  walk.Press(frame, "Down");
  return frame;
}

// From the first start: the language and the title movie passed, on the
// main menu Multiplayer (its third item), the hub's one connection "Local
// network": the session list from about frame 790.
inline Walk ToTheSessionList() {
  Walk walk;
  walk.Press(70, "Enter").Press(90, "Esc");
  walk.Press(510, "Down").Press(520, "Down").Press(540, "Enter");
  walk.Press(670, "Enter");
  return walk;
}

// On the session list: the host row, Arena 7 with "Winning Score" 1000,
// Start; on level 26 the first class and team 0. Frames count from level
// 26's start afterwards.
inline void HostArena7AsTeam0(Walk& walk) {
  walk.Press(800, "Enter");
  const int frame = HostOptionsForArena7(walk, 960);
  walk.Press(frame + 26, "Enter");
  walk.WaitForLevel(frame + 60, 26);
  walk.Press(52, "Enter").Press(90, "Enter");
}

// A new game from the first start under the name: level 22 runs from about
// frame 1450.
inline Walk NewGameUnderName(const std::string& name) {
  Walk walk = NewGameToTheNamePage();
  walk.Press(walk.Type(1230, name) + 28, "Enter");
  return walk;
}

// A state file of a walk: each line's first word and the rest.
inline std::map<std::string, std::string> ReadStateFile(const fs::path& folder, const std::string& name) {
  std::map<std::string, std::string> state;
  std::ifstream in(folder / (name + ".txt"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    state[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  return state;
}

inline int StateNumber(const std::map<std::string, std::string>& state, const std::string& name) {
  const auto it = state.find(name);
  return it == state.end() || it->second.empty() ? INT32_MIN : std::stoi(it->second);
}

inline bool HoldsItem(const std::map<std::string, std::string>& state, int id) {
  const auto it = state.find("items");
  if (it == state.end()) return false;
  std::istringstream in(it->second);
  for (int held; in >> held;)
    if (held == id) return true;
  return false;
}

// An entry of the state's "creatures" line (template, life state, x, z and
// what it does) or of its "others" line (no label).
struct StateCreature {
  int templateId = 0, life = 0, x = 0, z = 0;
  std::string label;
};

// Reads each entry of the state's line (";" between them) from a stream of
// its own; nothing when the line is not there.
template <typename Read>
void ForEachStateEntry(const std::map<std::string, std::string>& state, const std::string& line, Read&& read) {
  const auto it = state.find(line);
  if (it == state.end()) return;
  std::istringstream entries(it->second);
  for (std::string entry; std::getline(entries, entry, ';');) {
    std::istringstream in(entry);
    read(in);
  }
}

// The entries of the state's line.
inline std::vector<StateCreature> StateCreatures(const std::map<std::string, std::string>& state,
                                                 const std::string& line = "creatures") {
  std::vector<StateCreature> out;
  ForEachStateEntry(state, line, [&](std::istringstream& in) {
    StateCreature c;
    in >> c.templateId >> c.life >> c.x >> c.z;
    std::getline(in >> std::ws, c.label);
    out.push_back(c);
  });
  return out;
}

// An entry of the state's "level-objects" line: the level's own dynamic
// objects still in the world, by level index, template, life state, side,
// x and z.
struct LevelObject {
  int index = 0, templateId = 0, life = 0, side = 0, x = 0, z = 0;
};

inline std::vector<LevelObject> LevelObjects(const std::map<std::string, std::string>& state) {
  std::vector<LevelObject> out;
  ForEachStateEntry(state, "level-objects", [&](std::istringstream& in) {
    LevelObject o;
    in >> o.index >> o.templateId >> o.life >> o.side >> o.x >> o.z;
    out.push_back(o);
  });
  return out;
}

// An entry of the state's "pickups" line: the pickups lying in the world,
// in the live list's order, by kind, amount, x and z.
struct StatePickup {
  int kind = 0, amount = 0, x = 0, z = 0;
};

inline std::vector<StatePickup> StatePickups(const std::map<std::string, std::string>& state) {
  std::vector<StatePickup> out;
  ForEachStateEntry(state, "pickups", [&](std::istringstream& in) {
    StatePickup p;
    in >> p.kind >> p.amount >> p.x >> p.z;
    out.push_back(p);
  });
  return out;
}

// The pickups of one kind and amount (a crash's or a death's, say).
inline std::vector<StatePickup> StatePickupsOf(const std::map<std::string, std::string>& state, int kind, int amount) {
  std::vector<StatePickup> out;
  for (const StatePickup& p : StatePickups(state))
    if (p.kind == kind && p.amount == amount) out.push_back(p);
  return out;
}

// The shots side 18 has fired in the level so far (the state's "shots"
// line's second figure).
inline int Side18Shots(const std::map<std::string, std::string>& state) {
  std::istringstream in(state.at("shots"));
  int player = 0, side18 = -1;
  in >> player >> side18;
  return side18;
}

// The world wraps at 16 bits: the distance across the ground between two
// points, taken as the world takes it.
inline double WorldDistance(int x0, int z0, int x1, int z1) {
  const auto dx = static_cast<int16_t>(x1 - x0), dz = static_cast<int16_t>(z1 - z0);
  return std::hypot(double(dx), double(dz));
}

}  // namespace wholegame
