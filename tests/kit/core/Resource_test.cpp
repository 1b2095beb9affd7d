/*
 * Checks how a list of ranges turns a record number into a slot, and how a type's pointer array is
 * grown, read and left alone. The range cases are plain data fed through one parameterised test.
 * The array cases share a fixture with installed types and ten integers whose addresses alone
 * matter, so the pointer that comes back tells which slot was read.
 */
#include "kit/core/Resource.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/TestResources.h"

namespace {

struct SlotCase {
  std::vector<OverlayRange> ranges;
  int32_t record;
  int32_t slot;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SlotCase. Without it a failing case is printed as raw bytes.
void PrintTo(const SlotCase& c, std::ostream* out) { *out << "record " << c.record << " to slot " << c.slot; }

class SlotOfTest : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotOfTest, LastRangeAtOrBelowTheNumberPlacesIt) {
  OverlayRanges r;
  r.ranges = GetParam().ranges;
  r.rangeCount = static_cast<uint16_t>(r.ranges.size());
  r.recordCount = 100;
  EXPECT_EQ(r.SlotOf(GetParam().record), GetParam().slot);
}

// Each pair is a first record number and the offset added from there on: 9 uses {0, 0} and stays
// 9, while 25 uses {20, -20} and gives 5.
const std::vector<OverlayRange> kThree = {{0, 0}, {10, 90}, {20, -20}};
const std::vector<OverlayRange> kFive = {{0, 0}, {10, 100}, {20, 200}, {30, 300}, {40, 400}};

INSTANTIATE_TEST_SUITE_P(Ranges, SlotOfTest,
                         ::testing::Values(SlotCase{{{0, 100}}, 0, 100}, SlotCase{{{0, 100}}, 2, 102},
                                           SlotCase{kThree, 9, 9}, SlotCase{kThree, 10, 100}, SlotCase{kThree, 25, 5},
                                           SlotCase{kFive, 5, 5}, SlotCase{kFive, 10, 110}, SlotCase{kFive, 39, 339},
                                           SlotCase{kFive, 40, 440}, SlotCase{kFive, 99, 499},
                                           // Range 0 also places numbers below its first.
                                           SlotCase{{{5, 50}, {8, 0}}, 2, 52}));

class ResourceTypeTest : public ::testing::Test {
 protected:
  testresources::Installed types;
  int records[10] = {};
};

TEST_F(ResourceTypeTest, GetEntryTakesTheLowSixteenBitsAsSigned) {
  ResourceType& type = types.Type(2);
  type.GrowSlots(10);
  for (int i = 0; i < 10; ++i) type.slots[i] = &records[i];
  type.slots[4] = nullptr;
  struct Case {
    int32_t number;
    void* expected;
  };
  // 0x10005 keeps 0x0005 and finds entry 5, but 0x18005 keeps 0x8005, which is negative as a
  // signed 16-bit number and gives null. 10 is one past the last slot, and 4 is in range but was
  // emptied above.
  const Case cases[] = {
      {0, &records[0]},   {9, &records[9]},  {-1, nullptr},
      {10, nullptr},      {4, nullptr},      {0x10005, &records[5]},
      {0x18005, nullptr}, {0x7FFF, nullptr}, {static_cast<int32_t>(0xFFFF0003u), &records[3]},
  };
  for (const Case& c : cases) EXPECT_EQ(type.GetEntry(c.number), c.expected) << std::hex << c.number;
}

TEST_F(ResourceTypeTest, SlotArraysOnlyGrowAndKeepTheirEntries) {
  ResourceType& type = types.Type(0);
  type.GrowSlots(3);
  type.slots[2] = &records[2];
  type.GrowSlots(8);
  ASSERT_EQ(type.slotCount, 8u);
  EXPECT_EQ(type.slots[2], &records[2]);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(type.slots[i], nullptr);
  type.GrowSlots(4);
  EXPECT_EQ(type.slotCount, 8u);
  EXPECT_EQ(type.GetEntry(2), &records[2]);
}

TEST_F(ResourceTypeTest, RegistryGivesEachTypeItsPosition) {
  for (int i = 0; i < kResourceTypeCount; ++i) EXPECT_EQ(types.Type(i).tableIndex, i);
  EXPECT_STREQ(types.Type(3).GetName(), "Graphic");
  EXPECT_STREQ(types.Type(15).GetName(), "Surface");
}

TEST_F(ResourceTypeTest, SetRecordWithoutALeafChangesNothing) {
  ResourceType& type = types.Type(1);
  type.GrowSlots(4);
  // All four slots are still null here, so a stray write into the array would show up in the loop
  // below.
  type.SetRecord(5 * 4, 0, &records[0]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(type.slots[i], nullptr);
}

}  // namespace
