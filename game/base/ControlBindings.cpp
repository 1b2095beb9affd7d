/*
 * Builds the game's control tables at compile time and lets the player change, save and load the
 * live copies. A control is known by the address of its descriptor: KeyEntry and JoystickTable
 * turn names into descriptors through Named, and NameOfControl turns them back into names for the
 * registry. ControlsRows joins each action number to its label, name and default key, while the
 * live tables are indexed by action or button. ControlsCapture, Controls_LoadBindings and
 * Controls_RestoreDefaults write the live tables, and Controls_GetBinding finds an action's entry
 * in them.
 */
#include "game/base/ControlBindings.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "game/base/DrawContext.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Preload.h"

constinit PlayerActionHooks PlayerAction_Hooks = {};

namespace {

// Without a hook the event is dropped, so the descriptors can be used before the player code fills
// in the hooks.
void ButtonB(uint32_t owner, int32_t value, uint64_t time) {
  if (PlayerAction_Hooks.doubleTap) PlayerAction_Hooks.doubleTap(owner, value, time);
}

// A control's callback is not told which action it serves, so each action number gets its own
// function with the number built in.
template <int32_t Action>
void PlayerAction(uint32_t owner, int32_t value, uint64_t time) {
  if (PlayerAction_Hooks.act) PlayerAction_Hooks.act(Action, owner, value, time);
}

template <size_t... I>
constexpr std::array<ControlDescriptor, sizeof...(I)> ActionDescriptors(std::index_sequence<I...>) {
  // The position in the array is the action number. Action 0 keeps a place without a callback, so
  // that action 9 is found at index 9.
  return {ControlDescriptor{I == 0 ? nullptr : PlayerAction<static_cast<int32_t>(I)>, 0, 0}...};
}

}  // namespace

// Held times, time-stamped; button B's presses and releases also go to the
// double tap.
constinit const ControlDescriptor PlayerBasicControlDescriptors[kPlayerBasicControls] = {
    {nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0},
    {nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0},
    {nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0},
    {nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0},
    {nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0},
    {nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0},
    {nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0},
    {ButtonB, kControlPostTimeStamp | kControlPostHeldTime, 0},
};

// The table ends at kPlayerActionMenuBack, so an action number above it in kNamedActions would
// index past the end.
constinit const std::array<ControlDescriptor, kPlayerActionMenuBack + 1> PlayerActionDescriptors =
    ActionDescriptors(std::make_index_sequence<kPlayerActionMenuBack + 1>());

constinit const ControlDescriptor PlayerAxisDescriptors[3] = {{nullptr, 0, 0}, {nullptr, 0, 0}, {nullptr, 0, 0}};
// The entries point at the descriptors above, one for each axis; the last one is empty and has no
// descriptor.
constinit const AxisBindingEntry PlayerAxisBindings[4] = {{&PlayerAxisDescriptors[0], 0, 0, 0, 0x40000000, 2},
                                                          {&PlayerAxisDescriptors[1], 1, 0, 0, 0x40000000, 2},
                                                          {&PlayerAxisDescriptors[2], 2, 0, 0, 0x40000000, 2},
                                                          {}};

namespace {

// Passes on only the action and the value; the owner and the time are not used.
template <int32_t Action>
void LevelActionControl(uint32_t, int32_t value, uint64_t) {
  if (LevelAction_Hooks.act) LevelAction_Hooks.act(Action, value);
}

// Here action 0 is a real one, so every index gets a callback, unlike in ActionDescriptors.
template <size_t... I>
constexpr std::array<ControlDescriptor, sizeof...(I)> LevelDescriptors(std::index_sequence<I...>) {
  return {ControlDescriptor{LevelActionControl<static_cast<int32_t>(I)>, kControlPostTimeStamp, 0}...};
}

// The action number of each name after the seven basic ones, in the name
// table's order (Beam Down .. Fast Turn, then Reset); 0 for the level
// screen's names.
constexpr int32_t kNamedActions[49] = {
    0,
    0,
    0,
    0,
    0,
    0,
    0,  // Dive .. Thrust: basic controls
    9,
    19,
    20,
    17,
    21,
    23,
    24,
    25,
    26,  // Beam Down .. CPU Right
    kPlayerActionMenuBack,
    27,
    1,
    8,
    10,
    11,
    18,  // CPU Back .. Zoom
    13,
    12,
    15,
    14,  // Prev Gun, Next Gun, Prev Grenade, Next Grenade
    2,
    3,
    4,
    5,
    6,  // Buggy .. Skimmer
    28,
    29,
    30,
    31,
    32,
    33,
    34,  // Cannons .. Detonator
    16,  // Fast Turn
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,   // Map .. Quit
    35,  // Reset
};

}  // namespace

