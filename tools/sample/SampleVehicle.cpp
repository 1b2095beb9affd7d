#include "SampleVehicle.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleFurniture.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 22050;

// The vehicle's own colours, from kSampleVehicleFirstColour; the tyres and
// the metal are the furniture's soot, ash and rock.
enum VehicleColour : uint16_t {
  kBuggyRed = kSampleVehicleFirstColour,
  kTruckOchre,
  kHoverTeal,
  kHeliGreen,
  kSkimmerBlue,
  kGlass,
  kLampDim,
  kLampWhite,
  kLampOff,
  kVehicleColourEnd
};
constexpr uint16_t kTyre = kFurnitureFirstColour + 9, kTread = kFurnitureFirstColour + 10,
                   kMetal = kFurnitureFirstColour + 3, kBed = kFurnitureFirstColour + 6;

struct Box {
  int16_t x0, y0, z0, x1, y1, z1;
  uint16_t colour;
};
// A box centred on x = 0.
Box Wide(int16_t hx, int16_t y0, int16_t y1, int16_t z0, int16_t z1, uint16_t colour) {
  return {static_cast<int16_t>(-hx), y0, z0, hx, y1, z1, colour};
}
// A box and its mirror image about x = 0, for x0 < x1 on the positive side.
std::vector<Box> Pair(int16_t x0, int16_t x1, int16_t y0, int16_t y1, int16_t z0, int16_t z1, uint16_t colour) {
  return {{x0, y0, z0, x1, y1, z1, colour},
          {static_cast<int16_t>(-x1), y0, z0, static_cast<int16_t>(-x0), y1, z1, colour}};
}

struct Point {
  int16_t x, y, z;
};
// A wheel: an octagonal prism across x about its hub; the front ones steer.
struct Wheel {
  Point hub;
  int16_t radius, width;
  bool steers;
};
// A part turning about its hub by channel 3, about y (a rotor) or z (a fan);
// its boxes are about the hub.
struct Spinner {
  Point hub;
  bool aboutZ;
  std::vector<Box> boxes;
};
struct Form {
  // Where the turret stands on the hull.
  Point turret{0, 0, 0};
  std::vector<Box> boxes;
  std::vector<Wheel> wheels;
  std::vector<Spinner> spinners;
  Point mounts[2];
  std::vector<Point> dust;
  bool rearLamp = false;
  Box lamp{};
};

Form Buggy() {
  Form f;
  f.turret = {0, -12, 78};
  f.boxes = {Wide(45, -40, -12, -95, 95, kBuggyRed), Wide(35, -32, -14, 95, 118, kBuggyRed),
             Wide(30, -12, 6, -45, 5, kTyre),        Wide(30, -12, 18, -95, -55, kMetal),
             Wide(40, 34, 42, -34, -24, kMetal),     Wide(38, -12, 4, 30, 60, kGlass)};
  for (const Box& b : Pair(31, 38, -12, 40, -32, -25, kMetal)) f.boxes.push_back(b);
  for (const Box& b : Pair(46, 60, -28, -20, 40, 82, kBuggyRed)) f.boxes.push_back(b);
  f.wheels = {{{68, -45, 60}, 32, 22, true},
              {{-68, -45, 60}, 32, 22, true},
              {{75, -45, -70}, 36, 26, false},
              {{-75, -45, -70}, 36, 26, false}};
  f.mounts[0] = {30, -4, 104};
  f.mounts[1] = {-30, -4, 104};
  f.dust = {{75, -81, -70}, {-75, -81, -70}};
  f.rearLamp = true;
  f.lamp = Wide(14, -30, -18, -100, -95, kLampOff);
  return f;
}

