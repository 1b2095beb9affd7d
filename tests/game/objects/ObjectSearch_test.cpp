// Searches, signals, level links, hit candidates and the bit allocator over
// the physical list.
#include "game/objects/ObjectSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ShapeAssembler.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// Small scenes of bodies are set out, then searched, signalled, looked up by link and tested for
// hits. Listener keeps every signal it gets and returns a number chosen by the test, so the sum of
// the answers tells which bodies were reached. FunctionScorer lets a lambda rank the candidates,
// with zero meaning refusal. At makes the bodies, and the order of its calls settles ties. The bit
// allocator test needs no bodies, but it works on shared state and so resets it at both ends.
class Listener final : public DynamicObject {
 public:
  explicit Listener(int32_t answer = 1) : answer(answer) {}
  int32_t HandleSignal(DynamicObject* sender, uint32_t d2, int32_t code, intptr_t value) override {
    heard.push_back({sender, d2, code, value});
    return answer;
  }
  WeaponBank* GetWeaponBank() override { return bank; }
  struct Heard {
    DynamicObject* sender;
    uint32_t d2;
    int32_t code;
    intptr_t value;
  };
  std::vector<Heard> heard;
  int32_t answer;
  WeaponBank* bank = nullptr;
};

class FunctionScorer final : public ObjectScorer {
 public:
  explicit FunctionScorer(std::function<uint32_t(DynamicObject*, uint32_t)> f) : f(std::move(f)) {}
  uint32_t Score(DynamicObject* o, uint32_t d2) override { return f(o, d2); }
  std::function<uint32_t(DynamicObject*, uint32_t)> f;
};

class SearchTest : public objecttest::ObjectTest {
 protected:
  Listener* At(int16_t x, int16_t y, int16_t z, int32_t answer = 1) {
    auto* o = new Listener(answer);
    o->position = {x, y, z};
    return o;
  }
};

TEST_F(SearchTest, TheBestScoreWinsTiesKeepTheEarlierAndZeroIsNeverChosen) {
  Listener* origin = At(0, 0, 0);
  Listener* a = At(100, 5000, 0);  // height does not count
  Listener* b = At(0, 0, 200);
  Listener* far = At(1000, 0, 0);
  Listener* unflagged = At(10, 0, 0);
  unflagged->flags &= ~kFlagPresent;
  ObjectSearch s;
  s.origin = origin;
  s.requiredFlags = kFlagPresent;
  // This equals the squared distance of far, which stands 1000 along x, so that body lies exactly
  // on the edge. The search takes only what is strictly inside.
  s.squaredRadius = 1000 * 1000;
  FunctionScorer zero([](DynamicObject*, uint32_t) { return 0u; });
  s.Run(zero);
  EXPECT_EQ(s.best, nullptr);
  FunctionScorer flat([](DynamicObject*, uint32_t) { return 7u; });
  s.Run(flat);
  // Every score is 7, so the earliest made candidate stays. The origin was made before a and would
  // tie as well, so the search passes over its own origin.
  EXPECT_EQ(s.best, a);
  EXPECT_EQ(s.bestSquaredDistance, 10000u);
  FunctionScorer farthest([](DynamicObject*, uint32_t d2) { return d2; });
  s.Run(farthest);
  EXPECT_EQ(s.best, b);  // the one at 1000 is not inside the radius
  ObjectSearchExcluding e;
  e.origin = origin;
  e.squaredRadius = 2000u * 2000u;
  e.excludedFlags = kFlagPresent;
  e.Run(flat);
  EXPECT_EQ(e.best, unflagged);
  (void)far;
}

TEST_F(SearchTest, TheUnblockedSearchSkipsATargetBehindACloserCandidate) {
  Listener* origin = At(0, 0, 0);
  Listener* screen = At(0, 0, 500);
  screen->scale = 100;
  // The line from the origin to this body passes z 500 at height 10, straight through the screen.
  // The line to open runs at 45 degrees and passes about 354 units from it.
  Listener* hidden = At(0, 30, 1500);
  Listener* open = At(800, 0, 800);
  FunctionScorer score([&](DynamicObject* o, uint32_t) -> uint32_t { return o == hidden ? 100 : o == open ? 50 : 1; });
  UnblockedObjectSearch s;
  s.origin = origin;
  s.squaredRadius = 3000 * 3000;
  s.Run(score);
  EXPECT_EQ(s.best, open);
  EXPECT_EQ(s.bestScore, 50u);
  // Run leaves both working lists empty, and the same search object is run again below.
  EXPECT_TRUE(s.scored.Empty());
  EXPECT_TRUE(s.unscored.Empty());
  // An unscored candidate blocks as well.
  FunctionScorer onlyHidden([&](DynamicObject* o, uint32_t) -> uint32_t { return o == hidden ? 100 : 0; });
  s.Run(onlyHidden);
  EXPECT_EQ(s.best, nullptr);
  // Out of the way, the screen lets the hidden one be found.
  screen->position.x = 400;
  s.Run(score);
  EXPECT_EQ(s.best, hidden);
}

