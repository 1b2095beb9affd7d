// The player's controls and their bindings: the basic control descriptors,
// the action binding tables with their defaults, the names of the keys and
// of the controls, the conflict test, key capture, the "Key Selections"
// registry values and reading one key name from the keyboard.
#pragma once

#include <array>
#include <cstdint>

#include "kit/core/ControlMap.h"
#include "kit/core/Controls.h"
#include "platform/Registry.h"

// The player's basic controls, in the controller's order. Their events are
// time-stamped and keep their held time; the player's binding set refers to
// these descriptors, built with kPlayerControlOwner as owner.
enum PlayerBasicControl : int {
  kControlLeft,
  kControlRight,
  kControlDown,
  kControlUp,
  kControlLiftUp,
  kControlLiftDown,
  kControlButtonA,
  kControlButtonB,
  kPlayerBasicControls
};
extern const ControlDescriptor PlayerBasicControlDescriptors[kPlayerBasicControls];

// The player's actions 1..35 (index 0 unused) and the menu-back control
// (kPlayerActionMenuBack). Their events carry no held time; each calls the
// handler the player room fills (PlayerActions_Register) with the action's
// number, the owner of the control, the pressed value and the event time.
// Button B's descriptor calls the double-tap handler the same way.
inline constexpr int32_t kPlayerActionCount = 35;
inline constexpr int32_t kPlayerActionMenuBack = 36;
extern const std::array<ControlDescriptor, kPlayerActionMenuBack + 1> PlayerActionDescriptors;
struct PlayerActionHooks {
  void (*act)(int32_t action, uint32_t owner, int32_t value, uint64_t time);
  void (*doubleTap)(uint32_t owner, int32_t value, uint64_t time);
};
// Unfilled, the actions do nothing.
extern PlayerActionHooks PlayerAction_Hooks;

// The three joystick axes the player reads (X, Y and the third), and their
// bindings for the level screen's player table: axes 0..2 at scale
// 0x40000000, multiplier 2, ended by a null descriptor.
extern const ControlDescriptor PlayerAxisDescriptors[3];

// The level screen's actions the controls page names, Map to Quit. Their
// events carry no held time; each calls the handler the level screens fill
// (LevelScreens_RegisterActions) with the action and the pressed value.
enum LevelAction : int32_t {
  kLevelActionMap,
  kLevelActionTeam,
  kLevelActionClass,
  kLevelActionScores,
  kLevelActionPause,
  kLevelActionView,
  kLevelActionHud,
  kLevelActionQuit,
  kLevelActionCount
};
extern const std::array<ControlDescriptor, kLevelActionCount> LevelActionDescriptors;
struct LevelActionHooks {
  void (*act)(int32_t action, int32_t value);
};
// Unfilled, the actions do nothing.
extern LevelActionHooks LevelAction_Hooks;
extern const AxisBindingEntry PlayerAxisBindings[4];

inline constexpr int kPlayerKeyActions = 38;  // actions 0..37
inline constexpr int kLevelKeyActions = 7;    // actions 38..44
inline constexpr int kActionCount = 45;
// The host's reset of a session's game (the race's start, the ball game's
// serve, the scores of the others): the player's action 35, kept in the
// level screen's table.
inline constexpr int kResetAction = 44;
inline constexpr int kJoystickButtons = 16;
inline constexpr uint8_t kLeftAltKey = 0x38;

// The live tables, each ended by an entry with a null control, and their
// default copies (the first default table has Left Alt as a key that must
// not be held in every entry).
extern std::array<ButtonBindingEntry, kPlayerKeyActions + 1> PlayerKeyBindings;
extern std::array<ButtonBindingEntry, kLevelKeyActions + 1> LevelKeyBindings;
extern std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickBindings;
extern const std::array<ButtonBindingEntry, kPlayerKeyActions + 1> PlayerKeyDefaults;
extern const std::array<ButtonBindingEntry, kLevelKeyActions + 1> LevelKeyDefaults;
extern const std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickDefaults;

// One row of the page: the label Text, the action, the control's name and
// the default key.
struct ControlsRow {
  uint16_t text;
  uint16_t action;
  const char* name;
  uint8_t defaultKey;
};
extern const ControlsRow ControlsRows[kActionCount];

struct ControlName {
  const char* name;
  const ControlDescriptor* control;
};
// 49 names and a null end.
extern const ControlName ControlNames[50];
// A joystick button with no action.
extern const ControlDescriptor NothingControl;
void Control_Nothing(uint32_t context, int32_t value, uint64_t time);

// One name per key code 0..0xDD; "" for codes not named and above 0xDD.
const char* KeyName(uint32_t code);

// The entry of an action (0..43), or null.
ButtonBindingEntry* Controls_GetBinding(int32_t action);
// Some other action outside 32..36 shares the first held key.
bool Controls_HasConflict(int32_t action);
// Copies the defaults over the live tables.
void Controls_RestoreDefaults();

// Key capture of one row: waits until every key and button was seen
// released, then takes the keys pressed (a chord of at most four, lowest
// first) or the lowest joystick button. Returns true when the capture ended.
struct ControlsCapture {
  bool waiting = false;
  bool released = false;
  int32_t row = -1;

  void Start(int32_t captureRow);
  // keys: the keyboard's button words; joystick: the joystick's, or null.
  bool Update(const uint32_t keys[8], const uint32_t* joystick);
};

void Controls_SaveBindings(platform::RegistryKey* key);
void Controls_LoadBindings(platform::RegistryKey* key);

// The name of the lowest pressed key, once per press: true with the name,
// false with "" (and while the keys of the last press are still held).
bool Keyboard_ReadKeyName(char* text, uint32_t size);
