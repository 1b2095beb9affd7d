/*
 * Runs one player's on-screen panels: a message box, a hint box and a sliding menu panel, each
 * created on demand and deleted once its own update reports that it is finished. Text enters
 * through ShowText, sits in a ring of slots and scrolls away on a timer, while input goes first to
 * an open hint box and then to the menu. Menu entries are static tables whose handlers receive the
 * PlayerPanels pointer as an integer. Opening a viewer or a pausing hint requests the held mode,
 * and closing it requests the running mode again.
 */
#include "game/player/PlayerPanels.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "game/base/FrontEndSound.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

constinit uint8_t ShowAllItems = 0;

namespace {

constexpr int32_t kModeMapPage = 7, kModeRunning = 4, kModePaused = 5, kModeHeld = 6;
constexpr uint32_t kSlideRateText = 16, kSlideRateMenu = 32;
constexpr int32_t kLastItem = 174, kLastHint = 72;
// The message box's first row, in 1/1024 of the box (500/1024 of the
// display high). The level's time readout stands at the top left too, its
// 16-pixel line ending 40 pixels down at every display size: a quarter of
// the box down, the first row's line (16 pixels above its pen) starts just
// below it at 640 x 480 and larger, still inside level 22's top bar (an
// eighth of the display) at 640 x 480 and 800 x 600. At 120 both stood on
// one line.
constexpr int16_t kMessageRowsY = 256;

int32_t FlowMode() { return Menu_Hooks.flowMode(); }
void Request(int32_t mode) { Menu_Hooks.requestMode(mode); }
// Draw passes the panels object as this integer and the menu handlers cast it back unchecked, so
// whatever is passed as extra must be a PlayerPanels address or 0. The handlers test the result
// for null before using it.
PlayerPanels* PanelsOf(uintptr_t extra) { return reinterpret_cast<PlayerPanels*>(extra); }

// ---------------------------------------------------------------------------
// Text panels

void DrawSlot(Menu* menu, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a, uintptr_t) {
  // The cast holds because only the items that TextPanel builds use this routine, so the owning
  // stack is a TextPanel. The slot index travels in the item's first draw argument and is
  // range-checked here.
  auto* panel = static_cast<TextPanel*>(menu->owner);
  if (!panel || a >= kTextSlots) return;
  TextBox_Draw(renderer, box, panel->slots[a].c_str(), nullptr);
}

}  // namespace

TextPanel::TextPanel(uint8_t kind, bool network)
    : MenuStack(kSlideRateText, 0, 0, 1024, 1024), kind(kind), network(network) {
  if (kind == kPanelHintKind) {
    x0 = 300, y0 = 460, x1 = 810, y1 = 820;
  } else if (network) {
    x0 = 20, y0 = 120, x1 = 900, y1 = 500;
  } else {
    x0 = 20, y0 = 0, x1 = 450, y1 = 500;
  }
  // A new panel starts without sliding in; SetText calls SlideIn when the first text arrives.
  slidingIn = 0;
  const bool hint = kind == kPanelHintKind;
  inset.modelChoice = 1;  // the speaker, Graphic 99
  inset.transitionTime = 150000;
  inset.turn = inset.targetTurn = hint ? 0x4000 : 0x100;
  inset.restingLevel = hint ? 0xA000 : 0x5C00;
  inset.facing = hint ? 1 : 2;
  inset.state = inset.targetState = kInsetClosed;
  // The inset is anchored on an edge of the box: the middle of the left edge for a hint, (300,
  // 640), and the middle of the top edge for a message, (235, 0) outside a network session.
  inset.pointX = static_cast<int16_t>(hint ? x0 : (x0 + x1) / 2);
  inset.pointY = static_cast<int16_t>(hint ? (y0 + y1) / 2 : y0);
  for (uint32_t k = 0; k < kTextSlots; ++k)
    items[k] = MenuItem{kItemInLevel | kItemPlain, DrawSlot, k, 0, nullptr, 0, 0, 0, 0};
  const int16_t y = hint ? 150 : network ? 240 : kMessageRowsY;
  // The 3 is the number of rows in view at once, and SetText and Update both rely on it through
  // selected + 3. Change all three together.
  groups[0] = MenuGroup{kGroupAppear | kGroupWrap | kGroupSelectionLed,
                        kTextSlots,
                        3,
                        static_cast<int16_t>(hint ? -100 : 0),
                        y,
                        1024,
                        1024,
                        static_cast<uint16_t>(hint ? 220 : 130),
                        0};
  groups[1] = MenuGroup{};
  desc = MenuDesc{items, kTextSlots, groups, 0, 0};
}

// Empties the ring and restarts it at slot 0 before the new menu exists, so text left from an
// earlier menu cannot show in it. Returns null when memory runs out.
Menu* TextPanel::MakeMenu() {
  for (std::string& s : slots) s.clear();
  nextSlot = 0;
  return new (std::nothrow) Menu(&desc);
}

// Time grows by 80000 for each character with a floor of 3000000, in the unit of Update's dt. A
// 20-character line would get 1600000 and is raised to the floor; a 50-character line gets
// 4000000.
int32_t TextPanel::ShowTime(const std::string& text) {
  return static_cast<int32_t>(std::max<int64_t>(80000 * static_cast<int64_t>(text.size()), 3000000));
}

