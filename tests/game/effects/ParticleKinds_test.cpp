// The particle kinds and their spawners: what each kind makes and refuses,
// the projectile sprites' messages, damage and remote copies, the surface
// answers, the composite spawners' counts and sounds, and the messages'
// receivers.
#include <gtest/gtest.h>

#include <functional>

#include "game/base/GameClock.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/sound/SoundEffect.h"
#include "kit/Windows/Net/Net.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/FixMath.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using objecttest::Particles;

// Fixture for the tests of this file. It starts each one with an empty message log, no sounds
// playing and the full detail factor. The ground lies at 0 and the water far below, so a test that
// wants water lays its own map.
class KindsTest : public objecttest::ObjectTest {
 protected:
  KindsTest() {
    testsupport::SentLog().clear();
    // The factor is a global that several tests overwrite, so it is kept here and put back by the
    // destructor.
    savedSlowdown = SlowdownFactor;
    SlowdownFactor = 65536;
    // The four SoundFX records that Sounds() looks for. Zeroed samples are enough, because a
    // playing sound is recognised by its record and not by what it holds.
    for (int32_t id : {6, 9, 10, 71})
      Table(ResourceTable::SoundFX).Put(id, std::vector<uint8_t>(sizeof(SoundSample), 0));
    // A sound still playing from before would be counted by Sounds().
    SoundEffect_DestroyAll();
    // Flat ground at 0, water far below.
    PutFlatMap(0, -100);
  }
  ~KindsTest() override {
    // Some tests switch the session on and may stop at a failed ASSERT before switching it off, so
    // it is reset here for whatever runs next.
    NetSessionActive = 0;
    SlowdownFactor = savedSlowdown;
    SoundEffect_DestroyAll();
  }
  ParticlePool& Pool() { return world->particles; }
  // Every particle in the pool that is a P, found by dynamic_cast, so classes derived from P are
  // included. Tests count with it straight after a spawn, without MergeNew.
  template <class P>
  std::vector<P*> Of() {
    std::vector<P*> out;
    for (Particle* p : Particles(Pool()))
      if (auto* q = dynamic_cast<P*>(p)) out.push_back(q);
    return out;
  }
  // The one-shot sounds playing, by SoundFX record, with their pitch.
  static std::vector<std::pair<int32_t, uint32_t>> Sounds() {
    std::vector<std::pair<int32_t, uint32_t>> s;
    // A sound is matched by the address of its sample. One that plays any other record is left
    // out, so the size of the result speaks only for these four.
    for (SoundEffect* e = SoundEffect_First(); e; e = e->next)
      for (int32_t n : {6, 9, 10, 71})
        if (e->sample == Resource_Entry(ResourceTable::SoundFX, n)) s.push_back({n, e->pitch});
    return s;
  }
  int32_t savedSlowdown = 0;
};

// Each spawner gets a number that it does not make. It has to return null, and must also leave no
// half-made particle in the pool and no message in the log.
TEST_F(KindsTest, UnknownKindsMakeNothingAndAllocateNothing) {
  const ShortVector at{0, 100, 0}, v{0, 0, 0};
  // The lambdas hold at and v by reference and run in the loop below, while both are still in
  // scope. The name only labels a failure.
  const std::vector<std::pair<const char*, std::function<Particle*()>>> spawns = {
      {"bouncing 5", [&] { return Particle_SpawnBouncing(5, at, v, 0, true); }},
      {"bouncing 8", [&] { return Particle_SpawnBouncing(8, at, v, 0, true); }},
      {"plain 1", [&] { return Particle_SpawnPlain(1, at); }},
      {"plain 7", [&] { return Particle_SpawnPlain(7, at); }},
      {"spawn 14", [&] { return Particle_Spawn(14, at, v); }},
      {"spawn -1", [&] { return Particle_Spawn(-1, at, v); }},
      {"expiring 2", [&] { return Particle_SpawnExpiring(2, at, v, NoObjectHandle, 0); }},
      {"debris 8", [&] { return Particle_SpawnDebris(8, at, v, NoObjectHandle, 0); }},
      {"trailing 10", [&] { return Particle_SpawnTrailing(10, at, v, NoObjectHandle, 0); }},
      {"map 11", [&] { return Particle_SpawnMapEffect(11, at); }},
      {"burst 6", [&] { return Particle_SpawnBurst(6, at, nullptr, 0); }},
      {"heavy 6", [&] { return Particle_SpawnHeavy(6, at, v); }},
      {"glow 2", [&] { return Particle_SpawnGlow(2, at); }},
      {"event 2", [&] { return Particle_SpawnEvent(2, at); }},
      {"drift 10", [&] { return Particle_SpawnDrift(10, at, v); }},
  };
  // A session is on, so that a spawner which sent its message before checking the kind would show
  // up in the log.
  NetSessionActive = 1;
  for (const auto& [name, spawn] : spawns) {
    EXPECT_EQ(spawn(), nullptr) << name;
    // The pool is not cleared between cases, so the first name reported is the spawner that left
    // something behind.
    EXPECT_EQ(Pool().Count(), 0u) << name;
  }
  EXPECT_TRUE(testsupport::SentLog().empty());
}

