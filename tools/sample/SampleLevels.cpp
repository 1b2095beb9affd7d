#include "SampleLevels.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>

#include "SampleBall.h"
#include "SampleCampaign.h"
#include "SampleCapture.h"
#include "SampleContent.h"
#include "SampleCreatures.h"
#include "SampleExits.h"
#include "SampleFields.h"
#include "SampleFlocksTurrets.h"
#include "SampleFlyers.h"
#include "SampleHerdKinds.h"
#include "SampleHud.h"
#include "SampleJets.h"
#include "SampleLevelScreens.h"
#include "SampleOrdnance.h"
#include "SamplePickups.h"
#include "SampleRace.h"
#include "SampleScripted.h"
#include "SampleSequence.h"
#include "SampleStation.h"
#include "SampleStrike.h"
#include "SampleTriggers.h"
#include "SampleVehicle.h"
#include "SampleWorkers.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Overlay 48's own colours, from kSampleLevelFirstColour.
enum LevelColour : uint16_t {
  kGlow0 = kSampleLevelFirstColour,
  kGlow1,
  kGlow2,
  kGlow3,
  kHillFar,
  kHillNear,
  kHillDark,
  kSun,
  kLevelColourEnd
};

int16_t Cut(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32767l, 32767l)); }

// An unlit, unculled polygon (seen from both sides) of source vertices.
void Flat(ShapeAssembler& a, uint16_t colour, std::initializer_list<uint16_t> vertices) {
  a.Op(vertices.size() == 4 ? "FlatQuad" : "FlatTri", 0).W({colour, 0});
  for (uint16_t v : vertices) a.W(static_cast<uint16_t>(2 * v));
}

// An unconditional jump of any length: two equal values never differ.
void JumpAlways(ShapeAssembler& a, const std::string& label) {
  a.Op("JumpDiffer", 1).OffsetTo(label).W({ShapeAssembler::Const(0), ShapeAssembler::Const(0)});
}

// Skips to the label unless the value equals the constant.
void UnlessEqual(ShapeAssembler& a, uint16_t value, uint16_t constant, const std::string& label) {
  a.Op("JumpDiffer", 0).OffsetTo(label).W({value, ShapeAssembler::Const(constant)});
}

// Records stay whole words long: an even number of vertices.
void EvenVertices(ShapeAssembler& a, uint16_t last) {
  if (last % 2 == 0) a.Vertex(0, 0, 0);
}

// The loading emblem: a star of four to eight points (channel 1's variant,
// 0 to 4) about a hub, in one of four golds by the pulse (channel 2's top
// two bits).
Bytes EmblemShape() {
  ShapeAssembler a;
  a.radius = 140;
  a.flags = 0x60;  // never fogged, no name
  struct Star {
    uint16_t hub, first;
    int points;
  };
  std::vector<Star> stars;
  uint16_t last = 0;
  for (int s = 0; s < 5; ++s) {
    const int n = 4 + s;
    Star star{a.Vertex(0, 0, 0), 0, n};
    for (int k = 0; k < 2 * n; ++k) {
      const double angle = kPi * k / n + kPi / 2;
      const double r = (k % 2 == 0) ? 120 : 46;
      last = a.Vertex(Cut(r * std::cos(angle)), Cut(r * std::sin(angle)), 0);
      if (k == 0) star.first = last;
    }
    stars.push_back(star);
  }
  EvenVertices(a, last);
  a.AllSingles();
  a.Op("Shr").W({0, ShapeAssembler::Channel(2), ShapeAssembler::Const(14)});
  const uint16_t glow[4] = {kGlow0, kGlow1, kGlow2, kGlow3};
  for (int s = 0; s < 5; ++s) {
    const std::string next = "star" + std::to_string(s + 1);
    UnlessEqual(a, ShapeAssembler::Channel(1), static_cast<uint16_t>(s), next);
    const Star& star = stars[static_cast<size_t>(s)];
    for (int g = 0; g < 4; ++g) {
      const std::string other = next + "glow" + std::to_string(g);
      UnlessEqual(a, ShapeAssembler::Var(0), static_cast<uint16_t>(g), other);
      for (int k = 0; k < 2 * star.points; k += 2) {
        const auto at = [&](int i) {
          return static_cast<uint16_t>(star.first + (i + 2 * star.points) % (2 * star.points));
        };
        // The points' two halves in neighbouring golds: a cut-facet look.
        Flat(a, glow[g], {star.hub, at(k - 1), at(k)});
        Flat(a, glow[std::max(0, g - 1)], {star.hub, at(k), at(k + 1)});
      }
      JumpAlways(a, "end");
      a.Label(other);
    }
    a.Label(next);
  }
  a.Label("end");
  a.Op(0);
  return a.Build();
}

