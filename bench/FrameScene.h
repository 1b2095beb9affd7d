// The scenes the renderer benchmarks share: a renderer over a 16-bit frame
// with a texture memory of 8-bit and 16-bit texels and the palette of the
// 8-bit ones, and the frame drawn through the draw list (a fogged landscape
// grid, model triangles, translucent and additive particles and a text
// HUD). Each frame scene's checksum names its pixels, so a change that
// alters them shows.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "GraphicRecordWriter.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/core/Catch.h"
#include "kit/font/Font.h"

namespace benchscene {

struct Scene {
  platform::Surface surface;
  DDCallsDisplay display{};
  Renderer* renderer = nullptr;
  std::vector<uint8_t> memory = std::vector<uint8_t>(256 * 2048, 0);
  // The palette of the 8-bit textures: 32 levels of 256 colours, stored
  // after each Graphic record as loaded blocks have it; a palette word of
  // 256 promises the 33 x 256 converted colours.
  std::vector<uint16_t> colours = std::vector<uint16_t>(256 * 33, 0);
  static constexpr uint16_t kFullPalette = 256;
  std::vector<uint8_t> palettised, wide, translucent, additive;

  Scene(uint16_t width, uint16_t height) : surface(width, height, platform::PixelFormat::Rgb565) {
    DDCalls_InitDisplay(&display, &surface);
    Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); });
    Catch_Try([&] { DDCalls_Lock(&display); });
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        seed = seed * 1103515245 + 12345;
        memory[y * 2048 + x] = uint8_t(1 + ((x / 16 + y / 16) & 7) * 16 + ((seed >> 16) & 15));
        const uint16_t texel = uint16_t(((x * 31 / 255) << 11) | ((y * 63 / 255) << 5) | ((x ^ y) & 31));
        std::memcpy(&memory[y * 2048 + 512 + 2 * x], &texel, 2);
      }
    for (uint32_t e = 0; e < 256 * 33; ++e) {
      const uint32_t v = e / 32, l = e % 32;
      colours[e] = uint16_t((((v * 7) & 31) * l / 31) << 11 | (((v * 13) & 63) * l / 31) << 5 | ((v & 31) * l / 31));
    }
    TextureMemory = {memory.data(), uint32_t(memory.size())};
    Texture(palettised, 0, 0, 256);
    Texture(wide, kTexture16Bit, 512, 256);
    Texture(translucent, kTextureTranslucent | kTextureColourKey, 0, 64);
    Texture(additive, kTextureAdditive, 0, 64);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  // Points the texture memory at this scene's texels (scenes of two sizes
  // may live side by side).
  void Activate() { TextureMemory = {memory.data(), uint32_t(memory.size())}; }
  ~Scene() {
    Graph2D_DeleteRenderer(renderer);
    TextureMemory = {nullptr, 0};
  }
  void Texture(std::vector<uint8_t>& graphic, uint16_t flags, uint32_t texels, uint16_t size) {
    graphic = Graphic({{0, 0, flags, 0, texels, 0, size, size, 0, 0}});
    graphic[1] = kNoTexture;
  }
  // A Graphic record of the given entries (variant 0 names entry 0, variant
  // 1 entry 1), the 8-bit ones sharing the palette stored after it.
  std::vector<uint8_t> Graphic(std::initializer_list<TextureEntry> entries) const {
    const uint32_t palette = databuilder::GraphicRecordWriter::TailOffset(entries.size());
    databuilder::GraphicRecordWriter w;
    w.Variants(0, entries.size() > 1 ? 1 : kNoTexture);
    for (TextureEntry e : entries) {
      if (!(e.flags & kTexture16Bit)) {
        e.paletteOffset = kFullPalette;
        e.palette = palette;
      }
      w.Entry(e);
    }
    return w.Tail(colours.data(), 2 * colours.size()).Bytes();
  }
  uint32_t Checksum() const {
    uint32_t h = 2166136261u;
    for (uint32_t y = 0; y < surface.Height(); ++y)
      for (uint32_t x = 0; x < surface.Width(); ++x) h = (h ^ surface.PixelAt(x, y)) * 16777619u;
    return h;
  }
};

// A frame through the draw list: a fogged landscape grid, model triangles,
// translucent and additive particles and a text HUD.

inline std::vector<uint8_t> HudFont() {
  std::vector<uint8_t> f(64 + 128 * 8 + 128 * 4, 0);
  const uint32_t header[16] = {0, 1, 128, 0, 100, 1000, 400, 0, 0, 0, 127, '?', 1, 1, 64, 64 + 128 * 8};
  std::memcpy(f.data(), header, sizeof header);
  for (uint32_t c = 0; c < 128; ++c) {
    const int16_t m[4] = {900, 100, 0, 0};
    std::memcpy(f.data() + 64 + 8 * c, m, 8);
    const uint32_t entry = c;
    std::memcpy(f.data() + 64 + 128 * 8 + 4 * c, &entry, 4);
  }
  return f;
}
inline const uint8_t* HudGlyph = nullptr;
inline const uint8_t* HudGlyphGraphic(uint32_t) { return HudGlyph; }

inline void Queue(Renderer& r, int32_t key, PrimitiveRecordWriter& w, int slot) {
  void* payload = r.Add(key, Renderer::SlotOperation(slot), 0, 0, 0, (w.Size() + 15) / 16);
  std::memcpy(payload, w.Record(), w.Size());
}