void TextPanel::SetText(const char* text) {
  if (!text) return;
  SlideIn();
  // A transition already under way keeps its remaining time; only an idle inset starts a new one.
  if (inset.timer == 0) inset.timer = inset.transitionTime;
  inset.targetState = kInsetTalking;
  const std::string line = text;
  // The timer belongs to the top line in view. A line added below it does not lengthen that time,
  // and gets its own once it reaches the top.
  if (displayTime == 0) displayTime = ShowTime(line);
  Menu* menu = Top();
  const int32_t selected = menu ? menu->selected : 0;
  // True when the three rows in view are taken and the next free slot lies just past them. The
  // menu then scrolls one line and the timer restarts from the new text's length.
  if (menu && nextSlot == (selected + 3) % kTextSlots) {
    menu->HandleInput(kMenuActionDown, 0);
    displayTime = ShowTime(line);
  } else if (kind == kPanelMessageKind) {
    // Each line added without scrolling turns the message inset by 0x1600, and each expiry in
    // Update turns it back by as much. A scroll swaps one line for another, so it leaves the turn
    // alone and the two sides stay balanced.
    inset.targetTurn = static_cast<uint16_t>(inset.targetTurn + 0x1600);
  }
  slots[nextSlot] = line;
  // Resetting the time makes the reused slot appear as a new line instead of keeping the progress
  // of the text it held before.
  items[nextSlot].appearTime = 0;
  nextSlot = (nextSlot + 1) % kTextSlots;
}

// Counts down the top line and, when its time is up, scrolls to the next or closes the box. The
// base class's result is passed on, and PlayerPanels::Update deletes the panel when it is 0.
int32_t TextPanel::Update(uint32_t dt) {
  if (displayTime) {
    if (displayTime > static_cast<int32_t>(dt)) {
      displayTime -= static_cast<int32_t>(dt);
    } else {
      displayTime = 0;
      if (kind == kPanelMessageKind) inset.targetTurn = static_cast<uint16_t>(inset.targetTurn - 0x1600);
      if (Menu* menu = Top()) {
        // Must be read before Down moves the selection. With selection 0 the rows become 1 to 3,
        // so the slot at 0 + 3 is the one entering at the bottom; it is cleared below so that text
        // from an earlier lap does not come back.
        const int32_t hidden = (menu->selected + 3) % kTextSlots;
        menu->HandleInput(kMenuActionDown, 0);
        const int32_t shown = std::clamp(menu->selected, 0, kTextSlots - 1);
        // An empty slot at the top means no lines are left, so box and inset close together.
        // Otherwise the line now on top gets a full display time of its own.
        if (slots[shown].empty()) {
          SlideOut();
          if (inset.timer == 0) inset.timer = inset.transitionTime;
          inset.targetState = kInsetClosed;
        } else {
          displayTime = ShowTime(slots[shown]);
        }
        slots[hidden].clear();
      }
    }
  }
  InsetView_Update(&inset, static_cast<int32_t>(dt));
  return MenuStack::Update(dt);
}

void TextPanel::DrawFrame(Display* display, Renderer*, ViewRecord* view, uint32_t, uint32_t) {
  if (!network) InsetView_Draw(&inset, display, view);
}

// ---------------------------------------------------------------------------
// The menu panel

MenuPanel::MenuPanel(int32_t choice) : MenuStack(kSlideRateMenu, 0, 0, 1024, 1024) { SetRectangle(choice); }

// Zero selects the side panel at the right of the display, and any other value the whole display.
// The flag is kept because DrawFrame draws a frame for the side panel only.
void MenuPanel::SetRectangle(int32_t choice) {
  sidePanel = choice ? 0 : 1;
  if (choice) {
    x0 = 0, y0 = 0, x1 = 1024, y1 = 1024;
  } else {
    x0 = 470, y0 = 0, x1 = 980, y1 = 700;
  }
}

int32_t MenuPanel::Update(uint32_t dt) {
  clockMs += dt / 1000;
  return MenuStack::Update(dt);
}

void MenuPanel::DrawFrame(Display* display, Renderer* renderer, ViewRecord*, uint32_t, uint32_t) {
  if (!sidePanel || !display || !renderer) return;
  const uint8_t* graphic = Game_GetGraphic(678);
  if (!graphic) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  // The frame reaches beyond the menu's rectangle on every side, partly off the display. At 640 x
  // 480 the resting rectangle gives left 218, right 737, top -140 and bottom 384; the quarters
  // then meet at (477, 122).
  const int32_t left = (x0 - 120) * w / 1024, right = (x1 + 200) * w / 1024;
  const int32_t top = (y0 - 300) * h / 1024, bottom = (y1 + 120) * h / 1024;
  const int32_t cx = (left + right) / 2, cy = (top + bottom) / 2;
  // Each quarter shows the whole image, mirrored so its first corner lies on
  // the frame's outer corner: the first vertex takes the image's (0, 0).
  const int32_t xs[4][4] = {{left, cx, cx, left}, {right, cx, cx, right}, {right, cx, cx, right}, {left, cx, cx, left}};
  const int32_t ys[4][4] = {{top, top, cy, cy}, {top, top, cy, cy}, {bottom, bottom, cy, cy}, {bottom, bottom, cy, cy}};
  for (int q = 0; q < 4; ++q) {
    PrimitiveRecordWriter quad(kPrimTex, 4);
    for (int k = 0; k < 4; ++k) quad.Vertex(k, static_cast<int16_t>(xs[q][k]), static_cast<int16_t>(ys[q][k]), 0x4000);
    quad.Graphic(graphic);
    quad.Draw(*renderer);
  }
}

