// Held-object sets: taking, the network handles, dropping, a ghost member's
// wait for control, a member that vanishes and the carrier's end; and the
// receivers of messages 8, 9 and 20, which act only for the sending slot's
// own objects.
#include "game/ordnance/HeldObjectSet.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/multiplayer/MpReceive.h"
#include "game/multiplayer/Multiplayer.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

// A body that lets itself be carried.
DynamicObject* Carryable(int16_t x = 0) {
  auto* o = new DynamicObject;
  // Take turns down a body without this flag, as the stubborn one below shows, so a test that
  // expects to hold its object has to make it through here.
  o->flags |= kFlagControllable;
  o->position = {x, 0, 0};
  return o;
}

// Spells handles out as the messages carry them, low byte first: 0x00010005 becomes 05 00 01 00.
// Working from shifts keeps the expected bytes the same whatever the byte order of the machine
// running the test.
std::vector<uint8_t> Handles(std::initializer_list<uint32_t> handles) {
  std::vector<uint8_t> out;
  for (uint32_t h : handles)
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(h >> (8 * b)));
  return out;
}

class HeldTest : public objecttest::ObjectTest {
 protected:
  HeldTest() {
    EXPECT_STATUS(Objtable_Init(17, 256), 0);
    // The log outlives a single test, and several tests check its exact length or that it is
    // empty, so each must start with nothing in it.
    testsupport::SentLog().clear();
  }
  // The session flag and the own slot are globals that the tests and Theirs change; left set, they
  // would carry over into whichever test runs next.
  ~HeldTest() override {
    NetSessionActive = 0;
    NetOwnSlot = 1;
  }
  // An object the machine of slot 2 made.
  template <class Make>
  DynamicObject* Theirs(Make make) {
    // The slot is changed only around make(), so the object comes into being as slot 2's while
    // everything after it runs as slot 1 again. The ghost flag is then set by hand, because no
    // network message brought the object here.
    NetOwnSlot = 2;
    DynamicObject* o = make();
    NetOwnSlot = 1;
    o->flags |= kFlagGhost;
    return o;
  }
};

TEST_F(HeldTest, AnObjectIsTakenOnceAndAFullSetTakesNoMore) {
  auto* carrier = new DynamicObject;
  HeldObjectSet set(3);
  DynamicObject* a = Carryable();
  EXPECT_TRUE(set.Take(carrier->handle, a));
  // The object is already held and under control, so a second take is refused and must not use up
  // another entry.
  EXPECT_FALSE(set.Take(carrier->handle, a));
  EXPECT_TRUE(a->flags & kFlagUnderControl);
  EXPECT_EQ(a->controller, carrier->handle);
  EXPECT_EQ(set.entries[0].state, kHeldHeld);
  EXPECT_TRUE(set.Take(carrier->handle, Carryable()));
  EXPECT_TRUE(set.Take(carrier->handle, Carryable()));
  EXPECT_EQ(set.CountFree(), 0);
  DynamicObject* extra = Carryable();
  EXPECT_FALSE(set.Take(carrier->handle, extra));
  // A refusal has to leave the object untouched; one marked as controlled without an entry in the
  // set would have nothing to let it go.
  EXPECT_FALSE(extra->flags & kFlagUnderControl);
  auto* stubborn = new DynamicObject;  // not controllable
  HeldObjectSet other(3);
  EXPECT_FALSE(other.Take(carrier->handle, stubborn));
  EXPECT_EQ(other.CountFree(), 3);
}

