// The level's map drawn whole, on a hand-built level: the overview's tiles
// for any scroll, the objects under the scan band, the jitter of a
// disturbed radar, the resource sources, the vehicles' wake and the radar
// markers, from the quads and texts the renderer is handed; the map page's
// window and frame; and the preview, turned an eighth, as the software
// renderer draws it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GraphicRecordWriter.h"
#include "game/base/DisplayHook.h"
#include "game/frontend/MapPage.h"
#include "game/machines/LevelExit.h"
#include "game/machines/Pickup.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/player/RadarMap.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/font/Font.h"
#include "support/Frame.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

constexpr int16_t kMarker = 7, kFrame = 670, kPicture = 1463;

// A quad as the renderer received it, with the clip it was drawn under.
struct Quad {
  int16_t graphic;  // -1 when not one of the test's
  int16_t x[4], y[4];
  int32_t corner[4];
  uint32_t flags;
  uint32_t light;  // lit quads only
  bool lit;
  ClipRect clip;

  std::string Corners() const {
    std::string s;
    for (int k = 0; k < 4; ++k) s += "(" + std::to_string(x[k]) + "," + std::to_string(y[k]) + ")";
    return s;
  }
  // A marker's square, whatever order its corners come in.
  int32_t HalfSize() const { return (*std::max_element(x, x + 4) - *std::min_element(x, x + 4)) / 2; }
  int32_t CentreX() const { return (*std::max_element(x, x + 4) + *std::min_element(x, x + 4)) / 2; }
  int32_t CentreY() const { return (*std::max_element(y, y + 4) + *std::min_element(y, y + 4)) / 2; }
};
std::vector<Quad> Quads;
std::vector<const uint8_t*> Graphics(1500, nullptr);

template <int Kind>
void RecordQuad(Renderer& r, void* arguments) {
  const auto* rec = static_cast<const uint8_t*>(arguments);
  const PrimitiveLayout l = Primitive_Layout(Kind, 4);
  Quad q{};
  for (int k = 0; k < 4; ++k) {
    std::memcpy(&q.x[k], rec + 8 * k, 2);
    std::memcpy(&q.y[k], rec + 8 * k + 2, 2);
    std::memcpy(&q.corner[k], rec + 8 * k + 4, 4);
  }
  std::memcpy(&q.flags, rec + l.flags, 4);
  const uint8_t* graphic;
  std::memcpy(&graphic, rec + l.colour, sizeof graphic);
  q.graphic = -1;
  for (size_t n = 0; n < Graphics.size(); ++n)
    if (Graphics[n] && Graphics[n] == graphic) q.graphic = int16_t(n);
  q.lit = l.lights != 0;
  if (q.lit) std::memcpy(&q.light, rec + l.lights, 4);
  q.clip = r.clip;
  Quads.push_back(q);
}

struct Text {
  std::string text;
  int32_t x, y;
  uint8_t red, green, blue;
};
std::vector<Text> Texts;
void RecordText(Renderer&, void* arguments) {
  const auto* r = static_cast<const TextRecord*>(arguments);
  Texts.push_back({r->text, r->x, r->y, r->colour.red, r->colour.green, r->colour.blue});
}

std::string Rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Quad q{};
  const int32_t xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
  for (int k = 0; k < 4; ++k) q.x[k] = int16_t(xs[k]), q.y[k] = int16_t(ys[k]);
  return q.Corners();
}

std::vector<Quad> Of(int16_t graphic) {
  std::vector<Quad> out;
  for (const Quad& q : Quads)
    if (q.graphic == graphic) out.push_back(q);
  return out;
}

