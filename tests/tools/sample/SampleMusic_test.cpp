// The sample CD tracks are tunes, not tones: a few seconds of notes that
// come and go and change pitch, peaking far below full scale so that the
// mix has room for the engine and the guns, and the same on every build.
#include "SampleMusic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace db = databuilder;

namespace {

struct Window {
  double rms;
  int crossings;  // of the left channel
};

// 50 ms windows of the left channel.
std::vector<Window> Windows(const std::vector<float>& stereo) {
  constexpr size_t kFrames = 2400;
  std::vector<Window> out;
  for (size_t at = 0; (at + kFrames) * 2 <= stereo.size(); at += kFrames) {
    double sum = 0;
    int crossings = 0;
    for (size_t i = at; i < at + kFrames; ++i) {
      sum += double(stereo[2 * i]) * stereo[2 * i];
      if (i > at && (stereo[2 * i] < 0) != (stereo[2 * i - 2] < 0)) ++crossings;
    }
    out.push_back({std::sqrt(sum / kFrames), crossings});
  }
  return out;
}

TEST(SampleMusicTest, EachTrackIsAFewSecondsOfChangingNotesFarBelowFullScale) {
  std::vector<std::vector<float>> tunes;
  for (const uint32_t track : {2u, 4u, 8u}) {
    SCOPED_TRACE(track);
    const std::vector<float> tune = db::SampleTune(track);
    ASSERT_EQ(tune.size() % 2, 0u);
    const double seconds = double(tune.size() / 2) / 48000;
    EXPECT_GE(seconds, 5.0);
    EXPECT_LE(seconds, 15.0);
    float peak = 0;
    for (float v : tune) peak = std::max(peak, std::abs(v));
    EXPECT_FLOAT_EQ(peak, db::kSampleTunePeak);
    EXPECT_LE(db::kSampleTunePeak, 0.2f);  // -14 dBFS and under
    // A steady tone keeps its loudness and its pitch in every window; notes
    // start and fade, and a melody moves.
    const std::vector<Window> windows = Windows(tune);
    const auto [quiet, loud] = std::minmax_element(windows.begin(), windows.end(),
                                                   [](const Window& a, const Window& b) { return a.rms < b.rms; });
    EXPECT_GT(loud->rms, 2 * quiet->rms);
    const auto [low, high] = std::minmax_element(
        windows.begin(), windows.end(), [](const Window& a, const Window& b) { return a.crossings < b.crossings; });
    EXPECT_GT(high->crossings, 2 * low->crossings + 10);
    EXPECT_EQ(db::SampleTune(track), tune);
    for (const std::vector<float>& other : tunes) EXPECT_NE(other, tune);
    tunes.push_back(tune);
  }
}

}  // namespace
