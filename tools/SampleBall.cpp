#include "SampleBall.h"

#include <algorithm>
#include <cmath>

namespace databuilder {

namespace {

constexpr double kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// Bell-like notes one after another, each of the given length, ringing out
// over the next: a whistle's call or a fanfare's phrase.
SoundRecord Chime(const std::vector<double>& notes, double step, double level) {
  const int n = static_cast<int>((step * double(notes.size()) + 0.35) * kRate);
  std::vector<int16_t> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    for (size_t k = 0; k < notes.size(); ++k) {
      const double u = t - step * double(k);
      if (u < 0) break;
      const double ring = std::exp(-u * 6) * std::min(1.0, u * 400);
      v += ring * (std::sin(2 * kPi * notes[k] * u) + 0.3 * std::sin(4 * kPi * notes[k] * u));
    }
    out.push_back(Clip(v * level));
  }
  SoundRecord r;
  r.samples = std::move(out);
  return r;
}

}  // namespace

std::vector<SampleSound> SampleBallSounds() {
  return {
      {51, Chime({660, 880}, 0.12, 12000)},            // the match starts
      {52, Chime({523, 659, 784}, 0.1, 11000)},        // one point to us
      {53, Chime({523, 659, 784, 1047}, 0.1, 11000)},  // two points to us
      {54, Chime({880, 660}, 0.12, 11000)},            // back in play, team 1 ahead
      {55, Chime({660, 880, 660}, 0.1, 11000)},        // back in play, team 2 ahead
  };
}

std::vector<std::pair<int16_t, std::string>> SampleBallTexts() {
  return {
      {127, "Own goal by %s"},
      {128, "%s scores"},
      {129, "%s scores twice"},
  };
}

}  // namespace databuilder