uint32_t Light(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

uint16_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// A stand-in of the player's vehicle for the objects' room: only the type
// query answers, which is all the map asks of it.
class FakeVehicle final : public DynamicObject {
 public:
  PlayerVehicle* AsPlayerVehicle() override { return reinterpret_cast<PlayerVehicle*>(this); }
};

class OverviewTest : public objecttest::ObjectTest {
 protected:
  OverviewTest() : frame(640, 480, platform::PixelFormat::Rgb565), memory(64 * kTextureRowBytes, 0) {
    const RendererParams params{&frame.display, 16, 0, 0};
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    recording = SoftwareRendererTable;
    recording.slots[kSlotFirstQuad + kPrimTex] = RecordQuad<kPrimTex>;
    recording.slots[kSlotFirstQuad + kPrimTexLit] = RecordQuad<kPrimTexLit>;
    recording.slots[kSlotDrawText] = RecordText;
    renderer->SetTable(&recording);
    display.renderer = renderer;
    TextureMemory = {memory.data(), uint32_t(memory.size())};
    savedLayout[0] = LayoutWidth;
    savedLayout[1] = LayoutHeight;
    LayoutWidth = 640;
    LayoutHeight = 480;
    PutImages();
    Table(ResourceTable::Shade).Put(14, {200, 100, 40, 9});
    Table(ResourceTable::Shade).Put(34, {255, 0, 0, 0});
    Table(ResourceTable::Shade).Put(35, {0, 255, 0, 0});
    Table(ResourceTable::Shade).Put(36, {0, 0, 255, 1});
    Table(ResourceTable::Shade).Put(59, {120, 200, 240, 3});
    // Side 1's radar colour.
    const uint32_t side = renderer->NativeColour(255, 128, 64);
    Table(ResourceTable::Colour).Put(86, {uint8_t(side), uint8_t(side >> 8), 0, 0});
    // A font record for the numbers' text records; the recorder reads
    // only the strings.
    Table(ResourceTable::Font).Put(0, std::vector<uint8_t>(64, 0));
    PutFlatMap(10, 0);
    map = std::make_unique<RadarMap>(false);
    Quads.clear();
    Texts.clear();
    ParticlePool_GameMode = +[] { return int32_t{4}; };
  }
  ~OverviewTest() override {
    objects.clear();
    markers.clear();
    map.reset();
    display.renderer = nullptr;
    TextureMemory = {nullptr, 0};
    std::fill(Graphics.begin(), Graphics.end(), nullptr);
    LayoutWidth = savedLayout[0];
    LayoutHeight = savedLayout[1];
    Graph2D_DeleteRenderer(renderer);
  }

  // 8-bit palette images side by side in texture memory; lit quads read
  // entry 32 texel + light level.
  void PutImages() {
    uint32_t left = 0;
    auto image = [&](int16_t id, uint16_t w, uint16_t h, auto texel, const std::vector<uint16_t>& palette) {
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) memory[y * kTextureRowBytes + left + x] = texel(int(x), int(y));
      std::vector<uint16_t> colours = palette;
      colours.resize(256, 0);
      Table(ResourceTable::Graphic)
          .Put(id, databuilder::GraphicRecordWriter()
                       .Variants(0, 0)
                       .Entry({0, 0, uint16_t(kTextureColourKey | kTexturePaletteNotConverted), 0, left,
                               databuilder::GraphicRecordWriter::TailOffset(1), w, h, 0, 0})
                       .Tail(colours.data(), 2 * colours.size())
                       .Bytes());
      Graphics[size_t(id)] = static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(id));
      left += w + 1;
    };
    // The map picture: land in bands of light with a lake in the middle,
    // lit through 32 levels.
    std::vector<uint16_t> lit(32 * 4, 0);
    for (uint32_t l = 0; l < 32; ++l) {
      lit[32 + l] = Rgb565(60 * l / 15, 170 * l / 15, 60 * l / 15);
      lit[64 + l] = Rgb565(40 * l / 15, 90 * l / 15, 230 * l / 15);
      lit[96 + l] = Rgb565(200 * l / 15, 180 * l / 15, 110 * l / 15);
    }
    image(
        kPicture, 32, 32,
        [](int x, int y) {
          const int dx = x - 16, dy = y - 16;
          if (dx * dx + dy * dy < 64) return uint8_t(2);
          return uint8_t((x / 4 + y / 4) % 3 == 0 ? 3 : 1);
        },
        lit);
    // The frame's quarter: its outer edges the top row and the right
    // column, the corner at the top right, the centre at the bottom left
    // left clear.
    image(kFrame, 16, 16, [](int x, int y) { return uint8_t(y < 3 || x > 12 ? (x > 12 && y < 3 ? 2 : 1) : 0); },
          {0, Rgb565(200, 200, 210), Rgb565(255, 220, 60)});
    image(
        kMarker, 4, 4, [](int, int) { return uint8_t(1); }, std::vector<uint16_t>(64, 0xFFFF));
  }

  DynamicObject* Add(DynamicObject* o, int16_t x, int16_t z, uint32_t addFlags = 0x20) {
    o->position = {x, 0, z};
    o->flags |= addFlags;
    o->side = 1;
    objects.emplace_back(o);
    return o;
  }
  RadarMarker* AddMarker(uint32_t id, int16_t x, int16_t z, uint16_t radius, uint8_t r, uint8_t g, uint8_t b) {
    auto* m = new RadarMarker;
    m->id = id;
    m->position = {x, 0, z};
    m->radius = radius;
    m->red = r, m->green = g, m->blue = b;
    markers.emplace_back(m);
    return m;
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  RendererTable recording{};
  std::vector<uint8_t> memory;
  int32_t savedLayout[2] = {0, 0};
  // The display the preview is drawn on: only its renderer is read.
  Display display{DisplaySettings{640, 480, 0, 16, 0, 0, 1, 0, 0, 0, 0}};
  std::unique_ptr<RadarMap> map;
  std::vector<std::unique_ptr<DynamicObject>> objects;
  std::vector<std::unique_ptr<RadarMarker>> markers;
};

