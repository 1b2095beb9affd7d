#include "game/frontend/ControlsPage.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/frontend/Menu.h"
#include "game/player/PlayerController.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Preload.h"

namespace {

// The controls the names stand for. The first seven are the player's basic
// controls; the handlers of the others belong to the player's actions and
// the level screen, and here they do nothing.
void ActionControl(uint32_t, int32_t, uint64_t) {}

constinit const ControlDescriptor ActionControls[48] = {
    {ActionControl, kControlPostTimeStamp, 0},  // Dive
    {ActionControl, kControlPostTimeStamp, 0},  // Climb
    {ActionControl, kControlPostTimeStamp, 0},  // Left
    {ActionControl, kControlPostTimeStamp, 0},  // Right
    {ActionControl, kControlPostTimeStamp, 0},  // Fire
    {ActionControl, kControlPostTimeStamp, 0},  // Grenade
    {ActionControl, kControlPostTimeStamp, 0},  // Thrust
    {ActionControl, kControlPostTimeStamp, 0},  // Beam Down
    {ActionControl, kControlPostTimeStamp, 0},  // Weapon Ring
    {ActionControl, kControlPostTimeStamp, 0},  // Grenade Ring
    {ActionControl, kControlPostTimeStamp, 0},  // Lights
    {ActionControl, kControlPostTimeStamp, 0},  // CPU Access
    {ActionControl, kControlPostTimeStamp, 0},  // CPU Up
    {ActionControl, kControlPostTimeStamp, 0},  // CPU Down
    {ActionControl, kControlPostTimeStamp, 0},  // CPU Left
    {ActionControl, kControlPostTimeStamp, 0},  // CPU Right
    {ActionControl, kControlPostTimeStamp, 0},  // CPU Back
    {ActionControl, kControlPostTimeStamp, 0},  // CPU Select
    {ActionControl, kControlPostTimeStamp, 0},  // Mode
    {ActionControl, kControlPostTimeStamp, 0},  // Beam Up
    {ActionControl, kControlPostTimeStamp, 0},  // CargoRotR
    {ActionControl, kControlPostTimeStamp, 0},  // CargoRotL
    {ActionControl, kControlPostTimeStamp, 0},  // Zoom
    {ActionControl, kControlPostTimeStamp, 0},  // Prev Gun
    {ActionControl, kControlPostTimeStamp, 0},  // Next Gun
    {ActionControl, kControlPostTimeStamp, 0},  // Prev Grenade
    {ActionControl, kControlPostTimeStamp, 0},  // Next Grenade
    {ActionControl, kControlPostTimeStamp, 0},  // Buggy
    {ActionControl, kControlPostTimeStamp, 0},  // Truck
    {ActionControl, kControlPostTimeStamp, 0},  // Hovercraft
    {ActionControl, kControlPostTimeStamp, 0},  // Helijet
    {ActionControl, kControlPostTimeStamp, 0},  // Skimmer
    {ActionControl, kControlPostTimeStamp, 0},  // Cannons
    {ActionControl, kControlPostTimeStamp, 0},  // Plasmas
    {ActionControl, kControlPostTimeStamp, 0},  // Lasers
    {ActionControl, kControlPostTimeStamp, 0},  // Flamethrower
    {ActionControl, kControlPostTimeStamp, 0},  // Rockets
    {ActionControl, kControlPostTimeStamp, 0},  // Missiles
    {ActionControl, kControlPostTimeStamp, 0},  // Detonator
    {ActionControl, kControlPostTimeStamp, 0},  // Fast Turn
    {ActionControl, kControlPostTimeStamp, 0},  // Map
    {ActionControl, kControlPostTimeStamp, 0},  // Change Team
    {ActionControl, kControlPostTimeStamp, 0},  // Change Vehicle
    {ActionControl, kControlPostTimeStamp, 0},  // Scores
    {ActionControl, kControlPostTimeStamp, 0},  // Pause
    {ActionControl, kControlPostTimeStamp, 0},  // First Person
    {ActionControl, kControlPostTimeStamp, 0},  // HUD
    {ActionControl, kControlPostTimeStamp, 0},  // Quit
};

constexpr const ControlDescriptor* ActionControlOf(int i) {
  constexpr PlayerBasicControl kBasic[7] = {kControlDown,    kControlUp,      kControlLeft,  kControlRight,
                                            kControlButtonA, kControlButtonB, kControlLiftUp};
  return i < 7 ? &PlayerBasicControlDescriptors[kBasic[i]] : &ActionControls[i];
}

constexpr const ControlDescriptor* Named(const char* name) {
  constexpr const char* kNames[48] = {
      "Dive",           "Climb",       "Left",         "Right",        "Fire",         "Grenade",      "Thrust",
      "Beam Down",      "Weapon Ring", "Grenade Ring", "Lights",       "CPU Access",   "CPU Up",       "CPU Down",
      "CPU Left",       "CPU Right",   "CPU Back",     "CPU Select",   "Mode",         "Beam Up",      "CargoRotR",
      "CargoRotL",      "Zoom",        "Prev Gun",     "Next Gun",     "Prev Grenade", "Next Grenade", "Buggy",
      "Truck",          "Hovercraft",  "Helijet",      "Skimmer",      "Cannons",      "Plasmas",      "Lasers",
      "Flamethrower",   "Rockets",     "Missiles",     "Detonator",    "Fast Turn",    "Map",          "Change Team",
      "Change Vehicle", "Scores",      "Pause",        "First Person", "HUD",          "Quit"};
  for (int i = 0; i < 48; ++i) {
    const char* a = kNames[i];
    const char* b = name;
    while (*a && *a == *b) {
      ++a;
      ++b;
    }
    if (*a == *b) return ActionControlOf(i);
  }
  return nullptr;
}

}  // namespace