// ---------------------------------------------------------------------------
// The in-game menus

namespace {

void CloseAndRequest(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect) return;
  if (PlayerPanels* p = PanelsOf(extra)) p->CloseMenu();
  Request(kModeMapPage);
}

void PressZoom(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect) return;
  PlayerPanels* p = PanelsOf(extra);
  if (!p) return;
  // The "Zoom" control's flag.
  if (p->owner) p->owner->controlRecord.flag4 = 1;
  p->CloseMenu();
}

void Replay(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action == kMenuActionSelect)
    if (PlayerPanels* p = PanelsOf(extra)) p->ReplayText();
}

void OpenItemViewer(Menu* menu, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  PlayerPanels* p = PanelsOf(extra);
  if (!p || !menu->owner) return;
  // The viewer goes on top of the options menu in the same stack, so popping it returns there. The
  // held mode requested next is ended by the viewer's destructor.
  if (Menu* viewer = ItemViewerMenu_Create(p, 1)) menu->owner->Push(viewer);
  Request(kModeHeld);
}

void OpenHintViewer(Menu* menu, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  PlayerPanels* p = PanelsOf(extra);
  if (!p || !menu->owner) return;
  if (Menu* viewer = HintViewerMenu_Create(p, 37)) menu->owner->Push(viewer);
  Request(kModeHeld);
}

MenuGroup CheatGroups[3];
MenuItem CheatItems[10];
MenuDesc CheatDesc{CheatItems, 10, CheatGroups, 1, 0};

void OpenCheats(Menu* menu, uintptr_t, int32_t, uint32_t, uintptr_t) {
  if (!menu->owner) return;
  if (Menu* cheats = new (std::nothrow) Menu(&CheatDesc)) menu->owner->Push(cheats);
}

MenuItem OptionItems[7] = {
    {kItemLabel | kItemInLevel, MenuItem_DrawText, 287, 0, nullptr, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 320, 0, CloseAndRequest, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 346, 0, PressZoom, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 357, 0, Replay, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 290, 0, OpenItemViewer, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 363, 0, OpenHintViewer, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 301, 0, OpenCheats, 0, 0, 0, 0},
};
MenuGroup OptionGroups[3] = {{1, 1, 1, 50, 100, 900, 100, 80, 0}, {2, 6, 6, 80, 200, 900, 800, 80, 0}, {}};
MenuDesc OptionDesc{OptionItems, 7, OptionGroups, 1, 0};

// The cheat menu's chosen level, 2..24.
constinit int32_t CheatLevel = 2;
char CheatLevelLine[96];

void DrawCheatLevel(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t, uintptr_t) {
  // Level names are consecutive texts starting from 224, so level 2 reads text 226 and level 24
  // reads text 248. A line too long for the buffer is cut off by snprintf.
  std::snprintf(CheatLevelLine, sizeof CheatLevelLine, "%s %s", LevelText(302), LevelText(224 + CheatLevel));
  TextBox_Draw(renderer, box, CheatLevelLine, nullptr);
}

// Left and Right wrap within 2 to 24: Left from 2 gives 24 and Right from 24 gives 2. The range
// has to stay inside the 25 entries that Level_GetStage knows.
void ChooseLevel(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action == kMenuActionLeft) CheatLevel = CheatLevel <= 2 ? 24 : CheatLevel - 1;
  if (action == kMenuActionRight) CheatLevel = CheatLevel >= 24 ? 2 : CheatLevel + 1;
  if (action == kMenuActionSelect)
    if (PlayerPanels* p = PanelsOf(extra)) PlayerPanels_SelectLevel(p, static_cast<uint32_t>(CheatLevel));
}

void ToggleShowAll(Menu*, uintptr_t, int32_t, uint32_t, uintptr_t) { ShowAllItems = ShowAllItems ? 0 : 1; }

void IntroduceAll(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (PlayerPanels* p = PanelsOf(extra))
    for (uint32_t i = 0; i <= kLastItem; ++i) p->saidOnce.Add(i);
}

void GiveAll(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  PlayerPanels* p = PanelsOf(extra);
  if (action != kMenuActionSelect || !p) return;
  for (uint32_t i = 0; i <= kLastItem; ++i) {
    p->saidOnce.Add(i);
    // Item 41 is marked as introduced but not handed over here; it has a menu entry of its own,
    // GiveOne.
    if (i != 41 && p->owner) p->owner->GiveItem(i, 8);
  }
}

void GiveOne(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  PlayerPanels* p = PanelsOf(extra);
  if (action == kMenuActionSelect && p && p->owner) p->owner->GiveItem(41, 8);
}

// Two menu entries share this handler and differ only in their argument, 0 or 1, which is passed
// on as the flag.
void Collect(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  if (action == kMenuActionSelect) World_Services.collectEverything(a != 0);
}

