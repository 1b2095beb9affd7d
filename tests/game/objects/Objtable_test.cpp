// The handle table: the order handles are issued in, reuse as late as
// possible, growth, placement of given handles, stale handles and the fatal
// reports that leave the table as it was.
#include "game/objects/Objtable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "kit/core/App.h"
#include "support/TestSupport.h"

namespace {

// The table stores and compares these pointers without following them, so they need not point at
// real objects. The base of 0x10000 keeps Fake(0) apart from the null that a failed Objtable_Find
// returns, and the step of 16 keeps different numbers distinct.
DynamicObject* Fake(uintptr_t n) { return reinterpret_cast<DynamicObject*>(0x10000 + 16 * n); }

// Packs the sequence into bits 0 to 15, the slot from bit 16 and the owner from bit 27. Handle(1,
// 255, 1) is 0x08000000 | 0x00FF0000 | 1 = 0x08FF0001. Bit 26, the player's bit, stays clear for
// slots up to 1023.
ObjectHandle Handle(uint32_t owner, uint32_t slot, uint32_t sequence) { return owner << 27 | slot << 16 | sequence; }

class ObjtableTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override { ASSERT_STATUS(ObjtableModule_Open(), 0); }
  void TearDown() override {
    ObjtableModule_Close();
    // A fatal report sets this global to 0, so it is put back for the tests that follow.
    AppRunning = 1;
  }
  ObjtableOwner& Owner1() { return *Objtable_GetOwnerTable(1); }
  std::string DebugLog() { return temp.ReadFile("XDG_STATE_HOME/zoltaric/debug.log"); }
};

TEST_F(ObjtableTest, HandlesComeFromTheTopSlotDownWithSequenceOne) {
  EXPECT_EQ(Objtable_Alloc(1, Fake(1)), 0x08FF0001u);
  EXPECT_EQ(Objtable_Alloc(1, Fake(2)), 0x08FE0001u);
  EXPECT_EQ(Objtable_Alloc(0x101, Fake(3)), 0x08FD0001u);  // only the owner's low byte counts
  EXPECT_EQ(Objtable_Find(0x08FE0001u), Fake(2));
  // Owner 0 has a table without slots; with two tables, owner 1 is the last that exists.
  EXPECT_EQ(Objtable_GetOwnerTable(0)->capacity, 0);
  EXPECT_EQ(Objtable_GetOwnerTable(2), nullptr);
}

TEST_F(ObjtableTest, AFreedSlotIsIssuedAgainLast) {
  const ObjectHandle first = Objtable_Alloc(1, Fake(0));
  Objtable_Alloc(1, Fake(1));
  Objtable_Free(first);
  // Slots 255 and 254 are taken first, which leaves 253 down to 1 ahead of the freed 255. Exactly
  // 253 allocations pass before it comes round again, now with sequence 2.
  for (int i = 0; i < 253; ++i) EXPECT_NE(Handle_Slot(Objtable_Alloc(1, Fake(2 + i))), 255u) << i;
  EXPECT_EQ(Objtable_Alloc(1, Fake(300)), 0x08FF0002u);
  EXPECT_EQ(Objtable_Find(first), nullptr);
  // Objtable_GetAtSlot goes by the slot and ignores the sequence, so the stale handle yields the
  // slot's present object where Objtable_Find refuses it.
  EXPECT_EQ(Objtable_GetAtSlot(first), Fake(300));
}

TEST_F(ObjtableTest, The256thAllocationGrowsTheTableTo512AndIssuesSlot511) {
  std::vector<ObjectHandle> handles;
  // Slot 0 is not issued, so 256 slots hold 255 objects. handles[i] lies in slot 255 - i, the last
  // one in slot 1.
  for (int i = 0; i < 255; ++i) handles.push_back(Objtable_Alloc(1, Fake(i)));
  // A handle the lookup cache holds moves with the growth like any other.
  EXPECT_EQ(Objtable_Find(handles[254]), Fake(254));
  EXPECT_EQ(Objtable_Alloc(1, Fake(999)), 1u << 27 | 511u << 16 | 1u);
  EXPECT_EQ(Owner1().capacity, 512);
  for (int i = 0; i < 255; ++i) {
    EXPECT_EQ(Objtable_Find(handles[i]), Fake(i)) << i;
  }
  EXPECT_EQ(Handle_Slot(Objtable_Alloc(1, Fake(1000))), 510u);
}

