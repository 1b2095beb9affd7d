// The radar: the terrain image built at a level's start, the palette in both
// 16-bit layouts, the blips and their mapping, the terrain scanner with its
// noise, rim and locking, the frame and the square markers, and the side
// colours, on a small radar (8 x 8 half sizes) of hand-built tables drawn
// into a 160 x 120 frame.
#include "game/player/RadarMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/base/GameClock.h"
#include "game/machines/CaptureZone.h"
#include "game/machines/LevelExit.h"
#include "game/machines/Pickup.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/font/Font.h"
#include "platform/Fault.h"
#include "support/Frame.h"
#include "tests/game/base/QuadRecorder.h"
#include "tests/game/objects/ObjectFixture.h"
#include "tests/game/objects/RadarTableRecord.h"

namespace {

using platform::PixelFormat;

// The radar these tests draw is 16 x 16 pixels. About the centre (80, 60) it covers columns 72 to
// 87 and rows 52 to 67, well inside the frame, so a stray pixel on any side still shows up.
constexpr int32_t kHalf = 8;
constexpr uint16_t kBackground = 0x0841;
constexpr ScreenPoint kCentre{80, 60};

std::vector<uint8_t> Colour(uint16_t c) { return {uint8_t(c), uint8_t(c >> 8), 0, 0}; }

// A test may change the half sizes alone: the three blocks below are sized from kHalf and do not
// follow hw and hh, which is how a record too small for its stated size is made.
struct RadarData {
  int32_t hw = kHalf, hh = kHalf;
  // Every sub-sample at the centre point, a disc with an edge ring, no tint.
  std::vector<uint8_t> samples = std::vector<uint8_t>(size_t(16 * kHalf * kHalf), 0);
  std::vector<uint8_t> coverage;
  std::vector<uint8_t> tints = std::vector<uint8_t>(size_t(4 * kHalf * kHalf), 0);
  RadarData() {
    for (int v = 0; v < kHalf; ++v) {
      for (int u = 0; u < kHalf; ++u) {
        // Only one quarter of the disc is stored, with u 0, v 0 at its outer corner. There d is
        // 7.5² + 7.5² = 112.5, outside. At u 0, v 7 it is 56.5, which falls in the edge ring
        // between 49 and 64.
        const double dx = kHalf - u - 0.5, dy = kHalf - v - 0.5, d = dx * dx + dy * dy;
        // The byte says which of a pixel's four samples keep the background: 15 is all of them,
        // 0x3 two, and 0 none.
        coverage.push_back(d > kHalf * kHalf ? 15 : d > (kHalf - 1) * (kHalf - 1) ? 0x3 : 0);
      }
    }
  }
};

class RadarTest : public objecttest::ObjectTest {
 protected:
  // The recording renderer fills the recording table, but the software table is put back at once,
  // so tests see real pixels unless they switch to the recorder themselves.
  explicit RadarTest(PixelFormat format = PixelFormat::Rgb565) : frame(160, 120, format) {
    renderer = testsupport::CreateQuadRecordingRenderer(&frame.display, recording);
    renderer->SetTable(&SoftwareRendererTable);
    PutTables(RadarData{});
    // Colour 15 is the mask that the scanner's halved pixels are ANDed with.
    Table(ResourceTable::Colour).Put(15, Colour(0x3DEF));
    for (int i = 0; i < 16; ++i) Table(ResourceTable::Colour).Put(98 + i, Colour(0));
    // Each side colour gets a value of its own, 0x1000 plus its entry number, so that a pixel read
    // back tells which entry was used.
    for (int i = 86; i <= 97; ++i) Table(ResourceTable::Colour).Put(i, Colour(uint16_t(0x1000 + i)));
    // Entries 32 and 60 are the two colours of the scanner's noise.
    Table(ResourceTable::Colour).Put(32, Colour(0x7FFF));
    Table(ResourceTable::Colour).Put(60, Colour(0x4210));
    PutFlatMap(10, 0);
    frame.FillWords(kBackground);
    matrix.SetIdentity();
    GameClock.ticks = 0;
    savedSeed = RandomSeed;
  }
  // The zone list, the recorded quads, the graphic addresses, the session flag, the faults and the
  // random seed are all global and would leak into the next test. The frame is a member and
  // outlives this body, so the renderer goes while its display still exists.
  ~RadarTest() override {
    while (!CaptureZoneList.Empty()) CaptureZoneList.First()->Unlink();
    for (DynamicObject* o : made) delete o;
    delete map;
    NetSessionActive = 0;
    platform::ClearFaults();
    testsupport::Quads.clear();
    testsupport::GraphicAddresses.clear();
    Graph2D_DeleteRenderer(renderer);
    RandomSeed = savedSeed;
  }