constinit const std::array<ControlDescriptor, kLevelActionCount> LevelActionDescriptors =
    LevelDescriptors(std::make_index_sequence<kLevelActionCount>());
constinit LevelActionHooks LevelAction_Hooks = {};

namespace {

// Maps a position in the name list to its descriptor, drawing on three tables: 0..6 are basic
// controls, 40..47 level actions, and the rest go through kNamedActions. Beam Down at 7 gives
// player action 9, Change Vehicle at 42 gives level action 2, and Reset at 48 gives player action
// 35.
constexpr const ControlDescriptor* ActionControlOf(int i) {
  constexpr PlayerBasicControl kBasic[7] = {kControlDown,    kControlUp,      kControlLeft,  kControlRight,
                                            kControlButtonA, kControlButtonB, kControlLiftUp};
  if (i < 7) return &PlayerBasicControlDescriptors[kBasic[i]];
  if (i >= 40 && i < 48) return &LevelActionDescriptors[i - 40];
  return &PlayerActionDescriptors[kNamedActions[i]];
}

// Finds a descriptor by name while compiling, where strcmp cannot be used. The names have to stay
// in the order that ActionControlOf and kNamedActions expect, since only the position found is
// passed on. An unknown name gives null, and so an entry without a control.
constexpr const ControlDescriptor* Named(const char* name) {
  constexpr const char* kNames[49] = {
      "Dive",           "Climb",       "Left",         "Right",        "Fire",         "Grenade",      "Thrust",
      "Beam Down",      "Weapon Ring", "Grenade Ring", "Lights",       "CPU Access",   "CPU Up",       "CPU Down",
      "CPU Left",       "CPU Right",   "CPU Back",     "CPU Select",   "Mode",         "Beam Up",      "CargoRotR",
      "CargoRotL",      "Zoom",        "Prev Gun",     "Next Gun",     "Prev Grenade", "Next Grenade", "Buggy",
      "Truck",          "Hovercraft",  "Helijet",      "Skimmer",      "Cannons",      "Plasmas",      "Lasers",
      "Flamethrower",   "Rockets",     "Missiles",     "Detonator",    "Fast Turn",    "Map",          "Change Team",
      "Change Vehicle", "Scores",      "Pause",        "First Person", "HUD",          "Quit",         "Reset"};
  for (int i = 0; i < 49; ++i) {
    const char* a = kNames[i];
    const char* b = name;
    // Stops at the first difference or at the end of the listed name.
    while (*a && *a == *b) {
      ++a;
      ++b;
    }
    // The characters are equal here only when both strings ended together, so a name that is just
    // the start of a longer one does not match.
    if (*a == *b) return ActionControlOf(i);
  }
  return nullptr;
}

}  // namespace

void Control_Nothing(uint32_t, int32_t, uint64_t) {}
// Stands on joystick buttons whose action has moved elsewhere. It is not in ControlNames, so
// NameOfControl finds no name for it and saving passes over such a button.
constinit const ControlDescriptor NothingControl{Control_Nothing, kControlPostTimeStamp, 0};

// Lists the names in the same order as the list in Named, so that each index passed to
// ActionControlOf fits its name. The null name at the end stops the two lookups that walk this
// table.
constinit const ControlName ControlNames[50] = {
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
    {"Reset", ActionControlOf(48)},
    {nullptr, nullptr},
};

