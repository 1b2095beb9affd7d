// Menu layout: the boxes, flags and colours the draw routines receive, the
// rows they report back and the window of a scrolled group.
#include <gtest/gtest.h>

#include <vector>

#include "game/base/Menu.h"
#include "kit/Windows/Display/Display.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

struct Drawn {
  int32_t item;
  TextBox box;
};
std::vector<Drawn> Boxes;

// Records the box; argument A is the item, B the extra lines it reports.
void RecordBox(Menu*, uintptr_t, Display*, Renderer*, ViewRecord*, TextBox* box, uint32_t a, uintptr_t b) {
  Boxes.push_back({static_cast<int32_t>(a), *box});
  box->y = static_cast<int16_t>(box->y + static_cast<int32_t>(b));
}

MenuItem Item(uint32_t flags, int32_t index, int32_t extraPixels = 0) {
  return MenuItem{flags, RecordBox, static_cast<uint32_t>(index), static_cast<uintptr_t>(extraPixels), nullptr, 0, 0,
                  0,     0};
}

class MenuDrawTest : public ::testing::Test {
 protected:
  MenuDrawTest()
      : rf(1024, 768, platform::PixelFormat::Rgb565), display(DisplaySettings{1024, 768, 0, 16, 0, 0, 2, 0, 0, 0, 0}) {
    Boxes.clear();
    Menu_SetColours(0x000010, 0x000020, 0x000030);
  }
  RendererFrame rf;
  Display display;
};

TEST_F(MenuDrawTest, ItemsStandInRowsWithTheirFlagsAndColours) {
  constexpr uint32_t kShown = kItemInFrontEnd;
  // 0 plain, 1 label with the highlight bit, 2 selected, 3 hidden, 4 taller.
  MenuItem items[5] = {Item(kShown | kItemPlain, 0), Item(kShown | kItemLabel | kItemHighlight, 1), Item(kShown, 2),
                       Item(kItemInLevel, 3), Item(kShown | kItemHighlight, 4, 40)};
  MenuGroup groups[2] = {{kGroupPresent | kGroupCentred | kGroupNoShadow, 5, 5, 512, 100, 400, 800, 50, 0}, {}};
  const MenuDesc desc{items, 5, groups, 2, 0};
  MenuStack stack(65535, 0, 0, 1024, 1024);
  Menu* menu = new Menu(&desc);
  stack.Push(menu);
  menu->Draw(&display, rf.renderer, nullptr, 0);
  ASSERT_EQ(Boxes.size(), 4u);  // the hidden item is not drawn
  const int32_t expectedItems[4] = {0, 1, 2, 4};
  // Row height 50/1024 of 768 = 37 pixels a row, from y 100 (75 pixels).
  const int16_t expectedY[4] = {75, 112, 150, 187};
  const uint32_t expectedColour[4] = {0x20, 0x30, 0x10, 0x30};
  for (int k = 0; k < 4; ++k) {
    const Drawn& d = Boxes[k];
    EXPECT_EQ(d.item, expectedItems[k]);
    EXPECT_EQ(d.box.x, 512);
    EXPECT_EQ(d.box.y, expectedY[k]) << k;
    EXPECT_EQ(d.box.width, 400);
    EXPECT_EQ(d.box.colour, expectedColour[k]) << k;
    EXPECT_EQ(d.box.fade, 0xFFFF);
    EXPECT_EQ(d.box.flags & (kBoxCentred | kBoxNoShadow), kBoxCentred | kBoxNoShadow);
    EXPECT_EQ((d.box.flags & kBoxSelected) != 0, d.item == 2) << k;
  }
  // Item 4 reported a second line.
  EXPECT_EQ(items[4].rows, 2);
  EXPECT_EQ(items[0].rows, 1);
}

TEST_F(MenuDrawTest, AScrolledWindowStartsAtItsScrollAndDrawsOneMoreRowWhileMoving) {
  constexpr uint32_t kShown = kItemInFrontEnd;
  MenuItem items[6];
  for (int i = 0; i < 6; ++i) items[i] = Item(kShown, i);
  MenuGroup groups[2] = {{kGroupPresent | kGroupAppear, 6, 3, 0, 0, 1024, 1024, 100, 0}, {}};
  const MenuDesc desc{items, 6, groups, 3, 0};
  MenuStack stack(65535, 0, 0, 1024, 1024);
  Menu* menu = new Menu(&desc);
  stack.Push(menu);
  menu->scroll = 2;
  menu->Draw(&display, rf.renderer, nullptr, 0);
  ASSERT_EQ(Boxes.size(), 3u);
  EXPECT_EQ(Boxes[0].item, 2);
  EXPECT_EQ(Boxes[2].item, 4);
  EXPECT_EQ(Boxes[0].box.fade, 0);  // appear animation: not yet visible
  // An offset of one row (the window moved on by an item and the rows
  // still slide up): the item that left is drawn above, at the group's
  // top, without its reveal, and the window's first item one row lower.
  Boxes.clear();
  groups[0].scrollOffset = 200;
  for (MenuItem& item : items) item.appearTime = 100;
  menu->Draw(&display, rf.renderer, nullptr, 0);
  ASSERT_EQ(Boxes.size(), 4u);
  EXPECT_EQ(Boxes[0].item, 1);
  EXPECT_NE(Boxes[0].box.flags & kBoxNoReveal, 0u);
  EXPECT_EQ(Boxes[1].box.flags & kBoxNoReveal, 0u);
  EXPECT_EQ(Boxes[0].box.y, 0);
  EXPECT_EQ(Boxes[1].box.y, 75);  // one row of 100/1024 of 768
  EXPECT_EQ(Boxes[1].box.fade, 5000);
}

}  // namespace
