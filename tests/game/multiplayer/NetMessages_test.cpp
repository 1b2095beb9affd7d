// The game channel's message table between two machines: this machine is
// slot 1, the other machine's packets come from slot 2 (or 3, the host).
// What each sender lays out leaves byte for byte; what arrives applies in
// the sender's own name only, and a refused or missing-object message is
// consumed whole so that the rest of the packet still applies.
#include "game/multiplayer/NetMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "game/landscape/Damage.h"
#include "game/landscape/Map.h"
#include "kit/Windows/Net/NetMachine.h"
#include "platform/Clock.h"
#include "platform/Headless.h"
#include "platform/NetHub.h"
#include "support/NetEnum.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

std::vector<uint8_t> Le32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

class NetMessagesTest : public objecttest::ObjectTest {
 protected:
  NetMessagesTest() {
    EXPECT_STATUS(Objtable_Init(17, 256), 0);
    NetOwnSlot = 1;
    NetSessionActive = 1;
    testsupport::SentLog().clear();
    for (auto& p : MpPlayerPresent) p = 0;
  }
  ~NetMessagesTest() override {
    NetSessionActive = 0;
    NetOwnSlot = 1;
    NetIsHost = 0;
    for (auto& p : MpPlayerPresent) p = 0;
    LandscapeDamage_ResetScan();
  }
  // An object of slot `owner`: a ghost here unless it is this machine's.
  static DynamicObject* Of(uint8_t owner) {
    NetOwnSlot = owner;
    auto* o = new DynamicObject;
    NetOwnSlot = 1;
    if (owner != 1) o->flags |= kFlagGhost;
    return o;
  }
  static SessionInfo From(uint8_t slot, bool host = false) { return testsupport::SessionFrom(slot, host); }
  static uint32_t Decode(uint32_t type, const std::vector<uint8_t>& payload, const SessionInfo& from) {
    return NetMessageTable[type].decode(payload.data(), uint32_t(payload.size()), const_cast<SessionInfo*>(&from));
  }
  static bool Killed(const DynamicObject* o) {
    for (ObjectListNode* n = ObjectManager_Current()->dying.First(); n; n = ObjectList_Next(n))
      if (n->owner == o) return true;
    return false;
  }
};

TEST_F(NetMessagesTest, EveryTypeSitsAtItsOwnIndexWithBothRoutines) {
  for (uint32_t t = 0; t < kNetMessageTypes; ++t) {
    EXPECT_EQ(NetMessageTable[t].type, t);
    EXPECT_NE(NetMessageTable[t].decode, nullptr) << t;
    EXPECT_NE(NetMessageTable[t].encode, nullptr) << t;
  }
  EXPECT_EQ(GameNetChannel.typeCount, kNetMessageTypes);
  EXPECT_EQ(GameNetChannel.types, NetMessageTable);
  EXPECT_EQ(GameNetChannel.dispatch, 0u);  // applied on the main thread
}

