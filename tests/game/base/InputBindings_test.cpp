/*
 * Checks how binding sets, device listeners and devices fit together. Building a set from a table
 * creates or reuses one listener per device type, and sets share it; attaching the set to a
 * control map and making that map active brings its devices into the idle counts. Listeners are
 * global and refer to their devices, so the tests release the sets and destroy the listeners while
 * the fake devices still exist. The last tests cover the inset view template and the world opening
 * and closing these modules itself.
 */
#include "game/base/InputBindings.h"

#include <gtest/gtest.h>

#include "game/base/DrawContext.h"
#include "game/world/World.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/core/InputDevice.h"
#include "support/TestSupport.h"

namespace {

// A device without hardware: a test writes its state directly, then calls Report, which holds the
// controls mutex around ReportLocked.
class FakeDevice final : public InputDevice {
 public:
  FakeDevice(uint32_t type, uint32_t axes, uint32_t unit) : InputDevice(type, 32, axes, unit) {}
  void Report() {
    std::lock_guard guard(ControlsMutex());
    ReportLocked();
  }
};

// The mouse is opened before the bindings because the default set only listens to devices that
// exist when it is built. TearDown closes in the reverse order and puts back the sensitivity, a
// global that would otherwise carry over into later tests.
class InputBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_STATUS(MouseModule_Open(), 0);
    ASSERT_STATUS(InputBindingsModule_Open(), 0);
  }
  void TearDown() override {
    InputBindings_DestroyListeners();
    InputBindingsModule_Close();
    MouseModule_Close();
    InputBindings_SetSensitivity(0x40000000);
  }
};

constinit const ControlDescriptor JoyAxis{nullptr, 0, 0};
// The binding tables hold bare pointers without a length, so the empty second entry ends the list.
constinit const AxisBindingEntry JoyAxes[2] = {{&JoyAxis, 0, 0, 0, 0x40000000, 1}, {}};
constinit const ControlDescriptor JoyFire{nullptr, 0, 0};
constinit const ButtonBindingEntry JoyButtons[2] = {{&JoyFire, {{1, 0, 0, 0}, {0}}, {{0}, {0}}}, {}};

TEST_F(InputBindingsTest, TheDefaultSetWatchesTheMouseOnly) {
  EXPECT_NE(InputBindings_GetDevice(kInputMouse), nullptr);
  EXPECT_EQ(InputBindings_GetDevice(kInputKeyboard), nullptr);
  EXPECT_NE(DefaultBindingSet.buttons[kInputMouse], nullptr);
  int sets = 0;
  for (auto* b : DefaultBindingSet.buttons) sets += b != nullptr;
  for (auto* a : DefaultBindingSet.axes) sets += a != nullptr;
  // The sum runs over buttons and axes together, so 1 means the mouse's buttons and no axes at
  // all.
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(InputBindings_CountIdle(), 1);
  EXPECT_EQ(InputBindings_CountIdleMain(), 1);
}

TEST_F(InputBindingsTest, ADeviceThatCannotBeReadIsNotIdle) {
  FakeDevice pad(8, 2, 0);
  BindingSet set;
  InputBindings_Build(&set, DefaultBindingTable, 0);
  ControlMap map;
  InputBindings_Attach(&map, set);
  ControlMap_SetActive(&map);
  EXPECT_EQ(InputBindings_CountIdle(), 2);
  EXPECT_EQ(InputBindings_CountIdleMain(), 2);

  // A held button takes the pad out of the idle count, 2 to 1, once the state is reported and
  // dispatched; letting go brings it back.
  pad.state.buttons[0] = 1u << 31;
  pad.Report();
  ControlEvents_Dispatch();
  EXPECT_EQ(InputBindings_CountIdle(), 1);
  EXPECT_EQ(InputBindings_CountIdleMain(), 1);

  pad.state.buttons[0] = 0;
  pad.Report();
  ControlEvents_Dispatch();
  EXPECT_EQ(InputBindings_CountIdle(), 2);
  // The map and the set are locals, so the map must stop being active before they go.
  ControlMap_SetActive(nullptr);
  InputBindings_Release(&set);
  // TearDown would do this too, but only after the pad is destroyed.
  InputBindings_DestroyListeners();
}

TEST_F(InputBindingsTest, OneListenerServesEverySetAndTheSecondUnitGetsNone) {
  // Unit 1 is constructed first, so the listener must choose unit 0 by its number and not by order
  // of creation.
  FakeDevice second(kInputJoystick, 4, 1);
  FakeDevice first(kInputJoystick, 4, 0);
  // Tables are indexed by device type; the third place is the joystick's.
  const BindingTable table{{nullptr, nullptr, JoyButtons}, {nullptr, nullptr, JoyAxes}};
  BindingSet a;
  BindingSet b;
  InputBindings_Build(&a, table, 0x1001);
  DeviceListener* listener = InputBindings_GetDevice(kInputJoystick);
  InputBindings_Build(&b, table, 0x1002);
  ASSERT_NE(listener, nullptr);
  EXPECT_EQ(InputBindings_GetDevice(kInputJoystick), listener);
  EXPECT_EQ(listener->device, &first);
  EXPECT_EQ(second.listener, nullptr);
  // Each set has its own bindings, yet both point at the one listener.
  EXPECT_NE(a.buttons[kInputJoystick], b.buttons[kInputJoystick]);
  EXPECT_EQ(a.axes[kInputJoystick]->listener, listener);
  EXPECT_EQ(b.axes[kInputJoystick]->listener, listener);
  InputBindings_Release(&a);
  InputBindings_Release(&b);
  InputBindings_DestroyListeners();
  EXPECT_EQ(first.listener, nullptr);
}

