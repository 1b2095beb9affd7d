#include "kit/core/Controls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kit/Windows/Input/InputDevices.h"
#include "kit/core/Catch.h"
#include "kit/core/ControlMap.h"
#include "kit/core/InputDevice.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "support/TestSupport.h"

namespace {

constexpr uint8_t kUp = 0xC8, kLeftAlt = 0x38, kW = 0x11, kSpace = 0x39;

std::vector<int32_t> Calls;
void Record(uint32_t, int32_t value, uint64_t) { Calls.push_back(value); }

constexpr ControlDescriptor kPlain{nullptr, 0, 0};
constexpr ControlDescriptor kHeld{nullptr, kControlPostTimeStamp | kControlPostHeldTime, 0};
constexpr ControlDescriptor kCalled{Record, 0, 0};
constexpr ControlDescriptor kAxisFree{Record, 0, 0};
constexpr ControlDescriptor kAxisLimited{Record, 0, 20000};
constexpr ControlDescriptor kAxisOther{Record, 0, 20000};

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::headless::SetManualClock(1000);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    ASSERT_STATUS(KeyboardModule_Open(), 0);
    ASSERT_STATUS(MouseModule_Open(), 0);
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    Calls.clear();
    ControlEvents_Dispatch();
  }
  void TearDown() override {
    ControlMap_SetActive(nullptr);
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    MouseModule_Close();
    KeyboardModule_Close();
    ControlsModule_Close();
    platform::headless::ReleaseClock();
  }
  // Each event reaches the listeners through its device thread before the
  // helper returns.
  static void Key(uint8_t code, bool down) {
    platform::headless::SetKey(code, down);
    platform::headless::DeliverInput();
  }
  static void Mouse(int32_t dx, int32_t dy, int32_t dz) {
    platform::headless::MoveMouse(dx, dy, dz);
    platform::headless::DeliverInput();
  }
  static void Ms(uint64_t ms) { platform::headless::AdvanceClock(ms); }
};

TEST_F(ControlsTest, RingHoldsThirtyOneEvents) {
  ControlRef ref(&kPlain, 0);
  ControlEventStamp stamp;
  for (int i = 1; i <= 32; ++i) {
    ControlEvents_Post(&ref.Get()->value, 0, nullptr, 0, i, stamp, nullptr);
  }
  EXPECT_EQ(ControlEvents_QueuedCount(), 31u);
  ControlEvents_Dispatch();
  EXPECT_EQ(ref.GetValue(), 31);
}

TEST_F(ControlsTest, HeldTimeWithinAndAcrossFrames) {
  const ButtonBindingEntry entries[] = {{&kHeld, {{kSpace}}, {}}, {}};
  DeviceListener listener(KeyboardDevice_Get());
  ButtonBindings bindings(entries, 0, &listener, nullptr);
  ControlMap map;
  map.AddButtonBindings(&bindings);
  ControlMap_SetActive(&map);
  ControlRef ref(&kHeld, 0);

  // Frame 1: pressed at +3 ms, released at +7 ms.
  Ms(3);
  Key(kSpace, true);
  Ms(4);
  Key(kSpace, false);
  Ms(5);
  ControlEvents_Dispatch();
  EXPECT_EQ(ref.GetHeldTime(), 4000u);
  // Frame 2: pressed at +2 ms and still held at the dispatch 6 ms later.
  Ms(2);
  Key(kSpace, true);
  Ms(6);
  ControlEvents_Dispatch();
  EXPECT_EQ(ref.GetHeldTime(), 6000u);
  EXPECT_EQ(ref.GetHeldTime(), 6000u);
  // Frame 3: held throughout: the whole 10 ms between the dispatches.
  Ms(10);
  ControlEvents_Dispatch();
  EXPECT_EQ(ref.GetHeldTime(), 10000u);
}

TEST_F(ControlsTest, ReleasedControlsQueuedEventsSetNothing) {
  auto* gone = new ControlRef(&kCalled, 1);
  ControlRef kept(&kPlain, 1);
  ControlEventStamp stamp;
  ControlEvents_Post(&gone->Get()->value, 0, Record, 1, 5, stamp, nullptr);
  ControlEvents_Post(&kept.Get()->value, 0, nullptr, 1, 6, stamp, nullptr);
  delete gone;
  ControlEvents_Dispatch();
  EXPECT_EQ(Calls, std::vector<int32_t>{5});  // the callback still runs
  EXPECT_EQ(kept.GetValue(), 6);
}

TEST_F(ControlsTest, FlushDropsQueuedChangesOnly) {
  ControlRef ref(&kPlain, 0);
  ControlEventStamp stamp;
  ControlEvents_Post(&ref.Get()->value, 0, nullptr, 0, 1, stamp, nullptr);
  ControlEvents_Dispatch();
  ControlEvents_Post(&ref.Get()->value, 0, nullptr, 0, 0, stamp, nullptr);
  ControlEvents_Flush();
  ControlEvents_Dispatch();
  EXPECT_EQ(ref.GetValue(), 1);
}

