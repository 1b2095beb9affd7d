#include "game/frontend/ScriptedInput.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string_view>

#include "game/base/Settings.h"
#include "game/creatures/HerdCreature.h"
#include "game/frontend/ControlsPage.h"
#include "game/frontend/GameFlow.h"
#include "game/machines/Ball.h"
#include "game/machines/Pickup.h"
#include "game/machines/Race.h"
#include "game/machines/TerrainDeformer.h"
#include "game/machines/Triggers.h"
#include "game/objects/AiTarget.h"
#include "game/objects/MissionStats.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/SessionScores.h"
#include "game/objects/Side.h"
#include "game/objects/WorldServices.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/Camera.h"
#include "game/world/GameMode.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/App.h"
#include "platform/File.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "platform/Run.h"
#include "platform/Screenshot.h"
#include "platform/UserDirs.h"

namespace {

constexpr const char* kFirstLine = "zoltaric input 1";
// A script of a long walk is a few kilobytes; a larger file is not one.
constexpr size_t kScriptMaxBytes = 4u << 20;

std::vector<ScriptedAction>& Script() {
  static auto* script = new std::vector<ScriptedAction>;
  return *script;
}
// The next key line and the next shot line: keys go in once per pass of the
// main loop, shots as their frame is presented.
size_t NextKey = 0, NextShot = 0;

bool KeyOfName(const std::string& name, uint8_t* code) {
  if (name.empty()) return false;
  for (uint32_t c = 1; c < 0xDE; ++c) {
    if (name == KeyName(c)) {
      *code = static_cast<uint8_t>(c);
      return true;
    }
  }
  return false;
}

// "level N": N a decimal level number from 1 to 65535, nothing after it.
bool LevelOfWait(const std::string& rest, uint32_t* level) {
  constexpr std::string_view kWord = "level ";
  if (rest.compare(0, kWord.size(), kWord) != 0) return false;
  const std::string digits = rest.substr(kWord.size());
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const unsigned long n = std::strtoul(digits.c_str(), nullptr, 10);
  if (n < 1 || n > 65535) return false;
  *level = static_cast<uint32_t>(n);
  return true;
}

// Frames count from the run's start, and after a wait from the pass that
// saw its level running: each cursor keeps the start of the part of the
// script it is in. Starts[i] is that pass's frame count for the wait at i
// once it has been seen (the key cursor resolves waits; the shot cursor
// follows it past them).
constexpr uint64_t kNotYet = UINT64_MAX;
std::vector<uint64_t>& Starts() {
  static auto* starts = new std::vector<uint64_t>;
  return *starts;
}
uint64_t KeyBase = 0, ShotBase = 0;

bool LevelRuns(uint32_t level) {
  if (!CurrentGameFlow || !CurrentWorld) return false;
  const int32_t mode = CurrentGameFlow->currentMode;
  return (mode == kModeLevel || mode == kModeLevelPaused) && CurrentWorld->level.loadedLevel == level;
}

void ResetCursors() {
  NextKey = NextShot = 0;
  KeyBase = ShotBase = 0;
  Starts().assign(Script().size(), kNotYet);
}

// The level's objects of class T by level index, each with its value,
// ";" between them. These are no dynamic objects, so they are found in the
// update lists (both, as they swap every pass).
template <class T, class Value>
std::string UpdatedObjectsLine(const ObjectManager& objects, Value value) {
  std::map<int, int64_t> found;
  for (const ObjectList* list : {objects.currentUpdate, objects.nextUpdate}) {
    if (!list) continue;
    for (ObjectListNode* n = list->First(); n; n = ObjectList_Next(n))
      if (const auto* o = dynamic_cast<const T*>(static_cast<GameObject*>(n->owner))) found[o->levelIndex] = value(*o);
  }
  std::string line;
  for (const auto& [index, v] : found)
    line += (line.empty() ? "" : ";") + std::to_string(index) + " " + std::to_string(v);
  return line;
}

}  // namespace

