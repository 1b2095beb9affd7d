// The map page: its scroll and zoom under held keys and sticks, its key
// bindings through the headless keyboard, where it starts, and its left
// side at 640 x 480 as the renderer receives it: the lines of a small font
// whose glyph images name their characters, and the legend's markers.
#include "game/frontend/MapPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GraphicRecordWriter.h"
#include "game/base/DisplayHook.h"
#include "game/base/InputBindings.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screens.h"
#include "game/player/PlayerController.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Timer.h"
#include "platform/Headless.h"
#include "support/Frame.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

constexpr uint8_t kEsc = 0x01, kTab = 0x0F, kEnter = 0x1C, kLeftAlt = 0x38, kM = 0x32, kSpace = 0x39, kUp = 0xC8,
                  kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kInsert = 0xD2, kDelete = 0xD3;
// Glyph images: Graphic kGlyphBase + c draws character c.
constexpr int16_t kGlyphBase = 1000, kMarker = 7;
constexpr int32_t kStep = 20000;

struct Glyph {
  char c;
  int32_t x, y;  // left and baseline
  uint8_t red, green, blue;
};
struct Marker {
  int32_t cx, cy, half;
  uint32_t light;
};
std::vector<Glyph> Glyphs;
std::vector<Marker> Markers;
std::map<const uint8_t*, int16_t> GraphicIds;

