// The voice layer over the headless output: voices are counted, reaped and
// refused as the 24-voice limit asks, variations vary the pitch, lost
// buffers are refilled, and what reaches the output has the asked pitch,
// volume and pan.
#include "kit/Windows/Sound/Sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "kit/Windows/DSound/DSound.h"
#include "kit/core/FixMath.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/SoundBuffer.h"
#include "support/Frame.h"
#include "support/SoundData.h"
#include "support/TestSupport.h"

namespace db = databuilder;

namespace {

// Volume and pitch are 16.16 fixed point, so 0x10000 is 1.0 in both; the third value is the pan, 0
// for the middle.
constexpr SoundParams kFull{0x10000, 0x10000, 0, 0};
// The headless output runs at 48000 Hz, so at pitch 1.0 this sample lasts 2205 x 48000 / 22050 =
// 4800 output frames, the length the cases below count with.
constexpr uint32_t kSquareSamples = 2205;  // 0.1 s at 22050 Hz

// The ids are also the indexes into Records(), and kCount sizes that vector, so a new id goes
// before it.
enum : int32_t { kSquare, kVaried, kQuieter, kSelfNamed, kLevel, kCount };

// Records of kind 5 hold no samples of their own: they name an inner record and alter its pitch or
// volume. kSelfNamed names itself, to show that such a loop ends.
std::vector<db::SoundRecord> Records() {
  std::vector<db::SoundRecord> r(kCount);
  r[kSquare].samples = testsupport::Square(kSquareSamples, 10000);
  r[kVaried].kind = 5;
  r[kVaried].inner = kSquare;
  r[kVaried].pitchRange = 0x4000;
  r[kQuieter].kind = 5;
  r[kQuieter].inner = kSquare;
  r[kQuieter].volumeFactor = 0x8000;
  r[kSelfNamed].kind = 5;
  r[kSelfNamed].inner = kSelfNamed;
  r[kLevel].samples.assign(22050, 20000);
  return r;
}

// Blocks are interleaved stereo: channel 0 is the left and starts at index 0, channel 1 the right
// at index 1.
int32_t Peak(const std::vector<int16_t>& block, size_t channel) {
  int32_t peak = 0;
  for (size_t i = channel; i < block.size(); i += 2) peak = std::max(peak, std::abs(int32_t(block[i])));
  return peak;
}

// The frames until the last sound of a channel.
size_t Length(const std::vector<int16_t>& block) {
  // Silence at the front counts towards the length. A last sound at index 9 is in frame 4, which
  // gives 5; a silent block gives 0.
  size_t last = 0;
  for (size_t i = 0; i < block.size(); ++i)
    if (block[i] != 0) last = i / 2 + 1;
  return last;
}

class SoundTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    data = std::make_unique<testsupport::SoundData>(temp.Path(), Records());
    ASSERT_TRUE(DSound_IsAvailable());
    ASSERT_STATUS(SoundVoicesModule_Open(), 0);
    platform::headless::PullAudio(64);  // whatever an earlier case left
  }
  // Faults are cleared first, so one still armed by the case cannot strike the close. The sample
  // data goes last, after the voices made from it.
  void TearDown() override {
    platform::ClearFaults();
    SoundVoicesModule_Close();
    EXPECT_EQ(Sound_VoiceCount(), 0u);
    data.reset();
  }
  SoundSample* Sample(int32_t id) { return data->Sample(id); }
  // Makes a voice that its caller owns: it stays silent until Sound_ResumeVoice, and it is not
  // reaped like a one-shot, so the case has to stop it or close the module.
  SoundVoice* Held(int32_t id, const SoundParams& p = kFull) {
    SoundVoice* v = nullptr;
    EXPECT_STATUS(Sound_PlayVoice(&v, Sample(id), p, 0), 0);
    return v;
  }
  // Reads the rate back from the output's buffer, not from v->params, so a case sees what really
  // reached the device.
  static uint32_t Frequency(const SoundVoice* v) {
    uint32_t hz = 0;
    EXPECT_EQ(platform::SoundBuffer_GetFrequency(v->buffer, &hz), platform::kOk);
    return hz;
  }
  // The value is in hundredths of a decibel: 0 is full level, -10000 silence.
  static int32_t Volume(const SoundVoice* v) {
    int32_t a = 0;
    EXPECT_EQ(platform::SoundBuffer_GetVolume(v->buffer, &a), platform::kOk);
    return a;
  }

  std::unique_ptr<testsupport::SoundData> data;
};

