// The kit's random sequence as tests replay it: the next draws, read
// without moving the sequence on, so a test can say what an operation that
// draws them must do.
#pragma once

#include <cstdint>
#include <vector>

#include "kit/core/FixMath.h"

namespace testsupport {

// The next n draws of FixMath_Random, leaving the sequence where it was.
inline std::vector<int32_t> NextDraws(int n) {
  const uint32_t seed = RandomSeed;
  std::vector<int32_t> draws;
  for (int i = 0; i < n; ++i) draws.push_back(FixMath_Random());
  RandomSeed = seed;
  return draws;
}

}  // namespace testsupport
