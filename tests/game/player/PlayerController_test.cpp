// The player's frame: the object it drives, the control record it fills
// from its keys' held times (bound through the controls page's tables),
// the menu and the button lockout, and its overlay keeping the view's
// placement.
#include "game/player/PlayerController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/frontend/ControlsPage.h"
#include "kit/Windows/Input/InputDevices.h"
#include "kit/core/ControlMap.h"
#include "platform/Headless.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

constexpr uint8_t kLeft = 0xCB, kRight = 0xCD, kUp = 0xC8, kDown = 0xD0, kSpace = 0x39, kZ = 0x2C, kX = 0x2D;

// Notes the record its controlled update was handed.
class Driven : public DynamicObject {
 public:
  void Update(uint32_t dt) override { log.push_back("update " + std::to_string(dt)); }
  void UpdateControlled(uint32_t dt, const void* control) override {
    log.push_back("controlled " + std::to_string(dt));
    seen = *static_cast<const ControlRecord*>(control);
  }
  std::vector<std::string> log;
  ControlRecord seen{};
};

class PlayerControllerTest : public objecttest::ObjectTest {
 protected:
  void SetUp() override {
    platform::headless::SetManualClock(1000);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    ASSERT_STATUS(KeyboardModule_Open(), 0);
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    listener = std::make_unique<DeviceListener>(KeyboardDevice_Get());
    // The player's keyboard table as the level screen binds it.
    bindings = std::make_unique<ButtonBindings>(PlayerKeyBindings.data(), kPlayerControlOwner, listener.get(), nullptr);
    map.AddButtonBindings(bindings.get());
    ControlMap_SetActive(&map);
    player = new PlayerController(&Objects());
    ControlEvents_Dispatch();
  }
  void TearDown() override {
    delete player;
    ControlMap_SetActive(nullptr);
    bindings.reset();
    listener.reset();
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    KeyboardModule_Close();
    ControlsModule_Close();
    platform::headless::ReleaseClock();
  }
  static void Key(uint8_t code, bool down) {
    platform::headless::SetKey(code, down);
    platform::headless::DeliverInput();
  }
  // One frame of 25 ms: the keys go down at its start and each comes up
  // after its milliseconds (held on past the frame when longer).
  void Frame(std::vector<std::pair<uint8_t, uint64_t>> keys) {
    for (const auto& [code, ms] : keys) Key(code, true);
    uint64_t now = 0;
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [code, ms] : keys) {
      if (ms >= 25) break;
      platform::headless::AdvanceClock(ms - now);
      now = ms;
      Key(code, false);
    }
    platform::headless::AdvanceClock(25 - now);
    ControlEvents_Dispatch();
  }

  std::unique_ptr<DeviceListener> listener;
  std::unique_ptr<ButtonBindings> bindings;
  ControlMap map;
  PlayerController* player = nullptr;
};

TEST_F(PlayerControllerTest, TheRecordTakesEachKeysHeldTimeOfTheFrameUpToTheBudget) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint64_t>> keys;
    uint8_t cameraView;
    int32_t holdOff;
    int32_t steer, thrust, lift, a, b;
    uint8_t lifting;
    int32_t holdOffAfter;
  };
  // The step is 20 ms; the frame's dispatches are 25 ms apart.
  const Case cases[] = {
      {"left for 3 ms", {{kLeft, 3}}, 0, 0, 3000, 0, 0, 0, 0, 0, 0},
      {"right past the step", {{kRight, 40}}, 0, 0, -20000, 0, 0, 0, 0, 0, 0},
      {"both ways", {{kLeft, 12}, {kRight, 5}}, 0, 0, 7000, 0, 0, 0, 0, 0, 0},
      {"down and up", {{kDown, 10}, {kUp, 4}}, 0, 0, 0, 6000, 0, 0, 0, 0, 0},
      {"lift and buttons", {{kSpace, 5}, {kZ, 7}, {kX, 30}}, 0, 0, 0, 0, 5000, 7000, 20000, 1, 0},
      {"the camera view's quarter step", {{kLeft, 8}, {kZ, 30}}, 1, 0, 5000, 0, 0, 5000, 0, 0, 0},
      {"buttons held off", {{kSpace, 5}, {kZ, 7}, {kX, 9}}, 0, 500000, 0, 0, 5000, 0, 0, 0, 480000},
      {"a lockout the step ends", {{kZ, 7}}, 0, 20000, 0, 0, 0, 7000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world->cameraViewFlag = c.cameraView;
    player->inputHoldOff = c.holdOff;
    player->controlRecord.resetRequest = 1;
    Frame(c.keys);
    player->ReadControls(20000, nullptr);
    const ControlRecord& r = player->controlRecord;
    EXPECT_EQ(r.steer, c.steer);
    EXPECT_EQ(r.thrust, c.thrust);
    EXPECT_EQ(r.lift, c.lift);
    EXPECT_EQ(r.buttonA, c.a);
    EXPECT_EQ(r.buttonB, c.b);
    EXPECT_EQ(r.lifting, c.lifting);
    EXPECT_EQ(r.menuOpen, 0);
    EXPECT_EQ(r.analogue, 0);
    EXPECT_EQ(r.resetRequest, 0);  // outside sessions every frame
    EXPECT_EQ(player->inputHoldOff, c.holdOffAfter);
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    ControlEvents_Dispatch();
  }
}

TEST_F(PlayerControllerTest, WithTheMenuOpenTheObjectGetsNoSteeringLiftOrButtons) {
  auto* car = new Driven;
  car->lifeState = 3;
  player->vehicle = car->handle;
  player->panels.menuOpen = 1;
  Frame({{kLeft, 30}, {kSpace, 30}, {kZ, 30}});
  player->ReadControls(20000, car);
  ASSERT_EQ(car->log, std::vector<std::string>{"controlled 20000"});
  EXPECT_EQ(car->seen.menuOpen, 1);
  EXPECT_EQ(car->seen.steer, 0);
  EXPECT_EQ(car->seen.lift, 0);
  EXPECT_EQ(car->seen.buttonA, 0);
  // Closed again, the same keys steer; a dead object is only updated.
  player->panels.menuOpen = 0;
  Frame({{kLeft, 30}});
  player->ReadControls(20000, car);
  EXPECT_EQ(car->seen.menuOpen, 0);
  EXPECT_EQ(car->seen.steer, 20000);
  car->lifeState = 2;
  car->log.clear();
  player->ReadControls(20000, car);
  EXPECT_EQ(car->log, std::vector<std::string>{"update 20000"});
}

TEST_F(PlayerControllerTest, TheDrivenObjectIsTheControlledOneWhileItLastsAndIsMarked) {
  auto* car = new Driven;
  auto* guided = new Driven;
  player->vehicle = car->handle;
  player->controlled = guided->handle;
  guided->dirtyMask = 0;
  EXPECT_EQ(player->PrepareFrame(20000), guided);
  EXPECT_TRUE(guided->flags & kFlagPlayerDriven);
  EXPECT_NE(guided->dirtyMask, 0u);  // its network flags changed
  guided->dirtyMask = 0;
  player->PrepareFrame(20000);
  EXPECT_EQ(guided->dirtyMask, 0u);  // already marked: nothing to send
  guided->Kill();
  Objects().PurgeDying();
  EXPECT_EQ(player->PrepareFrame(20000), car);
  EXPECT_TRUE(car->flags & kFlagPlayerDriven);
  car->Kill();
  Objects().PurgeDying();
  EXPECT_EQ(player->PrepareFrame(20000), nullptr);
}

}  // namespace
