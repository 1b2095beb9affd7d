// What the status screen's and the vehicle drawing's tests share: a world on
// flat ground with furniture, a 320 x 240 display whose renderer records the
// textured quads and the texts it is handed instead of drawing them, a font
// of six-pixel letters, the Shades and Texts the screens read, and a vehicle
// of side 2.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GraphicRecordWriter.h"
#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/font/Font.h"
#include "support/Frame.h"
#include "tests/game/base/QuadRecorder.h"
#include "tests/game/landscape/FurnitureFixture.h"

namespace statustest {

using testsupport::Quad;
using testsupport::Quads;

inline constexpr int kUnlit = kSlotFirstQuad + kPrimTex;
inline constexpr int kLit = kSlotFirstQuad + kPrimTexLit;
inline constexpr int16_t kGraphics[] = {50, 233, 554, 555, 670};

// A text as slot 3 received it.
struct TextCall {
  std::string text;
  int32_t x, y;
  TextLight colour;
};
inline std::vector<TextCall> TextCalls;
inline void RecordText(Renderer&, void* arguments) {
  const auto* r = static_cast<const TextRecord*>(arguments);
  TextCalls.push_back({r->text ? r->text : "", r->x, r->y, r->colour});
}

// A font of one glyph image per code, every code six pixels wide.
inline std::vector<uint8_t> SixPixelFont() {
  constexpr uint32_t kCodes = 128;
  std::vector<uint8_t> f(Font::kHeaderBytes + 12 * kCodes, 0);
  const auto put = [&](int word, uint32_t v) { std::memcpy(&f[4 * word], &v, 4); };
  put(Font::kKind, 1);
  put(Font::kGlyphCount, kCodes);
  put(Font::kScale, 1);
  put(Font::kHighestCode, kCodes - 1);
  put(Font::kReplacement, '?');
  put(Font::kMetrics, Font::kHeaderBytes);
  put(Font::kGlyphTable, Font::kHeaderBytes + 8 * kCodes);
  for (uint32_t c = 0; c < kCodes; ++c) f[Font::kHeaderBytes + 8 * c] = 6;
  return f;
}

class StatusTest : public landscapetest::FurnitureTest {
 protected:
  StatusTest() : frame(320, 240, platform::PixelFormat::Rgb565) {
    renderer = testsupport::CreateQuadRecordingRenderer(&frame.display, recording);
    display.renderer = renderer;
    recording.slots[kSlotDrawText] = RecordText;
    savedLayout[0] = LayoutWidth;
    savedLayout[1] = LayoutHeight;
    LayoutWidth = 640;
    LayoutHeight = 480;
    Table(ResourceTable::Font).Put(0, SixPixelFont());
    testsupport::GraphicAddresses.assign(700, nullptr);
    for (int16_t id : kGraphics) PutGraphic(id, 0);
    Shade(0, {200, 210, 220});
    Shade(33, {250, 40, 40});
    Text(355, "Target");
    Text(348, "Hostile");
    Text(349, "Friendly");
    Text(351, "Builds %s");
    Text(352, "Builds anything");
    Text(226, "Level two");
    Quads.clear();
    TextCalls.clear();
    vehicle = new PlayerVehicle;
    vehicle->side = 2;
  }
  ~StatusTest() override {
    testsupport::GraphicAddresses.clear();
    LayoutWidth = savedLayout[0];
    LayoutHeight = savedLayout[1];
    Graph2D_DeleteRenderer(renderer);
  }

  // A graphic whose variants both draw texture index (8-bit, with the
  // flags).
  void PutGraphic(int16_t id, uint16_t flags, uint8_t index = 0) {
    databuilder::GraphicRecordWriter writer;
    writer.Variants(index, index);
    // Entries up to the index, each with the flags.
    for (uint32_t k = 0; k <= (index == kNoTexture ? 0u : index); ++k) writer.Entry({0, 0, flags, 0, 0, 0, 4, 4, 0, 0});
    std::vector<uint8_t> bytes = writer.Bytes();
    Table(ResourceTable::Graphic).Put(id, std::move(bytes));
    testsupport::GraphicAddresses[id] = static_cast<const uint8_t*>(Table(ResourceTable::Graphic).GetEntry(id));
  }
  void Shade(int32_t id, std::array<uint8_t, 3> c) { Table(ResourceTable::Shade).Put(id, {c[0], c[1], c[2], 0}); }
  void Text(int32_t id, const std::string& text) {
    Table(ResourceTable::Text).Put(id, std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1));
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const TextCall& t : TextCalls) out.push_back(t.text);
    return out;
  }
  static std::vector<int16_t> GraphicsDrawn() {
    std::vector<int16_t> out;
    for (const Quad& q : Quads) out.push_back(q.graphic);
    return out;
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  RendererTable recording{};
  // Closed: it only hands its size and the renderer to what draws.
  Display display{DisplaySettings{320, 240, 0, 16, 0, 0, 2, 0, 0, 0, 0}};
  int32_t savedLayout[2] = {0, 0};
  PlayerVehicle* vehicle = nullptr;  // the object manager's
};

}  // namespace statustest