TEST_F(ControlsTest, AltExcludesUpAndTwoKeysShareOneControl) {
  const ButtonBindingEntry entries[] = {
      {&kCalled, {{kUp}}, {{kLeftAlt}}},
      {&kCalled, {{kW}}, {}},
      {},
  };
  DeviceListener listener(KeyboardDevice_Get());
  ButtonBindings bindings(entries, 0, &listener, nullptr);
  ControlMap map;
  map.AddButtonBindings(&bindings);
  ControlMap_SetActive(&map);
  ControlRef ref(&kCalled, 0);

  Key(kUp, true);        // pressed
  Key(kLeftAlt, true);   // Alt releases it
  Key(kLeftAlt, false);  // and letting Alt go presses it again
  Key(kW, true);         // a second key: no event
  Key(kUp, false);       // one key still holds it
  Key(kW, false);        // the last key releases it
  ControlEvents_Dispatch();
  EXPECT_EQ(Calls, (std::vector<int32_t>{1, 0, 1, 0}));
  EXPECT_EQ(ref.GetValue(), 0);
}

TEST_F(ControlsTest, ActivatingWhileHeldPressesWithoutEvent) {
  const ButtonBindingEntry entries[] = {{&kCalled, {{kUp}}, {}}, {}};
  DeviceListener listener(KeyboardDevice_Get());
  ButtonBindings bindings(entries, 0, &listener, nullptr);
  ControlMap map;
  map.AddButtonBindings(&bindings);
  Key(kUp, true);
  ControlMap_SetActive(&map);
  ControlRef ref(&kCalled, 0);
  EXPECT_EQ(ref.GetValue(), 1);
  EXPECT_EQ(ControlEvents_QueuedCount(), 0u);
}

TEST_F(ControlsTest, OnlyTheActiveMapsBindingsApply) {
  const ButtonBindingEntry entries[] = {{&kCalled, {{kUp}}, {}}, {}};
  DeviceListener listener(KeyboardDevice_Get());
  ButtonBindings bindings(entries, 0, &listener, nullptr);
  ControlMap map, other;
  map.AddButtonBindings(&bindings);
  ControlMap_SetActive(&other);
  Key(kUp, true);
  EXPECT_EQ(ControlEvents_QueuedCount(), 0u);
}

TEST_F(ControlsTest, FocusLossReleasesTheKeyboard) {
  const ButtonBindingEntry entries[] = {{&kCalled, {{kUp}}, {}}, {}};
  DeviceListener listener(KeyboardDevice_Get());
  ButtonBindings bindings(entries, 0, &listener, nullptr);
  ControlMap map;
  map.AddButtonBindings(&bindings);
  ControlMap_SetActive(&map);
  Key(kUp, true);
  Keyboard_Suspend();  // what was held is let go
  Key(kW, true);       // ignored while released
  Key(kUp, true);
  Keyboard_Resume();
  Key(kUp, true);
  ControlEvents_Dispatch();
  EXPECT_EQ(Calls, (std::vector<int32_t>{1, 0, 1}));
}

TEST(ControlMapScaleTest, ScaledValues) {
  struct Case {
    int32_t x;
    AxisParams p;
    int32_t expected;
  };
  const Case cases[] = {
      {100, {0, 0x40000000, 2}, 100},  // the default leaves a value alone
      {100, {0, 0x40000000, -4}, -200},
      {-7, {7, 0x40000000, 2}, 0},
      {0x40000000, {0, 0x40000000, 4}, 0},  // (x + o) * m wraps in 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(ControlMap_ScaleValue(c.x, c.p), c.expected) << c.x;
}

TEST_F(ControlsTest, RelativeAxisAddsChanges) {
  // Mouse x through the default listener parameters, entry scale 1.
  const AxisBindingEntry entries[] = {{&kAxisFree, 0, kAxisRelative, 0, 0x40000000, 2}, {}};
  DeviceListener listener(MouseDevice_Get());
  AxisBindings bindings(entries, 0, &listener);
  ControlMap map;
  map.AddAxisBindings(&bindings);
  ControlMap_SetActive(&map);
  const int32_t start = MouseDevice_Get()->state.axes[0];
  Mouse(10 - start, 0, 0);  // computes 10
  Mouse(5, 0, 0);           // 15
  Mouse(-3, 0, 0);          // 12
  ControlEvents_Dispatch();
  EXPECT_EQ(Calls, (std::vector<int32_t>{10, 15, 12}));
}

TEST_F(ControlsTest, RepeatControlPostsAtMostOncePerPeriod) {
  const AxisBindingEntry entries[] = {{&kAxisLimited, 1, 0, 0, 0x40000000, 2}, {}};
  DeviceListener listener(MouseDevice_Get());
  AxisBindings bindings(entries, 0, &listener);
  ControlMap map;
  map.AddAxisBindings(&bindings);
  ControlMap_SetActive(&map);
  const int32_t start = MouseDevice_Get()->state.axes[1];
  Mouse(0, 1 - start, 0);  // posted at once
  Mouse(0, 1, 0);
  Mouse(0, 1, 0);  // only the last waits
  EXPECT_EQ(ControlEvents_QueuedCount(), 1u);
  Ms(20);
  ControlEvents_Dispatch();
  EXPECT_EQ(Calls, (std::vector<int32_t>{1, 3}));
  RepeatControlRef ref(&kAxisLimited, 0);
  EXPECT_EQ(ref.GetValue(), 3);
}

TEST_F(ControlsTest, AFailedTimerLeavesNoRepeatControlBehind) {
  // Control and timer of the first entry, then the second entry's control;
  // its timer cannot be made.
  const AxisBindingEntry entries[] = {
      {&kAxisLimited, 0, 0, 0, 0x40000000, 2}, {&kAxisOther, 1, 0, 0, 0x40000000, 2}, {}};
  DeviceListener listener(MouseDevice_Get());
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 4, platform::kFail);
  EXPECT_STATUS(Catch_Try([&] { AxisBindings bindings(entries, 0, &listener); }), 0x100);
  platform::ClearFaults();
  // Nothing holds the first entry's control any more: a new handle makes a
  // fresh one.
  RepeatControlRef ref(&kAxisLimited, 0);
  ASSERT_FALSE(ref.IsNull());
  EXPECT_EQ(ref.Get()->referenceCount, 1u);
}

