// The front end's space backdrop, of the project's own design: models built
// from faceted spheres, rings and jittered lumps, each face lit flat in one
// of the scene's colours (the sun unlit), and a frame of panels and corner
// brackets in 16-bit texels.
#include "SampleFrontEnd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "ShapeAssembler.h"

namespace databuilder {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The scene's colours, by their offset from kSampleSceneColour. Lit faces
// show about twice their colour in full light, so they are stored dim.
// Menu text and the name wheel's letters pass over the ring and the sun:
// both are kept deep enough for pale text to read on them.
enum SceneColour : uint16_t {
  kOceanDeep,
  kOcean,
  kLandGreen,
  kLandTan,
  kIce,
  kDesert,
  kDesertLight,
  kDesertDark,
  kGasLight,
  kGasDark,
  kGasPale,
  kMoon,
  kMoonDark,
  kRock,
  kRockDark,
  kMetal,
  kPanel,
  kRingLight,
  kRingDark,
  kSunCore,
  kSunFlare,
  kWindow,
  kSceneColourCount
};

constexpr std::array<std::array<uint8_t, 3>, kSceneColourCount> kColourBytes = {{
    {16, 48, 120},    // ocean deep
    {24, 72, 144},    // ocean
    {40, 96, 40},     // land green
    {104, 88, 48},    // land tan
    {128, 128, 136},  // ice
    {136, 56, 24},    // desert
    {144, 96, 48},    // desert light
    {88, 32, 16},     // desert dark
    {112, 72, 136},   // gas light
    {64, 32, 96},     // gas dark
    {136, 112, 136},  // gas pale
    {96, 96, 104},    // moon
    {56, 56, 64},     // moon dark
    {80, 64, 48},     // rock
    {48, 40, 32},     // rock dark
    {112, 112, 120},  // metal
    {48, 56, 80},     // panel
    {88, 60, 40},     // ring light
    {56, 40, 32},     // ring dark
    {224, 96, 32},    // sun core (unlit)
    {240, 144, 48},   // sun flare (unlit)
    {248, 224, 120},  // window (unlit)
}};

uint16_t Colour555(const std::array<uint8_t, 3>& c) {
  return static_cast<uint16_t>((c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3));
}

struct Point {
  double x, y, z;
};
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point operator*(Point a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point Cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(Point a) { return std::sqrt(Dot(a, a)); }

// A deterministic value in [0, 1) from three integers.
double Hash(int a, int b, int c) {
  uint32_t h = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u ^
               static_cast<uint32_t>(c) * 83492791u;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / double(0x1000000);
}

// A model of flat faces: every face gets a normal of its own (its light),
// and faces are wound so that they turn positively on screen seen from the
// side their outward direction points to; back faces are rejected.
class Model {
 public:
  explicit Model(int32_t radius) {
    a_.radius = radius;
    a_.flags = 0x60;  // never fogged, no name
  }

  uint16_t Vertex(Point p) {
    points_.push_back(p);
    return a_.Vertex(Cut(p.x), Cut(p.y), Cut(p.z));
  }

  // A face of three or four source vertices; outward is any direction on
  // the face's outer side. Lit faces take the colour times their light,
  // unlit ones the colour alone.
  void Face(std::vector<uint16_t> v, uint16_t colour, Point outward, bool lit = true) {
    Point n = Cross(points_[v[1]] - points_[v[0]], points_[v[2]] - points_[v[0]]);
    if (Dot(n, outward) < 0) {
      std::reverse(v.begin(), v.end());
      n = n * -1.0;
    }
    const double length = Length(n);
    if (length == 0) return;  // a degenerate face draws nothing
    n = n * (4096.0 / length);
    const uint16_t normal = a_.Normal(Cut(n.x), Cut(n.y), Cut(n.z));
    const bool quad = v.size() == 4;
    a_.Op(lit ? (quad ? "LitQuad" : "LitTri") : (quad ? "FlatQuad" : "FlatTri"), 0x01);
    a_.W(static_cast<uint16_t>(kSampleSceneColour + colour)).W(static_cast<uint16_t>(2 + 2 * normal));
    for (uint16_t s : v) a_.W(static_cast<uint16_t>(2 * s));
  }

  // A convex face about a centre: outward is away from it.
  void FaceAbout(const std::vector<uint16_t>& v, uint16_t colour, Point centre, bool lit = true) {
    Point mid{0, 0, 0};
    for (uint16_t s : v) mid = mid + points_[s];
    mid = mid * (1.0 / static_cast<double>(v.size()));
    Face(v, colour, mid - centre, lit);
  }

  Bytes Build() {
    a_.AllSingles();
    a_.Op(0);
    return a_.Build();
  }

  const Point& At(uint16_t v) const { return points_[v]; }

 private:
  static int16_t Cut(double v) { return static_cast<int16_t>(std::clamp(std::lround(v), -32767l, 32767l)); }
  ShapeAssembler a_;
  std::vector<Point> points_;
};

// A sphere of lon x lat facets about centre; colour(direction, lat, lon)
// chooses each face's colour.
using FaceColour = std::function<uint16_t(Point direction, int lat, int lon)>;
void Sphere(Model& m, Point centre, double radius, int lon, int lat, const FaceColour& colour, bool lit = true) {
  const uint16_t top = m.Vertex(centre + Point{0, radius, 0});
  std::vector<std::vector<uint16_t>> rings;
  for (int i = 1; i < lat; ++i) {
    const double phi = kPi * i / lat;
    std::vector<uint16_t> ring;
    for (int j = 0; j < lon; ++j) {
      const double theta = 2 * kPi * j / lon;
      ring.push_back(m.Vertex(centre + Point{radius * std::sin(phi) * std::cos(theta), radius * std::cos(phi),
                                             radius * std::sin(phi) * std::sin(theta)}));
    }
    rings.push_back(ring);
  }
  const uint16_t bottom = m.Vertex(centre + Point{0, -radius, 0});
  auto direction = [&](const std::vector<uint16_t>& v) {
    Point mid{0, 0, 0};
    for (uint16_t s : v) mid = mid + m.At(s);
    mid = mid * (1.0 / static_cast<double>(v.size())) - centre;
    return mid * (1.0 / Length(mid));
  };
  for (int j = 0; j < lon; ++j) {
    const int k = (j + 1) % lon;
    const std::vector<uint16_t> cap{top, rings.front()[j], rings.front()[k]};
    m.FaceAbout(cap, colour(direction(cap), 0, j), centre, lit);
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
      const std::vector<uint16_t> quad{rings[i][j], rings[i + 1][j], rings[i + 1][k], rings[i][k]};
      m.FaceAbout(quad, colour(direction(quad), static_cast<int>(i) + 1, j), centre, lit);
    }
    const std::vector<uint16_t> foot{bottom, rings.back()[k], rings.back()[j]};
    m.FaceAbout(foot, colour(direction(foot), lat - 1, j), centre, lit);
  }
}

// A lump: an icosahedron with each corner pushed in or out a little.
void Lump(Model& m, Point centre, double radius, int seed, uint16_t light, uint16_t dark) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  const Point corners[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  static const int kFaces[20][3] = {{0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                    {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                                    {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  uint16_t v[12];
  for (int i = 0; i < 12; ++i) {
    const double k = radius * (0.7 + 0.5 * Hash(seed, i, 1)) / Length(corners[i]);
    // Flattened a little, as rocks are.
    v[i] = m.Vertex(centre + Point{corners[i].x * k, corners[i].y * k * 0.75, corners[i].z * k});
  }
  for (int f = 0; f < 20; ++f)
    m.FaceAbout({v[kFaces[f][0]], v[kFaces[f][1]], v[kFaces[f][2]]}, Hash(seed, f, 2) < 0.35 ? dark : light, centre);
}

// A flat ring in the plane y = 0, both sides drawn.
void Ring(Model& m, double inner, double outer, int segments, uint16_t light, uint16_t dark) {
  std::vector<uint16_t> in, out;
  for (int j = 0; j < segments; ++j) {
    const double theta = 2 * kPi * j / segments;
    in.push_back(m.Vertex({inner * std::cos(theta), 0, inner * std::sin(theta)}));
    out.push_back(m.Vertex({outer * std::cos(theta), 0, outer * std::sin(theta)}));
  }
  for (int j = 0; j < segments; ++j) {
    const int k = (j + 1) % segments;
    const uint16_t colour = j % 3 == 0 ? dark : light;
    m.Face({in[j], out[j], out[k], in[k]}, colour, {0, 1, 0});
    m.Face({in[j], out[j], out[k], in[k]}, colour, {0, -1, 0});
  }
}

// Bands of a noisy field: a smooth value over the sphere's directions.
double Field(Point d, double a, double b, double c) {
  return std::sin(a * d.x + 1.3) * std::cos(b * d.y + 0.4) + std::sin(c * d.z + 2.1) * 0.8 + std::sin(5 * d.x * d.z);
}

// 744: a large ocean world with continents and ice caps; it hangs on the sky.
Bytes OceanPlanet() {
  Model m(9400);
  Sphere(m, {0, 0, 0}, 9000, 20, 12, [](Point d, int, int) -> uint16_t {
    if (std::fabs(d.y) > 0.86) return kIce;
    const double f = Field(d, 3.1, 2.3, 3.7);
    if (f > 0.9) return kLandTan;
    if (f > 0.35) return kLandGreen;
    return f < -0.6 ? kOceanDeep : kOcean;
  });
  return m.Build();
}

// 745 and 756: grey moons with dark patches.
Bytes Moon(double radius, int seed) {
  Model m(static_cast<int32_t>(radius * 1.05));
  Sphere(m, {0, 0, 0}, radius, 14, 9,
         [seed](Point, int lat, int lon) -> uint16_t { return Hash(seed, lat, lon) < 0.22 ? kMoonDark : kMoon; });
  return m.Build();
}

// 747: one tumbling rock.
Bytes Rock() {
  Model m(720);
  Lump(m, {0, 0, 0}, 600, 7, kRock, kRockDark);
  return m.Build();
}

// 748: a red desert world, banded by its winds.
Bytes DesertPlanet() {
  Model m(2520);
  Sphere(m, {0, 0, 0}, 2400, 16, 10, [](Point d, int, int) -> uint16_t {
    const double f = Field(d, 2.2, 6.0, 2.8);
    if (f > 0.8) return kDesertLight;
    if (f < -0.7) return kDesertDark;
    return kDesert;
  });
  return m.Build();
}

// 749: the ringed station: a sphere of metal plates with lit windows round
// its waist, inside a ring of light and dark segments.
Bytes RingedStation() {
  Model m(10200);
  Sphere(
      m, {0, 0, 0}, 4000, 16, 10,
      [](Point, int lat, int lon) -> uint16_t {
        if (lat == 4 || lat == 5) return lon % 2 ? kWindow : kPanel;
        return (lat + lon) % 4 == 0 ? kPanel : kMetal;
      },
      true);
  Ring(m, 6000, 10000, 24, kRingLight, kRingDark);
  // Two spokes between the station and its ring.
  for (double side : {-1.0, 1.0}) {
    const uint16_t a = m.Vertex({side * 3800, -300, -300});
    const uint16_t b = m.Vertex({side * 3800, 300, 300});
    const uint16_t c = m.Vertex({side * 6100, 300, 300});
    const uint16_t d = m.Vertex({side * 6100, -300, -300});
    m.Face({a, b, c, d}, kMetal, {0, -1, 1});
    m.Face({a, b, c, d}, kMetal, {0, 1, -1});
  }
  return m.Build();
}

// 754: a far gas giant in soft bands.
Bytes GasGiant() {
  Model m(6300);
  Sphere(m, {0, 0, 0}, 6000, 18, 12, [](Point d, int, int) -> uint16_t {
    const double band = std::sin(d.y * 9.0 + std::sin(std::atan2(d.z, d.x) * 3.0) * 0.4);
    return band > 0.45 ? kGasPale : band > -0.3 ? kGasLight : kGasDark;
  });
  return m.Build();
}

// 755: a field of five rocks.
Bytes RockField() {
  Model m(4200);
  const Point at[5] = {{0, 0, 0}, {2200, 600, 900}, {-1800, -500, 1400}, {900, -1100, -2000}, {-1200, 1300, -1500}};
  const double size[5] = {1500, 900, 1100, 700, 800};
  for (int i = 0; i < 5; ++i) Lump(m, at[i], size[i], 20 + i, kRock, kRockDark);
  return m.Build();
}

// 757: the far sun, unlit, its surface flecked with flares.
Bytes Sun() {
  Model m(8400);
  Sphere(
      m, {0, 0, 0}, 8000, 16, 10,
      [](Point, int lat, int lon) -> uint16_t { return Hash(57, lat, lon) < 0.2 ? kSunFlare : kSunCore; }, false);
  return m.Build();
}

// ---------------------------------------------------------------------------
// The frame: 16-bit 5-5-5 texels, 0 transparent, no channel at full strength
// (the lit texels carry over from a full channel).

constexpr uint16_t Texel(int r, int g, int b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); }
constexpr uint16_t kPlate = Texel(5, 7, 11), kEdge = Texel(16, 20, 25), kShadow = Texel(2, 3, 5),
                   kGlow = Texel(4, 19, 24), kRivet = Texel(13, 14, 16);

struct Image {
  uint16_t width, height;
  std::function<uint16_t(int x, int y)> texel;
};

// A panel of the bottom strip; bevel: 1 slants its left end, 2 its right.
Image Panel(int bevel) {
  return {128, 24, [bevel](int x, int y) -> uint16_t {
            if ((bevel == 1 && x < 23 - y) || (bevel == 2 && x > 104 + y)) return 0;
            if (y == 0 || y == 1) return kEdge;
            if (y == 23) return kShadow;
            if (y >= 10 && y <= 12 && x > 8 && x < 119) return kGlow;
            if ((y == 5 || y == 18) && x % 32 == 16) return kRivet;
            return kPlate;
          }};
}

// A corner bracket: a bar along the bottom and one up the outer side.
Image Corner(bool left) {
  return {96, 48, [left](int x, int y) -> uint16_t {
            const int ox = left ? x : 95 - x;  // distance from the outer side
            const bool foot = y >= 36, post = ox < 12;
            if (!foot && !post) return 0;
            if (post && y < 12 && ox > y) return 0;             // the post's top is cut off slanting
            if (foot && !post && ox > 83 + (y - 36)) return 0;  // so is the foot's end
            if (ox == 0 || y == 47) return kShadow;
            if (ox == 1 || y == 36 || (post && ox == 11 && y < 36)) return kEdge;
            if ((foot && y >= 41 && y <= 42 && ox > 14 && ox < 80) || (post && ox >= 5 && ox <= 6 && y > 14))
              return kGlow;
            return kPlate;
          }};
}

}  // namespace

Bytes SampleSceneShape(int16_t id) {
  switch (id) {
    case 744:
      return OceanPlanet();
    case 745:
      return Moon(1800, 45);
    case 747:
      return Rock();
    case 748:
      return DesertPlanet();
    case 749:
      return RingedStation();
    case 754:
      return GasGiant();
    case 755:
      return RockField();
    case 756:
      return Moon(2500, 56);
    case 757:
      return Sun();
    default:
      return {};
  }
}

std::vector<Bytes> AddSampleFrontEndScene(OverlayNode& frontEnd, PreloadData& preload, GraphicSet& graphics,
                                          const GraphicFile& file) {
  // Graphics: 1806 and 1807 the bottom-right and bottom-left corners, 1808
  // to 1811 the strip between them, left end to right end.
  const Image images[6] = {Corner(false), Corner(true), Panel(1), Panel(0), Panel(0), Panel(2)};
  for (uint16_t k = 0; k < 6; ++k) {
    graphics.Add(file, static_cast<uint16_t>(kSampleFrameGraphic + k), ColourRecord(0x0003),
                 TexelImage::Colours(images[k].width, images[k].height, images[k].texel));
  }

  std::vector<std::array<uint16_t, 2>> colours;
  for (const auto& c : kColourBytes) colours.push_back({Colour555(c), 0});

  std::vector<Bytes> shapes;
  std::vector<Range> shapeRanges;
  for (uint16_t record = 0; record < 9; ++record) {
    shapes.push_back(SampleSceneShape(kSampleSceneShapes[record]));
    const auto base = static_cast<int16_t>(kSampleSceneShapes[record] - record);
    if (shapeRanges.empty() || shapeRanges.back().slotBase != base) shapeRanges.push_back({record, base});
  }

  if (preload.slotCounts[kColour] > kSampleSceneColour)
    throw std::logic_error("the kit's colours reach the scene's record numbers");
  frontEnd.Records(kBase, kColour, kSceneColourCount, kSampleSceneColour);
  frontEnd.Ranges(kBase, kShape, 9, shapeRanges);
  preload.slotCounts[kColour] = kSampleSceneColour + kSceneColourCount;
  preload.slotCounts[kShape] = std::max<uint16_t>(preload.slotCounts[kShape], kSampleSceneShapes[8] + 1);
  return {ColourSection(colours), ShapeSection({shapes})};
}

}  // namespace databuilder
