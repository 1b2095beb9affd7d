/*
 * Runs a stack of menus whose items are drawn and activated through callbacks. MenuStack slides
 * its frame in, animates and draws the top menu once the slide is complete, and passes input to
 * it. Menu::Draw measures how many rows each drawn item took, and the scrolling code relies on
 * those counts, so scrolling follows what was last on screen. Moving the selection gives a group a
 * scroll offset that Menu::Animate brings back to 0. Items and groups belong to the description
 * and are changed in place; the stack owns the menus.
 */
#include "game/base/Menu.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/base/DrawContext.h"
#include "game/base/InsetView.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/font/Font.h"

// Pulse start, normal and pulse end; the last also colours highlighted items.
uint32_t MenuColours[3] = {0, 0, 0};
Matrix MenuPreviewMatrix = IdentityMatrix;

namespace {

constexpr int32_t kShadowShade = 7;

void GuiPop() { ForceFeedback_Play(kGuiPopEffect, kForceFeedbackDefaultIterations); }

// Rows an item counts for: what it took when last drawn, one before that.
int32_t RowsOf(const MenuItem& item) { return item.rows ? item.rows : 1; }

// Menu coordinates are in 1024ths of the stack's rectangle: 512 in a width of 640 gives 320.
int32_t Scale(int32_t v, int32_t size) { return static_cast<int32_t>(static_cast<int64_t>(v) * size / 1024); }

}  // namespace

void Menu_SetColours(uint32_t pulseStart, uint32_t normal, uint32_t pulseEnd) {
  MenuColours[0] = pulseStart;
  MenuColours[1] = normal;
  MenuColours[2] = pulseEnd;
}

// These defaults do nothing, so the hooks can be called before they are replaced.
constinit MenuHooks Menu_Hooks{
    +[]() -> int32_t { return -1; },
    +[](int32_t) {},
    +[]() { return false; },
    +[]() { return false; },
};

// An item is shown and can be selected only if its flags share a bit with this mask: bit 0 while a
// level runs, bit 2 otherwise.
uint32_t Menu_VisibilityMask() { return Menu_Hooks.levelRunning() ? 1u : 4u; }

uint32_t Menu_PulseColour(uint32_t time) {
  // The pulse rises for 400 ms and then jumps back to the start. A channel going from 40 to 240 is
  // at 40 + 200 * 100 / 400 = 90 after 100 ms.
  const int32_t t = static_cast<int32_t>(time % 400);
  uint32_t out = 0;
  for (int b = 0; b < 3; ++b) {
    const int32_t start = static_cast<int32_t>((MenuColours[0] >> (8 * b)) & 0xFF);
    const int32_t end = static_cast<int32_t>((MenuColours[2] >> (8 * b)) & 0xFF);
    out |= static_cast<uint32_t>((start + (end - start) * t / 400) & 0xFF) << (8 * b);
  }
  return out;
}

// ---------------------------------------------------------------------------

Menu::Menu(const MenuDesc* desc) : orientation(IdentityMatrix) {
  // The arrays are referred to, not copied, so they must outlive the menu, and two menus made from
  // one description share their row counts and scroll offsets.
  if (desc) {
    items = desc->items;
    itemCount = items ? desc->itemCount : 0;
    groups = desc->groups;
    selected = static_cast<int32_t>(desc->initialSelection);
    flags = desc->flags;
  }
  if (groups) {
    // A group with flags 0 ends the list, here and in the other loops over groups.
    for (MenuGroup* g = groups; g->flags != 0; ++g) g->scrollOffset = 0;
  }
  Layout();
}

Menu::~Menu() = default;

// Restarts the pulse and the items' appearance; MenuStack::Pop calls it for the menu that becomes
// visible again.
void Menu::Layout() {
  time = 0;
  for (uint32_t i = 0; i < itemCount; ++i) items[i].appearTime = 0;
}

MenuGroup* Menu::GroupOf(int32_t item, int32_t* first) const {
  // Groups take consecutive runs of the items, so the start is a running sum: with groups of 3 and
  // 5, item 4 is in the second and first becomes 3. An item beyond the last group has none.
  if (!groups || item < 0) return nullptr;
  int32_t start = 0;
  for (MenuGroup* g = groups; g->flags != 0; ++g) {
    if (item < start + g->itemCount) {
      if (first) *first = start;
      return g;
    }
    start += g->itemCount;
  }
  return nullptr;
}