// The far hills: a ring of ridges 16,000 about the eye, from below the
// horizon to peaks 50 to 1,750 high, and a sun above them beyond.
Bytes BackdropShape() {
  ShapeAssembler a;
  a.radius = 20000;
  a.flags = 0x60;
  constexpr int kSegments = 36;
  constexpr double kRing = 16000;
  std::vector<uint16_t> foot, peak;
  for (int k = 0; k < kSegments; ++k) {
    const double angle = 2 * kPi * k / kSegments;
    const double h = 900 + 600 * std::sin(3 * angle + 0.7) * std::cos(5 * angle) + 250 * std::sin(11 * angle);
    foot.push_back(a.Vertex(Cut(kRing * std::sin(angle)), -2500, Cut(kRing * std::cos(angle))));
    peak.push_back(a.Vertex(Cut(kRing * std::sin(angle)), Cut(h), Cut(kRing * std::cos(angle))));
  }
  // The sun: a disc of twelve sides, 1,300 across, low in the north-east.
  const double sx = 6000, sy = 3400, sz = 17000;
  const uint16_t centre = a.Vertex(Cut(sx), Cut(sy), Cut(sz));
  std::vector<uint16_t> rim;
  uint16_t last = centre;
  for (int k = 0; k < 12; ++k) {
    const double angle = 2 * kPi * k / 12;
    rim.push_back(last = a.Vertex(Cut(sx + 1300 * std::cos(angle) * 0.94), Cut(sy + 1300 * std::sin(angle)),
                                  Cut(sz - 1300 * std::cos(angle) * 0.33)));
  }
  EvenVertices(a, last);
  a.AllSingles();
  for (int k = 0; k < 12; ++k)
    Flat(a, kSun, {centre, rim[static_cast<size_t>(k)], rim[static_cast<size_t>((k + 1) % 12)]});
  for (int k = 0; k < kSegments; ++k) {
    const auto n = static_cast<size_t>((k + 1) % kSegments), i = static_cast<size_t>(k);
    Flat(a, k % 3 == 0 ? kHillDark : (k % 2 ? kHillFar : kHillNear), {foot[i], peak[i], peak[n], foot[n]});
  }
  a.Op(0);
  return a.Build();
}

