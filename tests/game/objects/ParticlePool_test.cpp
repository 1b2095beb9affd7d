// The particle pool: its cells, its eviction by category, the order of its
// lists, the life and end of particles, their drawing and gravity.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "game/objects/ParticlePool.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "platform/Fault.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// What the probes did, in order: U update, C collide, E expire, D gone, W
// drawn, each with the probe's tag.
std::string Events;

class Probe final : public Particle {
 public:
  Probe(int32_t category, char tag, uint32_t flags)
      : Particle(category, {0, 0, 0}, nullptr, NoObjectHandle, flags), tag(tag) {}
  ~Probe() override { Events += std::string("D") + tag; }
  static Probe* Make(int32_t category, char tag = '.', uint32_t flags = 0) {
    return new (ParticlePool_Alloc(sizeof(Probe), category)) Probe(category, tag, flags);
  }
  int32_t Update(int32_t) override {
    Events += std::string("U") + tag;
    if (onUpdate) onUpdate(*this);
    position.x = static_cast<int16_t>(position.x + 7);
    return expire;
  }
  void Draw(RenderView&) override {
    Events += std::string("W") + tag;
    drawnWith = CurrentViewState.object.matrix.row[0].x;
  }
  int32_t Collide(const ShortVector& delta) override {
    Events += std::string("C") + tag;
    lastDelta = delta;
    return 0;
  }
  void OnExpire() override { Events += std::string("E") + tag; }

  char tag;
  int32_t expire = 0;
  void (*onUpdate)(Probe&) = nullptr;
  ShortVector lastDelta{0, 0, 0};
  float drawnWith = 0;  // row 0, x of the object placement it drew with
};
static_assert(sizeof(Probe) <= kParticleStorageBytes);

// What a probe's update spawned.
void* Spawned = nullptr;

class PoolTest : public objecttest::ObjectTest {
 protected:
  PoolTest() { Events.clear(); }
  ~PoolTest() override { NetSessionActive = 0; }
  ParticlePool& Pool() { return world->particles; }
  // Fills the free cells with probes of the category.
  void Fill(int32_t category, char tag = '.') {
    while (Pool().Count() < kParticleCells) Probe::Make(category, tag);
  }
};

TEST_F(PoolTest, TheFirstParticleTakesCell399AndOutsideALevelOnlyTheDummy) {
  Probe* first = Probe::Make(1);
  EXPECT_EQ(Pool().CellOf(first), 399);
  EXPECT_EQ(Pool().CellOf(Probe::Make(1)), 398);
  // Outside a level, and without a pool, spawns get the inert dummy; a
  // session makes them anywhere.
  ParticlePool_GameMode = +[] { return int32_t{2}; };
  EXPECT_EQ(static_cast<void*>(Probe::Make(1)), ParticlePool_DummyStorage());
  NetSessionActive = 1;
  EXPECT_NE(static_cast<void*>(Probe::Make(1)), ParticlePool_DummyStorage());
  NetSessionActive = 0;
  ParticlePool_GameMode = +[] { return int32_t{4}; };
  ParticlePool_ClearCurrent();
  EXPECT_EQ(static_cast<void*>(Probe::Make(1)), ParticlePool_DummyStorage());
  Pool().MakeCurrent();
  EXPECT_EQ(Pool().Count(), 3u);
}

TEST_F(PoolTest, APoolWithoutItsBlockHandsOutOnlyTheDummy) {
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  ParticlePool empty;
  platform::ClearFaults();
  empty.MakeCurrent();
  EXPECT_EQ(static_cast<void*>(Probe::Make(1)), ParticlePool_DummyStorage());
  empty.Update(20000);
  empty.Clear();
  EXPECT_EQ(empty.Count(), 0u);
  Pool().MakeCurrent();
}

// A full pool: what each request evicts, by the categories it holds and
// whether its particles are still new.
TEST_F(PoolTest, AFullPoolEvictsTheTailEndOfTheLowestCategoryItMay) {
  struct Case {
    const char* name;
    int32_t lowCategory;  // one particle of it spawned first, or -1
    int32_t fillCategory;
    bool stepped;  // an update cleared the new flags
    int32_t request;
    char evicted;  // the tag that went, or 0 for the dummy
  };
  for (const Case& c : {
           Case{"new category 3, request 1", -1, 3, false, 1, 0},
           Case{"new category 3, request 3", -1, 3, false, 3, 0},
           Case{"stepped category 3, request 3", -1, 3, true, 3, 'f'},
           Case{"stepped category 3, request 1", -1, 3, true, 1, 0},
           Case{"stepped category 3, request 0", -1, 3, true, 0, 0},
           Case{"category 0 beside 3, request 0", 0, 3, true, 0, 'L'},
           Case{"a new lower category goes", 1, 3, false, 3, 'L'},
           Case{"a negative request never evicts", -1, 3, true, -1, 0},
       }) {
    Pool().Clear();
    Events.clear();
    if (c.lowCategory >= 0) Probe::Make(c.lowCategory, 'L');
    Probe::Make(c.fillCategory, 'f');  // the first of the batch: its tail end
    Fill(c.fillCategory);
    Pool().MergeNew();
    if (c.stepped) Pool().Update(0);
    Events.clear();
    void* got = ParticlePool_Alloc(sizeof(Probe), c.request);
    if (c.evicted == 0) {
      EXPECT_EQ(got, ParticlePool_DummyStorage()) << c.name;
      EXPECT_EQ(Events, "") << c.name;
    } else {
      EXPECT_NE(got, ParticlePool_DummyStorage()) << c.name;
      // Evicted: gone without its expiry handler.
      EXPECT_EQ(Events, std::string("D") + c.evicted) << c.name;
      new (got) Probe(c.request, 'n', 0);
    }
    EXPECT_EQ(Pool().Count(), uint32_t(kParticleCells)) << c.name;
  }
}