void Control_Nothing(uint32_t, int32_t, uint64_t) {}
constinit const ControlDescriptor NothingControl{Control_Nothing, kControlPostTimeStamp, 0};

constinit const ControlName ControlNames[49] = {
    {"Dive", ActionControlOf(0)},
    {"Climb", ActionControlOf(1)},
    {"Left", ActionControlOf(2)},
    {"Right", ActionControlOf(3)},
    {"Fire", ActionControlOf(4)},
    {"Grenade", ActionControlOf(5)},
    {"Thrust", ActionControlOf(6)},
    {"Beam Down", ActionControlOf(7)},
    {"Weapon Ring", ActionControlOf(8)},
    {"Grenade Ring", ActionControlOf(9)},
    {"Lights", ActionControlOf(10)},
    {"CPU Access", ActionControlOf(11)},
    {"CPU Up", ActionControlOf(12)},
    {"CPU Down", ActionControlOf(13)},
    {"CPU Left", ActionControlOf(14)},
    {"CPU Right", ActionControlOf(15)},
    {"CPU Back", ActionControlOf(16)},
    {"CPU Select", ActionControlOf(17)},
    {"Mode", ActionControlOf(18)},
    {"Beam Up", ActionControlOf(19)},
    {"CargoRotR", ActionControlOf(20)},
    {"CargoRotL", ActionControlOf(21)},
    {"Zoom", ActionControlOf(22)},
    {"Prev Gun", ActionControlOf(23)},
    {"Next Gun", ActionControlOf(24)},
    {"Prev Grenade", ActionControlOf(25)},
    {"Next Grenade", ActionControlOf(26)},
    {"Buggy", ActionControlOf(27)},
    {"Truck", ActionControlOf(28)},
    {"Hovercraft", ActionControlOf(29)},
    {"Helijet", ActionControlOf(30)},
    {"Skimmer", ActionControlOf(31)},
    {"Cannons", ActionControlOf(32)},
    {"Plasmas", ActionControlOf(33)},
    {"Lasers", ActionControlOf(34)},
    {"Flamethrower", ActionControlOf(35)},
    {"Rockets", ActionControlOf(36)},
    {"Missiles", ActionControlOf(37)},
    {"Detonator", ActionControlOf(38)},
    {"Fast Turn", ActionControlOf(39)},
    {"Map", ActionControlOf(40)},
    {"Change Team", ActionControlOf(41)},
    {"Change Vehicle", ActionControlOf(42)},
    {"Scores", ActionControlOf(43)},
    {"Pause", ActionControlOf(44)},
    {"First Person", ActionControlOf(45)},
    {"HUD", ActionControlOf(46)},
    {"Quit", ActionControlOf(47)},
    {nullptr, nullptr},
};