TEST_F(HeldTest, TheHandlesGoOutAndComeInFourBytesEach) {
  auto* carrier = new DynamicObject;
  HeldObjectSet set(3);
  uint8_t buffer[16] = {};
  EXPECT_EQ(set.WriteNet(buffer, 16), 0);  // nothing held: nothing written
  std::vector<uint32_t> held;
  for (int i = 0; i < 3; ++i) {
    DynamicObject* o = Carryable();
    ASSERT_TRUE(set.Take(carrier->handle, o));
    held.push_back(o->handle);
  }
  // Three handles need 3 x 4 = 12 bytes, so 11 is one short. The answer is then -1, which stays
  // distinct from the 0 of an empty set.
  EXPECT_EQ(set.WriteNet(buffer, 11), -1);
  ASSERT_EQ(set.WriteNet(buffer, 16), 12);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 12), Handles({held[0], held[1], held[2]}));

  // The count returned covers the whole handles in the input, not those stored: four handles give
  // 16 although the set has room for three, and the fourth is dropped. A tail shorter than a
  // handle is not counted, so 5 bytes give 4 and 3 bytes give 0.
  const struct {
    std::vector<uint8_t> bytes;
    int32_t taken;
    std::vector<uint32_t> after;
  } reads[] = {
      {Handles({7, 8}), 8, {7, 8, 0}},
      {Handles({7, 8, 9, 10}), 16, {7, 8, 9}},
      {{1, 2, 3}, 0, {0, 0, 0}},
      {{1, 0, 0, 0, 5}, 4, {1, 0, 0}},
  };
  for (const auto& r : reads) {
    HeldObjectSet ghost(3);
    // A state is set beforehand in the last entry, so that a read which also rewrote states would
    // show, even in the rows that leave that entry's handle at 0.
    ghost.entries[2].state = kHeldHeld;
    EXPECT_EQ(ghost.ReadNet(r.bytes.data(), int32_t(r.bytes.size())), r.taken);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ghost.entries[i].handle, r.after[size_t(i)]) << r.bytes.size();
    EXPECT_EQ(ghost.entries[2].state, kHeldHeld);  // states stay
  }
}

TEST_F(HeldTest, DroppingPlacesALocalMemberAndGivesItBack) {
  auto* carrier = new DynamicObject;
  carrier->scale = 100;
  carrier->position = {500, 0, 500};
  HeldObjectSet set(3);
  DynamicObject* a = Carryable();
  DynamicObject* b = Carryable();
  ASSERT_TRUE(set.Take(carrier->handle, a));
  ASSERT_TRUE(set.Take(carrier->handle, b));
  // Drop returns how many members remain. The rest close up, so b goes from entry 1 to entry 0,
  // and an index kept from before a drop may name another member afterwards.
  EXPECT_EQ(set.Drop(carrier, 0), 1);  // one left, moved to the front
  EXPECT_FALSE(a->flags & kFlagUnderControl);
  EXPECT_EQ(a->position.x, 500);
  EXPECT_EQ(a->position.z, 800);  // 3 x the carrier's scale ahead
  EXPECT_EQ(set.entries[0].handle, b->handle);
  // Every member being released: nothing to drop.
  ASSERT_TRUE(set.Take(carrier->handle, a));
  ASSERT_TRUE(set.Take(carrier->handle, Carryable()));
  for (int i = 0; i < 3; ++i) set.entries[i].state = kHeldReleasing;
  // A releasing member still fills its entry, so the count stays at 3, none comes free and a keeps
  // its control flag.
  EXPECT_EQ(set.Drop(carrier, 0), 3);
  EXPECT_EQ(set.CountFree(), 0);
  EXPECT_TRUE(a->flags & kFlagUnderControl);
}

// Follows one entry through its states: waiting while the owner has not agreed, held once the
// controller is the carrier, releasing after the drop, and free when the controller is someone
// else.
TEST_F(HeldTest, AGhostMemberIsAskedForUntilItsOwnerHandsItOver) {
  NetSessionActive = 1;
  auto* carrier = new DynamicObject;
  DynamicObject* ghost = Theirs([] { return Carryable(); });
  HeldObjectSet set(3);
  ASSERT_TRUE(set.Take(carrier->handle, ghost));
  EXPECT_EQ(set.entries[0].state, kHeldWaiting);
  // Each update spent waiting sends the request again, so two updates leave two messages.
  set.Update(20000, carrier);
  set.Update(20000, carrier);
  ASSERT_EQ(testsupport::SentLog().size(), 2u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgObjectPickedUp);
  EXPECT_EQ(testsupport::SentLog()[0].payload, Handles({ghost->handle, carrier->handle}));
  ghost->controller = carrier->handle;  // the owner's update says so
  set.Update(20000, carrier);
  EXPECT_EQ(set.entries[0].state, kHeldHeld);
  EXPECT_EQ(testsupport::SentLog().size(), 2u);
  carrier->position = {300, 40, 300};
  set.Update(20000, carrier);
  EXPECT_EQ(ghost->position.x, 300);
  // Dropped, it is announced until another controller holds it.
  EXPECT_EQ(set.Drop(carrier, 0), 1);
  EXPECT_EQ(set.entries[0].state, kHeldReleasing);
  set.Update(20000, carrier);
  EXPECT_EQ(testsupport::SentLog().back().type, kNetMsgObjectDropped);
  ghost->controller = NoObjectHandle;
  set.Update(20000, carrier);
  EXPECT_EQ(set.CountFree(), 3);
}

