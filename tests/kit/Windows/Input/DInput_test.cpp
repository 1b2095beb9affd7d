/*
 * Exercises starting, stopping, suspending and resuming keyboard and mouse input against a
 * headless platform that scripts devices, key states and faults. A handler running on the device
 * thread copies each key state into one shared record under a mutex, and the test thread reads it
 * back through helpers that take the same mutex. The fixture empties that record before each test
 * and stops both devices after it. Tests script a key, deliver the input, then compare the count
 * of recorded states or the last one.
 */
#include "kit/Windows/Input/DInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Fault.h"
#include "platform/Headless.h"
#include "support/TestSupport.h"

namespace {

constexpr uint8_t kA = 0x1E, kB = 0x30;

// What the handler saw, from the device thread.
struct Seen {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> keys;
  std::thread::id thread;
};
Seen& Seen_() {
  static Seen seen;
  return seen;
}

// Reads the state as 256 bytes, one per key code, and copies them, so the record does not depend
// on the caller's buffer after the return.
void KeyHandler(const void* state) {
  const auto* keys = static_cast<const uint8_t*>(state);
  std::lock_guard guard(Seen_().mutex);
  Seen_().keys.emplace_back(keys, keys + 256);
  Seen_().thread = std::this_thread::get_id();
}

std::atomic<int> MouseReports{0};
void MouseHandler(const void*) { ++MouseReports; }

size_t Reports() {
  std::lock_guard guard(Seen_().mutex);
  return Seen_().keys.size();
}

// Returns a copy made under the lock. Before the first report it gives 256 zero bytes, so indexing
// by a key code stays in range and reads as key up.
std::vector<uint8_t> LastKeys() {
  std::lock_guard guard(Seen_().mutex);
  return Seen_().keys.empty() ? std::vector<uint8_t>(256) : Seen_().keys.back();
}

class DInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::ResetInput();
    std::lock_guard guard(Seen_().mutex);
    Seen_().keys.clear();
    MouseReports = 0;
  }
  void TearDown() override {
    // Both devices are stopped before the faults and the scripted input are reset, so no device
    // thread runs into the reset. This also covers tests that an ASSERT ended early.
    DInput_StopKeyboard();
    DInput_StopMouse();
    platform::ClearFaults();
    platform::headless::ResetInput();
  }
  static void Key(uint8_t code, bool down, uint32_t keyboard = 0) {
    // Setting the key only scripts it; the delivery hands it on. Callers check the record right
    // after this returns, so they rely on the handler having run by then.
    platform::headless::SetKeyOn(keyboard, code, down);
    platform::headless::DeliverInput();
  }
};

TEST_F(DInputTest, AKeyReachesTheHandlerOnTheKeyboardThread) {
  ASSERT_STATUS(DInput_StartKeyboard(KeyHandler), 0);
  EXPECT_TRUE(DInput_KeyboardRuns());
  EXPECT_TRUE(DInput_KeyboardAcquired());
  Key(kA, true);
  ASSERT_GE(Reports(), 1u);
  EXPECT_EQ(LastKeys()[kA], 0x80);
  // Taken only now because Reports() and LastKeys() lock the same mutex, which is not recursive.
  std::lock_guard guard(Seen_().mutex);
  EXPECT_NE(Seen_().thread, std::this_thread::get_id());
}

TEST_F(DInputTest, OfTwoKeyboardsTheLastListedOpens) {
  platform::headless::SetInputDevices(2, 1);
  ASSERT_STATUS(DInput_StartKeyboard(KeyHandler), 0);
  Key(kA, true, 0);
  // Silence from keyboard 0 is what makes the exact count of 1 below meaningful.
  EXPECT_EQ(Reports(), 0u);
  Key(kB, true, 1);
  ASSERT_EQ(Reports(), 1u);
  EXPECT_EQ(LastKeys()[kB], 0x80);
  EXPECT_EQ(LastKeys()[kA], 0);
}

