#include "SampleCampaign.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "SampleExits.h"
#include "SampleLevels.h"
#include "SamplePickups.h"
#include "SampleStation.h"

namespace databuilder {

namespace {

// Where the vehicle's centre rides above the ground, and the gate's ring's
// half size: a gate sunk by their difference has its ring's centre there.
constexpr int16_t kGateSunk = 80 - 400;
constexpr int16_t kAlongX = 0x4000, kAlongMinusX = static_cast<int16_t>(0xC000);
constexpr int16_t kStationX = 1500;

// A vertex's place in world units, taken about the origin: the ground wraps,
// so the vertices past the middle lie at negative x or z.
double Signed(int vertex) { return 128.0 * (vertex < 256 ? vertex : vertex - 512); }

// Distance in world units from (x, z) to the rectangle, 0 inside it.
double Outside(double x, double z, double x0, double x1, double z0, double z1) {
  const double dx = std::max({x0 - x, 0.0, x - x1}), dz = std::max({z0 - z, 0.0, z - z1});
  return std::hypot(dx, dz);
}

// Low hills whose whole periods fit the ground.
double Rolling(int i, int j) {
  constexpr double kTurn = 2 * 3.14159265358979323846 / 512;
  return 2.5 * std::sin(6 * i * kTurn) * std::cos(4 * j * kTurn) + 1.5 * std::cos(10 * (i + j) * kTurn);
}

// Two shores of land in deep water: the start's and the far one, from
// farFrom along x; the beaches fall gently (about 20 degrees), so that a
// hovercraft or skimmer at speed rides up them.
double Shores(int i, int j, double farFrom, double farTo) {
  constexpr double kLand = 14, kDeep = -18, kBeach = 2500;
  const double x = Signed(i), z = Signed(j);
  const double d = std::min(Outside(x, z, -2500, 3200, -3000, 3000), Outside(x, z, farFrom, farTo, -3000, 3000));
  return kDeep + (kLand + Rolling(i, j) - kDeep) * (1 - std::clamp(d / kBeach, 0.0, 1.0));
}

// A basin walled in by a ring of steep ridge about (2200, 0) at 3600: the
// ridge stands 60 height bytes (1920 units) over the ground on either side,
// within the helijet's climb.
double Basin(int i, int j) {
  constexpr double kRidgeRadius = 3600, kRidgeHalf = 600;
  const double r = std::hypot(Signed(i) - 2200, Signed(j));
  const double t = std::clamp(1 - std::abs(r - kRidgeRadius) / kRidgeHalf, 0.0, 1.0);
  return 10 + Rolling(i, j) + 60 * std::sqrt(t);
}

struct FormLevel {
  int32_t number;
  const char* name;
  uint16_t formItem;
  int16_t stationZ, gateX, gateZ;
  int32_t next;
  // The start's heading in degrees (90 along +x, 270 along -x) and the
  // gate's turn (its ring passes what comes along the ring's own +z).
  int16_t heading, gateTurn;
  // How far the gate stands sunk: its ring's centre where the vehicle rides,
  // 80 over the ground, or, for the skimmer riding its deep cushion, 400.
  int16_t gateY;
};

// 7 sells the hovercraft (item 167), 12 the helijet (165), 11 the skimmer
// (166). The skimmer always pushes forward a little: 11 starts looking away
// from its station, which the vehicle backs onto, so that the skimmer made
// there, and one at the start, pushes out over the water, away from the
// station. The gates lead on to 12, 11 and 19.
constexpr FormLevel kFormLevels[3] = {
    {kSampleNarrowsLevel, "The Narrows", 167, 0, 9600, 1100, kSampleHighPassLevel, 90, kAlongX, kGateSunk},
    {kSampleHighPassLevel, "High Pass", 165, 0, 14500, 0, kSampleMarshLevel, 90, kAlongX, kGateSunk},
    {kSampleMarshLevel, "Low Marsh", 166, 0, -16000, -450, 19, 270, kAlongMinusX, 0}};

const FormLevel& FormLevelOf(int32_t level) {
  for (const FormLevel& f : kFormLevels)
    if (f.number == level) return f;
  throw std::logic_error("level " + std::to_string(level) + " is not one of the campaign's form levels");
}

std::vector<LevelObject> FormLevelObjects(const FormLevel& f) {
  std::vector<LevelObject> objects;
  // The resources the form costs, on the way to the station along x: a crystal, three
  // stacks and a rod (each pickup counts twice its amount).
  const auto pickup = [&](uint16_t kind, int16_t x) {
    objects.push_back(
        {kSamplePickupTemplate, x, 0, f.stationZ, {0, 0, 0}, {{3, PropertyU16(kind)}, {4, PropertyU16(1)}}});
  };
  pickup(14, 300);
  for (int16_t x : {400, 480, 560}) pickup(15, x);
  pickup(16, 650);
  // The station ahead, its pad towards the start; it sells the level's form.
  objects.push_back(
      {kSampleStationTemplate, kStationX, 0, f.stationZ, {kAlongX, 0, 0}, {{23, PropertyU16(f.formItem)}}});
  // The gate on the far side, beside the station's line (the way round the
  // station), its ring across the way along +x.
  objects.push_back({kSampleGateTemplate,
                     f.gateX,
                     f.gateY,
                     f.gateZ,
                     {f.gateTurn, 0, 0},
                     {{22, {static_cast<uint8_t>(f.next)}}, {23, {1}}}});
  // The radar's marks: 1 the station, 2 the gate.
  objects.push_back({kSampleMarkerTemplate,
                     static_cast<int16_t>(kStationX - kSampleStationDockReach),
                     0,
                     f.stationZ,
                     {0, 0, 0},
                     {{2, PropertyU16(1)}}});
  objects.push_back({kSampleMarkerTemplate, f.gateX, 0, f.gateZ, {0, 0, 0}, {{2, PropertyU16(2)}}});
  return objects;
}

}  // namespace

MapData SampleHeightMap(const std::function<double(int, int)>& height, int waterByte) {
  MapData map;
  map.waterLevel = waterByte * 8192;  // the water word has 13 fraction bits
  map.sunDirection = {-3000, 8000, -2000};
  std::vector<int> h(512 * 512);
  for (int i = 0; i < 512; ++i)
    for (int j = 0; j < 512; ++j) h[(i << 9) + j] = std::clamp(static_cast<int>(std::lround(height(i, j))), -128, 127);
  const double sun[3] = {-3000 / 8831.8, 8000 / 8831.8, -2000 / 8831.8};
  for (int i = 0; i < 512; ++i)
    for (int j = 0; j < 512; ++j) {
      const int hh = h[(i << 9) + j];
      const int dx = h[(((i + 1) & 511) << 9) + j] - h[(((i + 511) & 511) << 9) + j];
      const int dz = h[(i << 9) + ((j + 1) & 511)] - h[(i << 9) + ((j + 511) & 511)];
      const int slope = std::max(std::abs(dx), std::abs(dz));
      const uint16_t type = hh <= waterByte + 1 ? 0 : slope >= 4 ? 2 : hh > 40 ? 3 : 1;
      // Normal of the ground in height-byte units over 256-unit steps (two
      // vertices), the shade from its light.
      const double nx = -dx * 32.0, ny = 256.0, nz = -dz * 32.0;
      const double lit = (nx * sun[0] + ny * sun[1] + nz * sun[2]) / std::sqrt(nx * nx + ny * ny + nz * nz);
      const int shade = std::clamp(static_cast<int>(4 + 11 * std::max(0.0, lit)), 0, 15);
      map.cells[(i << 9) + j] =
          static_cast<uint16_t>(static_cast<uint8_t>(static_cast<int8_t>(hh)) | type << 8 | shade << 12);
    }
  return map;
}

MapData SampleCampaignMap(int32_t level) {
  constexpr int kWater = -2;
  switch (FormLevelOf(level).number) {
    case kSampleNarrowsLevel:
      return SampleHeightMap([](int i, int j) { return Shores(i, j, 8000, 12000); }, kWater);
    case kSampleMarshLevel:
      return SampleHeightMap([](int i, int j) { return Shores(i, j, -18500, -14500); }, kWater);
    default:
      return SampleHeightMap(Basin, kWater);
  }
}

void AddSampleCampaignLevels(std::vector<SampleFile>& files, int16_t musicTrack) {
  for (const FormLevel& f : kFormLevels) {
    LevelData level = SampleOpenLevel(musicTrack);
    level.objects = FormLevelObjects(f);
    const SampleStartPoint start{0, 0, f.heading};
    files.push_back({f.number + 10,
                     kBase,
                     0,
                     0,
                     {TextSection({f.name}), SampleStartPointSection(start, start),
                      MapSection({SampleCampaignMap(f.number)}), RelocatableSection(LevelBlock({level}))}});
  }
}

}  // namespace databuilder