// The expected counts fit amount / 256 scaled by factor / 65536, with at least one for a positive
// amount. 2048 gives 8 at the full factor, 4 at 32768 and still 1 at factor 0, while -512 gives
// none.
TEST_F(KindsTest, ScatteringMakesItsCountByTheDetailFactor) {
  for (const auto& [factor, amount, count] :
       {std::tuple{65536, 2048, 8u}, {0, 2048, 1u}, {32768, 2048, 4u}, {65536, 256, 1u}, {65536, -512, 0u}}) {
    Pool().Clear();
    SlowdownFactor = factor;
    Particle_SpawnScattered({0, 100, 0}, 2, amount);
    EXPECT_EQ(Of<BouncingSprite>().size(), count) << factor << " " << amount;
    for (BouncingSprite* b : Of<BouncingSprite>()) {
      // The chips may start level or upwards, but never downwards.
      EXPECT_GE(b->velocity.y, 0);
      EXPECT_EQ(b->shadow, 256u);
    }
  }
}

// Messages 23 and 24 byte for byte, by family; none outside a session and
// none from a remote copy.
TEST_F(KindsTest, ProjectileSpawnsAreSentByFamilyWithTheirOwner) {
  // The three spawners share one signature, so a single table can drive them all. The family is
  // the number expected in the message, 0 for expiring, 1 for debris and 2 for trailing.
  struct Case {
    Particle* (*spawn)(int32_t, const ShortVector&, const ShortVector&, ObjectHandle, uint32_t);
    int32_t kind;
    uint8_t family;
  };
  // Values that show sign and byte order: -2 is sent as FE FF, 300 as 44 1 (256 + 44) and -6 as FA
  // FF.
  const ShortVector at{-2, 300, 4}, v{5, -6, 7};
  NetSessionActive = 1;
  for (const Case& c :
       {Case{Particle_SpawnExpiring, 1, 0}, Case{Particle_SpawnExpiring, 11, 0}, Case{Particle_SpawnExpiring, 12, 0},
        Case{Particle_SpawnDebris, 2, 1}, Case{Particle_SpawnDebris, 7, 1}, Case{Particle_SpawnTrailing, 8, 2},
        Case{Particle_SpawnTrailing, 9, 2}}) {
    // Without an owner the message has 16 bytes. With one it has another type and four more bytes,
    // low byte first, so 0x0A0B0C0D ends it as 0D 0C 0B 0A.
    for (const ObjectHandle owner : {NoObjectHandle, ObjectHandle{0x0A0B0C0D}}) {
      testsupport::SentLog().clear();
      ASSERT_NE(c.spawn(c.kind, at, v, owner, 0), nullptr);
      ASSERT_EQ(testsupport::SentLog().size(), 1u) << c.kind;
      // Three position words, three velocity words, the kind and the family, each two bytes with
      // the low byte first.
      std::vector<uint8_t> expected = {0xFE, 0xFF,     44, 1, 4, 0, 5, 0, 0xFA, 0xFF, 7, 0, uint8_t(c.kind),
                                       0,    c.family, 0};
      uint32_t type = kNetMsgEffectSpawn;
      if (owner != NoObjectHandle) {
        expected.insert(expected.end(), {0x0D, 0x0C, 0x0B, 0x0A});
        type = kNetMsgEffectSpawnEx;
      }
      EXPECT_EQ(testsupport::SentLog()[0].type, type) << c.kind;
      EXPECT_EQ(testsupport::SentLog()[0].payload, expected) << c.kind;
      testsupport::SentLog().clear();
      // The same spawn marked as a remote copy has to stay silent, or two machines would send one
      // projectile back and forth.
      c.spawn(c.kind, at, v, owner, kParticleRemote);
      EXPECT_TRUE(testsupport::SentLog().empty()) << c.kind;
    }
  }
  testsupport::SentLog().clear();
  // A map effect takes no velocity and no owner, so its message carries zeros for the velocity and
  // goes out in the short form as family 2.
  Particle_SpawnMapEffect(13, at);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].payload,
            (std::vector<uint8_t>{0xFE, 0xFF, 44, 1, 4, 0, 0, 0, 0, 0, 0, 0, 13, 0, 2, 0}));
  NetSessionActive = 0;
  testsupport::SentLog().clear();
  // Debris is sent during a session, as the loop above showed, so the empty log here is due to the
  // session being off.
  Particle_SpawnDebris(3, at, v, NoObjectHandle, 0);
  EXPECT_TRUE(testsupport::SentLog().empty());
}