TEST_F(ControlsTest, AFailedAddLeavesTheMapsListsUsable) {
  const ButtonBindingEntry entries[] = {{&kCalled, {{kUp}}, {}}, {}};
  const AxisBindingEntry axisEntries[] = {{&kAxisFree, 0, 0, 0, 0x40000000, 2}, {}};
  DeviceListener keys(KeyboardDevice_Get());
  DeviceListener mouse(MouseDevice_Get());
  ControlMap map;
  ButtonBindings* buttons[5];
  AxisBindings* axes[5];
  for (int i = 0; i < 5; ++i) {
    buttons[i] = new ButtonBindings(entries, 2, &keys, nullptr);
    axes[i] = new AxisBindings(axisEntries, 3, &mouse);
  }
  for (int i = 0; i < 4; ++i) {
    map.AddButtonBindings(buttons[i]);
    map.AddAxisBindings(axes[i]);
  }
  // The fifth set of each kind needs a larger list, and that fails.
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(Catch_Try([&] { map.AddButtonBindings(buttons[4]); }), 0x100);
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(Catch_Try([&] { map.AddAxisBindings(axes[4]); }), 0x100);
  platform::ClearFaults();
  // The four sets already listed still take reports: one press of the shared
  // button control, and one event from each axis set.
  ControlMap_SetActive(&map);
  Key(kUp, true);
  EXPECT_EQ(ControlEvents_QueuedCount(), 1u);
  Mouse(7, 0, 0);
  EXPECT_EQ(ControlEvents_QueuedCount(), 5u);
  ControlMap_SetActive(nullptr);
  for (int i = 0; i < 5; ++i) {
    delete buttons[i];
    delete axes[i];
  }
}

class PlainDevice final : public InputDevice {
 public:
  PlainDevice() : InputDevice(5, 32, 0, 0) {}
};

TEST_F(ControlsTest, ListenersAndDevicesPartInEitherOrder) {
  // A listener that was replaced leaves its successor attached.
  InputDevice* keyboard = KeyboardDevice_Get();
  auto* first = new DeviceListener(keyboard);
  DeviceListener second(keyboard);
  delete first;
  EXPECT_EQ(keyboard->listener, &second);

  // A device that goes first leaves its listener with no device.
  auto* device = new PlainDevice;
  DeviceListener orphan(device);
  delete device;
  EXPECT_EQ(orphan.device, nullptr);
}

// Device reports on their own thread while the main thread makes, activates
// and drops binding sets and maps: the reports must never see freed sets.
TEST_F(ControlsTest, ReportsFromAnotherThreadWhileBindingsComeAndGo) {
  std::atomic<bool> stop{false};
  std::thread feeder([&] {
    for (int i = 0; !stop.load(); ++i) {
      Key(kUp, (i & 1) != 0);
      Mouse(1, 0, 0);
    }
  });
  const ButtonBindingEntry buttons[] = {{&kCalled, {{kUp}}, {}}, {}};
  const AxisBindingEntry axes[] = {{&kAxisLimited, 0, 0, 0, 0x40000000, 2}, {}};
  for (int round = 0; round < 200; ++round) {
    DeviceListener keys(KeyboardDevice_Get());
    DeviceListener mouse(MouseDevice_Get());
    auto* b = new ButtonBindings(buttons, 0, &keys, nullptr);
    auto* a = new AxisBindings(axes, 0, &mouse);
    auto* map = new ControlMap;
    map->AddButtonBindings(b);
    map->AddAxisBindings(a);
    ControlMap_SetActive(map);
    ControlEvents_Dispatch();
    delete b;
    delete a;
    delete map;
  }
  stop.store(true);
  feeder.join();
  ControlEvents_Flush();
}

}  // namespace