bool Menu::Selectable(int32_t item, uint32_t mask) const {
  if (item < 0 || item >= static_cast<int32_t>(itemCount)) return false;
  return (items[item].flags & mask) != 0 && (items[item].flags & kItemLabel) == 0;
}

// The items of a group that exist: a last group may state more.
namespace {
// With 8 items, a group that starts at 5 and states 10 has 3.
int32_t GroupSize(const MenuGroup* g, int32_t first, uint32_t itemCount) {
  return std::max(0, std::min<int32_t>(g->itemCount, static_cast<int32_t>(itemCount) - first));
}
}  // namespace

// Counts back from the group's end until the window is full, giving the scroll that shows the last
// items. Six one-row items in a window of 4 give 2; if the last item takes two rows, the result is
// 3.
int32_t Menu::FillStart(const MenuGroup* g, int32_t first) const {
  const int32_t size = GroupSize(g, first, itemCount);
  int32_t rows = 0, start = size;
  while (start > 0 && rows < g->visibleRows) rows += RowsOf(items[first + --start]);
  return std::max(0, start);
}

void Menu::ScrollTo(MenuGroup* g, int32_t first, int32_t newScroll) {
  // Compared with the menu's one scroll value, which belongs to the selected group, so the caller
  // must have set it for this group before.
  if (!g || newScroll == scroll) return;
  const int32_t count = static_cast<int32_t>(itemCount);
  // Indices wrap over the whole menu, because the window of a wrapping group can reach past either
  // end.
  auto at = [&](int32_t i) -> MenuItem& { return items[((i % count) + count) % count]; };
  int32_t offset = g->scrollOffset;
  if (newScroll > scroll) {
    for (int32_t k = 0; k < newScroll - scroll; ++k) {
      MenuItem& leaving = at(first + newScroll - 1 - k);
      // One row is 200 units of offset. The offset delays the visible movement: the list starts
      // out where it was and slides into place as Animate shrinks the value. Items at both edges
      // have their appearance restarted.
      offset += RowsOf(leaving) * 200;
      leaving.appearTime = 0;
      at(first + newScroll + g->visibleRows - 1 - k).appearTime = 0;
    }
  } else {
    for (int32_t k = 0; k < scroll - newScroll; ++k) {
      MenuItem& entering = at(first + newScroll + k);
      offset -= RowsOf(entering) * 200;
      entering.appearTime = 0;
      at(first + newScroll + k + g->visibleRows).appearTime = 0;
    }
  }
  // Repeated moves before the slide ends add up, so the sum is limited to what the 16-bit field
  // holds.
  g->scrollOffset = static_cast<int16_t>(std::clamp(offset, -32768, 32767));
  scroll = newScroll;
}

void Menu::MoveUp(uint32_t mask) {
  int32_t first = 0;
  // The search steps back over hidden items and labels. In a group that wraps it stays inside the
  // group; otherwise it runs on into the group before.
  MenuGroup* g = GroupOf(selected, &first);
  const bool wraps = g && (g->flags & kGroupWrap);
  const int32_t size = g ? GroupSize(g, first, itemCount) : 0;
  int32_t s = selected;
  bool wrapped = false;
  for (int32_t steps = 0;; ++steps) {
    // A wrapping group whose items are all hidden or labels: each item is
    // visited once, then the old selection stays.
    if (wraps && steps >= size) return;
    --s;
    if (s < first && wraps) {
      s += size;
      wrapped = true;
    }
    if (s < 0 || Selectable(s, mask)) break;
  }
  // Nothing selectable lies above, so the selection and the scroll stay as they are.
  if (s < 0) return;
  selected = s;
  int32_t first2 = 0;
  MenuGroup* g2 = GroupOf(s, &first2);
  // In these groups the window follows the selection itself. A wrap sets the scroll directly, as
  // sliding through the whole list would be wrong for a single step.
  if (g2 && (g2->flags & (kGroupSelectionLed | kGroupCircular))) {
    if (wrapped) {
      scroll = s - first2;
    } else {
      ScrollTo(g2, first2, s - first2);
    }
  } else if (g2) {
    // The scroll value still belongs to the group being left, so it first becomes this group's
    // last full window, the one Draw already shows for a group above the selection.
    if (g2 != g) scroll = FillStart(g2, first2);
    int32_t newScroll = scroll;
    // Keeps one item in view above the selection: with scroll 5, moving to item 5 of the group
    // gives 4.
    if (s <= first2 + newScroll) newScroll = std::max(0, s - first2 - 1);
    ScrollTo(g2, first2, newScroll);
  }
  GuiPop();
}