void GiveSupplies(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  PlayerPanels* p = PanelsOf(extra);
  if (action != kMenuActionSelect || !p || !p->owner) return;
  for (uint32_t id : {14u, 15u, 16u}) p->owner->GiveItem(id, 20);
}

// The cheat entries and the "Cheats" bit each needs.
struct CheatEntry {
  uint32_t text;
  MenuDrawRoutine draw;
  MenuActionRoutine action;
  uint32_t a;
  int32_t bit;
};
constexpr CheatEntry kCheatEntries[9] = {
    {302, DrawCheatLevel, ChooseLevel, 0, 0x01},
    {306, MenuItem_DrawText, ToggleShowAll, 0, 0x04},
    {307, MenuItem_DrawText, IntroduceAll, 0, 0x04},
    {308, MenuItem_DrawText, GiveAll, 0, 0x04},
    {359, MenuItem_DrawText, GiveOne, 0, 0x02},
    {360, MenuItem_DrawText, Collect, 0, 0x01},
    {361, MenuItem_DrawText, Collect, 1, 0x01},
    {367, MenuItem_DrawText, GiveSupplies, 0, 0x20},
    {0, nullptr, nullptr, 0, 0},
};

// Rebuilds the cheat menu from the settings word. It has to run before the options menu is
// created, which is why TogglePauseMenu calls it on each opening: a changed setting then takes
// effect the next time the menu opens.
void BuildMenusFromCheats() {
  const int32_t cheats = Settings_Word(kSettingCheats);
  // The bits 0x40 and 0x80 alone do not bring up the Cheats entry: a word of 0x40 leaves it
  // hidden, while 0x41 shows it.
  OptionItems[6].flags = (cheats & ~0xC0) ? kItemInLevel : 0;
  CheatItems[0] = MenuItem{kItemLabel | kItemInLevel, MenuItem_DrawText, 301, 0, nullptr, 0, 0, 0, 0};
  uint32_t first = 0;
  for (int k = 0; k < 8; ++k) {
    const CheatEntry& e = kCheatEntries[k];
    const bool shown = (cheats & e.bit) != 0;
    // Entries without their bit keep their place but lose their flags, so item k + 1 always
    // belongs to cheat entry k.
    CheatItems[k + 1] = MenuItem{shown ? kItemInLevel : 0u, e.draw, e.text, 0, e.action, e.a, 0, 0, 0};
    // Item 0 is the heading, so 0 can stand for "none found yet". With a word of 0x06 the first
    // entry is hidden and the second shown, which makes 2 the initial selection.
    if (shown && !first) first = static_cast<uint32_t>(k + 1);
  }
  CheatItems[9] = MenuItem{0, nullptr, 0, 0, nullptr, 0, 0, 0, 0};
  CheatGroups[0] = MenuGroup{1, 1, 1, 50, 100, 900, 100, 70, 0};
  CheatGroups[1] = MenuGroup{2, 9, 9, 80, 200, 900, 800, 70, 0};
  CheatGroups[2] = MenuGroup{};
  CheatDesc.initialSelection = first ? first : 1;
}

// ---------------------------------------------------------------------------
// The viewers

class ViewerMenu : public Menu {
 public:
  ViewerMenu(const MenuDesc* desc, PlayerPanels* panels, int32_t id) : Menu(desc), panels(panels), id(id) {}
  // Ends the held mode requested when the viewer was opened. It sits in the destructor so that it
  // applies however the viewer goes away.
  ~ViewerMenu() override { Request(kModeRunning); }
  PlayerPanels* panels;
  int32_t id;
  char line[160] = {};
};

// The item's record; an id past the tables counts as hidden.
ItemInfo InfoOf(uint32_t id) {
  const ItemInfo* info = Item_GetInfo(id);
  return info ? *info : ItemInfo{0, 0, kItemHiddenFromViewer};
}

// ShowAllItems lifts only the requirement that the item was introduced. Items flagged as hidden,
// and ids without a record, stay out of the viewer either way.
bool Viewable(const PlayerPanels* panels, int32_t id) {
  const bool known = ShowAllItems || (panels && panels->saidOnce.Contains(static_cast<uint32_t>(id)));
  return known && !(InfoOf(static_cast<uint32_t>(id)).flags & kItemHiddenFromViewer);
}