// Level 18's creatures, within 3000 of its start (1200, 800), whose view
// looks along -z up the rise. The trail strike on the hill ahead-left (its
// blasts reach 3000) and a hostile herd creature's death blast (2500) would
// end the others: each scene lies beyond both. The bob turret alone lies
// farther, in the lake, the nearest water. Heights are above the ground.
void AddCreatureKindObjects(std::vector<LevelObject>& objects) {
  constexpr int16_t kHerdAbove = kSampleHerdScale / 2, kLeggedAbove = kSampleLeggedScale / 2;
  constexpr uint32_t kSide0 = 0, kSide2 = 3;
  using Place = std::pair<int16_t, int16_t>;
  // Ahead of the start, a little right: the wild herd grazing and a worker
  // among them; a body of side 0 carries item 54, which the player does
  // not hold, for the other worker to examine and bring. The herd's worker
  // starts at the herd's height just west of one of it and
  // heads east, into that creature drifting west: where they
  // touch, the worker tames it, in sight of the vehicle at its start.
  for (const auto& [x, z] : {Place{0, -300}, {250, -450}, {100, -650}})
    objects.push_back({kSampleWildHerdTemplate, x, kHerdAbove, z, {0x2000, 0, 0}, {HomeProperty(x, z)}});
  objects.push_back({kSampleWorkerTemplate, 120, kHerdAbove, -450, {0, 0, 0}, {{6, PropertyI32(kSide2)}}});
  // The other worker and the body stand ahead-left of the start, clear of
  // the machines about it, so that the worker, once it has examined the
  // body, walks straight to the vehicle standing there. Its own weights put
  // the player first once it knows what the player lacks: with the kind's
  // weights, work and the furniture it has yet to study win over a vehicle
  // farther than about 300 away.
  objects.push_back({kSampleWorkerTemplate,
                     1750,
                     30,
                     500,
                     {0, 0, 0},
                     {{6, PropertyI32(kSide2)}, WorkerWeightsProperty({400, 900, 1000, 0, 100, 100, 150, 0, 200})}});
  objects.push_back({2, 1500, 60, 600, {0, 0, 0}, {{6, PropertyI32(kSide0)}, {9, PropertyU16(54)}}});
  // Beyond them, where the ground falls west: the legged creatures of rig
  // kinds 0 to 4 and the swaying one. They wander: the swaying one stands
  // west among them, 2900 from the start and 4200 from the trail strike.
  // From the east end (500, -1500) it strayed within the strike's reach
  // (3000): its blast, on its own spot while no vehicle is near, killed
  // it, the small blast of its death sent the hopper (rig kind 4) running
  // into the body at a speed that killed both, and the hopper's death blast
  // took the worker.
  for (int k = 0; k < 5; ++k)
    objects.push_back({kSampleLeggedTemplates[k],
                       static_cast<int16_t>(-700 + 220 * k),
                       kLeggedAbove,
                       static_cast<int16_t>(-1200 - 150 * (k % 2)),
                       {0x4000, 0, 0},
                       {}});
  objects.push_back({kSampleSwayingTemplate, -500, kLeggedAbove, -1500, {0x4000, 0, 0}, {}});
  // Three armed birds of side 18 high over the rise. The armed creatures
  // see the vehicle only near: none fires at the start.
  for (const auto& [x, z] : {Place{-200, -1700}, {200, -1900}, {-600, -1600}})
    objects.push_back(
        {kSampleBirdTemplate, x, 600, z, {0, 0, 0}, {HomeAboveProperty(x, 600, z), AwarenessProperty(1500)}});
  // To the right, the blast emplacement; behind it, off the way back, the
  // hostile herd.
  objects.push_back({kSampleBlastTemplate, -1500, 0, -100, {0, 0, 0}, {AwarenessProperty(2000)}});
  for (const auto& [x, z] : {Place{-1000, 2300}, {-700, 2100}, {-1300, 2100}})
    objects.push_back({kSampleHostileHerdTemplate, x, kHerdAbove, z, {-0x2000, 0, 0}, {HomeProperty(x, z)}});
  // Among the machines south-west of the start, which are its landing
  // sites, a lander; nearer the start a rescue lander that carries two.
  objects.push_back({kSampleLanderTemplate, -600, 900, 2700, {0, 0, 0}, {}});
  // The rescue lander's own weights: it runs from harm and wanders, and
  // rescues (its last weight) rather than travels.
  objects.push_back({kSampleLanderTemplate,
                     600,
                     900,
                     2200,
                     {0, 0, 0},
                     {LanderWeightsProperty({0, 300, 60, 0, 40, 0, 0, 100, 0, 500}), LanderRescueProperty(3000, 2)}});
  // East of the start a hover turret, the anti-air emplacement, which
  // fires only at what flies, and a glow pair across the way. Each sees
  // only what comes near.
  objects.push_back({kSampleHoverTemplate, 3300, 400, 1100, {0, 0, 0}, {AwarenessProperty(1500)}});
  objects.push_back({kSampleAntiAirTemplate, 3000, 0, 2400, {0, 0, 0}, {AwarenessProperty(1000)}});
  const auto glow = static_cast<uint32_t>(objects.size());
  objects.push_back(
      {kSampleGlowTemplate, 2700, 250, 900, {0, 0, 0}, {GlowPartnerProperty(glow + 2), AwarenessProperty(1000)}});
  objects.push_back(
      {kSampleGlowTemplate, 2700, 250, 1900, {0, 0, 0}, {GlowPartnerProperty(glow + 1), AwarenessProperty(1000)}});
  // In the lake, on the line from the start to its middle: the bob turret.
  objects.push_back({kSampleBobTemplate, 12365, 0, 12262, {0, 0, 0}, {}});
}

}  // namespace

Bytes SampleStartPointSection(const SampleStartPoint& entry0, const SampleStartPoint& entry1) {
  const auto at = [](int16_t x, int16_t z) { return uint32_t(uint16_t(x)) | uint32_t(uint16_t(z)) << 16; };
  return WordSection({at(entry0.x, entry0.z), uint32_t(uint16_t(entry0.heading)), at(entry1.x, entry1.z),
                      uint32_t(uint16_t(entry1.heading))});
}

