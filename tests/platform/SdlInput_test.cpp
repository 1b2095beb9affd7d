// Input on the SDL backend: raw joysticks through SDL's virtual joystick
// (no display needed), and keys typed into a real window by xdotool (with a
// display and xdotool only; skipped otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "common/InputBackend.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/core/ControlMap.h"
#include "platform/Platform.h"
#include "platform/Window.h"
#include "platform/WindowShape.h"
#include "sdl/SdlBackend.h"

namespace {

TEST(SdlInput, RawJoystickAnswersAsItsUnitAndFailsWhileDetached) {
  ASSERT_TRUE(platform::sdl::AttachVirtualJoystick()) << "SDL has no virtual joystick here";
  const int16_t axes[6] = {-32768, 32767, 0, -1, 100, -100};
  platform::sdl::SetVirtualJoystick(axes, (1ull << 0) | (1ull << 2) | (1ull << 32));
  // The table is taken after the joystick is attached: it is unit 0.
  const platform::InputOps& ops = platform::sdl::InputTable();
  platform::JoystickCaps caps{};
  ASSERT_EQ(ops.joystickCaps(0, &caps), platform::kOk);
  EXPECT_EQ(caps.axes, 6u);
  EXPECT_EQ(caps.buttons, 33u);
  platform::JoystickPosition p{};
  p.size = sizeof p;
  p.flags = kJoystickQueryFlags;
  ASSERT_EQ(ops.queryJoystick(0, &p), platform::kOk);
  EXPECT_EQ(std::vector<uint32_t>({p.x, p.y, p.z, p.r, p.u, p.v}),
            (std::vector<uint32_t>{0, 65535, 32768, 32767, 32868, 32668}));
  EXPECT_EQ(p.buttons, 5u);  // button 32 has no bit
  EXPECT_EQ(ops.queryJoystick(1, &p), platform::kJoystickUnplugged);

  platform::sdl::DetachVirtualJoystick();
  platform::sdl::PumpInputEvents();
  EXPECT_EQ(ops.queryJoystick(0, &p), platform::kJoystickUnplugged);

  // Back again, it answers as unit 0.
  ASSERT_TRUE(platform::sdl::AttachVirtualJoystick());
  platform::sdl::PumpInputEvents();
  const int16_t moved[6] = {0, 0, 0, 0, 0, 32767};
  platform::sdl::SetVirtualJoystick(moved, 1ull << 1);
  ASSERT_EQ(ops.queryJoystick(0, &p), platform::kOk);
  EXPECT_EQ(p.v, 65535u);
  EXPECT_EQ(p.buttons, 2u);
  platform::sdl::DetachVirtualJoystick();
}

class KeyListener final : public DeviceListener {
 public:
  explicit KeyListener(InputDevice* target) : DeviceListener(nullptr) {
    device = target;
    target->SetListener(this);
  }
  void OnDeviceState(const DeviceState& state) override {
    last = state;
    if (std::this_thread::get_id() != mainThread) fromThread = true;
  }
  DeviceState last{};       // under ControlsMutex()
  bool fromThread = false;  // a report came from the keyboard thread
  std::thread::id mainThread = std::this_thread::get_id();
};

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Pumps the window until the listener's state passes the check, or 5 s.
template <class Check>
bool PumpUntil(KeyListener& listener, Check check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  platform::WindowMessage m;
  while (std::chrono::steady_clock::now() < deadline) {
    while (platform::PeekWindowMessage(m)) {
    }
    {
      std::lock_guard guard(ControlsMutex());
      if (check(listener.last)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SdlInput, KeysTypedIntoTheWindowArriveThroughTheKeyboardThread) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display (DISPLAY unset)";
  if (!Shell("command -v xdotool >/dev/null")) GTEST_SKIP() << "no xdotool";
  if (platform::ActiveBackend() != platform::Backend::Sdl) GTEST_SKIP() << "SDL cannot open the display";
  ASSERT_EQ(platform::CreateAppWindow("Frame", 328, 267), platform::kOk);
  const std::string title = "zoltaric-input-" + std::to_string(::getpid());
  ASSERT_EQ(platform::SetAppWindowTitle(title.c_str()), platform::kOk);
  ASSERT_EQ(KeyboardModule_Open(), nullptr);
  {
    KeyListener listener(KeyboardDevice_Get());
    const std::string window = "xdotool search --sync --name '" + title + "' windowfocus --sync ";
    // A (0x1E), the key left of 1 (0x29) and the right arrow (0xCD), held
    // together; a state read sees only what is held at that moment.
    ASSERT_TRUE(Shell(window + "keydown a keydown grave keydown Right"));
    EXPECT_TRUE(
        PumpUntil(listener, [](const DeviceState& s) { return s.IsHeld(0x1E) && s.IsHeld(0x29) && s.IsHeld(0xCD); }));
    ASSERT_TRUE(Shell(window + "keyup Right keyup grave keyup a"));
    EXPECT_TRUE(PumpUntil(listener, [](const DeviceState& s) {
      for (uint32_t w : s.buttons) {
        if (w) return false;
      }
      return true;
    }));
    std::lock_guard guard(ControlsMutex());
    EXPECT_TRUE(listener.fromThread);
  }
  KeyboardModule_Close();
  platform::DestroyAppWindow();
}

}  // namespace

// SDL's joystick start-up connects to D-Bus, whose library keeps a buffer
// until the process ends, and SDL keeps a few blocks of its own device
// lists after its joystick and video parts have both run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libSDL2-2.0.so\n"; }

int main(int argc, char** argv) {
  setenv("ZOLTARIC_PLATFORM", "sdl", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
