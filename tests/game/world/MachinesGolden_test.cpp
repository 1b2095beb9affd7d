// The level machines' moving parts on level 22's ground, drawn by the
// world's view with the software renderer at 640 x 480, each machine twice:
// the alarm beacon's lamp and reflector spun a quarter turn apart, the
// countdown trigger's hands at rest (upright) and a quarter turn round as
// its own timer runs, the wave spawner's door shut and open. The run draws
// the same frame twice.
#include <gtest/gtest.h>

#include "SampleExits.h"
#include "SamplePickups.h"
#include "game/machines/LevelMachines.h"
#include "game/machines/Spawners.h"
#include "game/world/World.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

class MachinesGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  template <class T>
  T* Make(uint16_t templateId, int32_t x, int32_t z) {
    const ShortVector at = At(x, 0, z);
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made = ObjectFactory_Create(templateId, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    T* object = made ? dynamic_cast<T*>(made) : nullptr;
    // Drawn as placed: nothing steps them.
    if (object) object->SetInUpdateList(false);
    return object;
  }
};

TEST_F(MachinesGoldenTest, TheBeaconSpinsTheTriggersHandsTurnAndTheSpawnersDoorOpens) {
  // On the meadow north of the start, the camera south of them looking
  // north.
  constexpr int32_t z = 1400;
  auto* beaconA = Make<AlarmBeacon>(databuilder::kSampleBeaconTemplate, -900, z);
  auto* beaconB = Make<AlarmBeacon>(databuilder::kSampleBeaconTemplate, -550, z);
  auto* triggerA = Make<CountdownTrigger>(databuilder::kSampleTriggerTemplate, -150, z);
  auto* triggerB = Make<CountdownTrigger>(databuilder::kSampleTriggerTemplate, 200, z);
  auto* waveA = Make<WaveSpawner>(databuilder::kSampleWaveSpawnerTemplate, 650, z);
  auto* waveB = Make<WaveSpawner>(databuilder::kSampleWaveSpawnerTemplate, 1150, z);
  for (void* made : {static_cast<void*>(beaconA), static_cast<void*>(beaconB), static_cast<void*>(triggerA),
                     static_cast<void*>(triggerB), static_cast<void*>(waveA), static_cast<void*>(waveB)})
    ASSERT_NE(made, nullptr);
  beaconA->phase = 0;
  beaconB->phase = 0x4000;
  // A 10 s countdown: at rest the hands stand upright (65535); a second
  // into its own timer they lie a quarter turn round (49152).
  triggerA->seconds = triggerB->seconds = 10;
  triggerB->wreckTimer = 9000000;
  ASSERT_EQ(static_cast<uint16_t>(triggerA->GetAttribute(2)), 65535);
  ASSERT_EQ(static_cast<uint16_t>(triggerB->GetAttribute(2)), 49152);
  waveA->door = 0;
  waveB->door = 65535;

  RenderView view = ViewFrom(100, Ground(100, z - 1800) + 450, z - 1800, 0, 8, 3500, 9000);
  DrawWorld(view);
  const std::vector<uint16_t> first = frame.Words();
  frame.Save("level-machines");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "level-machines"));
  DrawWorld(view);
  EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
  // The spawner's bodies come out before its door: the model's kind-9
  // point, once drawn, not the point behind it.
  IntVector out{};
  waveB->GetPoint(out, ModelContext{}, 9, nullptr);
  EXPECT_LT(out.z, waveB->position.z);
}

}  // namespace