Form Truck() {
  Form f;
  f.turret = {0, 66, 100};
  f.boxes = {Wide(75, -72, -40, -165, 165, kMetal), Wide(72, -40, 60, 60, 150, kTruckOchre),
             Wide(60, 18, 52, 150, 154, kGlass),    Wide(76, -40, 10, -165, 55, kBed),
             Wide(66, 10, 22, -160, 50, kTyre),     Wide(82, -66, -46, 165, 176, kTyre),
             Wide(74, 60, 66, 70, 140, kTruckOchre)};
  for (const Box& b : Pair(72, 92, -40, -30, 70, 150, kTruckOchre)) f.boxes.push_back(b);
  f.wheels = {{{100, -78, 110}, 55, 36, true},
              {{-100, -78, 110}, 55, 36, true},
              {{104, -78, -105}, 55, 40, false},
              {{-104, -78, -105}, 55, 40, false}};
  f.mounts[0] = {48, 72, 118};
  f.mounts[1] = {-48, 72, 118};
  f.dust = {{104, -133, -105}, {-104, -133, -105}};
  f.rearLamp = true;
  f.lamp = Wide(20, -60, -44, -171, -165, kLampOff);
  return f;
}

Form Hovercraft() {
  Form f;
  f.turret = {0, 34, 20};
  f.boxes = {Wide(88, -62, -32, -122, 122, kTyre),       Wide(76, -32, -2, -112, 118, kHoverTeal),
             Wide(40, -2, 34, -20, 62, kGlass),          Wide(44, -2, 10, -60, -20, kHoverTeal),
             Wide(74, 104, 112, -110, -100, kHoverTeal), Wide(8, -2, 46, -106, -102, kMetal)};
  for (const Box& b : Pair(64, 74, -2, 112, -110, -100, kHoverTeal)) f.boxes.push_back(b);
  f.spinners = {{{0, 52, -98}, true, {Wide(56, -5, 5, -3, 3, kMetal), Wide(5, -56, 56, -3, 3, kMetal)}}};
  f.mounts[0] = {50, -10, 116};
  f.mounts[1] = {-50, -10, 116};
  return f;
}

Form Helijet() {
  Form f;
  f.turret = {0, 22, 40};
  f.boxes = {Wide(40, -40, 22, -80, 90, kHeliGreen),  Wide(34, -24, 24, 90, 122, kGlass),
             Wide(10, -8, 10, -205, -80, kHeliGreen), Wide(3, 10, 62, -205, -178, kHeliGreen),
             Wide(6, 22, 42, -6, 6, kMetal),          Wide(24, -4, 4, -200, -186, kHeliGreen)};
  for (const Box& b : Pair(44, 52, -66, -58, -70, 84, kMetal)) f.boxes.push_back(b);
  for (const Box& b : Pair(36, 48, -58, -38, -40, -32, kMetal)) f.boxes.push_back(b);
  for (const Box& b : Pair(36, 48, -58, -38, 40, 48, kMetal)) f.boxes.push_back(b);
  f.spinners = {{{0, 44, 0}, false, {Wide(185, 0, 4, -10, 10, kMetal), Wide(10, 0, 4, -185, 185, kMetal)}}};
  f.mounts[0] = {44, -34, 64};
  f.mounts[1] = {-44, -34, 64};
  return f;
}

Form Skimmer() {
  Form f;
  f.turret = {0, 6, 40};
  f.boxes = {Wide(35, -30, 6, -140, 130, kSkimmerBlue), Wide(20, -24, 0, 130, 176, kSkimmerBlue),
             Wide(150, -6, 2, -40, 40, kTread),         Wide(22, 6, 26, 10, 72, kGlass),
             Wide(3, 6, 62, -140, -100, kSkimmerBlue),  Wide(60, -2, 4, -140, -118, kSkimmerBlue)};
  for (const Box& b : Pair(144, 150, 2, 30, -40, -10, kSkimmerBlue)) f.boxes.push_back(b);
  f.mounts[0] = {118, -10, 30};
  f.mounts[1] = {-118, -10, 30};
  return f;
}

