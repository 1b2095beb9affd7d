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

// What the benchmarks read: the cells a grid has had probed (one ProbeCell
// each), and the trial collisions ProbeCell has run (a probe whose ground
// passed). Counted up, never reset but by them.
extern uint64_t NavGrid_ProbeCount;
extern uint64_t Creature_TrialCollisionCount;

// The obstacle probes' bits in a creature's aiFlags, each set when its
// point is blocked. With the creature at P, d one step (224 units) along
// its heading across the ground (back along it when reversing) and s a
// quarter turn of d towards its right-hand (x) axis, side A:
inline constexpr uint16_t kProbeHere = 1u << 6;     // P
inline constexpr uint16_t kProbeSideB = 1u << 7;    // P - s
inline constexpr uint16_t kProbeSideA = 1u << 8;    // P + s
inline constexpr uint16_t kProbeAhead = 1u << 9;    // P + d
inline constexpr uint16_t kProbeAheadB = 1u << 10;  // P + d - s
inline constexpr uint16_t kProbeAheadA = 1u << 11;  // P + d + s
inline constexpr uint16_t kProbeFar = 1u << 12;     // P + 2d, only when 6-11 are all blocked
inline constexpr uint16_t kProbeBackB = 1u << 13;   // P - d - s/2, only when boxed in at P, beside or ahead
inline constexpr uint16_t kProbeBackA = 1u << 14;   // P - d + s/2
inline constexpr int32_t kProbeStep = 224;

// What the blocked probes make of a steer command: a speed rule (1..6), a
// turn rule (0 leaves the turn alone, 1..7) and whether avoidance takes
// over the steering (the creature drives and turns half as hard again).
struct ObstacleRule {
  uint8_t speed;
  uint8_t turn;
  bool detour;
};
// The rule for the probe bits of aiFlags.
ObstacleRule ObstacleRule_Choose(uint16_t aiFlags);
// The speed under rule k from the size v of the wanted speed, before the
// sign of reversing is put back: 1 max(v, 128), 2 max(v, 256), 3 stop,
// 4 v / 2, 5 -max(v / 2, 128), 6 -max(v, 128).
int32_t ObstacleRule_Speed(int k, int32_t v);
// The turn under rule t; yawSpin (the current spin about the up axis)
// decides which way rule 1 keeps turning. Positive turns away from side B.
int32_t ObstacleRule_Turn(int t, int32_t turn, int32_t yawSpin);
// The sideways slide's weight m along the x axis, away from the one blocked
// side: one for each of the two probes of side B (beside and ahead) that
// is blocked, or minus one for each of side A's; 0 when neither side or
// both are.
int32_t ObstacleRule_Slide(uint16_t aiFlags);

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
      ++NavGrid_ProbeCount;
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
  int Scroll(uint32_t d, int16_t& origin, void (NavGrid::*up)(int), void (NavGrid::*down)(int));

  std::unique_ptr<uint32_t[]> cells_;
};