// The map page's window at 640 x 480: the scroll point at (384, 240), the
// map 483 x 443, the clip x 160-639.
constexpr int32_t kX = 384, kY = 240, kW = 483, kH = 443;

TEST_F(OverviewTest, TilesCoverTheWindowForAnyScroll) {
  struct Case {
    uint16_t sx, sy;
    std::vector<std::pair<int32_t, int32_t>> first;  // the first tiles' top-left corners, in drawing order
  };
  const Case cases[] = {
      // Small scrolls: the second tile to the left, the second row below.
      {0, 0, {{384, -203}, {-99, -203}, {384, 240}, {-99, 240}}},
      // Large ones: to the right and above.
      {65535, 65535, {{-98, 239}, {385, 239}, {-98, -204}, {385, -204}}},
      // A window wider than half a tile on the right and taller than the
      // map: the two a row leave a strip open, which a third tile fills.
      {32766, 0, {{143, -203}, {-340, -203}, {626, -203}}},
      {0, 32767, {{384, 18}, {-99, 18}, {384, 461}, {-99, 461}, {384, -425}, {-99, -425}}},
      {16384, 49152, {{264, 129}, {-219, 129}, {264, -314}, {-219, -314}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << c.sx << ", " << c.sy);
    Quads.clear();
    renderer->SetClipRect(160, 0, 640, 480);
    EXPECT_EQ(RadarMap_DrawOverview(map.get(), *renderer, kX, kY, kW, kH, 0, c.sx, c.sy, false), 0);
    const std::vector<Quad> tiles = Of(kPicture);
    ASSERT_GE(tiles.size(), c.first.size());
    for (size_t k = 0; k < c.first.size(); ++k) {
      const auto [tx, ty] = c.first[k];
      EXPECT_EQ(tiles[k].Corners(), Rectangle(tx, ty, tx + kW, ty + kH)) << "tile " << k;
    }
    for (const Quad& t : tiles) {
      EXPECT_TRUE(t.lit);
      EXPECT_EQ(t.flags, 0x100u);
      EXPECT_EQ(t.light, Light(120, 200, 240, 3));
      for (int32_t corner : t.corner) EXPECT_EQ(corner, 32768);
    }
    // Every pixel of the window lies on a tile.
    int uncovered = 0;
    for (int32_t py = 0; py < 480; ++py)
      for (int32_t px = 160; px < 640; ++px) {
        const bool on = std::any_of(tiles.begin(), tiles.end(), [&](const Quad& t) {
          return px >= t.x[0] && px < t.x[1] && py >= t.y[0] && py < t.y[2];
        });
        uncovered += on ? 0 : 1;
      }
    EXPECT_EQ(uncovered, 0);
  }
}

TEST_F(OverviewTest, AWindowWithinHalfATileTakesTheFourTilesOnly) {
  // The level start's square map: the clip 200 x 200 about the point.
  for (uint16_t s : {uint16_t(0), uint16_t(1), uint16_t(32766), uint16_t(32767), uint16_t(32768), uint16_t(65535)}) {
    SCOPED_TRACE(s);
    Quads.clear();
    renderer->SetClipRect(100, 100, 300, 300);
    RadarMap_DrawOverview(map.get(), *renderer, 200, 200, 400, 400, 0, s, s, false);
    EXPECT_EQ(Of(kPicture).size(), 4u);
  }
}

TEST_F(OverviewTest, NoMapOrNoSizeDrawsNothing) {
  EXPECT_EQ(RadarMap_DrawOverview(nullptr, *renderer, kX, kY, kW, kH, 0, 0, 0, false), 0);
  EXPECT_EQ(RadarMap_DrawOverview(map.get(), *renderer, kX, kY, 0, kH, 0, 0, 0, false), 0);
  EXPECT_EQ(RadarMap_DrawOverview(map.get(), *renderer, kX, kY, kW, -5, 0, 0, 0, false), 0);
  EXPECT_TRUE(Quads.empty());
}

TEST_F(OverviewTest, ObjectsBrightenAsTheBandPassesAndFadeUntilTheNext) {
  // On a tile of 16384 the half size is the brightness itself.
  struct Case {
    int16_t z;
    uint32_t t;
    uint32_t b;
  };
  const Case cases[] = {
      {int16_t(-32768 + 25600), 0, 100},     // 100 x 256 units behind the band
      {int16_t(-32768), 0, 0},               // the band on it
      {int16_t(-32768), 1, 255},             // just passed: brightest
      {int16_t(-32768 + 25600), 400, 0},     // the band moved 64 units a millisecond
      {int16_t(-32768 + 25600), 1024, 100},  // and comes round every 1.024 s
      {int16_t(-32768 + 25600), 1024 + 200, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "z " << c.z << " t " << c.t);
    objects.clear();
    Quads.clear();
    Add(new DynamicObject, 8192, c.z);
    map->DrawOverviewObjects(*renderer, 0, 0, 16384, 16384, c.t, false);
    const std::vector<Quad> m = Of(kMarker);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].HalfSize(), int32_t(c.b));
    // Shade 14 x b / 256 times the side colour's 8-bit channels (248, 128,
    // 64), Shade 14's fourth byte kept.
    const auto channel = [&](uint32_t k, uint32_t v) { return uint8_t((((k * c.b) >> 8) * v) >> 8); };
    EXPECT_EQ(m[0].light, Light(channel(200, 248), channel(100, 128), channel(40, 64), 9));
    // x = (8192 >> 1) x 16384 >> 15, z upwards from the tile's bottom.
    EXPECT_EQ(m[0].CentreX(), 2048);
    EXPECT_EQ(m[0].CentreY(), 16384 - ((uint16_t(c.z) >> 1) * 16384 >> 15));
  }
}

