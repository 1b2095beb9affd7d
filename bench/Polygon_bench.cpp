// The span fillers, the polygon primitives and whole frames of the software
// renderer. Every filler runs beside a plain loop of its family; each frame
// scene prints the checksum of its last frame, so a change that alters
// pixels shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "GraphicRecordWriter.h"
#include "kit/Windows/Graph2D/EdgeStep.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/core/Catch.h"
#include "kit/font/Font.h"

namespace {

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

// ---------------------------------------------------------------------------
// Fillers over 640 x 480 in spans of a given length.

using PlaceFunction = void (*)(EdgeStepper* s, int32_t x, const int32_t (&words)[9]);
struct FillerCase {
  std::string name;
  const SpanRow* row;
  bool wideTexture;
  PlaceFunction place;
};

template <class W>
void Place(EdgeStepper* s, int32_t x, const int32_t (&words)[9]) {
  s->w[0] = x;
  for (int i = 1; i < W::kCount; ++i) s->w[i] = words[W::kWord[i]];
  for (int i = 0; i < W::kCount; ++i) s->w[W::kCount + i] = 0;
}

PlaceFunction PlaceFor(const SpanRow* row) {
  const EdgeKind kinds[6] = {EdgeKind::Plain,   EdgeKind::Colour,        EdgeKind::ColourFog,
                             EdgeKind::Texture, EdgeKind::TextureColour, EdgeKind::TextureColourFog};
  const PlaceFunction places[6] = {Place<PlainWords>,   Place<ColourWords>,        Place<ColourFogWords>,
                                   Place<TextureWords>, Place<TextureColourWords>, Place<TextureColourFogWords>};
  for (int k = 0; k < 6; ++k)
    if (EdgeStep_Operations(kinds[k]).SetupEdge == row->SetupEdge) return places[k];
  return places[0];
}

void RunFiller(benchmark::State& state, const FillerCase& c) {
  Scene s(640, 480);
  Renderer& r = *s.renderer;
  const int32_t length = int32_t(state.range(0));
  const GraphicRecord graphic{c.wideTexture ? s.wide.data() : s.palettised.data()};
  SpanTexture_Resolve(&r.spanTexture, graphic, graphic.Entry(0));
  r.flatColour = 0x7BCF;
  r.flatLightLevel = 20;
  r.SetFogColour(0x8410);
  const int32_t left[9] = {100 << 17, 60 << 17, 200 << 17, 3 << 16, 0, 0, 0, 0, 20 << 16 | 0x8000};
  const int32_t right[9] = {240 << 17, 30 << 17, 20 << 17, 28 << 16, 0, 0, 200 << 16, 130 << 16, 230 << 16 | 0x8000};
  for (auto _ : state) {
    uint8_t* address = s.display.frameBuffer;
    for (int y = 0; y < 480; ++y, address += s.display.pitch) {
      r.ditherWord = 58524;
      for (int32_t x = 0; x + length <= 640; x += length) {
        EdgeStepper a, b;
        c.place(&a, x << 16, left);
        c.place(&b, (x + length) << 16, right);
        c.row->Span(r, address, &a, &b);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 480 * (640 / length) * length);
}

// Plain loops of the four families: what the same work costs without the
// table, the bounds and the blends.
enum class Family { Flat, Gouraud, Palettised, Wide };
template <Family family>
void RunReference(benchmark::State& state) {
  Scene s(640, 480);
  const int32_t length = int32_t(state.range(0));
  const uint16_t* palette = s.colours.data();
  const uint8_t* texels = s.memory.data();
  for (auto _ : state) {
    uint8_t* address = s.display.frameBuffer;
    for (int y = 0; y < 480; ++y, address += s.display.pitch) {
      uint16_t* p = reinterpret_cast<uint16_t*>(address);
      for (int32_t x = 0; x + length <= 640; x += length) {
        const uint32_t step = uint32_t((200 << 16) / length);
        uint32_t u = 0, v = 0, c = 100 << 16;
        if constexpr (family == Family::Flat) {
          std::fill(p + x, p + x + length, uint16_t(0x7BCF));
        } else if constexpr (family == Family::Gouraud) {
          for (int32_t k = x; k < x + length; ++k, c += step) p[k] = uint16_t(((c >> 16) & 0xF8) << 8 | ((c >> 16) & 0xFC) << 3);
        } else if constexpr (family == Family::Palettised) {
          for (int32_t k = x + length - 1; k >= x; --k, u += step, v += step / 2)
            p[k] = palette[texels[(v >> 16) * 2048 + (u >> 16)] * 32 + 20];
        } else {
          for (int32_t k = x; k < x + length; ++k, u += step, v += step / 2) {
            uint16_t t;
            std::memcpy(&t, texels + 512 + (v >> 16) * 2048 + (u >> 16) * 2, 2);
            p[k] = t;
          }
        }
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 480 * (640 / length) * length);
}

const char* kBlockNames[4] = {"Opaque", "Translucent", "Additive", "Subtractive"};
const char* kKindNames[3] = {"Untextured", "Texture", "Keyed"};
const char* kShadeNames[4] = {"Unlit", "Flat", "Gouraud", "Fog"};

std::vector<FillerCase> DistinctFillers() {
  std::vector<FillerCase> out;
  std::set<SpanFunction> seen;
  for (int half = 0; half < 2; ++half) {
    const SpanRow* table = half ? SpanTable16Bit : SpanTablePalettised;
    for (int i = 0; i < kSpanRowsPerHalf; ++i) {
      if (!seen.insert(table[i].Span).second) continue;
      const int kind = (i / 4) % 3;
      std::string name = std::string(kind == 0 ? "Untextured" : half ? "Wide" : "Palettised") + "/" +
                         kBlockNames[i / 12] + "/" + kKindNames[kind] + "/" + kShadeNames[i % 4];
      out.push_back({name, &table[i], half == 1, PlaceFor(&table[i])});
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Polygons: every kind, three sizes, inside the clip rectangle and cut by it.

void FillKind(PrimitiveRecordWriter& w, int kind, const Scene& s) {
  if (Primitive_Textured(kind)) {
    w.Graphic(s.palettised.data());
  } else {
    w.Colour(0x8A52);
  }
  const int lights = Primitive_LightMode(kind) == 2 ? 4 : Primitive_LightMode(kind);
  for (int k = 0; k < lights; ++k) w.Light(k, uint8_t(90 + 40 * k), 140, uint8_t(200 - 30 * k));
  if (Primitive_HasCoordinates(kind))
    w.Coordinates(0, 0, 0).Coordinates(1, 65535, 0).Coordinates(2, 65535, 65535).Coordinates(3, 0, 65535);
  if (Primitive_HasFog(kind)) {
    w.FogColour(0x8410);
    for (int k = 0; k < 4; ++k) w.FogAmount(k, uint8_t(40 * k));
  }
}

void RunPolygon(benchmark::State& state, int kind, int vertices, int size, bool clipped) {
  Scene s(640, 480);
  PrimitiveRecordWriter w(kind, vertices);
  const int16_t x0 = clipped ? int16_t(-size / 3) : 10, y0 = clipped ? int16_t(-size / 3) : 10;
  const int16_t x1 = int16_t(x0 + size), y1 = int16_t(y0 + size);
  if (vertices == 3) {
    w.Vertex(0, x0, y0).Vertex(1, x1, int16_t(y0 + size / 4)).Vertex(2, int16_t(x0 + size / 3), y1);
  } else {
    w.Vertex(0, x0, y0).Vertex(1, x1, int16_t(y0 + size / 8)).Vertex(2, int16_t(x1 - size / 8), y1).Vertex(3, x0, y1);
  }
  FillKind(w, kind, s);
  for (auto _ : state) {
    Catch_Try([&] { w.Draw(*s.renderer); });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["checksum"] = double(s.Checksum());
}

// ---------------------------------------------------------------------------
// A frame through the draw list: a fogged landscape grid, model triangles,
// translucent and additive particles and a text HUD.

std::vector<uint8_t> HudFont() {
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
const uint8_t* HudGlyph = nullptr;
const uint8_t* HudGlyphGraphic(uint32_t) { return HudGlyph; }

void Queue(Renderer& r, int32_t key, PrimitiveRecordWriter& w, int slot) {
  void* payload = r.Add(key, Renderer::SlotOperation(slot), 0, 0, 0, (w.Size() + 15) / 16);
  std::memcpy(payload, w.Record(), w.Size());
}

void DrawFrame(Scene& s, uint16_t width, uint16_t height) {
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
      w.Vertex(0, x, int16_t(y + wob)).Vertex(1, int16_t(x + cw), y).Vertex(2, int16_t(x + cw), int16_t(y + ch)).Vertex(3, x, int16_t(y + ch - wob));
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
    w.Vertex(0, cx, cy).Vertex(1, int16_t(cx + sz), int16_t(cy + sz / 3)).Vertex(2, int16_t(cx + sz / 4), int16_t(cy + sz));
    w.Graphic(m % 2 ? s.wide.data() : s.palettised.data());
    for (int k = 0; k < 3; ++k) w.Light(k, uint8_t(128 + 20 * k), 128, uint8_t(150 - 20 * k));
    w.Coordinates(0, 0, 0).Coordinates(1, 65535, 20000).Coordinates(2, 10000, 65535);
    Queue(r, 5000 + m, w, kSlotFirstTriangle + (m % 3 ? kPrimTexUVGouraud : kPrimTexUVLit));
  }
  // Particles: translucent (keyed) and additive quads.
  for (int p = 0; p < 200; ++p) {
    PrimitiveRecordWriter w(kPrimTex, 4);
    const int16_t x = int16_t((p * 131) % width), y = int16_t((p * 71) % height), sz = int16_t(6 + p % 20);
    w.Vertex(0, x, y).Vertex(1, int16_t(x + sz), y).Vertex(2, int16_t(x + sz), int16_t(y + sz)).Vertex(3, x, int16_t(y + sz));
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

void RunFrame(benchmark::State& state) {
  const uint16_t width = uint16_t(state.range(0)), height = uint16_t(state.range(1));
  Scene s(width, height);
  FontModule_Init();
  const TextureEntry body{0, 0, kTextureColourKey, 0, 40 * 2048, 0, 32, 40, 0, 0};
  const TextureEntry shadow{0, 0, kTextureColourKey | kTextureTranslucent, 0, 40 * 2048, 0, 32, 40, 0, 0};
  const std::vector<uint8_t> glyph = s.Graphic({body, shadow});
  HudGlyph = glyph.data();
  Catch_Try([&] { s.renderer->SetBufferSize(DrawList_ScaledBytes(819200)); });
  for (auto _ : state) {
    DrawFrame(s, width, height);
    benchmark::ClobberMemory();
  }
  const uint32_t sum = s.Checksum();
  state.counters["checksum"] = double(sum);
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(width) * height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  std::printf("frame %ux%u checksum %08x\n", width, height, sum);
}

const char* kKinds[18] = {"Flat", "FlatFog", "Lit", "LitFog", "Gouraud", "GouraudFog", "Tex", "TexFog", "TexLit",
                          "TexLitFog", "TexGouraud", "TexGouraudFog", "TexUV", "TexUVFog", "TexUVLit", "TexUVLitFog",
                          "TexUVGouraud", "TexUVGouraudFog"};

const int registered = [] {
  for (const FillerCase& c : DistinctFillers())
    benchmark::RegisterBenchmark(("Filler/" + c.name).c_str(), [c](benchmark::State& st) { RunFiller(st, c); })
        ->Arg(8)->Arg(64)->Arg(320)->Arg(640);
  const std::pair<const char*, void (*)(benchmark::State&)> families[] = {
      {"Flat", RunReference<Family::Flat>},
      {"Gouraud", RunReference<Family::Gouraud>},
      {"Palettised", RunReference<Family::Palettised>},
      {"Wide", RunReference<Family::Wide>}};
  for (auto [name, run] : families)
    benchmark::RegisterBenchmark((std::string("Reference/") + name).c_str(), run)->Arg(8)->Arg(64)->Arg(320)->Arg(640);
  for (int kind = 0; kind < 18; ++kind)
    for (int vertices : {3, 4})
      for (int size : {8, 64, 320})
        for (bool clipped : {false, true})
          benchmark::RegisterBenchmark((std::string("Polygon/") + kKinds[kind] + (vertices == 3 ? "/Tri/" : "/Quad/") +
                                        std::to_string(size) + (clipped ? "/Clipped" : "/Inside"))
                                           .c_str(),
                                       [=](benchmark::State& st) { RunPolygon(st, kind, vertices, size, clipped); });
  benchmark::RegisterBenchmark("Frame", RunFrame)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
  return 0;
}();

}  // namespace