// A row's place and its action number are different things: row 6, Grenade, is action 9. Code that
// starts from a row has to go through its action to reach a binding. Every action needs a row
// here, or KeyEntry leaves its binding empty. Some default keys serve twice, such as 0xC8 for both
// Climb and CPU Up.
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
    {936, 40, "Scores", 0x0E},       {939, 43, "First Person", 0x58}, {908, kResetAction, "Reset", 0x13},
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
  // The rows are not sorted by action, so they are searched; an action without a row ends up with
  // an empty entry.
  for (const ControlsRow& row : ControlsRows) {
    if (row.action == action) {
      // The key is the first of four in the first of two chords, and zeros fill the unused places.
      // The excluded key sits in the same place of its own list, where 0 names none.
      return ButtonBindingEntry{
          Named(row.name), {{row.defaultKey, 0, 0, 0}, {0, 0, 0, 0}}, {{excluded, 0, 0, 0}, {0, 0, 0, 0}}};
    }
  }
  return ButtonBindingEntry{};
}

// Entry i holds action First + i, which is why Controls_GetBinding subtracts kPlayerKeyActions for
// the level table. The extra last entry stays empty.
template <int First, int Count>
constexpr std::array<ButtonBindingEntry, Count + 1> KeyTable(uint8_t excluded) {
  std::array<ButtonBindingEntry, Count + 1> t{};
  for (int i = 0; i < Count; ++i) t[i] = KeyEntry(First + i, excluded);
  return t;
}

// A control may sit on more than one button: Weapon Ring is on buttons 5 and 15.
constexpr const char* kJoystickDefaults[kJoystickButtons] = {
    "Fire",    "Grenade",   "Thrust", "Beam Down", "Weapon Ring", "Grenade Ring", "CPU Access",  "Mode",
    "Beam Up", "CargoRotR", "Map",    "Zoom",      "Lights",      "CargoRotR",    "Weapon Ring", "Grenade Ring"};

constexpr std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickTable() {
  std::array<ButtonBindingEntry, kJoystickButtons + 1> t{};
  for (int j = 0; j < kJoystickButtons; ++j) {
    // Buttons count from 1, because 0 fills the unused places of a chord: entry 0 asks for button
    // 1.
    t[j] = ButtonBindingEntry{Named(kJoystickDefaults[j]), {{static_cast<uint8_t>(j + 1), 0, 0, 0}, {0, 0, 0, 0}}, {}};
  }
  return t;
}

constexpr auto kPlayerStart = KeyTable<0, kPlayerKeyActions>(0);
// Differs from kPlayerStart only in excluding the left Alt key. The live table starts without that
// exclusion and takes it on when Controls_RestoreDefaults copies the defaults.
constexpr auto kPlayerDefaults = KeyTable<0, kPlayerKeyActions>(kLeftAltKey);
constexpr auto kLevelDefaults = KeyTable<kPlayerKeyActions, kLevelKeyActions>(0);
constexpr auto kJoystickDefaultTable = JoystickTable();

}  // namespace

// These three tables are the live bindings and may change while the game runs; the const tables
// after them are what Controls_RestoreDefaults copies back. All are complete before any code runs,
// so no start-up order matters.
constinit std::array<ButtonBindingEntry, kPlayerKeyActions + 1> PlayerKeyBindings = kPlayerStart;
constinit std::array<ButtonBindingEntry, kLevelKeyActions + 1> LevelKeyBindings = kLevelDefaults;
constinit std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickBindings = kJoystickDefaultTable;
constinit const std::array<ButtonBindingEntry, kPlayerKeyActions + 1> PlayerKeyDefaults = kPlayerDefaults;
constinit const std::array<ButtonBindingEntry, kLevelKeyActions + 1> LevelKeyDefaults = kLevelDefaults;
constinit const std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickDefaults = kJoystickDefaultTable;

