// The sample set's overlay tree: no two files that a level loads together
// fill the same slot of a type (the later file's records would hide the
// earlier one's, and unloading either would empty the slot under the
// other), and the level's captions and lines sit in the levels' shared
// overlay.
#include "SampleLevels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/OverlaySlots.h"

namespace db = databuilder;

namespace {

// A leaf's place: at each depth the group (null for the root) and the child.
using Path = std::vector<std::pair<const db::OverlayNode*, size_t>>;

void Walk(const std::vector<db::OverlayNode>& children, const db::OverlayNode* group, Path& path,
          std::map<int, std::pair<Path, const db::OverlayNode*>>& leaves) {
  for (size_t i = 0; i < children.size(); ++i) {
    path.push_back({group, i});
    const db::OverlayNode& node = children[i];
    if (node.kind == db::OverlayNode::kLeaf)
      leaves[node.id] = {path, &node};
    else
      Walk(node.children, &node, path, leaves);
    path.pop_back();
  }
}

// Two leaves load together unless they part in an exclusive group.
bool Together(const Path& a, const Path& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    return !a[i].first || a[i].first->kind != db::OverlayNode::kExclusive;
  }
  return true;
}

using overlaytest::Slots;

TEST(SampleLevelsTest, NoTwoFilesThatLoadTogetherFillTheSameSlot) {
  const db::SampleSet set = db::MakeSampleSet();
  std::map<int, std::pair<Path, const db::OverlayNode*>> leaves;
  Path path;
  Walk(set.preload.root, nullptr, path, leaves);
  ASSERT_TRUE(leaves.count(0) && leaves.count(48) && leaves.count(28) && leaves.count(32));
  // One display and one language variant are chosen for all files, so each
  // variant kind of a leaf stands for all of its files.
  struct File {
    int id, variant;
  };
  std::vector<File> files;
  for (const auto& [id, leaf] : leaves)
    for (int v = 0; v < 4; ++v) files.push_back({id, v});
  for (int type = 0; type < db::kTypeCount; ++type) {
    for (size_t i = 0; i < files.size(); ++i) {
      for (size_t j = i + 1; j < files.size(); ++j) {
        const File a = files[i], b = files[j];
        if (!Together(leaves.at(a.id).first, leaves.at(b.id).first)) continue;
        const std::vector<int32_t> first = Slots(*leaves.at(a.id).second, a.variant, type);
        const std::vector<int32_t> second = Slots(*leaves.at(b.id).second, b.variant, type);
        for (int32_t slot : first)
          EXPECT_EQ(std::count(second.begin(), second.end(), slot), 0)
              << "type " << type << " slot " << slot << ": overlay " << a.id << " variant " << a.variant
              << " and overlay " << b.id << " variant " << b.variant;
      }
    }
  }
}

TEST(SampleLevelsTest, TheLevelsCaptionsAndLinesAreTheSharedOverlaysAndStartPointsEachLevels) {
  const db::SampleSet set = db::MakeSampleSet();
  std::map<int, std::pair<Path, const db::OverlayNode*>> leaves;
  Path path;
  Walk(set.preload.root, nullptr, path, leaves);
  for (int32_t id : {223, 275, 276, 283}) {
    SCOPED_TRACE(id);
    std::vector<int> holders;
    for (const auto& [overlay, leaf] : leaves)
      for (int v = 0; v < 4; ++v) {
        const std::vector<int32_t> slots = Slots(*leaf.second, v, db::kText);
        if (std::count(slots.begin(), slots.end(), id)) holders.push_back(overlay);
      }
    EXPECT_EQ(holders, std::vector<int>{48});
  }
  // Each level brings its two start points; the kit none.
  for (int overlay : {0, 10, 11, 28, 32}) {
    SCOPED_TRACE(overlay);
    EXPECT_EQ(Slots(*leaves.at(overlay).second, db::kBase, db::kPosition).size(), overlay ? 4u : 0u);
  }
}

}  // namespace
