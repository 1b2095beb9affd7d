// What the sample set's tests read of its overlay tree: a leaf by its id
// and the slots a leaf's file fills.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"

namespace overlaytest {

// The leaf of the overlay id anywhere below the nodes; null when none.
inline const databuilder::OverlayNode* FindLeaf(const std::vector<databuilder::OverlayNode>& nodes, int id) {
  for (const databuilder::OverlayNode& n : nodes) {
    if (n.kind == databuilder::OverlayNode::kLeaf && n.id == id) return &n;
    if (const databuilder::OverlayNode* found = FindLeaf(n.children, id)) return found;
  }
  return nullptr;
}

inline bool Holds(const std::vector<int32_t>& slots, int32_t slot) {
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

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
