/*
 * Drives menus through their inputs and checks where the selection, the scroll and the slide end
 * up. A test builds its items and groups as local arrays, wraps them in a descriptor and sends
 * actions to a Menu or a MenuStack. The scroll offset lives in the group array rather than in the
 * Menu, so menus over one descriptor share it. Two logs collect side effects: Actions holds what
 * reached an item's routine, and Pops() counts the selection effects and empties their log, so it
 * must be called before a stretch that is to be counted.
 */
#include "game/base/Menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <algorithm>
#include <memory>

#include "platform/Headless.h"
#include "support/FeedbackStick.h"
#include "support/TestSupport.h"

namespace {

constexpr uint32_t kShown = kItemInFrontEnd;

std::vector<int32_t> Actions;
void Record(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t) { Actions.push_back(action); }

// Fields other than the flags and the routine stay zero, the row count included; a test about row
// heights has to set rows itself.
MenuItem Item(uint32_t flags, MenuActionRoutine action = nullptr) {
  return MenuItem{flags, nullptr, 0, 0, action, 0, 0, 0, 0};
}

// The "GuiPop" effects started since the last call.
int Pops() {
  int n = 0;
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  // Lines that do not match are taken from the log too and are lost.
  for (const std::string& line : platform::headless::TakeHapticCalls()) n += line.rfind("start GuiPop/", 0) == 0;
  return n;
}

// A force-feedback stick with the sample effects, so that the effect shows.
class MenuTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    stick = std::make_unique<testsupport::FeedbackStick>(temp.Path());
    ASSERT_TRUE(stick->Opened());
    // Drops whatever opening the stick has logged, so that a test counts from zero.
    Pops();
    Actions.clear();
  }
  void TearDown() override { stick.reset(); }
  std::unique_ptr<testsupport::FeedbackStick> stick;
};

// Down goes 0, 2, 4 and then stays; up goes 4, 2, 0 and then stays. A group without the wrap flag
// stops at its last selectable item in either direction.
TEST_F(MenuTest, LabelsAndHiddenItemsAreSkippedBothWays) {
  // 0 shown, 1 label, 2 shown, 3 only in a level, 4 shown.
  MenuItem items[5] = {Item(kShown), Item(kShown | kItemLabel), Item(kShown), Item(kItemInLevel), Item(kShown)};
  MenuGroup groups[2] = {{kGroupPresent, 5, 5, 0, 0, 100, 100, 10, 0}, {}};
  const MenuDesc desc{items, 5, groups, 0, 0};
  Menu menu(&desc);
  const std::vector<int32_t> down = {2, 4, 4};  // the last stays
  for (int32_t expected : down) {
    menu.HandleInput(kMenuActionDown, 0);
    EXPECT_EQ(menu.selected, expected);
  }
  const std::vector<int32_t> up = {2, 0, 0};
  for (int32_t expected : up) {
    menu.HandleInput(kMenuActionUp, 0);
    EXPECT_EQ(menu.selected, expected);
  }
  // Four moves played the effect; the two at the ends did not.
  EXPECT_EQ(Pops(), 4);
  // Five items in a window of five rows fit at once, so no move may scroll.
  EXPECT_EQ(menu.scroll, 0);
}

TEST_F(MenuTest, AWrappingGroupGoesFromItsLastItemToItsFirstAtOnce) {
  MenuItem items[5] = {Item(kShown), Item(kShown), Item(kShown), Item(kShown), Item(kShown)};
  MenuGroup groups[2] = {{kGroupPresent | kGroupWrap, 5, 3, 0, 0, 100, 100, 10, 0}, {}};
  // The fourth value is the item selected at the start, here the last one.
  const MenuDesc desc{items, 5, groups, 4, 0};
  Menu menu(&desc);
  // Rows 2 to 4 are in the window, as they would be with item 4 selected. The jump to item 0 must
  // bring scroll back to 0 and leave no offset to slide through.
  menu.scroll = 2;
  menu.HandleInput(kMenuActionDown, 0);
  EXPECT_EQ(menu.selected, 0);
  EXPECT_EQ(menu.scroll, 0);
  EXPECT_EQ(groups[0].scrollOffset, 0);
  menu.HandleInput(kMenuActionUp, 0);
  EXPECT_EQ(menu.selected, 4);
}

// The search must end after finding nothing instead of circling for ever. The selection stays on
// item 0 although that item is itself not selectable here, and no effect plays.
TEST_F(MenuTest, AWrappingGroupWithNothingSelectableKeepsItsSelection) {
  MenuItem items[3] = {Item(kItemInLevel), Item(kShown | kItemLabel), Item(kItemInLevel)};
  MenuGroup groups[2] = {{kGroupPresent | kGroupWrap, 3, 3, 0, 0, 100, 100, 10, 0}, {}};
  const MenuDesc desc{items, 3, groups, 0, 0};
  Menu menu(&desc);
  menu.HandleInput(kMenuActionDown, 0);
  menu.HandleInput(kMenuActionUp, 0);
  EXPECT_EQ(menu.selected, 0);
  EXPECT_EQ(Pops(), 0);
}