TEST_F(KindsTest, TheReceiversMakeRemoteCopiesOfTheFirstTwoFamiliesOnly) {
  struct Case {
    std::vector<uint8_t> payload;
    bool withOwner;
    // The number of bytes the receiver reports as used. A message whose kind or family is refused
    // still counts as its full 16, and one that is too short counts as whatever was there.
    int32_t taken;
    size_t made;
  };
  // A message from (256, 100, 512) with velocity (10, 0, 0). The bytes 0, 1 are 256 and 0, 2 are
  // 512, which the checks below look for.
  const auto bytes = [](uint16_t kind, uint16_t family) {
    return std::vector<uint8_t>{0, 1, 100, 0, 0, 2, 10, 0, 0, 0, 0, 0, uint8_t(kind), 0, uint8_t(family), 0};
  };
  std::vector<uint8_t> withOwner = bytes(4, 1);
  std::vector<uint8_t> cut = bytes(1, 0);
  cut.pop_back();
  // The owner's bytes run from low to high, so 4, 3, 2, 1 is read back as 0x01020304.
  withOwner.insert(withOwner.end(), {4, 3, 2, 1});
  for (const Case& c : {
           Case{bytes(1, 0), false, 16, 1},                                    // a fireball
           Case{bytes(12, 0), false, 16, 1}, Case{bytes(4, 1), false, 16, 1},  // debris
           Case{bytes(8, 2), false, 16, 0},                                    // family 2: nothing
           Case{bytes(2, 0), false, 16, 0},                                    // not an expiring kind
           Case{bytes(11, 1), false, 16, 0},                                   // not a debris kind
           Case{bytes(1, 7), false, 16, 0},                                    // no such family
           Case{cut, false, 15, 0},                                            // short
           Case{withOwner, true, 20, 1}, Case{bytes(4, 1), true, 16, 0},       // 24 without its owner
       }) {
    Pool().Clear();
    const auto size = static_cast<int32_t>(c.payload.size());
    const int32_t taken = c.withOwner ? NetMsg_ReceiveEffectSpawnEx(c.payload.data(), size)
                                      : NetMsg_ReceiveEffectSpawn(c.payload.data(), size);
    EXPECT_EQ(taken, c.taken);
    const std::vector<Particle*> made = Particles(Pool());
    // This has to stop the test on a mismatch, since the checks below read the first element.
    ASSERT_EQ(made.size(), c.made);
    if (made.empty()) continue;
    EXPECT_TRUE(made[0]->flags & kParticleRemote);
    EXPECT_TRUE(made[0]->flags & kParticlePersistent);
    EXPECT_EQ(made[0]->position.x, 256);
    EXPECT_EQ(made[0]->position.z, 512);
    EXPECT_EQ(made[0]->velocity.x, 10);
    EXPECT_EQ(made[0]->owner, c.withOwner ? ObjectHandle{0x01020304} : NoObjectHandle);
  }
  EXPECT_TRUE(testsupport::SentLog().empty());  // a remote copy sends nothing back
}