void Menu::MoveDown(uint32_t mask) {
  int32_t first = 0;
  MenuGroup* g = GroupOf(selected, &first);
  const bool wraps = g && (g->flags & kGroupWrap);
  const int32_t size = g ? GroupSize(g, first, itemCount) : 0;
  const int32_t count = static_cast<int32_t>(itemCount);
  int32_t s = selected;
  // Counts the items stepped over, hidden ones included, so that the scroll can move by the same
  // amount.
  int32_t n = 0;
  for (;;) {
    if (wraps && n >= size) return;
    ++s;
    ++n;
    if (wraps && s >= first + size) s = first;
    if (s >= count || Selectable(s, mask)) break;
  }
  if (s >= count) return;
  selected = s;
  int32_t first2 = 0;
  MenuGroup* g2 = GroupOf(s, &first2);
  if (!g2) {
    GuiPop();
    return;
  }
  // Reached on entering a group from above or by wrapping to its start: the window goes to the top
  // without a slide.
  if (s == first2) {
    scroll = 0;
    GuiPop();
    return;
  }
  if (g2->flags & (kGroupSelectionLed | kGroupCircular)) {
    ScrollTo(g2, first2, s - first2);
    return;
  }
  const int32_t size2 = GroupSize(g2, first2, itemCount);
  int32_t total = 0, above = 0;
  // Adds up the rows in the window and those above the selection. An item of several rows at or
  // below the selection adds one more scroll step.
  for (int32_t i = first2 + scroll; i < first2 + scroll + g2->visibleRows && i < first2 + size2; ++i) {
    total += RowsOf(items[i]);
    if (i < s) {
      above += RowsOf(items[i]);
    } else if (items[i].rows > 1) {
      ++n;
    }
  }
  // Scrolls once the selection reaches the last row, so that the next item shows below it. With 4
  // rows of single items and scroll 0, moving to item 3 finds 3 rows above and 4 in all, and
  // scrolls to 1. The group's last item needs no such room.
  if (n > 0 && s != first2 + size2 - 1 && above >= g2->visibleRows - 1 && total >= g2->visibleRows) {
    ScrollTo(g2, first2, scroll + n);
  }
  GuiPop();
}

void Menu::HandleInput(int32_t action, uintptr_t extra) {
  if (itemCount == 0) return;
  const uint32_t mask = Menu_VisibilityMask();
  if (flags & kMenuHorizontal) {
    // The first four action codes index this table, which exchanges the two directions of movement
    // in a horizontal menu.
    static constexpr int32_t kRemap[4] = {kMenuActionLeft, kMenuActionRight, kMenuActionUp, kMenuActionDown};
    if (action >= 0 && action < 4) action = kRemap[action];
  }
  if (action < 0 || action > 7) return;
  switch (action) {
    case kMenuActionLast:
      selected = static_cast<int32_t>(itemCount) - 1;
      scroll = 0;
      return;
    case kMenuActionUp:
      // busy holds back the movement of the selection only; other actions still reach the item.
      if (!busy) MoveUp(mask);
      return;
    case kMenuActionDown:
      if (!busy) MoveDown(mask);
      return;
    default: {
      if (selected >= 0 && selected < static_cast<int32_t>(itemCount)) {
        const MenuItem& item = items[selected];
        // The action may delete this menu, as MenuItem_Back does through Pop, so no member may be
        // used after the call. It receives the other action codes too and must pick out its own.
        if (item.action) item.action(this, extra, action, item.actionA, item.actionB);
      }
      GuiPop();
      return;
    }
  }
}