bool ScriptedInput_Parse(const std::string& text, std::vector<ScriptedAction>* out, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  uint64_t last = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why + " (\"" + line + "\")";
    return false;
  };
  out->clear();
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line != kFirstLine) return fail("the first line must be \"" + std::string(kFirstLine) + "\"");
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    size_t at = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == 0 || at > 18 || at >= line.size() || line[at] != ' ') return fail("expected a frame number and a space");
    const uint64_t frame = std::strtoull(line.substr(0, at).c_str(), nullptr, 10);
    if (frame < last) return fail("the frame number goes back");
    last = frame;
    const size_t space = line.find(' ', at + 1);
    const std::string word = line.substr(at + 1, space == std::string::npos ? std::string::npos : space - at - 1);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    ScriptedAction action{frame, ScriptedAction::Down, 0, {}};
    if (word == "down" || word == "up") {
      action.kind = word == "down" ? ScriptedAction::Down : ScriptedAction::Up;
      if (!KeyOfName(rest, &action.key)) return fail("no key is named \"" + rest + "\"");
    } else if (word == "shot") {
      if (rest.empty()) return fail("a shot needs a file name");
      action.kind = ScriptedAction::Shot;
      action.file = rest;
    } else if (word == "state") {
      if (rest.empty()) return fail("a state needs a file name");
      action.kind = ScriptedAction::State;
      action.file = rest;
    } else if (word == "wait") {
      if (!LevelOfWait(rest, &action.level)) return fail("a wait is \"wait level N\", N a level from 1 to 65535");
      action.kind = ScriptedAction::Wait;
      // The lines after it count from the level's start.
      last = 0;
    } else {
      return fail("expected down, up, shot, state or wait");
    }
    out->push_back(action);
  }
  if (number == 0) {
    line.clear();
    return fail("the file is empty");
  }
  return true;
}

namespace {

// The pickups lying in the world, in the live list's order: kind,
// amount, x and z, ";" between them. A pickup is no dynamic object, so the
// list of every live object's park node is walked, not the physical list;
// an object's draw and update nodes are parked there too while out of
// their lists, so only its own park node counts.
std::string PickupsLine(ObjectManager& objects) {
  std::string out;
  for (ObjectListNode* n = objects.parked.First(); n; n = ObjectList_Next(n)) {
    const auto* p = dynamic_cast<const Pickup*>(static_cast<GameObject*>(n->owner));
    if (!p || n != &p->parkNode) continue;
    out += (out.empty() ? "" : ";") + std::to_string(p->kind) + " " + std::to_string(p->amount) + " " +
           std::to_string(p->position.x) + " " + std::to_string(p->position.z);
  }
  return out;
}

}  // namespace

