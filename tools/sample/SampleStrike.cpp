#include "SampleStrike.h"

#include <array>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

uint16_t Slot(uint16_t vertex) { return static_cast<uint16_t>(2 * vertex); }

struct Box {
  int16_t x0, y0, z0, x1, y1, z1;
};
using Corners8 = std::array<std::array<int16_t, 3>, 8>;

// The eight corners in the order the faces name them: bit 0 x, bit 1 y,
// bit 2 z, each the box's far side when set.
Corners8 CornersOf(const Box& b) {
  Corners8 c{};
  for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? b.x1 : b.x0, (i & 2) ? b.y1 : b.y0, (i & 4) ? b.z1 : b.z0};
  return c;
}

// Colours of the kit: 1 red, 2 white, 3 grey; the furniture's rock and drum.
constexpr uint16_t kRed = 1, kWhite = 2, kGrey = 3;
constexpr uint16_t kRock = kFurnitureFirstColour + 3, kDrum = kFurnitureFirstColour + 4;

// Draws boxes whose corners the program places itself: each box is either
// fixed or lerped by a channel from its rest corners (at 0) to its full
// ones (at 65535).
class TowerWriter {
 public:
  TowerWriter(int32_t radius) {
    a_.radius = radius;
    a_.flags = 0x40;  // no name
    a_.AxisNormals();
    centre_ = a_.Vertex(0, 100, 0);
  }

  void Fixed(const Box& b, uint16_t colour) { parts_.push_back({Corners(CornersOf(b)), 0, 0, colour}); }
  void Moving(const Box& full, const Corners8& rest, uint16_t channel, uint16_t colour) {
    const uint16_t f = Corners(CornersOf(full));
    parts_.push_back({f, Corners(rest), channel, colour});
  }

  Bytes Build() {
    if (a_.Vertex(0, 0, 0) % 2 == 0) a_.Vertex(0, 0, 0);
    // One sphere about the plinth, which a cable or a hold takes it by.
    a_.collisionRadius = 251;
    a_.CollisionOp(7).CollisionI16(static_cast<int16_t>(Slot(centre_)));
    a_.CollideSphere(150, Slot(centre_));
    a_.CollideEnd();
    for (const Part& p : parts_) {
      for (uint16_t k = 0; k < 8; ++k) {
        // A fixed corner is placed and projected at once; a moving one is
        // projected once the lerp has placed it.
        a_.Op("Transform", p.channel == 0 ? 0x03 : 0x01).W(Slot(static_cast<uint16_t>(p.first + k)));
        if (p.channel == 0) continue;
        a_.Op("Transform", 0x01).W(Slot(static_cast<uint16_t>(p.rest + k)));
        a_.Op("Lerp", 0x03)
            .W({Slot(static_cast<uint16_t>(p.first + k)), Slot(static_cast<uint16_t>(p.rest + k)),
                Slot(static_cast<uint16_t>(p.first + k)), ShapeAssembler::Channel(p.channel)});
      }
      static const int kFaces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0},
                                       {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
      // Unculled: a part squeezed flat by its channel still shows both sides.
      for (int f = 0; f < 6; ++f) {
        a_.Op("LitQuad", 0).W({p.colour, static_cast<uint16_t>(2 + 2 * f)});
        for (int c = 0; c < 4; ++c) a_.W(Slot(static_cast<uint16_t>(p.first + kFaces[f][c])));
      }
    }
    a_.Op(0);
    a_.AllSingles();
    a_.projectFirst = a_.worldFirst = a_.pairStart = a_.worldEnd = a_.projectEnd = 0;
    return a_.Build();
  }

 private:
  struct Part {
    uint16_t first, rest, channel, colour;
  };
  uint16_t Corners(const Corners8& c) {
    uint16_t first = 0;
    for (int i = 0; i < 8; ++i) {
      const uint16_t v = a_.Vertex(c[i][0], c[i][1], c[i][2]);
      if (i == 0) first = v;
    }
    return first;
  }

  ShapeAssembler a_;
  uint16_t centre_ = 0;
  std::vector<Part> parts_;
};

// A wing's corners folded down: its inner end (x0) stays at the mast, its
// outer end comes in to x and drops by drop.
Corners8 Folded(const Box& b, int16_t x, int16_t drop) {
  Corners8 c = CornersOf(b);
  for (int i = 1; i < 8; i += 2) c[i] = {x, static_cast<int16_t>(c[i][1] - drop), c[i][2]};
  return c;
}

}  // namespace

Bytes SampleStrikeShape() {
  TowerWriter w(520);
  w.Fixed({-120, 0, -120, 120, 70, 120}, kRock);
  w.Fixed({-30, 70, -30, 30, 420, 30}, kGrey);
  w.Fixed({-60, 420, -60, 60, 500, 60}, kRed);
  return w.Build();
}

Bytes SampleStagedStrikeShape() {
  TowerWriter w(900);
  w.Fixed({-160, 0, -160, 160, 90, 160}, kRock);
  w.Moving({-40, 90, -40, 40, 760, 40}, CornersOf({-40, 90, -40, 40, 90, 40}), 5, kGrey);
  w.Moving({-70, 760, -70, 70, 840, 70}, CornersOf({-70, -90, -70, 70, -10, 70}), 2, kWhite);
  const Box left{-40, 300, -30, -260, 360, 30}, right{40, 300, -30, 260, 360, 30};
  w.Moving(left, Folded(left, -100, 800), 3, kDrum);
  w.Moving(right, Folded(right, 100, 800), 4, kDrum);
  w.Moving({-80, 400, -80, 80, 520, 80}, CornersOf({0, 460, 0, 0, 460, 0}), 1, kRed);
  return w.Build();
}

void AddSampleStrikeTemplates(std::vector<ObjectTemplateData>& templates) {
  for (uint16_t id : {kSampleTrailStrikeTemplate, kSampleStagedStrikeTemplate})
    if (templates.size() <= id || templates[id].typeMinusOne != 0xFFFF)
      throw std::logic_error("Creature " + std::to_string(id) + " is taken: the strikes have nowhere to go");
  // Drawn, updated, collidable and present; no hit gets through.
  ObjectTemplateData trail = BodyTemplate(62, kSampleStrikeShape, 0x107, 1000, 300, 0, 0xFFFF, 0);
  trail.dynamic->scale = 300;
  templates[kSampleTrailStrikeTemplate] = trail;
  ObjectTemplateData staged = BodyTemplate(85, kSampleStagedStrikeShape, 0x107, 1000, 300, 0, 0xFFFF, 0);
  staged.dynamic->scale = 300;
  templates[kSampleStagedStrikeTemplate] = staged;
}

LevelObject SampleStrikeLevelObject() {
  return {kSampleTrailStrikeTemplate, kSampleStrikeX, 0, kSampleStrikeZ, {0, 0, 0}, {}};
}

}  // namespace databuilder
