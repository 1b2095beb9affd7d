// A ground creature's memory of where it could stand: a small square grid
// of 64-unit cells around it, each 0 (not probed yet), 1 (free) or 2
// (blocked). The grid scrolls with the points it is asked about, so it
// always covers the creature's surroundings, and a cell is probed only the
// first time a point in it is asked about: that first point decides for
// the whole cell until the cell scrolls out.
#pragma once

#include <cstdint>
#include <memory>

class Creature;

class NavGrid {
 public:
  static constexpr int kCellShift = 6;  // cells are 64 units a side
  static constexpr uint8_t kUnprobed = 0;
  static constexpr uint8_t kFree = 1;
  static constexpr uint8_t kBlocked = 2;

  // A grid of 2n x 2n cells, n 8 or 16 (any other n counts as 8); origin
  // (0, 0), every cell unprobed.
  explicit NavGrid(int n);
  ~NavGrid();
  NavGrid(const NavGrid&) = delete;
  NavGrid& operator=(const NavGrid&) = delete;

  // The cell's 4 bits; col and row are 0..size - 1.
  uint8_t Get(int col, int row) const;
  // ORs v into the cell's 4 bits.
  void Or(int col, int row, uint8_t v);
  // Every cell unprobed when on.
  void Clear(bool on);

  // Scrolls by n cells (0 < n < size); the cells scrolled in are unprobed.
  // Towards lower indices: row r takes row r + n, cell k of a row takes
  // cell k + n; towards higher indices the other way.
  void ShiftRowsDown(int n);
  void ShiftRowsUp(int n);
  void ShiftColumnsDown(int n);
  void ShiftColumnsUp(int n);

  // Makes the grid cover the world point (x, z): scrolls just enough for a
  // point a little outside, or clears the grid and moves its origin onto
  // the point's cell for one more than about a grid width away. Answers
  // the point's column and row.
  void Cover(int32_t x, int32_t z, int& col, int& row);

  // True when the creature cannot stand at (x, z): the cell's answer, from
  // the creature's ProbeCell the first time the cell is asked about.
  bool IsBlocked(Creature& creature, int32_t x, int32_t z);

  // The same with the probe given: probe(x, z) -> bool blocked.
  template <typename Probe>
  bool Query(int32_t x, int32_t z, Probe&& probe) {
    int col = 0;
    int row = 0;
    Cover(x, z, col, row);
    uint8_t value = Get(col, row);
    if (value == kUnprobed) {
      value = probe(x, z) ? kBlocked : kFree;
      Or(col, row, value);
    }
    return value - 1 != 0;
  }

  int16_t originX = 0;  // cell coordinates (world >> 6) of column 0
  int16_t originZ = 0;  // and of row 0
  uint8_t size;         // cells a side: 16 or 32
  uint8_t wordsPerRow;  // size / 8: eight 4-bit cells to a word

 private:
  std::unique_ptr<uint32_t[]> cells_;
};
