// The player's frame: the object it drives, the control record it fills
// from its keys' held times (bound through the controls page's tables),
// the menu and the button lockout, and its overlay keeping the view's
// placement.
#include "game/player/PlayerController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

// The four arrow codes have bit 0x80 set and the other three do not: 0xCB is 0x4B with that bit.
constexpr uint8_t kLeft = 0xCB, kRight = 0xCD, kUp = 0xC8, kDown = 0xD0, kSpace = 0x39, kZ = 0x2C, kX = 0x2D;

// Notes the record its controlled update was handed.
class Driven : public DynamicObject {
 public:
  // The two updates log under different words, so a test can tell which one the player chose and
  // with what step.
  void Update(uint32_t dt) override { log.push_back("update " + std::to_string(dt)); }
  void UpdateControlled(uint32_t dt, const void* control) override {
    log.push_back("controlled " + std::to_string(dt));
    // Copied by value, because the player goes on changing its own record after the call.
    seen = *static_cast<const ControlRecord*>(control);
  }
  std::vector<std::string> log;
  ControlRecord seen{};
};

class PlayerControllerTest : public objecttest::ObjectTest {
 protected:
  // Order matters: the modules open before the listener on the keyboard, the bindings take the
  // listener, and the map is active before the player exists. The manual clock comes first, so
  // that key times are exact from the start.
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
    // Held times are measured from one dispatch to the next, so this one marks the start of the
    // first frame.
    ControlEvents_Dispatch();
  }
  // Undoes SetUp backwards. The map holds a bare pointer to the bindings and they hold one to the
  // listener, so the map is deactivated first, then the bindings go, then the listener. The keys
  // come up while the keyboard module is still open.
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
    // Delivered at once, so the key change belongs to the manual clock's present time and not to a
    // later one.
    platform::headless::DeliverInput();
  }
  // One frame of 25 ms: the keys go down at its start and each comes up
  // after its milliseconds (held on past the frame when longer).
  void Frame(std::vector<std::pair<uint8_t, uint64_t>> keys) {
    for (const auto& [code, ms] : keys) Key(code, true);
    uint64_t now = 0;
    // Sorted by release time so that the clock moves only forward: ms - now is unsigned and would
    // wrap on a step back. For left 12 and right 5, right comes up at 5, left 7 ms later, and 13
    // ms remain.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [code, ms] : keys) {
      // This key and those sorted after it outlast the frame. They stay down when Frame returns,
      // and the caller has to release them.
      if (ms >= 25) break;
      platform::headless::AdvanceClock(ms - now);
      now = ms;
      Key(code, false);
    }
    // Fills the frame up to 25 ms, whatever the releases used, and the dispatch then closes it.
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
    // Key code and the milliseconds it is held.
    std::vector<std::pair<uint8_t, uint64_t>> keys;
    uint8_t cameraView;
    int32_t holdOff;
    // Expected values in microseconds. Opposite keys subtract: left 12 ms less right 5 ms steers
    // 7000, and down 10 ms less up 4 ms thrusts 6000. Each key counts for at most the 20000 step,
    // or for 5000 in the camera view, where left held 8 ms gives 5000.
    int32_t steer, thrust, lift, a, b;
    uint8_t lifting;
    // The step comes off the lockout before the buttons are read. From 500000 it leaves 480000 and
    // both buttons read 0, while lift still counts; from 20000 it leaves 0 and button A gets its
    // 7000 in that same step.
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
    // Set beforehand, so that the zero expected below can only come from ReadControls clearing it.
    player->controlRecord.resetRequest = 1;
    Frame(c.keys);
    // Without an object the record is still filled; there is just nothing to hand it to.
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
    // Keys held past the frame, such as right for 40 ms, would otherwise run on into the next
    // case. The dispatch takes in the releases and starts a new interval.
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    ControlEvents_Dispatch();
  }
}