TEST_F(OverviewTest, OnlyCandidatesAreShown) {
  struct Case {
    uint32_t set, clear;
    bool shown;
  };
  // Flag bits 0 and 5 set and 16 clear.
  const Case cases[] = {{0x21, 0, true}, {0x20, 1, false}, {0, 0x20, false}, {0x10021, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.set << " " << c.clear);
    objects.clear();
    Quads.clear();
    DynamicObject* o = Add(new DynamicObject, 100, 100, c.set);
    o->flags &= ~c.clear;
    map->DrawOverviewObjects(*renderer, 0, 0, 1000, 1000, 0, false);
    EXPECT_EQ(Of(kMarker).size(), c.shown ? 1u : 0u);
  }
}

TEST_F(OverviewTest, CaptureItemsBlinkEveryFifteenMilliseconds) {
  struct Case {
    uint32_t flags;
    uint32_t t;
    bool shown;
  };
  // Flag bit 0 makes one a candidate without bit 5.
  const Case cases[] = {{1, 0, true}, {1, 14, true}, {1, 15, false}, {1, 29, false}, {1, 30, true}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << " t " << c.t);
    objects.clear();
    Quads.clear();
    DynamicObject* item = Add(new CaptureItem, 100, 100, 0);
    item->flags = (item->flags & ~0x21u) | c.flags;
    map->DrawOverviewObjects(*renderer, 0, 0, 1000, 1000, c.t, false);
    EXPECT_EQ(Of(kMarker).size(), c.shown ? 1u : 0u);
  }
}

