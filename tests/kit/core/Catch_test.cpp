/*
 * Tests the frame stack behind Catch_Try: try frames, markers and clean-up records lie on one
 * stack, and a raise unwinds it to the innermost frame, running the clean-ups it passes.
 * Memory_AllocOrThrow registers its blocks on the same stack, so a raise frees them too. The tests
 * log clean-ups in Calls and compare their order. After each test the fixture checks that the
 * stack is back at the base frame, so a test must cancel or unwind whatever it pushes.
 */
#include "kit/core/Catch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/core/Memory.h"
#include "platform/Fault.h"
#include "support/TestSupport.h"

namespace {

// A fixed object, so tests can compare the caught status by address.
const StaticStatus kRaised{0x4242};

std::vector<std::string> Calls;
void Record(void* argument) { Calls.push_back(static_cast<const char*>(argument)); }
// Writable arrays because clean-ups take a plain void pointer. Cancelling names the same function
// and argument that were pushed.
char kF[] = "f", kG[] = "g", kH[] = "h";

class CatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Catch_Init();
    Calls.clear();
    // Taken after Catch_Init, so it counts the base frame alone; TearDown compares against it.
    base = Catch_UsedWords();
  }
  void TearDown() override {
    platform::ClearFaults();
    EXPECT_EQ(Catch_UsedWords(), base) << "frame stack not back at the base frame";
  }
  size_t base = 0;
};

TEST_F(CatchTest, BaseFrameIsTheOnlyEntryAfterInit) { EXPECT_EQ(base, kCatchTryFrameWords); }

TEST_F(CatchTest, NormalEndRestoresTheTop) {
  Status s = Catch_Try([] {
    void* a = Memory_AllocOrThrow(16);
    Catch_PushMarker();
    Catch_PushCleanup(Record, kF);
    Catch_CancelCleanup(Record, kF);
    Memory_FreeTracked(a);
  });
  EXPECT_EQ(s, nullptr);
  // Cancelling drops the record without running it.
  EXPECT_TRUE(Calls.empty());
}

TEST_F(CatchTest, InnermostBlockCatchesAndOuterBlocksContinue) {
  std::vector<int> reached;
  Status outer = Catch_Try([&] {
    Status middle = Catch_Try([&] {
      Status inner = Catch_Try([&] {
        Catch_PushMarker();
        Catch_PushCleanup(Record, kF);
        Status_Throw(&kRaised);
        reached.push_back(0);  // never
      });
      EXPECT_EQ(inner, &kRaised);
      reached.push_back(3);
    });
    EXPECT_EQ(middle, nullptr);
    reached.push_back(2);
  });
  EXPECT_EQ(outer, nullptr);
  // The raise ends only the innermost block: 0 is skipped, the middle block goes on to add 3, and
  // then the outer one adds 2.
  EXPECT_EQ(reached, (std::vector<int>{3, 2}));
  EXPECT_EQ(Calls, (std::vector<std::string>{"f"}));
}

TEST_F(CatchTest, RaiseRunsOnlyTheCleanupsAboveTheCatchingFrameNewestFirst) {
  Status outer = Catch_Try([&] {
    Catch_PushMarker();
    Catch_PushCleanup(Record, kF);  // outside the inner block: must survive its raise
    Status inner = Catch_Try([&] {
      Catch_PushMarker();
      Catch_PushCleanup(Record, kG);
      Catch_PushMarker();
      Catch_PushCleanup(Record, kH);
      Status_Throw(&kRaised);
    });
    EXPECT_EQ(inner, &kRaised);
    EXPECT_EQ(Calls, (std::vector<std::string>{"h", "g"}));
    // Needed because a normal end does not remove the record. The count of 2 below shows that
    // cancelling did not run it.
    Catch_CancelCleanup(Record, kF);
  });
  EXPECT_EQ(outer, nullptr);
  EXPECT_EQ(Calls.size(), 2u);
}

TEST_F(CatchTest, FreedBlockIsNotFreedAgainByTheRaise) {
  // ASan reports a double free of A or a leak of B.
  Status s = Catch_Try([] {
    void* a = Memory_AllocOrThrow(32);
    Memory_FreeTracked(a);
    // The result is dropped on purpose: from here only the registration can free the block.
    Memory_AllocOrThrow(48);
    Status_Throw(&kRaised);
  });
  EXPECT_EQ(s, &kRaised);
}