// In a horizontal menu left and right move the selection, while up and down are handed to the item
// as left and right. Select and key 7 pass unchanged. The first Left is used up by the move and so
// is missing from Actions.
TEST_F(MenuTest, ActionsReachTheRoutineAndAHorizontalMenuTurnsThem) {
  MenuItem items[3] = {Item(kShown, Record), Item(kShown, Record), Item(kShown)};
  MenuGroup groups[2] = {{kGroupPresent, 3, 3, 0, 0, 100, 100, 10, 0}, {}};
  const MenuDesc desc{items, 3, groups, 1, kMenuHorizontal};
  Menu menu(&desc);
  menu.HandleInput(kMenuActionLeft, 0);  // moves up
  EXPECT_EQ(menu.selected, 0);
  menu.HandleInput(kMenuActionUp, 0);  // reaches the item as left
  menu.HandleInput(kMenuActionDown, 0);
  menu.HandleInput(kMenuActionSelect, 0);
  menu.HandleInput(kMenuActionKey7, 0);
  menu.HandleInput(8, 0);  // nothing
  EXPECT_EQ(Actions, (std::vector<int32_t>{kMenuActionLeft, kMenuActionRight, kMenuActionSelect, kMenuActionKey7}));
  // Select on an item without a routine still plays the effect.
  Pops();
  menu.HandleInput(kMenuActionRight, 0);  // down, to item 1
  menu.HandleInput(kMenuActionRight, 0);  // to item 2
  Pops();
  menu.HandleInput(kMenuActionSelect, 0);
  EXPECT_EQ(Pops(), 1);
  // Action 5 takes the last item with scroll 0, without the effect.
  menu.selected = 0;
  menu.scroll = 1;
  Pops();
  menu.HandleInput(kMenuActionLast, 0);
  EXPECT_EQ(menu.selected, 2);
  EXPECT_EQ(menu.scroll, 0);
  EXPECT_EQ(Pops(), 0);
}

TEST_F(MenuTest, ScrollingDownByAMultiRowItemLeavesAnOffsetThatDecays) {
  MenuItem items[6];
  for (MenuItem& item : items) item = Item(kShown);
  // Item() leaves rows at 0, and the window sums below need one row for an ordinary item.
  for (MenuItem& item : items) item.rows = 1;
  items[2].rows = 2;
  MenuGroup groups[2] = {{kGroupPresent, 6, 3, 0, 0, 100, 100, 10, 0}, {}};
  const MenuDesc desc{items, 6, groups, 1, 0};
  Menu menu(&desc);
  // Down to item 2, which takes two rows of the three: the window moves on
  // by the step and once more for the tall item; items 0 and 1 leave at the
  // top, so the offset starts two rows up.
  menu.HandleInput(kMenuActionDown, 0);
  EXPECT_EQ(menu.selected, 2);
  EXPECT_EQ(menu.scroll, 2);
  EXPECT_EQ(groups[0].scrollOffset, 400);
  // Up again: item 1 enters at the top.
  Menu other(&desc);
  // Both menus use the same group, so the 400 left by the first must be cleared before the second
  // one scrolls.
  groups[0].scrollOffset = 0;
  other.selected = 3;
  other.scroll = 2;
  other.HandleInput(kMenuActionUp, 0);
  other.HandleInput(kMenuActionUp, 0);
  EXPECT_EQ(other.selected, 1);
  // Scroll goes from 2 back to 0, past two items of one row. At 200 a row that is 400, negative
  // because the window moved up.
  EXPECT_EQ(other.scroll, 0);
  EXPECT_EQ(groups[0].scrollOffset, -400);
  groups[0].scrollOffset = 400;
  int32_t last = groups[0].scrollOffset;
  int updates = 0;
  // The limit of 1000 ends the test if the offset ever stops short of zero.
  while (groups[0].scrollOffset != 0 && updates < 1000) {
    menu.Animate(20000);
    // The offset must lose at least 1 in an update even when it is small, or rounding would leave
    // it stuck above zero. It must not swing past zero either.
    EXPECT_LT(groups[0].scrollOffset, last);
    EXPECT_GE(groups[0].scrollOffset, 0);
    last = groups[0].scrollOffset;
    ++updates;
  }
  EXPECT_EQ(groups[0].scrollOffset, 0);
  // About 0.21 s of time constant: gone within a second, not at once.
  EXPECT_GT(updates, 5);
  EXPECT_LT(updates, 60);
}