TEST_F(PlayerControllerTest, WithTheMenuOpenTheObjectGetsNoSteeringLiftOrButtons) {
  auto* car = new Driven;
  // In life state 3 the object gets the controlled update; in state 2, further down, it gets the
  // plain one.
  car->lifeState = 3;
  player->vehicle = car->handle;
  player->panels.menuOpen = 1;
  // All three keys outlast the frame, so with the menu closed each would have counted for a full
  // step.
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
  // Cleared so that the log holds this last call alone: one plain update and no controlled one.
  car->log.clear();
  player->ReadControls(20000, car);
  EXPECT_EQ(car->log, std::vector<std::string>{"update 20000"});
}

TEST_F(PlayerControllerTest, TheDrivenObjectIsTheControlledOneWhileItLastsAndIsMarked) {
  auto* car = new Driven;
  auto* guided = new Driven;
  player->vehicle = car->handle;
  player->controlled = guided->handle;
  // Zeroed so that a bit found after PrepareFrame must come from the marking.
  guided->dirtyMask = 0;
  EXPECT_EQ(player->PrepareFrame(20000), guided);
  EXPECT_TRUE(guided->flags & kFlagPlayerDriven);
  EXPECT_NE(guided->dirtyMask, 0u);  // its network flags changed
  guided->dirtyMask = 0;
  player->PrepareFrame(20000);
  EXPECT_EQ(guided->dirtyMask, 0u);  // already marked: nothing to send
  // The player knows its objects by handle. Once the killed one is purged its handle finds
  // nothing, and PrepareFrame falls back from the controlled object to the vehicle, then to null.
  guided->Kill();
  Objects().PurgeDying();
  EXPECT_EQ(player->PrepareFrame(20000), car);
  EXPECT_TRUE(car->flags & kFlagPlayerDriven);
  car->Kill();
  Objects().PurgeDying();
  EXPECT_EQ(player->PrepareFrame(20000), nullptr);
}