// A body in the way of a projectile sprite, counting its hits.
class Target final : public DynamicObject {
 public:
  // Replaces the normal damage handling, so a hit is only counted and the body stays in place
  // until the test kills it.
  void TakeDamage(int16_t, const DamageRecord*, ObjectHandle) override { ++hits; }
  int32_t hits = 0;
};

// Two rounds with the same shot and the same body, first as the local projectile and then as a
// remote copy. Both must end on contact, but only the local one may deal damage.
TEST_F(KindsTest, ARemoteProjectileExpiresOnContactWithoutDamageOrBlast) {
  PutSphere(1, 100);
  for (const uint32_t flags : {0u, uint32_t{kParticleRemote}}) {
    Pool().Clear();
    // Each round makes its own body and kills it at the end, so the second shot does not meet the
    // one left from the first.
    auto* victim = new Target;
    victim->graphicId = 1;
    victim->scale = 100;
    victim->collisionRadius = 100;
    // With a radius of 100 the body reaches from 200 to 400 along x, at the height of the shot
    // that starts from x 0 and flies along x.
    victim->position = {300, 200, 0};
    // The session is on only around the spawn, to tell the sending local projectile from the
    // silent copy. The flight itself runs without one.
    NetSessionActive = 1;
    testsupport::SentLog().clear();
    Particle* p = Particle_SpawnDebris(4, {0, 200, 0}, {16000, 0, 0}, NoObjectHandle, flags);
    EXPECT_EQ(testsupport::SentLog().size(), flags ? 0u : 1u);
    NetSessionActive = 0;
    Pool().MergeNew();
    // Ends when the pool no longer holds p. The limit of 10 stops a shot that misses from looping
    // for ever. Since p may be gone by then, it is only handed to CellOf and not read.
    for (int i = 0; i < 10 && Pool().CellOf(p) >= 0; ++i) Pool().Update(20000);
    EXPECT_EQ(Pool().CellOf(p), -1) << flags;  // it struck and ended
    EXPECT_EQ(victim->hits, flags ? 0 : 1) << flags;
    victim->Kill();
    Objects().Update(0);
  }
}

// Its counter of 1 runs down to 0 in the first update and below it in the
// second, which ends it.
TEST_F(KindsTest, ACountdownSpriteLivesExactlyTwoUpdates) {
  Particle* p = Particle_SpawnCountdown(0, {0, 100, 0});
  for (int update = 1; update <= 2; ++update) {
    Pool().Update(20000);
    EXPECT_EQ(Pool().CellOf(p) >= 0, update < 2) << update;
  }
}

TEST_F(KindsTest, ABubbleRisesUnderWaterAndPopsAtOnceAboveIt) {
  // One unit of map height is 32 units of position, so -20 puts the ground at -640.
  PutFlatMap(-20, 0);  // ground at -640, water at 0
  Particle* deep = Particle_SpawnWater(0, {0, -400, 0}, {0, 0, 0});
  // Set 256 apart from the other bubble along x, so that the ring's position tells which of the
  // two left it.
  Particle* above = Particle_SpawnWater(0, {256, 100, 0}, {0, 0, 0});
  Pool().MergeNew();
  Pool().Update(20000);
  EXPECT_GE(Pool().CellOf(deep), 0);
  EXPECT_GT(deep->velocity.y, 0);
  EXPECT_EQ(Pool().CellOf(above), -1);
  // It left a ring on the surface.
  ASSERT_EQ(Of<EventSprite>().size(), 1u);
  EXPECT_EQ(Of<EventSprite>()[0]->position.x, 256);
  // The ring lies at the water's height of 0 and not at the 100 where the bubble popped.
  EXPECT_EQ(Of<EventSprite>()[0]->position.y, 0);
}

