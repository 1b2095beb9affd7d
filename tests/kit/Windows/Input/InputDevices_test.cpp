/*
 * Drives the keyboard, mouse, joystick and removable-drive devices from module open to module
 * close. Input comes from the headless platform, from direct calls of the state handlers or from
 * window messages, and each path updates a device's state and passes it to the attached listener.
 * Keyboard and joystick reports arrive on other threads, so tests take ControlsMutex to read a
 * listener that may still be fed. Joystick polling follows a manual clock that moves only when a
 * test advances it. Closing the modules has to leave the device list empty.
 */
#include "kit/Windows/Input/InputDevices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/Windows/Input/DInput.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/ControlMap.h"
#include "kit/core/Timer.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "support/TestSupport.h"

namespace {

constexpr uint8_t kA = 0x1E, kUp = 0xC8;

// Records every state it is handed and the thread it came on. It attaches
// itself once it is whole, so that it sees the attachment's delivery too.
class RecordingListener final : public DeviceListener {
 public:
  // The base is given no device, so the pointer is set by hand before attaching. The tests below
  // expect the destructor to detach the listener if it is still the attached one.
  explicit RecordingListener(InputDevice* target) : DeviceListener(nullptr) {
    device = target;
    target->SetListener(this);
  }
  // Runs on the constructing thread for the attachment's delivery and on the feeder's thread for
  // later keyboard and joystick reports. It takes no lock itself. Both vectors grow by one per
  // call, so the same index gives a state and its thread.
  void OnDeviceState(const DeviceState& state) override {
    states.push_back(state);
    threads.push_back(std::this_thread::get_id());
  }
  // Read by the test thread once the feeders are quiet.
  std::vector<DeviceState> states;
  std::vector<std::thread::id> threads;
};

// Stands in for a real device and counts the calls that SetListener makes on it.
class CountingDevice final : public InputDevice {
 public:
  CountingDevice() : InputDevice(7, 8, 0, 0) {}
  void Enable() override { ++enables; }
  void Disable() override { ++disables; }
  int enables = 0, disables = 0;
};

TEST(InputDeviceTest, ListPressedWritesTheLowestNumbersAndNothingBeyond) {
  uint32_t bits[8] = {};
  // Each number is stored as word n >> 5, bit n & 31: 100 goes to word 3, bit 4.
  for (uint32_t n : {3u, 40u, 41u, 100u, 200u, 255u}) bits[n >> 5] |= 1u << (n & 31);
  uint8_t out[8];
  std::memset(out, 0xEE, sizeof out);
  // Six numbers are set but only four are asked for, so 200 and 255 are dropped and the 0xEE bytes
  // after the fourth stay untouched.
  InputDevice_ListPressed(bits, 4, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{3, 40, 41, 100, 0xEE, 0xEE, 0xEE, 0xEE}));

  const uint32_t none[8] = {};
  std::memset(out, 0xEE, sizeof out);
  // Slots without a pressed number are filled with 0, and the fifth byte shows that the filling
  // stops at the limit.
  InputDevice_ListPressed(none, 4, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0, 0, 0, 0, 0xEE}));
}

TEST(InputDeviceTest, SetListenerEnablesForTheFirstAndDisablesAfterTheLast) {
  CountingDevice device;
  // Set before any listener exists, so a listener can only learn of it from the delivery made when
  // it attaches.
  device.state.buttons[0] = 0x10;
  {
    // Allocated on the heap so that it can be destroyed while the second listener is attached, out
    // of the usual reverse order.
    auto* first = new RecordingListener(&device);
    EXPECT_EQ(device.enables, 1);
    ASSERT_EQ(first->states.size(), 1u);
    // A replacement neither enables nor disables, and gets the state.
    RecordingListener second(&device);
    EXPECT_EQ(device.enables, 1);
    EXPECT_EQ(device.disables, 0);
    ASSERT_EQ(second.states.size(), 1u);
    EXPECT_EQ(second.states[0].buttons[0], 0x10u);
    delete first;  // no longer attached: the device keeps the second
    EXPECT_EQ(device.disables, 0);
  }
  // The second listener went out of scope while attached, so its detaching is the one that
  // disables the device.
  EXPECT_EQ(device.disables, 1);
  EXPECT_EQ(device.listener, nullptr);
  // Detaching from a device without a listener does nothing.
  device.SetListener(nullptr);
  EXPECT_EQ(device.disables, 1);
}

class InputDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::ResetInput();
    // Time starts at 1000 and stands still until a test advances it, which makes poll times exact.
    platform::headless::SetManualClock(1000);
  }
  void TearDown() override {
    platform::ClearFaults();
    platform::headless::ResetInput();
    platform::headless::ReleaseClock();
  }
  static void Deliver() { platform::headless::DeliverInput(); }
};

TEST_F(InputDevicesTest, TheModulesOpenWhatTheyDependOn) {
  struct Case {
    Module* module;
    std::vector<Module*> dependencies;
  };
  const Case cases[] = {
      {&KeyboardModule, {&InputDeviceModule, &DirectInputModule}},
      {&MouseModule, {&InputDeviceModule, &DirectInputModule}},
      {&JoystickModule, {&TimerModule, &InputDeviceModule}},
      {&RemovableDriveModule, {&InputDeviceModule}},
      {&DirectInputModule, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module->name);
    ASSERT_STATUS(c.module->Open(), 0);
    EXPECT_EQ(c.module->referenceCount, 1);
    // A count of exactly 1 requires that every dependency was closed before, so each case must
    // leave nothing open for the next one.
    for (Module* d : c.dependencies) EXPECT_EQ(d->referenceCount, 1) << d->name;
    c.module->Close();
    for (Module* d : c.dependencies) EXPECT_EQ(d->referenceCount, 0) << d->name;
    EXPECT_EQ(InputDevice_First(), nullptr);
  }
}

TEST_F(InputDevicesTest, KeyboardReportsEveryStateFromItsThread) {
  ASSERT_STATUS(KeyboardModule_Open(), 0);
  InputDevice* keyboard = KeyboardDevice_Get();
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->type, 0u);
  EXPECT_EQ(keyboard->buttonCount, 256u);
  {
    RecordingListener listener(keyboard);
    platform::headless::SetKey(kA, true);
    Deliver();
    platform::headless::SetKey(kUp, true);
    Deliver();
    platform::headless::SetKey(kUp, true);  // the same state is reported again
    Deliver();
    // Keeps the keyboard thread from adding to the vectors while they are read.
    std::lock_guard guard(ControlsMutex());
    ASSERT_EQ(listener.states.size(), 4u);  // the attachment's, then three
    EXPECT_TRUE(listener.states[1].IsHeld(kA));
    EXPECT_TRUE(listener.states[2].IsHeld(kUp));
    // Up is 0xC8, or 200, so it lies in word 6, bit 8.
    EXPECT_EQ(listener.states[3].buttons[kUp >> 5], listener.states[2].buttons[kUp >> 5]);
    // Entry 0 came from the attachment on the test thread; entry 1 is the first from the keyboard
    // thread.
    EXPECT_NE(listener.threads[1], std::this_thread::get_id());
  }
  // Byte 0 is never a key.
  uint8_t keys[256] = {};
  keys[0] = 0x80;
  // Called directly, without the keyboard thread. A and Up were still held from the deliveries
  // above, so zeros in all words also show that a new state replaces the old one.
  KeyboardDevice_OnState(keys);
  for (uint32_t w : keyboard->state.buttons) EXPECT_EQ(w, 0u);
  KeyboardModule_Close();
  EXPECT_EQ(KeyboardDevice_Get(), nullptr);
}

TEST_F(InputDevicesTest, MouseAxesAreRunningSumsThatWrap) {
  // Before the device exists a state is ignored.
  platform::MouseState early{100, 0, 0, {0x80, 0, 0, 0}};
  MouseDevice_OnState(&early);
  platform::headless::SetInputDevices(1, 1, 3, 3);
  ASSERT_STATUS(MouseModule_Open(), 0);
  InputDevice* mouse = MouseDevice_Get();
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->buttonCount, 3u);
  EXPECT_EQ(mouse->axisCount, 3u);
  // The 100 passed in before the open must not be part of the sum.
  EXPECT_EQ(mouse->state.axes[0], 0);
  platform::headless::MoveMouse(5, 0, 0);
  Deliver();
  platform::headless::MoveMouse(-3, 0, 120);
  platform::headless::SetMouseButton(3, true);
  Deliver();
  // Movements add up: 5 and then -3 give 2.
  EXPECT_EQ(mouse->state.axes[0], 2);
  EXPECT_EQ(mouse->state.axes[2], 120);
  // Button bits are numbered from 1, so the platform's button index 3 sets bit 4.
  EXPECT_EQ(mouse->state.buttons[0], 1u << 4);
  platform::MouseState big{INT32_MAX, 0, 0, {}};
  MouseDevice_OnState(&big);
  // The sum stands at 2; adding INT32_MAX gives 2147483649, which wraps to -2147483647, that is
  // INT32_MIN + 1.
  EXPECT_EQ(mouse->state.axes[0], INT32_MIN + 1);
  MouseModule_Close();
}

