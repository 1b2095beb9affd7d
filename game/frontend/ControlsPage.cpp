/*
 * Runs the screen on which a player looks at the controls and rebinds them. Fixed key and button
 * tables feed the ScreenControl handlers, which find a screen by its owner number and press or
 * release its menu flags; the page passes menu actions on to a stack of three linked menus.
 * Selecting a row comes back through OnRowAction and starts a capture; menu input is then dropped
 * while Update hands device states to the capture. RowWaiting tells DrawRow which row to show
 * blinking.
 */
#include "game/frontend/ControlsPage.h"

#include "game/base/DisplaySetup.h"
#include "game/base/GameClock.h"
#include "game/base/InputBindings.h"
#include "game/base/Menu.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "game/frontend/Screens.h"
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

// Finds the screen anew for each event, so one that arrives after its screen has left the list is
// dropped.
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

// The tables are handed over as bare pointers, so the empty last entry marks the end; new keys go
// above it.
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

// Every button selects. Codes count from 1, so index 0 is bound as button 1, and the extra last
// entry stays empty to end the table.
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

// Shared by the page, DrawRow and ControlsPage_RowWaiting. The page clears it on opening and
// closing, so it serves one page at a time.
constinit bool RowWaiting[kActionCount] = {};

// Packs three bytes with the first one lowest: 255, 128, 0 becomes 0x0080FF. The fourth byte is
// ignored, and a missing resource gives the fallback.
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
  // Used below without a null test, so each action in ControlsRows must have a binding.
  const ButtonBindingEntry* binding = Controls_GetBinding(r.action);
  const int16_t width = box->width;
  const int16_t x = box->x;
  // The label over the box, the value in a column from three quarters of it.
  auto drawPair = [&](const char* value) {
    TextBox label = *box;
    // For a box 800 wide at x 100, the label gets 600 and the value starts at 700 with the other
    // 200. Both are drawn from copies, so the value starts at the same y as the label.
    label.width = static_cast<int16_t>(width * 3 / 4);
    TextBox_Draw(renderer, &label, Menu_Text(r.text), nullptr);
    if (value) {
      TextBox column = *box;
      column.x = static_cast<int16_t>(x + width * 3 / 4);
      column.width = static_cast<int16_t>(width - width * 3 / 4);
      TextBox_Draw(renderer, &column, value, nullptr);
    }
    // Hands back the y that drawing the label left, from which the joystick text below goes on.
    box->y = label.y;
  };
  if (RowWaiting[row]) {
    // Changes every 15 ticks: no text for ticks 0 to 14, the text for 15 to 29.
    drawPair((GameClock.ticks / 15) & 1 ? Menu_Text(kBlinkText) : nullptr);
  } else {
    if (Controls_HasConflict(r.action)) {
      // Has to come before drawPair, which copies the box with its colour.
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
    // Descriptors are compared by address; the first matching button is shown and later ones are
    // not.
    if (JoystickBindings[j].descriptor != binding->descriptor) continue;
    char text[16];
    std::snprintf(text, sizeof text, "Joystick %d", j + 1);
    TextBox full = *box;
    full.width = width;
    TextBox_Draw(renderer, &full, nullptr, text);
    break;
  }
}

// Declared ahead because RowItem needs its address, while its body needs the complete
// ControlsPage.
void OnRowAction(Menu*, uintptr_t extra, int32_t action, uint32_t row, uintptr_t);
void OnRestoreDefaults(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  if (action == kMenuActionSelect) Controls_RestoreDefaults();
}

constexpr uint32_t kRowFlags = kItemInFrontEnd;
constexpr uint32_t kLabelFlags = kItemInFrontEnd | kItemLabel;

// The row number goes in twice, once for DrawRow and once for OnRowAction.
MenuItem RowItem(uint32_t row) { return MenuItem{kRowFlags, DrawRow, row, 0, OnRowAction, row, 0, 0, 0}; }
MenuItem TextItem(uint32_t flags, uint32_t text, MenuActionRoutine action = nullptr, uintptr_t b = 0) {
  return MenuItem{flags, MenuItem_DrawText, text, 0, action, 0, b, 0, 0};
}