// OnSurface is called directly, without the pool. Its result says whether the particle ends: false
// for a bounce, true for a splash or a break-up.
TEST_F(KindsTest, SurfaceAnswersBounceSlideScatterAndSplash) {
  const ShortVector at{1000, 50, 1000};
  // A chip bounces to an eighth of its fall and loses speed along the ground.
  auto* chip = static_cast<BouncingSprite*>(Particle_SpawnBouncing(1, at, {1000, -400, -1000}, 0, true));
  EXPECT_FALSE(chip->OnSurface(1, 0, {0, 0, 0}, 8));
  // The chip is set 8 above the surface height of 0, whereas the heavy bouncer below is set
  // exactly on its height of 20.
  EXPECT_EQ(chip->position.y, 8);
  EXPECT_EQ(chip->velocity.y, 50);
  // f = max(-50 + 80, 0) x 128 = 3840: 1000 - (1000 x 3840 >> 15).
  EXPECT_EQ(chip->velocity.x, 1000 - 117);
  // The shift rounds downwards, so the negative side loses one more: -1000 x 3840 >> 15 is -118,
  // where the positive side gave 117.
  EXPECT_EQ(chip->velocity.z, -1000 + 118);
  // Into water it splashes and ends.
  EXPECT_TRUE(chip->OnSurface(6, -10, {0, 0, 0}, 8));
  EXPECT_EQ(Of<EventSprite>().size(), 1u);
  // The heavy bouncer keeps three quarters of a fall and never ends there.
  auto* heavy = static_cast<HeavyBouncer*>(Particle_SpawnHeavy(0, at, {0, -400, 0}));
  EXPECT_FALSE(heavy->OnSurface(1, 20, {0, 0, 0}, 8));
  EXPECT_EQ(heavy->position.y, 20);
  EXPECT_EQ(heavy->velocity.y, 300);
  // Water, surface kind 6, ends the chip above but not this one.
  EXPECT_FALSE(heavy->OnSurface(6, 20, {0, 0, 0}, 8));
  // Debris scatters its chips where it came from and ends.
  Pool().Clear();
  auto* debris = static_cast<DebrisSprite*>(Particle_SpawnDebris(2, at, {0, -900, 0}, NoObjectHandle, 0));
  EXPECT_TRUE(debris->OnSurface(2, 0, {10, -30, 0}, 8));
  // The pool was cleared before the debris was made, because the chip from the first part is a
  // BouncingSprite too and would be counted here.
  const std::vector<BouncingSprite*> chips = Of<BouncingSprite>();
  ASSERT_EQ(chips.size(), 8u);
  for (const BouncingSprite* c : chips) {
    // The third argument is taken away from the debris' position: 1000 - 10 is 990 and 50 + 30 is
    // 80.
    EXPECT_EQ(c->position.x, 990);
    EXPECT_EQ(c->position.y, 80);
    EXPECT_EQ(c->sprite, &particle_templates::kBouncing[2]);
  }
}

