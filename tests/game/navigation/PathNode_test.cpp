#include "game/navigation/PathNode.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Preload.h"
#include "tests/game/landscape/LandscapeFixture.h"
#include "tests/game/objects/PathNodeFixture.h"
#include "tests/game/objects/PathRoutesLiteral.h"

using namespace landscapetest;

namespace {

class PathNodeTest : public LandscapeTest {
 protected:
  // A node of level index id following follow (-1: not given).
  static PathNode* Node(int16_t id, int16_t follow, ShortVector at = {0, 0, 0}) {
    return objecttest::PlacePathNode(id, follow, at);
  }
  // The level indices of each group's nodes in route order.
  static std::vector<std::vector<int>> Routes() {
    std::vector<std::vector<int>> out;
    for (PathGroup* g = PathGroup_First(); g; g = g->GetNext()) {
      out.emplace_back();
      for (PathNode* n = g->First(); n; n = n->GetNextNoWrap()) out.back().push_back(n->id);
    }
    return out;
  }
  static size_t Ungrouped() { return objecttest::Owners<PathNode>(PathNodes()).size(); }
};

TEST_F(PathNodeTest, PropertiesTakeTheirKeysFromOneTable) {
  struct Case {
    uint32_t key;
    int32_t value;
    bool accepted;
    uint32_t flags;
    int16_t follow;
  } cases[] = {
      {3, 8, true, 0, 7},           {3, 0, true, 0, -1},  {4, 0, true, kPathClosedLoop, -1},
      {4, 1, true, 0, -1},          {4, 2, false, 0, -1}, {4, -1, false, 0, -1},
      {5, 0, true, kPathFlag5, -1}, {6, 9, true, 0, -1},  {7, 9, true, 0, -1},
      {8, 0, true, kPathFlag8, -1}, {9, 0, false, 0, -1}, {16, 0, false, 0, -1},
  };
  for (const Case& c : cases) {
    PathNode node;
    EXPECT_EQ(node.TakeProperty(c.key, c.value), c.accepted) << c.key << " " << c.value;
    EXPECT_EQ(node.routeFlags, c.flags) << c.key;
    EXPECT_EQ(node.followId, c.follow) << c.key;
  }
  // Keys 0 to 2 are the graphic object's; the values arrive as stored.
  PathNode node;
  const uint8_t graphic[2] = {0xFF, 0xFF}, follow[2] = {5, 0}, closed[4] = {0, 0, 0, 0};
  const auto reader = [](const uint8_t* bytes, size_t size) { return ByteReader(bytes, size, kDataCorrupt, "Level"); };
  ByteReader r0 = reader(graphic, 2), r2 = reader(graphic, 2), r3 = reader(follow, 2), r4 = reader(closed, 4),
             r12 = reader(closed, 4);
  EXPECT_TRUE(node.SetProperty(0, r0));
  EXPECT_TRUE(node.SetProperty(2, r2));
  EXPECT_EQ(node.graphicId, 0xFFFF);
  EXPECT_TRUE(node.SetProperty(3, r3));
  EXPECT_EQ(node.followId, 4);
  EXPECT_TRUE(node.SetProperty(4, r4));
  EXPECT_EQ(node.routeFlags, kPathClosedLoop);
  EXPECT_FALSE(node.SetProperty(12, r12));
  // The factory makes nodes for type 51.
  GameObject* made = ObjectFactory_CreateByType(kPathNodeType);
  EXPECT_NE(dynamic_cast<PathNode*>(made), nullptr);
  delete made;
}

TEST_F(PathNodeTest, ANodeIsNeverUpdated) {
  PathNode* node = Node(1, 1);
  node->SetInUpdateList(true);
  node->Update(1000);
  EXPECT_FALSE(node->flags & kFlagInUpdateList);
  EXPECT_EQ(node->id, 1);
  delete node;
  EXPECT_EQ(Ungrouped(), 0u);
}

TEST_F(PathNodeTest, RoutesAreGroupedFromTheirHeadsInTravelOrder) {
  // Listed out of order: an open route 10 <- 11 <- 12, a closed loop
  // 20 <- 21 <- 22 with a branch 23 off 21, and nodes that go.
  Node(12, 11, {0, 0, 300});
  Node(21, 20, {100, 0, 0});
  Node(10, 10, {0, 0, 0});
  PathNode* loopHead = Node(20, 20, {0, 0, 0});
  loopHead->TakeProperty(4, 0);
  loopHead->TakeProperty(8, 0);
  Node(22, 21, {100, 0, 0});  // at the same point as 21
  Node(23, 21);               // a second follower of 21, listed later: goes
  Node(11, 10, {0, 40, 0});
  Node(30, 99);                              // follows no node
  Node(40, 41), Node(41, 42), Node(42, 40);  // a circle without a head
  Node(-1, 10);                              // not placed by the level
  PathNode_BuildGroups();

  EXPECT_EQ(Routes(), (std::vector<std::vector<int>>{{10, 11, 12}, {20, 21, 22}}));  // heads in list order
  EXPECT_EQ(Ungrouped(), 0u);
  EXPECT_EQ(PathNode_FindById(24), nullptr);  // 23 went
  EXPECT_EQ(PathNode_FindById(31), nullptr);
  EXPECT_EQ(PathNode_FindById(41), nullptr);
  EXPECT_EQ(PathNode_FindById(0), nullptr);

  PathGroup* open = PathGroup_First();
  PathGroup* loop = open->GetNext();
  EXPECT_EQ(loop->GetNext(), nullptr);
  EXPECT_EQ(loop->flags, kPathClosedLoop | kPathFlag8);
  EXPECT_EQ(open->flags, 0u);
  PathNode* n20 = PathNode_FindById(21);
  PathNode* n22 = PathNode_FindById(23);
  ASSERT_NE(n20, nullptr);
  ASSERT_NE(n22, nullptr);
  EXPECT_EQ(List_First(loop->nodes), n20);
  EXPECT_EQ(loop->Last(), n22);
  EXPECT_EQ(n22->routeFlags, loop->flags);  // followers take the route's flags
  // The loop wraps both ways; the open route ends.
  EXPECT_EQ(n22->GetNext(), n20);
  EXPECT_EQ(n20->GetPrev(), n22);
  EXPECT_EQ(n22->GetNextNoWrap(), nullptr);
  PathNode* n10 = PathNode_FindById(11);
  PathNode* n12 = PathNode_FindById(13);
  EXPECT_EQ(n12->GetNext(), nullptr);
  EXPECT_EQ(n10->GetPrev(), nullptr);
  EXPECT_EQ(open->Last(), n12);
  // Squared distances to the next node; 1 for two at the same point; the
  // last of a loop measures to its first.
  EXPECT_EQ(n10->nextDistanceSq, 1600);
  EXPECT_EQ(PathNode_FindById(12)->nextDistanceSq, 300 * 300 + 40 * 40);
  EXPECT_EQ(n12->nextDistanceSq, 0);
  EXPECT_EQ(n20->nextDistanceSq, 10000);
  EXPECT_EQ(PathNode_FindById(22)->nextDistanceSq, 1);
  EXPECT_EQ(n22->nextDistanceSq, 10000);

  // Deleting nodes leaves their group; the last one takes the group along.
  delete n12;
  EXPECT_EQ(open->Last(), PathNode_FindById(12));
  delete PathNode_FindById(12);
  delete n10;
  EXPECT_EQ(PathGroup_First()->GetNext(), nullptr);
}

TEST_F(PathNodeTest, FarPointsSaturateTheirDistance) {
  Node(1, 1, {-32768, -32768, -32768});
  Node(2, 1, {32767, 32767, 32767});
  Node(3, 2, {-32768, 0, 0});
  PathNode_BuildGroups();
  // Differences wrap to 16 bits on the torus: -1 three times, then 32767...
  EXPECT_EQ(PathNode_FindById(2)->nextDistanceSq, 3);
  Node(1, 1, {0, 0, 0});
  Node(2, 1, {-32768, -32768, -32768});
  PathNode_BuildGroups();
  PathNode* far = PathGroup_First()->GetNext()->First();
  EXPECT_EQ(far->nextDistanceSq, 0x7FFFFFFF);
}

TEST_F(PathNodeTest, TheFirstFollowerListedAfterTheLastAppendedWins) {
  // 2 and 3 both follow 1: 3 is listed after 1, 2 before it.
  Node(2, 1), Node(1, 1), Node(3, 1);
  PathNode_BuildGroups();
  EXPECT_EQ(Routes(), (std::vector<std::vector<int>>{{1, 3}}));
  // Matches the passes as written over random small sets.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(random() % 24);
    std::vector<int16_t> ids(n), follows(n);
    for (int p = 0; p < n; ++p) ids[p] = static_cast<int16_t>(p);
    std::shuffle(ids.begin(), ids.end(), random);
    for (int p = 0; p < n; ++p) follows[p] = random() % 5 == 0 ? ids[p] : static_cast<int16_t>(random() % (n + 2));
    EXPECT_EQ(PathRoutes_Resolve(ids, follows), pathliteral::Resolve(ids, follows)) << "round " << round;
  }
}