constexpr ControlsRow ControlsRows[kActionCount] = {
    {903, 0, "Climb", 0xC8},         {904, 1, "Dive", 0xD0},          {901, 2, "Left", 0xCB},
    {902, 3, "Right", 0xCD},         {907, 4, "Thrust", 0x39},        {905, 5, "Fire", 0x2C},
    {906, 9, "Grenade", 0x2D},       {921, 6, "Weapon Ring", 0x9D},   {922, 10, "Grenade Ring", 0x52},
    {910, 17, "Mode", 0x3A},         {909, 31, "CPU Access", 0x0F},   {924, 14, "Beam Up", 0x2E},
    {925, 15, "Beam Down", 0x20},    {926, 16, "CargoRotL", 0x1E},    {937, 41, "Map", 0x32},
    {938, 42, "Pause", 0x19},        {947, 37, "Zoom", 0x2F},         {917, 7, "Prev Gun", 0xC7},
    {918, 8, "Next Gun", 0xCF},      {919, 11, "Prev Grenade", 0xC9}, {920, 12, "Next Grenade", 0xD1},
    {923, 13, "Lights", 0x26},       {911, 18, "Buggy", 0x02},        {912, 19, "Truck", 0x03},
    {913, 20, "Hovercraft", 0x04},   {914, 21, "Helijet", 0x05},      {915, 22, "Skimmer", 0x06},
    {940, 23, "Cannons", 0x3B},      {941, 24, "Plasmas", 0x3C},      {942, 25, "Lasers", 0x3D},
    {943, 26, "Flamethrower", 0x3E}, {944, 27, "Rockets", 0x3F},      {945, 28, "Missiles", 0x40},
    {946, 29, "Detonator", 0x41},    {933, 30, "Fast Turn", 0x1D},    {927, 32, "CPU Up", 0xC8},
    {928, 33, "CPU Down", 0xD0},     {929, 34, "CPU Left", 0xCB},     {930, 35, "CPU Right", 0xCD},
    {931, 36, "CPU Select", 0x1C},   {934, 38, "Change Team", 0x14},  {935, 39, "Change Vehicle", 0x15},
    {936, 40, "Scores", 0x0E},       {939, 43, "First Person", 0x58},
};

namespace {

constexpr const char* kKeyNames[0xDE] = {
    "",
    "Esc",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "0",
    "-",
    "=",
    "Backspace",
    "Tab",
    "Q",
    "W",
    "E",
    "R",
    "T",
    "Y",
    "U",
    "I",
    "O",
    "P",
    "[",
    "]",
    "Enter",
    "L Ctrl",
    "A",
    "S",
    "D",
    "F",
    "G",
    "H",
    "J",
    "K",
    "L",
    ";",
    "'",
    "#",
    "LShift",
    "\\",
    "Z",
    "X",
    "C",
    "V",
    "B",
    "N",
    "M",
    ",",
    ".",
    "/",
    "RShift",
    "Keypad *",
    "Alt",
    "Space",
    "CapsLock",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "NumLock",
    "Scroll",
    "Keypad 7",
    "Keypad 8",
    "Keypad 9",
    "Keypad -",
    "Keypad 4",
    "Keypad 5",
    "Keypad 6",
    "Keypad +",
    "Keypad 1",
    "Keypad 2",
    "Keypad 3",
    "Keypad 0",
    "Keypad .",
    "",
    "",
    "",
    "F11",
    "F12",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Keypad Enter",
    "R Ctrl",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Keypad /",
    "",
    "SysRq",
    "AltGr",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Home",
    "Up",
    "PgUp",
    "",
    "Left",
    "",
    "Right",
    "",
    "End",
    "Down",
    "PgDn",
    "Insert",
    "Delete",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "LWin",
    "RWin",
    "AppMenu",
};

// Entry a of a keyboard table: the action's control and default key.
constexpr ButtonBindingEntry KeyEntry(int action, uint8_t excluded) {
  for (const ControlsRow& row : ControlsRows) {
    if (row.action == action) {
      return ButtonBindingEntry{
          Named(row.name), {{row.defaultKey, 0, 0, 0}, {0, 0, 0, 0}}, {{excluded, 0, 0, 0}, {0, 0, 0, 0}}};
    }
  }
  return ButtonBindingEntry{};
}

template <int First, int Count>
constexpr std::array<ButtonBindingEntry, Count + 1> KeyTable(uint8_t excluded) {
  std::array<ButtonBindingEntry, Count + 1> t{};
  for (int i = 0; i < Count; ++i) t[i] = KeyEntry(First + i, excluded);
  return t;
}

constexpr const char* kJoystickDefaults[kJoystickButtons] = {
    "Fire",    "Grenade",   "Thrust", "Beam Down", "Weapon Ring", "Grenade Ring", "CPU Access",  "Mode",
    "Beam Up", "CargoRotR", "Map",    "Zoom",      "Lights",      "CargoRotR",    "Weapon Ring", "Grenade Ring"};

constexpr std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickTable() {
  std::array<ButtonBindingEntry, kJoystickButtons + 1> t{};
  for (int j = 0; j < kJoystickButtons; ++j) {
    t[j] = ButtonBindingEntry{Named(kJoystickDefaults[j]), {{static_cast<uint8_t>(j + 1), 0, 0, 0}, {0, 0, 0, 0}}, {}};
  }
  return t;
}

constexpr auto kPlayerStart = KeyTable<0, kPlayerKeyActions>(0);
constexpr auto kPlayerDefaults = KeyTable<0, kPlayerKeyActions>(kLeftAltKey);
constexpr auto kLevelDefaults = KeyTable<kPlayerKeyActions, kLevelKeyActions>(0);
constexpr auto kJoystickDefaultTable = JoystickTable();

}  // namespace