inline void DrawFrame(Scene& s, uint16_t width, uint16_t height) {
  Renderer& r = *s.renderer;
  r.Reset();
  r.ClearRows({0, 0, 0x3186, 0, int16_t(height)});
  // Landscape: 32 x 24 cells of fogged gouraud textured quads, fog rising
  // with distance (rows further up).
  const int cw = width / 32 + 1, ch = height / 24 + 1;
  for (int gy = 0; gy < 24; ++gy) {
    for (int gx = 0; gx < 32; ++gx) {
      PrimitiveRecordWriter w(kPrimTexGouraudFog, 4);
      const int16_t x = int16_t(gx * cw - 3), y = int16_t(gy * ch - 2);
      const int16_t wob = int16_t(((gx * 7 + gy * 3) % 5) - 2);
      // Depths grow up the screen (the software renderer reads none).
      const int32_t z = 400 + (24 - gy) * 40;
      w.Vertex(0, x, int16_t(y + wob), z)
          .Vertex(1, int16_t(x + cw), y, z)
          .Vertex(2, int16_t(x + cw), int16_t(y + ch), z)
          .Vertex(3, x, int16_t(y + ch - wob), z);
      w.Graphic(s.palettised.data());
      for (int k = 0; k < 4; ++k) w.Light(k, uint8_t(100 + 9 * ((gx + k) % 8)), uint8_t(120 + 5 * (gy % 9)), 110);
      w.FogColour(0x8410);
      const uint8_t fog = uint8_t(std::max(0, 230 - gy * 10));
      for (int k = 0; k < 4; ++k) w.FogAmount(k, uint8_t(std::min(255, fog + (k >= 2 ? 0 : 10))));
      Queue(r, 100000 - gy * 100, w, kSlotFirstQuad + kPrimTexGouraudFog);
    }
  }
  // Models: 300 textured triangles in clusters.
  for (int m = 0; m < 300; ++m) {
    PrimitiveRecordWriter w(m % 3 ? kPrimTexUVGouraud : kPrimTexUVLit, 3);
    const int16_t cx = int16_t((m * 97) % width), cy = int16_t((m * 61) % height);
    const int16_t sz = int16_t(12 + (m % 5) * 10);
    w.Vertex(0, cx, cy, 300)
        .Vertex(1, int16_t(cx + sz), int16_t(cy + sz / 3), 310)
        .Vertex(2, int16_t(cx + sz / 4), int16_t(cy + sz), 320);
    w.Graphic(m % 2 ? s.wide.data() : s.palettised.data());
    for (int k = 0; k < 3; ++k) w.Light(k, uint8_t(128 + 20 * k), 128, uint8_t(150 - 20 * k));
    w.Coordinates(0, 0, 0).Coordinates(1, 65535, 20000).Coordinates(2, 10000, 65535);
    Queue(r, 5000 + m, w, kSlotFirstTriangle + (m % 3 ? kPrimTexUVGouraud : kPrimTexUVLit));
  }
  // Particles: translucent (keyed) and additive quads.
  for (int p = 0; p < 200; ++p) {
    PrimitiveRecordWriter w(kPrimTex, 4);
    const int16_t x = int16_t((p * 131) % width), y = int16_t((p * 71) % height), sz = int16_t(6 + p % 20);
    w.Vertex(0, x, y, 250)
        .Vertex(1, int16_t(x + sz), y, 250)
        .Vertex(2, int16_t(x + sz), int16_t(y + sz), 250)
        .Vertex(3, x, int16_t(y + sz), 250);
    w.Graphic(p % 2 ? s.translucent.data() : s.additive.data());
    Queue(r, 1000 + p, w, kSlotFirstQuad + kPrimTex);
  }
  Catch_Try([&] { r.Flush(); });
  // The HUD, drawn at once.
  static const std::vector<uint8_t> font = HudFont();
  static char line[64];
  for (int row = 0; row < 6; ++row) {
    std::snprintf(line, sizeof line, "SCORE %06d  SHIELD %03d", 1234 * row, 77 + row);
    TextRecord t{};
    t.text = line;
    t.x = 10;
    t.y = 20 + row * 14;
    t.font = Font{font.data()};
    t.colour = {200, 220, 120, 0};
    t.glyphGraphic = HudGlyphGraphic;
    Catch_Try([&] { Font_DrawText(r, &t); });
  }
}

// A frame scene of one size, ready to draw: the scene, the HUD's font and
// glyph, a draw list large enough for the frame.
struct FrameScene {
  FrameScene(uint16_t width, uint16_t height) : width(width), height(height), scene(width, height) {
    FontModule_Init();
    const TextureEntry body{0, 0, kTextureColourKey, 0, 40 * 2048, 0, 32, 40, 0, 0};
    const TextureEntry shadow{0, 0, kTextureColourKey | kTextureTranslucent, 0, 40 * 2048, 0, 32, 40, 0, 0};
    glyph = scene.Graphic({body, shadow});
    Catch_Try([&] { scene.renderer->SetBufferSize(DrawList_ScaledBytes(819200)); });
  }
  void Draw() {
    scene.Activate();
    HudGlyph = glyph.data();
    DrawFrame(scene, width, height);
  }
  uint16_t width, height;
  Scene scene;
  std::vector<uint8_t> glyph;
};

}  // namespace benchscene