TEST_F(PathNodeTest, ALongChainListedTailFirstBuildsQuickly) {
  constexpr int kNodes = 30000;
  for (int i = kNodes - 1; i >= 0; --i) Node(static_cast<int16_t>(i), static_cast<int16_t>(i == 0 ? 0 : i - 1));
  const auto start = std::chrono::steady_clock::now();
  PathNode_BuildGroups();
  const auto took = std::chrono::steady_clock::now() - start;
  // A guard against a walk per node (some 10^9 steps here), not a measure:
  // the linear build takes well under a second even in the sanitizer build
  // on a loaded machine, so the bound leaves room for the load.
  EXPECT_LT(took, std::chrono::seconds(15));
  ASSERT_NE(PathGroup_First(), nullptr);
  EXPECT_EQ(PathGroup_First()->Last()->id, kNodes - 1);
  EXPECT_EQ(PathNode_FindById(kNodes)->id, kNodes - 1);
}

TEST_F(PathNodeTest, APointerTargetHoldsItsNode) {
  PathNode* node = Node(4, 4, {100, 200, -300});
  PointerAiTarget target(node);
  EXPECT_EQ(target.GetCachedObject(), node);
  AiTarget* copy = target.Clone();
  EXPECT_EQ(copy->kind, kAiTargetPathNode);
  EXPECT_EQ(copy->handle, NoObjectHandle);
  EXPECT_EQ(copy->GetCachedObject(), node);
  EXPECT_EQ(copy->GetPosition().x, 100);
  EXPECT_EQ(copy->GetPosition().z, -300);
  EXPECT_EQ(copy->GetObject(), nullptr);
  EXPECT_EQ(copy->Refresh(), 4);
  AiTarget_Delete(copy);
}

// Attaching the held object changes nothing; another is taken with its x
// and z, its y left alone.
TEST_F(PathNodeTest, APointerTargetAttachesAnObjectWithItsXAndZ) {
  PathNode* node = Node(4, 4, {100, 200, -300});
  PointerAiTarget target(node);
  target.position.y = 7;
  DynamicObject other;
  other.position = {-50, 60, 70};
  EXPECT_TRUE(target.Attach(&other));
  EXPECT_EQ(target.GetCachedObject(), &other);
  EXPECT_EQ(target.position.x, -50);
  EXPECT_EQ(target.position.y, 7);
  EXPECT_EQ(target.position.z, 70);
  other.position = {1, 2, 3};
  EXPECT_TRUE(target.Attach(&other));  // already held: the position stays
  EXPECT_EQ(target.position.x, -50);
  EXPECT_TRUE(target.Attach(nullptr));
  EXPECT_EQ(target.GetCachedObject(), nullptr);
  EXPECT_EQ(target.position.z, 70);
}

}  // namespace