TEST_F(OverviewTest, ADisturbedRadarJittersEveryObjectByLessThanTheDisturbance) {
  Add(new DynamicObject, 1000, 2000);
  // Undisturbed: no draw is taken and the object stays put.
  RandomSeed = 1234;
  map->DrawOverviewObjects(*renderer, 0, 0, 32768, 32768, 0, false);
  EXPECT_EQ(RandomSeed, 1234u);
  EXPECT_EQ(Of(kMarker)[0].CentreX(), 500);
  // Disturbed: x, then z, each moved by a fresh draw % disturbance.
  map->disturbance = 300;
  int32_t most = 0;
  for (int frame = 0; frame < 64; ++frame) {
    const uint32_t seed = RandomSeed;
    const int32_t dx = FixMath_Random() % 300, dz = FixMath_Random() % 300;
    RandomSeed = seed;
    Quads.clear();
    map->DrawOverviewObjects(*renderer, 0, 0, 32768, 32768, 0, false);
    const std::vector<Quad> m = Of(kMarker);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].CentreX(), (1000 + dx) >> 1);
    EXPECT_EQ(m[0].CentreY(), 32768 - ((2000 + dz) >> 1));
    most = std::max(most, dx);
  }
  EXPECT_LT(most, 300);
  EXPECT_GT(most, 200);
}

TEST_F(OverviewTest, ResourceSourcesShowOnlyWhenAskedForOffsetsOneToThree) {
  struct Case {
    int8_t offset;
    bool sources;
    uint32_t light;  // 0: not drawn
  };
  const Case cases[] = {{1, false, 0},
                        {0, true, 0},
                        {1, true, Light(255, 0, 0, 0)},
                        {2, true, Light(0, 255, 0, 0)},
                        {3, true, Light(0, 0, 255, 1)},
                        {4, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.offset) << " " << c.sources);
    objects.clear();
    Quads.clear();
    auto* spawner = new PickupSpawner;
    spawner->itemOffset = c.offset;
    spawner->count = 5;
    // A spawner is shown whatever its flags.
    Add(spawner, 4000, 4000, 0);
    spawner->flags &= ~0x21u;
    map->DrawOverviewObjects(*renderer, 0, 0, 1000, 1000, 0, c.sources);
    const std::vector<Quad> m = Of(kMarker);
    ASSERT_EQ(m.size(), c.light ? 1u : 0u);
    if (!c.light) continue;
    EXPECT_EQ(m[0].light, c.light);
    EXPECT_EQ(m[0].HalfSize(), 10);  // twice its count
  }
}