// The bytes each argument record becomes: the ones the earlier senders laid
// out by hand.
TEST_F(NetMessagesTest, EachArgumentLeavesAsItsPayload) {
  const DamageRecord damage{-70, 4, 9};
  const BlastRecord blast{{100, 2, 0}, 50, 800, 10};
  const ShortVector point{-5, 6, 7}, velocity{1, -2, 300};
  const NetCarrierArgs carried{0x11223344, 0x55667788};
  const NetDamageArgs hit{&damage, 0x0A0B0C0D, 0x01020304};
  const NetExplosionArgs explosion{0x01020304, &point, &blast};
  const NetEffectArgs effect{&point, &velocity, 1u << 16 | 7, 0x0F0E0D0C};
  const uint8_t zone[] = {3, 2};
  const NetBytesArgs bytes{zone, 2};
  const struct {
    uint32_t type;
    uintptr_t argument;
    std::vector<uint8_t> payload;
  } cases[] = {
      {kNetMsgObjectRemoved, 0x8001002A, Le32({0x8001002A})},
      {kNetMsgObjectDestroyed0, 0x12345678, Le32({0x12345678})},
      {kNetMsgObjectResend, 7, Le32({7})},
      {kNetMsgObjectPickedUp, reinterpret_cast<uintptr_t>(&carried), Le32({0x55667788, 0x11223344})},
      {kNetMsgObjectDropped, reinterpret_cast<uintptr_t>(&carried), Le32({0x55667788, 0x11223344})},
      {kNetMsgObjectDamage, reinterpret_cast<uintptr_t>(&hit), {0xBA, 0xFF, 4, 9, 0x0D, 0x0C, 0x0B, 0x0A, 4, 3, 2, 1}},
      {19, reinterpret_cast<uintptr_t>(&explosion), {4,   3, 2, 1, 0xFB, 0xFF, 6,    0,    7,  0,
                                                     100, 0, 2, 0, 50,   0,    0x20, 0x03, 10, 0}},
      {kNetMsgDetonation, 0xCAFE, Le32({0xCAFE})},
      {kNetMsgEffectSpawn,
       reinterpret_cast<uintptr_t>(&effect),
       {0xFB, 0xFF, 6, 0, 7, 0, 1, 0, 0xFE, 0xFF, 0x2C, 1, 7, 0, 1, 0}},
      {kNetMsgEffectSpawnEx, reinterpret_cast<uintptr_t>(&effect), {0xFB, 0xFF, 6, 0, 7, 0, 1,    0,    0xFE, 0xFF,
                                                                    0x2C, 1,    7, 0, 1, 0, 0x0C, 0x0D, 0x0E, 0x0F}},
      {kNetMsgDropBeam, 0x08010005, Le32({0x08010005})},
      {kNetMsgCaptureZoneState, reinterpret_cast<uintptr_t>(&bytes), {3, 2}},
  };
  for (const auto& c : cases) {
    testsupport::SentLog().clear();
    Net_SendMessage(kGameChannel, c.type, c.argument);
    const auto& sent = testsupport::SentLog();
    ASSERT_EQ(sent.size(), 1u) << c.type;
    EXPECT_EQ(sent[0].type, c.type);
    EXPECT_EQ(sent[0].payload, c.payload) << c.type;
  }
  // Type 0 and an empty byte record send nothing at all.
  testsupport::SentLog().clear();
  Net_SendMessage(kGameChannel, kNetMsgNull, 0);
  const NetBytesArgs none{nullptr, 0};
  Net_SendMessage(kGameChannel, kNetMsgCaptureZoneOwner, reinterpret_cast<uintptr_t>(&none));
  EXPECT_TRUE(testsupport::SentLog().empty());
}

TEST_F(NetMessagesTest, AnUpdateIsTheObjectsRecordAndRemembersItsLength) {
  DynamicObject* mine = Of(1);
  mine->dirtyMask = 0x80;
  mine->position = {10, 20, 30};
  uint8_t small[8];
  mine->lastRecordLength = 64;
  EXPECT_EQ(NetMessageTable[1].encode(small, 8, reinterpret_cast<uintptr_t>(mine)), -1);  // less than last time
  mine->lastRecordLength = 4;
  Net_SendMessage(kGameChannel, kNetMsgObjectUpdate, reinterpret_cast<uintptr_t>(mine));
  const auto& sent = testsupport::SentLog();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(mine->lastRecordLength, sent[0].payload.size());
  std::vector<uint8_t> record(256);
  record.resize(size_t(mine->WriteUpdate(record.data(), 256)));
  EXPECT_EQ(sent[0].payload, record);
}