void Menu::Animate(uint32_t dt) {
  const uint32_t ms = dt / 1000;
  time += ms;
  if (groups) {
    for (MenuGroup* g = groups; g->flags != 0; ++g) {
      const int32_t offset = g->scrollOffset;
      if (offset == 0) continue;
      const int64_t k = offset * 5 / 4;
      // floor(dt * 8192 * k / 2^31); arithmetic shift floors.
      int64_t step = (static_cast<int64_t>(dt) * 8192 * k) >> 31;
      if (offset > 0) {
        // A step of at least 1 makes the offset reach 0, and a step no larger than the offset
        // keeps it from passing 0.
        step = std::clamp<int64_t>(step, 1, offset);
      } else {
        step = std::clamp<int64_t>(step, offset, -1);
      }
      g->scrollOffset = static_cast<int16_t>(offset - step);
    }
  }
  for (uint32_t i = 0; i < itemCount; ++i) {
    // Stops at the top value, since wrapping would start the item's appearance again.
    items[i].appearTime = static_cast<uint16_t>(std::min<uint32_t>(items[i].appearTime + ms, 65535));
  }
  // With 65536 units to the turn, the previews go round once in about 6.55 seconds.
  orientation.RotateY(static_cast<int32_t>(dt / 100));
}

void Menu::Draw(Display* display, Renderer* renderer, ViewRecord* view, uintptr_t extra) {
  if (!display || !renderer || !owner || !groups) return;
  const int32_t W = static_cast<int32_t>(display->GetWidth());
  const int32_t H = static_cast<int32_t>(display->GetHeight());
  const int32_t X0 = owner->x0 * W / 1024, Y0 = owner->y0 * H / 1024;
  const int32_t RW = (owner->x1 - owner->x0) * W / 1024, RH = (owner->y1 - owner->y0) * H / 1024;
  // Copied to the global so that item callbacks can turn their preview models by it.
  MenuPreviewMatrix = orientation;
  const uint32_t mask = Menu_VisibilityMask();
  int16_t savedClip[4];
  // Groups narrow the clip rectangle, so the caller's is kept as the outer limit and restored at
  // the end.
  renderer->GetClipRect(savedClip);
  const int32_t count = static_cast<int32_t>(itemCount);

  int32_t first = 0;
  // first advances in the loop header, so a group skipped with continue still moves the next one
  // to its proper items.
  for (MenuGroup* g = groups; g->flags != 0; first += g->itemCount, ++g) {
    if (first >= count) break;
    const int32_t size = GroupSize(g, first, itemCount);
    const bool wraps = (g->flags & kGroupWrap) != 0;
    const bool circular = (g->flags & kGroupCircular) != 0;
    int32_t shown = 0;
    for (int32_t i = first; i < first + size; ++i) shown += (items[i].flags & mask) != 0;
    // a. The window start.
    int32_t T = 0;
    // A group that fits starts at its first item. Otherwise the group with the selection uses the
    // scroll, one below the selection shows its start, and one above it shows its end.
    if ((g->flags & kGroupSelectionLed) || shown > g->visibleRows) {
      if (selected < first) {
        T = 0;
      } else if (selected < first + g->itemCount) {
        T = scroll;
      } else if (g->flags & kGroupSelectionLed) {
        T = size - 1;
      } else {
        T = FillStart(g, first);
      }
    }
    const int32_t rowHeight = g->rowHeight;
    // b. The clip rectangle.
    const int32_t gx = Scale(g->x, RW), gw = Scale(g->width, RW);
    if (!circular) {
      const int32_t cx = X0 + gx - ((g->flags & kGroupCentred) ? gw / 2 : 0);
      const int32_t cy = Y0 + Scale(g->y - rowHeight, RH);
      const int32_t ch = Scale(g->height, RH);
      // The group's rectangle, whose top lies one row above y, is cut to the caller's clip
      // rectangle so that a menu cannot draw outside it.
      const int32_t left = std::max(cx, int32_t(savedClip[0])), top = std::max(cy, int32_t(savedClip[1]));
      const int32_t right = std::min(cx + gw, int32_t(savedClip[2])), bottom = std::min(cy + ch, int32_t(savedClip[3]));
      // A group that lies wholly outside the drawing area draws nothing.
      if (left >= right || top >= bottom) continue;
      renderer->SetClipRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                            static_cast<int16_t>(bottom));
    } else {
      renderer->SetClipRect(savedClip[0], savedClip[1], savedClip[2], savedClip[3]);
    }
    // c. The cursor and the rows to draw.
    const int32_t offset = g->scrollOffset;
    // An offset of 200 moves the list by one row: with a row height of 40, an offset of 100 draws
    // it 20 lower.
    int32_t cursor = g->y + rowHeight * offset / 200;
    int32_t rowsToDraw = g->visibleRows;
    int32_t start = T;
    int32_t itemsToDraw = size;
    // During a slide one more item is partly visible. After scrolling down it is the item just
    // left, so drawing starts there and the cursor goes back by its rows: at offset 200 a one-row
    // item appears exactly where it was.
    if (!circular && offset != 0) {
      ++rowsToDraw;
      ++itemsToDraw;
      if (offset > 0) {
        start = T == 0 ? size - 1 : T - 1;
        cursor -= RowsOf(items[first + start]) * rowHeight;
      }
    }
    // d. The items.
    int32_t drawnRows = 0, drawnItems = 0;
    int32_t index = start;
    // Hidden items use up a visit but no row, and the limit on visits ends the loop even when all
    // of a wrapping group is hidden.
    for (int32_t visited = 0; visited < size + 1 && drawnRows < rowsToDraw && drawnItems < itemsToDraw; ++visited) {
      if (index >= size) {
        if (!wraps && !(offset > 0 && visited == 0)) break;
        index %= std::max(size, 1);
      }
      const int32_t i = first + index;
      ++index;
      if (i >= count) break;
      MenuItem& item = items[i];
      if ((item.flags & mask) == 0) continue;
      TextBox box{};
      if (i == selected && !(item.flags & kItemPlain)) box.flags |= kBoxSelected;
      if (g->flags & kGroupNoShadow) box.flags |= kBoxNoShadow;
      if (g->flags & kGroupCentred) box.flags |= kBoxCentred;
      if (circular) box.flags |= kBoxCircular;
      if ((g->flags & kGroupAppear) && offset != 0) {
        // Marks the additional row at the edge that is sliding out. ScrollTo has set its
        // appearTime to 0, and without this flag its text would be revealed again while it leaves.
        const bool entering = (offset > 0 && drawnItems == 0) || (offset < 0 && drawnRows >= g->visibleRows);
        if (entering) box.flags |= kBoxNoReveal;
      }
      if (item.flags & kItemPlain) {
        box.colour = MenuColours[1];
      } else if ((item.flags & kItemLabel) && (item.flags & kItemHighlight)) {
        box.colour = MenuColours[2];
      } else if (i == selected) {
        box.colour = Menu_PulseColour(time);
      } else if (item.flags & kItemHighlight) {
        box.colour = MenuColours[2];
      } else {
        box.colour = MenuColours[1];
      }
      if (g->flags & kGroupAppear) {
        // Reaches its limit after 656 ms. The limit also keeps it apart from 0xFFFF, which tells
        // TextBox_Draw that nothing is to be revealed.
        box.fade = static_cast<uint16_t>(std::min<uint32_t>(item.appearTime * 50u, 32767u));
        box.time = item.appearTime;
      } else {
        box.fade = 0xFFFF;
        box.time = time;
      }
      box.width = static_cast<int16_t>(gw);
      box.height = static_cast<int16_t>(Scale(g->height, RH));
      if (circular) {
        // The angle for one unit of offset, where an item is 200 units: with 8 items it is 40, so
        // neighbours stand 8000 apart on the ring.
        const int32_t per = 65535 / std::max<int32_t>(g->itemCount * 200, 1);
        // The selected item comes to angle 0, the top of the ring, once the offset is 0; labels
        // stay there.
        const int32_t a = (item.flags & kItemLabel) ? 0 : (offset + (i - selected) * 200) * per;
        const int32_t radius = Scale(rowHeight, RH);
        box.x = static_cast<int16_t>(X0 + gx + SineTable_Lookup(a) * radius / 32768);
        // A quarter turn added to the angle gives the cosine; the ring is one and a half times as
        // high as its radius.
        box.y = static_cast<int16_t>(Y0 + Scale(g->y, RH) - SineTable_Lookup(a + 0x4000) * radius * 3 / 2 / 32768);
        if (view) {
          view->centreX = X0 + gx;
          view->centreY = Y0 + Scale(g->y, RH);
        }
      } else {
        box.x = static_cast<int16_t>(X0 + gx);
        box.y = static_cast<int16_t>(Y0 + Scale(cursor, RH));
        if (view) {
          view->centreX = box.x;
          view->centreY = box.y;
        }
      }
      // Published before the callback so that a model the item draws is centred on the item, or on
      // the ring's centre in a circular group.
      if (view) RenderView_PublishProjection(*view);
      const int32_t cursorBefore = cursor;
      if (item.draw) item.draw(this, extra, display, renderer, view, &box, item.drawA, item.drawB);
      int32_t rows = 1;
      if (RH > 0 && rowHeight > 0) {
        // The callback leaves the y of its last line in the box; this turns it back into menu
        // units and rounds to whole rows. With RH 1024, a row height of 40 and a cursor at 100, a
        // box ending at 140 gives 60 / 40 + 1 = 2.
        rows = ((box.y - Y0) * 1024 / RH + rowHeight / 2 - cursorBefore) / rowHeight + 1;
      }
      rows = std::clamp(rows, 1, 255);
      // Kept for the next scroll and the next draw.
      item.rows = static_cast<uint16_t>(rows);
      cursor += rows * rowHeight;
      drawnRows += rows;
      ++drawnItems;
    }
  }
  renderer->SetClipRect(savedClip[0], savedClip[1], savedClip[2], savedClip[3]);
}

