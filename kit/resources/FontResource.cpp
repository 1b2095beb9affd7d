#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Memory.h"
#include "kit/font/Font.h"
#include "kit/resources/ResourceLoaders.h"
#include "kit/resources/ResourceSection.h"

using namespace resourcesection;

namespace {

__extension__ using Wide = unsigned __int128;

// The fields of a 64-byte font header that the loader checks and sets.
struct FontHeaderView {
  uint8_t* bytes;
  ByteReader Header() const { return ByteReader(bytes, 64, kDataCorrupt, "Font"); }
  uint32_t Kind() const { return Header().U32At(4); }
  uint32_t GlyphCount() const { return Header().U32At(8); }
  uint32_t Scale() const { return Header().U32At(16); }
  uint32_t HighestCode() const { return Header().U32At(40); }
  uint32_t Replacement() const { return bytes[44]; }
  uint32_t Columns() const { return Header().U32At(48); }
  uint32_t Rows() const { return Header().U32At(52); }
  void SetMetrics(const uint8_t* at) { StoreU32(bytes + 56, RecordOffset_Make(bytes, at)); }
  void SetGlyphTable(const uint8_t* at) { StoreU32(bytes + 60, RecordOffset_Make(bytes, at)); }
};

}  // namespace

FontResourceType::FontResourceType() : ModuleResourceType(FontModule_Open, FontModule_Close) {}

// Headers first, then each font's metrics (8 bytes a glyph) and glyph table
// (4 bytes a glyph and image set), font after font. Text drawing indexes
// both tables by character code, so every code the drawing can reach (up to
// the highest code, "!" and the replacement) must lie below the glyph count,
// and it divides by the scale.
void* FontResourceType::Load(OverlaySelector selector, int32_t count, File* file) {
  uint32_t size = 0;
  uint8_t* block = ReadSizedBlock(file, 0, &size);
  CheckRecords("Font", count, 64, size);
  uint64_t running = 64 * uint64_t(count);
  for (int32_t n = 0; n < count; ++n) {
    FontHeaderView font{block + 64 * size_t(n)};
    const uint64_t glyphs = font.GlyphCount();
    uint64_t sets = 0;
    if (font.Kind() == 1) sets = 1;
    if (font.Kind() == 2) {
      if (font.Columns() == 0 || font.Rows() == 0) Corrupt("Font", "font %d has no image sets", n);
      sets = uint64_t(font.Columns()) * font.Rows();
    }
    if (sets) {
      if (font.Scale() == 0) Corrupt("Font", "font %d has a scale of 0", n);
      if (font.HighestCode() >= glyphs || font.Replacement() >= glyphs || glyphs <= 0x21) {
        Corrupt("Font", "font %d: %llu glyphs do not cover its codes", n, static_cast<unsigned long long>(glyphs));
      }
    }
    // Wide enough that no count of glyphs and image sets wraps.
    const Wide table = Wide{running} + glyphs * 8;
    const Wide end = table + Wide{glyphs} * sets * 4;
    if (end > size) Corrupt("Font", "font %d's tables end beyond the %u bytes", n, size);
    const uint64_t metrics = running;
    running = static_cast<uint64_t>(end);
    font.SetMetrics(block + metrics);
    font.SetGlyphTable(block + static_cast<uint64_t>(table));
  }
  for (int32_t n = 0; n < count; ++n) SetRecord(selector, n, block + 64 * size_t(n));
  KeepBlock(block);
  return block;
}