// Who may send what: the one list, case by case.
TEST_F(NetMessagesTest, SendersMayNameOnlyTheirOwnObjectsAndSlots) {
  const uint32_t theirs = 2u << 27 | 5u << 16 | 1, mine = 1u << 27 | 5u << 16 | 1;
  DynamicObject* carrier = Of(2);
  carrier->side = 3;
  MpPlayerPresent[2] = 1;
  const struct {
    const char* what;
    uint32_t type;
    std::vector<uint8_t> payload;
    SessionInfo from;
    bool entitled;
  } cases[] = {
      {"a ghost's end from its owner", 6, Le32({theirs}), From(2), true},
      {"another's object's end", 6, Le32({mine}), From(2), false},
      {"the item's owner's event", 13, Le32({theirs, mine}), From(2), true},
      {"another's item's event", 16, Le32({mine, theirs}), From(2), false},
      {"a carrier of the sender's", 8, Le32({mine, theirs}), From(2), true},
      {"a carrier of another's", 9, Le32({theirs, mine}), From(2), false},
      {"a capture for the carrier's side", 12, Le32({mine, carrier->handle, 3}), From(2), true},
      {"a capture for another side", 12, Le32({mine, carrier->handle, 2}), From(2), false},
      {"damage by the sender's attacker", 18, Le32({0x10, mine, theirs}), From(2), true},
      {"damage by nobody", 18, Le32({0x10, mine, 0}), From(2), true},
      {"damage in another's name", 18, Le32({0x10, mine, mine}), From(2), false},
      {"an explosion of another's", 19, Le32({mine, 0, 0, 0, 0}), From(2), false},
      {"an effect of another's", 24, Le32({0, 0, 0, 0, mine}), From(2), false},
      {"a detonation of the sender's", 20, Le32({theirs}), From(2), true},
      {"a drop beam of another's", 25, Le32({mine}), From(2), false},
      {"a hit report of its own victim", 27, {10, 0, 2, 1}, From(2), true},
      {"a hit report for another victim", 27, {10, 0, 1, 2}, From(2), false},
      {"a claim of its own", 39, {1, 2}, From(2), true},
      {"a claim for another", 39, {1, 1}, From(2), false},
      {"the score table from a client", 28, std::vector<uint8_t>(16), From(2), false},
      {"the score table from the host", 28, std::vector<uint8_t>(16), From(3, true), true},
      {"landscape damage from a client", 22, Le32({0xFFFFFFFF}), From(2), false},
      {"race standings from a client", 42, std::vector<uint8_t>(24), From(2), false},
      {"a pickup from a present player", 37, Le32({4}), From(2), true},
      {"a pickup from a stranger", 37, Le32({4}), From(4), false},
      {"a ball throw from a stranger", 44, std::vector<uint8_t>(12), From(5), false},
      {"slot 0", 20, Le32({0}), From(0), false},
      {"a short payload", 2, {1, 2}, From(2), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NetMessage_SenderEntitled(c.type, c.payload.data(), uint32_t(c.payload.size()), &c.from), c.entitled)
        << c.what;
    // A refusal takes the message whole.
    if (!c.entitled) {
      EXPECT_EQ(Decode(c.type, c.payload, c.from), c.payload.size()) << c.what;
    }
  }
  EXPECT_FALSE(NetMessage_SenderEntitled(6, Le32({theirs}).data(), 4, nullptr));
}

// 3 to 6 bring the owner's ghost to the named life state and kill it; its
// own vehicle is never another machine's to kill.
TEST_F(NetMessagesTest, AGhostEndsByItsOwnersWordOnly) {
  const struct {
    uint32_t type;
    int32_t life;
  } cases[] = {{3, 4}, {4, 3}, {5, 1}, {6, 0}};
  for (const auto& c : cases) {
    DynamicObject* ghost = Of(2);
    ghost->lifeState = 2;
    DynamicObject* vehicle = Of(1);
    EXPECT_EQ(Decode(c.type, Le32({vehicle->handle}), From(2)), 4u);
    EXPECT_FALSE(Killed(vehicle)) << c.type;
    // A ghost of a third machine is not the sender's either.
    DynamicObject* third = Of(3);
    EXPECT_EQ(Decode(c.type, Le32({third->handle}), From(2)), 4u);
    EXPECT_FALSE(Killed(third));
    EXPECT_EQ(Decode(c.type, Le32({ghost->handle}), From(2)), 4u);
    EXPECT_EQ(ghost->lifeState, c.life) << c.type;
    EXPECT_TRUE(Killed(ghost)) << c.type;
    // A handle nobody here knows: consumed, nothing else.
    EXPECT_EQ(Decode(c.type, Le32({2u << 27 | 200u << 16 | 9}), From(2)), 4u);
  }
}

