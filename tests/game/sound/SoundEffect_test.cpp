// Positional sound effects over the real voices: range, fall-off and pan
// from the camera, the pause page, one-shots, failures; the front end's
// sounds and the world's wrappers.
#include "game/sound/SoundEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/frontend/FrontEnd.h"
#include "game/frontend/GameFlow.h"
#include "game/shell/Game.h"
#include "game/sound/WorldSound.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "kit/model/ModelRender.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "support/SoundData.h"
#include "support/TestSupport.h"

namespace db = databuilder;

namespace {

// One in 16.16 fixed point, used for both volume and pitch.
constexpr uint32_t kFull = 0x10000;
enum : int32_t { kLoop, kNoInner, kCount };

std::vector<db::SoundRecord> Records() {
  std::vector<db::SoundRecord> r(kCount);
  r[kLoop].samples = testsupport::Square(2205, 9000);
  r[kNoInner].kind = 5;
  // There are only kCount records, so 40 names none of them.
  r[kNoInner].inner = 40;  // not resident
  return r;
}

// Plays effects against a camera away from the origin, so that a position taken as absolute would
// give the wrong distance. With the identity matrix, right is +x and ahead is +z.
class SoundEffectTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    data = std::make_unique<testsupport::SoundData>(temp.Path(), Records());
    ASSERT_STATUS(SoundEffectModule_Open(), 0);
    view.camera = {{1000, 0, -500}, IdentityMatrix};
  }
  void TearDown() override {
    // A test that stops early could leave this pointing at a destroyed flow.
    CurrentGameFlow = nullptr;
    platform::ClearFaults();
    SoundEffectModule_Close();
    // Closing the module must have stopped the voices of instances the tests never destroyed. The
    // sample data goes last, since those voices play from it.
    EXPECT_EQ(Sound_VoiceCount(), 0u);
    data.reset();
  }
  SoundSample* Sample(int32_t id) { return data->Sample(id); }
  // A kept effect at this offset from the camera.
  SoundEffect* Kept(int16_t x, int16_t y, int16_t z, uint32_t volume = kFull) {
    SoundEffect* e = nullptr;
    EXPECT_STATUS(SoundEffect_Create(&e, Sample(kLoop), At(x, y, z), volume, kFull, false), 0);
    return e;
  }
  // Offsets are added as int and narrowed again, so the sum must fit 16 bits; the largest here is
  // 9192.
  ShortVector At(int16_t x, int16_t y, int16_t z) const {
    return {static_cast<int16_t>(view.camera.position.x + x), static_cast<int16_t>(view.camera.position.y + y),
            static_cast<int16_t>(view.camera.position.z + z)};
  }
  Status Update() { return SoundEffect_UpdateAll(view); }

  RenderView view{};
  std::unique_ptr<testsupport::SoundData> data;
};

// A kept instance outlives the block its record lies in: it stops and stays
// silent, and its owner can still move and destroy it (ASan sees any read of
// the freed record).
TEST_F(SoundEffectTest, AKeptInstanceLetsGoOfARecordWhoseBlockIsFreed) {
  SoundEffect* kept = Kept(0, 0, 100);
  EXPECT_STATUS(Update(), 0);
  ASSERT_NE(kept->voice, nullptr);
  data->Unload();
  EXPECT_EQ(kept->sample, nullptr);
  EXPECT_EQ(kept->voice, nullptr);
  EXPECT_STATUS(Update(), 0);
  // A null position leaves the effect where it is and changes only volume and pitch.
  SoundEffect_Move(kept, nullptr, kFull / 2, kFull);
  EXPECT_STATUS(Update(), 0);
  EXPECT_EQ(Sound_VoiceCount(), 0u);
  SoundEffect_Destroy(kept);
}