std::string ScriptedInput_StateText() {
  std::string text;
  const auto line = [&](const char* name, const std::string& value) { text += std::string(name) + " " + value + "\n"; };
  const auto str = [](int64_t v) { return std::to_string(v); };
  if (CurrentWorld) line("level", str(CurrentWorld->level.loadedLevel));
  if (const GameFlow* flow = Game_GetFlow()) line("mode", str(flow->currentMode));
  line("cheats", str(Settings_Word(kSettingCheats)));
  // A network session: whether one runs, whether this machine hosts it,
  // its player slot; then that slot's kills, deaths and score, and each
  // team's counters (side, captures won, lost, team score, kills, deaths)
  // for the teams that have any.
  if (NetSessionActive) {
    const uint8_t slot = NetOwnSlot;
    line("session", str(NetSessionActive) + " " + str(NetIsHost) + " " + str(slot));
    if (slot < 17) {
      const MpScoreEntry& e = MpScores[slot];
      line("score", str(e.kills) + " " + str(e.deaths) + " " + str(e.score));
    }
    std::string teams;
    for (int32_t side = 2; side < 18; ++side) {
      const Side* s = Side_Get(side);
      if (!s) continue;
      bool any = false;
      for (uint16_t c : s->counters) any = any || c;
      if (!any) continue;
      teams += (teams.empty() ? "" : ";") + str(side);
      for (uint16_t c : s->counters) teams += " " + str(c);
    }
    line("teams", teams);
    // Whether the game is over, its winning slot and team.
    line("result", str(MpGameOver) + " " + str(MpWinner) + " " + str(MpWinningTeam));
    // The ball game's two score bytes (bit 7 set on both while no match
    // runs) and the ball's state.
    if (const Ball* ball = Ball_Get())
      line("ball", str(TeamScoreBytes[0]) + " " + str(TeamScoreBytes[1]) + " " + str(ball->state));
    // A race: its start state (65535 waiting on the grid, a countdown, 0
    // running) and how many have finished; then each racer's slot, laps,
    // last marker passed, rank and race flags.
    if (const RaceManager* race = RaceManager_Get()) {
      line("race", str(race->startState) + " " + str(race->finishers));
      std::string racers;
      for (uint32_t s = 1; s < kRaceRecords; ++s) {
        const RaceRecord& r = race->records[s];
        if (r.vehicle == NoObjectHandle) continue;
        racers += (racers.empty() ? "" : ";") + str(s) + " " + str(r.laps) + " " + str(r.lastMarker) + " " +
                  str(r.rank) + " " + str(r.raceFlags);
      }
      line("racers", racers);
    }
  }
  const PlayerController* player = Player_GetLocal();
  if (!player) return text;
  std::string items;
  for (uint32_t id = 1; id < 192; ++id)
    if (player->HasItem(id)) items += (items.empty() ? "" : " ") + str(id);
  line("items", items);
  DynamicObject* object = GameObject_FromHandle(player->vehicle);
  PlayerVehicle* vehicle = object ? object->AsPlayerVehicle() : nullptr;
  if (!vehicle) return text;
  line("form", str(vehicle->form));
  line("wanted", str(vehicle->wantedForm));
  line("transform", str(vehicle->transformProgress));
  line("gear", str(vehicle->gear));
  line("speed", str(vehicle->speed));
  // Along its heading: below 0 it backs.
  const FloatVector& f = vehicle->matrix.row[2];
  const ShortVector& v = vehicle->velocity;
  line("forward", str(std::lround(double(f.x) * v.x + double(f.y) * v.y + double(f.z) * v.z)));
  line("headlights", str(vehicle->headlightsOn));
  line("life", str(vehicle->lifeState));
  line("side", str(vehicle->side));
  line("hit-points", str(vehicle->hitPoints));
  // The level's shots so far, fired and launched, by the shooter's side
  // kind: the player, side 18, other sides, side 1, no side.
  if (const MissionStats* stats = World_Services.missionStats ? World_Services.missionStats() : nullptr) {
    std::string shots;
    for (int kind = 0; kind < 5; ++kind)
      shots += (kind ? " " : "") + str(stats->counts[0][kind] + stats->counts[1][kind]);
    line("shots", shots);
  }
  line("position", str(vehicle->position.x) + " " + str(vehicle->position.y) + " " + str(vehicle->position.z));
  // Above the ground, or the water where it lies higher.
  line("above", str(int32_t(vehicle->position.y) - vehicle->WaterSurface()));
  // The template of the object on the tow cable (0 none), and its height.
  if (DynamicObject* towed = GameObject_FromHandle(vehicle->towedObject)) {
    line("towed", str(towed->templateId));
    line("towed-position", str(towed->position.x) + " " + str(towed->position.y) + " " + str(towed->position.z));
  } else {
    line("towed", "0");
  }
  // The weapons: the current gun and ordnance, the turret's extension, the
  // lock's kind (0 none) and the template of an object locked on.
  if (const WeaponBank* bank = vehicle->GetWeaponBank()) {
    line("weapon", str(bank->currentPrimary));
    line("ordnance", str(bank->currentExtra));
  }
  line("turret", str(vehicle->turretWeapon) + " " + str(vehicle->turretExtension));
  AiTarget* lock = vehicle->target;
  line("lock", str(lock ? lock->kind : 0));
  DynamicObject* locked = lock ? lock->GetObject() : nullptr;
  line("lock-template", str(locked ? locked->templateId : 0));
  // What the player drives or pilots, by its template.
  if (DynamicObject* controlled = const_cast<PlayerController*>(player)->GetCurrentObject())
    line("controlled", str(controlled->templateId));
  ObjectManager* objects = ObjectManager_Current();
  if (const Camera* camera = objects ? objects->GetCamera() : nullptr) {
    // The world wraps at 16 bits: the difference is taken as the world does.
    const auto dx = static_cast<int16_t>(camera->position.x - vehicle->position.x);
    const auto dz = static_cast<int16_t>(camera->position.z - vehicle->position.z);
    line("camera", str(std::lround(std::sqrt(double(dx) * dx + double(dz) * dz))));
  }
  // The herd creatures in the world's order: template, life state, x, z
  // and what each does, ";" between them.
  if (objects) {
    std::string herd;
    for (ObjectListNode* n = objects->physical.First(); n; n = ObjectList_Next(n)) {
      auto* mobile = static_cast<DynamicObject*>(n->owner)->AsMobileObject();
      const auto* c = mobile ? dynamic_cast<const HerdCreature*>(mobile->AsCreature()) : nullptr;
      if (!c) continue;
      herd += (herd.empty() ? "" : ";") + str(c->templateId) + " " + str(c->lifeState) + " " + str(c->position.x) +
              " " + str(c->position.z) + " " + (c->label ? c->label : "");
    }
    line("creatures", herd);
    // The other mobile objects but vehicles (workers, flyers, landers, hover
    // and blast creatures, spawners): template, life state, x, z.
    std::string others;
    for (ObjectListNode* n = objects->physical.First(); n; n = ObjectList_Next(n)) {
      auto* o = static_cast<DynamicObject*>(n->owner);
      MobileObject* mobile = o->AsMobileObject();
      if (!mobile || o->AsPlayerVehicle() || dynamic_cast<const HerdCreature*>(mobile->AsCreature())) continue;
      others += (others.empty() ? "" : ";") + str(o->templateId) + " " + str(o->lifeState) + " " + str(o->position.x) +
                " " + str(o->position.z);
    }
    line("others", others);
    // Every player's vehicle there is, its own machine's or a remote copy:
    // the owner's slot, side, x and z, ";" between them.
    std::string vehicles;
    for (ObjectListNode* n = objects->physical.First(); n; n = ObjectList_Next(n)) {
      const auto* o = static_cast<DynamicObject*>(n->owner);
      if (!const_cast<DynamicObject*>(o)->AsPlayerVehicle()) continue;
      vehicles += (vehicles.empty() ? "" : ";") + str(o->handle >> 27) + " " + str(o->side) + " " + str(o->position.x) +
                  " " + str(o->position.z);
    }
    line("vehicles", vehicles);
    // The level's own dynamic objects still in the world, in its order:
    // level index, template, life state, side, x and z, ";" between them.
    std::string level;
    for (ObjectListNode* n = objects->physical.First(); n; n = ObjectList_Next(n)) {
      const auto* o = static_cast<const DynamicObject*>(n->owner);
      if (o->levelIndex < 0) continue;
      level += (level.empty() ? "" : ";") + str(o->levelIndex) + " " + str(o->templateId) + " " + str(o->lifeState) +
               " " + str(o->side) + " " + str(o->position.x) + " " + str(o->position.z);
    }
    line("level-objects", level);
    line("pickups", PickupsLine(*objects));
    // The gates (pass-through and reward), whether each is lit; the
    // terrain deformers, the phase of each (2 risen, 4 sunk, 1 and 3 on the
    // way).
    line("gates", UpdatedObjectsLine<PassThroughGate>(*objects, [](const PassThroughGate& g) { return g.lit; }));
    line("deformers", UpdatedObjectsLine<TerrainDeformer>(*objects, [](const TerrainDeformer& d) { return d.phase; }));
  }
  return text;
}

