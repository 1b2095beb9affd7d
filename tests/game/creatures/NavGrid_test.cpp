// The navigation grid on its own: the cell layout, the four shifts, how a
// query scrolls or restarts the grid, and that a cell is probed once.
#include "game/creatures/NavGrid.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A value for every cell that no shift could produce from another cell.
uint8_t Pattern(int col, int row) { return uint8_t((col * 7 + row * 3) % 15 + 1); }

void Fill(NavGrid& g) {
  for (int row = 0; row < g.size; ++row)
    for (int col = 0; col < g.size; ++col) g.Or(col, row, Pattern(col, row));
}

TEST(NavGridTest, SizesFromTheHalfWidth) {
  struct Case {
    int n;
    int size;
    int words;
  } cases[] = {{8, 16, 2}, {16, 32, 4}, {0, 16, 2}, {7, 16, 2}, {12, 16, 2}, {32, 16, 2}, {-16, 16, 2}};
  for (const Case& c : cases) {
    NavGrid g(c.n);
    EXPECT_EQ(g.size, c.size) << c.n;
    EXPECT_EQ(g.wordsPerRow, c.words) << c.n;
    EXPECT_EQ(g.originX, 0);
    EXPECT_EQ(g.originZ, 0);
    for (int row = 0; row < g.size; ++row)
      for (int col = 0; col < g.size; ++col) ASSERT_EQ(g.Get(col, row), 0) << col << "," << row;
  }
}

TEST(NavGridTest, CellsAreFourBitsEachAndOrOnlyAdds) {
  for (int n : {8, 16}) {
    NavGrid g(n);
    Fill(g);
    for (int row = 0; row < g.size; ++row)
      for (int col = 0; col < g.size; ++col) ASSERT_EQ(g.Get(col, row), Pattern(col, row)) << col << "," << row;
    // Cells 7 and 8 sit either side of a word boundary.
    NavGrid h(n);
    h.Or(7, 1, 1);
    h.Or(7, 1, 2);
    h.Or(8, 1, 0x1F);  // only the low four bits
    EXPECT_EQ(h.Get(7, 1), 3);
    EXPECT_EQ(h.Get(8, 1), 15);
    EXPECT_EQ(h.Get(6, 1), 0);
    EXPECT_EQ(h.Get(9, 1), 0);
    EXPECT_EQ(h.Get(7, 0), 0);
    EXPECT_EQ(h.Get(7, 2), 0);
    h.Clear(false);
    EXPECT_EQ(h.Get(7, 1), 3);
    h.Clear(true);
    EXPECT_EQ(h.Get(7, 1), 0);
    EXPECT_EQ(h.Get(8, 1), 0);
  }
}

TEST(NavGridTest, ShiftsMoveWholeRowsOrCellsAcrossWordsAndClearWhatComesIn) {
  enum Way { kRowsDown, kRowsUp, kColumnsDown, kColumnsUp };
  struct Case {
    int n;
    Way way;
    int by;
  } cases[] = {
      {8, kRowsDown, 1},    {8, kRowsDown, 15},   {8, kRowsUp, 4},       {8, kRowsUp, 15},       {8, kColumnsDown, 1},
      {8, kColumnsDown, 4}, {8, kColumnsDown, 8}, {8, kColumnsDown, 9},  {8, kColumnsDown, 15},  {8, kColumnsUp, 1},
      {8, kColumnsUp, 8},   {8, kColumnsUp, 11},  {16, kColumnsDown, 3}, {16, kColumnsDown, 17}, {16, kColumnsUp, 24},
      {16, kColumnsUp, 31}, {16, kRowsDown, 5},   {16, kRowsUp, 31},
  };
  for (const Case& c : cases) {
    NavGrid g(c.n);
    Fill(g);
    switch (c.way) {
      case kRowsDown:
        g.ShiftRowsDown(c.by);
        break;
      case kRowsUp:
        g.ShiftRowsUp(c.by);
        break;
      case kColumnsDown:
        g.ShiftColumnsDown(c.by);
        break;
      case kColumnsUp:
        g.ShiftColumnsUp(c.by);
        break;
    }
    for (int row = 0; row < g.size; ++row) {
      for (int col = 0; col < g.size; ++col) {
        int fromCol = col, fromRow = row;
        if (c.way == kRowsDown) fromRow = row + c.by;
        if (c.way == kRowsUp) fromRow = row - c.by;
        if (c.way == kColumnsDown) fromCol = col + c.by;
        if (c.way == kColumnsUp) fromCol = col - c.by;
        const bool inside = fromCol >= 0 && fromCol < g.size && fromRow >= 0 && fromRow < g.size;
        ASSERT_EQ(g.Get(col, row), inside ? Pattern(fromCol, fromRow) : 0)
            << "n " << c.n << " way " << c.way << " by " << c.by << " at " << col << "," << row;
      }
    }
  }
}

// World coordinates of the middle of a cell, by cell coordinates.
int32_t Mid(int32_t cell) { return cell * 64 + 32; }