// The turret models 1..7 (the weapon shown by channel 6), about the hub:
// twin cannons, the detonator, the large and the small rocket pods, the
// flamer, the laser and the plasma gun.
std::vector<Box> TurretModel(int model) {
  switch (model) {
    case 1:
      return {Wide(14, 0, 10, -14, 14, kMetal), {6, 3, 14, 10, 7, 50, kTyre}, {-10, 3, 14, -6, 7, 50, kTyre}};
    case 2:
      return {Wide(10, 0, 16, -10, 10, kLampOff), Wide(1, 16, 36, -1, 1, kMetal)};
    case 3:
      return {Wide(18, 0, 20, -20, 24, kMetal), Wide(14, 4, 16, 24, 27, kTyre)};
    case 4:
      return {{8, 2, -16, 20, 14, 26, kMetal}, {-20, 2, -16, -8, 14, 26, kMetal}};
    case 5:
      return {Wide(10, 0, 10, -12, 12, kMetal), Wide(4, 3, 8, 12, 44, kLampDim)};
    case 6:
      return {Wide(8, 0, 12, -10, 10, kMetal), Wide(2, 5, 8, 10, 56, kLampWhite)};
    default:
      return {Wide(12, 0, 20, -12, 12, kHoverTeal), Wide(6, 6, 14, 12, 30, kGlass)};
  }
}
constexpr int kTurretModels = 7;

// An unconditional jump of any length: two equal values never differ.
void JumpAlways(ShapeAssembler& a, const std::string& label) {
  a.Op("JumpDiffer", 1).OffsetTo(label).W({ShapeAssembler::Const(0), ShapeAssembler::Const(0)});
}

// Skips to the label unless the value equals the constant.
void UnlessEqual(ShapeAssembler& a, uint16_t value, uint16_t constant, const std::string& label) {
  a.Op("JumpDiffer", 0).OffsetTo(label).W({value, ShapeAssembler::Const(constant)});
}

uint16_t Slot(uint16_t vertex) { return static_cast<uint16_t>(2 * vertex); }

// Faces turned away from the eye are not drawn.
constexpr uint8_t kCull = 0x01;

// The eight corners of a box, as BoxShape orders them.
uint16_t Corners(ShapeAssembler& a, const Box& b) {
  uint16_t first = 0;
  for (int i = 0; i < 8; ++i) {
    const uint16_t v = a.Vertex((i & 1) ? b.x1 : b.x0, (i & 2) ? b.y1 : b.y0, (i & 4) ? b.z1 : b.z0);
    if (i == 0) first = v;
  }
  return first;
}

// Puts the vertex where the object's placement (the whole model's or a
// child's) takes it, then grows it from the centre slot by channel 2.
void Place(ShapeAssembler& a, uint16_t vertex, uint16_t centreSlot) {
  a.Op("Transform", 0x01).W(Slot(vertex));
  a.Op("Lerp", 0x03).W({Slot(vertex), centreSlot, Slot(vertex), ShapeAssembler::Channel(2)});
}

// The six faces, lit by the axis normals (0 -z, 1 +z, 2 -x, 3 +x, 4 -y,
// 5 +y).
void LitBox(ShapeAssembler& a, uint16_t first, uint16_t colour) {
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (int f = 0; f < 6; ++f) {
    a.Op("LitQuad", kCull).W({colour, static_cast<uint16_t>(2 + 2 * f)});
    for (int k = 0; k < 4; ++k) a.W(Slot(static_cast<uint16_t>(first + kFaces[f][k])));
  }
}

void FlatQuad(ShapeAssembler& a, uint16_t colour, std::initializer_list<uint16_t> vertices) {
  a.Op("FlatQuad", kCull).W({colour, 0});
  for (uint16_t v : vertices) a.W(Slot(v));
}

// A child placed at the hub slot, turned by the three angle words, that
// prepares no slots itself; its body follows until the 0 word.
void BeginChild(ShapeAssembler& a, uint16_t hubSlot, uint16_t yaw, uint16_t pitch, uint16_t roll) {
  a.Op("Child", 0).W({hubSlot, yaw, pitch, roll, 0, 0, 0, 0, 0, 0, 0, 0});
}