TEST(SoundLevels, AttenuationAndFrequency) {
  struct Case {
    uint32_t volume, master;
    int32_t attenuation;
  };
  // Each halving of the volume costs 625: 0x8000 gives -625, 256 (eight halvings) -5000 and 1
  // (sixteen) -10000. Anything above 1.0 stays at 0. The master volume scales in the same way:
  // 0x8888 of 65535 is 0.533, or 0.907 halvings, hence -567.
  for (const Case& c : {Case{0x10000, 65535, 0}, Case{0x18000, 65535, 0}, Case{0x8000, 65535, -625},
                        Case{256, 65535, -5000}, Case{1, 65535, -10000}, Case{0x10000, 0, -10000},
                        Case{0, 65535, -10000}, Case{0x10000, 0x8888, -567}, Case{0xFFFFFFFF, 65535, 0}}) {
    EXPECT_EQ(Sound_Attenuation(c.volume, c.master), c.attenuation) << c.volume << " " << c.master;
  }
  // The rate is 22050 x pitch / 0x10000, so 0x100 gives 22050 / 256 = 86.
  EXPECT_EQ(Sound_Frequency(0x10000), 22050u);
  EXPECT_EQ(Sound_Frequency(0x8000), 11025u);
  EXPECT_EQ(Sound_Frequency(0x100), 86u);
  // Past pitch 2.97 the product needs more than 32 bits.
  EXPECT_EQ(Sound_Frequency(0x40000), 88200u);
}

TEST_F(SoundTest, AVoiceTakesThePitchRaisedToTheDeviceLimitAndWaitsForItsResume) {
  SoundVoice* v = Held(kSquare, {0x10000, 0x100, 0, 0});
  ASSERT_NE(v, nullptr);
  // Pitch 0x100 asks for 86 Hz, which is raised to the 100 Hz the buffer accepts at the least.
  EXPECT_EQ(Frequency(v), 100u);
  EXPECT_EQ(Length(platform::headless::PullAudio(256)), 0u);  // made, not playing
  // Resumed twice, it starts once: the second resume does not play again.
  platform::InjectFault(platform::FaultKind::SoundBufferPlay, 2, platform::kFail);
  // The fault waits for a second play call, so the second resume would return a failure if it
  // played again. It still counts, which leaves the hold count at -2.
  EXPECT_STATUS(Sound_ResumeVoice(v), 0);
  EXPECT_STATUS(Sound_ResumeVoice(v), 0);
  EXPECT_EQ(v->holdCount, -2);
  Sound_StopVoice(v);
}

TEST_F(SoundTest, ATwentyFifthVoiceFreesTheOldestOneShotButNoHeldVoice) {
  for (int i = 0; i < 24; ++i) ASSERT_STATUS(Sound_PlayOneShot(Sample(kSquare), kFull), 0);
  ASSERT_EQ(Sound_VoiceCount(), 24u);
  SoundVoice* oldest = Sound_FirstVoice();
  // The handle is copied now, because the next voice releases the oldest one and its memory must
  // not be read after that.
  const uint32_t oldestBuffer = oldest->buffer;
  SoundVoice* held = Held(kSquare);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(Sound_VoiceCount(), 24u);
  uint32_t status = 0;
  EXPECT_NE(platform::SoundBuffer_GetStatus(oldestBuffer, &status), platform::kOk);  // released

  // Reopening drops the remaining one-shots, so that the limit can be filled with held voices
  // alone.
  SoundVoicesModule_Close();
  ASSERT_STATUS(SoundVoicesModule_Open(), 0);
  std::vector<SoundVoice*> voices;
  for (int i = 0; i < 24; ++i) voices.push_back(Held(kSquare));
  SoundVoice* none = nullptr;
  // With no one-shot to give up, the call is refused and the pointer stays null.
  EXPECT_STATUS(Sound_PlayVoice(&none, Sample(kSquare), kFull, 0), kSoundNoVoice);
  EXPECT_EQ(none, nullptr);
  // A one-shot hands its caller no voice, so being dropped at the limit still counts as success.
  EXPECT_STATUS(Sound_PlayOneShot(Sample(kSquare), kFull), 0);  // dropped
  EXPECT_EQ(Sound_VoiceCount(), 24u);
  for (SoundVoice* v : voices) Sound_StopVoice(v);
  EXPECT_EQ(Sound_VoiceCount(), 0u);
}

