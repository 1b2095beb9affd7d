// A path node as a level places it, for the tests of routes and of what
// walks them.
#pragma once

#include <gtest/gtest.h>

#include "game/navigation/PathNode.h"

namespace objecttest {

// A node of level index id at the point, following level index follow
// (-1: not given).
inline PathNode* PlacePathNode(int16_t id, int16_t follow, ShortVector at = {0, 0, 0}) {
  auto* node = new PathNode;
  const int16_t position[3] = {at.x, at.y, at.z};
  node->Place(PlaceParams{position, nullptr, nullptr, id});
  if (follow >= 0) {
    EXPECT_TRUE(node->TakeProperty(3, follow + 1));
  }
  return node;
}

}  // namespace objecttest