TEST_F(HeldTest, AVanishedMemberIsForgottenAndACarrierTakesItsMembersWithIt) {
  auto* carrier = new DynamicObject;
  DynamicObject* a = Carryable();
  DynamicObject* b = Carryable();
  {
    HeldObjectSet set(3);
    ASSERT_TRUE(set.Take(carrier->handle, a));
    ASSERT_TRUE(set.Take(carrier->handle, b));
    // The set keeps handles, not pointers, so deleting a member behind its back leaves an entry
    // that the next update finds empty and closes up.
    delete a;
    set.Update(20000, carrier);
    EXPECT_EQ(set.entries[0].handle, b->handle);
    EXPECT_EQ(set.CountFree(), 2);
    EXPECT_TRUE(testsupport::SentLog().empty());
  }
  // The set went: b is killed with it.
  EXPECT_EQ(Objects().dying.First(), &b->parkNode);
}

// The receivers, with this machine at slot 1: the carrier belongs to slot 2.
TEST_F(HeldTest, TheHeldMessagesActOnlyForTheCarriersOwnMachine) {
  NetSessionActive = 1;
  DynamicObject* carrier = Theirs([] { return new DynamicObject; });
  const struct {
    uint8_t sender;
    bool acts;
  } senders[] = {{2, true}, {3, false}, {1, false}};
  for (const auto& c : senders) {
    DynamicObject* member = Carryable();
    const std::vector<uint8_t> payload = Handles({member->handle, carrier->handle});
    // All 8 bytes count as read even when the sender is refused; only the effect on the member
    // differs.
    EXPECT_EQ(NetMsg_ReceiveObjectPickedUp(payload.data(), 8, SessionInfo{c.sender}), 8);
    EXPECT_EQ(member->controller == carrier->handle, c.acts) << int(c.sender);
    EXPECT_EQ((member->flags & kFlagUnderControl) != 0, c.acts);
    // Held by the carrier, the drop too is the carrier's machine's alone.
    if (!c.acts) {
      // The refused pick-up left the member free, so it is put in the carrier's hold directly;
      // otherwise there would be no hold for the refused drop to leave alone.
      ASSERT_TRUE(member->TakeControl(true, carrier->handle, nullptr));
    }
    EXPECT_EQ(NetMsg_ReceiveObjectDropped(payload.data(), 8, SessionInfo{c.sender}), 8);
    EXPECT_EQ((member->flags & kFlagUnderControl) == 0, c.acts) << int(c.sender);
  }
  // Too short: nothing read past it, nothing done.
  DynamicObject* member = Carryable();
  const std::vector<uint8_t> payload = Handles({member->handle, carrier->handle});
  // Slot 2 is entitled to act for this carrier, so the missing byte alone is what stops the
  // message.
  EXPECT_EQ(NetMsg_ReceiveObjectPickedUp(payload.data(), 7, SessionInfo{2}), 7);
  EXPECT_FALSE(member->flags & kFlagUnderControl);
}

// Counts the signals of code 9 that reach it, which is how the test sees from outside whether a
// detonation took place.
class Listening final : public DynamicObject {
 public:
  int32_t HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) override {
    heard += code == 9;
    return 0;
  }
  int32_t heard = 0;
};

TEST_F(HeldTest, ADetonationIsTakenOnlyFromTheObjectsOwnMachine) {
  NetSessionActive = 1;
  DynamicObject* theirs = Theirs([] { return new DynamicObject; });
  auto* ours = new DynamicObject;
  auto* near = new Listening;
  // Slot 2 is obeyed for its own object and slot 3 is not. Our own object is detonated by no
  // message, not even one that names slot 1 as its sender.
  const struct {
    DynamicObject* object;
    uint8_t sender;
    int32_t heard;
  } cases[] = {{theirs, 2, 1}, {theirs, 3, 0}, {ours, 2, 0}, {ours, 1, 0}};
  for (const auto& c : cases) {
    near->heard = 0;
    const std::vector<uint8_t> payload = Handles({c.object->handle});
    EXPECT_EQ(NetMsg_ReceiveDetonation(payload.data(), 4, SessionInfo{c.sender}), 4);
    EXPECT_EQ(near->heard, c.heard) << int(c.sender);
  }
  EXPECT_TRUE(testsupport::SentLog().empty());  // a copy's detonation is not sent on
}

}  // namespace