// Steps through items 1 to 174, skipping those that are not viewable, and then refreshes the two
// menu entries from the new id. Actions other than Up, Down and Select are dropped before they
// reach the base menu.
class ItemViewerMenu final : public ViewerMenu {
 public:
  using ViewerMenu::ViewerMenu;
  void HandleInput(int32_t action, uintptr_t extra) override {
    if (action != kMenuActionUp && action != kMenuActionDown && action != kMenuActionSelect) return;
    if (action == kMenuActionSelect) {
      if (ShowAllItems && panels) {
        // Select hands out the item on view, but only while all items are being shown. Adding it
        // to the set also makes its picture steady, since DrawItemView tests the same set.
        panels->saidOnce.Add(static_cast<uint32_t>(id));
        if (panels->owner) panels->owner->GiveItem(static_cast<uint32_t>(id), 8);
      }
    } else {
      // One lap at most: with no viewable id the id stays.
      int32_t candidate = id;
      for (int32_t step = 0; step < kLastItem; ++step) {
        if (action == kMenuActionUp) {
          --candidate;
          // Wraps below 1, not below 0, so item 0 is never reached: Up from 1 gives 0, which
          // becomes 174.
          if (candidate < 1) candidate += kLastItem;
        } else {
          ++candidate;
          if (candidate > kLastItem) candidate -= kLastItem;
        }
        if (Viewable(panels, candidate)) {
          id = candidate;
          break;
        }
      }
    }
    // An item's name and description are consecutive texts: the heading takes textId here and
    // DrawItemView draws textId + 1.
    items[0].drawA = static_cast<uint32_t>(InfoOf(static_cast<uint32_t>(id)).textId);
    if (itemCount > 1) {
      items[1].drawA = static_cast<uint32_t>(id);
      items[1].appearTime = 0;
    }
    Menu::HandleInput(action, extra);
  }
};

// Steps through hints 0 to 72 and stops only at those the player has seen. The hint it opens with
// is shown without that test.
class HintViewerMenu final : public ViewerMenu {
 public:
  using ViewerMenu::ViewerMenu;
  void HandleInput(int32_t action, uintptr_t extra) override {
    if (action < 0 || action > kMenuActionSelect) return;
    // Up and Left go back; every other accepted action goes forward, Select included.
    const bool back = action == kMenuActionUp || action == kMenuActionLeft;
    // One lap at most: before any hint was seen the id stays.
    int32_t candidate = id;
    // Hint 0 counts here, so a full lap is 73 steps and the last one lands on the starting id
    // again.
    for (int32_t step = 0; step <= kLastHint; ++step) {
      candidate = back ? (candidate == 0 ? kLastHint : candidate - 1) : (candidate == kLastHint ? 0 : candidate + 1);
      if (panels && panels->owner && panels->owner->HasSeenHint(candidate)) {
        id = candidate;
        break;
      }
    }
    if (itemCount > 1) {
      items[1].drawA = static_cast<uint32_t>(id);
      items[1].appearTime = 0;
    }
    Menu::HandleInput(action, extra);
  }
};

void DrawItemView(Menu* menu, uintptr_t, Display* display, Renderer* renderer, ViewRecord* view, TextBox* box,
                  uint32_t a, uintptr_t) {
  auto* viewer = static_cast<ViewerMenu*>(menu);
  const ItemInfo info = InfoOf(a);
  TextBox_Draw(renderer, box, LevelText(info.textId + 1), nullptr);
  if (!info.pictureId || !display || !view || !view->drawList) return;
  const bool introduced = viewer->panels && viewer->panels->saidOnce.Contains(a);
  // The picture of an item not yet introduced is drawn on roughly one call in three, so it
  // flickers. The text above it is drawn every time.
  if (!introduced && (FixMath_Random() % 3) != 0) return;
  int32_t centreX = view->centreX, centreY = view->centreY;
  if (MenuStack* owner = menu->owner) {
    const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
    // The picture is centred across the panel and placed at its top edge. For the side panel at
    // 640 pixels wide this is 725 * 640 / 1024 = 453; multiplying before dividing keeps the
    // precision.
    centreX = (owner->x0 + owner->x1) / 2 * w / 1024;
    centreY = owner->y0 * h / 1024;
  }
  PlayerPanels_DrawItemPicture(display, renderer, *view, a, 3, centreX, centreY, menu->orientation, 50);
}

void DrawHintView(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a, uintptr_t) {
  TextBox_Draw(renderer, box, LevelText(Hint_GetTextId(static_cast<int32_t>(a))), nullptr);
}

MenuItem ItemViewerItems[2] = {{kItemLabel | kItemInLevel, MenuItem_DrawText, 384, 0, nullptr, 0, 0, 0, 0},
                               {kItemInLevel, DrawItemView, 1, 0, nullptr, 0, 0, 0, 0}};
MenuGroup ItemViewerGroups[3] = {{1, 1, 1, 50, 100, 900, 100, 80, 0}, {0x1A, 1, 1, 80, 600, 900, 400, 100, 0}, {}};
MenuDesc ItemViewerDesc{ItemViewerItems, 2, ItemViewerGroups, 1, 0};
MenuItem HintViewerItems[2] = {{kItemLabel | kItemInLevel, MenuItem_DrawText, 363, 0, nullptr, 0, 0, 0, 0},
                               {kItemInLevel, DrawHintView, 37, 0, nullptr, 0, 0, 0, 0}};
MenuGroup HintViewerGroups[3] = {{1, 1, 1, 50, 100, 900, 100, 80, 0}, {0x1A, 1, 1, 80, 300, 900, 600, 100, 0}, {}};
MenuDesc HintViewerDesc{HintViewerItems, 2, HintViewerGroups, 1, 0};

}  // namespace