const TextList& SampleLevelSharedTextList() {
  static const TextList texts = {
      {223, "Drive through the gate"},
      {275, "Time"},
      {276, "Countdown"},
      {283, "Entering the valley"},
  };
  return texts;
}

std::vector<Bytes> SampleLevelSharedShapes() {
  std::vector<Bytes> shapes = {SampleVehicleShape(), EmblemShape(), SampleStationShape(), BackdropShape()};
  for (Bytes& s : SampleBallShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SamplePickupShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleExitShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleWeaponShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleCreatureShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleHerdKindShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleWorkerShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleFlockTurretShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleFlyerShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleFieldShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleTriggerShapes()) shapes.push_back(std::move(s));
  shapes.push_back(SampleBuggyBehindShape());
  for (Bytes& s : SampleCaptureShapes()) shapes.push_back(std::move(s));
  return shapes;
}

std::vector<Range> SampleLevelSharedShapeRanges() {
  static_assert(kSampleGoalShape == kSampleOtherBallShape + 1, "the goal follows the ball's second look");
  std::vector<Range> ranges = {{0, kSampleVehicleShape},
                               {1, static_cast<int16_t>(kSampleEmblemShape - 1)},
                               {2, static_cast<int16_t>(kSampleStationShape - 2)},
                               {3, static_cast<int16_t>(kSampleBackdropShape - 3)},
                               {4, static_cast<int16_t>(kSampleBallShape - 4)},
                               {5, static_cast<int16_t>(kSampleOtherBallShape - 5)},
                               {7, static_cast<int16_t>(kSampleCratePickupShape - 7)},
                               {8, static_cast<int16_t>(kSampleResourcePickupShape - 8)}};
  for (const Range& r : SampleExitShapeRanges(11)) ranges.push_back(r);
  for (const Range& r : SampleWeaponShapeRanges(static_cast<uint16_t>(11 + SampleExitShapes().size())))
    ranges.push_back(r);
  for (const Range& r :
       SampleCreatureShapeRanges(static_cast<uint16_t>(11 + SampleExitShapes().size() + SampleWeaponShapes().size())))
    ranges.push_back(r);
  const size_t herdKindsFirst =
      11 + SampleExitShapes().size() + SampleWeaponShapes().size() + SampleCreatureShapes().size();
  for (const Range& r : SampleHerdKindShapeRanges(static_cast<uint16_t>(herdKindsFirst))) ranges.push_back(r);
  const size_t workersFirst = herdKindsFirst + SampleHerdKindShapes().size();
  for (const Range& r : SampleWorkerShapeRanges(static_cast<uint16_t>(workersFirst))) ranges.push_back(r);
  const size_t flyersFirst = workersFirst + SampleWorkerShapes().size();
  for (const Range& r : SampleFlockTurretShapeRanges(static_cast<uint16_t>(flyersFirst))) ranges.push_back(r);
  const size_t huntersFirst = flyersFirst + SampleFlockTurretShapes().size();
  for (const Range& r : SampleFlyerShapeRanges(static_cast<uint16_t>(huntersFirst))) ranges.push_back(r);
  const size_t fieldsFirst = huntersFirst + SampleFlyerShapes().size();
  for (const Range& r : SampleFieldShapeRanges(static_cast<uint16_t>(fieldsFirst))) ranges.push_back(r);
  const size_t triggersFirst = fieldsFirst + SampleFieldShapes().size();
  for (const Range& r : SampleTriggerShapeRanges(static_cast<uint16_t>(triggersFirst))) ranges.push_back(r);
  const auto buggy = static_cast<uint16_t>(triggersFirst + SampleTriggerShapes().size());
  ranges.push_back({buggy, static_cast<int16_t>(kSampleBuggyBehindShape - buggy)});
  for (const Range& r : SampleCaptureShapeRanges(static_cast<uint16_t>(buggy + 1))) ranges.push_back(r);
  return ranges;
}

