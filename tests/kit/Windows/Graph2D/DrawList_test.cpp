/*
 * Checks a draw list's running order, space accounting and error states by queueing commands that
 * report their own mark. Add stores a mark in a command's payload, a flush calls Record for the
 * queued commands, and Ran then holds the marks in the order they ran. RunScript wraps clearing,
 * building, queueing and flushing for the table-driven and long-list tests, while the others drive
 * a list directly and clear Ran themselves where they read it. Calls that may throw go through
 * Catch_Try, whose status is 0 when nothing was thrown.
 */
#include "kit/Windows/Graph2D/DrawList.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "kit/core/Catch.h"
#include "platform/Fault.h"
#include "support/TestSupport.h"

namespace {

// Shared by the tests here and not cleared by a flush, so a test that reads it must clear it first
// or it sees marks left by an earlier one.
std::vector<int> Ran;

void Record(DrawList*, void* payload) { Ran.push_back(*static_cast<int*>(payload)); }

// The function-local static registers Record on the first call and hands back the same id
// afterwards, so queueing hundreds of commands costs one registration.
DrawOperationId RecordId() {
  static const DrawOperationId id = DrawList_RegisterOperation(Record);
  return id;
}

// The mark is written through the pointer list.Add returns, so when that call throws nothing is
// stored. The key places the command in a sorted list; the mark is what identifies it in Ran.
void Add(DrawList& list, int32_t key, int mark, uint32_t units = 1) {
  *static_cast<int*>(list.Add(key, RecordId(), 0, 0, 0, units)) = mark;
}

// Runs the script on a list of `bytes` bytes, flushes, and returns what ran.
std::vector<int> RunScript(uint32_t bytes, const std::function<void(DrawList&)>& script) {
  Ran.clear();
  DrawList list(bytes);
  EXPECT_STATUS(Catch_Try([&] {
                  script(list);
                  list.Flush();
                }),
                0);
  return Ran;
}

struct OrderCase {
  const char* name;
  uint32_t bytes;
  std::function<void(DrawList&)> script;
  std::vector<int> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name instead
// of dumping the bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

// Sizes: a one-unit command takes 32 bytes of record and 32 of index in a
// sorted sub-list (16 in an unsorted one); a sub-list takes the same as a
// one-unit command.
const OrderCase kOrderCases[] = {
    {"KeysDescendingEqualKeysInOrder",
     4096,
     [](DrawList& l) {
       Add(l, 5, 1);
       Add(l, 9, 2);
       Add(l, 5, 3);
     },
     {2, 1, 3}},
    {"LastAddFillsTheGapExactly",
     192,
     [](DrawList& l) {
       // Three commands of 64 bytes make exactly 192, so a room check that wanted even one spare
       // byte would throw on the third.
       Add(l, 5, 1);
       Add(l, 9, 2);
       Add(l, 5, 3);
     },
     {2, 1, 3}},
    {"SignedKeysAtTheLimits",
     4096,
     [](DrawList& l) {
       // Keys compare as signed numbers. Compared as unsigned bits, -1 would come out highest and
       // run before INT_MAX.
       Add(l, -1, 1);
       Add(l, INT_MIN, 2);
       Add(l, 1, 3);
       Add(l, INT_MAX, 4);
       Add(l, 0, 5);
     },
     {4, 3, 5, 1, 2}},
    {"UnsortedSubListRunsInOrderAtItsKey",
     4096,
     [](DrawList& l) {
       Add(l, 5, 1);
       // The 0 makes the sub-list unsorted: keys 99, -5 and 50 are ignored inside it, and the
       // whole block runs at key 7, after 9 and before 6 and 5.
       l.BeginSubList(7, 0);
       Add(l, 99, 10);
       Add(l, -5, 11);
       Add(l, 50, 12);
       l.EndSubList();
       Add(l, 9, 2);
       Add(l, 6, 3);
     },
     {2, 10, 11, 12, 3, 1}},
    {"NestedSortedInsideUnsorted",
     4096,
     [](DrawList& l) {
       l.BeginSubList(1, 0);
       Add(l, 0, 20);
       // The parent is unsorted, so this sub-list runs where it was added, between marks 20 and
       // 21. Its own 1 makes it sorted, giving 31, 32, 30 for keys 3, 2, 1.
       l.BeginSubList(0, 1);
       Add(l, 1, 30);
       Add(l, 3, 31);
       Add(l, 2, 32);
       l.EndSubList();
       Add(l, 0, 21);
       l.EndSubList();
       Add(l, 2, 40);
     },
     {40, 20, 31, 32, 30, 21}},
    {"OpenSubListsClosedByTheFlushInnermostFirst",
     4096,
     [](DrawList& l) {
       Add(l, 0, 1);
       l.BeginSubList(5, 1);
       Add(l, 1, 2);
       // Neither sub-list is ended by the script. The flush has to close this one into its parent
       // at key 2, ahead of mark 2 at key 1, and then the parent into the root at key 5.
       l.BeginSubList(2, 0);
       Add(l, 0, 3);
       Add(l, 0, 4);
     },
     {3, 4, 2, 1}},
    {"UnsortedSubListFillsTheGapThenItsParentCloses",
     224,
     [](DrawList& l) {
       Add(l, 5, 1);
       // The bytes come to 64 for the first command, 64 for the sub-list and 2 x 48 for its
       // unsorted commands, 224 in all, so closing the sub-list must need no further room.
       l.BeginSubList(9, 0);
       Add(l, 0, 2);
       Add(l, 0, 3);
       l.EndSubList();
     },
     {2, 3, 1}},
    {"GapFilledAfterAClosedSubList",
     288,
     [](DrawList& l) {
       Add(l, 5, 1);
       l.BeginSubList(9, 0);
       Add(l, 0, 2);
       Add(l, 0, 3);
       l.EndSubList();
       // The list stands at 224 of 288 bytes here, so this sorted command takes the last 64. It
       // shares key 5 with mark 1 and must run after it.
       Add(l, 5, 4);
     },
     {2, 3, 1, 4}},
    {"EmptySubListsRunNothing",
     4096,
     [](DrawList& l) {
       l.BeginSubList(3, 1);
       l.EndSubList();
       Add(l, 1, 1);
       l.BeginSubList(2, 0);
     },
     {1}},
};

class DrawListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(DrawListOrder, RunsInTheSpecifiedOrder) {
  EXPECT_EQ(RunScript(GetParam().bytes, GetParam().script), GetParam().expected);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DrawListOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawList, FullListThrowsAndStaysUnchanged) {
  Ran.clear();
  DrawList list(192);
  ASSERT_STATUS(Catch_Try([&] {
                  Add(list, 5, 1);
                  Add(list, 9, 2);
                }),
                0);
  // 64 bytes are left: a two-unit command needs 80.
  EXPECT_STATUS(Catch_Try([&] { Add(list, 1, 99, 2); }), kDrawListFull);
  EXPECT_EQ(list.FreeBytes(), 64u);
  // A sub-list costs the same 64 bytes as a one-unit command, so it fits exactly where the
  // two-unit command was refused. That also shows the refused command took no space.
  EXPECT_STATUS(Catch_Try([&] { list.BeginSubList(1, 1); }), 0);
  EXPECT_EQ(list.FreeBytes(), 0u);
  // Even a command without payload units needs room for its record and index, so it throws on a
  // full list.
  EXPECT_STATUS(Catch_Try([&] { Add(list, 1, 99, 0); }), kDrawListFull);
  EXPECT_STATUS(Catch_Try([&] { list.Flush(); }), 0);
  // Mark 99 belongs to the refused commands and must be absent; the empty sub-list, left open for
  // the flush to close, adds nothing.
  EXPECT_EQ(Ran, (std::vector<int>{2, 1}));
}

TEST(DrawList, SixteenByteBufferTakesNoCommand) {
  DrawList list(4096);
  // A request for 1 byte yields a 16-byte buffer, still well short of the 64 bytes the smallest
  // marked command takes.
  list.SetBufferSize(1);
  EXPECT_EQ(list.BufferBytes(), 16u);
  EXPECT_STATUS(Catch_Try([&] { Add(list, 0, 1); }), kDrawListFull);
}

TEST(DrawList, FlushedListRefusesWorkUntilReset) {
  Ran.clear();
  DrawList list(4096);
  EXPECT_STATUS(Catch_Try([&] { list.Flush(); }), 0);
  EXPECT_TRUE(list.IsFlushed());
  EXPECT_TRUE(Ran.empty());
  // Flushing closes the root list as well, so both ending a sub-list and adding a command report
  // that no list is open until Reset.
  EXPECT_STATUS(Catch_Try([&] { list.EndSubList(); }), kDrawListNoSubList);
  EXPECT_STATUS(Catch_Try([&] { Add(list, 0, 1); }), kDrawListNoSubList);

  list.Reset();
  ASSERT_STATUS(Catch_Try([&] {
                  Add(list, 0, 7);
                  list.Flush();
                  list.Flush();  // a second flush runs nothing again
                }),
                0);
  EXPECT_EQ(Ran, (std::vector<int>{7}));
}

TEST(DrawList, ResetDropsQueuedCommands) {
  Ran.clear();
  DrawList list(4096);
  ASSERT_STATUS(Catch_Try([&] {
                  Add(list, 0, 1);
                  list.BeginSubList(0, 0);
                  Add(list, 0, 2);
                  // Reset is called with a sub-list still open: both queued marks must vanish, and
                  // the next Add must land in a fresh root list.
                  list.Reset();
                  Add(list, 0, 3);
                  list.Flush();
                }),
                0);
  EXPECT_EQ(Ran, (std::vector<int>{3}));
}

TEST(DrawList, BufferAllocationFailureThrowsOutOfMemory) {
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(Catch_Try([&] { DrawList list(4096); }), 0x100);

  Ran.clear();
  // This construction succeeds without clearing the faults, because the injected failure was used
  // up by the allocation above.
  DrawList list(4096);
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(Catch_Try([&] { list.SetBufferSize(819200); }), 0x100);
  platform::ClearFaults();
  // The old buffer is kept and still works.
  EXPECT_EQ(list.BufferBytes(), 4096u);
  EXPECT_STATUS(Catch_Try([&] {
                  Add(list, 0, 5);
                  list.Flush();
                }),
                0);
  EXPECT_EQ(Ran, (std::vector<int>{5}));
}

TEST(DrawList, ManyEqualAndMixedKeysKeepTheTotalOrder) {
  // Keys 0..9 repeated: every key descending, and within a key the order of
  // adding.
  std::vector<int> expected;
  for (int key = 9; key >= 0; --key)
    for (int round = 0; round < 30; ++round) expected.push_back(round * 10 + key);
  // The buffer is sized for exactly 300 commands of 64 bytes. Since 7 and 10 share no factor, each
  // round adds every key once in scrambled order: 0, 7, 4, 1, 8 and so on.
  const auto ran = RunScript(300 * 64, [](DrawList& l) {
    for (int round = 0; round < 30; ++round)
      for (int k = 0; k < 10; ++k) {
        const int key = (k * 7) % 10;
        Add(l, key, round * 10 + key);
      }
  });
  EXPECT_EQ(ran, expected);
}

TEST(DrawList, KeysOverTheWholeRangeRunDescendingInALongList) {
  // Long sorted lists order by the key's bytes: keys that differ in each
  // byte, both signs and both ends, many of them equal, beside a nested
  // sub-list of their own.
  const int32_t keys[] = {INT_MIN, -65536, -257, -1, 0, 1, 255, 256, 65535, 65536, 1 << 24, INT_MAX};
  std::vector<std::pair<int32_t, int>> added;
  // Stepping by 7 through 12 keys visits each once per dozen, and k / 12 shifts the starting key
  // for the next dozen, so equal keys lie at uneven distances.
  for (int k = 0; k < 1200; ++k) added.push_back({keys[(k * 7 + k / 12) % 12], k});
  std::vector<int> expected;
  for (int32_t key : {INT_MAX, 1 << 24, 65536, 65535, 256, 255, 1, 0, -1, -257, -65536, INT_MIN}) {
    for (const auto& [k, mark] : added)
      if (k == key) expected.push_back(mark);
    // The sub-list went in with key 300, between 256 and 65535.
    if (key == 65535)
      for (int inner : {7, 6, 5})
        for (int mark = 5000; mark < 5100; ++mark)
          if (7 - mark % 3 == inner) expected.push_back(mark);
  }
  // The script needs 1200 commands, one sub-list and 100 inner commands, 1301 x 64 bytes, which
  // leaves some room in the buffer.
  const auto ran = RunScript(1400 * 64, [&](DrawList& l) {
    for (size_t k = 0; k < added.size(); ++k) {
      Add(l, added[k].first, added[k].second);
      if (k == 600) {
        // Opened in mid-list, so parent commands lie on both sides of it. The inner keys run from
        // 5 to 7: mark 5000 leaves 2 on division by 3 and gets key 5.
        l.BeginSubList(300, 1);
        for (int mark = 5000; mark < 5100; ++mark) Add(l, 7 - mark % 3, mark);
        l.EndSubList();
      }
    }
  });
  EXPECT_EQ(ran, expected);
}

}  // namespace