// Draws an item's model at once, in a view of its own. All the early returns come before any
// shared state is changed; a return added further down would have to restore the view state, the
// clip rectangle and ModelVariant itself.
void PlayerPanels_DrawItemPicture(Display* display, Renderer* renderer, const ViewRecord& view, uint32_t item,
                                  int32_t scaleFactor, int32_t centreX, int32_t centreY, const Matrix& orientation,
                                  int16_t vehicleLift) {
  const ItemInfo* info = Item_GetInfo(item);
  if (!display || !renderer || !info || !info->pictureId || !view.drawList) return;
  const auto* shape = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, info->pictureId));
  if (!shape) return;
  // The distance follows the shape's first 16-bit word, low byte first, so larger models stand
  // further away. With a word of 200 and a factor of 3, d is 1100: the camera's height is 440 and
  // fog starts at 3100, well behind the model.
  const int32_t d = 500 + scaleFactor * static_cast<int16_t>(shape[0] | (shape[1] << 8));
  ViewRecord v = view;
  v.camera.position = {0, d * 4 / 10, 0};
  v.fogStart = d + 2000;
  v.fogEnd = d + 2500;
  v.centreX = centreX;
  v.centreY = centreY;
  // The inset is a view of its own: what the panel has queued so far is
  // drawn first, the picture is drawn at once over it (not sorted into
  // whatever follows), and the view the panel draws in comes back after.
  const ViewState saved = CurrentViewState;
  view.drawList->Flush();
  view.drawList->Reset();
  RenderView_Publish(v);
  CurrentViewState.camera = v.camera;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  int16_t clip[4];
  renderer->GetClipRect(clip);
  // The clip is widened to the whole display, so the picture may extend past the box it belongs
  // to. The previous rectangle is put back at the end.
  renderer->SetClipRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
  const int32_t variant = ModelVariant;
  const bool vehicle = info->pictureId == kItemPictureVehicle;
  if (vehicle) {
    const uint32_t a = item & 0xFFFF;
    // The vehicle items share one picture id and differ only by this variant: item 2 takes 2, 165
    // takes 4, 166 takes 5, 167 takes 3 and any other takes 1.
    ModelVariant = a == 2 ? 2 : a == 165 ? 4 : a == 166 ? 5 : a == 167 ? 3 : 1;
  }
  DefaultValueSource source;
  source.item.placement = {{0, vehicle ? vehicleLift : int16_t{0}, d}, orientation};
  source.item.shape = static_cast<int16_t>(info->pictureId);
  Model_DrawGraphic(v, source.item);
  // The queue is flushed while the inset's view, clip and variant are still in force, and emptied
  // so that nothing of the picture is left for the panel's own drawing.
  view.drawList->Flush();
  view.drawList->Reset();
  ModelVariant = variant;
  renderer->SetClipRect(clip[0], clip[1], clip[2], clip[3]);
  CurrentViewState = saved;
}

// The id goes both into the entry's draw argument and into the viewer. The two must agree, since
// drawing uses the first and stepping starts from the second.
Menu* ItemViewerMenu_Create(PlayerPanels* panels, int32_t id) {
  ItemViewerItems[1].drawA = static_cast<uint32_t>(id);
  return new (std::nothrow) ItemViewerMenu(&ItemViewerDesc, panels, id);
}

Menu* HintViewerMenu_Create(PlayerPanels* panels, int32_t id) {
  HintViewerItems[1].drawA = static_cast<uint32_t>(id);
  return new (std::nothrow) HintViewerMenu(&HintViewerDesc, panels, id);
}

// Returns -1 for null and for a menu that is not a viewer, as the dynamic cast gives null in both
// cases. Valid ids are never negative.
int32_t ViewerMenu_Id(const Menu* menu) {
  const auto* viewer = dynamic_cast<const ViewerMenu*>(menu);
  return viewer ? viewer->id : -1;
}

// ---------------------------------------------------------------------------
// The level select

int32_t Level_GetStage(uint32_t level) {
  // The campaign's order, each level with its stage.
  static constexpr uint8_t kStages[25] = {1,  1,  1,  10, 3,  4, 5,  7, 6,  8,  9,  12, 13,
                                          14, 17, 16, 18, 10, 1, 19, 2, 10, 10, 11, 15};
  // A level past the table counts as stage 1, so the result is always from 1 to 19 and fits the 19
  // groups in PlayerPanels_SelectLevel.
  return level < 25 ? kStages[level] : 1;
}