// The sizes are exact: a title, 17 rows and three commands; a title, 18 rows and Back; a title, 10
// rows and Back. A row added to a page means changing its array, the fixed indices in Menus and
// the count in its descriptor.
struct PageMenus {
  MenuItem page1[21];
  MenuItem page2[20];
  MenuItem page3[12];
  MenuGroup groups1[3], groups2[3], groups3[3];
  MenuDesc desc1, desc2, desc3;
};

void FillGroups(MenuGroup g[3]) {
  g[0] = MenuGroup{kGroupPresent, 1, 1, 100, 60, 900, 70, 55, 0};
  g[1] = MenuGroup{kGroupAppear, 21, 21, 100, 140, 900, 880, 38, 0};
  g[2] = MenuGroup{};
}

// Built on first use, then neither freed nor moved, because items hold the addresses of desc2 and
// desc3, and the descriptors those of the arrays.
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
    // There is room for rows 35 to 44, so kActionCount has to be 45: a row 45 would land on index
    // 11, which Back then overwrites.
    for (uint32_t r = 35; r < kActionCount; ++r) m->page3[1 + r - 35] = RowItem(r);
    m->page3[11] = TextItem(kRowFlags, 369, MenuItem_Back);
    FillGroups(m->groups1);
    FillGroups(m->groups2);
    FillGroups(m->groups3);
    m->desc1 = MenuDesc{m->page1, 21, m->groups1, 1, 0};
    m->desc2 = MenuDesc{m->page2, 20, m->groups2, 1, 0};
    m->desc3 = MenuDesc{m->page3, 12, m->groups3, 1, 0};
    return m;
  }();
  return *menus;
}

class ControlsPage final : public Screen {
 public:
  // returnMode takes the mode in force when the page is made, and OnBack returns there from the
  // first menu.
  ControlsPage(GameFlow* flow_, DisplayHook* hook_)
      : Screen(flow_, hook_), stack(65535, 0, 0, 1024, 1024), returnMode(flow_->currentMode) {
    // A constructor that throws runs no destructor, so whatever was built has to be released here
    // first.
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
    // The map comes off before the bindings attached to it are released.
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
    // A key pressed for the waiting row must not also close the page.
    if (capture.waiting) return;
    if (stack.Depth() > 1) {
      stack.Pop(1);
    } else {
      flow->RequestMode(returnMode);
    }
  }

  // One capture at a time: a second select is ignored until the first ends. The flag set here is
  // cleared by Update when the capture reports that it is done.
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
        // The lock is held just for copying the states of the first keyboard and the first
        // joystick; the capture works on the copies.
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
      // Taken before capture.Update, so clearing the flag does not depend on what a finished
      // capture leaves in its row.
      const int32_t row = capture.row;
      if (capture.Update(keys, joystick ? buttons : nullptr)) RowWaiting[row] = false;
    }
    // DrawRow's blinking reads GameClock.ticks, so the clock has to advance while this page runs.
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
    // OnRowAction casts this extra value back to a ControlsPage, so it must be the page itself.
    if (!capture.waiting) stack.HandleInput(action, reinterpret_cast<uintptr_t>(this));
  }
};

void OnRowAction(Menu*, uintptr_t extra, int32_t action, uint32_t row, uintptr_t) {
  if (action != kMenuActionSelect || !extra) return;
  reinterpret_cast<ControlsPage*>(extra)->StartCapture(static_cast<int32_t>(row));
}

}  // namespace

// Takes any row number: outside the range, or with no page open, the answer is false.
bool ControlsPage_RowWaiting(int32_t row) { return row >= 0 && row < kActionCount && RowWaiting[row]; }

Screen* ControlsPage_Create(GameFlow* flow, DisplayHook* hook) { return new ControlsPage(flow, hook); }