TEST_F(SoundTest, FinishedOneShotsAreReapedWhenTheNextVoiceIsMade) {
  ASSERT_STATUS(Sound_PlayOneShot(Sample(kSquare), kFull), 0);
  ASSERT_STATUS(Sound_PlayOneShot(Sample(kSquare), {0x10000, 0x8000, 0, 0}), 0);
  platform::headless::PullAudio(6000);  // the first (4800 frames) ends, the second (9600) plays on
  SoundVoice* v = Held(kSquare);
  EXPECT_EQ(Sound_VoiceCount(), 2u);
  // The survivor stays at the head of the list and the new voice is linked behind it, so the list
  // runs from oldest to newest.
  EXPECT_EQ(Sound_FirstVoice()->autoRelease, 1u);
  EXPECT_EQ(Sound_FirstVoice()->next, v);
  Sound_StopVoice(v);
}

TEST_F(SoundTest, AVariationMovesThePitchByItsSpreadOddUpEvenDown) {
  // spread = 0x10000 x 0x4000 >> 16 = 0x4000; d = r x spread >> 16.
  bool odd = false, even = false;
  // Seeds are tried until the draws have given both an odd and an even d; the check after the loop
  // fails if either never came.
  for (uint32_t seed = 1; seed < 64 && !(odd && even); ++seed) {
    RandomSeed = seed;
    const uint32_t d = (static_cast<uint32_t>(FixMath_Random()) * 0x4000u) >> 16;
    // The seed is set again so that the voice draws the same number that d was worked out from.
    RandomSeed = seed;
    SoundVoice* v = Held(kVaried);
    ASSERT_NE(v, nullptr);
    // The lowest bit of d picks the direction. A draw of 0x8004 gives d = 0x2001, odd, so the
    // pitch is 0x12001; 0x8000 gives 0x2000, even, so it is 0xE000.
    const uint32_t pitch = d & 1 ? 0x10000 + d : 0x10000 - d;
    EXPECT_EQ(Frequency(v), Sound_Frequency(pitch)) << d;
    EXPECT_EQ(v->params.volume, 0x10000u);  // volume factor 1.0
    (d & 1 ? odd : even) = true;
    Sound_StopVoice(v);
  }
  EXPECT_TRUE(odd && even);
  SoundVoice* quieter = Held(kQuieter);
  ASSERT_NE(quieter, nullptr);
  EXPECT_EQ(quieter->params.volume, 0x8000u);
  EXPECT_EQ(quieter->sample.data, Sample(kSquare)->data);  // the inner record is played
  Sound_StopVoice(quieter);
  // A variation naming itself plays nothing, successfully.
  SoundVoice* none = nullptr;
  // Status 0 does not promise a voice here: the caller has to test the pointer as well.
  EXPECT_STATUS(Sound_PlayVoice(&none, Sample(kSelfNamed), kFull, 0), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_STATUS(Sound_PlayOneShot(Sample(kSelfNamed), kFull), 0);
  EXPECT_EQ(Sound_VoiceCount(), 0u);
}

TEST_F(SoundTest, ANewMasterVolumeReachesEveryVoice) {
  SoundVoice* a = Held(kSquare);
  SoundVoice* b = Held(kSquare, {0x8000, 0x10000, 0, 0});
  EXPECT_EQ(Volume(a), 0);
  EXPECT_EQ(Volume(b), -625);
  EXPECT_STATUS(Sound_SetMasterVolume(0x8888), 0);
  EXPECT_EQ(Volume(a), -567);
  // The two levels multiply, so their attenuations add up: about -625 - 567 = -1192.
  EXPECT_EQ(Volume(b), Sound_Attenuation(0x8000, 0x8888));
  // Back to full level, so the lowered master does not carry over into later cases.
  EXPECT_STATUS(Sound_SetMasterVolume(65535), 0);
  Sound_StopVoice(a);
  Sound_StopVoice(b);
}

TEST_F(SoundTest, ALostBufferIsRefilledBeforeItPlaysEvenAfterItsBlockIsFreed) {
  SoundVoice* v = Held(kSquare);
  data->Unload();  // the voice keeps the buffer's copy
  // The sample can no longer be looked up, so the refill has to come from what the voice kept.
  EXPECT_EQ(Sample(kSquare), nullptr);
  platform::InjectFault(platform::FaultKind::SoundBufferLoss, 1, platform::kFail);
  EXPECT_STATUS(Sound_ResumeVoice(v), 0);
  uint32_t status = 0;
  ASSERT_EQ(platform::SoundBuffer_GetStatus(v->buffer, &status), platform::kOk);
  EXPECT_EQ(status, platform::kSoundStatusPlaying);
  // The peak is the square's own amplitude: a buffer restored but not refilled would not reach it.
  EXPECT_EQ(Peak(platform::headless::PullAudio(1000), 0), 10000);
  Sound_StopVoice(v);
}

TEST_F(SoundTest, WhatIsMixedHasThePitchVolumeAndPanAsked) {
  // A one-shot at pitch 1.0 lasts 0.1 s (4800 frames), at 0.5 twice that.
  ASSERT_STATUS(Sound_PlayOneShot(Sample(kSquare), kFull), 0);
  // 12000 frames hold even the slower sound of 9600, so each one-shot has ended before the next
  // starts.
  const size_t normal = Length(platform::headless::PullAudio(12000));
  ASSERT_STATUS(Sound_PlayOneShot(Sample(kSquare), {0x10000, 0x8000, 0, 0}), 0);
  const size_t slow = Length(platform::headless::PullAudio(12000));
  EXPECT_NEAR(double(normal), 4800.0, 3.0);
  EXPECT_NEAR(double(slow), 2.0 * double(normal), 3.0);

  // Volume 0x8000 is -6.25 dB: a peak of 0.487; pan -10000 silences the right.
  ASSERT_STATUS(Sound_PlayOneShot(Sample(kLevel), {0x8000, 0x10000, -10000, 0}), 0);
  // kLevel is a constant 20000 for a whole second, so the peak depends on the volume and pan
  // alone. The factor is 10^(-6.25 / 20) = 0.487.
  const std::vector<int16_t> block = platform::headless::PullAudio(2000);
  EXPECT_NEAR(Peak(block, 0) / 20000.0, 0.487, 0.001);
  EXPECT_EQ(Peak(block, 1), 0);
  std::filesystem::create_directories(testsupport::TestImagesDir() + "/../test-sounds");
  platform::headless::SaveWav(testsupport::TestImagesDir() + "/../test-sounds/voice-left-quieter.wav", block);
}

TEST_F(SoundTest, DeviceFailuresAreReturnedAndAOneShotSwallowsItsStart) {
  SoundVoice* none = nullptr;
  platform::InjectFault(platform::FaultKind::SoundBufferCreate, 1, platform::kSoundAllocated);
  // The platform's code comes back as the matching DSound status.
  EXPECT_STATUS(Sound_PlayVoice(&none, Sample(kSquare), kFull, 0), kDSoundAllocated);
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(Sound_PlayVoice(&none, Sample(kSquare), kFull, 0), kOutOfMemory);
  EXPECT_EQ(none, nullptr);
  platform::InjectFault(platform::FaultKind::SoundBufferPlay, 1, platform::kSoundBufferLost);
  // The failed start is not reported, and the voice stays in the list, silent, until the next
  // voice is made.
  EXPECT_STATUS(Sound_PlayOneShot(Sample(kSquare), kFull), 0);
  EXPECT_EQ(Sound_VoiceCount(), 1u);
  SoundVoice* v = Held(kSquare);  // the one-shot that never played is reaped
  EXPECT_EQ(Sound_VoiceCount(), 1u);
  platform::InjectFault(platform::FaultKind::SoundBufferPlay, 1, platform::kFail);
  // A held voice does report its failed start. It still exists afterwards and has to be stopped.
  EXPECT_STATUS(Sound_ResumeVoice(v), kDSoundFailed);
  Sound_StopVoice(v);
}

}  // namespace