// ---------------------------------------------------------------------------

MenuStack::MenuStack(uint32_t rate_, int16_t x0_, int16_t y0_, int16_t x1_, int16_t y1_)
    : rate(rate_), x0(x0_), y0(y0_), x1(x1_), y1(y1_) {}

MenuStack::~MenuStack() { DestroyAll(); }

void MenuStack::DestroyAll() {
  while (Menu* m = head_) {
    // The list moves on before the delete, so head_ never points at a deleted menu.
    head_ = m->next;
    delete m;
  }
}

// The stack takes ownership of the menu. Clearing drawn holds back its animation until it has been
// drawn once.
void MenuStack::Push(Menu* menu) {
  if (!menu) return;
  if (head_) head_->OnCovered();
  menu->next = head_;
  menu->previous = nullptr;
  if (head_) head_->previous = menu;
  head_ = menu;
  menu->owner = this;
  drawn = 0;
}

// A null menu just removes the top one. The menu below is not laid out again, as Pop would do.
void MenuStack::ReplaceTop(Menu* menu) {
  if (Menu* top = head_) {
    top->OnCovered();
    head_ = top->next;
    if (head_) head_->previous = nullptr;
    delete top;
  }
  if (!menu) {
    drawn = 0;
    return;
  }
  menu->next = head_;
  menu->previous = nullptr;
  if (head_) head_->previous = menu;
  head_ = menu;
  menu->owner = this;
  drawn = 0;
}

