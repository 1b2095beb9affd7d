// The base of every game page: its own control map, its place in the game
// flow's page list, menu navigation by the two menu axes with a first-repeat
// delay and auto-repeat, and the handlers of the six menu inputs. Also the
// calls around a page's frame: Game_BeginDraw, Game_ClearFrame and
// Game_PresentAndClear.
#pragma once

#include <array>
#include <cstdint>

#include "game/base/InputBindings.h"
#include "kit/core/ControlMap.h"
#include "kit/core/Controls.h"
#include "kit/core/InputDevice.h"
#include "kit/core/TaskLoop.h"

class GameFlow;
class DisplayHook;
class Display;

inline constexpr uint32_t kMenuSelect = 0x01;
inline constexpr uint32_t kMenuUp = 0x02;
inline constexpr uint32_t kMenuDown = 0x04;
inline constexpr uint32_t kMenuLeft = 0x08;
inline constexpr uint32_t kMenuRight = 0x10;
inline constexpr uint32_t kMenuBack = 0x20;
inline constexpr uint32_t kMenuDirections = kMenuUp | kMenuDown | kMenuLeft | kMenuRight;

inline constexpr int32_t kMenuAxisThreshold = 2500;
inline constexpr int32_t kMenuFirstRepeatMs = 250;
inline constexpr int32_t kMenuRepeatMs = 100;

extern const ControlDescriptor MenuAxisX;
extern const ControlDescriptor MenuAxisY;
// The two menu-axis tables of the pages' binding sets.
extern const AxisBindingEntry MenuAxisBindings[3];
extern const AxisBindingEntry MenuAxisBindingsFine[3];

// The pages' button bindings: the control while the key (or button) is
// down; while both keys are down; while the key is down and the other not.
constexpr ButtonBindingEntry Screen_Press(const ControlDescriptor* descriptor, uint8_t key) {
  return {descriptor, {{key}}, {}};
}
constexpr ButtonBindingEntry Screen_Both(const ControlDescriptor* descriptor, uint8_t a, uint8_t b) {
  return {descriptor, {{a, b}}, {}};
}
constexpr ButtonBindingEntry Screen_Without(const ControlDescriptor* descriptor, uint8_t key, uint8_t without) {
  return {descriptor, {{key}}, {{without}}};
}
// The 16 buttons of a joystick, each bound to the one control, and the
// table's end.
inline constexpr int kScreenJoystickButtons = 16;
using JoystickButtonTable = std::array<ButtonBindingEntry, kScreenJoystickButtons + 1>;
constexpr JoystickButtonTable Screen_JoystickButtons(const ControlDescriptor* descriptor) {
  JoystickButtonTable t{};
  for (int j = 0; j < kScreenJoystickButtons; ++j) t[j] = Screen_Press(descriptor, static_cast<uint8_t>(j + 1));
  return t;
}
// A page's binding table: the keyboard's and the joystick's buttons
// (either may be null), one table for the pads of types 6 to 9, and the
// menu axes, the finer ones on the pads of types 8 and 9.
constexpr BindingTable Screen_BindingTable(const ButtonBindingEntry* keys, const ButtonBindingEntry* joystick,
                                           const ButtonBindingEntry* pads) {
  BindingTable t{};
  t.buttons[kInputKeyboard] = keys;
  t.buttons[kInputJoystick] = joystick;
  for (int type = 6; type <= 9; ++type) t.buttons[type] = pads;
  t.axes[kInputJoystick] = MenuAxisBindings;
  t.axes[8] = t.axes[9] = MenuAxisBindingsFine;
  return t;
}

class Screen : public ScreenBase {
 public:
  // Raises what the page base raises (0x1500 while the flow updates or the
  // hook is busy).
  Screen(GameFlow* flow, DisplayHook* hook);
  ~Screen() override;

  void Update(int32_t step, int32_t elapsed) override;
  // Presents through the hook's display.
  void Present(void* argument) override;

  virtual int32_t GetKind() const = 0;
  virtual bool ServesMode(int32_t mode) const = 0;
  virtual void HandleInput();
  virtual void OnSelect() {}
  virtual void OnUp() {}
  virtual void OnDown() {}
  virtual void OnLeft() {}
  virtual void OnRight() {}
  virtual void OnBack() {}
  virtual void OnExtra() {}

  void PressInput(uint32_t flags);
  void ReleaseInput(uint32_t flags) { inputFlags &= ~flags; }
  DisplayHook* GetHook() const;
  // The owner number of the page's controls and bindings.
  uint32_t Owner() const { return owner; }

  ControlMap map;
  int32_t time = 0;
  uint32_t inputFlags = 0;
  int32_t repeatDelay = 0;
  uint32_t owner;
  RepeatControlRef horizontalAxis;
  RepeatControlRef verticalAxis;
  uint8_t axisMoved = 0;
  TaskListNode gameNode;
  GameFlow* flow;
};

// The newest page of the current game flow, the one its hook shows; null
// without a flow or a page. Control handlers reach their page through it.
Screen* Screen_Newest();
// The newest page when it is of the class, else null.
template <class Page>
Page* Screen_NewestAs() {
  return dynamic_cast<Page*>(Screen_Newest());
}

// Makes the display's renderer the draw list of the game's view, empty. Its
// buffer was sized to kGameDrawListBytes when the display opened.
void Game_BeginDraw(Display* display);
// Presents and clears the next frame to the first word of the Colour entry,
// or to black while the world asks for a black background or the entry is
// missing.
void Game_PresentAndClear(Display* display, int32_t colourId);
// Clears the frame being drawn to the colour Game_PresentAndClear would
// leave it: for a page whose frame follows another page's background.
void Game_ClearFrame(Display* display, int32_t colourId);