TEST_F(SearchTest, TheUnblockedSearchWantsLiveCollidableFreeTargetsFromTheMuzzle) {
  Listener* origin = At(0, 0, 0);
  Listener* held = At(0, 0, 100);
  held->flags |= kFlagUnderControl;
  Listener* dead = At(0, 0, 100);
  dead->flags &= ~kFlagLiveTarget;
  Listener* ghostly = At(0, 0, 100);
  ghostly->flags &= ~kFlagCollidable;
  Listener* target = At(0, 0, 3000);
  FunctionScorer any([](DynamicObject*, uint32_t) { return 1u; });
  UnblockedObjectSearch s;
  s.origin = origin;
  s.squaredRadius = 1000 * 1000;
  // Each of the three bodies at 100 fails one flag test, and target at 3000 is outside the radius
  // of 1000, so nothing is found.
  s.Run(any);
  EXPECT_EQ(s.best, nullptr);
  WeaponDefinition weapon{};
  auto bank = WeaponBank::Create(1, 1, 0, &weapon);
  // The mount stands 2500 ahead of the origin, so target is now 500 away and in range, while the
  // three near bodies are 2400 behind the muzzle.
  bank->SetMountPosition(origin, 0, {0, 0, 2500});
  origin->bank = bank.get();
  s.Run(any);
  EXPECT_EQ(s.best, target);
  EXPECT_EQ(s.bestSquaredDistance, 500u * 500u);
}

TEST_F(SearchTest, ABroadcastOfRadiusZeroReachesEveryObjectTheSenderToo) {
  Listener* sender = At(0, 0, 0, 2);
  Listener* far = At(30000, -30000, 30000, 3);
  // Radius 0 turns the range test off: the answers 2 and 3 add up to 5, and the distance is
  // reported as 0 although far is 30000 away on each axis.
  EXPECT_EQ(Signal_Broadcast(sender, 0, 9, 4, sender->position), 5);
  ASSERT_EQ(sender->heard.size(), 1u);
  EXPECT_EQ(sender->heard[0].sender, sender);
  EXPECT_EQ(far->heard[0].d2, 0u);
  EXPECT_EQ(far->heard[0].code, 9);
  EXPECT_EQ(far->heard[0].value, 4);
  EXPECT_EQ(sender->Broadcast(0, 1, 0), 5);
  // A value may carry a pointer whole, through every way of signalling.
  const ShortVector push{1, 2, 3};
  const auto carried = reinterpret_cast<intptr_t>(&push);
  sender->Broadcast(0, 5, carried);
  sender->SignalSide(0, 5, carried, far->side);
  sender->SignalHandle(far->handle, 0, 5, carried);
  ASSERT_EQ(far->heard.size(), 5u);
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(far->heard[i].value, carried);
}

TEST_F(SearchTest, SignalsWithARadiusReachOnlyObjectsWithinIt) {
  Listener* sender = At(0, 0, 0, 1);
  Listener* edge = At(300, 400, 0, 10);  // exactly at 500
  Listener* beyond = At(300, 401, 0, 100);
  // Squared distances beyond 32 bits do not wrap into range.
  Listener* corner = At(-32768, -32768, -32768, 1000);
  corner->side = 4;
  // The answers 1, 10, 100 and 1000 make the sum a list of who heard: 11 is the sender and edge.
  // The radius is inclusive here, as 300 and 400 give a squared distance of 250000, exactly 500
  // squared.
  EXPECT_EQ(sender->Broadcast(500, 1, 0), 11);
  EXPECT_EQ(edge->heard[0].d2, 250000u);
  EXPECT_TRUE(beyond->heard.empty());
  // The corner's squared distance is 3 * 2^30, or 3221225472. That is below 60000 squared, but it
  // would be negative in a signed 32-bit number.
  EXPECT_EQ(sender->Broadcast(60000, 1, 0), 1111);
  EXPECT_EQ(sender->SignalSide(60000, 1, 0, 4), 1000);
  EXPECT_EQ(sender->SignalObject(beyond, 500, 1, 0), 0);
  EXPECT_EQ(sender->SignalObject(beyond, 0, 1, 0), 100);
  EXPECT_EQ(sender->SignalHandle(edge->handle, 500, 1, 0), 10);
  // The handle is copied first because the body cannot be read after the delete. A handle left
  // over this way reaches nobody and gives 0.
  const ObjectHandle gone = beyond->handle;
  delete beyond;
  EXPECT_EQ(sender->SignalHandle(gone, 0, 1, 0), 0);
}

