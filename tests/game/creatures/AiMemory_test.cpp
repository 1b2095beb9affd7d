// A creature's memories: remembered attackers with their fading anger and
// fear, and remembered obstacles with the direction the creature failed
// from.
#include "game/creatures/AiMemory.h"

#include <gtest/gtest.h>

#include "tests/game/objects/ObjectFixture.h"

namespace {

using Entry = AiMemory::Entry;

// Fills the entries directly, past the rules of Remember, and does not check for room: four
// entries are a full memory. Entries written without field names are in the order handle, fear,
// anger, whereas Remember takes anger before fear.
AiMemory Filled(std::initializer_list<Entry> entries) {
  AiMemory m;
  for (const Entry& e : entries) m.entries[m.count++] = e;
  return m;
}

// Anger and fear are compared separately, so the result can mix two calls: 100 and 200 followed by
// 50 and 300 leave 100 and 300. The return value tells whether an entry was added, and a repeated
// attacker must not take a second one.
TEST(AiMemory, RememberingTheSameAttackerAgainKeepsTheLargerValuesAndIsNotNew) {
  const struct {
    uint32_t anger1, fear1, anger2, fear2, anger, fear;
  } cases[] = {
      {100, 200, 50, 300, 100, 300},
      {0x7800000, 1, 0x3C00000, 0x3C00000, 0x7800000, 0x3C00000},
      {5, 5, 5, 5, 5, 5},
  };
  for (const auto& c : cases) {
    AiMemory m;
    EXPECT_TRUE(m.Remember(7, c.anger1, c.fear1));
    EXPECT_FALSE(m.Remember(7, c.anger2, c.fear2));
    ASSERT_EQ(m.count, 1);
    EXPECT_EQ(m.entries[0].anger, c.anger);
    EXPECT_EQ(m.entries[0].fear, c.fear);
  }
}

TEST(AiMemory, AFullMemoryReplacesItsWeakestOnlyForAStrongerEntry) {
  // Keys: anger (at least 0x10000, low 16 bits cleared) or'd with fear >> 16;
  // fear >> 16 alone without anger.
  const AiMemory full = Filled({{.handle = 1, .fear = 0x50000, .anger = 0x30000},  // key 0x30005
                                {.handle = 2, .fear = 0x20000, .anger = 0},        // key 0x2: the weakest
                                {.handle = 3, .fear = 0x60000, .anger = 0x20000},  // key 0x20006
                                {.handle = 4, .fear = 0x10000, .anger = 0x90000}});
  // The new key must be strictly larger than the weakest, which is 0x2. Fear 0x2FFFF shifts down
  // to 2 and is refused, while 0x30000 gives 3 and takes the place of handle 2. Any anger at all
  // counts as at least 0x10000 and so beats an entry that has only fear.
  const struct {
    const char* what;
    uint32_t anger, fear;
    bool added;
    int32_t replaced;  // the entry of handle 9, -1 none
  } cases[] = {
      {"no anger, fear's top bits not above the weakest key", 0, 0x2FFFF, false, -1},
      {"no anger, a larger fear", 0, 0x30000, true, 1},
      {"a little anger counts as 0x10000", 1, 0, true, 1},
      {"anger above the weakest", 0x10000, 0, true, 1},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, since a successful Remember overwrites an entry.
    AiMemory m = full;
    EXPECT_EQ(m.Remember(9, c.anger, c.fear), c.added) << c.what;
    EXPECT_EQ(m.count, 4) << c.what;
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(m.entries[i].handle, i == c.replaced ? 9u : full.entries[i].handle) << c.what << " " << i;
  }
  // Equal keys: the first is the weakest.
  AiMemory tie = Filled({{1, 0x20000, 0}, {2, 0x20000, 0}, {3, 0x20000, 0}, {4, 0x20000, 0}});
  // The new key 3 beats the four equal keys of 2, and the entry at index 0 gives way.
  EXPECT_TRUE(tie.Remember(9, 0, 0x30000));
  EXPECT_EQ(tie.entries[0].handle, 9u);
}

// The values are unsigned, so 50 less 100 has to stop at the floor rather than wrap to a huge
// number. The floor also lifts: 0 becomes 1 even for a step of 0.
TEST(AiMemory, AgeingFallsByTheStepAndStopsAtOne) {
  const struct {
    uint32_t value, dt, aged;
  } cases[] = {{1000, 100, 900}, {100, 100, 1}, {50, 100, 1},
               {0, 100, 1},      {0, 0, 1},     {0x7800000, 1000000, 0x7800000 - 1000000}};
  for (const auto& c : cases) {
    AiMemory m = Filled({{1, c.value, c.value}});
    m.Age(c.dt);
    EXPECT_EQ(m.entries[0].anger, c.aged) << c.value << " " << c.dt;
    EXPECT_EQ(m.entries[0].fear, c.aged) << c.value << " " << c.dt;
  }
  // Only counted entries age.
  AiMemory m = Filled({{1, 10, 10}});
  // Lies beyond the count of 1, so Age must leave it alone.
  m.entries[1] = {2, 10, 10};
  m.Age(5);
  EXPECT_EQ(m.entries[1].anger, 10u);
  // 0x7800000 fades to the floor in about 126 s of thinks.
  AiMemory hit = Filled({{1, 0x7800000, 0x7800000}});
  // 0x7800000 is 125829120. After 1258 steps of 100000 there is 29120 left, less than one more
  // step, so the next call reaches the floor.
  for (int i = 0; i < 1258; ++i) hit.Age(100000);
  EXPECT_GT(hit.entries[0].anger, 1u);
  hit.Age(100000);
  EXPECT_EQ(hit.entries[0].anger, 1u);
}

class AiMemoryObjects : public objecttest::ObjectTest {};

// Looking up an entry clears its handle when the object is dead or no longer exists, but leaves
// the count alone, so indices stay valid while a caller walks the entries. Compact then closes the
// gaps, keeps the order, empties the slots left over and returns the new count.
TEST_F(AiMemoryObjects, GoneAndDeadObjectsAreClearedThenCompactedAway) {
  auto* alive = new DynamicObject;
  auto* dead = new DynamicObject;
  dead->lifeState = 0;
  auto* dying = new DynamicObject;
  dying->lifeState = 1;
  AiMemory m = Filled({{alive->handle, 1, 2}, {dead->handle, 3, 4}, {0x0BADBEEF, 5, 6}, {dying->handle, 7, 8}});
  EXPECT_EQ(m.GetObject(0), alive);
  EXPECT_EQ(m.GetObject(1), nullptr);
  EXPECT_EQ(m.entries[1].handle, NoObjectHandle);
  EXPECT_EQ(m.GetObject(2), nullptr);
  EXPECT_EQ(m.GetObject(3), dying);  // dying is life state 1: still there
  EXPECT_EQ(m.count, 4);             // until compacted
  EXPECT_EQ(m.Compact(), 2);
  EXPECT_EQ(m.entries[0].handle, alive->handle);
  EXPECT_EQ(m.entries[1].handle, dying->handle);
  EXPECT_EQ(m.entries[1].fear, 7u);
  EXPECT_EQ(m.entries[2].handle, NoObjectHandle);
  EXPECT_EQ(m.entries[3].handle, NoObjectHandle);
  // Forget closes the gap by itself; no call of Compact is needed.
  m.Forget(alive->handle);
  EXPECT_EQ(m.count, 1);
  EXPECT_EQ(m.entries[0].handle, dying->handle);
  m.ClearEntry(4);  // out of range: nothing
  m.Clear();
  EXPECT_EQ(m.count, 0);
  // Clear wipes the values as well as the count.
  EXPECT_EQ(m.entries[0].anger, 0u);
}

TEST(ObstacleMemory, ADirectionBlocksWithin60DegreesOnItsSideOnly) {
  ObstacleMemory m;
  // The direction is along x, so the cosine for an offset is its x divided by its length. Blocking
  // needs more than about 0.5: 515 of 1000 blocks and 485 does not.
  m.Remember(5, {1000, 0, 0}, 90);
  ASSERT_EQ(m.count, 1);
  EXPECT_EQ(m.entries[0].weight, 65535);  // 90 << 11 is held at 65535
  const struct {
    const char* what;
    ObjectHandle handle;
    ShortVector offset;
    bool blocked;
  } cases[] = {
      {"the same direction", 5, {500, 0, 0}, true},
      {"59 degrees off", 5, {515, 0, 857}, true},
      {"61 degrees off", 5, {485, 0, 875}, false},
      {"square across", 5, {0, 0, 1000}, false},
      {"pointing away (dot <= 0)", 5, {-1000, 0, 0}, false},
      {"another object", 6, {1000, 0, 0}, false},
      // Squares of 32767 summed to 3.2e9: past 32 bits.
      {"the largest offsets, 54.7 degrees off", 5, {32767, 32767, 32767}, true},
      {"large offsets 65.9 degrees off", 5, {20000, 32767, 32767}, false},
      {"the largest offset along it", 5, {32767, 100, -100}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(m.IsBlocked(c.handle, c.offset), c.blocked) << c.what;
  ObstacleMemory zero;
  // A zero offset has no direction to scale to length 1, so the x axis stands in for it. The
  // weight is 1 << 11.
  zero.Remember(5, {0, 0, 0}, 1);
  EXPECT_EQ(zero.entries[0].direction.x, 1.0f);
  EXPECT_EQ(zero.entries[0].weight, 2048);
}

TEST_F(AiMemoryObjects, AFullObstacleMemoryDropsTheGoneThenTheLightest) {
  auto* a = new DynamicObject;
  auto* b = new DynamicObject;
  auto* c = new DynamicObject;
  auto* d = new DynamicObject;
  auto* e = new DynamicObject;
  auto* hurt = new DynamicObject;
  // Not dead, yet this life state is enough for an obstacle to be dropped.
  hurt->lifeState = 2;
  ObstacleMemory m;
  m.Remember(a->handle, {1, 0, 0}, 10);
  m.Remember(hurt->handle, {1, 0, 0}, 20);
  m.Remember(0x0BADBEEF, {1, 0, 0}, 30);
  m.Remember(b->handle, {1, 0, 0}, 5);
  ASSERT_EQ(m.count, 4);
  // Full: the hurt and the gone go first, then there is room.
  m.Remember(c->handle, {0, 0, 1}, 1);
  // Weight does not protect an entry that is gone: those two held 40960 and 61440, while b stays
  // with 10240. The remaining entries close up in order, and c goes in behind them.
  ASSERT_EQ(m.count, 3);
  EXPECT_EQ(m.entries[0].handle, a->handle);
  EXPECT_EQ(m.entries[1].handle, b->handle);
  EXPECT_EQ(m.entries[2].handle, c->handle);
  // Fills the fourth slot with 3 << 11, or 6144, so that c with 2048 is the lightest.
  m.Remember(d->handle, {0, 0, 1}, 3);
  // Full of live ones: the lightest (c, 2048) is overwritten.
  m.Remember(e->handle, {0, 0, 1}, 90);
  EXPECT_EQ(m.count, 4);
  EXPECT_EQ(m.entries[2].handle, e->handle);
  EXPECT_EQ(m.entries[2].weight, 65535);
  EXPECT_EQ(m.entries[2].direction.z, 1.0f);
  // Every weight at 65535: entry 0.
  ObstacleMemory heavy;
  // The same object in the same direction takes a new entry each time, so two objects are enough
  // to fill the four slots.
  for (DynamicObject* o : {a, b, a, b}) heavy.Remember(o->handle, {1, 0, 0}, 90);
  heavy.Remember(9, {1, 0, 0}, 90);
  EXPECT_EQ(heavy.entries[0].handle, 9u);
  EXPECT_EQ(heavy.entries[1].handle, b->handle);
}

TEST(ObstacleMemory, AgeingRemovesWhatReachesZero) {
  ObstacleMemory m;
  m.Remember(1, {1, 0, 0}, 1);   // 2048
  m.Remember(2, {1, 0, 0}, 2);   // 4096
  m.Remember(3, {1, 0, 0}, 90);  // 65535
  // Age takes off the step shifted right by 11, so shifting the wanted loss left by 11 gives
  // exactly that loss. Entry 1 reaches zero and is removed, and the other two move down.
  m.Age(2048 << 11);             // falls by 2048
  ASSERT_EQ(m.count, 2);
  EXPECT_EQ(m.entries[0].handle, 2u);
  EXPECT_EQ(m.entries[0].weight, 2048);
  EXPECT_EQ(m.entries[1].weight, 65535 - 2048);
  EXPECT_EQ(m.entries[2].handle, NoObjectHandle);
  // The entries hold 2048 and 63487, both below the loss of 65535; they must stop at zero and go,
  // not wrap round.
  m.Age(uint32_t(65535) << 11);
  EXPECT_EQ(m.count, 0);
  EXPECT_EQ(m.entries[0].handle, NoObjectHandle);
  // A remembered obstacle lasts about 134 s of 0.1 s thinks.
  ObstacleMemory blocked;
  blocked.Remember(3, {1, 0, 0}, 90);
  int thinks = 0;
  // Each pass takes off 48 and the remainder of the shift is not carried over. A step below 2048
  // would shift to 0, and this loop would never end.
  while (blocked.count > 0) {
    blocked.Age(100000);
    ++thinks;
  }
  EXPECT_EQ(thinks, 1366);  // 65535 / (100000 >> 11) rounded up: 136.6 s
  blocked.Remember(3, {1, 0, 0}, 90);
  blocked.Clear();
  EXPECT_EQ(blocked.count, 0);
  EXPECT_EQ(blocked.entries[0].weight, 0);
}

}  // namespace
