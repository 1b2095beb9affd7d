// Menus: every list of choices is a Menu built from static item and layout
// records and held on a sliding MenuStack that shows the newest menu. Items
// draw and act through the two routines their record names; the framework
// gives the selection, scrolling, highlighting and animation, the standard
// item routines and TextBox_Draw. Layout coordinates are 1/1024 of the
// enclosing rectangle; times are milliseconds (steps arrive in µs).
#pragma once

#include <cstdint>

#include "game/base/DrawContext.h"
#include "kit/core/Math3D.h"
#include "kit/model/ModelRender.h"

class Display;
class Menu;
class MenuStack;
class Renderer;
// The record models draw with; its projection words are made current first.
using ViewRecord = RenderView;

// The box an item's draw routine draws into and TextBox_Draw reads.
struct TextBox {
  int16_t x, y, width, height;  // pixels
  uint16_t fade;                // 0xFFFF: no appear animation; else 0..32767
  uint32_t flags;
  uint32_t time;       // ms, the reveal clock
  uint32_t colour;     // three colour bytes, red first
  uint32_t widthUsed;  // out: pen x after drawing minus x
};

inline constexpr uint32_t kBoxSelected = 0x1;
inline constexpr uint32_t kBoxCentred = 0x2;
inline constexpr uint32_t kBoxNoGraphics = 0x8;
inline constexpr uint32_t kBoxCircular = 0x10;
inline constexpr uint32_t kBoxNoReveal = 0x20;
inline constexpr uint32_t kBoxNoShadow = 0x40;

using MenuDrawRoutine = void (*)(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord* view,
                                 TextBox* box, uint32_t a, uintptr_t b);
using MenuActionRoutine = void (*)(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);

struct MenuItem {
  uint32_t flags;
  MenuDrawRoutine draw;
  uint32_t drawA;
  uintptr_t drawB;
  MenuActionRoutine action;
  uint32_t actionA;
  uintptr_t actionB;
  // Run-time state, shared by every menu built from the same array.
  uint16_t rows;        // layout rows the item took when last drawn
  uint16_t appearTime;  // ms since it last entered the window, saturating
};

inline constexpr uint32_t kItemInLevel = 0x1;
inline constexpr uint32_t kItemInFrontEnd = 0x4;
inline constexpr uint32_t kItemLabel = 0x8;
inline constexpr uint32_t kItemPlain = 0x10;
inline constexpr uint32_t kItemHighlight = 0x40;

struct MenuGroup {
  uint8_t flags;  // 0 ends the group list
  uint8_t itemCount;
  uint8_t visibleRows;
  int16_t x, y, width, height;
  uint16_t rowHeight;
  int16_t scrollOffset;  // run-time: 1/200 of a row
};

inline constexpr uint8_t kGroupPresent = 0x1;
inline constexpr uint8_t kGroupAppear = 0x2;
inline constexpr uint8_t kGroupCentred = 0x4;
inline constexpr uint8_t kGroupWrap = 0x8;
inline constexpr uint8_t kGroupSelectionLed = 0x10;
inline constexpr uint8_t kGroupCircular = 0x20;
inline constexpr uint8_t kGroupNoShadow = 0x80;

struct MenuDesc {
  MenuItem* items;
  uint32_t itemCount;
  MenuGroup* groups;
  uint32_t initialSelection;
  uint32_t flags;  // bit 0: horizontal
};

inline constexpr uint32_t kMenuHorizontal = 0x1;

// Input actions.
enum MenuAction : int32_t {
  kMenuActionUp = 0,
  kMenuActionDown = 1,
  kMenuActionLeft = 2,
  kMenuActionRight = 3,
  kMenuActionSelect = 4,
  kMenuActionLast = 5,
  kMenuActionKey6 = 6,
  kMenuActionKey7 = 7,
};

inline constexpr uint32_t kGuiPopEffect = 25;

class Menu {
 public:
  explicit Menu(const MenuDesc* desc);
  virtual ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  virtual void HandleInput(int32_t action, uintptr_t extra);
  virtual void Animate(uint32_t dt);
  virtual void Draw(Display* display, Renderer* renderer, ViewRecord* view, uintptr_t extra);
  virtual void OnCovered() {}

  void Layout();
  // The group holding the item and its first item; null past the groups.
  MenuGroup* GroupOf(int32_t item, int32_t* first) const;