std::vector<std::array<uint16_t, 2>> SampleLevelSharedColours() {
  // The sky; the emblem's four golds, dim to bright; the hills' far, near
  // and dark faces; the sun.
  return {{Colour555(120, 160, 216), 0}, {Colour555(96, 64, 16), 0},    {Colour555(160, 112, 32), 0},
          {Colour555(216, 168, 64), 0},  {Colour555(240, 216, 136), 0}, {Colour555(88, 120, 136), 0},
          {Colour555(72, 104, 112), 0},  {Colour555(64, 88, 104), 0},   {Colour555(248, 232, 168), 0}};
}

std::vector<Range> SampleLevelSharedColourRanges() {
  return {{0, kSampleSkyColour}, {1, static_cast<int16_t>(kSampleLevelFirstColour - 1)}};
}

// (R, G, B, spare): the bars amber, the captions a pale cream, the menus'
// third colour, which the briefing's lines pulse towards, a warm gold.
std::vector<uint32_t> SampleLevelSharedShades() { return {0x0030B0E8u, 0x00B8D8E8u, 0x0060C0F0u}; }

std::vector<Range> SampleLevelSharedShadeRanges() {
  return {{0, kSampleBarShade},
          {1, static_cast<int16_t>(kSampleCaptionShade - 1)},
          {2, static_cast<int16_t>(kSampleMenuThirdShade - 2)}};
}

void AddSampleAttractPicture(GraphicSet& graphics, const GraphicFile& file) {
  // A dusk over a ridge and a lake, 128 x 128.
  const auto texel = [](int x, int y) -> uint16_t {
    const auto c = [](double r, double g, double b) {
      return Colour555(std::clamp(int(r), 0, 216), std::clamp(int(g), 0, 216), std::clamp(int(b), 0, 216));
    };
    const double ridge = 64 + 10 * std::sin(x * 0.07 + 1) + 6 * std::sin(x * 0.19);
    const double dx = x - 88, dy = y - 44;
    if (y < ridge) {
      if (dx * dx + dy * dy < 11 * 11) return c(216, 200, 140);
      const double t = y / ridge;
      return c(40 + 170 * t, 50 + 90 * t, 120 - 40 * t);
    }
    if (y < 96) return c(40 + (y - ridge), 30 + (y - ridge) / 2, 60);
    // The lake mirrors the sky, darker, with a sun glint.
    const double t = (y - 96) / 32.0;
    if (std::abs(dx) < 8 - 6 * t && (y % 3) == 0) return c(200, 180, 120);
    return c(100 - 60 * t, 80 - 40 * t, 110 - 30 * t);
  };
  // 8-bit texels through a palette of the picture's own colours, each in 32
  // light levels and then plain, so the software renderer's lit quads fade
  // it (it does not light 16-bit texels).
  std::vector<uint16_t> colours;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (std::find(colours.begin(), colours.end(), texel(x, y)) == colours.end()) colours.push_back(texel(x, y));
  if (colours.size() > 256) throw std::logic_error("the attract picture has more than 256 colours");
  const int32_t paletteIndex = graphics.AddPalette(file, SampleLitPalette(colours));
  for (int k = 0; k < 4; ++k) {
    const int ox = (k & 1) * 64, oy = (k >> 1) * 64;
    graphics.Add(file, static_cast<uint16_t>(8 + k), PalettedRecord(paletteIndex, 0, 256),
                 TexelImage::Paletted(64, 64, [&, ox, oy](int x, int y) {
                   const auto at = std::find(colours.begin(), colours.end(), texel(ox + x, oy + y));
                   return static_cast<uint8_t>(at - colours.begin());
                 }));
  }
}