// A packet from slot 2 naming this machine's object first, then its own
// ghost: the first is consumed unread, the second still applies.
TEST_F(NetMessagesTest, ARefusedMessageLeavesTheRestOfThePacketApplying) {
  DynamicObject* mine = Of(1);
  DynamicObject* ghost = Of(2);
  static SessionInfo header;
  header = From(2);
  NetChannel channel = GameNetChannel;
  channel.decodeHeader = +[](const uint8_t*, uint32_t, uint32_t, uint8_t, void** context, uint32_t* accept) {
    *context = &header;
    *accept = 1;
    return kSessionInfoBytes;
  };
  std::vector<uint8_t> packet = {0, 0, 1, 2};
  packet.resize(4 + kSessionInfoBytes);
  for (uint32_t h : {mine->handle, ghost->handle}) {
    packet.push_back(0x80 | kNetMsgObjectRemoved);
    packet.push_back(4);
    packet.push_back(0);
    for (uint8_t b : Le32({h})) packet.push_back(b);
  }
  packet[0] = uint8_t(packet.size());
  Net_UnpackPacket(channel, packet.data(), uint32_t(packet.size()), 0);
  EXPECT_FALSE(Killed(mine));
  EXPECT_TRUE(Killed(ghost));
}

TEST_F(NetMessagesTest, AResendIsAnsweredByTheOwnerAndClearsTheWayElsewhere) {
  DynamicObject* mine = Of(1);
  // Asked of the owner: 7 while it has the object, 2 once it is gone.
  EXPECT_EQ(Decode(7, Le32({mine->handle}), From(2)), 4u);
  const uint32_t gone = 1u << 27 | 77u << 16 | 3;
  EXPECT_EQ(Decode(7, Le32({gone}), From(2)), 4u);
  const auto& sent = testsupport::SentLog();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, uint32_t(kNetMsgObjectResend));
  EXPECT_EQ(sent[0].payload, Le32({mine->handle}));
  EXPECT_EQ(sent[1].type, uint32_t(kNetMsgObjectRemoved));
  EXPECT_EQ(sent[1].payload, Le32({gone}));
  // Elsewhere: the owner's answer for a handle whose slot another object
  // holds kills that stand-in and forgets the slot's sequence.
  DynamicObject* stale = Of(2);
  const uint32_t h = (stale->handle & ~0xFFFFu) | ((stale->handle + 1) & 0xFFFF);
  EXPECT_EQ(Decode(7, Le32({h}), From(3)), 4u);  // not from H's owner
  EXPECT_FALSE(Killed(stale));
  EXPECT_EQ(Decode(7, Le32({h}), From(2)), 4u);
  EXPECT_TRUE(Killed(stale));
}