// Each name of the controls page, on its default key (the two names that
// only joystick buttons take on keys of their own), sets its field of the
// record or its effect in the level.
TEST_F(PlayerControllerTest, EveryNamesKeySetsItsFieldOrEffect) {
  constexpr uint8_t kF9 = 0x43, kF10 = 0x44;
  const auto control = [](const char* name) {
    // The table ends at an entry with a null name.
    for (const ControlName* n = ControlNames; n->name; ++n)
      if (std::strcmp(n->name, name) == 0) return n->control;
    // The cast gives both returns the same type, which the lambda's deduced return type needs.
    return static_cast<const ControlDescriptor*>(nullptr);
  };
  // The bindings are given no length, so the empty third entry ends the table.
  const ButtonBindingEntry extra[3] = {
      {control("CPU Back"), {{kF9, 0, 0, 0}, {}}, {}}, {control("CargoRotR"), {{kF10, 0, 0, 0}, {}}, {}}, {}};
  ButtonBindings joystickOnly(extra, kPlayerControlOwner, listener.get(), nullptr);
  ControlMap withExtra;
  withExtra.AddButtonBindings(bindings.get());
  withExtra.AddButtonBindings(&joystickOnly);
  ControlMap_SetActive(&withExtra);
  // The two added keys are looked up first, then the page's default keys. An unknown name gives 0,
  // which the loop's assertion catches.
  const auto keyOf = [&](const char* name) -> uint8_t {
    if (std::strcmp(name, "CPU Back") == 0) return kF9;
    if (std::strcmp(name, "CargoRotR") == 0) return kF10;
    for (const ControlsRow& row : ControlsRows)
      if (std::strcmp(row.name, name) == 0) return row.defaultKey;
    return 0;
  };
  // A reference, so the checks below read the live record at the time they run.
  const ControlRecord& r = player->controlRecord;
  struct Case {
    const char* name;
    bool menuOpen;  // the options menu is open first
    std::function<bool()> pressed, released;
  };
  // For names where nothing is checked when the key comes up.
  const auto none = [] { return true; };
  // Some fields hold both a step and a direct choice: primarySelect is 1 or -1 for next and
  // previous and 2 to 8 for a named weapon; vehicleForm is 1 to 5 for a named form and -1 for
  // Mode. Fast Turn and the two rings last while the key is down, so their release is checked too.
  const Case cases[] = {
      {"Mode", false, [&] { return r.vehicleForm == -1; }, none},
      {"Buggy", false, [&] { return r.vehicleForm == 1; }, none},
      {"Truck", false, [&] { return r.vehicleForm == 2; }, none},
      {"Hovercraft", false, [&] { return r.vehicleForm == 3; }, none},
      {"Helijet", false, [&] { return r.vehicleForm == 4; }, none},
      {"Skimmer", false, [&] { return r.vehicleForm == 5; }, none},
      {"Beam Up", false, [&] { return r.flag1 == 1; }, none},
      {"Beam Down", false, [&] { return r.flag2 == 1; }, none},
      {"CargoRotR", false, [&] { return r.cycleStep == 1; }, none},
      {"CargoRotL", false, [&] { return r.cycleStep == -1; }, none},
      {"Next Gun", false, [&] { return r.primarySelect == 1; }, none},
      {"Prev Gun", false, [&] { return r.primarySelect == -1; }, none},
      {"Next Grenade", false, [&] { return r.secondarySelect == 1; }, none},
      {"Prev Grenade", false, [&] { return r.secondarySelect == -1; }, none},
      {"Fast Turn", false, [&] { return r.hold == 2; }, [&] { return r.hold == 0; }},
      {"Lights", false, [&] { return r.flag3 == 1; }, none},
      {"Zoom", false, [&] { return r.flag4 == 1; }, none},
      {"Weapon Ring", false, [&] { return r.held1 == 1; }, [&] { return r.held1 == 0; }},
      {"Grenade Ring", false, [&] { return r.held2 == 1; }, [&] { return r.held2 == 0; }},
      {"CPU Access", false, [&] { return player->MenuIsOpen() && player->inputHoldOff == 500000; }, none},
      {"CPU Up", true, [&] { return player->heldMenuKeys == kMenuKeyUp && player->inputHoldOff == 500000; },
       [&] { return player->heldMenuKeys == 0; }},
      {"CPU Down", true, [&] { return player->heldMenuKeys == kMenuKeyDown; },
       [&] { return player->heldMenuKeys == 0; }},
      {"CPU Left", true, [&] { return player->heldMenuKeys == kMenuKeyLeft; },
       [&] { return player->heldMenuKeys == 0; }},
      {"CPU Right", true, [&] { return player->heldMenuKeys == kMenuKeyRight; },
       [&] { return player->heldMenuKeys == 0; }},
      // Select acts at once and never repeats: the options menu's first
      // entry (the map) closes the menu.
      {"CPU Select", true, [&] { return player->heldMenuKeys == 0 && !player->MenuIsOpen(); }, none},
      {"CPU Back", true, [&] { return !player->MenuIsOpen() && player->inputHoldOff == 500000; }, none},
      {"Cannons", false, [&] { return r.primarySelect == 2; }, none},
      {"Plasmas", false, [&] { return r.primarySelect == 3; }, none},
      {"Lasers", false, [&] { return r.primarySelect == 4; }, none},
      {"Flamethrower", false, [&] { return r.primarySelect == 5; }, none},
      {"Rockets", false, [&] { return r.primarySelect == 6; }, none},
      {"Missiles", false, [&] { return r.primarySelect == 7; }, none},
      {"Detonator", false, [&] { return r.primarySelect == 8; }, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from nothing, so that a value left by the one before cannot pass for this
    // key's effect.
    player->ClearControlRecord();
    player->heldMenuKeys = 0;
    player->inputHoldOff = 0;
    player->panels.CloseAll();
    if (c.menuOpen) player->TogglePauseMenu();
    ASSERT_EQ(player->MenuIsOpen(), c.menuOpen);
    const uint8_t key = keyOf(c.name);
    ASSERT_NE(key, 0);
    Key(key, true);
    ControlEvents_Dispatch();
    // Checked straight after the dispatch, with no ReadControls between, so the effect comes from
    // the key event itself.
    EXPECT_TRUE(c.pressed());
    Key(key, false);
    ControlEvents_Dispatch();
    EXPECT_TRUE(c.released());
  }
  player->panels.CloseAll();
  // The extra map and bindings are locals, so the fixture's map must be active again before they
  // are destroyed.
  ControlMap_SetActive(&map);
}

TEST_F(PlayerControllerTest, ASecondTapOfButtonBInsideTheWindowIsADoubleTap) {
  // Times in units of 1,024 µs.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int64_t>> events;  // pressed, time
    uint8_t doubleTap;
  };
  // The window runs from the first press to the second release and must stay below 350 units: 5349
  // - 5000 = 349 counts, 350 does not. A press past the window becomes a new first press: after
  // 5400, the release at 5600 is 200 units on and counts.
  const Case cases[] = {
      {"press, release, press, release", {{1, 5000}, {0, 5100}, {1, 5300}, {0, 5349}}, 1},
      {"the second press and release at 349", {{1, 5000}, {0, 5100}, {1, 5349}, {0, 5349}}, 1},
      {"the second release at 350", {{1, 5000}, {0, 5100}, {1, 5300}, {0, 5350}}, 0},
      {"the second press too late", {{1, 5000}, {0, 5100}, {1, 5351}, {0, 5360}}, 0},
      {"a late press starts again", {{1, 5000}, {0, 5100}, {1, 5400}, {0, 5450}, {1, 5500}, {0, 5600}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Far enough back that the first press at 5000 cannot pair with an earlier tap.
    player->lastTapTime = -1000;
    player->tapState = 0;
    player->controlRecord.doubleTap = 0;
    // The handler takes microseconds; shifting by 10 multiplies the units by 1,024.
    for (const auto& [pressed, units] : c.events) player->OnButtonB(pressed, static_cast<uint64_t>(units) << 10);
    EXPECT_EQ(player->controlRecord.doubleTap, c.doubleTap);
  }
}

TEST_F(PlayerControllerTest, MenuKeysRepeatAfter250MsThenEvery100AndSelectNever) {
  player->TogglePauseMenu();
  ASSERT_TRUE(player->MenuIsOpen());
  player->PressMenuKeys(kMenuKeyDown);
  EXPECT_EQ(player->heldMenuKeys, kMenuKeyDown);
  EXPECT_EQ(player->menuRepeatTimer, 250);
  // Frames of 50 ms: a repeat at 250 ms, then at 350, 450.
  std::vector<int32_t> repeats;
  for (int frame = 1; frame <= 10; ++frame) {
    // Applying a menu key sets the hold-off to 500000, so zeroing it before each frame makes that
    // value the sign of a repeat. The 250 timer loses 50 a frame and runs out on the fifth; then
    // two frames of 50 make each 100. The next repeat, at 550, lies past the ten frames.
    player->inputHoldOff = 0;
    player->ReadControls(50000, nullptr);
    if (player->inputHoldOff == 500000) repeats.push_back(frame * 50);
  }
  EXPECT_EQ(repeats, (std::vector<int32_t>{250, 350, 450}));
  EXPECT_EQ(player->heldMenuKeys, kMenuKeyDown);
  // Select is applied once and is not held for a repeat.
  player->PressMenuKeys(kMenuKeySelect);
  // Down is still held, and select has not been added to it.
  EXPECT_EQ(player->heldMenuKeys, kMenuKeyDown);
  player->ReleaseMenuKeys(kMenuKeyDown);
  player->panels.CloseAll();
}

TEST_F(PlayerControllerTest, TheChargeRegeneratesToThreeWhileItem3IsHeld) {
  player->SetItemBit(3);
  std::vector<int32_t> charges;
  for (int second = 1; second <= 40; ++second) {
    // Fifty steps of 20 ms make one second.
    for (int k = 0; k < 50; ++k) player->ReadControls(20000, nullptr);
    // Samples at 1, 9, 17, 25 and 33 s. Each charge takes 401 steps, or 8.02 s, so the third comes
    // at 24.06 s. A fourth would be due at 32.08 s, and the sample at 33 s shows that the charge
    // stops at 3.
    if (second % 8 == 1) charges.push_back(player->charge);
  }
  // Past 8 s each time: 1 at 8.02 s, 2, 3, then it stays.
  EXPECT_EQ(charges, (std::vector<int32_t>{0, 1, 2, 3, 3}));
}

}  // namespace