TEST_F(SoundEffectTest, VolumeFallsWithDistanceAndPanFollowsTheCamerasSide) {
  // Range ends at 8192 itself, so an effect exactly there is silent. The diagonal one is within
  // range on each axis but about 8485 away.
  SoundEffect* far[] = {Kept(8192, 0, 0), Kept(0, -8192, 0), Kept(0, 0, 8192), Kept(6000, 0, 6000)};
  SoundEffect* ahead = Kept(0, 0, 4096);
  SoundEffect* right = Kept(5000, 0, 0);
  SoundEffect* left = Kept(-2048, 0, 0);
  SoundEffect* near = Kept(100, 100, 100, 0x8000);
  EXPECT_STATUS(Update(), 0);
  for (SoundEffect* e : far) EXPECT_EQ(e->voice, nullptr);
  ASSERT_NE(ahead->voice, nullptr);
  EXPECT_EQ(ahead->voice->params.volume, kFull / 2);
  EXPECT_EQ(ahead->voice->params.pan, 0);
  EXPECT_EQ(ahead->voice->playFlags, 1u);
  EXPECT_LT(ahead->voice->holdCount, 0);  // started
  ASSERT_NE(right->voice, nullptr);
  // The pan is capped: at the rate that gives -5000 for -2048, an offset of 5000 would come to
  // 12207.
  EXPECT_EQ(right->voice->params.pan, 10000);
  EXPECT_EQ(left->voice->params.pan, -5000);
  // About 173 away the volume is not reduced at all, while at 300 further down it already falls to
  // 63136 of 65536.
  EXPECT_EQ(near->voice->params.volume, 0x8000u);
  EXPECT_EQ(Sound_VoiceCount(), 4u);
  // The voice follows its instance; out of range it is stopped, then made
  // again when the instance comes back.
  SoundEffect_Move(ahead, nullptr, kFull, 0x8000);
  const ShortVector gone = At(0, 0, 9000);
  SoundEffect_Move(right, &gone, kFull, kFull);
  EXPECT_STATUS(Update(), 0);
  EXPECT_EQ(ahead->voice->params.pitch, 0x8000u);
  EXPECT_EQ(right->voice, nullptr);
  const ShortVector back = At(300, 0, 0);
  SoundEffect_Move(right, &back, kFull, kFull);
  // Moving a null effect is accepted and does nothing.
  SoundEffect_Move(nullptr, &back, 0, 0);
  EXPECT_STATUS(Update(), 0);
  ASSERT_NE(right->voice, nullptr);
  EXPECT_EQ(right->voice->params.volume, kFull * (8192 - 300) / 8192);
  // Silent instances still count: the four far ones are in the list beside the four that play.
  EXPECT_EQ(SoundEffect_Count(), 8u);
  SoundEffect_Destroy(right);
  EXPECT_EQ(Sound_VoiceCount(), 3u);
}

TEST_F(SoundEffectTest, ThePausePageStopsEveryKeptVoiceUntilTheGameReturns) {
  // The timer and controls modules are opened before the flow is made and closed after it is gone.
  ASSERT_STATUS(TimerModule_Open(), 0);
  ASSERT_STATUS(ControlsModule_Open(), 0);
  auto flow = std::make_unique<GameFlow>(8000, 125000);
  CurrentGameFlow = flow.get();
  flow->currentMode = kModeLevel;
  SoundEffect* a = Kept(0, 0, 1000);
  SoundEffect* b = Kept(1000, 0, 0);
  EXPECT_STATUS(Update(), 0);
  EXPECT_EQ(Sound_VoiceCount(), 2u);
  flow->currentMode = kModePause;
  EXPECT_STATUS(Update(), 0);
  // Pausing takes the voices but keeps the instances, so the next update in the level can give
  // them new ones.
  EXPECT_EQ(a->voice, nullptr);
  EXPECT_EQ(b->voice, nullptr);
  EXPECT_EQ(Sound_VoiceCount(), 0u);
  flow->currentMode = kModeLevel;
  EXPECT_STATUS(Update(), 0);
  EXPECT_NE(a->voice, nullptr);
  EXPECT_NE(b->voice, nullptr);
  CurrentGameFlow = nullptr;
  flow.reset();
  ControlsModule_Close();
  TimerModule_Close();
}

TEST_F(SoundEffectTest, OneShotsPlayOnceIfAudibleAndAreDiscardedEitherWay) {
  ASSERT_STATUS(SoundEffect_PlayOnce(Sample(kLoop), At(0, 0, 9000), kFull, kFull, false), 0);
  ASSERT_STATUS(SoundEffect_PlayOnce(Sample(kLoop), At(0, 0, 10), kFull, kFull, true), 0);
  EXPECT_EQ(SoundEffect_Count(), 2u);
  // The request flag belongs to the second call, so the list is in order of creation.
  EXPECT_EQ(SoundEffect_First()->next->flags, kSoundEffectOneShot | kSoundEffectRequest);
  EXPECT_STATUS(Update(), 0);
  EXPECT_EQ(SoundEffect_Count(), 0u);
  ASSERT_EQ(Sound_VoiceCount(), 1u);  // the near one only
  // The instance is already gone, so the voice has to release itself when it ends.
  EXPECT_EQ(Sound_FirstVoice()->autoRelease, 1u);
  EXPECT_EQ(Sound_FirstVoice()->params.extra, 1u);
}