TEST_F(InputDevicesTest, AFailedCapsQueryStopsTheThreadAndFailsTheInit) {
  testsupport::CaptureReports reports;
  // The query comes after the mouse thread has started, so the failing open has to stop that
  // thread as well as give back its hold on DirectInputModule.
  platform::InjectFault(platform::FaultKind::InputCaps, 1, 0x80070057);
  const Status s = MouseModule_Open();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Code(), 0xB00u);
  EXPECT_EQ(static_cast<const DInputStatus*>(s)->Result(), 0x80070057u);
  Status_Release(s);
  EXPECT_FALSE(DInput_MouseRuns());
  EXPECT_EQ(MouseDevice_Get(), nullptr);
  EXPECT_EQ(MouseModule.referenceCount, 0);
  EXPECT_EQ(DirectInputModule.referenceCount, 0);
}

TEST_F(InputDevicesTest, NoMouseMeansNoMouseModule) {
  testsupport::CaptureReports reports;
  platform::headless::SetInputDevices(1, 0);
  EXPECT_STATUS(MouseModule_Open(), 0xB00);
  EXPECT_EQ(MouseModule.referenceCount, 0);
  EXPECT_EQ(InputDevice_First(), nullptr);
}

TEST_F(InputDevicesTest, FocusLossReleasesTheKeysAndHoldsBackReports) {
  ASSERT_STATUS(KeyboardModule_Open(), 0);
  auto* listener = new RecordingListener(KeyboardDevice_Get());
  platform::headless::SetKey(kA, true);
  Deliver();
  App_WindowProc({platform::WindowMessageKind::KillFocus});
  // Counted after the focus loss, so it already includes the report that releases the keys.
  const size_t before = listener->states.size();
  EXPECT_EQ(listener->states.back().buttons[0], 0u);  // all keys up
  platform::headless::SetKey(kUp, true);
  Deliver();
  EXPECT_EQ(listener->states.size(), before);
  App_WindowProc({platform::WindowMessageKind::SetFocus});
  // Regaining focus gives a single report with both keys: A was never scripted up, and Up was
  // pressed while reports were held back.
  ASSERT_EQ(listener->states.size(), before + 1);
  EXPECT_TRUE(listener->states.back().IsHeld(kA));
  EXPECT_TRUE(listener->states.back().IsHeld(kUp));
  // Deleted before the module closes, while the device it detaches from still exists.
  delete listener;
  KeyboardModule_Close();
}