TEST_F(OverviewTest, LiveVehiclesDrawAWakeButNotAtTheLevelStart) {
  struct Case {
    int32_t mode;
    int32_t lifeState;
    bool wake;
  };
  static int32_t mode = 4;
  ParticlePool_GameMode = +[] { return mode; };
  const Case cases[] = {{4, 3, true}, {3, 3, false}, {4, 2, false}, {4, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " life " << c.lifeState);
    mode = c.mode;
    objects.clear();
    Quads.clear();
    // Facing +z (up the map), its right axis +x: a = 0, b = 16.
    DynamicObject* v = Add(new FakeVehicle, 16384, 16384);
    v->lifeState = c.lifeState;
    map->DrawOverviewObjects(*renderer, 0, 0, 1000, 1000, 300, false);
    const std::vector<Quad> m = Of(kMarker);
    ASSERT_EQ(m.size(), c.wake ? 17u : 1u);
    if (!c.wake) continue;
    const int32_t sx = m[0].CentreX(), sy = m[0].CentreY();
    for (int32_t k = 0; k < 8; ++k) {
      SCOPED_TRACE(k);
      // Both arms k/8 of (8, 16) back from the vehicle, one each side.
      EXPECT_EQ(m[1 + 2 * k].CentreX(), sx - k);
      EXPECT_EQ(m[1 + 2 * k].CentreY(), sy + 2 * k);
      EXPECT_EQ(m[2 + 2 * k].CentreX(), sx + k);
      EXPECT_EQ(m[2 + 2 * k].CentreY(), sy + 2 * k);
      EXPECT_EQ(m[1 + 2 * k].HalfSize(), m[0].HalfSize());
      EXPECT_EQ(m[1 + 2 * k].light, m[0].light);
    }
  }
  // Turned a quarter to face +x, the wake opens towards -x.
  mode = 4;
  objects.clear();
  Quads.clear();
  DynamicObject* v = Add(new FakeVehicle, 16384, 16384);
  v->matrix.RotateY(16384);
  map->DrawOverviewObjects(*renderer, 0, 0, 1000, 1000, 300, false);
  const std::vector<Quad> m = Of(kMarker);
  ASSERT_EQ(m.size(), 17u);
  EXPECT_LT(m[15].CentreX(), m[0].CentreX());
  EXPECT_LT(m[16].CentreX(), m[0].CentreX());
  EXPECT_NE(m[15].CentreY(), m[16].CentreY());
}

TEST_F(OverviewTest, RadarMarkersWithoutAnIdAreSquaresScaledWithTheMapOthersPulsingNumbers) {
  AddMarker(0, 8192, 8192, 20000, 10, 20, 30);
  AddMarker(12, -16384, 16384, 10000, 0, 0, 0);
  struct Case {
    int32_t h;
    uint32_t t;
  };
  for (const Case& c : {Case{1000, 0}, Case{2000, 0}, Case{2000, 100}}) {
    SCOPED_TRACE(testing::Message() << "h " << c.h << " t " << c.t);
    Quads.clear();
    Texts.clear();
    map->DrawOverviewObjects(*renderer, 0, 0, c.h, c.h, c.t, false);
    const std::vector<Quad> m = Of(kMarker);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].HalfSize(), 20000 * c.h / 40000);
    EXPECT_EQ(m[0].light, Light(10, 20, 30, 0));
    EXPECT_EQ(m[0].CentreX(), c.h / 8);
    ASSERT_EQ(Texts.size(), 1u);
    EXPECT_EQ(Texts[0].text, "12");
    EXPECT_EQ(Texts[0].x, 3 * c.h / 4);
    EXPECT_EQ(Texts[0].y, c.h - c.h / 4);
    // Shade 36 (0, 0, 255) scaled by the band's phase at the marker.
    const uint32_t p = (uint32_t(16384) - 64 * c.t - 32768) & 0xFFFF;
    EXPECT_EQ(Texts[0].blue, uint8_t((255 * p) >> 15));
    EXPECT_EQ(Texts[0].red, 0);
  }
  // A disturbance moves the objects, not the markers.
  map->disturbance = 5000;
  Quads.clear();
  map->DrawOverviewObjects(*renderer, 0, 0, 1000, 1000, 0, false);
  EXPECT_EQ(Of(kMarker)[0].CentreX(), 125);
}