constinit std::array<ButtonBindingEntry, kPlayerKeyActions + 1> PlayerKeyBindings = kPlayerStart;
constinit std::array<ButtonBindingEntry, kLevelKeyActions + 1> LevelKeyBindings = kLevelDefaults;
constinit std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickBindings = kJoystickDefaultTable;
constinit const std::array<ButtonBindingEntry, kPlayerKeyActions + 1> PlayerKeyDefaults = kPlayerDefaults;
constinit const std::array<ButtonBindingEntry, kLevelKeyActions + 1> LevelKeyDefaults = kLevelDefaults;
constinit const std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickDefaults = kJoystickDefaultTable;

const char* KeyName(uint32_t code) { return code < 0xDE ? kKeyNames[code] : ""; }

ButtonBindingEntry* Controls_GetBinding(int32_t action) {
  if (action < 0 || action >= kActionCount) return nullptr;
  return action < kPlayerKeyActions ? &PlayerKeyBindings[action] : &LevelKeyBindings[action - kPlayerKeyActions];
}

namespace {
bool IsMenuNavigation(int32_t action) { return action >= 32 && action <= 36; }
}  // namespace

bool Controls_HasConflict(int32_t action) {
  const ButtonBindingEntry* a = Controls_GetBinding(action);
  if (!a || IsMenuNavigation(action)) return false;
  for (int32_t b = 0; b < kActionCount; ++b) {
    if (b == action || IsMenuNavigation(b)) continue;
    if (Controls_GetBinding(b)->required[0][0] == a->required[0][0]) return true;
  }
  return false;
}

void Controls_RestoreDefaults() {
  PlayerKeyBindings = PlayerKeyDefaults;
  LevelKeyBindings = LevelKeyDefaults;
  JoystickBindings = JoystickDefaults;
}

namespace {

bool AnyHeld(const uint32_t words[8]) {
  for (int i = 0; i < 8; ++i) {
    if (words[i]) return true;
  }
  return false;
}

}  // namespace

void ControlsCapture::Start(int32_t captureRow) {
  if (waiting) return;
  waiting = true;
  released = false;
  row = captureRow;
}

bool ControlsCapture::Update(const uint32_t keys[8], const uint32_t* joystick) {
  if (!waiting || row < 0 || row >= kActionCount) return false;
  if (!released) {
    if (!AnyHeld(keys) && !(joystick && AnyHeld(joystick))) released = true;
    return false;
  }
  const int32_t action = ControlsRows[row].action;
  if (AnyHeld(keys)) {
    // A chord: every key pressed in the same frame must be held.
    InputDevice_ListPressed(keys, 4, Controls_GetBinding(action)->required[0]);
    waiting = false;
    return true;
  }
  if (joystick && AnyHeld(joystick)) {
    uint8_t lowest[1];
    InputDevice_ListPressed(joystick, 1, lowest);
    const int32_t b = lowest[0];
    if (b >= 1 && b <= kJoystickButtons) {
      // An action sits on one button at most.
      const ControlDescriptor* control = Controls_GetBinding(action)->descriptor;
      for (int32_t j = 0; j < kJoystickButtons; ++j) {
        if (j != b - 1 && JoystickBindings[j].descriptor == control) JoystickBindings[j].descriptor = &NothingControl;
      }
      JoystickBindings[b - 1].descriptor = control;
    }
    waiting = false;
    return true;
  }
  return false;
}