class VehicleWriter {
 public:
  VehicleWriter() {
    a_.radius = 300;
    a_.flags = 0x40;  // no name
    a_.AxisNormals();
    centre_ = a_.Vertex(0, 0, 0);
    scratch_ = a_.Vertex(0, 0, 0);
    for (int k = 0; k < 3; ++k) hull_[k] = a_.Vertex(0, -20, static_cast<int16_t>(70 * (1 - k)));
  }

  Bytes Build(const std::vector<Form>& forms) {
    // The hull: three spheres along the buggy's body, for every form, their
    // bottoms above the wheels' on level ground. The terrain tests spheres
    // alone (any other primitive reached counts as touching it), so a box
    // would hold the vehicle as touching the ground wherever it stood and
    // lift it by a step every pass.
    a_.collisionRadius = 20 + static_cast<uint16_t>(std::sqrt(80.0 * 80 + 45.0 * 45 + 120.0 * 120)) + 1;
    for (uint16_t v : hull_) {
      a_.CollisionOp(7).CollisionI16(static_cast<int16_t>(Slot(v)));
      a_.CollideSphere(kHullRadius, Slot(v));
    }
    a_.CollideEnd();

    // The centre every point grows from; the form (0 draws the buggy), and
    // the front wheels' steer, half of channel 4.
    a_.Op("OwnPoint", 0x01).W({Slot(centre_), 0});
    a_.Op("Max").W({0, ShapeAssembler::Channel(1), ShapeAssembler::Const(1)});
    a_.Op("Sar").W({1, ShapeAssembler::Channel(4), ShapeAssembler::Const(1)});
    for (size_t k = 0; k < forms.size(); ++k) WriteForm(forms[k], static_cast<uint16_t>(k + 1));
    a_.Label("end");
    a_.Op(0);

    // Every slot is prepared by the program itself, only as far as the form
    // drawn needs it.
    if (a_.Vertex(0, 0, 0) % 2 == 0) a_.Vertex(0, 0, 0);
    a_.AllSingles();
    a_.projectFirst = a_.worldFirst = a_.pairStart = a_.worldEnd = a_.projectEnd = 0;
    return a_.Build();
  }

 private:
  void WriteForm(const Form& f, uint16_t form) {
    const std::string next = "form" + std::to_string(form + 1);
    // The form's vertices are made before its program is written.
    std::vector<std::pair<uint16_t, uint16_t>> boxes;
    for (const Box& b : f.boxes) boxes.push_back({Corners(a_, b), b.colour});
    const uint16_t lamp = f.rearLamp ? Corners(a_, f.lamp) : 0;
    uint16_t mounts[2];
    for (int m = 0; m < 2; ++m) mounts[m] = a_.Vertex(f.mounts[m].x, f.mounts[m].y, f.mounts[m].z);
    std::vector<uint16_t> dust;
    for (const Point& p : f.dust) dust.push_back(a_.Vertex(p.x, p.y, p.z));
    std::vector<uint16_t> hubs;
    for (const Wheel& w : f.wheels) hubs.push_back(a_.Vertex(w.hub.x, w.hub.y, w.hub.z));
    for (const Spinner& s : f.spinners) hubs.push_back(a_.Vertex(s.hub.x, s.hub.y, s.hub.z));
    const uint16_t turretBase = a_.Vertex(f.turret.x, f.turret.y, f.turret.z);
    std::vector<std::vector<std::pair<uint16_t, uint16_t>>> turrets;
    for (int model = 1; model <= kTurretModels; ++model) {
      turrets.emplace_back();
      for (Box b : TurretModel(model)) {
        b = {static_cast<int16_t>(b.x0 + f.turret.x),
             static_cast<int16_t>(b.y0 + f.turret.y),
             static_cast<int16_t>(b.z0 + f.turret.z),
             static_cast<int16_t>(b.x1 + f.turret.x),
             static_cast<int16_t>(b.y1 + f.turret.y),
             static_cast<int16_t>(b.z1 + f.turret.z),
             b.colour};
        turrets.back().push_back({Corners(a_, b), b.colour});
      }
    }
    const uint16_t last = a_.Vertex(0, 0, 0);

    UnlessEqual(a_, ShapeAssembler::Var(0), form, next);
    for (uint16_t v = boxes.empty() ? mounts[0] : boxes.front().first; v < last; ++v) Place(a_, v, Slot(centre_));
    for (const auto& [first, colour] : boxes) LitBox(a_, first, colour);
    for (uint16_t m = 0; m < 2; ++m) a_.Op("ObjectPoint", 0x21).W({Slot(mounts[m]), 2, Slot(mounts[m]), m});
    for (uint16_t d : dust) a_.Op("ObjectPoint", 0x21).W({Slot(scratch_), 3, Slot(d), kSampleVehicleDustReach});
    WriteTurret(turrets, Slot(turretBase), next);
    size_t hub = 0;
    for (const Wheel& w : f.wheels) WriteWheel(w, Slot(hubs[hub++]));
    for (const Spinner& s : f.spinners) WriteSpinner(s, Slot(hubs[hub++]));
    if (f.rearLamp) WriteLamp(lamp, next);
    JumpAlways(a_, "end");
    a_.Label(next);
  }