bool ScriptedInput_Start() {
  Script().clear();
  ResetCursors();
  const char* file = std::getenv("ZOLTARIC_INPUT");
  if (!file || !file[0]) return true;
  if (platform::ActiveBackend() != platform::Backend::Headless) {
    std::fprintf(stderr, "zoltaric: ZOLTARIC_INPUT drives headless runs only; ignored\n");
    return true;
  }
  std::string text;
  int readError = 0;
  const platform::WholeRead read = platform::ReadWholeFile(file, kScriptMaxBytes, &text, &readError);
  if (read != platform::WholeRead::Ok) {
    std::fprintf(stderr, "zoltaric: ZOLTARIC_INPUT: cannot read %s (%s)\n", file,
                 platform::WholeReadText(read, readError, kScriptMaxBytes).c_str());
    return false;
  }
  std::string error;
  if (!ScriptedInput_Parse(text, &Script(), &error)) {
    std::fprintf(stderr, "zoltaric: ZOLTARIC_INPUT %s: %s\n", file, error.c_str());
    Script().clear();
    return false;
  }
  ResetCursors();
  platform::KeepPresentedFrames();
  // What a display shows once the loop has ended (a full-screen close's
  // extra flip) is not a frame of the game.
  platform::SetFramePresentedListener([] {
    if (AppRunning) ScriptedInput_TakeShots();
  });
  return true;
}