void RecordLitQuad(Renderer&, void* arguments) {
  const auto* rec = static_cast<const uint8_t*>(arguments);
  const PrimitiveLayout l = Primitive_Layout(kPrimTexLit, 4);
  int16_t x[4], y[4];
  for (int k = 0; k < 4; ++k) {
    std::memcpy(&x[k], rec + 8 * k, 2);
    std::memcpy(&y[k], rec + 8 * k + 2, 2);
  }
  uint32_t flags, light;
  const uint8_t* graphic;
  std::memcpy(&flags, rec + l.flags, 4);
  std::memcpy(&light, rec + l.lights, 4);
  std::memcpy(&graphic, rec + l.colour, sizeof graphic);
  const auto found = GraphicIds.find(graphic);
  if (found == GraphicIds.end()) return;
  const int16_t id = found->second;
  const int32_t x0 = *std::min_element(x, x + 4), x1 = *std::max_element(x, x + 4);
  const int32_t y0 = *std::min_element(y, y + 4), y1 = *std::max_element(y, y + 4);
  if (id == kMarker) {
    Markers.push_back({(x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, light});
  } else if (id >= kGlyphBase && flags == 0) {  // the body pass
    Glyphs.push_back({char(id - kGlyphBase), x0, y1, uint8_t(light), uint8_t(light >> 8), uint8_t(light >> 16)});
  }
}

// A line of text as drawn: glyphs on one baseline, each 10 px after the
// last.
struct Line {
  std::string text;
  int32_t x, y;
  uint8_t red;
};
std::vector<Line> Lines() {
  std::vector<Line> out;
  for (const Glyph& g : Glyphs) {
    if (!out.empty() && out.back().y == g.y && out.back().x + 10 * int32_t(out.back().text.size()) == g.x) {
      out.back().text += g.c;
    } else {
      out.push_back({std::string(1, g.c), g.x, g.y, g.red});
    }
  }
  return out;
}

class MapPageTest : public objecttest::ObjectTest {
 protected:
  MapPageTest() : frame(640, 480, platform::PixelFormat::Rgb565), memory(16 * kTextureRowBytes, 0) {}

  void SetUp() override {
    Settings_ResetForTest();
    App_Reset();
    platform::headless::SetManualClock(1000);
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(InputBindingsModule_Open(), 0);
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    flow->currentMode = kModeMap;
  }
  void TearDown() override {
    page.reset();
    delete flow;
    delete hook;
    CurrentGameFlow = nullptr;
    world->MakeCurrent();
    platform::headless::ReleaseAllKeys();
    platform::headless::DeliverInput();
    ControlEvents_Flush();
    InputBindings_DestroyListeners();
    InputBindingsModule_Close();
    TimerModule_Close();
    platform::headless::ReleaseClock();
    App_Reset();
    Settings_ResetForTest();
  }

  MapPage& Open() {
    page.reset();
    page = std::make_unique<MapPage>(flow, hook);
    ControlEvents_Dispatch();
    return *page;
  }
  static void Key(uint8_t code, bool down) {
    platform::headless::SetKey(code, down);
    platform::headless::DeliverInput();
    ControlEvents_Dispatch();
  }
  static void Tap(std::initializer_list<uint8_t> keys) {
    for (uint8_t k : keys) Key(k, true);
    // Released the other way round: Enter let go before Left Alt.
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) Key(*k, false);
  }
  bool Requested(int32_t mode) const { return flow->changePending && flow->requestedMode == mode; }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) page->Update(kStep, kStep);
  }

  // The page's resources: Font 0 of 10-pixel cells and 12-pixel lines,
  // each character's glyph its own image; the marker image, the Texts,
  // Shades and Colours it draws.
  void PutDrawing() {
    const RendererParams params{&frame.display, 16, 0, 0};
    ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    recording = SoftwareRendererTable;
    recording.slots[kSlotFirstQuad + kPrimTexLit] = RecordLitQuad;
    renderer->SetTable(&recording);
    display.renderer = renderer;
    TextureMemory = {memory.data(), uint32_t(memory.size())};
    auto image = [&](int16_t id) {
      const uint16_t palette[2] = {0, 0xFFFF};
      Table(ResourceTable::Graphic)
          .Put(id, databuilder::GraphicRecordWriter()
                       .Variants(0, 0)
                       .Entry({0, 0, uint16_t(kTextureColourKey | kTexturePaletteNotConverted), 0, 0,
                               databuilder::GraphicRecordWriter::TailOffset(1), 4, 4, 0, 0})
                       .Tail(palette, sizeof palette)
                       .Bytes());
      GraphicIds[static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(id))] = id;
    };
    image(kMarker);
    constexpr uint32_t kCodes = 128;
    std::vector<uint8_t> font(Font::kHeaderBytes + kCodes * 12, 0);
    auto word = [&](int w, uint32_t v) { std::memcpy(font.data() + 4 * w, &v, 4); };
    word(Font::kKind, 1);
    word(Font::kGlyphCount, kCodes);
    word(Font::kScale, 100);
    word(Font::kLineAdvance, 1200);
    word(Font::kHighestCode, kCodes - 1);
    word(Font::kReplacement, '?');
    word(Font::kMetrics, Font::kHeaderBytes);
    word(Font::kGlyphTable, Font::kHeaderBytes + 8 * kCodes);
    for (uint32_t c = 32; c < kCodes; ++c) {
      const int16_t advance = 1000;
      std::memcpy(font.data() + Font::kHeaderBytes + 8 * c, &advance, 2);
      const uint32_t glyph = uint32_t(kGlyphBase) + c;
      std::memcpy(font.data() + Font::kHeaderBytes + 8 * kCodes + 4 * c, &glyph, 4);
      image(int16_t(glyph));
    }
    Table(ResourceTable::Font).Put(0, font);
    auto text = [&](int32_t id, const std::string& s) {
      Table(ResourceTable::Text).Put(id, std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1));
    };
    text(282, "Map");
    text(874, "Shore");
    text(284, "You");
    text(285, "Goal");
    text(286, "Foes");
    // 29 characters: wrapped after the fifth word at 240 pixels.
    text(896, "aaaa bbbb cccc dddd eeee ffff");
    text(897, "Two");
    text(899, "Never");  // 898 is missing: the help stops before it
    Table(ResourceTable::Shade).Put(5, {10, 0, 0, 0});
    Table(ResourceTable::Shade).Put(14, {200, 100, 40, 0});
    Table(ResourceTable::Shade).Put(42, {42, 0, 0, 0});
    Table(ResourceTable::Shade).Put(40, {40, 0, 0, 0});
    auto colour = [&](int32_t id, uint8_t r, uint8_t g, uint8_t b) {
      const uint32_t c = renderer->NativeColour(r, g, b);
      Table(ResourceTable::Colour).Put(id, {uint8_t(c), uint8_t(c >> 8), 0, 0});
    };
    colour(89, 255, 255, 255);
    colour(86, 255, 0, 0);
    colour(87, 0, 0, 255);
    Glyphs.clear();
    Markers.clear();
  }
  void DrawPage() {
    Glyphs.clear();
    Markers.clear();
    page->Draw(&display);
  }
  void DropDrawing() {
    if (!renderer) return;
    display.renderer = nullptr;
    TextureMemory = {nullptr, 0};
    GraphicIds.clear();
    Graph2D_DeleteRenderer(renderer);
    renderer = nullptr;
  }
  ~MapPageTest() override { DropDrawing(); }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  std::unique_ptr<MapPage> page;
  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  RendererTable recording{};
  std::vector<uint8_t> memory;
  Display display{DisplaySettings{640, 480, 0, 16, 0, 0, 1, 0, 0, 0, 0}};
};