namespace {

const char* NameOfControl(const ControlDescriptor* control) {
  for (const ControlName* n = ControlNames; n->name; ++n) {
    if (n->control == control) return n->name;
  }
  return nullptr;
}

const ControlDescriptor* ControlOfName(const char* name) {
  for (const ControlName* n = ControlNames; n->name; ++n) {
    if (std::strcmp(n->name, name) == 0) return n->control;
  }
  return nullptr;
}

// The row's registry value name: its label in the current language. A row
// without a label text has no value.
const char* RowValueName(const ControlsRow& row) {
  const char* label = Menu_Text(row.text);
  return label && label[0] ? label : nullptr;
}

}  // namespace

void Controls_SaveBindings(platform::RegistryKey* key) {
  for (const ControlsRow& row : ControlsRows) {
    const char* name = RowValueName(row);
    if (!name) continue;
    platform::Registry_SetString(key, name, KeyName(Controls_GetBinding(row.action)->required[0][0]));
  }
  for (int32_t j = 1; j <= kJoystickButtons; ++j) {
    const char* control = NameOfControl(JoystickBindings[j - 1].descriptor);
    if (!control) continue;
    char value[16];
    std::snprintf(value, sizeof value, "Joystick%d", j);
    platform::Registry_SetString(key, value, control);
  }
}

void Controls_LoadBindings(platform::RegistryKey* key) {
  // The row labels live in overlay 47; without it the labels loaded now name the values.
  if (OverlayIndex && 47 < OverlayCount && OverlayIndex[47]) Preload_LoadOverlay(47);
  char value[129];
  for (const ControlsRow& row : ControlsRows) {
    const char* name = RowValueName(row);
    if (!name) continue;
    if (platform::Registry_QueryString(key, name, value, 128) != platform::kOk) continue;
    value[128] = 0;
    for (uint32_t code = 0; code < 0xDE; ++code) {
      if (std::strcmp(kKeyNames[code], value) == 0) {
        Controls_GetBinding(row.action)->required[0][0] = static_cast<uint8_t>(code);
        break;
      }
    }
  }
  for (int32_t j = 1; j <= kJoystickButtons; ++j) {
    char name[16];
    std::snprintf(name, sizeof name, "Joystick%d", j);
    if (platform::Registry_QueryString(key, name, value, 128) != platform::kOk) continue;
    value[128] = 0;
    if (const ControlDescriptor* control = ControlOfName(value)) JoystickBindings[j - 1].descriptor = control;
  }
}

namespace {
constinit bool KeyNameLatch = false;
}  // namespace

bool Keyboard_ReadKeyName(char* text, uint32_t size) {
  if (size > 0) text[0] = 0;
  uint32_t keys[8] = {};
  {
    std::lock_guard guard(ControlsMutex());
    for (InputDevice* d = InputDevice_First(); d; d = d->Next()) {
      if (d->type == kInputKeyboard) {
        std::memcpy(keys, d->state.buttons, sizeof keys);
        break;
      }
    }
  }
  const bool pressed = AnyHeld(keys);
  if (KeyNameLatch) {
    if (!pressed) KeyNameLatch = false;
    return pressed;
  }
  if (!pressed) return false;
  uint8_t lowest[1];
  InputDevice_ListPressed(keys, 1, lowest);
  if (size > 0) {
    std::strncpy(text, KeyName(lowest[0]), size - 1);
    text[size - 1] = 0;
  }
  KeyNameLatch = true;
  return true;
}

// ---------------------------------------------------------------------------
// The page.

#include "game/base/GameClock.h"
#include "game/base/InputBindings.h"
#include "game/base/Screen.h"
#include "game/frontend/Screens.h"
#include "game/shell/DisplayHook.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"