  // Record 0 carries the half sizes and the samples, record 1 the coverage and record 2 the tints.
  // Tests call this again with altered data to replace all three together.
  void PutTables(const RadarData& d) {
    Table(ResourceTable::Table).Put(0, RadarTableRecord({d.hw, d.hh}, d.samples));
    Table(ResourceTable::Table).Put(1, RadarTableRecord({}, d.coverage));
    Table(ResourceTable::Table).Put(2, RadarTableRecord({}, d.tints));
  }
  // The map is built on the first call, because its image comes from the map record as it stands
  // then. Change that record before calling this. The water argument counts on that first call
  // only.
  RadarMap& Map(bool water = true) {
    if (!map) map = new RadarMap(water);
    return *map;
  }
  // A shown object of the side at (x, z).
  DynamicObject* Object(int16_t x, int16_t z, int32_t side = 1) {
    auto* o = new DynamicObject;
    // Bits 0 and 5 are both needed for an ordinary object to be shown.
    o->flags = 0x21;
    o->position = {x, 0, z};
    o->side = side;
    // The fixture owns the object and deletes it at the end, so a test that deletes one earlier
    // must also take it out of this list.
    made.push_back(o);
    return o;
  }
  // Runs a draw that leaves the display locked, and unlocks it so that the pixels can be read. An
  // error thrown by the draw fails the test, and the result then stays null.
  template <class F>
  Status Locked(F draw) {
    Status result = nullptr;
    EXPECT_STATUS(Catch_Try([&] { result = draw(); }), 0);
    DDCalls_Unlock(&frame.display);
    return result;
  }
  void Blips(bool hide = false, bool markers = false) {
    Locked([&] {
      // DrawBlips takes the radar's top left corner, whereas DrawScanner and DrawFramed take its
      // centre, hence the half size subtracted here.
      Map().DrawBlips(*renderer, 0, 0, {kCentre.x - kHalf, kCentre.y - kHalf}, matrix, hide, markers);
      return Status(nullptr);
    });
  }
  Status Scanner(bool markers = false) {
    return Locked([&] { return Map().DrawScanner(*renderer, 0, 0, kCentre, matrix, markers); });
  }
  // Every pixel that is no longer the background.
  std::set<std::pair<int, int>> Changed() const {
    // The set is ordered by x, then y, which one test relies on to pick a pixel by its place. A
    // pixel drawn in exactly the background colour goes unnoticed.
    std::set<std::pair<int, int>> s;
    for (uint32_t y = 0; y < frame.Height(); ++y)
      for (uint32_t x = 0; x < frame.Width(); ++x)
        if (frame.At(x, y) != kBackground) s.insert({int(x), int(y)});
    return s;
  }
  // A blip is anchored at its leftmost pixel, not its middle: for (80, 60) the middle is (81, 60).
  static std::set<std::pair<int, int>> Plus(int x, int y) {
    return {{x, y}, {x + 1, y}, {x + 2, y}, {x + 1, y - 1}, {x + 1, y + 1}};
  }