TEST_F(InputDevicesTest, JoystickPollsEveryTwentyMillisecondsAndReportsChanges) {
  platform::headless::HeadlessJoystick stick;
  stick.attached = true;
  stick.buttonCount = 6;
  stick.axisCount = 4;
  stick.axes[0] = 100;
  stick.buttons = 0x80000001u;  // button 32 has no bit
  platform::headless::SetJoystick(0, stick);
  // Empties the log, so that the next take shows only the calls made by this open.
  platform::headless::TakeHapticCalls();
  ASSERT_STATUS(JoystickModule_Open(), 0);
  // Force feedback is set up once, for the one joystick that answered.
  EXPECT_EQ(platform::headless::TakeHapticCalls(), std::vector<std::string>{"devices 1"});
  InputDevice* joystick = JoystickDevice_Get(0);
  ASSERT_NE(joystick, nullptr);
  EXPECT_EQ(JoystickDevice_Get(1), nullptr);
  EXPECT_EQ(joystick->buttonCount, 6u);
  EXPECT_EQ(joystick->axisCount, 4u);
  {
    // Enabling polls once; the listener hears of it only through the
    // attachment's own delivery.
    RecordingListener listener(joystick);
    // Held only while the listener is read and dropped before each clock advance, so that polls on
    // the other thread can deliver. Declared after the listener, it is also released before the
    // listener detaches at the end of the scope.
    std::unique_lock lock(ControlsMutex());
    ASSERT_EQ(listener.states.size(), 1u);
    // Scripted bit 0 is button 1 and sets bit 1, hence 2; scripted bit 31 would be button 32 and
    // leaves no trace here.
    EXPECT_EQ(listener.states[0].buttons[0], 2u);
    EXPECT_EQ(listener.states[0].axes[0], 100);
    EXPECT_EQ(listener.states[0].axes[1], 32768);
    lock.unlock();

    platform::headless::AdvanceClock(60);  // three polls, no change
    lock.lock();
    EXPECT_EQ(listener.states.size(), 1u);
    lock.unlock();

    stick.axes[1] = 65535;
    platform::headless::SetJoystick(0, stick);
    // The last poll came at 60 ms, so 19 ms more stops one short of the next at 80 ms. The single
    // millisecond after that triggers it.
    platform::headless::AdvanceClock(19);
    lock.lock();
    EXPECT_EQ(listener.states.size(), 1u);
    lock.unlock();
    platform::headless::AdvanceClock(1);
    lock.lock();
    ASSERT_EQ(listener.states.size(), 2u);
    EXPECT_EQ(listener.states[1].axes[1], 65535);
    EXPECT_NE(listener.threads[1], std::this_thread::get_id());
    lock.unlock();

    // One that stops answering reports once, keeping its axes.
    stick.attached = false;
    platform::headless::SetJoystick(0, stick);
    // Covers five polls, of which only the first changes the state and reports.
    platform::headless::AdvanceClock(100);
    lock.lock();
    ASSERT_EQ(listener.states.size(), 3u);
    // Bit 31 alone is left: the held button's bit 1 is gone, while the axes keep their last
    // values.
    EXPECT_EQ(listener.states[2].buttons[0], 0x80000000u);
    EXPECT_EQ(listener.states[2].axes[1], 65535);
  }
  // Without a listener nothing polls.
  platform::headless::AdvanceClock(100);
  JoystickModule_Close();
  EXPECT_EQ(JoystickDevice_Get(0), nullptr);
  EXPECT_EQ(InputDevice_First(), nullptr);
}

TEST_F(InputDevicesTest, TwoJoysticksOrNoneBothOpen) {
  platform::headless::HeadlessJoystick stick;
  stick.attached = true;
  platform::headless::TakeHapticCalls();
  ASSERT_STATUS(JoystickModule_Open(), 0);
  // With no joystick attached the module still opens and makes its set-up call, with a count of 0,
  // but creates no device.
  EXPECT_EQ(platform::headless::TakeHapticCalls(), std::vector<std::string>{"devices 0"});
  EXPECT_EQ(InputDevice_First(), nullptr);
  // Closed so that the next open looks for joysticks afresh and counts the two attached below.
  JoystickModule_Close();

  platform::headless::SetJoystick(0, stick);
  platform::headless::SetJoystick(1, stick);
  ASSERT_STATUS(JoystickModule_Open(), 0);
  EXPECT_EQ(platform::headless::TakeHapticCalls(), std::vector<std::string>{"devices 2"});
  ASSERT_NE(JoystickDevice_Get(1), nullptr);
  EXPECT_EQ(JoystickDevice_Get(1)->unit, 1u);
  EXPECT_EQ(JoystickDevice_Get(1)->type, 2u);
  // Creation order: unit 0 first.
  EXPECT_EQ(InputDevice_First(), JoystickDevice_Get(0));
  JoystickModule_Close();
}

TEST_F(InputDevicesTest, AJoystickWhoseTimerCannotStartKeepsNoListener) {
  platform::headless::HeadlessJoystick stick;
  stick.attached = true;
  platform::headless::SetJoystick(0, stick);
  ASSERT_STATUS(JoystickModule_Open(), 0);
  InputDevice* joystick = JoystickDevice_Get(0);
  // Armed after the module is open, so it hits the scheduling done when a listener enables the
  // joystick, not the making of the timer.
  platform::InjectFault(platform::FaultKind::TimerSchedule, 1, platform::kFail);
  // The failure leaves the listener's constructor, so there is no return value to check; Catch_Try
  // turns it into a status.
  EXPECT_STATUS(Catch_Try([&] { RecordingListener listener(joystick); }), 0x501);
  // The listener was never completed, so a pointer kept here would dangle at the next report.
  EXPECT_EQ(joystick->listener, nullptr);
  platform::ClearFaults();
  {
    // The next listener enables it as the first one.
    RecordingListener listener(joystick);
    EXPECT_EQ(joystick->listener, &listener);
  }
  JoystickModule_Close();
}