TEST_F(SoundEffectTest, FailuresLeaveTheListAndTheOtherInstancesAsTheyShouldBe) {
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  SoundEffect* none = nullptr;
  EXPECT_STATUS(SoundEffect_Create(&none, Sample(kLoop), At(0, 0, 0), kFull, kFull, false), kOutOfMemory);
  // The first fault was used up by the create above, so the one-shot needs its own.
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(SoundEffect_PlayOnce(Sample(kLoop), At(0, 0, 0), kFull, kFull, false), kOutOfMemory);
  EXPECT_EQ(SoundEffect_Count(), 0u);
  EXPECT_EQ(none, nullptr);

  // A variation without its inner record and an unknown sample make no
  // voice and start nothing.
  SoundEffect* silent = nullptr;
  ASSERT_STATUS(SoundEffect_Create(&silent, Sample(kNoInner), At(0, 0, 0), kFull, kFull, false), 0);
  ASSERT_STATUS(SoundEffect_Create(&none, nullptr, At(0, 0, 0), kFull, kFull, false), 0);
  EXPECT_STATUS(Update(), 0);
  EXPECT_EQ(silent->voice, nullptr);
  EXPECT_EQ(none->voice, nullptr);
  SoundEffect_Destroy(silent);
  SoundEffect_Destroy(none);

  // With every voice held, a kept instance gets none: the later ones are
  // still updated, one-shots discarded, and the failure returned.
  SoundEffect* starved = Kept(0, 0, 9000);
  SoundEffect* playing = Kept(0, 0, 100);
  EXPECT_STATUS(Update(), 0);
  ASSERT_NE(playing->voice, nullptr);
  std::vector<SoundVoice*> held;
  // 23 voices here and the one of playing make 24, which leaves none for starved.
  for (int i = 0; i < 23; ++i) {
    SoundVoice* v = nullptr;
    ASSERT_STATUS(Sound_PlayVoice(&v, Sample(kLoop), {kFull, kFull, 0, 0}, 0), 0);
    held.push_back(v);
  }
  const ShortVector near = At(0, 0, 200);
  SoundEffect_Move(starved, &near, kFull, kFull);
  SoundEffect_Move(playing, nullptr, 0x4000, kFull);
  ASSERT_STATUS(SoundEffect_PlayOnce(Sample(kLoop), At(0, 0, 0), kFull, kFull, false), 0);
  // The failure of starved comes first in the walk and is still the status returned after the rest
  // have been handled.
  EXPECT_STATUS(Update(), kSoundNoVoice);
  EXPECT_EQ(starved->voice, nullptr);
  EXPECT_EQ(playing->voice->params.volume, 0x4000u);
  EXPECT_EQ(SoundEffect_Count(), 2u);
  // Released here because TearDown expects no voice to remain.
  for (SoundVoice* v : held) Sound_StopVoice(v);
}

TEST_F(SoundEffectTest, TheWorldsWrappersAndTheFrontEndsSoundsPlayTheirRecords) {
  SoundEffect* e = nullptr;
  ASSERT_STATUS(World_StartSound(&e, kLoop, At(0, 0, 50), kFull, kFull, 1), 0);
  EXPECT_EQ(e->sample, Sample(kLoop));
  EXPECT_EQ(e->flags, kSoundEffectKept | kSoundEffectRequest);
  const ShortVector there = At(1, 2, 3);
  EXPECT_EQ(World_MoveSound(e, &there, 7, 8), 0);
  EXPECT_EQ(e->position.z, there.z);
  EXPECT_EQ(e->volume, 7u);
  ASSERT_STATUS(World_PlaySound(99, At(0, 0, 0), kFull, kFull), 0);  // no sample
  ASSERT_STATUS(World_PlaySoundEx(kLoop, At(0, 0, 0), kFull, kFull, true), 0);
  // The unknown sample 99 still makes an instance, so there are three until the update.
  EXPECT_EQ(SoundEffect_Count(), 3u);
  EXPECT_EQ(World_StopSound(e), 0);
  EXPECT_STATUS(Update(), 0);
  // Only the last call is heard: e was stopped before the update and 99 has no sample.
  EXPECT_EQ(data->Heard(), std::vector<int32_t>{kLoop});
  testsupport::SoundData::Silence();

  Game_PlayFrontEndSound(kLoop);
  ASSERT_EQ(Sound_VoiceCount(), 1u);
  const SoundParams p = Sound_FirstVoice()->params;
  EXPECT_EQ(p.volume, 0x10000u);
  EXPECT_EQ(p.pitch, 0x10000u);
  EXPECT_EQ(p.pan, 0);
  EXPECT_EQ(p.extra, 1u);
  EXPECT_EQ(Sound_FirstVoice()->autoRelease, 1u);
  // Ids below and above the records play nothing, so the count stays at the one voice.
  Game_PlayFrontEndSound(-1);
  Game_PlayFrontEndSound(kCount + 5);
  EXPECT_EQ(Sound_VoiceCount(), 1u);
}

}  // namespace