TEST_F(OverviewTest, TheMapPageShowsTheMapInItsWindowAndTheFrameOverTheDisplay) {
  Quads.clear();
  MapPage_DrawMap(*renderer, map.get(), 5000000, 0, 0, 1);
  const std::vector<Quad> tiles = Of(kPicture);
  ASSERT_EQ(tiles.size(), 4u);
  // Zoom 1: (1 + 128) x 240 x 2 / 128 by (1 + 128) x 220 x 2 / 128.
  EXPECT_EQ(tiles[0].Corners(), "(384,-203)(867,-203)(867,240)(384,240)");
  for (const Quad& t : tiles) {
    EXPECT_EQ(t.clip.left, 160);
    EXPECT_EQ(t.clip.right, 640);
    EXPECT_EQ(t.clip.top, 0);
    EXPECT_EQ(t.clip.bottom, 480);
  }
  const std::vector<Quad> frames = Of(kFrame);
  ASSERT_EQ(frames.size(), 4u);
  // Half sizes 4 x 240 / 3 and 4 x 220 / 3 about (384, 240).
  EXPECT_EQ(frames[0].Corners(), "(64,240)(64,-53)(384,-53)(384,240)");
  EXPECT_EQ(frames[1].Corners(), "(384,-53)(704,-53)(704,240)(384,240)");
  EXPECT_EQ(frames[2].Corners(), "(704,240)(704,533)(384,533)(384,240)");
  EXPECT_EQ(frames[3].Corners(), "(384,533)(64,533)(64,240)(384,240)");
  for (const Quad& f : frames) {
    EXPECT_FALSE(f.lit);
    EXPECT_EQ(f.clip.left, 0);
    EXPECT_EQ(f.clip.right, 640);
    for (int32_t corner : f.corner) EXPECT_EQ(corner, 24576);
  }
  // Without a level's map only the frame.
  Quads.clear();
  MapPage_DrawMap(*renderer, nullptr, 0, 0, 0, 1);
  EXPECT_EQ(Of(kPicture).size(), 0u);
  EXPECT_EQ(Of(kFrame).size(), 4u);
}

TEST_F(OverviewTest, ThePreviewIsThePictureDimmedInsideItsFrame) {
  RadarMap_DrawPerspective(&display, {320, 240}, 160, 0);
  const std::vector<Quad> picture = Of(kPicture);
  ASSERT_EQ(picture.size(), 1u);
  // 23/32 of 160 = 115, across x 640 / 480 = 153.
  EXPECT_EQ(picture[0].Corners(), "(167,125)(473,125)(473,355)(167,355)");
  EXPECT_EQ(picture[0].light, Light(30, 50, 60, 3));
  EXPECT_EQ(picture[0].flags, 0u);
  for (int32_t corner : picture[0].corner) EXPECT_EQ(corner, 100000);
  const std::vector<Quad> frames = Of(kFrame);
  ASSERT_EQ(frames.size(), 4u);
  // 160 across is 213: from the middle of an edge through the corner to
  // the middle of the next, ending at the centre.
  EXPECT_EQ(frames[0].Corners(), "(107,240)(107,80)(320,80)(320,240)");
  EXPECT_EQ(frames[1].Corners(), "(320,80)(533,80)(533,240)(320,240)");
  for (const Quad& f : frames) {
    EXPECT_FALSE(f.lit);
    for (int32_t corner : f.corner) EXPECT_EQ(corner, 100000);
  }
  // Without the picture the frame alone.
  Quads.clear();
  Table(ResourceTable::Graphic).Remove(kPicture);
  RadarMap_DrawPerspective(&display, {320, 240}, 160, 0);
  EXPECT_EQ(Of(kPicture).size(), 0u);
  EXPECT_EQ(Of(kFrame).size(), 4u);
}

TEST_F(OverviewTest, ThePreviewTurnedAnEighthAsDrawn) {
  renderer->SetTable(&SoftwareRendererTable);
  frame.FillWords(Rgb565(20, 24, 40));
  EXPECT_STATUS(Catch_Try([&] {
                  DDCalls_Lock(&frame.display);
                  RadarMap_DrawPerspective(&display, {320, 240}, 150, 0x2000);
                  DDCalls_Unlock(&frame.display);
                }),
                0);
  frame.Save("map-preview");
  EXPECT_TRUE(testsupport::MatchesGolden(frame, "map-preview"));
}

}  // namespace
