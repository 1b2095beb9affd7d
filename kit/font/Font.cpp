/*
 * Draws strings by walking them byte by byte with a pen held in pen units, the font's scale to a
 * pixel, so fractions of a pixel add up along a line instead of being lost at each glyph. A byte
 * first becomes the code to draw, then the glyph goes out as two quads, and the pen moves on by
 * that code's metrics. The wrapped form looks ahead over each word after the first before drawing
 * it. Both forms end by storing the pen in the caller's record in whole pixels.
 */
#include "kit/font/Font.h"

#include <algorithm>

#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"

TextLight DefaultTextColour = {0, 0, 0, 0};

namespace {

constexpr uint32_t kCodeUnknown = 0x21;  // "!"
constexpr int32_t kGlyphDepth = 64;

// Rounds toward minus infinity where C++ division truncates: -1 / 4 gives q = 0 with a remainder,
// so the result is -1.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The code drawn for c: "!" above the highest code, the replacement for a
// code without a glyph; -1 when even that has no metrics entry.
int64_t Substitute(const Font& f, uint32_t c) {
  const uint32_t count = f.At(Font::kGlyphCount);
  if (c > f.At(Font::kHighestCode)) c = kCodeUnknown;
  // The count is tested first, so the glyph table is not read past its first image set.
  if (c >= count || f.GlyphEntry(c) == 0) c = f.At(Font::kReplacement) & 0xFF;
  return c < count ? int64_t(c) : -1;
}

struct Pen {
  int64_t x, y;
};

void DrawGlyph(Renderer& target, const TextRecord& rec, const Pen& pen, uint32_t code, const TextLight& body) {
  const Font& f = rec.font;
  const int64_t s = f.At(Font::kScale);
  const uint32_t count = f.At(Font::kGlyphCount);
  const Font::Metrics m = f.MetricsOf(code);
  int64_t px, py;
  uint64_t entryIndex;
  switch (f.At(Font::kKind)) {
    case 1:
      // Pen and offset are added before dividing so that their fractions combine: at scale 400,
      // pen 350 and offset 1 give 450 / 400 = 1, while separate divisions would give 0.
      px = (pen.x + 100 * int64_t(m.xOffset)) / s;
      py = (pen.y + 100 * int64_t(m.yOffset)) / s;
      entryIndex = code;
      break;
    case 2: {
      const int64_t columns = f.At(Font::kColumns), rows = f.At(Font::kRows);
      if (columns == 0 || rows == 0) return;
      // Floor division keeps the sub-pixel cell inside the sets for pens
      // left of or above the origin.
      const int64_t subColumn = FloorDiv(columns * pen.x, s) - columns * FloorDiv(pen.x, s);
      const int64_t subRow = FloorDiv(rows * pen.y, s) - rows * FloorDiv(pen.y, s);
      // Image sets lie row by row, each with count entries: with 4 columns and 100 glyphs, row 1,
      // column 2, code 65 is entry (4 + 2) * 100 + 65 = 665.
      entryIndex = uint64_t(subRow * columns + subColumn) * count + code;
      px = pen.x / s + (100 * int64_t(m.xOffset)) / s;
      py = pen.y / s + (100 * int64_t(m.yOffset)) / s;
      break;
    }
    default:
      return;
  }
  if (!rec.glyphGraphic) return;
  const uint8_t* graphic = rec.glyphGraphic(f.GlyphEntry(entryIndex));
  if (!graphic) return;
  const TextureEntry t = GraphicRecord{graphic}.Entry(0);
  const int64_t w = t.width, h = t.height;
  // The quad covers a quarter of the graphic's size, with only the height rounded: 30 by 30
  // becomes 7 wide and 8 high.
  const int16_t left = int16_t(px), right = int16_t(px + w / 4);
  const int16_t top = int16_t(py - (h + 2) / 4), bottom = int16_t(py);
  const TextLight lights[2] = {rec.firstColour, body};
  // Both passes draw the same quad; the second, in the body colour, must come last to lie over the
  // first.
  for (uint32_t pass = 0; pass < 2; ++pass) {
    PrimitiveRecordWriter quad(kPrimTexLit, 4);
    quad.Vertex(0, left, top, kGlyphDepth)
        .Vertex(1, right, top, kGlyphDepth)
        .Vertex(2, right, bottom, kGlyphDepth)
        .Vertex(3, left, bottom, kGlyphDepth)
        .Flags(pass == 0 ? 1 : 0)
        .Graphic(graphic)
        .Light(0, lights[pass].red, lights[pass].green, lights[pass].blue, lights[pass].unused);
    quad.Draw(target);
  }
}

int64_t Advance(const Font& f, uint32_t code) {
  const Font::Metrics m = f.MetricsOf(code);
  return int64_t(m.advance) + m.spacing;
}

// The working copy: pen in pen units, the first-pass colour chosen.
TextRecord WorkingCopy(const TextRecord& rec) {
  TextRecord copy = rec;
  if (!(copy.flags & kTextHasFirstColour)) copy.firstColour = DefaultTextColour;
  return copy;
}

// Division drops the pen's fraction, and the result wraps to 16 bits: pixel 40000 is stored as
// -25536.
void WriteBack(TextRecord* rec, const Pen& pen, int64_t s) {
  rec->x = int16_t(uint16_t(uint64_t(pen.x / s)));
  rec->y = int16_t(uint16_t(uint64_t(pen.y / s)));
}

// Judges the code as drawn, so a character replaced by a space or hyphen also ends a word.
bool EndsWord(const Font& f, uint32_t c) {
  if (c == 0) return true;
  const int64_t drawn = Substitute(f, c);
  return drawn == 0x20 || drawn == 0x2D;
}

// The const is cast away because drawing writes the pen back into the record.
void DrawDefault(Renderer& r, const void* record) {
  Font_DrawText(r, static_cast<TextRecord*>(const_cast<void*>(record)));
}

}  // namespace