TEST_F(InputDevicesTest, AJoystickTimerThatCannotBeMadeRollsTheModuleBack) {
  platform::headless::HeadlessJoystick stick;
  stick.attached = true;
  platform::headless::SetJoystick(0, stick);
  // Opened before the fault is armed, so that the failing allocation falls within the joystick
  // module's open and not this one's.
  ASSERT_STATUS(CatchModule_Open(), 0);
  // Compared with its earlier value instead of 0, so the check holds even if something else
  // already has the timer module open.
  const int32_t timerCount = TimerModule.referenceCount;
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  // The open is left midway without returning a status, so the module counts and the nesting depth
  // have to be put back on that path too.
  EXPECT_STATUS(Catch_Try([] { Status_Release(JoystickModule_Open()); }), 0x100);
  platform::ClearFaults();
  EXPECT_EQ(JoystickModule.referenceCount, 0);
  EXPECT_EQ(TimerModule.referenceCount, timerCount);
  EXPECT_EQ(ModuleNestingDepth, 0);
  EXPECT_EQ(InputDevice_First(), nullptr);
  CatchModule_Close();
}

TEST_F(InputDevicesTest, DriveButtonsFollowMediaChanges) {
  // Without a drive device the call does nothing.
  DriveDevice_OnDeviceChange(0x8, kMediaRemoved);
  ASSERT_STATUS(RemovableDriveModule_Open(), 0);
  InputDevice* drive = DriveDevice_Get();
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(drive->type, 11u);
  EXPECT_EQ(drive->buttonCount, 26u);
  EXPECT_EQ(drive->state.buttons[0], 0u);
  {
    RecordingListener listener(drive);
    DriveDevice_OnDeviceChange(0x8, kMediaRemoved);  // D
    // Drive masks start with bit 0 for A, so 0x8 is bit 3, drive D, and maps to button 4. Removal
    // holds the button down and arrival releases it.
    EXPECT_TRUE(drive->state.IsHeld(4));
    DriveDevice_OnDeviceChange(0x8, kMediaArrived);
    EXPECT_FALSE(drive->state.IsHeld(4));
    // A scripted media message reaches it through the window procedure.
    platform::headless::PostWindowMessage({platform::WindowMessageKind::DeviceChange, kMediaRemoved, 0x18});  // D, E
    platform::WindowMessage message;
    ASSERT_TRUE(platform::PeekWindowMessage(message));
    App_WindowProc(message);
    // Mask 0x18 has bits 3 and 4 set, which become buttons 4 and 5.
    EXPECT_EQ(drive->state.buttons[0], (1u << 4) | (1u << 5));
    App_WindowProc({platform::WindowMessageKind::DeviceChange, kMediaArrived, 0x18});
    EXPECT_EQ(drive->state.buttons[0], 0u);
    // One from attaching, two from the direct calls and two from the messages: a message that
    // names two drives still gives a single report.
    EXPECT_EQ(listener.states.size(), 5u);  // the attachment's and one per event
  }
  RemovableDriveModule_Close();
  // The window procedure can still receive media messages after the module has closed and has to
  // cope with the missing device.
  App_WindowProc({platform::WindowMessageKind::DeviceChange, kMediaRemoved, 0x8});
}

TEST_F(InputDevicesTest, RepeatedOpensAndClosesLeaveNothingBehind) {
  platform::headless::HeadlessJoystick stick;
  stick.attached = true;
  platform::headless::SetJoystick(0, stick);
  for (int round = 0; round < 10; ++round) {
    ASSERT_STATUS(KeyboardModule_Open(), 0);
    ASSERT_STATUS(MouseModule_Open(), 0);
    ASSERT_STATUS(JoystickModule_Open(), 0);
    ASSERT_STATUS(RemovableDriveModule_Open(), 0);
    {
      // Both listeners end with this scope, before the modules that own their devices are closed.
      RecordingListener keys(KeyboardDevice_Get());
      RecordingListener stickListener(JoystickDevice_Get(0));
      platform::headless::SetKey(kA, round & 1);
      platform::headless::MoveMouse(1, 1, 0);
      // Leave input in flight: the shut-downs stop each feeder first.
    }
    // Closes in the reverse order of the opens; the empty device list and the stopped threads are
    // checked in every round.
    RemovableDriveModule_Close();
    JoystickModule_Close();
    MouseModule_Close();
    KeyboardModule_Close();
    EXPECT_EQ(InputDevice_First(), nullptr);
    EXPECT_FALSE(DInput_KeyboardRuns());
    EXPECT_FALSE(DInput_MouseRuns());
  }
}

}  // namespace
