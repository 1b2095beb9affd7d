#include "game/creatures/NavGrid.h"

#include <algorithm>

#include "game/creatures/Creature.h"

constinit uint64_t NavGrid_ProbeCount = 0;

NavGrid::NavGrid(int n) {
  if (n != 8 && n != 16) n = 8;
  size = static_cast<uint8_t>(2 * n);
  wordsPerRow = static_cast<uint8_t>(size / 8);
  cells_ = std::make_unique<uint32_t[]>(size_t{size} * wordsPerRow);
}

NavGrid::~NavGrid() = default;

uint8_t NavGrid::Get(int col, int row) const {
  return static_cast<uint8_t>((cells_[row * wordsPerRow + col / 8] >> (4 * (col % 8))) & 15u);
}

void NavGrid::Or(int col, int row, uint8_t v) {
  cells_[row * wordsPerRow + col / 8] |= uint32_t{v & 15u} << (4 * (col % 8));
}

void NavGrid::Clear(bool on) {
  if (on) std::fill_n(cells_.get(), size_t{size} * wordsPerRow, 0u);
}

void NavGrid::ShiftRowsDown(int n) {
  uint32_t* words = cells_.get();
  const int keep = size - n;
  std::copy_n(words + n * wordsPerRow, keep * wordsPerRow, words);
  std::fill_n(words + keep * wordsPerRow, n * wordsPerRow, 0u);
}

void NavGrid::ShiftRowsUp(int n) {
  uint32_t* words = cells_.get();
  const int keep = size - n;
  std::copy_backward(words, words + keep * wordsPerRow, words + size * wordsPerRow);
  std::fill_n(words, n * wordsPerRow, 0u);
}

// A row is one bit string of 4 x size bits, cell 0 in the lowest bits of its
// first word: moving the cells towards lower indices shifts the string down.
void NavGrid::ShiftColumnsDown(int n) {
  const int skip = 4 * n / 32;
  const int bits = 4 * n % 32;
  for (int row = 0; row < size; ++row) {
    uint32_t* w = cells_.get() + row * wordsPerRow;
    for (int i = 0; i < wordsPerRow; ++i) {
      const int from = i + skip;
      const uint32_t lo = from < wordsPerRow ? w[from] : 0u;
      const uint32_t hi = from + 1 < wordsPerRow ? w[from + 1] : 0u;
      w[i] = bits ? (lo >> bits) | (hi << (32 - bits)) : lo;
    }
  }
}

void NavGrid::ShiftColumnsUp(int n) {
  const int skip = 4 * n / 32;
  const int bits = 4 * n % 32;
  for (int row = 0; row < size; ++row) {
    uint32_t* w = cells_.get() + row * wordsPerRow;
    for (int i = wordsPerRow - 1; i >= 0; --i) {
      const int from = i - skip;
      const uint32_t hi = from >= 0 ? w[from] : 0u;
      const uint32_t lo = from - 1 >= 0 ? w[from - 1] : 0u;
      w[i] = bits ? (hi << bits) | (lo >> (32 - bits)) : hi;
    }
  }
}

void NavGrid::Cover(int32_t x, int32_t z, int& col, int& row) {
  const auto cx = static_cast<uint16_t>(x >> kCellShift);
  const auto cz = static_cast<uint16_t>(z >> kCellShift);
  const uint32_t dx = static_cast<uint16_t>(cx - static_cast<uint16_t>(originX));
  const uint32_t dz = static_cast<uint16_t>(cz - static_cast<uint16_t>(originZ));
  const uint32_t last = size - 1u;
  if (dx <= last && dz <= last) {
    col = static_cast<int>(dx);
    row = static_cast<int>(dz);
    return;
  }
  // Past the band a scroll of less than a grid width reaches, start over
  // with the point's cell as the origin.
  const auto far = [&](uint32_t d) { return d >= 2u * size - 1u && d <= 65536u - size; };
  if (far(dx) || far(dz)) {
    Clear(true);
    originX = static_cast<int16_t>(cx);
    originZ = static_cast<int16_t>(cz);
    col = row = 0;
    return;
  }
  col = Scroll(dx, originX, &NavGrid::ShiftColumnsUp, &NavGrid::ShiftColumnsDown);
  row = Scroll(dz, originZ, &NavGrid::ShiftRowsUp, &NavGrid::ShiftRowsDown);
}

// One axis of Cover: an offset d from the origin before the near edge moves
// the origin down and the cells up to make it index 0, one past the far
// edge the other way to make it size - 1; inside, it is the index.
int NavGrid::Scroll(uint32_t d, int16_t& origin, void (NavGrid::*up)(int), void (NavGrid::*down)(int)) {
  const uint32_t last = size - 1u;
  if (d > 65536u - size) {
    const int n = static_cast<int>(65536u - d);
    origin = static_cast<int16_t>(static_cast<uint16_t>(origin) - n);
    (this->*up)(n);
    return 0;
  }
  if (d > last) {
    const int n = static_cast<int>(d - last);
    origin = static_cast<int16_t>(static_cast<uint16_t>(origin) + n);
    (this->*down)(n);
    return static_cast<int>(last);
  }
  return static_cast<int>(d);
}

bool NavGrid::IsBlocked(Creature& creature, int32_t x, int32_t z) {
  return Query(x, z, [&creature](int32_t px, int32_t pz) { return creature.ProbeCell(px, pz); });
}
