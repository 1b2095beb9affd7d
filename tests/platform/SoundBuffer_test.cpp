// The sound buffers on the headless output: duplicates share their memory
// with their own cursor, gains and pan are in hundredths of a decibel, the
// status bits say playing and lost, and the output's thread may mix while
// the main thread starts, changes and releases buffers.
#include "platform/SoundBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Audio.h"
#include "platform/Fault.h"
#include "platform/Headless.h"

namespace {

// Each test starts with the output closed and a fresh sound device. Tests may leave buffers
// unreleased: TearDown releases the device first and then expects no live ones, so the device's
// release has to free them.
class SoundBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::CloseAudio();
    ASSERT_EQ(platform::SoundDevice_Create(), platform::kOk);
  }
  void TearDown() override {
    platform::SoundDevice_Release();
    EXPECT_EQ(platform::SoundBuffer_LiveCount(), 0u);
    // A fault armed by one test must not reach the next.
    platform::ClearFaults();
    platform::CloseAudio();
  }
  // A buffer of n samples of value v.
  static uint32_t Filled(uint32_t n, int16_t v) {
    // Samples are 16-bit, so n of them take n * 2 bytes. A lock of the whole buffer from offset 0
    // cannot wrap, hence the null second part.
    uint32_t b = 0;
    EXPECT_EQ(platform::SoundBuffer_Create(&b, n * 2), platform::kOk);
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_EQ(platform::SoundBuffer_Lock(b, 0, n * 2, &p1, &n1, &p2, &n2), platform::kOk);
    EXPECT_EQ(n1, n * 2);
    EXPECT_EQ(p2, nullptr);
    std::vector<int16_t> samples(n, v);
    std::memcpy(p1, samples.data(), n1);
    EXPECT_EQ(platform::SoundBuffer_Unlock(b, p1, n1, p2, n2), platform::kOk);
    return b;
  }
  static uint32_t Status(uint32_t b) {
    uint32_t s = 0;
    EXPECT_EQ(platform::SoundBuffer_GetStatus(b, &s), platform::kOk);
    return s;
  }
};

// Gains are 16.16 fixed point, 65536 being 1.0. For -2000, that is -20 dB, 65536 * 0.1 = 6553.6,
// which rounds to 6554. At -10000 the formula would still give 0.66, but the bottom of the range
// is plain silence.
TEST(SoundGain, HundredthsOfADecibel) {
  EXPECT_EQ(platform::SoundBuffer_Gain(0), 65536);
  EXPECT_EQ(platform::SoundBuffer_Gain(-625), 31914);  // 0.487
  EXPECT_EQ(platform::SoundBuffer_Gain(-2000), 6554);  // a tenth
  EXPECT_EQ(platform::SoundBuffer_Gain(-10000), 0);
}

TEST_F(SoundBufferTest, DuplicatesShareTheMemoryAndPlayWithTheirOwnPanAndVolume) {
  // 2205 samples last 4800 output frames, a tenth of a second.
  const uint32_t a = Filled(2205, 10000);
  uint32_t b = 0;
  ASSERT_EQ(platform::SoundBuffer_Duplicate(a, &b), platform::kOk);
  ASSERT_EQ(platform::SoundBuffer_SetPan(a, -10000), platform::kOk);  // left only
  ASSERT_EQ(platform::SoundBuffer_SetPan(b, 10000), platform::kOk);   // right only
  ASSERT_EQ(platform::SoundBuffer_SetVolume(b, -2000), platform::kOk);
  ASSERT_EQ(platform::SoundBuffer_Play(a, 0), platform::kOk);
  ASSERT_EQ(platform::SoundBuffer_Play(b, platform::kSoundPlayLooping), platform::kOk);
  EXPECT_EQ(Status(a), platform::kSoundStatusPlaying);
  // The block is interleaved stereo, so 100 and 101 are the left and right samples of frame 50.
  // The left is a at full gain; the right is b at a tenth, 10000 down to 1000.
  std::vector<int16_t> block = platform::headless::PullAudio(100);
  EXPECT_EQ(block[100], 10000);
  EXPECT_EQ(block[101], 1000);
  // The source released, its duplicate plays on over the same memory; the
  // one-shot ended after its 4800 frames, the loop goes on.
  ASSERT_EQ(platform::SoundBuffer_Release(a), platform::kOk);
  // These frames run up to number 9699 since the start, so the loop has wrapped twice, at 4800 and
  // 9600.
  block = platform::headless::PullAudio(9600);
  EXPECT_EQ(block[2 * 9599], 0);
  EXPECT_EQ(block[2 * 9599 + 1], 1000);
  // The handle is dead from its first release, even while a duplicate keeps the memory in use.
  EXPECT_EQ(platform::SoundBuffer_Release(a), platform::kSoundInvalidParam);
  EXPECT_EQ(platform::SoundBuffer_Release(b), platform::kOk);
}