  testsupport::TestFrame frame;
  RendererTable recording{};
  Renderer* renderer = nullptr;
  RadarMap* map = nullptr;
  Matrix matrix{};
  std::vector<DynamicObject*> made;
  uint32_t savedSeed = 0;
};

class RadarLayoutTest : public RadarTest, public ::testing::WithParamInterface<PixelFormat> {
 protected:
  RadarLayoutTest() : RadarTest(GetParam()) {}
};

// A map whose cell (2X, 2Z) carries the shade nibble, corner type and height
// a test gives, by X.
void PutCells(objecttest::BytesTable& maps, int8_t water, auto cell) {
  // The record starts with a 4-byte water word, and the vertices follow. Every 2 x 2 group of
  // vertices gets the same value, so a cell reads alike from any of its corners.
  std::vector<uint8_t>& m = maps.Record(0);
  const int32_t word = int32_t(water) * 8192;
  std::memcpy(m.data(), &word, 4);
  for (uint32_t i = 0; i < 512; ++i)
    for (uint32_t j = 0; j < 512; ++j) LandscapeMap_SetVertex(m.data(), i, j, cell(i / 2, j / 2));
}

TEST_F(RadarTest, TheImageTakesOneDrawAByteInXThenZOrderWithTheDitheredShadeAndTheWaterFlag) {
  // X 0: shade 0; 1: shade 15; 2: shade 2; 3: shade 3 (dithered); 4: under
  // water, shade 6, corner type 2; 5: corner type 3 on dry land.
  PutCells(Table(ResourceTable::Map), 0, [](uint32_t x, uint32_t) -> uint16_t {
    // The top nibble is the shade, the next the corner type, and the low byte the signed height.
    // So 0x62F0 is shade 6, type 2 and height -16, below the water at 0.
    static constexpr uint16_t cells[6] = {0x0005, 0xF105, 0x2005, 0x3005, 0x62F0, 0x4305};
    return x < 6 ? cells[x] : 0x0005;
  });
  struct Case {
    bool water;
    uint32_t x;
    std::set<uint8_t> bytes;
  };
  // A byte is 5 x brightness step + base colour. The step is half the shade and the colour is the
  // corner type + 1, or 0 for water. Shade 6 gives step 3: 15 under water, or 18 for type 2
  // without it. Odd shade 3 falls on step 1 or 2, giving 6 or 11, while shade 15 stays at the last
  // step, 7, giving 37.
  const Case cases[] = {
      {true, 0, {1}},  {true, 1, {37}},  {true, 2, {6}},  {true, 3, {6, 11}},
      {true, 4, {15}}, {false, 4, {18}}, {true, 5, {14}}, {false, 0, {1}},
  };
  for (const Case& c : cases) {
    RandomSeed = 0;
    RadarMap built(c.water);
    uint32_t seed = 0;
    // The swap keeps the seed the build ended on and starts the generator again from 0. Drawing
    // 65536 times, once for each byte of the 256 x 256 image, must then reach the same seed.
    std::swap(seed, RandomSeed);
    for (int i = 0; i < 65536; ++i) FixMath_Random();
    EXPECT_EQ(seed, RandomSeed) << "one draw a byte";
    std::set<uint8_t> seen;
    // The whole column is gathered, so for the dithered shade both neighbouring steps have to turn
    // up, and nothing else.
    for (uint32_t z = 0; z < 256; ++z) seen.insert(RadarImage[z * 256 + c.x]);
    EXPECT_EQ(seen, c.bytes) << "water " << c.water << " X " << c.x;
  }
}

TEST_P(RadarLayoutTest, ThePaletteScalesEachChannelInTheDisplaysLayoutAndCapsItAtHalf) {
  const bool rgb565 = GetParam() == PixelFormat::Rgb565;
  // Full red, full green, full blue, white, and a dim grey as bases.
  const uint16_t bases[5] = {uint16_t(rgb565 ? 0xF800 : 0x7C00), uint16_t(rgb565 ? 0x07E0 : 0x03E0), 0x001F,
                             uint16_t(rgb565 ? 0xFFFF : 0x7FFF), uint16_t(rgb565 ? 0x2104 : 0x1084)};
  // Entries 117 to 121 are the palette's five base colours, and the scan below has to run before
  // RadarPalette can be read.
  for (int i = 0; i < 5; ++i) Table(ResourceTable::Colour).Put(117 + i, Colour(bases[i]));
  Scanner();
  const int redShift = rgb565 ? 11 : 10, greenShift = 5;
  // Brings each channel down to 5 bits in either layout. In 5-6-5 green has six, so its lowest bit
  // is dropped.
  auto channels = [&](uint16_t p) {
    return std::array<uint32_t, 3>{uint32_t(p >> redShift) & 31, (uint32_t(p) >> (greenShift + (rgb565 ? 1 : 0))) & 31,
                                   uint32_t(p) & 31};
  };
  for (int k = 3; k <= 10; ++k) {
    // A full channel is 248 as a byte. At k 3 it gives 93 >> 3 = 11, at k 4 it gives 15, and from
    // k 5 on the cap of 127 holds it at 15. The grey's 32 climbs from 1 at k 3 to 5 at k 10
    // without reaching the cap.
    const uint32_t full = std::min<uint32_t>(248 * k / 8, 127) >> 3, grey = std::min<uint32_t>(32 * k / 8, 127) >> 3;
    const std::array<uint32_t, 3> expected[5] = {
        {full, 0, 0}, {0, full, 0}, {0, 0, full}, {full, full, full}, {grey, grey, grey}};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(channels(RadarPalette[5 * (k - 3) + i]), expected[i]) << "k " << k << " colour " << i;
  }
  // A pixel's channels read back by the same counts.
  for (int c = 0; c < 3; ++c) {
    // Even the six-bit green comes back as 0xF8, not 0xFC, because only its top five bits are
    // used.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Radar_ChannelByte(*renderer, bases[i], c), i == c ? 0xF8u : 0u);
    EXPECT_EQ(Radar_ChannelByte(*renderer, bases[4], c), 0x20u);
  }
  // Two palette values add without a carry into the next channel.
  for (uint16_t a : RadarPalette)
    for (uint16_t b : RadarPalette) EXPECT_EQ(channels(uint16_t(a + b))[1], channels(a)[1] + channels(b)[1]);
}

TEST_P(RadarLayoutTest, TheScannerPaintsTheDiscBlendsItsRimAndLeavesTheOutside) {
  // With all five bases alike, the image's dither can change only the brightness step, not the
  // colour.
  for (int i = 0; i < 5; ++i) Table(ResourceTable::Colour).Put(117 + i, Colour(0x7FFF));
  Map();
  Scanner();
  const uint16_t inside = frame.At(kCentre.x, kCentre.y);
  EXPECT_NE(inside, kBackground);
  // The four samples are one palette value: the inside is that value
  // halved and doubled through the mask.
  const uint32_t p = RadarPalette[RadarImage[0]], mask = 0x3DEF;
  // Shifting a packed pixel right drops each channel's lowest bit into the top of the channel
  // below. The mask clears it: in 5-5-5, 0x3DEF is 01111 for every channel.
  const uint32_t half = ((p + p) >> 1) & mask;
  EXPECT_EQ(inside, uint16_t(((half + half) >> 1 & mask)));
  // Corners outside the disc keep the background; the rim's pixels blend
  // two samples of the background with two of the ground.
  EXPECT_EQ(frame.At(kCentre.x - kHalf, kCentre.y - kHalf), kBackground);
  // This pixel is u 0, v 7 of the quarter, in the edge ring with coverage 0x3. Ground and
  // background are halved separately before they are added, so the sum cannot overflow a channel.
  const uint32_t q = (p >> 1) & mask, b = (uint32_t(kBackground) >> 1) & mask;
  EXPECT_EQ(frame.At(kCentre.x - kHalf, kCentre.y - 1), uint16_t((((q + q) >> 1) & mask) + (((b + b) >> 1) & mask)));
  for (auto [x, y] : Changed()) {
    EXPECT_GE(x, kCentre.x - kHalf);
    EXPECT_LT(x, kCentre.x + kHalf);
    EXPECT_GE(y, kCentre.y - kHalf);
    EXPECT_LT(y, kCentre.y + kHalf);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RadarLayoutTest, ::testing::Values(PixelFormat::Rgb565, PixelFormat::Rgb555),
                         [](const auto& info) { return info.param == PixelFormat::Rgb565 ? "565" : "555"; });

TEST_F(RadarTest, ObjectsMapForwardUpAndRightRightWithTheRimBeyondTheRadiusAndItsFlicker) {
  // The heading turned a quarter: the right axis is world -z.
  struct Case {
    const char* name;
    FloatVector right;
    int16_t x, z;
    bool shown;  // on the rim: whether this frame shows it
    std::set<std::pair<int, int>> pixels;
  };
  const int cx = kCentre.x, cy = kCentre.y;
  const Case cases[] = {
      {"at the centre", {1, 0, 0}, 0, 0, true, Plus(cx, cy)},
      {"ahead", {1, 0, 0}, 0, 8192, true, Plus(cx, cy - 5)},
      {"to the right", {1, 0, 0}, 8192, 0, true, Plus(cx + 5, cy)},
      {"ahead, turned", {0, 0, -1}, 8192, 0, true, Plus(cx, cy - 5)},
      {"on the rim, shown", {1, 0, 0}, 0, 20000, true, {{cx + 1, cy - 8}}},
      {"on the rim, flickered off", {1, 0, 0}, 0, 20000, false, {}},
  };
  for (const Case& c : cases) {
    frame.FillWords(kBackground);
    // Only the right axis is replaced and the other rows stay the identity, yet the turned case
    // must still come out ahead: the mapping gets its forward direction from this row.
    matrix.row[0] = c.right;
    // The blips' first draw, turned right by one bit, decides the rim's
    // flicker against the tick count / 7.
    RandomSeed = 0;
    // The draw made here is the one Blips will make, since the seed goes back to 0 before the
    // call.
    const uint32_t bit = (uint32_t(FixMath_Random()) >> 1) & 1;
    // The ticks are 0 or 7, so ticks / 7 is 0 or 1. The rim blip shows when that differs from the
    // drawn bit.
    GameClock.ticks = 7 * (c.shown ? bit ^ 1 : bit);
    RandomSeed = 0;
    Object(c.x, c.z);
    Blips();
    EXPECT_EQ(Changed(), c.pixels) << c.name;
    // Only one object may be on the radar in each case, and popping it keeps the fixture from
    // deleting it again.
    delete made.back();
    made.pop_back();
  }
}

TEST_F(RadarTest, DisturbanceMovesBlipsByUpToAQuarterOfItAndFromTheHiddenLevelOnTheScannerShowsNone) {
  Object(0, 0);
  // The largest disturbance below 0x4000, the level from which the scanner shows no blips.
  Map().disturbance = 0x3FFF;
  std::set<int> xs;
  for (int frameNumber = 0; frameNumber < 20; ++frameNumber) {
    frame.FillWords(kBackground);
    Blips();
    // In x, then y order the plus's third pixel is its middle. The jitter is only ever added, so
    // the blip moves right and ahead, never left or back.
    const auto changed = Changed();
    ASSERT_EQ(changed.size(), 5u);
    // The centre pixel of the plus lies right of and above the object's own.
    const auto [x, y] = *std::next(changed.begin(), 2);
    EXPECT_GE(x, kCentre.x + 1);
    EXPECT_LE(y, kCentre.y);
    xs.insert(x);
  }
  EXPECT_GT(xs.size(), 1u) << "the jitter is fresh every frame";

  // The scanner at 0x4000: noise over the ground and no blip at all.
  for (int i = 0; i < 5; ++i) Table(ResourceTable::Colour).Put(117 + i, Colour(0));
  // The bases are black and the mask is about to be opened to 0x7FFF, so the halved noise colours
  // reach the frame with no bits cut and cannot be taken for ground.
  Map().disturbance = 0xFFFF;
  Table(ResourceTable::Colour).Put(15, Colour(0x7FFF));
  frame.FillWords(kBackground);
  Scanner();
  const std::set<uint16_t> noise = {0x7FFF >> 1, 0x4210 >> 1};
  int noisy = 0;
  for (auto [x, y] : Changed()) noisy += noise.count(frame.At(x, y)) ? 1 : 0;
  EXPECT_GT(noisy, 100);
  EXPECT_NE(frame.At(kCentre.x + 1, kCentre.y), 0x1000 + 86) << "no blip";
}

TEST_F(RadarTest, WhatTheBlipRadarShowsFollowsTheItemsItIsGiven) {
  testsupport::GraphicAddresses.assign(8, nullptr);
  Table(ResourceTable::Graphic).Put(7, std::vector<uint8_t>(64, 0));
  testsupport::GraphicAddresses[7] = static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(7));
  renderer->SetTable(&recording);
  for (int s = 34; s <= 36; ++s) Table(ResourceTable::Shade).Put(s, {uint8_t(s), 0, 0, 0});
  Object(0, 0);
  auto* spawners = new PickupSpawner[5];
  // The counts run from 3 to 7 with the offset. Offsets 1 to 3 should give half sizes 4, 5 and 6,
  // the count itself, while 0 and 4 must stay out.
  for (int8_t offset = 0; offset < 5; ++offset) {
    spawners[offset].flags = 0;
    spawners[offset].itemOffset = offset;
    spawners[offset].count = int8_t(3 + offset);
  }
  auto* zone = new CaptureZone;
  zone->position = {0, 0, 8192};
  zone->owner = 2;
  // The list links nodes, not zones, so a walk can reach the zone only through this pointer.
  zone->node.owner = zone;
  CaptureZoneList.Append(&zone->node);
  struct Case {
    // Hiding wins over the markers flag: with both set, no spawner is drawn either.
    bool hide, markers;
    size_t pixels;
    std::vector<int> halfSizes;
  };
  const Case cases[] = {
      {true, true, 5, {}},           // markers and zones only: the zone's plus
      {false, false, 10, {}},        // objects too: no spawner without item 19
      {false, true, 10, {4, 5, 6}},  // spawners of offsets 1 to 3
  };
  for (const Case& c : cases) {
    frame.FillWords(kBackground);
    testsupport::Quads.clear();
    Blips(c.hide, c.markers);
    EXPECT_EQ(Changed().size(), c.pixels) << c.hide << c.markers;
    std::vector<int> sizes;
    for (const auto& q : testsupport::Quads) sizes.push_back((q.x[1] - q.x[0]) / 2);
    EXPECT_EQ(sizes, c.halfSizes) << c.hide << c.markers;
  }
  // The zone's owner 2 is side 3's colour; its plus sits 5 pixels up.
  EXPECT_EQ(frame.At(kCentre.x + 1, kCentre.y - 5), 0x1000 + 90);
  // The zone has to leave the global list before it is deleted, or the list would keep a dangling
  // node.
  zone->node.Unlink();
  delete zone;
  delete[] spawners;
}

struct MarkerText {
  std::string text;
  int32_t x, y;
  uint8_t red, green, blue;
};
// A renderer slot is a plain function that can carry no state, so the texts are collected in a
// global that each case clears.
std::vector<MarkerText> MarkerTexts;
void RecordText(Renderer&, void* arguments) {
  const auto* r = static_cast<const TextRecord*>(arguments);
  MarkerTexts.push_back({r->text, r->x, r->y, r->colour.red, r->colour.green, r->colour.blue});
}

TEST_F(RadarTest, MarkerNumbersSitOnTheirPlaceOrTheRimWithoutFlickerAndPulseInShade36) {
  // A copy of the software table with just the text slot replaced, so everything else still draws
  // as usual.
  RendererTable texts = SoftwareRendererTable;
  texts.slots[kSlotDrawText] = RecordText;
  renderer->SetTable(&texts);
  Table(ResourceTable::Font).Put(0, std::vector<uint8_t>(64, 0));
  Table(ResourceTable::Shade).Put(36, {200, 100, 255, 0});
  struct Case {
    uint32_t id;
    int16_t x, z;
    uint32_t ticks;
    int32_t screenX, screenY;
  };
  const Case cases[] = {
      {5, 0, 0, 0, kCentre.x, kCentre.y},         // at the centre
      {7, 0, 8192, 1, kCentre.x, kCentre.y - 5},  // ahead, inside the disc
      // Beyond the radius: on the rim (just inside, by the truncation),
      // on every tick.
      {9, 20000, 0, 0, kCentre.x + 7, kCentre.y},
      {9, 20000, 0, 1, kCentre.x + 7, kCentre.y},
      {0, 0, 0, 0, 0, 0},  // id 0: the overview's alone
  };

  for (const Case& c : cases) {
    auto* marker = new RadarMarker;
    marker->id = c.id;
    marker->position = {c.x, 0, c.z};
    // Ticks of 0 and 7 land on both sides of the rim blips' flicker, and the numbers must show on
    // each.
    GameClock.ticks = c.ticks * 7;
    MarkerTexts.clear();
    Blips(true);
    // The marker goes before the checks because a failing ASSERT leaves the test at once. The
    // recorded text is a copy and stays valid.
    delete marker;
    if (c.id == 0) {
      EXPECT_TRUE(MarkerTexts.empty());
      continue;
    }
    ASSERT_EQ(MarkerTexts.size(), 1u) << c.id;
    EXPECT_EQ(MarkerTexts[0].text, std::to_string(c.id));
    EXPECT_EQ(MarkerTexts[0].x, c.screenX) << c.id;
    EXPECT_EQ(MarkerTexts[0].y, c.screenY) << c.id;
    // The pulse falls from 65535 by 1200 a tick; each byte keeps its low 8
    // bits of byte x pulse >> 15.
    const uint32_t p = uint32_t(-1 - int64_t(GameClock.ticks) * 1200) & 0xFFFF;
    // At tick 7 the pulse is 65535 - 8400 = 57135. Red is 200 x 57135 >> 15 = 348, which wraps to
    // 92 as a byte. The wrap is expected, not a cap at 255.
    EXPECT_EQ(MarkerTexts[0].red, uint8_t((200 * p) >> 15));
    EXPECT_EQ(MarkerTexts[0].blue, uint8_t((255 * p) >> 15));
  }
  // The table is a local of this test, so the renderer must stop using it before it goes out of
  // scope.
  renderer->SetTable(&SoftwareRendererTable);
}

TEST_F(RadarTest, EveryPixelIsClippedAndARadarLeavingTheClipDrawsNothing) {
  Table(ResourceTable::Colour).Put(86, Colour(0x1234));
  // The right and bottom edges are exclusive: the last column drawn is 59 and the last row 39.
  ASSERT_STATUS(Catch_Try([&] { renderer->SetClipRect(20, 10, 60, 40); }), 0);
  struct Case {
    int x, y;
    bool single;
    std::set<std::pair<int, int>> pixels;
  };
  // A single pixel is the plus's middle, one right of the given x. From (58, 39) it lands on (59,
  // 39), and from (59, 20) on column 60, which is cut.
  const Case cases[] = {
      {19, 20, false, {{20, 20}, {21, 20}, {20, 19}, {20, 21}}},  // the left column cut
      {58, 20, false, {{58, 20}, {59, 20}, {59, 19}, {59, 21}}},  // the right one
      {30, 10, false, {{30, 10}, {31, 10}, {32, 10}, {31, 11}}},  // the top row
      {30, 39, false, {{30, 39}, {31, 39}, {32, 39}, {31, 38}}},  // the bottom row
      {-5, -5, false, {}},
      {59, 20, true, {}},
      {10000, 10000, false, {}},
      {58, 39, true, {{59, 39}}},
  };
  for (const Case& c : cases) {
    frame.FillWords(kBackground);
    Locked([&] {
      Radar_PlotPixel(*renderer, c.x, c.y, 0x1234, c.single);
      return Status(nullptr);
    });
    EXPECT_EQ(Changed(), c.pixels) << c.x << "," << c.y;
  }

  // A scanner whose top-left leaves the clip: neither terrain nor blips.
  Object(0, 0);
  frame.FillWords(kBackground);
  // The top left corner is (17, 32), left of the clip's 20. The scanner gives up the whole radar
  // here instead of cutting its left side.
  Locked([&] { return Map().DrawScanner(*renderer, 0, 0, {25, 40}, matrix, false); });
  EXPECT_TRUE(Changed().empty());
  // Inside it, the bottom and right edges cut the rectangle.
  Locked([&] { return Map().DrawScanner(*renderer, 0, 0, {56, 36}, matrix, false); });
  const auto changed = Changed();
  ASSERT_FALSE(changed.empty());
  for (auto [x, y] : changed) {
    EXPECT_LT(x, 60);
    EXPECT_LT(y, 40);
  }
}

TEST_F(RadarTest, ShortOrMissingTablesDrawNoScanner) {
  struct Case {
    const char* name;
    std::function<void(RadarData&)> change;
  };
  // Each block must be at least as long as the half sizes ask for. A half width of 9 needs 16 x 9
  // x 8 = 1152 sample bytes where 1024 are stored.
  const Case cases[] = {
      {"samples a byte short", [](RadarData& d) { d.samples.pop_back(); }},
      {"coverage a byte short", [](RadarData& d) { d.coverage.pop_back(); }},
      {"tints a byte short", [](RadarData& d) { d.tints.pop_back(); }},
      {"half width 0", [](RadarData& d) { d.hw = 0; }},
      {"half height negative", [](RadarData& d) { d.hh = -8; }},
      {"wider than its blocks", [](RadarData& d) { d.hw = 9; }},
  };
  for (const Case& c : cases) {
    RadarData d;
    c.change(d);
    PutTables(d);
    frame.FillWords(kBackground);
    EXPECT_STATUS(Scanner(), 0);
    EXPECT_TRUE(Changed().empty()) << c.name;
  }
  Table(ResourceTable::Table).Remove(1);
  EXPECT_STATUS(Scanner(), 0);
  EXPECT_TRUE(Changed().empty()) << "no coverage record";
}

TEST_F(RadarTest, HalfSizesPastTheLargestOrNegativeAreNoSizeForTheFrameAndTheBlips) {
  Object(0, 0);
  // 4097 is the first size past the limit. Such sizes read as 0, and the framed draw must then get
  // through without an error.
  for (const int32_t half : {4097, 2066065163, INT32_MIN, -8}) {
    RadarData d;
    d.hw = d.hh = half;
    PutTables(d);
    EXPECT_EQ(Radar_GetHalfWidth(), 0) << half;
    EXPECT_EQ(Radar_GetHalfHeight(), 0) << half;
    Locked([&] { return Map().DrawFramed(*renderer, 0, 0, kCentre, matrix, true, true, true); });
  }
  RadarData d;
  // The getters check only the range. 4096 is accepted although the blocks still hold an 8 x 8
  // quarter.
  d.hw = d.hh = 4096;
  PutTables(d);
  EXPECT_EQ(Radar_GetHalfWidth(), 4096);
  EXPECT_EQ(Radar_GetHalfHeight(), 4096);
}

TEST_F(RadarTest, ACentreOfAnyUpperBitsShowsWhatItsLow16BitsShow) {
  Object(40, 60);
  CaptureZone zone;
  zone.position = {-30, 0, 20};
  zone.node.owner = &zone;
  CaptureZoneList.Append(&zone.node);
  std::set<std::pair<int, int>> shown[2];
  for (int k = 0; k < 2; ++k) {
    const int32_t upper = k == 0 ? 0 : int32_t(0x80000000u);
    frame.FillWords(kBackground);
    // The same seed for both rounds, so that any random draws match and only the centre's upper
    // bits differ.
    RandomSeed = 7;
    Locked([&] { return Map().DrawScanner(*renderer, upper | 0x100, upper | 0x200, kCentre, matrix, false); });
    Locked([&] {
      Map().DrawBlips(*renderer, upper | 0x100, upper | 0x200, {kCentre.x - kHalf, kCentre.y - kHalf}, matrix, false,
                      true);
      return Status(nullptr);
    });
    shown[k] = Changed();
  }
  zone.node.Unlink();
  // Without this check two empty radars would pass as equal.
  EXPECT_FALSE(shown[0].empty());
  EXPECT_EQ(shown[1], shown[0]);
}

// Records the rows a lock said it writes.
class RowsOwner final : public platform::SurfaceOwner {
 public:
  void Fetch(platform::Surface&) override {}
  // The bottom row is one past the last one written, so the 16 rows from 52 are reported as 52 and
  // 68.
  void Written(platform::Surface&, uint32_t top, uint32_t bottom) override { rows.push_back({top, bottom}); }
  void Discard(platform::Surface&) override {}
  void Released(platform::Surface&) override {}
  std::vector<std::pair<uint32_t, uint32_t>> rows;
};

TEST_F(RadarTest, TheScannerLocksOnlyItsRowsAndALostSurfaceSkipsTheFrame) {
  RowsOwner owner;
  frame.surface.SetOwner(&owner);
  EXPECT_STATUS(Scanner(), 0);
  ASSERT_EQ(owner.rows.size(), 1u);
  EXPECT_EQ(owner.rows[0], std::make_pair(uint32_t(kCentre.y - kHalf), uint32_t(kCentre.y + kHalf)));
  // The owner is a local, so the surface must let go of it before the test ends.
  frame.surface.SetOwner(nullptr);

  Object(0, 0);
  frame.FillWords(kBackground);
  // The surface is lost and its restore is made to fail too. The scanner must treat this as a
  // skipped frame and return no error.
  frame.surface.MarkLost();
  platform::InjectFault(platform::FaultKind::SurfaceRestore, 1, platform::kSurfaceLost);
  EXPECT_STATUS(Scanner(), 0);
  EXPECT_TRUE(Changed().empty());
  platform::ClearFaults();
  // The surface has to be whole again, or the lock failure below would be hidden by the loss.
  ASSERT_EQ(frame.surface.Restore(), platform::kOk);

  // Another failure goes back to the caller.
  platform::InjectFault(platform::FaultKind::SurfaceLock, 1, 0x88760005u);
  // Called without Locked, which would unlock a surface whose lock has just failed. The status
  // returned belongs to the caller, who releases it.
  Status s = Map().DrawScanner(*renderer, 0, 0, kCentre, matrix, false);
  EXPECT_NE(s, nullptr);
  Status_Release(s);
}

TEST_F(RadarTest, TheFrameIsFourMirroredQuartersAndMarkersAreTintedSquares) {
  testsupport::GraphicAddresses.assign(700, nullptr);
  for (int16_t id : {int16_t(7), int16_t(678)}) {
    Table(ResourceTable::Graphic).Put(id, std::vector<uint8_t>(64, 0));
    testsupport::GraphicAddresses[id] = static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(id));
  }
  renderer->SetTable(&recording);
  Locked([&] { return Map().DrawFramed(*renderer, 0, 0, kCentre, matrix, false, false, false); });
  std::vector<std::string> corners;
  for (const auto& q : testsupport::Quads) {
    EXPECT_EQ(q.graphic, 678);
    EXPECT_EQ(q.corner[0], 0x4000);
    corners.push_back(q.Corners());
  }
  // The frame reaches 9 pixels from the centre, one more than the radar. Every quad runs from its
  // outer corner to the middle of an edge, then the centre, and this shared order is what mirrors
  // the picture.
  EXPECT_EQ(corners, (std::vector<std::string>{"(71,51)(80,51)(80,60)(71,60)", "(89,51)(80,51)(80,60)(89,60)",
                                               "(71,69)(80,69)(80,60)(71,60)", "(89,69)(80,69)(80,60)(89,60)"}));
  testsupport::Quads.clear();
  RadarMap_DrawMarker(*renderer, 30, 40, 3, 0x00112233);
  ASSERT_EQ(testsupport::Quads.size(), 1u);
  EXPECT_EQ(testsupport::Quads[0].graphic, 7);
  EXPECT_EQ(testsupport::Quads[0].Corners(), "(27,37)(33,37)(33,43)(27,43)");
  EXPECT_EQ(testsupport::Quads[0].corner[0], 64);
}