TEST_F(DInputTest, AFailedStartReturnsItsStatusAndLeavesNoThread) {
  struct Case {
    platform::FaultKind kind;
    // Which call of this kind fails: 2 for EventCreate lets the reply event succeed and fails the
    // wake event.
    uint32_t nth;
    StatusCode code;
    // Zero marks a row whose status carries no result; the fault then uses kFail and the cast to
    // DInputStatus below is skipped.
    uint32_t hresult;  // of a DInputStatus
  };
  const Case cases[] = {
      {platform::FaultKind::EventCreate, 1, 0xB01, 0},  // the reply event
      {platform::FaultKind::ThreadCreate, 1, 0xB01, 0},
      {platform::FaultKind::EventCreate, 2, 0xB04, 0},  // the wake event
      {platform::FaultKind::InputCreate, 1, 0xB00, 0x80070057},
      {platform::FaultKind::InputEnum, 1, 0xB00, 0x80004005},
      {platform::FaultKind::InputCreateDevice, 1, 0xB00, 0x80040154},
      {platform::FaultKind::InputDataFormat, 1, 0xB00, 0x8007000E},
      {platform::FaultKind::InputNotification, 1, 0xB00, 0x80004005},
      {platform::FaultKind::InputAcquire, 1, 0xB00, 0x80040110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    platform::InjectFault(c.kind, c.nth, c.hresult ? c.hresult : platform::kFail);
    const Status s = DInput_StartKeyboard(KeyHandler);
    // Cleared before the checks, so that no leftover fault can hit the restart at the end of this
    // pass.
    platform::ClearFaults();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Code(), c.code);
    if (c.hresult) {
      EXPECT_EQ(static_cast<const DInputStatus*>(s)->Result(), c.hresult);
    }
    // The caller owns a returned status and has to release it, after its last use.
    Status_Release(s);
    EXPECT_FALSE(DInput_KeyboardRuns());
    // Stop, suspend and resume without a thread do nothing.
    DInput_StopKeyboard();
    DInput_SuspendKeyboard();
    DInput_ResumeKeyboard();
    // And a new start works.
    ASSERT_STATUS(DInput_StartKeyboard(KeyHandler), 0);
    DInput_StopKeyboard();
  }
}

TEST_F(DInputTest, NoMouseFailsTheStartWithItsResult) {
  platform::headless::SetInputDevices(1, 0);
  const Status s = DInput_StartMouse(MouseHandler);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Code(), 0xB00u);
  EXPECT_EQ(static_cast<const DInputStatus*>(s)->Result(), platform::kInputNotFound);
  Status_Release(s);
  EXPECT_FALSE(DInput_MouseRuns());
}

TEST_F(DInputTest, DescribeNamesTheResultAndCutsToTheBuffer) {
  struct Case {
    uint32_t hresult;
    const char* text;
  };
  const Case cases[] = {
      {0x80040110, "Direct Input Error: Aggregation not supported (0x80040110)\n"},
      {0x8007000E, "Direct Input Error: Out of Memory (0x8007000e)\n"},
      {0x80070057, "Direct Input Error: Invalid Parameters (0x80070057)\n"},
      {0x80004005, "Direct Input Error: DirectInput failure (0x80004005)\n"},
  };
  for (const Case& c : cases) {
    const Status s = DInput_MakeStatus(c.hresult);
    char text[128];
    Status_Describe(text, sizeof text, s);
    EXPECT_STREQ(text, c.text);
    Status_Release(s);
  }
  const Status s = DInput_MakeStatus(0x80070057);
  char small[20];
  std::memset(small, 'x', sizeof small);
  // The limit of 16 includes the terminator, so 15 characters fit. The array is larger and
  // prefilled with 'x', so byte 16 would show a write past the limit.
  s->Describe(small, 16);
  EXPECT_STREQ(small, "Direct Input Er");
  EXPECT_EQ(small[16], 'x');
  Status_Release(s);
}

