// The one audio output, headless: sources and streams mix into the pulled
// block, limited past the headroom's edge; a full stream drops its oldest frames; a new stream
// plays only what was pushed into it.
#include "platform/Audio.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/Fault.h"
#include "platform/Headless.h"

namespace {

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::CloseAudio();
    ASSERT_EQ(platform::OpenAudio(), platform::kOk);
  }
  void TearDown() override {
    platform::ClearFaults();
    platform::CloseAudio();
  }
};

void AddConstant(int32_t* mix, uint32_t frames, void* context) {
  const int32_t v = *static_cast<int32_t*>(context);
  for (uint32_t i = 0; i < frames * 2; ++i) mix[i] += v;
}

TEST_F(AudioTest, SourcesAndStreamsAddAndTheSumIsLimited) {
  int32_t level = 3000;
  const uint32_t source = platform::AddAudioSource(AddConstant, &level);
  ASSERT_NE(source, 0u);
  const uint32_t stream = platform::CreateAudioStream(8);
  ASSERT_NE(stream, 0u);
  const std::vector<int16_t> frames = {1000, -1000, 5000, -5000, 30000, -7000};
  platform::PushAudioStream(stream, frames.data(), 3);
  const std::vector<int16_t> block = platform::headless::PullAudio(4);
  // 33000 is past the headroom's edge: 24576 + 8424 x 8191 / 16615.
  EXPECT_EQ(block, (std::vector<int16_t>{4000, 2000, 8000, -2000, 28728, -4000, 3000, 3000}));
  EXPECT_EQ(platform::AudioStreamPlayed(stream), 3u);

  platform::RemoveAudioSource(source);
  platform::DestroyAudioStream(stream);
  EXPECT_EQ(platform::headless::PullAudio(1), (std::vector<int16_t>{0, 0}));
}

// The last stage: unchanged up to the edge, then bent toward full scale,
// which even the largest sum does not reach; symmetric, and never lower
// for a larger sum.
TEST(AudioLimit, SumsPastTheEdgeBendTowardFullScale) {
  const std::pair<int32_t, int16_t> cases[] = {
      {0, 0},
      {1234, 1234},
      {-24576, -24576},
      {24576, 24576},
      {24577, 24576},
      {32767, 28671},
      {-32768, -28671},
      {60000, 31228},
      {786408, 32679},  // 24 full-scale voices
      {INT32_MAX, 32766},
      {INT32_MIN, -32766},
  };
  for (const auto& [sum, limited] : cases) EXPECT_EQ(platform::LimitAudioSample(sum), limited) << sum;
  int16_t last = platform::LimitAudioSample(-2'000'000);
  for (int32_t sum = -2'000'000; sum <= 2'000'000; sum += 7) {
    const int16_t now = platform::LimitAudioSample(sum);
    ASSERT_GE(now, last) << sum;
    ASSERT_LE(now - last, 7) << sum;  // no jump: the slope is at most 1
    ASSERT_EQ(platform::LimitAudioSample(-sum), -now) << sum;
    last = now;
  }
}

TEST_F(AudioTest, FullStreamDropsItsOldestFrames) {
  const uint32_t stream = platform::CreateAudioStream(2);
  const std::vector<int16_t> frames = {1, 1, 2, 2, 3, 3};
  platform::PushAudioStream(stream, frames.data(), 3);
  EXPECT_EQ(platform::AudioStreamDropped(stream), 1u);
  EXPECT_EQ(platform::headless::PullAudio(3), (std::vector<int16_t>{2, 2, 3, 3, 0, 0}));
  EXPECT_EQ(platform::AudioStreamPlayed(stream), 2u);
  platform::DestroyAudioStream(stream);
}

// Pushes that run past the ring's end wrap to its start; one longer than the
// ring keeps only its last frames, after the queued ones are dropped.
TEST_F(AudioTest, PushesWrapAndKeepTheNewestFrames) {
  const uint32_t stream = platform::CreateAudioStream(4);
  const auto Frames = [](std::initializer_list<int16_t> v) {
    std::vector<int16_t> out;
    for (int16_t f : v) out.insert(out.end(), {f, static_cast<int16_t>(-f)});
    return out;
  };
  platform::PushAudioStream(stream, Frames({1, 2, 3}).data(), 3);
  EXPECT_EQ(platform::headless::PullAudio(2), Frames({1, 2}));
  platform::PushAudioStream(stream, Frames({4, 5, 6}).data(), 3);  // 5 and 6 wrap
  EXPECT_EQ(platform::AudioStreamDropped(stream), 0u);
  platform::PushAudioStream(stream, Frames({7}).data(), 1);  // 3 goes
  EXPECT_EQ(platform::AudioStreamDropped(stream), 1u);
  EXPECT_EQ(platform::headless::PullAudio(4), Frames({4, 5, 6, 7}));
  platform::PushAudioStream(stream, Frames({8}).data(), 1);
  platform::PushAudioStream(stream, Frames({9, 10, 11, 12, 13, 14}).data(), 6);  // 8, 9 and 10 go
  EXPECT_EQ(platform::AudioStreamDropped(stream), 4u);
  EXPECT_EQ(platform::AudioStreamQueued(stream), 4u);
  EXPECT_EQ(platform::headless::PullAudio(5), Frames({11, 12, 13, 14, 0}));
  platform::DestroyAudioStream(stream);
}

// A slot keeps its ring for the next stream: what the stream before left
// unplayed, and what lay further round its ring, is never heard again.
TEST_F(AudioTest, ANewStreamPlaysOnlyItsOwnFrames) {
  const uint32_t first = platform::CreateAudioStream(4);
  const std::vector<int16_t> old = {9, 9, 8, 8, 7, 7, 6, 6};
  platform::PushAudioStream(first, old.data(), 4);
  EXPECT_EQ(platform::headless::PullAudio(1), (std::vector<int16_t>{9, 9}));
  platform::DestroyAudioStream(first);

  const uint32_t second = platform::CreateAudioStream(4);
  ASSERT_EQ(second, first);  // the same slot and its ring
  EXPECT_EQ(platform::AudioStreamQueued(second), 0u);
  EXPECT_EQ(platform::AudioStreamPlayed(second), 0u);
  const std::vector<int16_t> frames = {1, -1};
  platform::PushAudioStream(second, frames.data(), 1);
  EXPECT_EQ(platform::headless::PullAudio(4), (std::vector<int16_t>{1, -1, 0, 0, 0, 0, 0, 0}));
  platform::DestroyAudioStream(second);

  // A longer ring in the same slot: the frames of both before stay unheard.
  const uint32_t third = platform::CreateAudioStream(6);
  platform::PushAudioStream(third, frames.data(), 1);
  EXPECT_EQ(platform::headless::PullAudio(6), (std::vector<int16_t>{1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(platform::AudioStreamDropped(third), 0u);
  platform::DestroyAudioStream(third);
}

TEST_F(AudioTest, FailedOpenIsRemembered) {
  platform::CloseAudio();
  const uint32_t opens = platform::AudioDeviceOpens();
  platform::InjectFault(platform::FaultKind::AudioOpen, 1, platform::kAudioUnavailable);
  EXPECT_EQ(platform::OpenAudio(), platform::kAudioUnavailable);
  EXPECT_EQ(platform::OpenAudio(), platform::kAudioUnavailable);
  EXPECT_EQ(platform::CreateAudioStream(16), 0u);
  EXPECT_EQ(platform::headless::PullAudio(1), (std::vector<int16_t>{0, 0}));
  EXPECT_EQ(platform::AudioDeviceOpens(), opens);
}

}  // namespace