void Font_DrawText(Renderer& target, TextRecord* record) {
  const TextRecord rec = WorkingCopy(*record);
  const int64_t s = rec.font.bytes ? rec.font.At(Font::kScale) : 0;
  // A zero scale would divide by zero; the upper limit keeps a 32-bit pixel position times the
  // scale within 64 bits.
  if (s <= 0 || s > 0x7FFFFFFF) {
    WriteBack(record, {record->x, record->y}, 1);
    return;
  }
  Pen pen{int64_t(rec.x) * s, int64_t(rec.y) * s};
  if (rec.text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(rec.text); *c; ++c) {
      const int64_t code = Substitute(rec.font, *c);
      if (code < 0) continue;
      DrawGlyph(target, rec, pen, uint32_t(code), rec.colour);
      pen.x += Advance(rec.font, uint32_t(code));
    }
  }
  WriteBack(record, pen, s);
}

void Font_DrawTextWrapped(Renderer& target, TextRecord* record) {
  const TextRecord rec = WorkingCopy(*record);
  const int64_t s = rec.font.bytes ? rec.font.At(Font::kScale) : 0;
  if (s <= 0 || s > 0x7FFFFFFF) {
    WriteBack(record, {record->x, record->y}, 1);
    return;
  }
  const Font& f = rec.font;
  const int64_t lineStart = int64_t(rec.x) * s;
  const int64_t lineEnd = lineStart + int64_t(rec.wrapWidth) * s;
  const int64_t lineAdvance = int64_t(int32_t(f.At(Font::kLineAdvance))) + int32_t(f.At(Font::kLineAdvance2));
  const bool reveal = rec.flags & kTextReveal;
  // A character's position falls by one each 25 time units: at time 250 the first starts at 7, so
  // ten characters show and the eleventh, at 17, is hidden. Below 0 the plain body colour is used.
  int64_t position = 17 - rec.revealTime / kTextRevealStep;
  Pen pen{lineStart, int64_t(rec.y) * s};
  const unsigned char* c = reinterpret_cast<const unsigned char*>(rec.text ? rec.text : "");
  // The first word stays on the starting line even when it is too wide.
  bool first = true;
  for (;;) {
    if (!first) {
      // Measure the word: the pen past it, less its ending character.
      int64_t x = pen.x;
      for (const unsigned char* m = c;; ++m) {
        const bool end = EndsWord(f, *m);
        const int64_t code = *m ? Substitute(f, *m) : -1;
        const int64_t advance = code >= 0 ? Advance(f, uint32_t(code)) : 0;
        if (end) break;
        x += advance;
      }
      // The ending space or hyphen is not counted, so it may pass the edge; a word that ends
      // exactly on it still fits.
      if (x > lineEnd) {
        pen.x = lineStart;
        pen.y += lineAdvance;
      }
    }
    first = false;
    // Draw the word and its ending character.
    for (;;) {
      const uint32_t ch = *c;
      if (ch == 0) {
        WriteBack(record, pen, s);
        return;
      }
      ++c;
      const bool end = EndsWord(f, ch);
      const int64_t code = Substitute(f, ch);
      if (code >= 0) {
        TextLight body = rec.colour;
        bool visible = true;
        if (reveal) {
          if (position >= 17) {
            visible = false;
          } else if (position >= 0) {
            const uint32_t k = TextRevealRamp[position];
            // A ramp value of 128 leaves the colour alone; 222 turns 128 into 222, and 200 into
            // 346, which is capped at 255.
            body.red = uint8_t(std::min<uint32_t>((uint32_t(body.red) * k) >> 7, 255));
            body.green = uint8_t(std::min<uint32_t>((uint32_t(body.green) * k) >> 7, 255));
            body.blue = uint8_t(std::min<uint32_t>((uint32_t(body.blue) * k) >> 7, 255));
          }
        }
        if (visible) DrawGlyph(target, rec, pen, uint32_t(code), body);
        // Hidden characters move the pen too, so the layout stays put while the text is revealed.
        pen.x += Advance(f, uint32_t(code));
      }
      ++position;
      if (end) break;
    }
  }
}

int32_t Font_GetTextWidth(const char* text, const Font& font) {
  if (!text || !font.bytes) return 0;
  const int64_t s = font.At(Font::kScale);
  if (s <= 0 || s > 0x7FFFFFFF) return 0;
  const uint32_t count = font.At(Font::kGlyphCount);
  int64_t width = 0, lastSpacing = 0;
  bool any = false;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    // A code's own metrics; one without an entry is measured as drawn.
    const int64_t code = *c < count ? int64_t(*c) : Substitute(font, *c);
    if (code < 0) continue;
    const Font::Metrics m = font.MetricsOf(uint32_t(code));
    width += int64_t(m.advance) + m.spacing;
    lastSpacing = m.spacing;
    any = true;
  }
  if (!any) return 0;
  // At scale 100, two characters of advance 500 and spacing 50 sum to 1100; less the last 50, that
  // is 1050 / 100 = 10 pixels.
  return int32_t((width - lastSpacing) / s);
}

Status FontModule_Init() {
  DefaultTextColour = {128, 128, 128, 0};
  Renderer_TextDrawer = DrawDefault;
  return nullptr;
}

DEFINE_MODULE(FontModule, {FontModule_Init, Noop}, {Graph2DModule_Open, Graph2DModule_Close},
              {MemoryModule_Open, MemoryModule_Close}, {CatchModule_Open, CatchModule_Close});