  // The shown weapon's turret (channel 6), grown out of its base on the
  // hull by its extension (channel 7).
  void WriteTurret(const std::vector<std::vector<std::pair<uint16_t, uint16_t>>>& turrets, uint16_t baseSlot,
                   const std::string& form) {
    const std::string done = form + "turret";
    for (size_t k = 0; k < turrets.size(); ++k) {
      const std::string other = form + "turret" + std::to_string(k + 1);
      UnlessEqual(a_, ShapeAssembler::Channel(6), static_cast<uint16_t>(k + 1), other);
      for (const auto& [first, colour] : turrets[k])
        for (uint16_t v = first; v < first + 8; ++v)
          a_.Op("Lerp", 0x03).W({Slot(v), baseSlot, Slot(v), ShapeAssembler::Channel(7)});
      for (const auto& [first, colour] : turrets[k]) LitBox(a_, first, colour);
      JumpAlways(a_, done);
      a_.Label(other);
    }
    a_.Label(done);
  }

  void WriteWheel(const Wheel& w, uint16_t hubSlot) {
    // Rim points k = 0..7 on each side, an eighth of a turn apart.
    uint16_t rim[2][8];
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < 8; ++k) {
        const double angle = 2 * kPi * (k + 0.5) / 8;
        rim[side][k] = a_.Vertex(static_cast<int16_t>(side ? w.width / 2 : -w.width / 2),
                                 static_cast<int16_t>(std::lround(w.radius * std::cos(angle))),
                                 static_cast<int16_t>(std::lround(w.radius * std::sin(angle))));
      }
    BeginChild(a_, hubSlot, w.steers ? ShapeAssembler::Var(1) : ShapeAssembler::Const(0), ShapeAssembler::Channel(3),
               ShapeAssembler::Const(0));
    for (int side = 0; side < 2; ++side)
      for (int k = 0; k < 8; ++k) Place(a_, rim[side][k], hubSlot);
    // The tread in two greys, so that the wheel is seen to roll; the sides
    // dark, a quarter of each in the paler grey, turning with it.
    for (int k = 0; k < 8; ++k)
      FlatQuad(a_, k % 2 ? kTread : kTyre, {rim[0][k], rim[0][(k + 1) % 8], rim[1][(k + 1) % 8], rim[1][k]});
    // The rim runs counter-clockwise seen from +x: the -x side is wound
    // the other way, so that each side turns outward.
    const uint16_t* l = rim[0];
    FlatQuad(a_, kTread, {l[3], l[2], l[1], l[0]});
    FlatQuad(a_, kTyre, {l[7], l[4], l[3], l[0]});
    FlatQuad(a_, kTyre, {l[7], l[6], l[5], l[4]});
    const uint16_t* r = rim[1];
    FlatQuad(a_, kTread, {r[0], r[1], r[2], r[3]});
    FlatQuad(a_, kTyre, {r[0], r[3], r[4], r[7]});
    FlatQuad(a_, kTyre, {r[4], r[5], r[6], r[7]});
    a_.W(0);
  }

  void WriteSpinner(const Spinner& s, uint16_t hubSlot) {
    std::vector<std::pair<uint16_t, uint16_t>> boxes;
    for (const Box& b : s.boxes) boxes.push_back({Corners(a_, b), b.colour});
    const uint16_t spin = ShapeAssembler::Channel(3), none = ShapeAssembler::Const(0);
    BeginChild(a_, hubSlot, s.aboutZ ? none : spin, none, s.aboutZ ? spin : none);
    for (const auto& [first, colour] : boxes)
      for (uint16_t v = first; v < first + 8; ++v) Place(a_, v, hubSlot);
    for (const auto& [first, colour] : boxes) LitBox(a_, first, colour);
    a_.W(0);
  }

  // The rear lamp by the gear light: neutral dim, reverse white, else off.
  void WriteLamp(uint16_t first, const std::string& form) {
    const std::string reverse = form + "reverse", off = form + "off", done = form + "lamp";
    UnlessEqual(a_, ShapeAssembler::Channel(8), 0x1000, reverse);
    LitBox(a_, first, kLampDim);
    JumpAlways(a_, done);
    a_.Label(reverse);
    UnlessEqual(a_, ShapeAssembler::Channel(8), 0x8001, off);
    LitBox(a_, first, kLampWhite);
    JumpAlways(a_, done);
    a_.Label(off);
    LitBox(a_, first, kLampOff);
    a_.Label(done);
  }

  ShapeAssembler a_;
  static constexpr uint32_t kHullRadius = 45;
  uint16_t centre_ = 0, scratch_ = 0, hull_[3] = {0, 0, 0};
};