bool ScriptedInput_TakeShots() {
  const uint64_t presented = platform::PresentedFrames();
  bool ok = true;
  for (; NextShot < Script().size() && ShotBase + Script()[NextShot].frame <= presented; ++NextShot) {
    const ScriptedAction& a = Script()[NextShot];
    if (a.kind == ScriptedAction::Wait) {
      // Past a wait only once the key cursor has seen its level running.
      if (Starts()[NextShot] == kNotYet) break;
      ShotBase = Starts()[NextShot];
      continue;
    }
    if (a.kind != ScriptedAction::Shot) continue;
    std::string error;
    if (!platform::WritePresentedFrame(a.file, &error)) {
      std::fprintf(stderr, "zoltaric: ZOLTARIC_INPUT shot %s not written: %s\n", a.file.c_str(), error.c_str());
      ok = false;
    }
  }
  return ok;
}

bool ScriptedInput_Pass() {
  const uint64_t presented = platform::PresentedFrames();
  bool ok = true;
  for (; NextKey < Script().size() && KeyBase + Script()[NextKey].frame <= presented; ++NextKey) {
    const ScriptedAction& a = Script()[NextKey];
    if (a.kind == ScriptedAction::Wait) {
      if (!LevelRuns(a.level)) break;
      Starts()[NextKey] = KeyBase = presented;
    } else if (a.kind == ScriptedAction::Down || a.kind == ScriptedAction::Up) {
      platform::headless::SetKey(a.key, a.kind == ScriptedAction::Down);
    } else if (a.kind == ScriptedAction::State) {
      const std::filesystem::path given = a.file;
      const std::filesystem::path file = given.is_absolute() ? given : platform::DataDir() / given;
      // As a shot's, the folder is made when it is not there yet.
      std::error_code ignored;
      std::filesystem::create_directories(file.parent_path(), ignored);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << ScriptedInput_StateText();
      if (!out.flush()) {
        std::fprintf(stderr, "zoltaric: ZOLTARIC_INPUT state %s not written\n", a.file.c_str());
        ok = false;
      }
    }
  }
  return ScriptedInput_TakeShots() && ok;
}

void ScriptedInput_Stop() {
  platform::SetFramePresentedListener(nullptr);
  Script().clear();
  ResetCursors();
}