namespace {

Screen* ScreenOfOwner(uint32_t owner) {
  GameFlow* flow = Game_GetFlow();
  if (!flow) return nullptr;
  for (TaskListNode* n = flow->gameScreens.head.next; n && n != &flow->gameScreens.tail; n = n->next) {
    auto* screen = static_cast<Screen*>(n->owner);
    if (screen && screen->Owner() == owner) return screen;
  }
  return nullptr;
}

void ScreenInput(uint32_t owner, int32_t value, uint32_t flag) {
  Screen* screen = ScreenOfOwner(owner);
  if (!screen) return;
  if (value) {
    screen->PressInput(flag);
  } else {
    screen->ReleaseInput(flag);
  }
}

}  // namespace

void ScreenControl_Select(uint32_t owner, int32_t value, uint64_t) { ScreenInput(owner, value, kMenuSelect); }
void ScreenControl_Up(uint32_t owner, int32_t value, uint64_t) { ScreenInput(owner, value, kMenuUp); }
void ScreenControl_Down(uint32_t owner, int32_t value, uint64_t) { ScreenInput(owner, value, kMenuDown); }
void ScreenControl_Left(uint32_t owner, int32_t value, uint64_t) { ScreenInput(owner, value, kMenuLeft); }
void ScreenControl_Right(uint32_t owner, int32_t value, uint64_t) { ScreenInput(owner, value, kMenuRight); }
void ScreenControl_Cancel(uint32_t owner, int32_t value, uint64_t) { ScreenInput(owner, value, kMenuBack); }