// A zero size gives null and no record, so there is nothing for the caller to release.
TEST_F(CatchTest, AllocOfZeroPushesAndRegistersNothing) {
  Status s = Catch_Try([&] {
    const size_t before = Catch_UsedWords();
    EXPECT_EQ(Memory_AllocOrThrow(0), nullptr);
    EXPECT_EQ(Catch_UsedWords(), before);
  });
  EXPECT_EQ(s, nullptr);
}

TEST_F(CatchTest, PushCleanupReplacesTheBlocksRegisteredSinceItsMarker) {
  void* blocks[2] = {};
  auto freeBoth = [](void* argument) {
    void** b = static_cast<void**>(argument);
    Calls.push_back("object");
    Memory_Free(b[0]);
    Memory_Free(b[1]);
  };
  Status s = Catch_Try([&] {
    Catch_PushMarker();
    blocks[0] = Memory_AllocOrThrow(8);
    blocks[1] = Memory_AllocOrThrow(8);
    // From here freeBoth owns both blocks. If their own registrations stayed, the raise would free
    // each block twice.
    Catch_PushCleanup(freeBoth, blocks);
    Status_Throw(&kRaised);
  });
  EXPECT_EQ(s, &kRaised);
  EXPECT_EQ(Calls, (std::vector<std::string>{"object"}));
}

TEST_F(CatchTest, CancelFindsARecordBelowAYoungerTryFrame) {
  Status outer = Catch_Try([] {
    Catch_PushMarker();
    Catch_PushCleanup(Record, kF);
    // The inner block's frame lies above the record, so the search has to go past it.
    Status inner = Catch_Try([] { Catch_CancelCleanup(Record, kF); });
    EXPECT_EQ(inner, nullptr);
    Status_Throw(&kRaised);
  });
  EXPECT_EQ(outer, &kRaised);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(CatchTest, CleanupLeftByAnEndedBlockRunsWhenAnOuterBlockCatches) {
  Status outer = Catch_Try([] {
    Status inner = Catch_Try([] {
      Catch_PushMarker();
      // Ending a block normally runs no clean-ups. This record stays on the stack until the raise
      // below unwinds to the outer frame.
      Catch_PushCleanup(Record, kG);  // never cancelled: outlives its block
    });
    EXPECT_EQ(inner, nullptr);
    EXPECT_TRUE(Calls.empty());
    Status_Throw(&kRaised);
  });
  EXPECT_EQ(outer, &kRaised);
  EXPECT_EQ(Calls, (std::vector<std::string>{"g"}));
}

TEST_F(CatchTest, EndTryStepsOverALeftoverMarker) {
  Status outer = Catch_Try([&] {
    const size_t before = Catch_UsedWords();
    Status inner = Catch_Try([] { Catch_PushMarker(); });
    EXPECT_EQ(inner, nullptr);
    // The marker stays; the retired frame below it is reclaimed later.
    EXPECT_EQ(Catch_UsedWords(), before + kCatchTryFrameWords + 1);
    Catch_PushCleanup(Record, kH);  // the leftover marker still scopes a clean-up
    Catch_CancelCleanup(Record, kH);
    EXPECT_EQ(Catch_UsedWords(), before);
  });
  EXPECT_EQ(outer, nullptr);
}

// A null status means success, so a call's result can be passed straight to Status_Throw without a
// test.
TEST_F(CatchTest, ThrowOfNullDoesNothing) {
  bool after = false;
  Status s = Catch_Try([&] {
    Status_Throw(nullptr);
    after = true;
  });
  EXPECT_EQ(s, nullptr);
  EXPECT_TRUE(after);
}

TEST_F(CatchTest, ForeignExceptionRunsTheCleanupsAndLeavesTheStackWhole) {
  // An exception that is no status passes through Catch_Try to the caller, but the clean-ups above
  // the frame still run on the way.
  EXPECT_THROW(Catch_Try([] {
                 Catch_PushMarker();
                 Catch_PushCleanup(Record, kF);
                 throw std::runtime_error("not a status");
               }),
               std::runtime_error);
  EXPECT_EQ(Calls, (std::vector<std::string>{"f"}));
}

TEST_F(CatchTest, FourteenNestedFramesFit) {
  std::function<void(int)> nest = [&](int depth) {
    if (depth == 0) {
      Status_Throw(&kRaised);
      return;
    }
    Status s = Catch_Try([&] { nest(depth - 1); });
    // Depth 1 is the innermost block and gets the status; the thirteen around it end normally.
    EXPECT_EQ(s, depth == 1 ? &kRaised : nullptr);
  };
  // Fourteen frames and the base frame make fifteen; the death test below goes one deeper and must
  // fail.
  nest(14);
}

using CatchDeathTest = CatchTest;

TEST_F(CatchDeathTest, StatusReachingTheBaseFrameExitsWithCode1) {
  // Thrown outside any Catch_Try, so only the base frame is left to receive it. The exit happens
  // in a child process, and this one's stack is untouched.
  EXPECT_EXIT(Status_Throw(&kRaised), ::testing::ExitedWithCode(1), "");
}

TEST_F(CatchDeathTest, NestingBeyondTheAreaIsFatal) {
  testsupport::TempFolder temp;
  EXPECT_EXIT(
      {
        std::function<void(int)> nest = [&](int depth) {
          if (depth > 0) (void)Catch_Try([&] { nest(depth - 1); });
        };
        nest(15);
      },
      ::testing::ExitedWithCode(1), "FATAL ERROR: catch frames nested deeper than their area");
}

TEST_F(CatchDeathTest, PushCleanupWithoutAMarkerAsserts) {
  // With asserts compiled out the statement runs in this very process, so it has to cancel the
  // record and release the status itself, or TearDown would find the stack changed.
  EXPECT_DEBUG_DEATH(
      {
        Status s = Catch_Try([] { Catch_PushCleanup(Record, kF); });
        Catch_CancelCleanup(Record, kF);
        Status_Release(s);
      },
      "without a marker");
}

TEST_F(CatchTest, MemoryAllocFollowsItsSizeAndFailureRules) {
  // A non-null start value proves that Memory_Alloc writes null, both for size zero and on
  // failure.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_STATUS(Memory_Alloc(&p, 0), 0);
  EXPECT_EQ(p, nullptr);

  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, 1);
  p = reinterpret_cast<void*>(1);
  Status s = Memory_Alloc(&p, 10);
  EXPECT_EQ(s, &OutOfMemoryStatus);
  EXPECT_EQ(p, nullptr);

  // The injected fault hits one allocation only, so the same request now succeeds without clearing
  // it.
  ASSERT_STATUS(Memory_Alloc(&p, 10), 0);
  ASSERT_NE(p, nullptr);
  EXPECT_STATUS(Memory_Free(p), 0);
  EXPECT_STATUS(Memory_Free(nullptr), 0);
  Memory_FreeTracked(nullptr);
}

