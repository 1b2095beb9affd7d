// What one peer may make here through its messages: the records that would
// make copies past a cap, and effects past their rate, are skipped whole and
// counted, never applied; a peer that keeps sending them is a bad one.
#include "game/multiplayer/MpPeerLimits.h"

#include <gtest/gtest.h>

#include "game/base/GameClock.h"
#include "game/multiplayer/NetMessages.h"
#include "game/objects/DynamicObject.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

class PeerLimitsTest : public objecttest::ObjectTest {
 protected:
  PeerLimitsTest() {
    EXPECT_STATUS(Objtable_Init(17, 256), 0);
    databuilder::ObjectTemplateData t;
    t.typeMinusOne = 2;
    t.lists = 0;
    t.dynamic = databuilder::DynamicTemplate{};
    PutTemplate(9, t);
    NetOwnSlot = 1;
    NetSessionActive = 1;
    GameClock.ticks = 1000;
    PeerLimits_Reset();
    testsupport::SentLog().clear();
  }
  ~PeerLimitsTest() override {
    NetSessionActive = 0;
    NetOwnSlot = 1;
    PeerLimits_Reset();
  }
  static SessionInfo From(uint8_t slot, bool host = false) { return testsupport::SessionFrom(slot, host); }
  // A record of slot `owner`'s object in table slot `at`, of the type
  // word, with a position field (x 1000) after it.
  static std::vector<uint8_t> Record(uint8_t owner, uint32_t at, uint16_t type) {
    const uint32_t h = uint32_t(owner) << 27 | at << 16 | 7;
    std::vector<uint8_t> r;
    for (int i = 0; i < 4; ++i) r.push_back(uint8_t(h >> (8 * i)));
    r.insert(r.end(), {uint8_t(type), uint8_t(type >> 8), 0x80, 0, 0xE8, 0x03, 2, 0, 3, 0});
    return r;
  }
  static uint32_t Decode(uint32_t type, const std::vector<uint8_t>& payload, const SessionInfo& from) {
    return NetMessageTable[type].decode(payload.data(), uint32_t(payload.size()), const_cast<SessionInfo*>(&from));
  }
  static ObjectHandle Handle(uint8_t owner, uint32_t at) { return uint32_t(owner) << 27 | at << 16 | 7; }
};

// A client makes its cap of objects and no more; the record past it is
// taken whole, so the next message of the packet still reads.
TEST_F(PeerLimitsTest, AClientMakesItsCapOfObjectsAndTheRestIsSkippedWhole) {
  const SessionInfo client = From(2);
  const uint32_t cap = kPeerObjects + kPeerVehicles;
  // One a tick, well within the creations' rate.
  for (uint32_t at = 1; at <= cap; ++at, ++GameClock.ticks) {
    const auto r = Record(2, at, 0x4000 + 9);
    ASSERT_EQ(Decode(1, r, client), r.size());
    ASSERT_NE(GameObject_FromHandle(Handle(2, at)), nullptr) << at;
  }
  EXPECT_EQ(PeerLimits_Refused(2), 0u);
  for (uint32_t at = cap + 1; at < cap + 11; ++at) {
    const auto r = Record(2, at, 0x4000 + 9);
    EXPECT_EQ(Decode(1, r, client), r.size());
    EXPECT_EQ(GameObject_FromHandle(Handle(2, at)), nullptr) << at;
  }
  EXPECT_EQ(PeerLimits_Refused(2), 10u);
  // Known objects still take their updates; another slot has a cap of its own.
  const auto known = Record(2, 1, 0x4000 + 9);
  EXPECT_EQ(Decode(1, known, client), known.size());
  EXPECT_EQ(GameObject_FromHandle(Handle(2, 1))->position.x, 1000);
  const auto other = Record(3, 1, 0x4000 + 9);
  Decode(1, other, From(3));
  EXPECT_NE(GameObject_FromHandle(Handle(3, 1)), nullptr);
  EXPECT_EQ(PeerLimits_Refused(3), 0u);
  // A slot taken by a new player starts again.
  PeerLimits_ResetSlot(2);
  EXPECT_EQ(PeerLimits_Refused(2), 0u);
}