Bytes SampleSpeakerShape() {
  ShapeAssembler a;
  a.radius = 140;
  a.flags = 0x60;
  // An inset stands its model up by a quarter turn about X and so looks
  // down the model's +y axis: the face lies in the xz plane, its front at
  // +y and its up at +z. The speaker stands beside the edge of the box it
  // speaks for and slides out through it by the inset's level (channel 1:
  // 65535 closed, the box's resting level while it talks), along the face's
  // -x: left of a hint box, whose inset is not turned, up out of the message
  // box's top edge, whose inset turns it a quarter turn, and right of the
  // results' pages, turned half a turn. At rest it clears the text: the hint
  // box's speaker stands left of its lines, the message box's shows its
  // lower edge above the first line. Levels above the hint box's (0xA000)
  // slide it no further, so that the insets resting higher stay in sight.
  // The results' pages alone turn their speaker past 0x4400 (0x6000; the
  // talk level, channel 3, is the turn once they talk): so much turn takes
  // the slide back to 0x8C00's, so that those speakers, at 900/1024 of the
  // display's width, stand between the pages' right-aligned text (91/100
  // of the width) and the display's right edge.
  constexpr int kSlideAtNought = -53, kSlideAtFull = 128;
  constexpr uint16_t kFurthestLevel = 0xA000;
  struct Moving {
    uint16_t drawn, from, to;
  };
  std::vector<Moving> moving;
  // quad takes the face's (x, y) and a depth z below the front (negative:
  // nearer the eye) and puts it at (x, -z, y); each corner is drawn from a
  // vertex lerped between its two slid places.
  const auto quad = [&](int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t z) {
    const auto h = static_cast<int16_t>(-z);
    const int16_t xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const uint16_t first = a.Vertex(x0, h, y0);
    for (int k = 1; k < 4; ++k) a.Vertex(xs[k], h, ys[k]);
    for (int k = 0; k < 4; ++k) {
      const uint16_t from = a.Vertex(static_cast<int16_t>(xs[k] - kSlideAtNought), h, ys[k]);
      const uint16_t to = a.Vertex(static_cast<int16_t>(xs[k] - kSlideAtFull), h, ys[k]);
      moving.push_back({static_cast<uint16_t>(first + k), from, to});
    }
    return first;
  };
  // A square loudspeaker, the same whichever way an inset turns it: the
  // cabinet, the dark grille cover, and the cone or the closed slats.
  // Small beside the box or the page it speaks for: 50 pixels across at
  // 640 x 480.
  const uint16_t body = quad(-24, -24, 24, 24, 0);
  const uint16_t cover = quad(-20, -20, 20, 20, -2);
  // The cone, a thin grey ring.
  std::vector<std::array<uint16_t, 2>> cones;
  for (int16_t k = 0; k < 4; ++k) {
    const auto r = static_cast<int16_t>(4 + 4 * k), q = static_cast<int16_t>(r - 2);
    cones.push_back({quad(static_cast<int16_t>(-r), static_cast<int16_t>(-r), r, r, -3),
                     quad(static_cast<int16_t>(-q), static_cast<int16_t>(-q), q, q, -4)});
  }
  std::vector<uint16_t> slats;
  for (int16_t k = 0; k < 5; ++k)
    slats.push_back(quad(-16, static_cast<int16_t>(-18 + 8 * k), 16, static_cast<int16_t>(-15 + 8 * k), -3));
  a.AllSingles();
  // Variable 2: the level, held at the furthest slide, less 5/7 of the
  // talk level past 0x4400 (variable 3): 0x1400 at the pages' 0x6000,
  // rising smoothly while they open.
  constexpr uint16_t kPagesTurn = 0x4400;
  a.Op("Below").W({2, ShapeAssembler::Channel(1), ShapeAssembler::Const(kFurthestLevel + 1)});
  a.Op("Max").W({3, ShapeAssembler::Channel(3), ShapeAssembler::Const(kPagesTurn)});
  a.Op("Sub").W({3, ShapeAssembler::Var(3), ShapeAssembler::Const(kPagesTurn)});
  a.Op("Mul").W({3, ShapeAssembler::Var(3), ShapeAssembler::Const(5)});
  a.Op("Div").W({3, ShapeAssembler::Var(3), ShapeAssembler::Const(7)});
  a.Op("Sub").W({2, ShapeAssembler::Var(2), ShapeAssembler::Var(3)});
  for (const Moving& m : moving)
    a.Op("Lerp", 0x03).W({ShapeSlot(m.drawn), ShapeSlot(m.from), ShapeSlot(m.to), ShapeAssembler::Var(2)});
  const auto draw = [&](uint16_t first, uint16_t colour) {
    Flat(a, colour,
         {first, static_cast<uint16_t>(first + 1), static_cast<uint16_t>(first + 2), static_cast<uint16_t>(first + 3)});
  };
  // Colours of the kit: 0 black, 3 grey.
  draw(body, 3);
  draw(cover, 0);
  // Closed while channel 2 is in its upper half: the slats.
  a.Op("Shr").W({0, ShapeAssembler::Channel(2), ShapeAssembler::Const(15)});
  UnlessEqual(a, ShapeAssembler::Var(0), 1, "open");
  for (uint16_t s : slats) draw(s, 3);
  JumpAlways(a, "end");
  a.Label("open");
  // The cone by the talk level's top two bits.
  a.Op("Shr").W({1, ShapeAssembler::Channel(3), ShapeAssembler::Const(14)});
  for (uint16_t k = 0; k < 4; ++k) {
    const std::string next = "cone" + std::to_string(k + 1);
    UnlessEqual(a, ShapeAssembler::Var(1), k, next);
    draw(cones[k][0], 3);
    draw(cones[k][1], 0);
    JumpAlways(a, "end");
    a.Label(next);
  }
  a.Label("end");
  a.Op(0);
  return a.Build();
}

