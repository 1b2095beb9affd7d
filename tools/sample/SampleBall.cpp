#include "SampleBall.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"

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

constexpr uint16_t kRock = kFurnitureFirstColour + 3, kDrumRed = kFurnitureFirstColour + 4,
                   kStraw = kFurnitureFirstColour + 5, kSoot = kFurnitureFirstColour + 9;

ObjectTemplateData Goal(uint8_t team) {
  ObjectTemplateData goal;
  goal.typeMinusOne = 92 - 1;
  goal.graphic = kSampleGoalShape;
  goal.lists = 0x3;  // drawn and updated
  goal.classData = {team, 0, 0, 0};
  return goal;
}

// A ball of radius 100 as three crossed slabs, which look round enough at
// its size, in the colour given; it collides as a sphere.
Bytes BallShape(uint16_t colour) {
  return BoxShape({{{ShapeBox{-100, -70, -70, 100, 70, 70, colour}, ShapeBox{-70, -100, -70, 70, 100, 70, colour},
                     ShapeBox{-70, -70, -100, 70, 70, 100, colour}},
                    {}}},
                  {{0, 0, 0, 100}}, 100);
}

}  // namespace

void AddSampleBallTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleBallTemplate, kSampleGoalTemplate, kSampleOtherGoalTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is not free for the ball game");
  ObjectTemplateData ball;
  ball.typeMinusOne = 91 - 1;
  ball.graphic = kSampleBallShape;
  ball.lists = 0x107;  // drawn, updated, collidable, present
  DynamicTemplate d;
  d.hitPoints = 1000;
  d.mass = 50;
  d.scale = 100;
  ball.dynamic = d;
  templates[kSampleBallTemplate] = ball;
  templates[kSampleGoalTemplate] = Goal(1);
  templates[kSampleOtherGoalTemplate] = Goal(2);
}

std::vector<Bytes> SampleBallShapes() {
  // The goal's ring: a square frame of radius 330 about its centre in the
  // x-y plane, facing +z; it has no collision, so the ball passes through.
  const std::vector<ShapeBox> ring = {{-330, -300, -15, -300, 300, 15, kRock},
                                      {300, -300, -15, 330, 300, 15, kRock},
                                      {-330, 300, -15, 330, 330, 15, kDrumRed},
                                      {-330, -330, -15, 330, -300, 15, kSoot}};
  return {BallShape(kStraw), BallShape(kDrumRed), BoxShape({{ring, {}}}, {}, 330)};
}

std::vector<LevelObject> SampleBallLevelObjects() {
  // From level 22's first start point (0, 0, looking along +x): the ball
  // 800 ahead, the goals 2400 to either side facing the ball, their ring's
  // centre 500 up.
  return {
      {kSampleBallTemplate, 800, 0, 0, {0, 0, 0}, {}},
      {kSampleGoalTemplate, 800, 500, 2400, {0, 0, 0}, {}},
      {kSampleOtherGoalTemplate, 800, 500, -2400, {0, 0, 0}, {}},
  };
}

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