// Creations come at most a burst at once, then at their rate; the rate
// counts the game clock.
TEST_F(PeerLimitsTest, CreationsBeyondTheBurstWaitForTheirRate) {
  NetIsHost = 0;
  const SessionInfo host = From(3, true);
  for (uint32_t at = 1; at <= kPeerCreationBurst + 5; ++at) Decode(1, Record(3, at, 0x4000 + 9), host);
  EXPECT_EQ(PeerLimits_Refused(3), 5u);
  EXPECT_EQ(GameObject_FromHandle(Handle(3, kPeerCreationBurst + 1)), nullptr);
  GameClock.ticks += 50;  // a second: kPeerCreationsPerSecond more
  uint32_t made = 0;
  for (uint32_t at = 300; at < 300 + 2 * kPeerCreationsPerSecond; ++at) {
    Decode(1, Record(3, at, 0x4000 + 9), host);
    made += GameObject_FromHandle(Handle(3, at)) != nullptr;
  }
  EXPECT_EQ(made, kPeerCreationsPerSecond);
}

// Level objects are the host's alone, one copy of each index.
TEST_F(PeerLimitsTest, LevelObjectsComeFromTheHostOnceEach) {
  EXPECT_FALSE(PeerLimits_MayCreate(2, false, Handle(2, 1), 5, GameClock.ticks));
  EXPECT_EQ(PeerLimits_Refused(2), 1u);
  EXPECT_TRUE(PeerLimits_MayCreate(3, true, Handle(3, 1), 5, GameClock.ticks));
  NetOwnSlot = 3;
  auto* copy = new DynamicObject;
  NetOwnSlot = 1;
  copy->levelIndex = 5;
  EXPECT_FALSE(PeerLimits_MayCreate(3, true, Handle(3, 2), 5, GameClock.ticks));
  EXPECT_TRUE(PeerLimits_MayCreate(3, true, Handle(3, 2), 6, GameClock.ticks));
  EXPECT_EQ(PeerLimits_Refused(3), 1u);
}

// Effects come at their rate from each peer; past it a message is taken
// whole, makes nothing and is counted.
TEST_F(PeerLimitsTest, EffectsPastTheirRateAreDroppedAndCounted) {
  const SessionInfo client = From(2);
  const std::vector<uint8_t> effect(16, 0);
  for (uint32_t i = 0; i < kPeerEffectBurst + 3; ++i) EXPECT_EQ(Decode(kNetMsgEffectSpawn, effect, client), 16u);
  EXPECT_EQ(PeerLimits_Refused(2), 3u);
  GameClock.ticks += 25;  // half a second
  for (uint32_t i = 0; i < kPeerEffectsPerSecond; ++i) Decode(kNetMsgEffectSpawn, effect, client);
  EXPECT_EQ(PeerLimits_Refused(2), 3u + kPeerEffectsPerSecond / 2);
  // Only dropped: however many, the peer is not a bad one for them.
  for (uint32_t i = 0; i < 2 * kPeerRefusalsToDrop; ++i) Decode(kNetMsgEffectSpawn, effect, client);
  EXPECT_FALSE(PeerLimits_IsBad(2));
}

// A peer that keeps going past its caps is a bad one; refusals spread over
// longer than the window are not.
TEST_F(PeerLimitsTest, APeerThatKeepsRefusedIsBad) {
  for (uint32_t i = 0; i < kPeerRefusalsToDrop; ++i) PeerLimits_MayCreate(2, false, Handle(2, 1), 5, GameClock.ticks);
  EXPECT_FALSE(PeerLimits_IsBad(2));
  GameClock.ticks += kPeerRefusalWindowTicks + 1;
  for (uint32_t i = 0; i < kPeerRefusalsToDrop; ++i) PeerLimits_MayCreate(2, false, Handle(2, 1), 5, GameClock.ticks);
  EXPECT_FALSE(PeerLimits_IsBad(2));
  PeerLimits_MayCreate(2, false, Handle(2, 1), 5, GameClock.ticks);
  EXPECT_TRUE(PeerLimits_IsBad(2));
  EXPECT_FALSE(PeerLimits_IsBad(3));
}

}  // namespace