TEST_F(DInputTest, FocusLossUnacquiresAndNothingArrivesUntilItReturns) {
  ASSERT_STATUS(DInput_StartKeyboard(KeyHandler), 0);
  DInput_SuspendKeyboard();
  EXPECT_FALSE(DInput_KeyboardAcquired());
  const size_t before = Reports();
  // Pressed while unacquired: the scripted key stays down, so the resume below finds it and adds
  // exactly one report.
  Key(kA, true);
  EXPECT_EQ(Reports(), before);
  // Focus back: the device is acquired and its state, read in the same
  // pass, has reached the handler when the resume returns.
  DInput_ResumeKeyboard();
  EXPECT_TRUE(DInput_KeyboardAcquired());
  ASSERT_EQ(Reports(), before + 1);
  EXPECT_EQ(LastKeys()[kA], 0x80);
}

TEST_F(DInputTest, FocusGainedWhileAcquiredSendsNoCommand) {
  ASSERT_STATUS(DInput_StartKeyboard(KeyHandler), 0);
  // The next acquire fails: a resume that sent a command would use it up.
  platform::InjectFault(platform::FaultKind::InputAcquire, 1, 0x80070005);
  DInput_ResumeKeyboard();
  EXPECT_TRUE(DInput_KeyboardAcquired());
  // Once unacquired, the keyboard needs a real acquire to resume, which uses up the fault still
  // armed from above.
  DInput_SuspendKeyboard();
  DInput_ResumeKeyboard();  // this one meets the failure
  EXPECT_FALSE(DInput_KeyboardAcquired());
}

TEST_F(DInputTest, AFailedAcquireStaysPendingAndIsRetriedAtTheNextWakeUp) {
  ASSERT_STATUS(DInput_StartKeyboard(KeyHandler), 0);
  DInput_SuspendKeyboard();
  platform::InjectFault(platform::FaultKind::InputAcquire, 1, 0x80070005);
  DInput_ResumeKeyboard();  // gives up waiting: no answer comes
  EXPECT_FALSE(DInput_KeyboardAcquired());
  // A suspend of an unacquired keyboard sends nothing; the next resume
  // wakes the thread, and the pending acquire goes through.
  DInput_SuspendKeyboard();
  // Changed while the keyboard is unacquired, so seeing it in the last state proves that the state
  // was read after the retried acquire.
  Key(kA, true);
  DInput_ResumeKeyboard();
  EXPECT_TRUE(DInput_KeyboardAcquired());
  EXPECT_EQ(LastKeys()[kA], 0x80);
}

TEST_F(DInputTest, AStopRightAfterTheStartEndsEverythingBeforeItReturns) {
  for (int round = 0; round < 20; ++round) {
    ASSERT_STATUS(DInput_StartKeyboard(KeyHandler), 0);
    // Alternates between up and down each round, so that a change can be under way when the stop
    // comes.
    platform::headless::SetKey(kA, round & 1);
    DInput_StopKeyboard();
    EXPECT_FALSE(DInput_KeyboardRuns());
    // Counted after the stop has returned: from here on even an explicit delivery must not reach
    // the handler.
    const size_t after = Reports();
    platform::headless::DeliverInput();
    EXPECT_EQ(Reports(), after);
    DInput_StopKeyboard();  // a second stop does nothing
  }
}

TEST_F(DInputTest, MouseCapsSetTheRecordSize) {
  platform::headless::SetInputDevices(1, 1, 5, 3);
  ASSERT_STATUS(DInput_StartMouse(MouseHandler), 0);
  platform::InputDeviceCaps caps{};
  ASSERT_STATUS(DInput_GetMouseCaps(&caps), 0);
  EXPECT_EQ(caps.size, 44u);
  EXPECT_EQ(caps.buttons, 5u);
  EXPECT_EQ(caps.axes, 3u);
  // A failure without memory for its status gives the constant 0xB03.
  platform::InjectFault(platform::FaultKind::InputCaps, 1, platform::kFail);
  // Both faults are armed together: the query fails first, then the allocation for the status that
  // should describe it.
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(DInput_GetMouseCaps(&caps), 0xB03);
}

}  // namespace