// The bound equals the length of kKeyNames, so a code past the table gives an empty name instead
// of a read outside it.
const char* KeyName(uint32_t code) { return code < 0xDE ? kKeyNames[code] : ""; }

// The two tables form one range of actions: kPlayerKeyActions itself is entry 0 of the level
// table. Callers that take the action from ControlsRows use the result without a null test, so the
// rows must hold only valid actions.
ButtonBindingEntry* Controls_GetBinding(int32_t action) {
  if (action < 0 || action >= kActionCount) return nullptr;
  return action < kPlayerKeyActions ? &PlayerKeyBindings[action] : &LevelKeyBindings[action - kPlayerKeyActions];
}

namespace {
// These are CPU Up, Down, Left, Right and Select, which share keys with the driving controls by
// default.
bool IsMenuNavigation(int32_t action) { return action >= 32 && action <= 36; }
}  // namespace

// Compares the first key of each action's first chord. Climb and CPU Up both use 0xC8 by default
// and still do not conflict, because menu navigation is left out on both sides of the comparison.
bool Controls_HasConflict(int32_t action) {
  const ButtonBindingEntry* a = Controls_GetBinding(action);
  if (!a || IsMenuNavigation(action)) return false;
  for (int32_t b = 0; b < kActionCount; ++b) {
    if (b == action || IsMenuNavigation(b)) continue;
    if (Controls_GetBinding(b)->required[0][0] == a->required[0][0]) return true;
  }
  return false;
}

// The entries are overwritten in place, so pointers from Controls_GetBinding stay valid and show
// the defaults afterwards. Excluded keys are replaced along with the required ones.
void Controls_RestoreDefaults() {
  PlayerKeyBindings = PlayerKeyDefaults;
  LevelKeyBindings = LevelKeyDefaults;
  JoystickBindings = JoystickDefaults;
}

namespace {

// The eight words hold 256 bits, one for each key or button.
bool AnyHeld(const uint32_t words[8]) {
  for (int i = 0; i < 8; ++i) {
    if (words[i]) return true;
  }
  return false;
}

}  // namespace

// A second start while one is waiting is ignored, so the row first chosen stays the one being set.
void ControlsCapture::Start(int32_t captureRow) {
  if (waiting) return;
  waiting = true;
  released = false;
  row = captureRow;
}

// Called once a frame with the held keys, and with the joystick's buttons or null. It returns true
// on the frame that ends the capture and false while it waits or when the row is out of range.
bool ControlsCapture::Update(const uint32_t keys[8], const uint32_t* joystick) {
  if (!waiting || row < 0 || row >= kActionCount) return false;
  if (!released) {
    // Everything has to be let go first; otherwise the key or button that opened the capture would
    // be taken as the new binding. The frame of the release itself takes nothing either.
    if (!AnyHeld(keys) && !(joystick && AnyHeld(joystick))) released = true;
    return false;
  }
  const int32_t action = ControlsRows[row].action;
  // The keyboard is looked at first, so it wins when a key and a button go down in the same frame.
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
    // A button outside the table changes no binding, but the capture still ends and returns true.
    if (b >= 1 && b <= kJoystickButtons) {
      // An action sits on one button at most.
      const ControlDescriptor* control = Controls_GetBinding(action)->descriptor;
      for (int32_t j = 0; j < kJoystickButtons; ++j) {
        // Moving Weapon Ring to button 3 leaves both of its default buttons, 5 and 15, with
        // NothingControl. The chosen button is skipped, since the line after the loop sets it.
        if (j != b - 1 && JoystickBindings[j].descriptor == control) JoystickBindings[j].descriptor = &NothingControl;
      }
      // Whatever the button did before is replaced, and that action does not move to another
      // button.
      JoystickBindings[b - 1].descriptor = control;
    }
    waiting = false;
    return true;
  }
  return false;
}