// Brings the player to the state expected at a level by granting every item group up to its stage,
// then reports the level as completed and closes the menu. Level 20 is stage 2, so it grants
// groups 0 and 1. The panels pointer must not be null; a missing player only skips the grants.
void PlayerPanels_SelectLevel(PlayerPanels* panels, uint32_t level) {
  static constexpr uint8_t kGroupItems[19][6] = {{2, 3, 37},
                                                 {168, 17, 132},
                                                 {155, 133},
                                                 {31, 24},
                                                 {18, 23, 25},
                                                 {19, 171, 32},
                                                 {165, 20, 43, 173, 34},
                                                 {170},
                                                 {167, 172, 169, 160, 33, 40},
                                                 {109, 110, 156, 150, 36},
                                                 {161, 163, 152, 66, 166},
                                                 {},
                                                 {61, 20, 149, 54, 130},
                                                 {48},
                                                 {49},
                                                 {113},
                                                 {},
                                                 {164},
                                                 {157, 156, 53}};
  static constexpr int32_t kIncrements[19] = {77, 52, 22, 23, 42, 26, 5, 25, 17, 0, 59, 0, 55, 28, 25, 16, 15, 15, 36};
  // While this is set ShowText drops its text, so the many items granted below neither fill the
  // message box nor replace the text kept for replay.
  panels->boxesHidden = 1;
  const int32_t stage = Level_GetStage(level);
  PlayerController* player = panels->owner;
  int32_t sum = 0;
  for (int32_t g = 0; g < stage && g < 19; ++g) {
    for (uint8_t id : kGroupItems[g]) {
      // Short rows are padded with zeros, so 0 ends a row and item 0 cannot be granted from this
      // table.
      if (!id) break;
      panels->saidOnce.Add(id);
      if (player) player->GiveItem(id, 8);
    }
    // The sum is later shared over seven supply levels. Stage 2 gives 77 + 52 = 129, or 18 each;
    // stage 19 gives 538, or 76 each, still below the cap of 100.
    sum += kIncrements[g];
  }
  if (player) {
    // The supply levels are the first seven option bytes.
    for (int k = 0; k < 7; ++k) player->options[k] = static_cast<int8_t>(std::min(sum / 7, 100));
    // The vehicle's free places are filled with Creature 2s made beside it;
    // without a vehicle there is nothing to fill.
    DynamicObject* own = GameObject_FromHandle(player->vehicle);
    if (PlayerVehicle* vehicle = own ? own->AsPlayerVehicle() : nullptr) {
      while (vehicle->heldObjects.CountFree() > 0) {
        const int16_t at[3] = {static_cast<int16_t>(vehicle->position.x + 512), vehicle->position.y,
                               static_cast<int16_t>(vehicle->position.z + 512)};
        GameObject* made = ObjectFactory_Create(2, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
        DynamicObject* object = made ? made->AsDynamic() : nullptr;
        // Without this exit the loop would never end when an object cannot be made or the vehicle
        // refuses it, because the count of free places would no longer fall.
        if (!object || !vehicle->CollectObject(object)) break;
      }
    }
    for (uint32_t id : {14u, 15u, 16u}) player->GiveItem(id, 20);
  }
  panels->boxesHidden = 0;
  World_Services.completeLevel(level, 1, nullptr);
  panels->CloseMenu();
}

// ---------------------------------------------------------------------------
// PlayerPanels

PlayerPanels::PlayerPanels(PlayerController* owner) : owner(owner) {
  // The items every player starts out knowing are taken in quietly; from
  // then on the set is the panels' own, and each item new to it shows its
  // message once (picked up, taught by a worker, seen at a station).
  for (uint32_t id : {1u, 72u, 4u, 131u, 5u, 6u, 118u, 13u, 10u, 122u, 124u, 78u}) saidOnce.Add(id);
  saidOnce.owner = this;
}

PlayerPanels::~PlayerPanels() { CloseAll(); }

// Takes over the menu passed in: it is pushed onto the panel, or deleted when no panel could be
// allocated. Callers must not use the pointer for deletion afterwards.
void PlayerPanels::OpenPanel(int32_t kind, int32_t choice, Menu* menu) {
  if (kind == kPanelMenu) {
    if (!menuPanel) {
      menuPanel = new (std::nothrow) MenuPanel(choice);
      if (!menuPanel) {
        delete menu;
        return;
      }
    } else {
      menuPanel->SetRectangle(choice);
      menuPanel->SlideIn();
    }
    menuPanel->Push(menu);
    return;
  }
  // A reference to the member pointer, so the allocation below is stored straight into hintBox or
  // messageBox.
  TextPanel*& panel = kind == kPanelHint ? hintBox : messageBox;
  if (!panel) {
    panel =
        new (std::nothrow) TextPanel(kind == kPanelHint ? kPanelHintKind : kPanelMessageKind, NetSessionActive != 0);
    if (!panel) {
      delete menu;
      return;
    }
  }
  panel->Push(menu ? menu : panel->MakeMenu());
}

void PlayerPanels::ShowText(const char* text, bool hint) {
  // Text that arrives while the boxes are hidden is lost entirely: it is not shown later and
  // cannot be replayed.
  if (boxesHidden || !text) return;
  if (!replaying) {
    lastText = text;
    lastKind = hint ? 1 : 0;
  }
  if (hint) {
    if (!hintBox) OpenPanel(kPanelHint, 0, nullptr);
    if (hintBox) hintBox->SetText(text);
    // Only a running level pauses for its hint: one shown while another
    // page is made (the results' hint) would bring the level screen back
    // over the stopped level. Its box shows in the next level.
    const int32_t mode = FlowMode();
    if (Settings_Word(kSettingPauseOnHints) == 1 && !Menu_Hooks.attractMode() &&
        (mode == kModeRunning || mode == kModeHeld))
      Request(kModeHeld);
  } else {
    if (!messageBox) OpenPanel(kPanelMessage, 0, nullptr);
    if (messageBox) messageBox->SetText(text);
  }
}

void PlayerPanels::ReplayText() {
  if (lastText.empty()) return;
  // Keeps ShowText from recording the replayed text as if it were new. It has to be cleared again
  // afterwards, or later texts would not be remembered.
  replaying = 1;
  const std::string text = lastText;
  ShowText(text.c_str(), lastKind != 0);
  replaying = 0;
}

void PlayerPanels::OpenMenu(int32_t choice, Menu* menu) {
  menuOpen = 1;
  OpenPanel(kPanelMenu, choice, menu);
  if (owner)
    if (DynamicObject* object = owner->GetCurrentObject()) object->Broadcast(768, 6, 0);
}

// Only starts the slide. The panel stays alive and is still drawn until Update finds it finished
// and deletes it, so menuPanel can be non-null while menuOpen is 0.
void PlayerPanels::CloseMenu() {
  menuOpen = 0;
  if (menuPanel) menuPanel->SlideOut();
}

// Removing the last menu also closes the panel, so it does not stay open with nothing in it.
void PlayerPanels::PopMenu() {
  if (!menuPanel) return;
  menuPanel->Pop(1);
  if (menuPanel->Depth() == 0) CloseMenu();
}

void PlayerPanels::TogglePauseMenu(int32_t choice) {
  if (menuOpen) {
    menuOpen = 0;
    if (menuPanel) menuPanel->SlideOut();
    return;
  }
  BuildMenusFromCheats();
  OpenMenu(choice, new (std::nothrow) Menu(&OptionDesc));
}

// Returns 0 only in the step in which the menu panel finishes and is deleted; with no menu panel
// it returns 1. With hintOnly set the message box stands still, and the hint box advances only in
// the held mode.
int32_t PlayerPanels::Update(int32_t dt, int32_t hintOnly) {
  // A negative step is raised to 0 first, because converted to unsigned it would become huge and
  // end every timer at once.
  const auto step = static_cast<uint32_t>(std::max(dt, 0));
  int32_t result = 1;
  if (menuPanel && !menuPanel->Update(step)) {
    delete menuPanel;
    menuPanel = nullptr;
    menuOpen = 0;
    result = 0;
  }
  if (!hintOnly && messageBox) {
    if (boxesHidden) messageBox->SlideOut();
    if (!messageBox->Update(step)) {
      delete messageBox;
      messageBox = nullptr;
    }
  }
  const bool held = FlowMode() == kModeHeld;
  if (hintBox && (!hintOnly || held)) {
    if (boxesHidden) hintBox->SlideOut();
    if (!hintBox->Update(step)) {
      delete hintBox;
      hintBox = nullptr;
      // The level resumes once the hint box has gone completely, not when it starts to slide out.
      if (held) Request(kModeRunning);
    }
  }
  return result;
}

void PlayerPanels::Draw(Display* display, const ViewRecord* cameraView) {
  const auto self = reinterpret_cast<uintptr_t>(this);
  // The menu is drawn before the text boxes, so they lie over it. Hiding the boxes does not hide
  // the menu.
  if (menuPanel) menuPanel->Draw(display, cameraView, self);
  if (boxesHidden) return;
  if (messageBox) messageBox->Draw(display, cameraView, self);
  if (hintBox) hintBox->Draw(display, cameraView, self);
}

void PlayerPanels::HandleInput(int32_t action, uintptr_t extra) {
  bool consumed = false;
  if (action == kMenuActionSelect) {
    const int32_t mode = FlowMode();
    if (mode == kModeHeld) Request(kModeRunning);
    if (mode != kModePaused && hintBox) {
      // Leaves the line so little time that the next non-zero step expires it through the usual
      // path in TextPanel::Update. One Select therefore dismisses one line, and a further line
      // comes up with its own time.
      hintBox->displayTime = 1;
      consumed = true;
    }
  }
  // A Select spent on the hint box stops here, so it does not also trigger the menu entry behind
  // it. A panel that is sliding out gets no input either, as menuOpen is already 0.
  if (!menuOpen || consumed || !menuPanel) return;
  if (action == kMenuActionUp || action == kMenuActionDown)
    Game_PlayFrontEndSound(2);
  else if (action == kMenuActionLeft || action == kMenuActionRight)
    Game_PlayFrontEndSound(3);
  else if (action == kMenuActionSelect)
    Game_PlayFrontEndSound(5);
  menuPanel->HandleInput(action, extra);
}

namespace {
// One stamp for every player's notice (GameClock ticks).
constinit uint32_t FullNoticeTick = 0;
constinit bool FullNoticeShown = false;
}  // namespace

void PlayerPanels::NotifyFull() {
  if (NetSessionActive) return;
  const uint32_t now = GameClock.ticks;
  // Allows one notice per 150 ticks. The unsigned difference stays right when the counter wraps:
  // from 0xFFFFFFF0 to 10 it is 26. The separate flag lets the first notice through even when the
  // clock is still below 150.
  if (FullNoticeShown && now - FullNoticeTick < 150) return;
  FullNoticeShown = true;
  FullNoticeTick = now;
  ShowText(LevelText(772), false);
}

// Removes everything at once, without sliding out. The pointers are nulled so that a later call,
// such as the destructor's, finds nothing left to delete, and clearing the last text leaves
// ReplayText with nothing to show.
void PlayerPanels::CloseAll() {
  lastText.clear();
  delete messageBox;
  delete hintBox;
  delete menuPanel;
  messageBox = hintBox = nullptr;
  menuPanel = nullptr;
  menuOpen = 0;
}