void MenuStack::Pop(uint32_t count) {
  // Told only to the menu on top; further ones removed by the same call are deleted without it.
  if (head_) head_->OnCovered();
  for (uint32_t i = 0; i < count && head_; ++i) {
    Menu* top = head_;
    head_ = top->next;
    if (head_) head_->previous = nullptr;
    delete top;
  }
  if (head_) head_->Layout();
  drawn = 0;
}

uint32_t MenuStack::Depth() const {
  uint32_t n = 0;
  for (Menu* m = head_; m; m = m->next) ++n;
  return n;
}

int32_t MenuStack::Update(uint32_t dt) {
  // rate is the change in slide for 128 µs: a rate of 16 with dt 16000 gives 2000, so the whole
  // slide takes 33 such updates.
  int64_t step = static_cast<int64_t>(dt / 128) * rate;
  if (!slidingIn) step = -step;
  slide = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(slide) + step, 0, 65535));
  if (slide == 65535) {
    // Waiting for the first draw keeps the items' appearance from running before the menu is seen.
    if (drawn && head_) head_->Animate(dt);
    return 1;
  }
  if (slide > 0) return 1;
  // Sliding out completely deletes all menus, and the result 0 tells the caller that the stack is
  // finished.
  DestroyAll();
  return 0;
}

