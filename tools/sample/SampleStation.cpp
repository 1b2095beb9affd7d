#include "SampleStation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

constexpr double kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

constexpr uint16_t kRock = kFurnitureFirstColour + 3, kDrumRed = kFurnitureFirstColour + 4,
                   kStraw = kFurnitureFirstColour + 5, kRoof = kFurnitureFirstColour + 6,
                   kSoot = kFurnitureFirstColour + 9, kAsh = kFurnitureFirstColour + 10;

int16_t Clip(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// A machine's drone of whole periods over a second, so that it loops without
// a click: the base note and its overtones, beating slowly.
SoundRecord Drone(double base, double beat, double level) {
  const int n = static_cast<int>(kRate);
  std::vector<int16_t> out;
  out.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double v =
        std::sin(2 * kPi * base * t) + 0.5 * std::sin(4 * kPi * base * t) + 0.25 * std::sin(6 * kPi * base * t + 0.5);
    out.push_back(Clip(v * level * (0.75 + 0.25 * std::sin(2 * kPi * beat * t))));
  }
  SoundRecord r;
  r.samples = std::move(out);
  return r;
}

// Three rising notes ringing out: a product handed over.
SoundRecord Fanfare() {
  const double notes[3] = {523, 659, 988};
  const double step = 0.11;
  const int n = static_cast<int>((step * 3 + 0.4) * kRate);
  std::vector<int16_t> out;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    double v = 0;
    for (int k = 0; k < 3; ++k) {
      const double u = t - step * k;
      if (u < 0) break;
      v += std::exp(-u * 5) * std::min(1.0, u * 300) * std::sin(2 * kPi * notes[k] * u);
    }
    out.push_back(Clip(v * 11000));
  }
  SoundRecord r;
  r.samples = std::move(out);
  return r;
}

}  // namespace

uint16_t ShapeBoxCorners(ShapeAssembler& a, const ShapeBox& b) {
  uint16_t first = 0;
  for (int i = 0; i < 8; ++i) {
    const uint16_t v = a.Vertex((i & 1) ? b.x1 : b.x0, (i & 2) ? b.y1 : b.y0, (i & 4) ? b.z1 : b.z0);
    if (i == 0) first = v;
  }
  return first;
}

void ShapeLitBox(ShapeAssembler& a, uint16_t first, uint16_t colour) {
  static const int kFaces[5][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}, {2, 6, 7, 3}};
  static const uint16_t kLights[5] = {0, 1, 2, 3, 5};
  for (int f = 0; f < 5; ++f) {
    a.Op("LitQuad", 0).W({colour, static_cast<uint16_t>(2 + 2 * kLights[f])});
    for (int k = 0; k < 4; ++k) a.W(ShapeSlot(static_cast<uint16_t>(first + kFaces[f][k])));
  }
}

void ShapeLerpBox(ShapeAssembler& a, uint16_t moving, uint16_t from, uint16_t to, uint16_t channel) {
  for (uint16_t k = 0; k < 8; ++k)
    a.Op("Lerp", 0x03)
        .W({ShapeSlot(static_cast<uint16_t>(moving + k)), ShapeSlot(static_cast<uint16_t>(from + k)),
            ShapeSlot(static_cast<uint16_t>(to + k)), ShapeAssembler::Channel(channel)});
}

void ShapeJumpAlways(ShapeAssembler& a, const std::string& label) {
  // Two equal values never differ.
  a.Op("JumpDiffer", 1).OffsetTo(label).W({ShapeAssembler::Const(0), ShapeAssembler::Const(0)});
}

void ShapeUnlessEqual(ShapeAssembler& a, uint16_t value, uint16_t constant, const std::string& label) {
  a.Op("JumpDiffer", 0).OffsetTo(label).W({value, ShapeAssembler::Const(constant)});
}

void AddSampleStationTemplate(std::vector<ObjectTemplateData>& templates) {
  if (templates.size() <= kSampleStationTemplate || templates[kSampleStationTemplate].typeMinusOne != 0xFFFF)
    throw std::logic_error("Creature " + std::to_string(kSampleStationTemplate) + " is not free for the station");
  ObjectTemplateData station;
  station.typeMinusOne = 15 - 1;
  station.graphic = static_cast<uint16_t>(kSampleStationShape);
  station.lists = 0x107;  // drawn, updated, collidable, present
  DynamicTemplate d;
  d.hitPoints = 5000;
  d.mass = 10000;
  // Its scale bounds the hold on a docked vehicle: within half of it.
  d.scale = 900;
  station.dynamic = d;
  // Capacity 0, the release offset on the pad, then the kind (0) at 80.
  ByteWriter data;
  data.U32(0).I16(0).I16(0).I16(static_cast<int16_t>(-kSampleStationDockReach)).U16(0).U32(0);
  station.classData = data.Data();
  templates[kSampleStationTemplate] = station;
}