TEST_F(SearchTest, LevelLinksNameLevelIndexPlusOne) {
  Listener* first = At(0, 0, 0);
  first->levelIndex = 0;
  Listener* third = At(0, 0, 0);
  third->levelIndex = 2;
  // A link of 1 names levelIndex 0 and a link of 3 names levelIndex 2. Zero and negative links
  // name nothing, and neither does 2, as no body here has levelIndex 1.
  EXPECT_EQ(Level_FindObject(1), first);
  EXPECT_EQ(Level_FindObject(3), third);
  EXPECT_EQ(Level_FindObject(0), nullptr);
  EXPECT_EQ(Level_FindObject(-1), nullptr);
  EXPECT_EQ(Level_FindObject(2), nullptr);
  EXPECT_EQ(Level_FindHandle(3), third->handle);
  EXPECT_EQ(Level_FindHandle(2), NoObjectHandle);
}

TEST_F(SearchTest, HitCandidatesGiveTheFirstTouchedAndAreFreedByClear) {
  databuilder::ShapeAssembler a;
  a.radius = 100;
  a.collisionRadius = 50;
  a.Vertex(0, 0, 0);
  a.CollisionOp(7).CollisionI16(0);  // vertex 0 into its slot
  a.AllSingles();
  a.CollideSphere(50, 0).CollideEnd();
  a.Op(0);
  Table(ResourceTable::Shape).Put(1, a.Build());
  Listener* near = At(0, 0, 0);
  Listener* nearToo = At(10, 0, 0);
  Listener* away = At(500, 0, 0);
  for (Listener* l : {near, nearToo, away}) {
    l->graphicId = 1;
    l->collisionRadius = 50;
  }
  ObjectList list;
  ObjectCandidates_Add(list, away);
  ObjectCandidates_Add(list, nearToo);
  ObjectCandidates_Add(list, near);
  // The point lies inside both spheres of 50, the one about 0 and the one about 10. nearToo
  // entered the list before near and is the one returned.
  EXPECT_EQ(ObjectCandidates_FindHit(list, {20, 0, 0}, 5), nearToo);
  EXPECT_EQ(ObjectCandidates_FindHit(list, {490, 0, 0}, 0), away);
  EXPECT_EQ(ObjectCandidates_FindHit(list, {250, 0, 0}, 0), nullptr);
  ObjectCandidates_Clear(list);
  EXPECT_TRUE(list.Empty());
}

TEST_F(SearchTest, TheBitAllocatorHandsOutEachBitOnceStartingAt2) {
  BitAllocator_Reset();
  uint32_t mine = 0, yours = 0;
  std::vector<uint32_t> bits;
  for (int i = 0; i < 32; ++i) bits.push_back(BitAllocator_Take(i % 2 ? &yours : &mine));
  EXPECT_EQ(bits[0], 2u);
  EXPECT_EQ(bits[1], 4u);
  EXPECT_EQ(bits[30], 0x80000000u);
  // After the top bit the allocator comes round to bit 1, which uses up all 32, so a further take
  // gives 0.
  EXPECT_EQ(bits[31], 1u);
  EXPECT_EQ(mine | yours, 0xFFFFFFFFu);
  EXPECT_EQ(mine & yours, 0u);
  EXPECT_EQ(BitAllocator_Take(&mine), 0u);
  BitAllocator_Release(&yours, 8);
  EXPECT_FALSE(yours & 8);
  EXPECT_EQ(BitAllocator_Take(&mine), 8u);
  EXPECT_TRUE(mine & 8);
  BitAllocator_Reset();
}

}  // namespace