// The slide grows by the speed for every 128 units of time, up to 65535. At speed 65535 a single
// step opens or closes the stack. Update returns 1 while the stack is open and 0 once it has
// closed and dropped its menus.
TEST_F(MenuTest, TheStackOpensInOneUpdateAndClosingDestroysEveryMenu) {
  MenuStack stack(65535, 0, 0, 1024, 1024);
  stack.Push(new Menu(nullptr));
  stack.Push(new Menu(nullptr));
  EXPECT_EQ(stack.Depth(), 2u);
  EXPECT_EQ(stack.Update(128), 1);
  EXPECT_EQ(stack.slide, 65535u);
  stack.SlideOut();
  EXPECT_EQ(stack.Update(128), 0);
  EXPECT_EQ(stack.Depth(), 0u);
  // A slow stack takes many steps.
  MenuStack slow(16, 0, 0, 1024, 1024);
  slow.Push(new Menu(nullptr));
  EXPECT_EQ(slow.Update(20000), 1);
  // 20000 / 128 is 156.25, and only the 156 whole steps count, at 16 each.
  EXPECT_EQ(slow.slide, 156u * 16u);
  slow.Pop(1);
  EXPECT_EQ(slow.Depth(), 0u);
  slow.HandleInput(kMenuActionDown, 0);  // an empty stack does nothing
}

TEST_F(MenuTest, ItemRoutinesOpenAndGoBack) {
  MenuItem inner[1] = {Item(kShown, MenuItem_Back)};
  MenuGroup innerGroups[2] = {{kGroupPresent, 1, 1, 0, 0, 100, 100, 10, 0}, {}};
  const MenuDesc innerDesc{inner, 1, innerGroups, 0, 0};
  // The item carries the address of the inner descriptor as its argument, and the routine opens a
  // menu from it. The descriptors are declared before the stack, so they outlive the menus that
  // point to them.
  MenuItem outer[1] = {
      MenuItem{kShown, nullptr, 0, 0, MenuItem_OpenMenu, 0, reinterpret_cast<uintptr_t>(&innerDesc), 0, 0}};
  MenuGroup outerGroups[2] = {{kGroupPresent, 1, 1, 0, 0, 100, 100, 10, 0}, {}};
  const MenuDesc outerDesc{outer, 1, outerGroups, 0, 0};
  MenuStack stack(65535, 0, 0, 1024, 1024);
  stack.Push(new Menu(&outerDesc));
  // Update has not run yet: input reaches the top menu before the stack has slid in.
  stack.HandleInput(kMenuActionSelect, 0);
  EXPECT_EQ(stack.Depth(), 2u);
  stack.HandleInput(kMenuActionSelect, 0);
  EXPECT_EQ(stack.Depth(), 1u);
}

// The colour runs from the first one given towards the third and jumps back at 400 ms instead of
// fading back. At 399 ms it must be within 2 of the end value in the two bytes checked, which
// leaves room for rounding.
TEST(MenuColourTest, TheSelectionPulsesEvery400Milliseconds) {
  Menu_SetColours(0x102030, 0x808080, 0xF0E0D0);
  for (uint32_t t : {0u, 400u, 800u}) EXPECT_EQ(Menu_PulseColour(t), 0x102030u) << t;
  const uint32_t late = Menu_PulseColour(399);
  EXPECT_GE(late & 0xFF, 0xCEu);
  EXPECT_GE((late >> 16) & 0xFF, 0xEEu);
}

// Left and right stop at 0 and 15, but select steps upwards and wraps, so 15 becomes 0. Other
// actions leave the value alone.
TEST(MenuItemTest, StepValueStaysInItsRange) {
  struct Case {
    int32_t value, action, expected;
  };
  const Case cases[] = {{15, kMenuActionRight, 15}, {15, kMenuActionSelect, 0}, {0, kMenuActionLeft, 0},
                        {7, kMenuActionLeft, 6},    {7, kMenuActionRight, 8},   {7, kMenuActionUp, 7}};
  for (const Case& c : cases) {
    int32_t v = c.value;
    MenuItem_StepValue(nullptr, 0, c.action, 15, reinterpret_cast<uintptr_t>(&v));
    EXPECT_EQ(v, c.expected) << c.value << " " << c.action;
  }
}

// A bar is as long as asked, with its filled cells first: length 15 and value 4 give 4 filled, 10
// empty and the end cell. At value 0 a start cell takes the first place, and negative values count
// as 0. Lengths of 1 and 0 both give the end cell alone.
TEST(MenuItemTest, SliderBars) {
  struct Case {
    int32_t length, value;
    std::string expected;
  };
  const Case cases[] = {
      {15, 4, std::string(4, '\x1E') + std::string(10, '\x1C') + "\x1D"},
      {15, 0, "\x1B" + std::string(13, '\x1C') + "\x1D"},
      {5, 9, std::string(5, '\x1E')},  // never past the bar
      {5, -3, "\x1B\x1C\x1C\x1C\x1D"},
      {1, 1, "\x1D"},
      {0, 0, "\x1D"},
  };
  for (const Case& c : cases) {
    char bar[64];
    MenuItem_SliderText(bar, c.length, c.value);
    EXPECT_EQ(std::string(bar), c.expected) << c.length << " " << c.value;
  }
  char bar[64];
  // The routine is not told the size of the buffer, so it must itself stop at 63 characters and
  // the terminator.
  MenuItem_SliderText(bar, 200, 0);
  EXPECT_EQ(std::strlen(bar), 63u);
}

}  // namespace