std::vector<int16_t> Clip(const std::vector<double>& v, double level) {
  std::vector<int16_t> out;
  out.reserve(v.size());
  for (double x : v) out.push_back(static_cast<int16_t>(std::clamp(x * level, -32767.0, 32767.0)));
  return out;
}

// A loop of the given length whose partials all make whole cycles in it, so
// it joins itself: each (frequency in cycles per loop, amplitude), with an
// amplitude pulse of the given cycles per loop and depth.
std::vector<int16_t> Loop(double seconds, const std::vector<std::pair<int, double>>& partials, int pulse, double depth,
                          double level) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / n;
    double s = 0;
    for (const auto& [cycles, amplitude] : partials) s += amplitude * std::sin(2 * kPi * cycles * t + cycles * 0.7);
    v[static_cast<size_t>(i)] = s * (1 - depth + depth * (0.5 + 0.5 * std::cos(2 * kPi * pulse * t)));
  }
  return Clip(v, level);
}

// Noise that repeats after the loop: a band of partials at random phases.
std::vector<std::pair<int, double>> Band(int from, int to, int step, uint32_t seed) {
  std::vector<std::pair<int, double>> out;
  for (int c = from; c <= to; c += step) {
    seed = seed * 1103515245u + 12345u;
    out.push_back({c + static_cast<int>(seed >> 16) % step, 0.08 + double(seed >> 24) / 2000.0});
  }
  return out;
}

// A one-shot tone gliding between two frequencies under an envelope that
// rises over attack seconds and decays with the rate.
std::vector<int16_t> Glide(double seconds, double from, double to, double attack, double decay, double level,
                           double noise = 0, uint32_t seed = 1) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> v(static_cast<size_t>(n));
  double phase = 0, low = 0;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate, u = double(i) / n;
    phase += 2 * kPi * (from + (to - from) * u) / kRate;
    seed = seed * 1103515245u + 12345u;
    low += ((int32_t(seed >> 16 & 0x7FFF) - 16384) / 16384.0 - low) * 0.3;
    const double envelope = std::min(1.0, t / attack) * std::exp(-decay * u);
    v[static_cast<size_t>(i)] = (std::sin(phase) * (1 - noise) + low * noise) * envelope;
  }
  return Clip(v, level);
}