std::vector<int32_t> SampleSmallLevels() {
  std::vector<int32_t> out;
  for (int32_t level = 1; level <= kSampleLastLevel; ++level) {
    const bool built = level == kSampleFirstLevel || level == kSampleReturnLevel || level == kSampleNewGameLevel ||
                       level == kSampleFarShoreLevel || level == kSampleOrdnanceLevel || level == kSampleRaceLevel ||
                       level == kSampleBallLevel || level == kSampleCaptureLevel || level == kSampleScriptedLevel ||
                       level == kSampleSequenceLevel ||
                       std::find(std::begin(kSampleCampaignFormLevels), std::end(kSampleCampaignFormLevels), level) !=
                           std::end(kSampleCampaignFormLevels) ||
                       std::find(std::begin(kSampleAttractLevels), std::end(kSampleAttractLevels), level) !=
                           std::end(kSampleAttractLevels);
    if (!built) out.push_back(level);
  }
  return out;
}

std::vector<int8_t> SampleLevelOverlays() {
  std::vector<int8_t> out{static_cast<int8_t>(kSampleReturnLevel + 10)};
  for (int32_t level : kSampleAttractLevels) out.push_back(static_cast<int8_t>(level + 10));
  out.push_back(static_cast<int8_t>(kSampleOrdnanceLevel + 10));
  out.push_back(static_cast<int8_t>(kSampleRaceLevel + 10));
  out.push_back(static_cast<int8_t>(kSampleBallLevel + 10));
  out.push_back(static_cast<int8_t>(kSampleCaptureLevel + 10));
  out.push_back(static_cast<int8_t>(kSampleFarShoreLevel + 10));
  out.push_back(static_cast<int8_t>(kSampleScriptedLevel + 10));
  out.push_back(static_cast<int8_t>(kSampleSequenceLevel + 10));
  for (int32_t level : kSampleCampaignFormLevels) out.push_back(static_cast<int8_t>(level + 10));
  for (int32_t level : SampleSmallLevels()) out.push_back(static_cast<int8_t>(level + 10));
  return out;
}

LevelData SampleOpenLevel(int16_t musicTrack) {
  LevelData level;
  level.fogOffsetLimit = 4000;
  level.musicTrack = musicTrack;
  level.damageDivisor = 256;
  level.viewParam = 1800;
  level.deathLimit = 3;
  level.flags = 0x20;  // the radar shows water
  level.lightSteps = {56};
  return level;
}

