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

#include "bench/FrameScene.h"
#include "kit/Windows/Graph2D/EdgeStep.h"

namespace {

using benchscene::FrameScene;
using benchscene::Scene;

// ---------------------------------------------------------------------------
// Fillers over 640 x 480 in spans of a given length.

using PlaceFunction = void (*)(EdgeStepper* s, int32_t x, const int32_t (&words)[9]);
// One span filler under test. The row points into one of the two span tables, so a copy of the
// case stays usable after the list that held it is gone.
struct FillerCase {
  std::string name;
  const SpanRow* row;
  // Set for rows of the 16-bit table: RunFiller then resolves the wide texture instead of the
  // palettised one.
  bool wideTexture;
  PlaceFunction place;
};

// Fills a stepper as the filler's edge kind lays it out: x first, then the words that W::kWord
// picks from the nine, then as many words again set to zero. Loop one starts at 1 because word 0
// is the x passed in, not one of the nine.
template <class W>
void Place(EdgeStepper* s, int32_t x, const int32_t (&words)[9]) {
  s->w[0] = x;
  for (int i = 1; i < W::kCount; ++i) s->w[i] = words[W::kWord[i]];
  for (int i = 0; i < W::kCount; ++i) s->w[W::kCount + i] = 0;
}

// Finds a row's edge kind by comparing its SetupEdge pointer with that of each kind's operations.
// The two arrays run in parallel, so a kind added or moved in one must be matched in the other. A
// row that matches none gets the plain layout.
PlaceFunction PlaceFor(const SpanRow* row) {
  const EdgeKind kinds[6] = {EdgeKind::Plain,   EdgeKind::Colour,        EdgeKind::ColourFog,
                             EdgeKind::Texture, EdgeKind::TextureColour, EdgeKind::TextureColourFog};
  const PlaceFunction places[6] = {Place<PlainWords>,   Place<ColourWords>,        Place<ColourFogWords>,
                                   Place<TextureWords>, Place<TextureColourWords>, Place<TextureColourFogWords>};
  for (int k = 0; k < 6; ++k)
    if (EdgeStep_Operations(kinds[k]).SetupEdge == row->SetupEdge) return places[k];
  return places[0];
}

// Times one filler directly, without edge setup or clipping. Placing the two steppers is inside
// the timed loop, so it weighs most on the 8-pixel spans.
void RunFiller(benchmark::State& state, const FillerCase& c, bool widePixels) {
  Span_SetWidePixels(widePixels);
  Scene s(640, 480);
  Renderer& r = *s.renderer;
  const int32_t length = int32_t(state.range(0));
  const GraphicRecord graphic{c.wideTexture ? s.wide.data() : s.palettised.data()};
  SpanTexture_Resolve(&r.spanTexture, graphic, graphic.Entry(0));
  r.flatColour = 0x7BCF;
  r.flatLightLevel = 20;
  r.SetFogColour(0x8410);
  // All nine words at the left and right end of a span; the place function takes just those its
  // layout has. They are 16.16 values: the last runs from 20.5 to 230.5.
  const int32_t left[9] = {100 << 17, 60 << 17, 200 << 17, 3 << 16, 0, 0, 0, 0, 20 << 16 | 0x8000};
  const int32_t right[9] = {240 << 17, 30 << 17, 20 << 17, 28 << 16, 0, 0, 200 << 16, 130 << 16, 230 << 16 | 0x8000};
  for (auto _ : state) {
    uint8_t* address = s.display.frameBuffer;
    for (int y = 0; y < 480; ++y, address += s.display.pitch) {
      // Set again for each row, so that every row starts from the same word whatever the spans
      // before it left there.
      r.ditherWord = 58524;
      // Only whole spans are drawn: 80 to a row at length 8, one at 640. A length that does not
      // divide 640 would leave the rest of the row untouched, and the item count below allows for
      // that.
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
  // The switch outlives this run, and the polygon and frame benchmarks do not set it themselves,
  // so a baseline run must not leave it off.
  Span_SetWidePixels(true);
}

// Plain loops of the four families: what the same work costs without the
// table, the bounds and the blends.
enum class Family { Flat, Memset, Gouraud, Palettised, Wide };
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
        // A 16.16 step that takes u from 0 towards 200 over the span: 25.0 a pixel at length 8,
        // 0.3125 at 640. v moves at half that, so both stay well inside the 2048-byte texture
        // rows.
        const uint32_t step = uint32_t((200 << 16) / length);
        uint32_t u = 0, v = 0, c = 100 << 16;
        if constexpr (family == Family::Flat) {
          std::fill(p + x, p + x + length, uint16_t(0x7BCF));
        } else if constexpr (family == Family::Memset) {
          // The same bytes' worth of the C library's fill: what a flat row
          // can hope for.
          std::memset(p + x, 0x7B, size_t(length) * 2);
        } else if constexpr (family == Family::Gouraud) {
          // Packs the shade into the upper two fields of a 5-6-5 pixel: at 100 that is 0x6000 |
          // 0x0320 = 0x6320.
          for (int32_t k = x; k < x + length; ++k, c += step)
            p[k] = uint16_t(((c >> 16) & 0xF8) << 8 | ((c >> 16) & 0xFC) << 3);
        } else if constexpr (family == Family::Palettised) {
          // Runs from the right end to the left, with u and v still starting at 0. Each texel
          // picks a group of 32 palette entries and the loop reads number 20 of it: texel 5 reads
          // entry 180.
          for (int32_t k = x + length - 1; k >= x; --k, u += step, v += step / 2)
            p[k] = palette[texels[(v >> 16) * 2048 + (u >> 16)] * 32 + 20];
        } else {
          // Two bytes to a texel, starting 512 bytes into the row; the last one read, u = 199,
          // ends at byte 912. The memcpy reads 16 bits from a byte array without breaking the
          // alignment or aliasing rules.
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

// Names by row index i: block i / 12, kind (i / 4) % 3, shade i % 4. They cover 48 rows a half, so
// a longer table needs more names.
const char* kBlockNames[4] = {"Opaque", "Translucent", "Additive", "Subtractive"};
const char* kKindNames[3] = {"Untextured", "Texture", "Keyed"};
const char* kShadeNames[4] = {"Unlit", "Flat", "Gouraud", "Fog"};

// Lists each span function once, under the first row that uses it; one shared by both halves
// therefore appears only from the palettised half. Row 17 there becomes
// Palettised/Translucent/Texture/Flat.
std::vector<FillerCase> DistinctFillers() {
  std::vector<FillerCase> out;
  std::set<SpanFunction> seen;
  for (int half = 0; half < 2; ++half) {
    const SpanRow* table = half ? SpanTable16Bit : SpanTablePalettised;
    for (int i = 0; i < kSpanRowsPerHalf; ++i) {
      if (!seen.insert(table[i].Span).second) continue;
      const int kind = (i / 4) % 3;
      std::string name = std::string(kind == 0 ? "Untextured"
                                     : half    ? "Wide"
                                               : "Palettised") +
                         "/" + kBlockNames[i / 12] + "/" + kKindNames[kind] + "/" + kShadeNames[i % 4];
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
  // Light mode 2 takes four lights, one for each corner; modes 0 and 1 are themselves the number
  // of lights.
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
  // The clipped shape starts a third of its size outside the left and top edges: -21 for size 64,
  // -106 for 320. The unclipped one starts at 10, so even size 320 ends at 330, inside the 480
  // rows.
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

// Draws the whole scene each iteration. The checksum is taken after the loop, so it costs no
// measured time. The library may call this several times while it settles the iteration count, and
// each call prints its line.
void RunFrame(benchmark::State& state) {
  const uint16_t width = uint16_t(state.range(0)), height = uint16_t(state.range(1));
  FrameScene f(width, height);
  Scene& s = f.scene;
  for (auto _ : state) {
    f.Draw();
    benchmark::ClobberMemory();
  }
  const uint32_t sum = s.Checksum();
  state.counters["checksum"] = double(sum);
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(width) * height * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  std::printf("frame %ux%u checksum %08x\n", width, height, sum);
}

// Indexed by primitive kind: 6 for each texture group, 2 for each light mode, 1 for fog.
// TexUVLitFog is 12 + 2 + 1 = 15. These are labels only; FillKind asks the Primitive_ functions
// what a kind needs.
const char* kKinds[18] = {"Flat",  "FlatFog",  "Lit",      "LitFog",      "Gouraud",      "GouraudFog",
                          "Tex",   "TexFog",   "TexLit",   "TexLitFog",   "TexGouraud",   "TexGouraudFog",
                          "TexUV", "TexUVFog", "TexUVLit", "TexUVLitFog", "TexUVGouraud", "TexUVGouraudFog"};

// The initialiser registers everything before main runs; the int exists only to make that happen.
const int registered = [] {
  // The list lives only as long as this loop while the benchmarks run later, so the lambdas below
  // capture the case by value.
  for (const FillerCase& c : DistinctFillers()) {
    benchmark::RegisterBenchmark(("Filler/" + c.name).c_str(), [c](benchmark::State& st) { RunFiller(st, c, true); })
        ->Arg(8)
        ->Arg(64)
        ->Arg(320)
        ->Arg(640);
    // The baseline x86-64 loops, where the processor has the wide ones.
    if (Span_WidePixelsSupported())
      benchmark::RegisterBenchmark(("Baseline/" + c.name).c_str(),
                                   [c](benchmark::State& st) { RunFiller(st, c, false); })
          ->Arg(8)
          ->Arg(64)
          ->Arg(320)
          ->Arg(640);
  }
  const std::pair<const char*, void (*)(benchmark::State&)> families[] = {
      {"Flat", RunReference<Family::Flat>},
      {"Memset", RunReference<Family::Memset>},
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