// Rising bubbles: short sine chirps at random places.
std::vector<int16_t> Bubbles(double seconds, uint32_t seed) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> v(static_cast<size_t>(n), 0.0);
  for (int b = 0; b < 7; ++b) {
    seed = seed * 1103515245u + 12345u;
    const int start = static_cast<int>((seed >> 16) % static_cast<uint32_t>(n * 3 / 4));
    const double f0 = 500 + (seed >> 24) * 3.0;
    double phase = 0;
    for (int k = 0; k < 1200 && start + k < n; ++k) {
      phase += 2 * kPi * f0 * (1 + k / 1200.0) / kRate;
      v[static_cast<size_t>(start + k)] += std::sin(phase) * std::exp(-k / 300.0);
    }
  }
  return Clip(v, 12000);
}

SoundRecord Sample(std::vector<int16_t> samples) {
  SoundRecord r;
  r.samples = std::move(samples);
  return r;
}

}  // namespace

Bytes SampleVehicleShape() {
  VehicleWriter writer;
  return writer.Build({Buggy(), Truck(), Hovercraft(), Helijet(), Skimmer()});
}

std::vector<std::array<uint16_t, 2>> SampleVehicleColours() {
  const std::vector<std::array<uint16_t, 2>> colours = {
      {Colour555(208, 64, 32), 0}, {Colour555(216, 160, 48), 0},  {Colour555(40, 160, 152), 0},
      {Colour555(96, 128, 56), 0}, {Colour555(48, 88, 200), 0},   {Colour555(40, 56, 80), 0},
      {Colour555(168, 40, 32), 0}, {Colour555(248, 240, 216), 0}, {Colour555(72, 16, 16), 0}};
  if (colours.size() != kVehicleColourEnd - kSampleVehicleFirstColour)
    throw std::logic_error("the vehicle's colours and their names differ");
  return colours;
}

ObjectTemplateData SampleVehicleTemplate() {
  ObjectTemplateData vehicle;
  vehicle.typeMinusOne = 1;
  vehicle.graphic = kSampleVehicleShape;
  // Drawn, updated, collidable, a live target and a solid body: it meets the
  // level's objects and creatures and the camera can pick it; bit 11 is
  // what an exit gate looks for.
  vehicle.lists = 0x927;
  DynamicTemplate body;
  body.hitPoints = kSampleVehicleHitPoints;
  body.mass = 400;
  body.sideCode = 3;
  body.scale = kSampleVehicleScale;
  // Every kind but impacts taken twelvefold: a hit costs the share of the
  // 12000 hit points it would of 1000. The hit points are so many for the
  // impacts: the helijet and the skimmer take an impact whole, and at their
  // top speed of some 3,000 a wall costs them about 7,200 (mass x speed
  // change / 192, a wall sending 9/8 of the speed back).
  for (int kind = 1; kind < 10; ++kind) body.damage[kind] = {0, 12 * 256};
  // Impacts and blasts (kind 1) as every object takes them by default, and
  // not scaled: the first 2000 of a hit is stopped. The hovercraft at its
  // top speed of 2,160 meets a wall with about 5,000, the truck (twice as
  // heavy, its own rule dividing by 3) at 900 with about 4,200.
  body.damage[1] = {2000, 256};
  vehicle.dynamic = body;
  // The mobile object's part: no weapon set and no second mount, awareness
  // 2500, the death style that smokes, no noises.
  vehicle.mobile = MobileTemplate{};
  return vehicle;
}

void AddSampleSplashTemplate(std::vector<ObjectTemplateData>& templates) {
  constexpr uint16_t kSplasher = 58;
  if (templates.size() <= kSampleSplashTemplate || templates[kSplasher].typeMinusOne != 65 - 1)
    throw std::logic_error("the splash copies Creature 58, the fading splasher");
  templates[kSampleSplashTemplate] = templates[kSplasher];
}