TEST_F(MapPageTest, ItStartsOnTheLocalVehicleOrTheOrigin) {
  MapPage& none = Open();
  EXPECT_EQ(none.scrollX, 0);
  EXPECT_EQ(none.scrollY, 0);
  EXPECT_EQ(none.zoom, 1);
  EXPECT_EQ(none.directions, 0u);
  EXPECT_TRUE(none.ServesMode(kModeMap));
  EXPECT_FALSE(none.ServesMode(kModeLevel));

  DynamicObject car;
  car.position = {-1200, 300, 2500};
  auto* player = new PlayerController(&flow->world.objects);
  player->vehicle = car.handle;
  MapPage& on = Open();
  EXPECT_EQ(on.scrollX, -1200);
  EXPECT_EQ(on.scrollY, 2500);
  page.reset();
  delete player;
}

TEST_F(MapPageTest, HeldDirectionsPushTheMapAndItGlidesToAStop) {
  struct Case {
    uint32_t flag;
    int32_t dx, dy;  // sign of the move
  };
  const int32_t a = kStep >> 7;  // 156
  for (const Case& c : {Case{kMapUp, 0, 1}, Case{kMapDown, 0, -1}, Case{kMapLeft, -1, 0}, Case{kMapRight, 1, 0}}) {
    SCOPED_TRACE(c.flag);
    MapPage& p = Open();
    p.directions = c.flag;
    Run(1);
    EXPECT_EQ(p.scrollX, c.dx * a);
    EXPECT_EQ(p.scrollY, c.dy * a);
    EXPECT_EQ(p.velocityX, c.dx * (a * 7 / 8));
    p.directions = 0;
    Run(100);
    EXPECT_EQ(p.velocityX, 0);
    EXPECT_EQ(p.velocityY, 0);
    // About eight frames' pushes in all, less what the rounding drops.
    const int32_t moved = std::abs(p.scrollX) + std::abs(p.scrollY);
    EXPECT_GT(moved, 7 * a);
    EXPECT_LE(moved, 8 * a);
  }
  // Position and velocity stay 16-bit: the map wraps round.
  MapPage& p = Open();
  p.scrollX = 32700;
  p.directions = kMapRight;
  Run(1);
  EXPECT_EQ(p.scrollX, int16_t(32700 + a));
}

TEST_F(MapPageTest, TheZoomStaysWithinMinusOneAnd129) {
  MapPage& p = Open();
  p.directions = kMapZoomIn;
  Run(1);
  EXPECT_EQ(p.zoom, 3);
  Run(100);
  EXPECT_EQ(p.zoom, 129);
  p.directions = kMapZoomOut;
  Run(200);
  EXPECT_EQ(p.zoom, -1);
  // Both at once cancel out.
  p.directions = kMapZoomIn | kMapZoomOut;
  Run(1);
  EXPECT_EQ(p.zoom, -1);
}

TEST_F(MapPageTest, TheSticksPushTheMapFromTheNextFrameOn) {
  MapPage& p = Open();
  ASSERT_FALSE(p.horizontalAxis.IsNull());
  ASSERT_FALSE(p.verticalAxis.IsNull());
  p.horizontalAxis.Get()->value = 3001;
  p.verticalAxis.Get()->value = -3001;
  Run(1);
  EXPECT_EQ(p.scrollX, 0);
  EXPECT_EQ(p.velocityX, 156);
  EXPECT_EQ(p.velocityY, -156);
  // At the threshold itself nothing more.
  p.horizontalAxis.Get()->value = 3000;
  p.verticalAxis.Get()->value = -3000;
  Run(1);
  EXPECT_EQ(p.scrollX, 156);
  EXPECT_EQ(p.scrollY, -156);
  EXPECT_EQ(p.velocityX, 156 * 7 / 8);
}

TEST_F(MapPageTest, TheKeysCloseScrollZoomAndEnterWithLeftAltTogglesFullScreen) {
  // Every close key asks for the running level.
  for (uint8_t key : {kEsc, kSpace, kTab, kM, kEnter}) {
    SCOPED_TRACE(int(key));
    Open();
    flow->changePending = 0;
    Tap({key});
    EXPECT_TRUE(Requested(kModeLevel));
  }
  // Left Alt + Enter only toggles full screen.
  Open();
  flow->changePending = 0;
  const uint32_t full = Settings_Word(kSettingFullScreen);
  Tap({kLeftAlt, kEnter});
  EXPECT_FALSE(flow->changePending);
  EXPECT_NE(Settings_Word(kSettingFullScreen), full);

  // Directions and zoom are held flags.
  struct Case {
    uint8_t key;
    uint32_t flag;
  };
  MapPage& p = Open();
  for (const Case& c : {Case{kUp, kMapUp}, Case{kDown, kMapDown}, Case{kLeft, kMapLeft}, Case{kRight, kMapRight},
                        Case{kInsert, kMapZoomIn}, Case{kDelete, kMapZoomOut}}) {
    SCOPED_TRACE(int(c.key));
    Key(c.key, true);
    EXPECT_EQ(p.directions, c.flag);
    Key(c.key, false);
    EXPECT_EQ(p.directions, 0u);
  }

  // Left Alt + Esc quits the game.
  AppRunning = 1;
  Tap({kLeftAlt, kEsc});
  EXPECT_EQ(AppRunning, 0u);
}