void MenuStack::Draw(Display* display, const ViewRecord* cameraView, uintptr_t extra) {
  if (!display) return;
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  if (cameraView) {
    view.drawList = cameraView->drawList;
    view.fogColour = cameraView->fogColour;
  }
  view.fogStart = 2048;
  view.fogEnd = 4096;
  View_SetPreviewLight();
  Renderer* renderer = display->GetRenderer();
  // The frame follows the slide at every stage; the menu inside it is drawn only when it is fully
  // in.
  DrawFrame(display, renderer, &view, slide, extra);
  if (slide == 65535 && head_ && renderer) head_->Draw(display, renderer, &view, extra);
  drawn = 1;
}

void MenuStack::HandleInput(int32_t action, uintptr_t extra) {
  if (head_) head_->HandleInput(action, extra);
}

// ---------------------------------------------------------------------------

void MenuItem_SliderText(char out[64], int32_t length, int32_t value) {
  // Keeps one of the 64 bytes for the end. Bars of length 1 or less show just the end piece.
  length = std::min(length, 63);
  if (length <= 1) {
    out[0] = 0x1D;
    out[1] = 0;
    return;
  }
  out[0] = 0x1B;
  for (int32_t i = 1; i < length - 1; ++i) out[i] = 0x1C;
  out[length - 1] = 0x1D;
  // At most the bar's length filled, none for a value below 0.
  const int32_t filled = std::clamp(value, 0, length);
  // Filled cells replace the outline from the left, end pieces included: length 5 and value 2 give
  // 1E 1E 1C 1C 1D.
  for (int32_t i = 0; i < filled; ++i) out[i] = 0x1E;
  out[length] = 0;
}

void MenuItem_DrawText(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a,
                       uintptr_t) {
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a)), nullptr);
}

void MenuItem_DrawTextPair(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a,
                           uintptr_t b) {
  const auto* value = reinterpret_cast<const int32_t*>(b);
  // The value's low 16 bits, read as signed, choose the second text: text 200 with value 2 shows
  // 203, and a missing value counts as 0.
  const int32_t v = value ? static_cast<int16_t>(*value & 0xFFFF) : 0;
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a)), Menu_Text(static_cast<int32_t>(a) + 1 + v));
}

void MenuItem_DrawSlider(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a,
                         uintptr_t b) {
  const auto* value = reinterpret_cast<const int32_t*>(b);
  char bar[64];
  // a packs the bar length in its upper half and the text id in its lower: 0x000A0064 is a bar of
  // 10 beside text 100.
  MenuItem_SliderText(bar, static_cast<int32_t>(a >> 16), value ? *value : 0);
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a & 0xFFFF)), bar);
}

void MenuItem_DrawSliderOrOff(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord* view,
                              TextBox* box, uint32_t a, uintptr_t b) {
  const auto* value = reinterpret_cast<const int32_t*>(b);
  // A value of 0 shows the text after the label's in place of an empty bar.
  if (value && *value == 0) {
    const int32_t id = static_cast<int32_t>(a & 0xFFFF);
    TextBox_Draw(renderer, box, Menu_Text(id), Menu_Text(id + 1));
    return;
  }
  MenuItem_DrawSlider(menu, extra, display, renderer, view, box, a, b);
}