TEST_F(InputBindingsTest, SensitivityReachesEveryAxisOfEveryListener) {
  FakeDevice stick(kInputJoystick, 3, 0);
  FakeDevice pad(8, 2, 0);
  const BindingTable table{{}, {nullptr, nullptr, JoyAxes, nullptr, nullptr, nullptr, nullptr, nullptr, JoyAxes}};
  BindingSet set;
  InputBindings_Build(&set, table, 0x1001);
  // 15 << 27 with the low 27 bits set is 0x7FFFFFFF, the largest scale an int32_t holds.
  const int32_t scale = static_cast<int32_t>((15u << 27) | 0x7FFFFFFu);
  InputBindings_SetSensitivity(scale);
  struct Case {
    uint32_t type;
    uint32_t axes;
    int32_t offset;
  };
  // The offset depends on the device type, while scale and multiplier are the same for both.
  for (const Case& c : {Case{kInputJoystick, 3, -32768}, Case{8, 2, -128}}) {
    DeviceListener* listener = InputBindings_GetDevice(c.type);
    ASSERT_NE(listener, nullptr);
    for (uint32_t i = 0; i < c.axes; ++i) {
      EXPECT_EQ(listener->axisParams[i].offset, c.offset) << c.type;
      EXPECT_EQ(listener->axisParams[i].scale, scale) << c.type;
      EXPECT_EQ(listener->axisParams[i].multiplier, 2) << c.type;
    }
  }
  // At the starting scale a joystick's 0 to 65535 reads -32768 to 32767.
  InputBindings_SetSensitivity(0x40000000);
  // Here scaling comes down to adding the offset: 65535 - 32768 = 32767.
  const AxisParams& p = InputBindings_GetDevice(kInputJoystick)->axisParams[0];
  EXPECT_EQ(ControlMap_ScaleValue(0, p), -32768);
  EXPECT_EQ(ControlMap_ScaleValue(32768, p), 0);
  EXPECT_EQ(ControlMap_ScaleValue(65535, p), 32767);
  InputBindings_Release(&set);
  InputBindings_DestroyListeners();
}

TEST_F(InputBindingsTest, ClosingTheWorldDestroysTheListeners) {
  FakeDevice pad(8, 2, 0);
  const BindingTable table{{}, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, JoyAxes}};
  BindingSet set;
  InputBindings_Build(&set, table, 0x1001);
  ASSERT_EQ(pad.listener, InputBindings_GetDevice(8));
  ASSERT_NE(pad.listener, nullptr);
  InputBindings_Release(&set);
  ASSERT_STATUS(WorldModule_Open(), 0);
  WorldModule_Close();
  EXPECT_EQ(pad.listener, nullptr);
  // The loop includes the mouse, whose listener goes too although the fixture still has both
  // modules open.
  for (uint32_t t = 0; t < kInputDeviceTypes; ++t) EXPECT_EQ(InputBindings_GetDevice(t), nullptr) << t;
}

TEST_F(InputBindingsTest, TheInsetViewTemplateIsCompleted) {
  // The fixture opens just the mouse and the bindings, so these values must be in place without
  // the world.
  EXPECT_EQ(InsetViewTemplate.projection, &DefaultProjectionOps);
  EXPECT_EQ(InsetViewTemplate.fogStart, 0x100000);
  EXPECT_EQ(InsetViewTemplate.fogEnd, 0x100000);
  EXPECT_EQ(InsetViewTemplate.camera.matrix.row[1].y, 1.0f);
}

}  // namespace

namespace {

// The world opens the mouse before the bindings, so the default set sees it.
TEST(WorldInputTest, TheWorldOpensTheMouseBeforeTheBindings) {
  // No fixture here: the world has to open both modules, in the right order.
  ASSERT_STATUS(WorldModule_Open(), 0);
  EXPECT_NE(InputBindings_GetDevice(kInputMouse), nullptr);
  EXPECT_EQ(InputBindings_CountIdle(), 1);
  WorldModule_Close();
  // Zero shows that the world gave back its own reference to the mouse.
  EXPECT_EQ(MouseModule.referenceCount, 0);
  // Opened again, the bindings listen anew: nothing of the freed listeners.
  ASSERT_STATUS(WorldModule_Open(), 0);
  EXPECT_NE(InputBindings_GetDevice(kInputMouse), nullptr);
  EXPECT_EQ(InputBindings_CountIdle(), 1);
  WorldModule_Close();
}

}  // namespace