std::vector<SampleSound> SampleVehicleSounds() {
  // Made once: the set asks for its sounds several times.
  static const std::vector<SampleSound> sounds = {
      // A chopping rotor: a low drone pulsed twelve times a second.
      {16, Sample(Loop(1.0, {{70, 0.5}, {140, 0.3}, {210, 0.15}, {455, 0.1}}, 12, 0.7, 17000))},
      {17, Sample(Glide(0.7, 120, 420, 0.2, 1.5, 15000, 0.3, 3))},
      {18, Sample(Glide(0.7, 420, 90, 0.02, 3.0, 15000, 0.3, 5))},
      {19, Sample(Glide(0.5, 300, 120, 0.01, 4.0, 22000, 0.85, 9))},
      // The wheeled engine: a low rumble firing 30 times a second.
      {20, Sample(Loop(1.0, {{55, 0.55}, {110, 0.3}, {165, 0.2}, {330, 0.08}}, 30, 0.5, 16000))},
      // The skid: a squeal over a band of hiss, half a second round.
      {21,
       [] {
         std::vector<std::pair<int, double>> squeal = Band(400, 1250, 25, 21);
         squeal.push_back({700, 0.5});
         squeal.push_back({850, 0.3});
         return Sample(Loop(0.5, squeal, 6, 0.3, 9000));
       }()},
      {22, Sample(Glide(0.08, 900, 1300, 0.003, 5.0, 12000))},
      {23, Sample(Glide(0.45, 200, 900, 0.15, 2.5, 15000, 0.5, 23))},
      {25, Sample(Glide(0.6, 150, 600, 0.05, 2.0, 20000, 0.6, 25))},
      // The laser's loop: a bright buzz pulsing twenty times a second.
      {27, Sample(Loop(0.5, {{600, 0.4}, {1200, 0.25}, {1805, 0.15}, {305, 0.2}}, 10, 0.4, 13000))},
      // The plasma gun's bolt falls away; the rockets roar off; the flamer
      // breathes out.
      {57, Sample(Glide(0.3, 1400, 260, 0.005, 3.5, 15000, 0.2, 57))},
      {60, Sample(Glide(0.9, 260, 70, 0.02, 2.0, 20000, 0.75, 60))},
      {61, Sample(Glide(0.6, 160, 110, 0.06, 1.5, 16000, 0.92, 61))},
      // The skimmer's jet whine.
      {46, Sample(Loop(1.0, {{440, 0.4}, {880, 0.25}, {1320, 0.1}, {223, 0.2}}, 8, 0.2, 14000))},
      {68, Sample(Bubbles(0.5, 68))},
      // The hovercraft's fan: a hum with a breath of air.
      {69,
       [] {
         std::vector<std::pair<int, double>> fan = Band(300, 900, 30, 69);
         fan.push_back({95, 0.5});
         fan.push_back({190, 0.3});
         return Sample(Loop(1.0, fan, 4, 0.2, 12000));
       }()},
  };
  return sounds;
}

std::vector<std::pair<int16_t, std::string>> SampleVehicleTexts() {
  return {
      {340, "The helijet and the skimmer cannot be used here."},
      {362, "Only the buggy and the truck can be used here."},
  };
}

void AddSampleRaceBarGraphics(GraphicSet& graphics, const GraphicFile& file) {
  // 16 x 64 texels, 16-bit: the bar stands upright, its top row first.
  const uint16_t red = Colour555(200, 40, 32), dark = Colour555(72, 16, 16), green = Colour555(48, 184, 72),
                 white = Colour555(232, 248, 232);
  graphics.Add(file, 1, ColourRecord(), TexelImage::Colours(16, 64, [&](int x, int y) {
                 const bool edge = x == 0 || x == 15;
                 return edge || (y / 8) % 2 ? red : dark;
               }));
  graphics.Add(file, 6, ColourRecord(), TexelImage::Colours(16, 64, [&](int x, int y) {
                 // Chevrons pointing up, one every 16 rows.
                 const int row = (y + std::abs(x - 8)) % 16;
                 return row < 4 ? white : green;
               }));
}

}  // namespace databuilder