void AddSampleLevels(std::vector<SampleFile>& files, const Bytes& mapSection, int16_t musicTrack) {
  // The ridge camp: level 22's ground without a time limit, from level 22's
  // other start point (its entry 0, where level 22's back action leads), a
  // few bodies of its own about it.
  LevelData camp = SampleOpenLevel(musicTrack);
  camp.objects = {
      {2, 1400, 60, 900, {0, 0x100, 0}, {}},
      {3, 1000, 40, 1100, {0, 0, 0}, {}},
      {kSampleFixedCubeTemplate, 1250, 0, 500, {0, 0x40, 0}, {}},
      {6, 900, 50, 700, {0, 0, 0}, {}},
  };
  const Bytes starts = SampleStartPointSection(kSampleOutpostOtherStart, kSampleOutpostStart);
  // Level 18 alone also holds the trail strike on its hill.
  LevelData ridge = camp;
  ridge.objects.push_back(SampleStrikeLevelObject());
  // And, away from its start, a barrage and a wave spawner copying the body
  // of level index 1.
  AddSampleRidgeSpawners(ridge, 1);
  AddSampleExitLevel18Objects(ridge.objects);
  // Last, so that the level indices before them stay: the creatures, then
  // the way out, ahead of the start beyond the herd, on to level 7.
  AddCreatureKindObjects(ridge.objects);
  AddSampleExitLevel18Gate(ridge.objects);
  files.push_back({kSampleReturnLevel + 10,
                   kBase,
                   0,
                   0,
                   {TextSection({"Ridge Camp"}), starts, mapSection, RelocatableSection(LevelBlock({ridge}))}});
  // The attract levels also hold three bodies far out over the ground, so
  // that the wanderer, which flies only to an object beyond 2000 of it,
  // carries the camera away from the camp and back.
  LevelData attract = camp;
  attract.objects.push_back({3, 6200, 60, 1800, {0, 0, 0}, {}});
  attract.objects.push_back({3, 2000, 60, 7200, {0, 0, 0}, {}});
  attract.objects.push_back({3, -3600, 60, 2400, {0, 0, 0}, {}});
  const Bytes attractLevel = RelocatableSection(LevelBlock({attract}));
  for (int32_t number : kSampleAttractLevels)
    files.push_back({number + 10,
                     kBase,
                     0,
                     0,
                     {TextSection({"Ridge Camp " + std::to_string(number)}), starts, mapSection, attractLevel}});
  // The camp's ground and settings from level 22's first start point, with
  // objects of their own: the ordnance yard, its objects ahead of it, and
  // the buggy race, onto its grid.
  const auto fromFirstStart = [&](int32_t number, const char* name, std::vector<LevelObject> objects) {
    LevelData data = camp;
    data.objects = std::move(objects);
    files.push_back({number + 10,
                     kBase,
                     0,
                     0,
                     {TextSection({name}), SampleStartPointSection(kSampleOutpostStart, kSampleOutpostOtherStart),
                      mapSection, RelocatableSection(LevelBlock({data}))}});
  };
  fromFirstStart(kSampleOrdnanceLevel, kSampleOrdnanceLevelName, SampleOrdnanceLevelObjects());
  fromFirstStart(kSampleRaceLevel, kSampleRaceLevelName, SampleRaceLevelObjects());
  fromFirstStart(kSampleBallLevel, kSampleBallLevelName, SampleBallLevelObjects());
  fromFirstStart(kSampleCaptureLevel, kSampleCaptureLevelName, SampleCaptureLevelObjects());
  // Level 21, the scripted sequence's, from the first start point too.
  LevelData sequence = camp;
  AddSampleSequenceLevel(sequence);
  files.push_back(
      {kSampleSequenceLevel + 10,
       kBase,
       0,
       0,
       {TextSection({kSampleSequenceLevelName}), SampleStartPointSection(kSampleOutpostStart, kSampleOutpostOtherStart),
        mapSection, RelocatableSection(LevelBlock({sequence}))}});
  // Far Shore, the campaign's last level, from the first start point too,
  // its name, orders and briefing lines in its own texts.
  std::vector<std::string> farShoreTexts = {"Far Shore"};
  for (const auto& [id, text] : SampleFarShoreTextList()) farShoreTexts.push_back(text);
  files.push_back({kSampleFarShoreLevel + 10,
                   kBase,
                   0,
                   0,
                   {TextSection(farShoreTexts), SampleStartPointSection(kSampleOutpostStart, kSampleOutpostOtherStart),
                    mapSection, RelocatableSection(LevelBlock({SampleFarShoreLevel(camp)}))}});
  // The scripted road, from the first start point along the way ahead.
  files.push_back(
      {kSampleScriptedLevel + 10,
       kBase,
       0,
       0,
       {TextSection({kSampleScriptedLevelName}), SampleStartPointSection(kSampleOutpostStart, kSampleOutpostOtherStart),
        mapSection, RelocatableSection(LevelBlock({SampleScriptedLevel(camp)}))}});
  // The campaign's levels on grounds of their own.
  AddSampleCampaignLevels(files, musicTrack);
  // The small levels: the camp's ground and start points without its bodies.
  LevelData empty = camp;
  empty.objects.clear();
  const Bytes small = RelocatableSection(LevelBlock({empty}));
  for (int32_t number : SampleSmallLevels())
    files.push_back({number + 10,
                     kBase,
                     0,
                     0,
                     {TextSection({"Open Ground " + std::to_string(number)}), starts, mapSection, small}});
}

}  // namespace databuilder
