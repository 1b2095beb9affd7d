// Bitmap text: strings drawn glyph by glyph as textured, lit quads through a
// renderer, with a fixed-point pen that is written back so callers can carry
// on a line; a wrapped form with a progressive reveal, and a width measure.
#pragma once

#include <cstdint>
#include <cstring>

#include "kit/core/Module.h"

class Renderer;

// A font header inside a loaded Font block: 64 bytes, sixteen little-endian
// u32 words, read in place (no alignment needed). Words 14 and 15, the
// addresses of the glyph metrics and of the glyph table, hold offsets from
// the header's own first byte, set by the loader.
struct Font {
  const uint8_t* bytes;  // the header

  static constexpr uint32_t kHeaderBytes = 64;
  enum Word : int {
    kKind = 1,         // 1: one glyph image per character; 2: sub-pixel image sets
    kGlyphCount = 2,   // metrics entries, and glyph table entries per image set
    kScale = 4,        // pen units per pixel
    kLineAdvance = 5,  // words 5 and 6 are added
    kLineAdvance2 = 6,
    kHighestCode = 10,  // higher codes draw as "!"
    kReplacement = 11,  // low byte: the character for codes without a glyph
    kColumns = 12,      // kind 2: image sets across
    kRows = 13,         // kind 2: image sets down
    kMetrics = 14,      // offset of the metrics: 8 bytes per code
    kGlyphTable = 15,   // offset of the glyph table: u32 entries
  };

  uint32_t At(int word) const {
    uint32_t v;
    std::memcpy(&v, bytes + 4 * word, 4);
    return v;
  }

  struct Metrics {
    int16_t advance, spacing, xOffset, yOffset;
  };
  Metrics MetricsOf(uint32_t code) const {
    Metrics m;
    std::memcpy(&m, bytes + At(kMetrics) + 8 * uint64_t(code), 8);
    return m;
  }
  uint32_t GlyphEntry(uint64_t index) const {
    uint32_t v;
    std::memcpy(&v, bytes + At(kGlyphTable) + 4 * index, 4);
    return v;
  }
};

// Maps a glyph table entry to a Graphic record, or null for none.
using GlyphGraphicFunction = const uint8_t* (*)(uint32_t entry);

// An RGB light word: {u8 red, u8 green, u8 blue, u8 unused}; 128 leaves a
// glyph's colour as it is.
struct TextLight {
  uint8_t red, green, blue, unused;
};
static_assert(sizeof(TextLight) == 4);

inline constexpr uint32_t kTextHasFirstColour = 0x1;  // word 8 is given
inline constexpr uint32_t kTextReveal = 0x2;          // wrapped form only

// The description of one string to draw.
struct TextRecord {
  const char* text;  // NUL-terminated, read as unsigned bytes
  int32_t x;         // pen, in pixels; on return the pen after the string
  int32_t y;         // the glyphs' baseline row
  Font font;
  TextLight colour;  // light of the second (body) pass
  GlyphGraphicFunction glyphGraphic;
  int32_t wrapWidth;  // pixels, wrapped form only
  uint32_t flags;
  TextLight firstColour;  // light of the first pass
  int32_t revealTime;
};

// (128, 128, 128, 0), set by FontModule_Init.
extern TextLight DefaultTextColour;

// The reveal ramp and its step in time units per character.
inline constexpr uint8_t TextRevealRamp[17] = {128, 132, 138, 146, 156, 168, 178, 186, 194,
                                               202, 210, 216, 220, 222, 220, 176, 132};
inline constexpr int32_t kTextRevealStep = 25;

// Draws on one line; only the record's pen (x, y) changes.
void Font_DrawText(Renderer& target, TextRecord* record);
// Draws with word wrap within [x, x + wrap width], and the reveal effect
// with flag bit 1. A null string is the empty string.
void Font_DrawTextWrapped(Renderer& target, TextRecord* record);
// The sum of advance + spacing over the characters, without the last one's
// spacing, divided by the scale.
int32_t Font_GetTextWidth(const char* text, const Font& font);

Status FontModule_Init();
DECLARE_MODULE(FontModule);