TEST_F(MapPageTest, TheLeftSideShowsTitleHelpTimeAndLegend) {
  PutDrawing();
  MapPage& p = Open();
  flow->world.level.playTime = 123 * 3600 + 4 * 60 + 5;
  DrawPage();
  const std::vector<Line> lines = Lines();
  auto find = [&](const std::string& text) {
    for (const Line& l : lines)
      if (l.text == text) return l;
    ADD_FAILURE() << "no line \"" << text << "\"";
    return Line{};
  };
  // "Map Shore", 90 pixels, centred at y 24 in Shade 5.
  const Line title = find("Map Shore");
  EXPECT_EQ(title.x, 275);
  EXPECT_EQ(title.y, 24);
  EXPECT_EQ(title.red, 10);
  // The first help line at (20, 60), wrapped to 240: five words of 50
  // pixels fit (the last space may pass the edge); the rest one line
  // advance down; the next Text 45 below where that ended. Text 898 is
  // missing, so 899 is not drawn.
  const Line first = find("aaaa bbbb cccc dddd eeee ");
  EXPECT_EQ(first.x, 20);
  EXPECT_EQ(first.y, 60);
  const Line wrapped = find("ffff");
  EXPECT_EQ(wrapped.x, 20);
  EXPECT_EQ(wrapped.y, 72);
  const Line second = find("Two");
  EXPECT_EQ(second.x, 20);
  EXPECT_EQ(second.y, 72 + 45);
  for (const Line& l : lines) EXPECT_EQ(l.text.find("Never"), std::string::npos);
  // The hours kept to two digits.
  const Line time = find("23:04:05");
  EXPECT_EQ(time.x, 500);
  EXPECT_EQ(time.y, 24);
  // The legend's lines in their shades.
  struct Legend {
    const char* text;
    int32_t y;
    uint8_t red;
  };
  for (const Legend& l : {Legend{"You", 408, 200}, Legend{"Goal", 422, 42}, Legend{"Foes", 436, 40}}) {
    const Line line = find(l.text);
    EXPECT_EQ(line.x, 352) << l.text;
    EXPECT_EQ(line.y, l.y) << l.text;
    EXPECT_EQ(line.red, l.red) << l.text;
  }
  (void)p;
}

TEST_F(MapPageTest, TheLegendMarkersPulseAndRestartEvery655360Microseconds) {
  PutDrawing();
  MapPage& p = Open();
  // At the page's start the pulse is 0: the markers are points, black.
  DrawPage();
  ASSERT_EQ(Markers.size(), 3u);
  const int32_t ys[3] = {403, 417, 432};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Markers[i].cx, 332);
    EXPECT_EQ(Markers[i].cy, ys[i]);
    EXPECT_EQ(Markers[i].half, 0);
    EXPECT_EQ(Markers[i].light & 0xFFFFFF, 0u);
  }
  // Half way: p = -128, half size 480 x -128 / 16384 = -3; white (248 in
  // each channel) scaled by Shade 14 and p: red (200 x -128 / 256) x 248 /
  // 256 = -96, low byte 160; green -48.4 -> -48 -> 208; blue -19.375 ->
  // -19 -> 237 (toward zero).
  p.Update(kStep, 327680);
  DrawPage();
  ASSERT_EQ(Markers.size(), 3u);
  EXPECT_EQ(Markers[0].half, 3);
  EXPECT_EQ(Markers[0].light & 0xFFFFFF, 160u | 208u << 8 | 237u << 16);
  // Red (255, 0, 0): only its red channel.
  EXPECT_EQ(Markers[1].light & 0xFFFFFF, 160u);
  const std::vector<Marker> half = Markers;
  // A whole period later the same again; then at 0.
  p.Update(kStep, 655360);
  DrawPage();
  ASSERT_EQ(Markers.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Markers[i].half, half[i].half);
    EXPECT_EQ(Markers[i].light, half[i].light);
  }
  p.Update(kStep, 327680);
  DrawPage();
  EXPECT_EQ(Markers[0].half, 0);
  EXPECT_EQ(Markers[0].light & 0xFFFFFF, 0u);
}

}  // namespace