TEST_F(ObjtableTest, GrowthKeepsHandlesOfObjectsAndSequencesOfFreeSlots) {
  std::vector<ObjectHandle> handles;
  for (int i = 0; i < 255; ++i) handles.push_back(Objtable_Alloc(1, Fake(i)));
  Objtable_Free(handles[55]);  // slot 200
  // All other slots are taken, so the freed one comes straight back: slot 200 is 0xC8, and its
  // sequence has gone from 1 to 2.
  EXPECT_EQ(Objtable_Alloc(1, Fake(55)), 0x08C80002u);
  Objtable_Free(0x08C80002u);
  Objtable_PlaceAt(Fake(400), Handle(1, 400, 9));
  EXPECT_EQ(Owner1().capacity, 512);
  for (int i = 0; i < 255; ++i) {
    if (i == 55) continue;
    EXPECT_EQ(Objtable_Find(handles[i]), Fake(i)) << i;
  }
  EXPECT_EQ(Objtable_Find(Handle(1, 400, 9)), Fake(400));
  // Slot 200 is free with its sequence: its last handle is refused, and
  // when it is issued again it carries sequence 3.
  EXPECT_FALSE(Objtable_CanPlaceAt(0x08C80002u));
  bool reissued = false;
  // Free now are slot 200 and the new slots 256 to 511 without the placed 400, 256 in all, so 300
  // tries are enough wherever slot 200 stands in the list.
  for (int i = 0; i < 300 && !reissued; ++i) reissued = Objtable_Alloc(1, Fake(2000 + i)) == 0x08C80003u;
  EXPECT_TRUE(reissued);
}

TEST_F(ObjtableTest, TheLastSlotOfAnEmptiedListFreedAgainIsIssuedOnce) {
  ASSERT_STATUS(Objtable_Init(2, 8), 0);
  ObjectHandle last = 0;
  // Seven allocations use up slots 7 to 1 and leave the free list empty.
  for (int i = 0; i < 7; ++i) last = Objtable_Alloc(1, Fake(i));
  EXPECT_EQ(Handle_Slot(last), 1u);
  Objtable_Free(last);  // the list's stale tail is this very slot
  const ObjectHandle again = Objtable_Alloc(1, Fake(10));
  EXPECT_EQ(again, last + 1);
  // A head of 0 means an empty list, which works because slot 0 is not an issuable slot.
  EXPECT_EQ(Owner1().freeHead, 0);
  // The next allocation grows the table rather than issuing slot 1 again.
  const ObjectHandle next = Objtable_Alloc(1, Fake(11));
  // Growth doubles the 8 slots to 16 and again issues from the top, hence slot 15.
  EXPECT_EQ(Handle_Slot(next), 15u);
  EXPECT_EQ(Objtable_Find(again), Fake(10));
}

TEST_F(ObjtableTest, ASequenceOf65535WrapsToOne) {
  // An entry keeps the sequence last issued and an allocation moves it on by one. After 0xFFFF the
  // 16 bits would give 0, which is skipped in favour of 1.
  Owner1().entries[255].sequence = 0xFFFF;
  EXPECT_EQ(Objtable_Alloc(1, Fake(1)), 0x08FF0001u);
}

TEST_F(ObjtableTest, PlacingBeyondTheCapacityGrowsToThePowerOfTwoAboveTheSlot) {
  const struct {
    uint32_t slot;
    int32_t capacity;
  } cases[] = {{255, 256}, {256, 512}, {300, 512}, {600, 1024}, {1023, 1024}};
  for (const auto& c : cases) {
    // Needed before each Objtable_Init, since a repeated call with the same sizes keeps the tables
    // and the previous case's objects and capacity would carry over.
    Objtable_FreeTables();
    ASSERT_STATUS(Objtable_Init(3, 256), 0);
    // Placing takes the handle whole, player bit included, and the lookup below must match it with
    // that bit set.
    const ObjectHandle h = Handle(2, c.slot, 7) | kHandlePlayerBit;
    ASSERT_TRUE(Objtable_CanPlaceAt(h)) << c.slot;
    Objtable_PlaceAt(Fake(c.slot), h);
    EXPECT_EQ(Objtable_GetOwnerTable(2)->capacity, c.capacity) << c.slot;
    EXPECT_EQ(Objtable_Find(h), Fake(c.slot));
    // The placed slot is off the free list: allocations never hand it out.
    std::set<uint32_t> slots;
    // Slot 0 and the placed slot are not available, so capacity - 2 allocations, 254 for a table
    // of 256, empty the list without making it grow. The set's size then proves that no slot came
    // twice.
    for (int i = 0; i < c.capacity - 2; ++i) slots.insert(Handle_Slot(Objtable_Alloc(2, Fake(i))));
    EXPECT_EQ(slots.count(c.slot), 0u) << c.slot;
    EXPECT_EQ(slots.size(), size_t(c.capacity - 2)) << c.slot;
  }
}