TEST_F(CatchTest, AllocOrThrowRaisesOutOfMemoryAndDropsItsMarker) {
  Status s = Catch_Try([] {
    Catch_PushMarker();
    Catch_PushCleanup(Record, kF);
    // Makes the next allocation fail, so the raise starts inside Memory_AllocOrThrow and must
    // still run the clean-up pushed before it.
    platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, 1);
    Memory_AllocOrThrow(100);
  });
  EXPECT_EQ(s, &OutOfMemoryStatus);
  EXPECT_EQ(Calls, (std::vector<std::string>{"f"}));
}

TEST_F(CatchTest, MemoryFillSetsExactlyTheCountAtEveryAlignment) {
  alignas(8) uint8_t buffer[32];
  // Four start offsets and counts up to 13 mix unaligned starts, whole words and odd tails. At
  // most bytes 3 to 15 are filled, and checking all 32 shows a write past either end.
  for (size_t offset = 0; offset < 4; ++offset) {
    for (size_t count = 0; count <= 13; ++count) {
      std::memset(buffer, 0x11, sizeof buffer);
      Memory_Fill(buffer + offset, 0xA5, count);
      for (size_t i = 0; i < sizeof buffer; ++i) {
        const bool inside = i >= offset && i < offset + count;
        ASSERT_EQ(buffer[i], inside ? 0xA5 : 0x11) << "offset " << offset << " count " << count << " byte " << i;
      }
    }
  }
}

}  // namespace