TEST_F(SoundBufferTest, TheSumIsLimitedAndALostBufferIsSilentUntilRestored) {
  const uint32_t a = Filled(4800, 20000);
  uint32_t b = 0;
  ASSERT_EQ(platform::SoundBuffer_Duplicate(a, &b), platform::kOk);
  ASSERT_EQ(platform::SoundBuffer_Play(a, 1), platform::kOk);
  ASSERT_EQ(platform::SoundBuffer_Play(b, 1), platform::kOk);
  // The limited sum stays below the 16-bit maximum of 32767, so this is not a plain clip at full
  // scale.
  EXPECT_EQ(platform::headless::PullAudio(4)[0], 29925);  // 40000, past the headroom's edge
  platform::InjectFault(platform::FaultKind::SoundBufferLoss, 1, platform::kFail);
  // The status is the lost bit alone: a lost buffer no longer counts as playing, though both were
  // looping. The query itself still succeeds.
  EXPECT_EQ(Status(a), platform::kSoundStatusLost);
  EXPECT_EQ(Status(b), platform::kSoundStatusLost);  // the memory is shared
  EXPECT_EQ(platform::headless::PullAudio(4)[0], 0);
  // A lost buffer refuses to play until it is restored.
  EXPECT_EQ(platform::SoundBuffer_Play(a, 1), platform::kSoundBufferLost);
  ASSERT_EQ(platform::SoundBuffer_Restore(a), platform::kOk);
  ASSERT_EQ(platform::SoundBuffer_Play(a, 1), platform::kOk);
  // The samples are back without being written again. Only a was restarted, so the level is 20000
  // and not the limited sum; a single voice at this level passes the limiter unchanged.
  EXPECT_EQ(platform::headless::PullAudio(4)[0], 20000);
  platform::InjectFault(platform::FaultKind::SoundBufferStatus, 1, platform::kFail);
  uint32_t s = 0;
  EXPECT_EQ(platform::SoundBuffer_GetStatus(a, &s), platform::kFail);
  // Out-of-range settings are refused.
  EXPECT_EQ(platform::SoundBuffer_SetFrequency(a, 99), platform::kSoundInvalidParam);
  // Pan runs from -10000 to 10000, both ends allowed, so this is one step too far. Volume ends at
  // 0: buffers can be made quieter, never louder.
  EXPECT_EQ(platform::SoundBuffer_SetPan(a, 10001), platform::kSoundInvalidParam);
  EXPECT_EQ(platform::SoundBuffer_SetVolume(a, 1), platform::kSoundInvalidParam);
  uint32_t none = 0;
  EXPECT_EQ(platform::SoundBuffer_Create(&none, 2), platform::kSoundInvalidParam);
  platform::InjectFault(platform::FaultKind::SoundBufferCreate, 1, platform::kSoundAllocated);
  EXPECT_EQ(platform::SoundBuffer_Duplicate(a, &none), platform::kSoundAllocated);
  // A failed duplicate leaves the caller's handle at 0.
  EXPECT_EQ(none, 0u);
}

TEST_F(SoundBufferTest, ALockThatWrapsHandsOutTwoParts) {
  const uint32_t a = Filled(8, 0);
  void *p1, *p2;
  uint32_t n1, n2;
  // The buffer is 16 bytes, so 8 bytes from offset 12 split into 4 up to the end and 4 from the
  // start.
  ASSERT_EQ(platform::SoundBuffer_Lock(a, 12, 8, &p1, &n1, &p2, &n2), platform::kOk);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  const int16_t values[4] = {1, 2, 3, 4};
  // The values 1 and 2 go to samples 6 and 7, the values 3 and 4 to samples 0 and 1.
  std::memcpy(p1, values, 4);
  std::memcpy(p2, values + 2, 4);
  ASSERT_EQ(platform::SoundBuffer_Unlock(a, p1, n1, p2, n2), platform::kOk);
  // At the output's own rate each sample gives exactly one frame, so the block can be compared
  // sample by sample.
  ASSERT_EQ(platform::SoundBuffer_SetFrequency(a, 48000), platform::kOk);
  ASSERT_EQ(platform::SoundBuffer_Play(a, 0), platform::kOk);
  const std::vector<int16_t> block = platform::headless::PullAudio(8);
  // Even indices are left samples: 0 and 2 are frames 0 and 1, 12 and 14 are frames 6 and 7.
  EXPECT_EQ((std::vector<int16_t>{block[0], block[2], block[12], block[14]}), (std::vector<int16_t>{3, 4, 1, 2}));
}

// The output's thread mixes while the main thread plays, moves and releases
// buffers.
TEST_F(SoundBufferTest, MixingRunsBesideTheMainThreadsCalls) {
  std::atomic<bool> done{false};
  std::thread output([&] {
    while (!done) platform::headless::PullAudio(256);
  });
  const uint32_t source = Filled(441, 5000);
  // Each round takes a duplicate through its whole life, with rates from 11025 to 30925 and pans
  // from -5000 to 4950, and i & 1 alternates the play flags. The release comes right after the
  // play, so it can fall in the middle of a mix.
  for (int i = 0; i < 200; ++i) {
    uint32_t b = 0;
    ASSERT_EQ(platform::SoundBuffer_Duplicate(source, &b), platform::kOk);
    EXPECT_EQ(platform::SoundBuffer_SetFrequency(b, 11025 + 100 * uint32_t(i)), platform::kOk);
    EXPECT_EQ(platform::SoundBuffer_SetPan(b, i * 50 - 5000), platform::kOk);
    EXPECT_EQ(platform::SoundBuffer_Play(b, i & 1), platform::kOk);
    Status(b);
    EXPECT_EQ(platform::SoundBuffer_Release(b), platform::kOk);
  }
  // The flag has to be set before the join, since the output thread loops until it sees it.
  done = true;
  output.join();
}

}  // namespace