TEST_F(PoolTest, TheEstablishedListHoldsBatchesInFrameOrderEachLatestFirst) {
  Probe* a = Probe::Make(1, 'a');
  Probe* b = Probe::Make(1, 'b');
  Pool().MergeNew();
  Probe* c = Probe::Make(1, 'c');
  Probe* d = Probe::Make(1, 'd');
  Pool().MergeNew();
  EXPECT_EQ(objecttest::Particles(Pool()), (std::vector<Particle*>{b, a, d, c}));
  // Update, then collide with this frame's movement.
  a->position = {100, 0, 0};
  Pool().Update(20000);
  EXPECT_EQ(Events, "UdCdUcCcUbCbUaCa");  // by cell: the first took 399
  EXPECT_EQ(a->lastDelta.x, 7);
  EXPECT_EQ(a->position.x, 107);
}

TEST_F(PoolTest, ParticlesEndWhenTheirLifeRunsOutButNotWhenCleared) {
  struct Case {
    uint16_t life;
    int32_t dt;
    uint16_t flags;
    int32_t expire;
    const char* events;
  };
  for (const Case& c : {
           Case{5, 8 << 10, 0, 0, "EpDp"},              // 5 to -3
           Case{9, 8 << 10, 0, 0, "UpCp"},              // 9 to 1 lives
           Case{9, 8 << 10, kParticleDead, 0, "EpDp"},  // marked dead
           Case{9, 8 << 10, 0, 1, "UpEpDp"},            // its update asks
       }) {
    Pool().Clear();
    Events.clear();
    Probe* p = Probe::Make(1, 'p');
    p->life = c.life;
    p->flags |= c.flags;
    p->expire = c.expire;
    Pool().Update(c.dt);
    EXPECT_EQ(Events, c.events) << c.life << " " << c.flags;
  }
  Events.clear();
  Probe::Make(1, 'q');
  Pool().Clear();
  EXPECT_EQ(Events, "");
  EXPECT_EQ(Pool().Count(), 0u);
}

TEST_F(PoolTest, FrameGravityFollowsTheStep) {
  for (const auto& [dt, gravity] : {std::pair{20000, 29}, {1000, 1}, {0, 0}, {125000, 183}}) {
    Pool().Update(dt);
    EXPECT_EQ(ParticleGravity, gravity) << dt;
  }
}

TEST_F(PoolTest, CategoriesZeroToThreeDrawUnturnedFiveWithTheCameraFourNever) {
  for (int32_t k : {0, 1, 2, 3, 4, 5}) Probe::Make(k, static_cast<char>('0' + k));
  RenderView view{};
  view.camera.position = {10, 20, 30};
  view.camera.matrix = IdentityMatrix;
  view.camera.matrix.row[0] = {0, 0, 1};
  view.camera.matrix.row[2] = {1, 0, 0};
  Pool().Draw(view, 1);
  EXPECT_EQ(Events, "W0W1W2W3W5");
  for (const Particle* p : objecttest::Particles(Pool())) {
    const auto* probe = static_cast<const Probe*>(p);
    if (probe->tag == '4') continue;
    const float expected = probe->tag == '5' ? 0.0f : 1.0f;
    EXPECT_EQ(probe->drawnWith, expected) << probe->tag;
  }
  // The established set is another list set: nothing there yet.
  Events.clear();
  Pool().Draw(view, 0);
  EXPECT_EQ(Events, "");
}

// A particle whose handler spawns in a full pool of its category does not
// make room by going itself; the spawn falls to a lower category or the
// dummy.
TEST_F(PoolTest, AParticleNeverEvictsItselfWhileItsHandlersRun) {
  Probe* runner = Probe::Make(3, 'r');  // the first spawned: the tail end
  Fill(3);
  Pool().MergeNew();
  Pool().Update(0);  // no longer new: evictable
  Spawned = nullptr;
  runner->onUpdate = [](Probe&) { Spawned = ParticlePool_Alloc(sizeof(Probe), 3); };
  Events.clear();
  Pool().Update(0);
  EXPECT_EQ(Spawned, ParticlePool_DummyStorage());
  EXPECT_NE(Events.find("Ur"), std::string::npos);
  EXPECT_EQ(Events.find("Dr"), std::string::npos);
  // With a lower category beside it, that one makes the room.
  Pool().Clear();
  Probe::Make(0, 'L');
  runner = Probe::Make(3, 'r');
  Fill(3);
  Pool().MergeNew();
  Pool().Update(0);
  Spawned = nullptr;
  runner->onUpdate = [](Probe&) {
    Spawned = ParticlePool_Alloc(sizeof(Probe), 3);
    new (Spawned) Probe(3, 'n', 0);
  };
  Events.clear();
  Pool().Update(0);
  EXPECT_NE(Spawned, ParticlePool_DummyStorage());
  EXPECT_NE(Events.find("DL"), std::string::npos);
  EXPECT_EQ(Events.find("Dr"), std::string::npos);
}

TEST_F(PoolTest, DeletingAParticleOfTheDummyRunsOnlyItsDestructor) {
  ParticlePool_GameMode = +[] { return int32_t{0}; };
  Probe* sample = Probe::Make(3, 's');
  ASSERT_EQ(static_cast<void*>(sample), ParticlePool_DummyStorage());
  sample->Delete();
  EXPECT_EQ(Events, "Ds");
  ParticlePool_GameMode = +[] { return int32_t{4}; };
  // The pool's cells are untouched: the next particle still takes 399.
  EXPECT_EQ(Pool().CellOf(Probe::Make(1)), 399);
}

}  // namespace