  Matrix orientation;
  uint8_t busy = 0;
  Menu* next = nullptr;
  Menu* previous = nullptr;
  MenuItem* items = nullptr;
  uint32_t itemCount = 0;
  MenuGroup* groups = nullptr;
  uint32_t time = 0;
  int32_t selected = 0;
  int32_t scroll = 0;
  MenuStack* owner = nullptr;
  uint32_t flags = 0;

 private:
  bool Selectable(int32_t item, uint32_t mask) const;
  void MoveUp(uint32_t mask);
  void MoveDown(uint32_t mask);
  void ScrollTo(MenuGroup* group, int32_t first, int32_t newScroll);
  int32_t FillStart(const MenuGroup* group, int32_t first) const;
};

class MenuStack {
 public:
  MenuStack(uint32_t rate, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
  virtual ~MenuStack();
  MenuStack(const MenuStack&) = delete;
  MenuStack& operator=(const MenuStack&) = delete;

  virtual void SlideOut() { slidingIn = 0; }
  virtual void SlideIn() { slidingIn = 1; }
  virtual void DrawFrame(Display*, Renderer*, ViewRecord*, uint32_t /*slide*/, uint32_t /*extra*/) {}
  // 1 while open or moving, 0 once closed (every menu destroyed then).
  virtual int32_t Update(uint32_t dt);

  void Push(Menu* menu);
  void ReplaceTop(Menu* menu);
  void Pop(uint32_t count);
  uint32_t Depth() const;
  Menu* Top() const { return head_; }
  void Draw(Display* display, const ViewRecord* cameraView, uintptr_t extra);
  void HandleInput(int32_t action, uintptr_t extra);

  uint32_t slide = 0;
  uint32_t rate;
  uint8_t slidingIn = 1;
  uint8_t drawn = 0;
  int16_t x0, y0, x1, y1;

 private:
  void DestroyAll();
  Menu* head_ = nullptr;  // the top
};

// Pulse start, normal, pulse end.
extern uint32_t MenuColours[3];
extern Matrix MenuPreviewMatrix;
void Menu_SetColours(uint32_t pulseStart, uint32_t normal, uint32_t pulseEnd);
// 1 while a level is loaded, else 4.
uint32_t Menu_VisibilityMask();

// What the menus and the player's panels ask of the rooms above them. The
// game flow fills the mode's two when it is made; each world made fills
// the level's and the attract mode's. Unfilled they answer as no flow and
// no world do: no mode (-1), nothing requested, no level running, no
// attract mode.
struct MenuHooks {
  // The game flow's current mode; while a page is made, the mode it is
  // made for.
  int32_t (*flowMode)();
  // Asks the game flow for the mode.
  void (*requestMode)(int32_t mode);
  // The current world's level runs.
  bool (*levelRunning)();
  // The attract mode plays the level.
  bool (*attractMode)();
};
extern MenuHooks Menu_Hooks;
// The selected item's colour at a menu time: a 400 ms sawtooth from pulse
// start to pulse end.
uint32_t Menu_PulseColour(uint32_t time);

// Standard item routines.
void MenuItem_DrawText(Menu*, uintptr_t, Display*, Renderer*, ViewRecord*, TextBox* box, uint32_t a, uintptr_t b);
void MenuItem_DrawTextPair(Menu*, uintptr_t, Display*, Renderer*, ViewRecord*, TextBox* box, uint32_t a, uintptr_t b);
void MenuItem_DrawSlider(Menu*, uintptr_t, Display*, Renderer*, ViewRecord*, TextBox* box, uint32_t a, uintptr_t b);
void MenuItem_DrawSliderOrOff(Menu*, uintptr_t, Display*, Renderer*, ViewRecord*, TextBox* box, uint32_t a,
                              uintptr_t b);
// A = maximum, B = the int32_t value.
void MenuItem_StepValue(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t b);
void MenuItem_OpenMenu(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t b);
void MenuItem_Back(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t);
void MenuItem_SetMode(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t);

// The slider's bar: N codes (at most 63), 0x1B, N - 2 of 0x1C, 0x1D, the
// first `value` of them 0x1E (at most N, none below 0); N <= 1 gives 0x1D.
// out holds 64 bytes.
void MenuItem_SliderText(char out[64], int32_t length, int32_t value);

// Draws one or two strings (either may be null) in Font 0.
void TextBox_Draw(Renderer* renderer, TextBox* box, const char* left, const char* right);