TEST_F(ObjtableTest, AHandleDeletedHereCannotBePlacedUntilItsSequenceIsCleared) {
  const ObjectHandle h = Objtable_Alloc(1, Fake(1));
  EXPECT_FALSE(Objtable_CanPlaceAt(h));  // in use
  Objtable_Free(h);
  // The free entry still holds the sequence of the deleted object, so a late request to place that
  // same object is refused.
  EXPECT_FALSE(Objtable_CanPlaceAt(h));
  EXPECT_TRUE(Objtable_CanPlaceAt(h + 1));  // another sequence is a new object
  // Clearing works only when the sequence given is the one the entry holds; a mismatch returns
  // false and changes nothing.
  EXPECT_FALSE(Objtable_ClearSequence(h + 1));
  EXPECT_TRUE(Objtable_ClearSequence(h));
  EXPECT_TRUE(Objtable_CanPlaceAt(h));
  Objtable_PlaceAt(Fake(2), h);
  EXPECT_EQ(Objtable_Find(h), Fake(2));
  // Handles that can't be placed whatever their sequence: owner 0, slot 0, and owner 2 where only
  // two tables exist.
  EXPECT_FALSE(Objtable_CanPlaceAt(Handle(0, 5, 1)));
  EXPECT_FALSE(Objtable_CanPlaceAt(Handle(1, 0, 1)));
  EXPECT_FALSE(Objtable_CanPlaceAt(Handle(2, 5, 1)));
}

TEST_F(ObjtableTest, StaleAndMalformedHandlesFindNothing) {
  ASSERT_STATUS(Objtable_Init(2, 8), 0);
  std::vector<ObjectHandle> h;
  for (int i = 0; i < 7; ++i) h.push_back(Objtable_Alloc(1, Fake(i)));
  Objtable_Free(h[3]);
  EXPECT_EQ(Objtable_Find(h[3]), nullptr);
  const ObjectHandle again = Objtable_Alloc(1, Fake(50));  // the only free slot
  EXPECT_EQ(Handle_Slot(again), Handle_Slot(h[3]));
  const struct {
    const char* name;
    ObjectHandle handle;
  } cases[] = {{"none", NoObjectHandle},
               {"owner 0", Handle(0, Handle_Slot(h[0]), 1)},
               {"owner beyond the count", Handle(2, Handle_Slot(h[0]), 1)},
               {"slot 0", Handle(1, 0, 0)},
               {"slot beyond the capacity", Handle(1, 9, 1)},
               {"reissued slot", h[3]}};
  for (const auto& c : cases) {
    EXPECT_EQ(Objtable_Find(c.handle), nullptr) << c.name;
    // Freeing must check a handle as strictly as finding does. For the reissued slot, going by the
    // slot alone would delete Fake(50), which the check after the loop still expects.
    Objtable_Free(c.handle);  // no effect
  }
  EXPECT_EQ(Objtable_Find(again), Fake(50));
}

TEST_F(ObjtableTest, TheCacheNeverAnswersForAFreedHandle) {
  const ObjectHandle h = Objtable_Alloc(1, Fake(1));
  // This lookup puts the handle into the cache, so the one after the free would return Fake(1) if
  // freeing left the cached answer in place.
  EXPECT_EQ(Objtable_Find(h), Fake(1));
  Objtable_Free(h);
  EXPECT_EQ(Objtable_Find(h), nullptr);
}

TEST_F(ObjtableTest, AHandleIssuedAgainAfterItsSequenceWasClearedIsFound) {
  ASSERT_STATUS(Objtable_Init(2, 8), 0);
  std::vector<ObjectHandle> h;
  for (int i = 0; i < 7; ++i) h.push_back(Objtable_Alloc(1, Fake(i)));
  Objtable_Free(h[6]);
  EXPECT_EQ(Objtable_Find(h[6]), nullptr);  // remembered as gone
  EXPECT_TRUE(Objtable_ClearSequence(h[6]));
  // Slot 1 is the only free one, and with its sequence cleared it starts at 1 again. The failed
  // lookup above must not outlive this allocation, or the new object could not be found.
  EXPECT_EQ(Objtable_Alloc(1, Fake(20)), h[6]);  // the same handle again
  EXPECT_EQ(Objtable_Find(h[6]), Fake(20));
}