namespace {

constinit const ControlDescriptor SelectControl{ScreenControl_Select, kControlPostTimeStamp, 0};
constinit const ControlDescriptor UpControl{ScreenControl_Up, kControlPostTimeStamp, 0};
constinit const ControlDescriptor DownControl{ScreenControl_Down, kControlPostTimeStamp, 0};
constinit const ControlDescriptor LeftControl{ScreenControl_Left, kControlPostTimeStamp, 0};
constinit const ControlDescriptor RightControl{ScreenControl_Right, kControlPostTimeStamp, 0};
constinit const ControlDescriptor CancelControl{ScreenControl_Cancel, kControlPostTimeStamp, 0};
void QuitControl(uint32_t, int32_t value, uint64_t) {
  if (value) App_RequestQuit();
}
constinit const ControlDescriptor QuitDescriptor{QuitControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreenDescriptor{Game_ToggleFullScreen, kControlPostTimeStamp, 0};

constexpr uint8_t kEsc = 0x01, kG = 0x22, kEnter = 0x1C, kF1 = 0x3B;

constinit const ButtonBindingEntry PageKeys[] = {
    {&CancelControl, {{kEsc}}, {}},
    {&CancelControl, {{kG}}, {}},
    {&SelectControl, {{kEnter}}, {{kLeftAltKey}}},
    {&UpControl, {{0xC8}}, {}},
    {&DownControl, {{0xD0}}, {}},
    {&LeftControl, {{0xCB}}, {}},
    {&RightControl, {{0xCD}}, {}},
    {&FullScreenDescriptor, {{kLeftAltKey, kEnter}}, {}},
    {&NothingControl, {{kLeftAltKey, kF1}}, {}},
    {&QuitDescriptor, {{kLeftAltKey, kEsc}}, {}},
    {},
};

constexpr std::array<ButtonBindingEntry, kJoystickButtons + 1> PageButtonTable() {
  std::array<ButtonBindingEntry, kJoystickButtons + 1> t{};
  for (int j = 0; j < kJoystickButtons; ++j) {
    t[j] = ButtonBindingEntry{&SelectControl, {{static_cast<uint8_t>(j + 1)}}, {}};
  }
  return t;
}
constinit const std::array<ButtonBindingEntry, kJoystickButtons + 1> PageButtons = PageButtonTable();

constexpr BindingTable PageBindingTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = PageKeys;
  t.buttons[kInputJoystick] = PageButtons.data();
  t.axes[kInputJoystick] = MenuAxisBindings;
  return t;
}
constinit const BindingTable PageTable = PageBindingTable();

constexpr int32_t kBlinkText = 932;
constexpr int32_t kConflictShade = 37, kConflictSelectedShade = 38;
constexpr int32_t kBackgroundColour = 32;

constinit bool RowWaiting[kActionCount] = {};

uint32_t ShadeColour(int32_t id, uint32_t fallback) {
  const void* shade = Resource_Entry(ResourceTable::Shade, id);
  if (!shade) return fallback;
  uint8_t bytes[4];
  std::memcpy(bytes, shade, 4);
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
}

void DrawRow(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t row, uintptr_t) {
  if (row >= static_cast<uint32_t>(kActionCount)) return;
  const ControlsRow& r = ControlsRows[row];
  const ButtonBindingEntry* binding = Controls_GetBinding(r.action);
  const int16_t width = box->width;
  const int16_t x = box->x;
  // The label over the box, the value in a column from three quarters of it.
  auto drawPair = [&](const char* value) {
    TextBox label = *box;
    label.width = static_cast<int16_t>(width * 3 / 4);
    TextBox_Draw(renderer, &label, Menu_Text(r.text), nullptr);
    if (value) {
      TextBox column = *box;
      column.x = static_cast<int16_t>(x + width * 3 / 4);
      column.width = static_cast<int16_t>(width - width * 3 / 4);
      TextBox_Draw(renderer, &column, value, nullptr);
    }
    box->y = label.y;
  };
  if (RowWaiting[row]) {
    drawPair((GameClock.ticks / 15) & 1 ? Menu_Text(kBlinkText) : nullptr);
  } else {
    if (Controls_HasConflict(r.action)) {
      box->colour = ShadeColour((box->flags & kBoxSelected) ? kConflictSelectedShade : kConflictShade, box->colour);
    }
    std::string value;
    for (int k = 0; k < 4; ++k) {
      value += KeyName(binding->required[0][k]);
      value += ' ';
    }
    drawPair(value.c_str());
  }
  for (int j = 0; j < kJoystickButtons; ++j) {
    if (JoystickBindings[j].descriptor != binding->descriptor) continue;
    char text[16];
    std::snprintf(text, sizeof text, "Joystick %d", j + 1);
    TextBox full = *box;
    full.width = width;
    TextBox_Draw(renderer, &full, nullptr, text);
    break;
  }
}

void OnRowAction(Menu*, uintptr_t extra, int32_t action, uint32_t row, uintptr_t);
void OnRestoreDefaults(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  if (action == kMenuActionSelect) Controls_RestoreDefaults();
}

constexpr uint32_t kRowFlags = kItemInFrontEnd;
constexpr uint32_t kLabelFlags = kItemInFrontEnd | kItemLabel;

MenuItem RowItem(uint32_t row) { return MenuItem{kRowFlags, DrawRow, row, 0, OnRowAction, row, 0, 0, 0}; }
MenuItem TextItem(uint32_t flags, uint32_t text, MenuActionRoutine action = nullptr, uintptr_t b = 0) {
  return MenuItem{flags, MenuItem_DrawText, text, 0, action, 0, b, 0, 0};
}

struct PageMenus {
  MenuItem page1[21];
  MenuItem page2[20];
  MenuItem page3[11];
  MenuGroup groups1[3], groups2[3], groups3[3];
  MenuDesc desc1, desc2, desc3;
};

void FillGroups(MenuGroup g[3]) {
  g[0] = MenuGroup{kGroupPresent, 1, 1, 100, 60, 900, 70, 55, 0};
  g[1] = MenuGroup{kGroupAppear, 21, 21, 100, 140, 900, 880, 38, 0};
  g[2] = MenuGroup{};
}

PageMenus& Menus() {
  static PageMenus* menus = [] {
    auto* m = new PageMenus{};
    m->page1[0] = TextItem(kLabelFlags, 900);
    for (uint32_t r = 0; r < 17; ++r) m->page1[1 + r] = RowItem(r);
    m->page1[18] = TextItem(kRowFlags, 948, MenuItem_OpenMenu, reinterpret_cast<uintptr_t>(&m->desc2));
    m->page1[19] = TextItem(kRowFlags, 949, MenuItem_OpenMenu, reinterpret_cast<uintptr_t>(&m->desc3));
    m->page1[20] = TextItem(kRowFlags, 195, OnRestoreDefaults);
    m->page2[0] = TextItem(kLabelFlags, 900);
    for (uint32_t r = 17; r < 35; ++r) m->page2[1 + r - 17] = RowItem(r);
    m->page2[19] = TextItem(kRowFlags, 369, MenuItem_Back);
    m->page3[0] = TextItem(kLabelFlags, 900);
    for (uint32_t r = 35; r < 44; ++r) m->page3[1 + r - 35] = RowItem(r);
    m->page3[10] = TextItem(kRowFlags, 369, MenuItem_Back);
    FillGroups(m->groups1);
    FillGroups(m->groups2);
    FillGroups(m->groups3);
    m->desc1 = MenuDesc{m->page1, 21, m->groups1, 1, 0};
    m->desc2 = MenuDesc{m->page2, 20, m->groups2, 1, 0};
    m->desc3 = MenuDesc{m->page3, 11, m->groups3, 1, 0};
    return m;
  }();
  return *menus;
}

class ControlsPage final : public Screen {
 public:
  ControlsPage(GameFlow* flow_, DisplayHook* hook_)
      : Screen(flow_, hook_), stack(65535, 0, 0, 1024, 1024), returnMode(flow_->currentMode) {
    if (Status s = InputBindings_Build(&set, PageTable, Owner())) {
      InputBindings_Release(&set);
      Status_Throw(s);
    }
    InputBindings_Attach(&map, set);
    SetControlMap(&map);
    std::fill(std::begin(RowWaiting), std::end(RowWaiting), false);
    stack.Push(new Menu(&Menus().desc1));
  }
  ~ControlsPage() override {
    SetControlMap(nullptr);
    InputBindings_Release(&set);
    std::fill(std::begin(RowWaiting), std::end(RowWaiting), false);
  }