TEST_F(RadarTest, SidesTakeTheirRadarColoursAndFlagBit15HalvesAnObjects) {
  const int32_t expected[20] = {89, 86, 86, 90, 92, 93, 94, 95, 96, 97, 91, 90, 92, 93, 94, 95, 96, 97, 87, 89};
  for (int32_t side = 0; side < 20; ++side) EXPECT_EQ(Side_GetRadarColour(side), expected[side]) << side;
  // A side below the range takes the same colour as side 0.
  EXPECT_EQ(Side_GetRadarColour(-1), 89);
  NetSessionActive = 1;
  // Side 2 shares side 1's colour, 86, outside a network session and has its own during one.
  EXPECT_EQ(Side_GetRadarColour(2), 91);
  NetSessionActive = 0;
  Table(ResourceTable::Colour).Put(86, Colour(0xFFFF));
  DynamicObject* o = Object(0, 0);
  EXPECT_EQ(Radar_GetObjectColour(*renderer, *o), 0xFFFFu);
  o->flags |= 0x8000;
  // White's 31, 63 and 31 become 15, 31 and 15, each channel halved without a bit spilling into
  // the next.
  EXPECT_EQ(Radar_GetObjectColour(*renderer, *o), 0x7BEFu) << "each 5-6-5 channel halved";
}

TEST_F(RadarTest, TheLevelTickRunsTheDisturbanceDownToZero) {
  RadarMap& m = Map();
  m.disturbance = 0x1FFF;
  m.RunDown(0x1000);
  EXPECT_EQ(m.disturbance, 0x0FFFu);
  // Taking 0x2000 from 0x0FFF would wrap round to a huge disturbance, so the run down has to stop
  // at 0.
  m.RunDown(0x2000);
  EXPECT_EQ(m.disturbance, 0u);
}

}  // namespace