TEST_F(NetMessagesTest, DamageArrivesOnlyOnTheTargetsOwner) {
  // Every kind taken whole.
  static uint8_t profile[40] = {};
  for (int k = 0; k < 10; ++k) profile[4 * k + 3] = 1;
  DynamicObject* mine = Of(1);
  mine->damageProfile = profile;
  DynamicObject* ghost = Of(2);
  ghost->damageProfile = profile;
  const uint32_t attacker = 2u << 27 | 9u << 16 | 1;
  EXPECT_EQ(Decode(18, {50, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, From(2)), 12u);  // nobody's target
  auto hit = [&](const DynamicObject* target, uint8_t kind) {
    std::vector<uint8_t> p = {50, 0, kind, 0};
    for (uint8_t b : Le32({target->handle, attacker})) p.push_back(b);
    return p;
  };
  EXPECT_EQ(Decode(18, hit(mine, 1), From(2)), 12u);
  EXPECT_EQ(mine->hitPoints, 950);
  EXPECT_EQ(Decode(18, hit(ghost, 1), From(2)), 12u);
  EXPECT_EQ(ghost->hitPoints, 1000);                    // a ghost's damage is its owner's to apply
  EXPECT_EQ(Decode(18, hit(mine, 200), From(2)), 12u);  // no such kind
  EXPECT_EQ(mine->hitPoints, 950);
}

// Type 22 on a map of one row of furniture: the encoder's runs decode to the
// same states on another map, and the wire cannot walk past the row.
class LandscapeDamageTest : public NetMessagesTest {
 protected:
  static constexpr uint32_t kRow = 5;
  // Map record 0 with the entries (column, state, kind) on row kRow.
  void PutMap(const std::vector<std::array<uint8_t, 3>>& entries) {
    std::vector<uint8_t> map(kLandscapeMapFixedBytes, 0);
    const auto count = uint16_t(entries.size());
    std::memcpy(map.data() + kLandscapeMapCounts + 2 * kRow, &count, 2);
    const uint32_t offset = kLandscapeMapFixedBytes;
    std::memcpy(map.data() + kLandscapeMapLists + 4 * kRow, &offset, 4);
    for (const auto& e : entries) map.insert(map.end(), {e[0], 0, e[1], e[2]});
    Table(ResourceTable::Map).Put(0, std::move(map));
  }
  std::vector<std::array<uint8_t, 3>> Row() {
    uint32_t n = 0;
    const uint8_t* list = LandscapeMap_ColumnList(Landscape_CurrentMap(), kRow, &n);
    std::vector<std::array<uint8_t, 3>> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back({list[4 * i], uint8_t(list[4 * i + 2] & 3), list[4 * i + 3]});
    return out;
  }
};

TEST_F(LandscapeDamageTest, TheRunsOfARowArriveAsTheyWereSent) {
  // Intact, damaged and destroyed runs, and a mixed stretch raw.
  std::vector<std::array<uint8_t, 3>> sent;
  const uint8_t pattern[][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {2, 1}, {1, 1}, {3, 1}, {0, 0}, {0, 0},
                                {0, 0}, {0, 0}, {1, 1}, {0, 0}, {2, 1}, {0, 1}, {3, 1}, {0, 0}};
  uint8_t column = 10;
  for (const auto& p : pattern) sent.push_back({column++, p[0], p[1]});
  PutMap(sent);
  uint8_t buffer[128];
  const int32_t n = NetMessageTable[22].encode(buffer, 128, 0);
  ASSERT_GT(n, 4);
  const uint32_t word = uint32_t(buffer[0] | buffer[1] << 8 | buffer[2] << 16 | buffer[3] << 24);
  EXPECT_EQ(word & 511, kRow);
  EXPECT_EQ(word >> 9 & 511, 10u);
  // The row was sent whole: the next call goes round the map to it again.
  uint8_t again[128];
  EXPECT_EQ(NetMessageTable[22].encode(again, 128, 0), n);
  EXPECT_EQ(std::vector<uint8_t>(again, again + n), std::vector<uint8_t>(buffer, buffer + n));
  EXPECT_EQ(NetMessageTable[22].encode(again, 15, 0), -1);

  // The client's map: the same pieces, all intact.
  std::vector<std::array<uint8_t, 3>> fresh = sent;
  for (auto& e : fresh) e = {e[0], 0, 1};
  PutMap(fresh);
  EXPECT_EQ(Decode(22, std::vector<uint8_t>(buffer, buffer + n), From(3, true)), uint32_t(n));
  EXPECT_EQ(Row(), sent);
  // The host's map is everyone's: it takes nothing.
  PutMap(fresh);
  NetIsHost = 1;
  EXPECT_EQ(Decode(22, std::vector<uint8_t>(buffer, buffer + n), From(3, true)), uint32_t(n));
  EXPECT_EQ(Row(), fresh);
}

TEST_F(LandscapeDamageTest, TheWireCannotWalkPastItsPayloadOrItsRow) {
  PutMap({{10, 0, 1}, {11, 0, 1}, {12, 0, 1}});
  const auto from = From(3, true);
  // A map without furniture has nothing to report.
  PutMap({});
  uint8_t word[16];
  EXPECT_EQ(NetMessageTable[22].encode(word, 16, 0), 4);
  EXPECT_EQ(std::vector<uint8_t>(word, word + 4), Le32({0xFFFFFFFF}));
  PutMap({{10, 0, 1}, {11, 0, 1}, {12, 0, 1}});
  // Nothing to report: 4 bytes, nothing changes.
  std::vector<uint8_t> nothing = Le32({0xFFFFFFFF});
  nothing.push_back(0xC5);
  EXPECT_EQ(Decode(22, nothing, from), 4u);
  // A packed run of 3: two data bytes, the last high nibble ignored.
  std::vector<uint8_t> packed = Le32({kRow | 10u << 9 | 1u << 18});
  packed.insert(packed.end(), {0x40 | 3, 0x21, 0xF3});
  EXPECT_EQ(Decode(22, packed, from), 7u);
  EXPECT_EQ(Row(), (std::vector<std::array<uint8_t, 3>>{{10, 1, 1}, {11, 2, 1}, {12, 3, 1}}));
  // 40 destroyed entries on a row of 3: the three, nothing past them.
  std::vector<uint8_t> many = Le32({kRow | 11u << 9 | 1u << 18});
  many.push_back(0xC0 | 40);
  EXPECT_EQ(Decode(22, many, from), 5u);
  EXPECT_EQ(Row(), (std::vector<std::array<uint8_t, 3>>{{10, 1, 1}, {11, 2, 0}, {12, 3, 0}}));
  // Runs promised past the payload: consumed whole, nothing applied.
  PutMap({{10, 0, 1}});
  std::vector<uint8_t> lying = Le32({kRow | 10u << 9 | 3u << 18});
  lying.insert(lying.end(), {0x00 | 5, 255});
  EXPECT_EQ(Decode(22, lying, from), lying.size());
  EXPECT_EQ(Row(), (std::vector<std::array<uint8_t, 3>>{{10, 0, 1}}));
  // A column the row does not have: nothing.
  std::vector<uint8_t> elsewhere = Le32({kRow | 99u << 9 | 1u << 18});
  elsewhere.push_back(0xC0 | 1);
  EXPECT_EQ(Decode(22, elsewhere, from), 5u);
  EXPECT_EQ(Row(), (std::vector<std::array<uint8_t, 3>>{{10, 0, 1}}));
}

// Two machines on the loopback hub, both on the game channel: the client
// (slot 2) sends, the host (this process's game, slot 1) takes the packets
// off its ring on the main thread. The header hooks here only stamp and
// check the transport's sender; the session's own hooks do more.
namespace hub {

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

SessionInfo Received;
uint32_t Applied = 0;  // packets whose header was taken

uint32_t WriteHeader(uint8_t* buffer) {
  SessionInfo own;
  own.senderSlot = Net_CurrentMachine().ownSlot.load();
  own.playerId = Net_CurrentMachine().ownPlayerId.load();
  SessionInfo_Write(own, buffer);
  return kSessionInfoBytes;
}
uint32_t ReadHeader(const uint8_t* bytes, uint32_t available, uint32_t senderId, uint8_t senderSlot, void** context,
                    uint32_t* accept) {
  *accept = 0;
  if (available < kSessionInfoBytes) return available;
  Received = SessionInfo_Read(bytes);
  *context = &Received;
  *accept = Received.senderSlot == senderSlot && senderSlot != 0 && Received.playerId == senderId;
  Applied += *accept;
  return kSessionInfoBytes;
}

struct Machine {
  Machine() {
    NetMachineScope scope(m);
    Status_Release(Net_OpenMachine());
  }
  ~Machine() {
    NetMachineScope scope(m);
    Net_CloseMachine();
  }
  void Connect() {
    NetMachineScope scope(m);
    void* connection = nullptr;
    Status_Release(Net_EnumConnections(testsupport::TakeFirst, &connection));
    Status_Release(Net_InitializeConnection(connection));
    Net_FreeEnumBlock(connection);
  }
  NetMachine m;
};

}  // namespace hub

class HubMessagesTest : public NetMessagesTest {
 protected:
  void SetUp() override {
    platform::hub::Reset();
    platform::headless::SetManualClock(platform::MonotonicMilliseconds());
    channel = GameNetChannel;
    channel.encodeHeader = hub::WriteHeader;
    channel.decodeHeader = hub::ReadHeader;
    host.Connect();
    {
      NetMachineScope scope(host.m);
      ASSERT_STATUS(Net_HostSession(&channel), 0);
    }
    client.Connect();
    {
      NetMachineScope scope(client.m);
      void* session = nullptr;
      ASSERT_STATUS(Net_EnumSessions(testsupport::TakeFirst, &session), 0);
      ASSERT_NE(session, nullptr);
      ASSERT_STATUS(Net_JoinSession(&channel, session), 0);
      Net_FreeEnumBlock(session);
    }
    // The keep-alive ticks: the client registers, then learns its slot.
    platform::headless::AdvanceClock(1000);
    ASSERT_TRUE(hub::WaitUntil([&] {
      uint32_t slots[17];
      NetMachineScope scope(host.m);
      Net_GetPlayerSlots(slots);
      return slots[2] == client.m.ownPlayerId.load();
    }));
    platform::headless::AdvanceClock(1000);
    ASSERT_TRUE(hub::WaitUntil([&] { return client.m.ownSlot.load() == 2; }));
    hub::Applied = 0;
  }
  void TearDown() override {
    platform::headless::ReleaseClock();
    platform::hub::Reset();
  }
  // The client sends the messages in one packet; the host applies it.
  void ClientSends(const std::function<void()>& send) {
    {
      NetMachineScope scope(client.m);
      send();
      Net_FlushPacket(kGameChannel);
    }
    ASSERT_TRUE(hub::WaitUntil([&] {
      NetMachineScope scope(host.m);
      Net_DispatchReceived();
      return hub::Applied > 0;
    }));
    hub::Applied = 0;
  }

  NetChannel channel{};
  hub::Machine host, client;
};

TEST_F(HubMessagesTest, TheClientsMessagesApplyOnTheHostInItsOwnNameOnly) {
  // This process's game is the host's: slot 1; the client's objects are
  // ghosts of slot 2 here.
  NetOwnSlot = 1;
  DynamicObject* mine = Of(1);
  static uint8_t profile[40] = {};
  for (int k = 0; k < 10; ++k) profile[4 * k + 3] = 1;
  mine->damageProfile = profile;
  DynamicObject* theirs = Of(2);
  DynamicObject* third = Of(3);
  const DamageRecord damage{40, 1, 0};
  const NetDamageArgs hit{&damage, mine->handle, theirs->handle};
  const NetDamageArgs forged{&damage, mine->handle, third->handle};
  ClientSends([&] {
    Net_SendMessage(kGameChannel, kNetMsgObjectDestroyed0, mine->handle);   // not the client's
    Net_SendMessage(kGameChannel, kNetMsgObjectDestroyed0, third->handle);  // nor is this
    Net_SendMessage(kGameChannel, kNetMsgObjectDamage, reinterpret_cast<uintptr_t>(&forged));
    Net_SendMessage(kGameChannel, kNetMsgObjectDamage, reinterpret_cast<uintptr_t>(&hit));
    Net_SendMessage(kGameChannel, kNetMsgObjectDestroyed1, theirs->handle);  // its own ghost
  });
  EXPECT_EQ(hub::Received.senderSlot, 2);
  EXPECT_FALSE(Killed(mine));
  EXPECT_FALSE(Killed(third));
  EXPECT_EQ(mine->hitPoints, 960);  // the forged attacker's hit took nothing
  EXPECT_TRUE(Killed(theirs));
  EXPECT_EQ(theirs->lifeState, 1);
}

}  // namespace