TEST_F(ObjtableTest, MarkingThePlayerSetsBit26InTheHandleAndItsEntry) {
  ObjectHandle h = Objtable_Alloc(1, Fake(1));
  const ObjectHandle plain = h;
  Objtable_MarkPlayer(&h);
  EXPECT_EQ(h, plain | kHandlePlayerBit);
  EXPECT_EQ(Objtable_Find(h), Fake(1));
  // The bit is part of the comparison, so the handle as first issued no longer matches its entry.
  // Marking through that old copy therefore leaves it unchanged.
  EXPECT_EQ(Objtable_Find(plain), nullptr);
  ObjectHandle stale = plain;
  Objtable_MarkPlayer(&stale);
  EXPECT_EQ(stale, plain);
  // The bit stays with the slot: the next issue of it carries it too.
  Objtable_Free(h);
  // These take slots 254 to 1, so the next allocation gets slot 255 back with sequence 2 and the
  // bit: 0x0CFF0002.
  for (int i = 0; i < 254; ++i) Objtable_Alloc(1, Fake(10 + i));
  EXPECT_EQ(Objtable_Alloc(1, Fake(5)), (plain | kHandlePlayerBit) + 1);
}

TEST_F(ObjtableTest, FatalConditionsReportTwiceBoxAndQuitLeavingTheTable) {
  const ObjectHandle used = Objtable_Alloc(1, Fake(1));
  const struct {
    const char* name;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"owner 0", [] { EXPECT_EQ(Objtable_Alloc(0, Fake(2)), 0u); }, "Owner num 0 and num tables 2\n"},
      {"owner beyond", [] { EXPECT_EQ(Objtable_Alloc(2, Fake(2)), 0u); }, "Owner num 2 and num tables 2\n"},
      {"place in use", [&] { Objtable_PlaceAt(Fake(3), used + 1); }, "slot 255 for owner 1 already in use"},
      {"place slot 0", [] { Objtable_PlaceAt(Fake(3), Handle(1, 0, 1)); }, "slot 0 table 1 max slot 256"},
      {"place owner 0", [] { Objtable_PlaceAt(Fake(3), Handle(0, 3, 1)); }, "Owner num 0 and num tables 2"},
      {"init 1 owner", [] { EXPECT_STATUS(Objtable_Init(1, 256), 0); }, "Minimum table size is 2: requested 1"},
      {"init 7 slots", [] { EXPECT_STATUS(Objtable_Init(2, 7), 0); }, "Minimum object number is 8: requested 7"},
  };
  for (const auto& c : cases) {
    testsupport::ExpectMessageBoxes boxes;
    const ObjtableOwner before = Owner1();
    // Set anew for each case, so that the 0 found afterwards comes from this call and not from the
    // one before.
    AppRunning = 1;
    c.call();
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"If you get here, try changing Game_Report in Game\n",
                                                       "If you get here, try changing Game_Report in Game\n",
                                                       "Fatal Error: See debug output or debug.log"}))
        << c.name;
    EXPECT_EQ(AppRunning, 0u) << c.name;
    EXPECT_NE(DebugLog().find(c.message), std::string::npos) << c.name;
    EXPECT_EQ(Owner1().freeHead, before.freeHead) << c.name;
    EXPECT_EQ(Owner1().entries, before.entries) << c.name;
    // The refused calls, the two initialisations among them, must leave the earlier object
    // reachable.
    EXPECT_EQ(Objtable_Find(used), Fake(1)) << c.name;
  }
  EXPECT_NE(DebugLog().find("FATAL ERROR: File Objtable.cpp Line "), std::string::npos);
}

TEST_F(ObjtableTest, AFull1024SlotTableGivesHandleZero) {
  // The table doubles from 256 to 512 to 1024 on the way; 1023 objects fill it, as slot 0 stays
  // unused.
  for (int i = 0; i < 1023; ++i) ASSERT_NE(Objtable_Alloc(1, Fake(i)), 0u) << i;
  EXPECT_EQ(Owner1().capacity, 1024);
  testsupport::ExpectMessageBoxes boxes;
  // Slots have the ten bits below the player's bit, so 1024 is the limit: the table reports
  // instead of growing and returns 0.
  EXPECT_EQ(Objtable_Alloc(1, Fake(5000)), 0u);
  EXPECT_EQ(boxes.Texts().size(), 3u);
  EXPECT_NE(DebugLog().find("Unable to find a free slot for an object"), std::string::npos);
  EXPECT_EQ(Owner1().capacity, 1024);
}

TEST_F(ObjtableTest, ARepeatedInitialisationWithTheSameSizesKeepsTheTables) {
  const ObjectHandle h = Objtable_Alloc(1, Fake(1));
  ASSERT_STATUS(Objtable_Init(2, 256), 0);
  EXPECT_EQ(Objtable_Find(h), Fake(1));
  // Another owner count builds new, empty tables, so the earlier handle is gone. Owners now run
  // from 0 to 16.
  ASSERT_STATUS(Objtable_Init(17, 256), 0);
  EXPECT_EQ(Objtable_Find(h), nullptr);
  EXPECT_EQ(Objtable_OwnerCount(), 17);
  EXPECT_EQ(Objtable_Alloc(16, Fake(2)), 16u << 27 | 255u << 16 | 1u);
}

}  // namespace