  int32_t GetKind() const override { return kScreenControls; }
  bool ServesMode(int32_t mode) const override { return mode == kModeControls; }

  void OnSelect() override { Forward(kMenuActionSelect); }
  void OnUp() override { Forward(kMenuActionUp); }
  void OnDown() override { Forward(kMenuActionDown); }
  void OnLeft() override { Forward(kMenuActionUp); }
  void OnRight() override { Forward(kMenuActionDown); }
  void OnBack() override {
    if (capture.waiting) return;
    if (stack.Depth() > 1) {
      stack.Pop(1);
    } else {
      flow->RequestMode(returnMode);
    }
  }

  void StartCapture(int32_t row) {
    if (capture.waiting || row < 0 || row >= kActionCount) return;
    capture.Start(row);
    RowWaiting[row] = true;
  }

  void Update(int32_t step, int32_t elapsed) override {
    Screen::Update(step, elapsed);
    if (capture.waiting) {
      uint32_t keys[8] = {}, buttons[8] = {};
      bool joystick = false;
      {
        std::lock_guard guard(ControlsMutex());
        bool keyboardFound = false;
        for (InputDevice* d = InputDevice_First(); d; d = d->Next()) {
          if (d->type == kInputKeyboard && !keyboardFound) {
            std::memcpy(keys, d->state.buttons, sizeof keys);
            keyboardFound = true;
          } else if (d->type == kInputJoystick && !joystick) {
            std::memcpy(buttons, d->state.buttons, sizeof buttons);
            joystick = true;
          }
        }
      }
      const int32_t row = capture.row;
      if (capture.Update(keys, joystick ? buttons : nullptr)) RowWaiting[row] = false;
    }
    Status_Throw(GameClock_Advance(static_cast<uint32_t>(step)));
    stack.Update(static_cast<uint32_t>(step));
  }

  void Draw(void* argument) override {
    auto* display = static_cast<Display*>(argument);
    Game_BeginDraw(display);
    if (!display) return;
    display->Unlock();
    stack.Draw(display, &GameRenderView, reinterpret_cast<uintptr_t>(this));
  }
  void Present(void* argument) override { Game_PresentAndClear(static_cast<Display*>(argument), kBackgroundColour); }

  MenuStack stack;
  ControlsCapture capture;
  int32_t returnMode;
  BindingSet set{};

 private:
  void Forward(int32_t action) {
    if (!capture.waiting) stack.HandleInput(action, reinterpret_cast<uintptr_t>(this));
  }
};

void OnRowAction(Menu*, uintptr_t extra, int32_t action, uint32_t row, uintptr_t) {
  if (action != kMenuActionSelect || !extra) return;
  reinterpret_cast<ControlsPage*>(extra)->StartCapture(static_cast<int32_t>(row));
}

}  // namespace

bool ControlsPage_RowWaiting(int32_t row) { return row >= 0 && row < kActionCount && RowWaiting[row]; }

Screen* ControlsPage_Create(GameFlow* flow, DisplayHook* hook) { return new ControlsPage(flow, hook); }