TEST_F(KindsTest, BurstsSparksAndSplashesPlayTheirSounds) {
  const ShortVector at{0, 100, 0};
  Particle_SpawnBurst(1, at, nullptr, 0);
  EXPECT_EQ(Of<BurstSprite>().size(), 8u);
  EXPECT_EQ(Of<BurstSprite>()[0]->position.x, 0);  // the first on the point
  Particle_SpawnBurst(3, at, nullptr, 0);
  // The first burst is still in the pool, so nine means its eight pieces and one more.
  EXPECT_EQ(Of<BurstSprite>().size(), 9u);
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Sounds()[0].first, 6);
  SoundEffect_DestroyAll();
  Particle_SpawnSparks(at, 5);
  EXPECT_EQ(Of<SpinningSprite>().size(), 5u);
  ASSERT_EQ(Sounds().size(), 1u);
  EXPECT_EQ(Sounds()[0], (std::pair<int32_t, uint32_t>{71, 0x10000}));
  SoundEffect_DestroyAll();
  // A splash: 10, or 9 when the first draw has bit 0x1000; pitch from the second.
  for (uint32_t seed : {0u, 1u, 2u, 3u}) {
    RandomSeed = seed;
    // Makes the two draws ahead of the splash and then sets the seed back, so the splash draws the
    // same numbers and its sound and pitch can be worked out here.
    const uint32_t first = static_cast<uint32_t>(FixMath_Random());
    const uint32_t second = static_cast<uint32_t>(FixMath_Random());
    RandomSeed = seed;
    Particle_Splash(*Of<BurstSprite>()[0]);
    ASSERT_EQ(Sounds().size(), 1u);
    EXPECT_EQ(Sounds()[0].first, (first & 0x1000) ? 9 : 10);
    // A quarter of the draw on top of 49152, so a draw of 0 gives 49152 and one of 32768 gives
    // 57344.
    EXPECT_EQ(Sounds()[0].second, (second >> 2) + 49152);
    SoundEffect_DestroyAll();
  }
}

TEST_F(KindsTest, ABurstRecordMakesAtLeastOnePieceOnTheSlowestFrames) {
  const ParticleBurstRecord record{16, {0, 100, 0}, 20, 1, 1, 2, 8, 0};
  // The pieces are 16 x factor / 65536. 4096 gives exactly 1, while 4000 would round down to 0 and
  // is raised to 1. The eight burst sprites do not depend on the factor.
  for (const auto& [factor, pieces] : {std::pair{65536, 16u}, {32768, 8u}, {4096, 1u}, {4000, 1u}, {0, 1u}}) {
    Pool().Clear();
    SlowdownFactor = factor;
    Particle_BurstFromRecord(record);
    EXPECT_EQ(Of<HeavyBouncer>().size(), pieces) << factor;
    EXPECT_EQ(Of<BurstSprite>().size(), 8u) << factor;
  }
}

TEST_F(KindsTest, TheWaterBandAndTheGroundDecideWhatASurfaceIs) {
  PutFlatMap(-20, 0);  // ground -640, water 0; band 512 >> (8 - 8) = 512
  struct Case {
    int16_t y;
    // As the cases use it, 2 is above the water, 1 is in the band at the surface and 0 is below
    // that band.
    uint16_t previousState;
    bool hit;
    int32_t kind;  // the surface kind handed over
  };
  // A probe that records its surface answer.
  struct Chip final : SpriteParticle {
    using SpriteParticle::SpriteParticle;
    bool OnSurface(int32_t kind, int32_t, const ShortVector&, int32_t) override {
      // Answers true every time, so the result of Particle_CollideTerrain tells whether a surface
      // was handed over at all. If none was, seen keeps its -1.
      seen = kind;
      return true;
    }
    int32_t seen = -1;
  };
  for (const Case& c : {
           Case{-10, 2, true, 6},     // from above into the water
           Case{-10, 1, false, -1},   // already in the band: no entry
           Case{-600, 0, false, -1},  // deep, above the ground
           Case{-650, 0, true, 0},    // on the ground
           Case{-2000, 0, true, 0},   // far below the cell: ground
           Case{800, 2, false, -1},   // high above
       }) {
    Chip chip(1, {0, c.y, 0}, nullptr, NoObjectHandle, 0, &particle_templates::kSpark, 192);
    // The particle carries its water state in its flags, starting at bit 2. Writing it here stands
    // for the previous update, since only a change of state counts as entering the water.
    chip.flags = static_cast<uint16_t>((chip.flags & ~kParticleWaterMask) | (c.previousState << 2));
    EXPECT_EQ(Particle_CollideTerrain(chip, {0, 0, 0}, 8), c.hit) << c.y;
    EXPECT_EQ(chip.seen, c.kind) << c.y;
  }
}

}  // namespace