void MenuItem_StepValue(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t b) {
  auto* value = reinterpret_cast<int32_t*>(b);
  if (!value) return;
  const int32_t maximum = static_cast<int32_t>(a);
  // Left and right stop at 0 and at the maximum, while select goes round: with a maximum of 3,
  // selecting at 3 gives 0.
  switch (action) {
    case kMenuActionLeft:
      if (*value > 0) --*value;
      break;
    case kMenuActionRight:
      if (*value < maximum) ++*value;
      break;
    case kMenuActionSelect:
      *value = *value >= maximum ? 0 : *value + 1;
      break;
    default:
      break;
  }
}

void MenuItem_OpenMenu(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t b) {
  if (action != kMenuActionSelect || !menu || !menu->owner) return;
  // A menu that cannot be made pushes nothing.
  Menu* opened = new (std::nothrow) Menu(reinterpret_cast<const MenuDesc*>(b));
  // The stack now owns the new menu, and the current one stays beneath it until a pop.
  if (opened) menu->owner->Push(opened);
}

void MenuItem_Back(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  // This deletes the calling menu, so nothing may use it afterwards.
  if (action == kMenuActionSelect && menu && menu->owner) menu->owner->Pop(1);
}

void MenuItem_SetMode(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  if (action != kMenuActionSelect) return;
  Menu_Hooks.requestMode(static_cast<int32_t>(a));
}

// ---------------------------------------------------------------------------

namespace {

TextLight LightOf(uint32_t colour) {
  return {static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
          static_cast<uint8_t>((colour >> 16) & 0xFF), 0};
}

}  // namespace

void TextBox_Draw(Renderer* renderer, TextBox* box, const char* left, const char* right) {
  const void* fontRecord = Resource_Entry(ResourceTable::Font, 0);
  // Returns with the box unchanged, so Menu::Draw counts such an item as one row.
  if (!renderer || !box || !fontRecord) return;
  TextRecord base{};
  base.font = Font{static_cast<const uint8_t*>(fontRecord)};
  base.wrapWidth = box->width;
  // The glyphs are Graphic records too; the font layer has no inline
  // graphics apart from them, so flag 8 changes nothing here.
  base.glyphGraphic = [](uint32_t entry) { return Game_GetGraphic(static_cast<int16_t>(entry)); };
  // Either an unfaded box or the no-reveal flag shows the text whole at once.
  const bool reveal = box->fade != 0xFFFF && !(box->flags & kBoxNoReveal);
  if (reveal) base.flags |= kTextReveal;
  TextLight shadow = DefaultTextColour;
  if (const void* shade = Resource_Entry(ResourceTable::Shade, kShadowShade)) std::memcpy(&shadow, shade, 3);
  shadow.unused = 0;
  const bool withShadow = !(box->flags & kBoxNoShadow);
  const int32_t startY = box->y;
  int32_t penX = box->x;
  int32_t penY = box->y;

  // Each pass draws from a fresh copy of base because drawing moves the record's pen. The shadow
  // goes first, beneath the text, and only the text's final pen is kept.
  auto drawAt = [&](const char* text, int32_t x, int32_t y, int32_t revealTime) {
    if (withShadow) {
      TextRecord s = base;
      s.text = text;
      s.x = x + 1;
      s.y = y + 1;
      s.colour = shadow;
      s.revealTime = revealTime;
      Font_DrawTextWrapped(*renderer, &s);
    }
    TextRecord r = base;
    r.text = text;
    r.x = x;
    r.y = y;
    r.colour = LightOf(box->colour);
    r.revealTime = revealTime;
    Font_DrawTextWrapped(*renderer, &r);
    penX = r.x;
    penY = r.y;
  };

  if (left) {
    int32_t x = box->x;
    if (box->flags & kBoxCentred) x -= Font_GetTextWidth(left, base.font) / 2;
    drawAt(left, x, startY, static_cast<int32_t>(box->time));
    // A wrapped text ends lower than it began. Storing that line puts the right-hand text beside
    // the last line and lets Menu::Draw count the rows.
    box->y = static_cast<int16_t>(penY);
  }
  if (right) {
    const int32_t width = Font_GetTextWidth(right, base.font);
    // Ends at the box's right edge, and its reveal runs 500 ms behind the left text's.
    drawAt(right, box->x + box->width - width, box->y, static_cast<int32_t>(box->time) - 500);
  }
  box->widthUsed = static_cast<uint32_t>(penX - box->x);
}
