/*
 * Drives the task loop by hand: each test moves a manual clock, runs one frame and compares what
 * was logged. Tasks and screens write to one shared log, so the order of entries shows the order
 * of calls. Making a task is enough for the loop to run it, and a screen ties its task to a hook,
 * which then draws after the task has run. Tasks, hooks and screens live inside the test bodies,
 * so they are gone before the module closes in TearDown.
 */
#include "kit/core/TaskLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/core/Catch.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "support/TestSupport.h"

namespace {

std::vector<std::string> Log;

class LoggingTask : public Task {
 public:
  LoggingTask(const char* name, int32_t min, int32_t max) : Task(min, max), name(name) {}
  void Update(int32_t s, int32_t e) override {
    // The first number is the step after clamping, the second the time that really passed. Logging
    // comes before the throw, so a raising update still leaves its entry.
    Log.push_back(name + ":" + std::to_string(s) + "/" + std::to_string(e));
    if (raise) Status_Throw(Status_Make(raise));
  }
  std::string name;
  StatusCode raise = 0;
};

class LoggingScreen : public ScreenBase {
 public:
  using ScreenBase::ScreenBase;
  void Update(int32_t, int32_t) override { Log.push_back("screen update"); }
  void Draw(void*) override {
    Log.push_back("screen draw");
    if (raise) Status_Throw(Status_Make(raise));
  }
  void Present(void*) override { Log.push_back("screen present"); }
  StatusCode raise = 0;
};

class TaskLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is fixed before the module opens, so the time passed in a test is exactly what it
    // advances.
    platform::headless::SetManualClock(1000);
    ASSERT_STATUS(TaskLoopModule_Open(), 0);
    Log.clear();
  }
  void TearDown() override {
    TaskLoopModule_Close();
    platform::headless::ReleaseClock();
  }
  // The manual clock counts whole milliseconds, so a remainder below 1000 microseconds is dropped:
  // Advance(1999) moves it by 1.
  static void Advance(uint64_t microseconds) { platform::headless::AdvanceClock(microseconds / 1000); }
};

TEST_F(TaskLoopTest, StepsAreClampedAndShortPassesAddUp) {
  // The first 5000 is under the minimum of 8000, so no update runs and the time is carried over to
  // make 10000 on the next pass. The 400000 after that is cut to the maximum of 125000, while the
  // second argument still gives the full time.
  LoggingTask task("t", 8000, 125000);
  Advance(5000);
  TaskLoop_RunFrame();
  EXPECT_EQ(task.elapsed, 0);
  Advance(5000);
  TaskLoop_RunFrame();
  Advance(400000);
  TaskLoop_RunFrame();
  EXPECT_EQ(Log, (std::vector<std::string>{"t:10000/10000", "t:125000/400000"}));
}

TEST_F(TaskLoopTest, NewestTaskTicksFirst) {
  LoggingTask a("A", 0, 1000000), b("B", 0, 1000000);
  Advance(2000);
  TaskLoop_RunFrame();
  EXPECT_EQ(Log, (std::vector<std::string>{"B:2000/2000", "A:2000/2000"}));
}

TEST_F(TaskLoopTest, HookDrawsOnlyWhenItsTaskRan) {
  LoggingTask task("t", 8000, 125000);
  ScreenHook hook(nullptr);
  LoggingScreen screen(&task, &hook);
  Advance(5000);
  TaskLoop_RunFrame();
  EXPECT_TRUE(Log.empty());
  Advance(5000);
  TaskLoop_RunFrame();
  EXPECT_EQ(Log, (std::vector<std::string>{"t:10000/10000", "screen update", "screen draw", "screen present"}));
}

TEST_F(TaskLoopTest, ScreenMadeDuringUpdateOrDrawIsRefused) {
  struct MakingTask : Task {
    MakingTask(ScreenHook* h) : Task(0, 1000000), hook(h) {}
    void Update(int32_t, int32_t) override {
      // The refusal is caught inside the update, so it does not leave TaskLoop_RunFrame, and the
      // status is kept for the check after the frame.
      made = Catch_Try([this] { LoggingScreen s(this, hook); });
    }
    ScreenHook* hook;
    Status made = nullptr;
  };
  ScreenHook hook(nullptr);
  MakingTask task(&hook);
  Advance(1000);
  TaskLoop_RunFrame();
  EXPECT_STATUS(task.made, 0x1500);
  EXPECT_EQ(hook.screen, nullptr);
  // Head linked straight to tail means the task's screen list is empty: the refused screen left no
  // link behind.
  EXPECT_EQ(task.screens.head.next, &task.screens.tail);
}

// A raise inside an update or a draw (an ignored lost-surface status, say)
// must not leave the task or the hook busy for the next mode change.
TEST_F(TaskLoopTest, RaiseInUpdateOrDrawLeavesNoBusyFlag) {
  LoggingTask task("t", 0, 1000000);
  ScreenHook hook(nullptr);
  auto* screen = new LoggingScreen(&task, &hook);
  task.raise = 0xA04;
  Advance(1000);
  EXPECT_STATUS(Catch_Try([] { TaskLoop_RunFrame(); }), 0xA04);
  EXPECT_EQ(task.updating, 0u);
  // The task has to update normally again, otherwise the frame would end before it reached the
  // draw that raises next.
  task.raise = 0;
  screen->raise = 0x711;
  Advance(1000);
  EXPECT_STATUS(Catch_Try([] { TaskLoop_RunFrame(); }), 0x711);
  EXPECT_EQ(hook.busy, 0u);
  delete screen;
  EXPECT_EQ(hook.screen, nullptr);
  // The mode change that follows can make its screen.
  EXPECT_STATUS(Catch_Try([&] { delete new LoggingScreen(&task, &hook); }), 0);
}

TEST_F(TaskLoopTest, HookWithoutScreenIsSkipped) {
  LoggingTask task("t", 0, 1000000);
  ScreenHook hook(nullptr);
  // Making and deleting a screen leaves the hook with no screen to draw. The frame, the suspend
  // and the resume must all pass over it.
  delete new LoggingScreen(&task, &hook);
  Advance(1000);
  TaskLoop_RunFrame();
  TaskLoop_SuspendAll();
  TaskLoop_ResumeAll();
  EXPECT_EQ(Log, (std::vector<std::string>{"t:1000/1000"}));
}

TEST_F(TaskLoopTest, DeactivateClearsTheActiveMapAndDeletingClearsCurrent) {
  LoggingTask task("t", 0, 1000000);
  ScreenHook hook(nullptr);
  auto* a = new LoggingScreen(&task, &hook);
  LoggingScreen b(&task, &hook);
  a->Activate();
  EXPECT_EQ(CurrentScreen, a);
  // b was never activated, so deactivating it must not take the current place away from a.
  b.Deactivate();
  EXPECT_EQ(CurrentScreen, a);
  // a is deleted while still current, and CurrentScreen would be left dangling if the deletion did
  // not clear it.
  delete a;
  EXPECT_EQ(CurrentScreen, nullptr);
}

}  // namespace