namespace {

// Compares addresses, so it knows only descriptors that ControlNames points to; others give null.
const char* NameOfControl(const ControlDescriptor* control) {
  for (const ControlName* n = ControlNames; n->name; ++n) {
    if (n->control == control) return n->name;
  }
  return nullptr;
}

// The reverse of NameOfControl for names read from the registry; the match is exact, including
// case.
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

// Writes the name of each action's first key under the row's label, so Climb on its default key
// 0xC8 is stored as "Up". Joystick buttons go the other way round: the value is named after the
// button and holds the control's name.
void Controls_SaveBindings(platform::RegistryKey* key) {
  for (const ControlsRow& row : ControlsRows) {
    const char* name = RowValueName(row);
    if (!name) continue;
    platform::Registry_SetString(key, name, KeyName(Controls_GetBinding(row.action)->required[0][0]));
  }
  for (int32_t j = 1; j <= kJoystickButtons; ++j) {
    const char* control = NameOfControl(JoystickBindings[j - 1].descriptor);
    // A button whose control has no name, such as one with NothingControl, writes no value.
    if (!control) continue;
    char value[16];
    std::snprintf(value, sizeof value, "Joystick%d", j);
    platform::Registry_SetString(key, value, control);
  }
}

void Controls_LoadBindings(platform::RegistryKey* key) {
  // The row labels live in overlay 47; without it the labels loaded now name the values.
  if (OverlayIndex && 47 < OverlayCount && OverlayIndex[47]) Preload_LoadOverlay(47);
  // One byte more than the length passed to the query, so the terminator set at 128 stays inside
  // the buffer even when the value fills it.
  char value[129];
  for (const ControlsRow& row : ControlsRows) {
    const char* name = RowValueName(row);
    if (!name) continue;
    // A missing or unreadable value leaves the binding as it was, so a partly filled key changes
    // only what it holds.
    if (platform::Registry_QueryString(key, name, value, 128) != platform::kOk) continue;
    value[128] = 0;
    // The key name is looked up by its text, and a name that is not in the table leaves the
    // binding alone.
    for (uint32_t code = 0; code < 0xDE; ++code) {
      if (std::strcmp(kKeyNames[code], value) == 0) {
        // Only the first key is replaced; the rest of the chord and the excluded keys keep what
        // they had.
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
    // An unknown control name leaves the button as it is. Other buttons with the same control are
    // not touched, unlike in ControlsCapture, so a saved control can come back on several buttons.
    if (const ControlDescriptor* control = ControlOfName(value)) JoystickBindings[j - 1].descriptor = control;
  }
}

namespace {
// Set from the moment a key's name is given until a call finds no key held.
constinit bool KeyNameLatch = false;
}  // namespace

// Gives the name of a newly pressed key once and returns whether any key is held. With A held for
// three calls, the first gives "A" and the next two an empty text, all returning true; the call
// after the release returns false.
bool Keyboard_ReadKeyName(char* text, uint32_t size) {
  if (size > 0) text[0] = 0;
  uint32_t keys[8] = {};
  {
    // The state is copied under the lock and examined after it is released. Only the first
    // keyboard in the device list is read.
    std::lock_guard guard(ControlsMutex());
    for (InputDevice* d = InputDevice_First(); d; d = d->Next()) {
      if (d->type == kInputKeyboard) {
        std::memcpy(keys, d->state.buttons, sizeof keys);
        break;
      }
    }
  }
  const bool pressed = AnyHeld(keys);
  // While the latch is set, the text stays empty even if a second key joins the first; all keys
  // have to be up before another name is given.
  if (KeyNameLatch) {
    if (!pressed) KeyNameLatch = false;
    return pressed;
  }
  if (!pressed) return false;
  uint8_t lowest[1];
  InputDevice_ListPressed(keys, 1, lowest);
  if (size > 0) {
    std::strncpy(text, KeyName(lowest[0]), size - 1);
    // strncpy leaves a text without a terminator when the name fills the buffer, so the last byte
    // is set here. A size of 0 writes nothing at all.
    text[size - 1] = 0;
  }
  KeyNameLatch = true;
  return true;
}
