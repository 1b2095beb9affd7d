// What the vehicle's driving tests share: the object tests' tables and
// world with a force-feedback stick on the sample set's effects, flat
// ground at 128 over water at -640, the world hooks as they were, and the
// local player.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/base/Settings.h"
#include "game/player/PlayerController.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "platform/Haptics.h"
#include "platform/Headless.h"
#include "support/FeedbackStick.h"
#include "tests/game/objects/ObjectFixture.h"

namespace vehicletest {

// The parameters of the effect's first part, as the device holds them.
inline const platform::HapticParams& FirstParams(uint32_t id) {
  return platform::HapticEffectParams(platform::HapticCompoundContained(ForceFeedback_Effect(id), 0));
}

class VehicleTest : public objecttest::ObjectTest {
 protected:
  void SetUp() override {
    stick = std::make_unique<testsupport::FeedbackStick>(temp.Path());
    ASSERT_TRUE(stick->Opened());
    Settings_ResetForTest();
    PutFlatMap(4, -20);  // ground 128, water -640
    savedHooks = PlayerWorld;
    player = new PlayerController(&Objects());
  }
  void TearDown() override {
    NetSessionActive = 0;
    PlayerWorld = savedHooks;
    Settings_ResetForTest();
    stick.reset();
  }

  std::unique_ptr<testsupport::FeedbackStick> stick;
  PlayerWorldHooks savedHooks{};
  PlayerController* player = nullptr;  // the object manager's
};

}  // namespace vehicletest