TEST(NavGridTest, AQueryScrollsJustEnoughOrStartsOverFarAway) {
  // From origin (100, 200) in a 16-cell grid; dx and dz as cells past the
  // first column and row, modulo 65536.
  struct Case {
    int32_t dx, dz;
    bool cleared;
    int16_t originX, originZ;
    int col, row;
  } cases[] = {
      {0, 0, false, 100, 200, 0, 0},    {15, 15, false, 100, 200, 15, 15},
      {19, 3, false, 104, 200, 15, 3},  // 4 past the far edge: scroll by 4
      {30, 0, false, 115, 200, 15, 0},  // the farthest scroll, 15
      {31, 0, true, 131, 200, 0, 0},    // a grid width away: start over
      {40, 2, true, 140, 202, 0, 0},    {5, 40, true, 105, 240, 0, 0},
      {-1, 0, false, 99, 200, 0, 0},                                    // one before the near edge
      {-15, -15, false, 85, 185, 0, 0}, {-16, 0, true, 84, 200, 0, 0},  // 65520: start over
      {3, 20, false, 100, 205, 3, 15},                                  // rows alone
      {-2, 18, false, 98, 203, 0, 15},                                  // both ways at once
  };
  for (const Case& c : cases) {
    NavGrid g(8);
    g.originX = 100;
    g.originZ = 200;
    Fill(g);
    int col = -1, row = -1;
    g.Cover(Mid(100 + c.dx), Mid(200 + c.dz), col, row);
    EXPECT_EQ(g.originX, c.originX) << c.dx << "," << c.dz;
    EXPECT_EQ(g.originZ, c.originZ) << c.dx << "," << c.dz;
    EXPECT_EQ(col, c.col) << c.dx << "," << c.dz;
    EXPECT_EQ(row, c.row) << c.dx << "," << c.dz;
    // What stays in the grid kept its world cell; the rest is unprobed.
    for (int r = 0; r < 16; ++r) {
      for (int k = 0; k < 16; ++k) {
        const int oldCol = c.originX - 100 + k, oldRow = c.originZ - 200 + r;
        const bool kept = !c.cleared && oldCol >= 0 && oldCol < 16 && oldRow >= 0 && oldRow < 16;
        ASSERT_EQ(g.Get(k, r), kept ? Pattern(oldCol, oldRow) : 0) << c.dx << "," << c.dz << " cell " << k << "," << r;
      }
    }
  }
}

TEST(NavGridTest, CellCoordinatesWrapAtSixteenBits) {
  // Cell coordinates are 16-bit: a grid whose origin sits just below the
  // wrap sees cell 0 as the next column.
  NavGrid g(8);
  g.originX = -4;  // cell 65532
  int col = -1, row = -1;
  g.Cover(Mid(2), Mid(0), col, row);
  EXPECT_EQ(col, 6);
  EXPECT_EQ(g.originX, -4);
  // A negative world coordinate is the cell below zero.
  g.Cover(-1, 0, col, row);
  EXPECT_EQ(col, 3);
}

TEST(NavGridTest, ACellIsProbedOnceAndItsFirstPointDecides) {
  NavGrid g(8);
  g.originX = 10;
  g.originZ = 10;
  std::vector<std::pair<int32_t, int32_t>> probes;
  bool answer = true;
  const auto probe = [&](int32_t x, int32_t z) {
    probes.emplace_back(x, z);
    return answer;
  };
  EXPECT_TRUE(g.Query(Mid(12) - 30, Mid(12), probe));
  answer = false;
  // Another point of the same cell: answered from the grid, still blocked.
  EXPECT_TRUE(g.Query(Mid(12) + 31, Mid(12) - 32, probe));
  ASSERT_EQ(probes.size(), 1u);
  EXPECT_EQ(probes[0], std::make_pair(Mid(12) - 30, Mid(12)));
  EXPECT_EQ(g.Get(2, 2), NavGrid::kBlocked);
  // A free cell is remembered the same way.
  EXPECT_FALSE(g.Query(Mid(13), Mid(12), probe));
  answer = true;
  EXPECT_FALSE(g.Query(Mid(13), Mid(12), probe));
  EXPECT_EQ(probes.size(), 2u);
  EXPECT_EQ(g.Get(3, 2), NavGrid::kFree);
  // Scrolled along, the cell keeps its answer; scrolled out and back, it
  // is probed again.
  EXPECT_TRUE(g.Query(Mid(10 + 18), Mid(12), probe));  // scrolls by 3
  EXPECT_EQ(probes.size(), 3u);
  EXPECT_EQ(g.Get(0, 2), NavGrid::kFree);
  EXPECT_FALSE(g.Query(Mid(13), Mid(12), probe));
  EXPECT_EQ(probes.size(), 3u);
  EXPECT_TRUE(g.Query(Mid(13 + 30), Mid(12), probe));  // 30 past: scrolls by 15, cell 13 leaves
  EXPECT_TRUE(g.Query(Mid(13), Mid(12), probe));       // 15 before: scrolls back, cell 13 is new
  EXPECT_EQ(probes.size(), 5u);
}

}  // namespace
