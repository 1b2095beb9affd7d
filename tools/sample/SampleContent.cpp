// The sample set's content that a person sees or hears: a font rendered from
// DejaVu Sans with FreeType at build time, a grass texture and a short
// synthesised sound.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "SampleContent.h"

namespace databuilder {

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 5-5-5 grey of level 0..31.
uint16_t Grey(uint32_t level) { return static_cast<uint16_t>(level << 10 | level << 5 | level); }

}  // namespace

std::vector<uint16_t> SampleGreyPalette() {
  // The first 256 entries are a grey ramp, which unlit images show (index 0
  // is the colour key) and whose last 32 are the lit images' shade set 7.
  // The colour count is 256, so that every texel has its 32 light levels
  // and, at entry 8192, the plain grey the 3D renderer shows: the ramp's,
  // but for the lit images' texel 7, which is white there as its shade set
  // is at full light: the 3D renderer colours it with the quad's light, as
  // the software renderer's shade set does.
  std::vector<uint16_t> palette(33 * 256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = Grey(i >> 3);
  for (uint32_t t = 8; t < 256; ++t)
    for (uint32_t level = 0; level < 32; ++level) palette[t * 32 + level] = Grey((t >> 3) * level / 31);
  for (uint32_t t = 0; t < 256; ++t) palette[32 * 256 + t] = Grey(t >> 3);
  palette[32 * 256 + 7] = Grey(31);
  return palette;
}

std::vector<uint16_t> SampleLitPalette(const std::vector<uint16_t>& colours) {
  std::vector<uint16_t> palette;
  for (int plain = 0; plain < 2; ++plain)
    for (size_t i = 0; i < 256; ++i)
      for (int level = plain ? 31 : 0; level < 32; ++level) {
        const uint16_t c = i < colours.size() ? colours[i] : 0;
        const auto lit = [&](int shift) { return ((c >> shift & 31) * level / 31) << shift; };
        palette.push_back(static_cast<uint16_t>(lit(10) | lit(5) | lit(0)));
      }
  return palette;
}

std::vector<uint16_t> SampleGlyphPalette() {
  // Lit glyphs look up entry texel x 32 + the light's level (0 to 31);
  // unlit ones and the 3D renderer read the plain greys after them. The
  // brightest level (a light of 140 and up) shows the plain grey and the
  // others scale it down, so that a dimmer Shade shows dimmer text although
  // a white stroke cannot get brighter.
  // The plain colours are a whole 256 (what an 8-bit texel can reach);
  // those after the n used stay white.
  constexpr uint32_t n = kSampleGlyphLevels;
  std::vector<uint16_t> palette(32 * n + 256, Grey(31));
  for (uint32_t t = 0; t < n; ++t) {
    const uint32_t grey = (31 * t + (n - 1) / 2) / (n - 1);
    for (uint32_t level = 0; level < 32; ++level) palette[t * 32 + level] = Grey((grey * level + 15) / 31);
    palette[32 * n + t] = Grey(grey);
  }
  return palette;
}

GraphicData SampleGlyphRecord(int32_t palette) {
  // Colour key and the palette offset: the plain greys 32 x n entries in.
  return PalettedRecord(palette, 0x0005, kSampleGlyphLevels);
}

void AddSampleGrass(GraphicSet& graphics, const GraphicFile& file) {
  // A 64 x 64 16-bit grass texture.
  graphics.Add(file, kSampleGrassGraphic, ColourRecord(), TexelImage::Colours(64, 64, [](int x, int y) {
                 const double n = std::sin(x * 0.7 + std::sin(y * 0.9) * 2.0) * 0.5 + std::sin((x + y) * 0.31) * 0.3;
                 const uint32_t g = static_cast<uint32_t>(14 + 6 * n + ((x * 7 + y * 13) % 5));
                 const uint32_t r = g / 3, b = g / 5;
                 return static_cast<uint16_t>(r << 10 | g << 5 | b);
               }));
}

FontData AddSampleFont(GraphicSet& graphics, const GraphicFile& file, int32_t palette, int pixelHeight,
                       uint16_t firstGlyph) {
  FT_Library library;
  if (FT_Init_FreeType(&library)) throw std::runtime_error("FreeType does not start");
  FT_Face face;
  if (FT_New_Face(library, kFontFile, 0, &face)) throw std::runtime_error(std::string("cannot read ") + kFontFile);
  // Glyphs are drawn at a quarter of their size. The pen counts 400 units a
  // pixel, so that the offsets are the glyph's own in quarter pixels and the
  // advances carry the outline's fractions: a glyph lands on the pixel
  // nearest its place, and no word gains gaps from truncated metrics.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight * 4));

  FontData font;
  font.kind = 1;
  font.scale = kSampleFontScale;
  font.lineAdvance[0] = static_cast<uint32_t>(pixelHeight * kSampleFontScale);
  font.highestCode = 0x7E;
  font.replacement = '?';
  font.metrics.assign(0x7F, {0, 0, 0, 0});
  font.glyphs.assign(0x7F, 0);

  // The pen stands on the line below the descenders, as the menus expect:
  // a row's text lies wholly above its pen line.
  const int descent = static_cast<int>((-face->size->metrics.descender + 63) / 64 + 3) / 4;
  // The renderer places an offset at 100 x its value in pen units: with 400
  // units a pixel, offsets count quarter pixels.
  static_assert(kSampleFontScale == 400);
  uint16_t id = firstGlyph;
  for (uint32_t c = 0x20; c <= 0x7E; ++c) {
    if (FT_Load_Char(face, c, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // The advance in 26.6 quarter pixels, in pen units.
    const auto advance = static_cast<int16_t>((g->advance.x * kSampleFontScale / 4 + 32) / 64);
    // Half a pixel (two quarters) on each offset rounds the glyph's edges to
    // the nearest pixel.
    font.metrics[c] = {advance, 0, static_cast<int16_t>(g->bitmap_left + 2),
                       static_cast<int16_t>(static_cast<int>(bm.rows) - g->bitmap_top - 4 * descent + 2)};
    if (bm.width == 0 || bm.rows == 0) continue;
    // Both passes of the text drawing use the glyph. Its image is a whole
    // number of pixels wide, padded with key texels, so that it is drawn at
    // exactly a quarter of its size.
    const auto width = static_cast<uint16_t>((bm.width + 3) / 4 * 4);
    graphics.Add(file, id, SampleGlyphRecord(palette),
                 TexelImage::Paletted(width, static_cast<uint16_t>(bm.rows), [&](int x, int y) {
                   if (x >= static_cast<int>(bm.width)) return uint8_t{0};
                   const uint32_t coverage = bm.buffer[y * bm.pitch + x];
                   return static_cast<uint8_t>((coverage * (kSampleGlyphLevels - 1) + 127) / 255);
                 }));
    font.glyphs[c] = id++;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return font;
}

void AddSampleHudGraphics(GraphicSet& graphics, const GraphicFile& file, int32_t palette) {
  // Unlit images show their texels through the grey ramp; lit ones pick
  // shade set 7, the brightest, at the quad's light.
  constexpr uint8_t kRim = 230, kFace = 110, kLit = 7;
  constexpr uint16_t kSize = 32;
  auto add = [&](uint16_t id, uint16_t w, uint16_t h, auto texel) {
    graphics.Add(file, id, PalettedRecord(palette, 0x0001, kSampleGreyColours), TexelImage::Paletted(w, h, texel));
  };
  // Distance from a centre, in texels.
  auto ring = [](double dx, double dy, double outer, double inner) -> uint8_t {
    const double d = std::sqrt(dx * dx + dy * dy);
    return d > outer ? 0 : d > inner ? kRim : kFace;
  };
  add(233, 4, 4, [](int, int) { return kLit; });
  add(683, kSize, kSize, [&](int x, int y) {
    return ring(x + 0.5 - kSize / 2, y + 0.5 - kSize / 2, kSize / 2, kSize / 2) ? kLit : uint8_t(0);
  });
  add(684, kSize, kSize,
      [&](int x, int y) { return ring(x + 0.5 - kSize / 2, y + 0.5 - kSize / 2, kSize / 2, kSize / 2 - 3); });
}

void AddSamplePanelFrame(GraphicSet& graphics, const GraphicFile& file) {
  // Translucent texels add to half the colour beneath, so no channel of the
  // palette passes half intensity (15 of 31). The loader converts 33 x 8
  // colours for a record's palette word of 8: the unlit colours the software
  // renderer reads from entry 0, then again at entry 256, where the 3D
  // renderer reads them.
  enum : uint8_t { kOutside, kInside, kEdge, kLight, kSteel };
  std::vector<uint16_t> palette(264, 0);
  const auto rgb = [](uint16_t r, uint16_t g, uint16_t b) { return static_cast<uint16_t>(r << 10 | g << 5 | b); };
  for (const size_t plain : {0, 256}) {
    palette[plain + kInside] = rgb(1, 1, 3);
    palette[plain + kEdge] = rgb(0, 1, 3);
    palette[plain + kLight] = rgb(14, 15, 15);
    palette[plain + kSteel] = rgb(8, 10, 14);
  }
  const int32_t own = graphics.AddPalette(file, palette);
  constexpr double kRadius = 40;
  constexpr uint16_t kColourKeyed = 0x0001, kTranslucent = 0x0008;
  graphics.Add(file, 678, PalettedRecord(own, kColourKeyed | kTranslucent),
               TexelImage::Paletted(kSamplePanelFrameSize, kSamplePanelFrameSize, [](int x, int y) {
                 const double cx = x + 0.5, cy = y + 0.5;
                 // Depth inside the frame's outer edge, in texels.
                 const double depth =
                     cx < kRadius && cy < kRadius ? kRadius - std::hypot(kRadius - cx, kRadius - cy) : std::min(cx, cy);
                 if (depth <= 0) return uint8_t{kOutside};
                 if (depth < 1) return uint8_t{kEdge};
                 if (depth < 3) return uint8_t{kLight};
                 if (depth < 6) return uint8_t{kSteel};
                 if (depth < 7) return uint8_t{kEdge};
                 return uint8_t{kInside};
               }));
}

void AddSampleFlashFrames(GraphicSet& graphics, const GraphicFile& file, int32_t palette) {
  // The flash's full frames, lit at shade set 7; the gauges stretch them
  // over their bars and strokes.
  constexpr uint8_t kLit = 7;
  for (uint16_t id : {554, 555})
    graphics.Add(file, id, PalettedRecord(palette, 0x0001, kSampleGreyColours),
                 TexelImage::Paletted(4, 4, [](int, int) { return kLit; }));
  // The fading frames add a dimmer shade set each to the view, a little
  // brighter in the middle.
  constexpr uint16_t kSize = 32;
  for (uint16_t k = 0; k < 4; ++k) {
    const int middle = 6 - k;
    graphics.Add(file, static_cast<uint16_t>(556 + k), PalettedRecord(palette, 0x0011, kSampleGreyColours),
                 TexelImage::Paletted(kSize, kSize, [&](int x, int y) {
                   const double d = std::hypot(x + 0.5 - kSize / 2, y + 0.5 - kSize / 2);
                   return static_cast<uint8_t>(std::max(middle - static_cast<int>(d / 8), 1));
                 }));
  }
}

std::vector<uint8_t> MakeSampleIcon(const TexelImage& grass, const TexelImage& glyph) {
  constexpr uint32_t n = kSampleIconSize;
  std::vector<uint8_t> rgb(n * n * 3);
  // The grass texture's 5-5-5 pixels, widened as the screenshots widen.
  const auto widen = [](uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); };
  for (uint32_t i = 0; i < n * n; ++i) {
    const uint32_t x = i % n % grass.width, y = i / n % grass.height;
    const size_t at = (size_t(y) * grass.width + x) * 2;
    const uint16_t c = static_cast<uint16_t>(grass.bytes[at] | grass.bytes[at + 1] << 8);
    rgb[i * 3] = widen(c >> 10 & 31);
    rgb[i * 3 + 1] = widen(c >> 5 & 31);
    rgb[i * 3 + 2] = widen(c & 31);
  }
  // The glyph's coverage, centred, blended towards a warm white.
  const uint32_t width = glyph.width, height = glyph.height;
  const int32_t left = (int32_t(n) - int32_t(width)) / 2, top = (int32_t(n) - int32_t(height)) / 2;
  const uint8_t ink[3] = {255, 236, 160};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const int32_t px = left + int32_t(x), py = top + int32_t(y);
      if (px < 0 || py < 0 || px >= int32_t(n) || py >= int32_t(n)) continue;
      const uint32_t a = glyph.bytes[y * width + x] * 255u / (kSampleGlyphLevels - 1);
      uint8_t* at = &rgb[(uint32_t(py) * n + uint32_t(px)) * 3];
      for (int c = 0; c < 3; ++c) at[c] = static_cast<uint8_t>((at[c] * (255 - a) + ink[c] * a) / 255);
    }
  }
  return rgb;
}

// A short falling blip with a little noise: 0.25 s of 16-bit mono at 22050 Hz.
std::vector<int16_t> MakeSampleSound() {
  std::vector<int16_t> samples;
  const int count = 22050 / 4;
  double phase = 0;
  uint32_t noise = 12345;
  for (int i = 0; i < count; ++i) {
    const double t = double(i) / count;
    phase += 2 * M_PI * (880 - 440 * t) / 22050;
    noise = noise * 1103515245 + 12345;
    const double n = (int32_t(noise >> 16 & 0x7FFF) - 16384) / 16384.0;
    const double v = (std::sin(phase) * 0.8 + n * 0.1) * std::exp(-4 * t);
    samples.push_back(static_cast<int16_t>(v * 20000));
  }
  return samples;
}

}  // namespace databuilder