Bytes SampleStationShape() {
  ShapeAssembler a;
  a.radius = 700;
  a.flags = 0x40;  // no name follows
  a.AxisNormals();
  constexpr int16_t kPad = -kSampleStationDockReach;
  // The hall, its roof and two chimneys; the pad before it; the lift's
  // frame over the pad, and its bar at the bottom and the top of its run.
  const ShapeBox hall{-260, 0, -160, 260, 260, 200, kRock}, roof{-290, 260, -190, 290, 300, 230, kRoof},
      chimneyA{-200, 300, 40, -140, 420, 100, kSoot}, chimneyB{140, 300, 40, 200, 420, 100, kSoot},
      pad{-230, 0, static_cast<int16_t>(kPad - 230), 230, 12, static_cast<int16_t>(kPad + 230), kAsh},
      postA{-250, 0, static_cast<int16_t>(kPad - 20), -210, 340, static_cast<int16_t>(kPad + 20), kDrumRed},
      postB{210, 0, static_cast<int16_t>(kPad - 20), 250, 340, static_cast<int16_t>(kPad + 20), kDrumRed},
      beam{-250, 340, static_cast<int16_t>(kPad - 20), 250, 370, static_cast<int16_t>(kPad + 20), kDrumRed},
      barLow{-210, 20, static_cast<int16_t>(kPad - 12), 210, 40, static_cast<int16_t>(kPad + 12), kStraw},
      barHigh{-210, 300, static_cast<int16_t>(kPad - 12), 210, 320, static_cast<int16_t>(kPad + 12), kStraw},
      lamp{-30, 370, static_cast<int16_t>(kPad - 30), 30, 420, static_cast<int16_t>(kPad + 30), kStraw};
  std::vector<std::pair<uint16_t, uint16_t>> solid;
  for (const ShapeBox* b : {&hall, &roof, &chimneyA, &chimneyB, &pad, &postA, &postB, &beam})
    solid.push_back({ShapeBoxCorners(a, *b), b->colour});
  const uint16_t low = ShapeBoxCorners(a, barLow), high = ShapeBoxCorners(a, barHigh), bar = ShapeBoxCorners(a, barLow);
  const uint16_t lampFirst = ShapeBoxCorners(a, lamp);
  // The dock point at the pad's centre, where a vehicle's centre rides on
  // level 22's slope; the chimneys' tops.
  const uint16_t dock = a.Vertex(0, 0, kPad);
  const uint16_t sparkA = a.Vertex(-170, 430, 70), sparkB = a.Vertex(170, 430, 70);
  const uint16_t centre = a.Vertex(0, 150, 20);
  a.collisionRadius = 420;
  a.CollisionOp(7).CollisionI16(static_cast<int16_t>(ShapeSlot(centre)));
  a.CollideSphere(250, ShapeSlot(centre));
  a.CollideEnd();
  a.AllSingles();
  for (const auto& [first, colour] : solid) ShapeLitBox(a, first, colour);
  // The lift's bar rides up its frame with the build (channel 6).
  ShapeLerpBox(a, bar, low, high, 6);
  ShapeLitBox(a, bar, kStraw);
  // The lamp over the pad while finishing, handing over and cooling down
  // (channel 7 not 0).
  a.Op("JumpDiffer", 0).OffsetTo("lit").W({ShapeAssembler::Channel(7), ShapeAssembler::Const(0)});
  a.JumpTo("unlit");
  a.Label("lit");
  ShapeLitBox(a, lampFirst, kDrumRed);
  a.Label("unlit");
  a.Op("ObjectPoint", 0x21).W({ShapeSlot(dock), 6, ShapeSlot(dock), 0});
  a.Op("ObjectPoint", 0x21).W({ShapeSlot(sparkA), 7, ShapeSlot(sparkA), 0});
  a.Op("ObjectPoint", 0x21).W({ShapeSlot(sparkB), 7, ShapeSlot(sparkB), 1});
  a.Op(0);
  return a.Build();
}

LevelObject SampleStationLevelObject() {
  // The offered products: items 18, 17 and 2.
  return {kSampleStationTemplate,
          kSampleStationX,
          0,
          kSampleStationZ,
          {kSampleStationTurn, 0, 0},
          {{23, PropertyU16(18)}, {24, PropertyU16(17)}, {25, PropertyU16(2)}}};
}

std::vector<SampleSound> SampleStationSounds() {
  return {
      {28, Drone(110, 4, 6000)},  // at work
      {48, Fanfare()},            // a product handed over
      {75, Drone(55, 1, 4000)},   // idle
  };
}

}  // namespace databuilder
