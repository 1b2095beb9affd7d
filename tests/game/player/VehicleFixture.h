// What the vehicle's driving tests share: the object tests' tables and
// world with a force-feedback stick on the sample set's effects, flat
// ground at 128 over water at -640, the world hooks as they were, the
// local player, and vehicles made as their first update makes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "game/base/Settings.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/ForceFeedback/ForceFeedback.h"
#include "kit/Windows/Net/Net.h"
#include "platform/Haptics.h"
#include "platform/Headless.h"
#include "support/FeedbackStick.h"
#include "tests/game/objects/ObjectFixture.h"

namespace vehicletest {

inline constexpr uint32_t kStep = 20000;  // µs a frame: a rate of 625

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

  void Items(std::initializer_list<uint32_t> ids) {
    std::fill(std::begin(player->itemBits), std::end(player->itemBits), 0u);
    for (uint32_t id : ids) player->SetItemBit(id);
  }

  // A vehicle of the form, as its first update makes it, driven by the
  // test's player, standing level at the point and at rest.
  PlayerVehicle* Vehicle(int32_t form, ShortVector at, uint16_t mass = 400) {
    auto* v = new PlayerVehicle;
    v->scale = 256;
    v->mass = mass;
    v->baseMass = mass;
    v->position = at;
    v->flags &= ~(kFlagUnderWater | kFlagAboveWater);
    v->wantedForm = form;
    ControlRecord r{};
    v->Transform(kStep, r);
    player->vehicle = v->handle;
    return v;
  }

  std::unique_ptr<testsupport::FeedbackStick> stick;
  PlayerWorldHooks savedHooks{};
  PlayerController* player = nullptr;  // the object manager's
};

}  // namespace vehicletest
