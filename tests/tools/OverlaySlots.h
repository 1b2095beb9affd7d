// What the sample set's tests read of its overlay tree: the slots a leaf's
// file fills.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace overlaytest {

// The slots one variant file of a leaf fills with records of the type.
inline std::vector<int32_t> Slots(const databuilder::OverlayNode& leaf, int variant, int type) {
  const databuilder::TypeRanges& r = leaf.variants[variant][type];
  std::vector<int32_t> slots;
  for (size_t k = 0; k < r.ranges.size(); ++k) {
    const uint32_t end = k + 1 < r.ranges.size() ? r.ranges[k + 1].first : r.recordCount;
    for (uint32_t n = r.ranges[k].first; n < end; ++n) slots.push_back(r.ranges[k].slotBase + int32_t(n));
  }
  return slots;
}

}  // namespace overlaytest
