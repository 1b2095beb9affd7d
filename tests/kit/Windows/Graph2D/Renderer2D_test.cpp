// The 2-D operations, in both pixel formats, against frames worked out by
// hand. Frames have padding at the end of each row, and every check compares
// the whole buffer, so a write anywhere else shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GraphicRecordWriter.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "platform/Fault.h"
#include "support/Frame.h"
#include "support/TestSupport.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

using platform::PixelFormat;

// A row is 88 bytes, or 44 words, of which 40 are visible. Word indexes in these tests therefore
// step by kPitch / 2 = 44 per row, and the whole buffer is 44 x 12 = 528 words.
constexpr uint32_t kWidth = 40, kHeight = 12, kPitch = 88;  // 4 words of padding per row
constexpr uint16_t kBackground = 0xA5A5;
constexpr uint16_t kInk = 0x1234;

struct Px {
  int x, y;
  uint16_t value;
};

// Builds the whole buffer, padding included, as background plus the listed pixels. When a pixel is
// listed twice the last one wins. The index is not checked, so callers list only pixels that lie
// inside the frame: (3, 2) lands at word 2 x 44 + 3 = 91.
std::vector<uint16_t> Expected(const std::vector<Px>& writes, uint16_t background = kBackground) {
  std::vector<uint16_t> words(kPitch / 2 * kHeight, background);
  for (const Px& p : writes) words[p.y * (kPitch / 2) + p.x] = p.value;
  return words;
}

// Both ends are included, so Span(3, 7, 2) is five pixels, matching a FillSpan of length 5 from x
// = 3. An x1 below x0 gives an empty list.
std::vector<Px> Span(int x0, int x1, int y, uint16_t value = kInk) {
  std::vector<Px> out;
  for (int x = x0; x <= x1; ++x) out.push_back({x, y, value});
  return out;
}

// Concatenates in the order given, which lets a sloped line be written as one span per row.
std::vector<Px> Join(std::initializer_list<std::vector<Px>> parts) {
  std::vector<Px> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Runs each test once per pixel format. The frame is filled with the background after the renderer
// is created, so nothing the creation might write can reach a comparison. The surface starts
// unlocked: tests of operations that don't lock by themselves must call rf.Lock() first.
class Frame2D : public ::testing::TestWithParam<PixelFormat> {
 protected:
  Frame2D() : rf(kWidth, kHeight, GetParam(), kPitch) { rf.frame.FillWords(kBackground); }
  bool Is565() const { return GetParam() == PixelFormat::Rgb565; }
  uint16_t Pick(uint16_t rgb565, uint16_t rgb555) const { return Is565() ? rgb565 : rgb555; }
  Renderer& R() { return *rf.renderer; }
  // Runs the drawing under Catch_Try, which turns a thrown status into a value to compare. The
  // default of 0 means that nothing may be thrown.
  void Draw(const std::function<void()>& draw, StatusCode expected = 0) { EXPECT_STATUS(Catch_Try(draw), expected); }
  // Compares all 528 words, so a stray write into the padding fails as surely as a wrong pixel.
  void ExpectFrame(const std::vector<uint16_t>& expected) {
    EXPECT_TRUE(testsupport::FramesEqual(expected, rf.frame.Words(), kPitch / 2));
  }

  RendererFrame rf;
};

INSTANTIATE_TEST_SUITE_P(Formats, Frame2D, ::testing::Values(PixelFormat::Rgb565, PixelFormat::Rgb555),
                         [](const auto& info) { return std::string("Rgb") + FormatName(info.param); });

// ---------------------------------------------------------------------------
// Runs

TEST_P(Frame2D, FillSpan) {
  // The clip is half open: right and bottom are the first column and row outside. The span is cut
  // against it on both sides, so x = -5 with length 10 covers -5 to 4 and leaves 0 to 4. With x =
  // -10 and length 5 the cut leaves a negative length, which must draw nothing.
  struct Case {
    const char* name;
    ClipRect clip;
    int32_t x, y, length;
    std::vector<Px> writes;
  };
  const ClipRect all{0, 0, kWidth, kHeight};
  const Case cases[] = {
      {"inside", all, 3, 2, 5, Span(3, 7, 2)},
      {"odd length of one", all, 9, 0, 1, Span(9, 9, 0)},
      {"cut at the left", all, -5, 4, 10, Span(0, 4, 4)},
      {"cut at the right", all, 36, 5, 10, Span(36, 39, 5)},
      {"wider than the clip", all, -100, 11, 1000, Span(0, 39, 11)},
      {"ends exactly at the right", all, 30, 6, 10, Span(30, 39, 6)},
      {"length zero", all, 3, 2, 0, {}},
      {"negative length", all, 3, 2, -1, {}},
      {"above the clip", all, 3, -1, 5, {}},
      {"below the clip", all, 3, kHeight, 5, {}},
      {"starts at the right edge", all, kWidth, 3, 5, {}},
      {"gone after the left cut", all, -10, 3, 5, {}},
      {"inner clip", {10, 2, 20, 4}, 5, 3, 30, Span(10, 19, 3)},
      {"inner clip, row outside", {10, 2, 20, 4}, 5, 4, 30, {}},
  };
  // FillSpan does not lock the surface, and with a null frame buffer address it draws nothing, so
  // every case that expects pixels needs this lock.
  rf.Lock();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(kBackground);
    // Sets the field directly, so that each case has exactly its own rectangle without going
    // through SetClipRect.
    R().clip = c.clip;
    // The upper half of the colour is filled with ones to show that just the low 16 bits reach the
    // frame.
    R().FillSpan(c.x, c.y, c.length, 0xFFFF0000u | kInk);
    ExpectFrame(Expected(c.writes));
  }
}

TEST_P(Frame2D, FillSpanWithoutAFrameBufferDoesNothing) {
  R().FillSpan(0, 0, 10, kInk);  // not locked: the address is null
  ExpectFrame(Expected({}));
}

// ---------------------------------------------------------------------------
// Clip rectangle

TEST_P(Frame2D, SetClipRect) {
  // An inverted rectangle is refused with a status and leaves the old clip in place, while an
  // empty one is accepted. Accepted edges are each limited to the display, 0 to 40 across and 0 to
  // 12 down, so {10, 10, 10, 20} is stored as {10, 10, 10, 12}. A rectangle wholly outside
  // collapses onto the nearest edge and becomes empty.
  struct Case {
    const char* name;
    ClipRect in;
    StatusCode status;
    ClipRect stored;
  };
  const Case cases[] = {
      {"inside", {2, 3, 30, 10}, 0, {2, 3, 30, 10}},
      {"inverted across", {10, 10, 5, 20}, kRendererBadClipRect, {1, 1, 9, 9}},
      {"inverted down", {0, 10, 5, 9}, kRendererBadClipRect, {1, 1, 9, 9}},
      {"empty", {10, 10, 10, 20}, 0, {10, 10, 10, 12}},
      {"larger than the display", {-20, -20, 5000, 5000}, 0, {0, 0, kWidth, kHeight}},
      {"wholly right of the display", {5000, 0, 6000, 5}, 0, {kWidth, 0, kWidth, 5}},
      {"wholly above and left", {-30, -30, -10, -10}, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A recognisable clip is put in before each call, so that a refused call can be seen to have
    // changed nothing.
    R().clip = {1, 1, 9, 9};
    Draw([&] { R().SetClipRect(c.in.left, c.in.top, c.in.right, c.in.bottom); }, c.status);
    // GetClipRect fills four values in the order left, top, right, bottom.
    int16_t got[4];
    R().GetClipRect(got);
    EXPECT_EQ(std::vector<int16_t>(got, got + 4),
              (std::vector<int16_t>{c.stored.left, c.stored.top, c.stored.right, c.stored.bottom}));
  }
}

TEST_P(Frame2D, EmptyClipDrawsNothing) {
  // The lock comes first so that the frame buffer address is valid. Otherwise FillSpan would draw
  // nothing for that reason, and the empty clip would go untested.
  rf.Lock();
  // The left and right edges are both limited to 40, so the stored clip has no columns even though
  // its rows 0 to 11 are on the display.
  Draw([&] { R().SetClipRect(5000, 0, 6000, 12); });
  R().FillSpan(0, 0, 40, kInk);
  Draw([&] { R().DrawLine({{{0, 0, 0}, {39, 11, 0}}, 0, kInk, 0, {0, 0}}); });
  ExpectFrame(Expected({}));
}

// ---------------------------------------------------------------------------
// Lines

TEST_P(Frame2D, DrawLine) {
  // Both end points are drawn. On a shallow line a point halfway between two rows takes the row on
  // the left end's side: (0,0) to (10,5) has y = 0.5 at x = 1 and draws row 0, while (10,0) to
  // (0,5) has y = 4.5 there and draws row 5. On a steep line x is rounded down in both directions,
  // so 9.5 gives column 9.
  struct Case {
    const char* name;
    LineVertex a, b;
    std::vector<Px> writes;
  };
  // The line from (-30000, -30000) to (30000, 30000) has x equal to y throughout, so clipping must
  // leave exactly the pixels (0,0) to (11,11), one for each of the 12 rows.
  std::vector<Px> diagonal;
  for (int k = 0; k < int(kHeight); ++k) diagonal.push_back({k, k, kInk});
  const Case cases[] = {
      {"horizontal, right to left", {30, 2, 0}, {10, 2, 0}, Span(10, 30, 2)},
      {"one point", {5, 5, 0}, {5, 5, 0}, Span(5, 5, 5)},
      {"shallow going right",
       {0, 0, 0},
       {10, 5, 0},
       Join({Span(0, 1, 0), Span(2, 3, 1), Span(4, 5, 2), Span(6, 7, 3), Span(8, 9, 4), Span(10, 10, 5)})},
      {"same line given the other way",
       {10, 5, 0},
       {0, 0, 0},
       Join({Span(0, 1, 0), Span(2, 3, 1), Span(4, 5, 2), Span(6, 7, 3), Span(8, 9, 4), Span(10, 10, 5)})},
      {"shallow going left",
       {10, 0, 0},
       {0, 5, 0},
       Join({Span(10, 10, 0), Span(8, 9, 1), Span(6, 7, 2), Span(4, 5, 3), Span(2, 3, 4), Span(0, 1, 5)})},
      {"steep going right",
       {0, 0, 0},
       {3, 6, 0},
       {{0, 0, kInk}, {0, 1, kInk}, {1, 2, kInk}, {1, 3, kInk}, {2, 4, kInk}, {2, 5, kInk}, {3, 6, kInk}}},
      {"steep going left",
       {10, 0, 0},
       {7, 6, 0},
       {{10, 0, kInk}, {9, 1, kInk}, {9, 2, kInk}, {8, 3, kInk}, {8, 4, kInk}, {7, 5, kInk}, {7, 6, kInk}}},
      {"very shallow", {0, 0, 0}, {39, 1, 0}, Join({Span(0, 38, 0), Span(39, 39, 1)})},
      {"clipped horizontal", {-5, 3, 0}, {50, 3, 0}, Span(0, 39, 3)},
      // The slope needs more than 32 bits: (60000 << 16) / 60000.
      {"ends far outside", {-30000, -30000, 0}, {30000, 30000, 0}, diagonal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(kBackground);
    // There is no rf.Lock() here because DrawLine locks the surface itself. The line has no fog,
    // so the fog colour and both amounts stay zero.
    Draw([&] { R().DrawLine({{c.a, c.b}, 0, kInk, 0, {0, 0}}); });
    ExpectFrame(Expected(c.writes));
  }
}

TEST_P(Frame2D, DrawLineFog) {
  // These are inputs in the display's own format. The expected values differ from them where the
  // blend drops low bits: white goes in as 0xFFFF in 5-6-5 and comes out as 0xFFDF.
  const uint16_t white = Pick(0xFFFF, 0x7FFF), red = Pick(0xF800, 0x7C00);
  // Channel values from the fog amounts: a = m + (m >> 7); the colour is
  // ((f - c) a + 256 c) / 256 AND 0xF8 per channel.
  const uint16_t packedWhite = Pick(0xFFDF, 0x7FFF);  // 565 keeps green's low bit clear
  const uint16_t grey78 = Pick(0x7BCF, 0x3DEF);       // 0x78 in every channel
  struct Case {
    const char* name;
    LineVertex a, b;
    uint32_t colour, fog;
    uint8_t m0, m1;
    std::vector<Px> writes;
  };
  // The two amounts belong to the two ends and are interpolated between them. Amount 255 becomes a
  // = 255 + 1 = 256, so the formula yields the fog colour exactly, and amount 0 yields the line's
  // own colour. A line of one point uses the first amount: its second is 0, yet the pixel is
  // fogged.
  const Case cases[] = {
      {"all fog", {0, 0, 0}, {4, 0, 0}, red, white, 255, 255, Span(0, 4, 0, packedWhite)},
      {"no fog", {0, 1, 0}, {4, 1, 0}, red, white, 0, 0, Span(0, 4, 1, red)},
      // Black to white over two steps: 0, 0xF8 / 2 = 0x7C (AND 0xF8: 0x78), 0xF8.
      {"ramp", {0, 2, 0}, {2, 2, 0}, 0, white, 0, 255, {{0, 2, 0}, {1, 2, grey78}, {2, 2, packedWhite}}},
      // One point at amount 128: 0xF8 x 129 / 256 = 124 (0x7C), AND 0xF8: 0x78.
      {"one point", {6, 3, 0}, {6, 3, 0}, 0, white, 128, 0, {{6, 3, grey78}}},
      {"diagonal clipped", {-1, -1, 0}, {2, 2, 0}, red, 0, 0, 0, {{0, 0, red}, {1, 1, red}, {2, 2, red}}},
      {"steep",
       {3, 4, 0},
       {4, 8, 0},
       red,
       0,
       0,
       0,
       // x steps by 0x4000: 3, 3.25, 3.5, 3.75, 4.
       {{3, 4, red}, {3, 5, red}, {3, 6, red}, {3, 7, red}, {4, 8, red}}},
      // The x step needs more than 32 bits: (60000 << 16) / 60000.
      {"ends far outside", {-30000, 9, 0}, {30000, 9, 0}, red, 0, 0, 0, Span(0, 39, 9, red)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(kBackground);
    // The record is the same as for DrawLine, but here the fog colour and the amounts at the two
    // ends matter.
    Draw([&] { R().DrawLineFog({{c.a, c.b}, 0, c.colour, c.fog, {c.m0, c.m1}}); });
    ExpectFrame(Expected(c.writes));
  }
}

// ---------------------------------------------------------------------------
// Images

TEST_P(Frame2D, BlitImage) {
  // Each pixel takes a 32-bit word and just its low half is drawn. The upper halves of 0x00010001
  // and 0xFFFF0004 are set to show that they never reach the frame, where those pixels read 1 and
  // 4.
  const std::vector<uint32_t> image = {0x00010001, 0, 0x0003, 0xFFFF0004, 0x0005, 0x0006};  // 3 x 2
  struct Case {
    const char* name;
    int16_t x, y;
    uint32_t flags;
    ClipRect clip;
    std::vector<Px> writes;
  };
  const ClipRect all{0, 0, kWidth, kHeight};
  const std::vector<Px> at5x2 = {{5, 2, 1}, {6, 2, 0}, {7, 2, 3}, {5, 3, 4}, {6, 3, 5}, {7, 3, 6}};
  // An image is drawn whole or not at all; it is not cut at the clip as sprites are. At x = 37 the
  // three columns end exactly at 40 and it draws, while at x = 38 they would end at 41 and nothing
  // appears, not even the two columns that fit. The same holds for the rows: 11 + 2 = 13 is past
  // 12.
  const Case cases[] = {
      {"opaque", 5, 2, 0, all, at5x2},
      {"zero words transparent", 5, 2, kBlitTransparent, all, {{5, 2, 1}, {7, 2, 3}, {5, 3, 4}, {6, 3, 5}, {7, 3, 6}}},
      {"touching the right and bottom edges",
       37,
       10,
       0,
       all,
       {{37, 10, 1}, {38, 10, 0}, {39, 10, 3}, {37, 11, 4}, {38, 11, 5}, {39, 11, 6}}},
      {"one pixel too wide for the space", 38, 2, 0, all, {}},
      {"one row too low", 5, 11, 0, all, {}},
      {"left of the clip", 4, 2, 0, {5, 0, kWidth, kHeight}, {}},
      {"off the top", 5, -1, 0, all, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(kBackground);
    R().clip = c.clip;
    Draw([&] { R().BlitImage({c.x, c.y, 0, c.flags, image.data(), 3, 2}); });
    ExpectFrame(Expected(c.writes));
  }
}

// A texture memory with one 8-bit texture (4 x 3, texel value r x 4 + c),
// one 16-bit texture (2 x 2) and 288 palette colours 0x1000 + i.
struct Textures {
  // Texture rows are 2048 bytes apart. The palette starts after eight such rows, at byte 16384,
  // and its 288 colours take 576 of the remaining 1024 bytes.
  static constexpr uint32_t kPalette = 2048 * 8;
  std::vector<uint8_t> memory = std::vector<uint8_t>(2048 * 8 + 1024, 0);
  std::vector<uint8_t> graphic;

  // The first texel of the 16-bit texture is fixed at zero, the value the colour key leaves out,
  // and the caller picks the other three.
  Textures(uint16_t texel1, uint16_t texel2, uint16_t texel3) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) memory[r * 2048 + c] = uint8_t(r * 4 + c);
    const uint16_t wide[4] = {0, texel1, texel2, texel3};
    for (int i = 0; i < 4; ++i) {
      // The 16-bit texture starts at row 4, clear of the 8-bit one in rows 0 to 2. Texel i = 3 is
      // in its second row and second column, at 2048 x 4 + 2048 + 2. Both the texels and the
      // palette are stored low byte first.
      const uint32_t at = 2048 * 4 + (i / 2) * 2048 + (i % 2) * 2;
      memory[at] = uint8_t(wide[i]);
      memory[at + 1] = uint8_t(wide[i] >> 8);
    }
    // The 32 extra colours let the palette offset test start 32 colours in and still have a full
    // 256 entries.
    for (int i = 0; i < 256 + 32; ++i) {
      const uint16_t colour = uint16_t(0x1000 + i);
      memory[kPalette + i * 2] = uint8_t(colour);
      memory[kPalette + i * 2 + 1] = uint8_t(colour >> 8);
    }
    // The global points into this object's vector, so the vector must not be resized while drawing
    // goes on, and two Textures must not overlap in lifetime: the later one takes over the global
    // and either destructor clears it.
    TextureMemory = {memory.data(), uint32_t(memory.size())};
  }
  // Without this the global would keep pointing at memory that the vector is about to free.
  ~Textures() { TextureMemory = {nullptr, 0}; }

  // A graphic whose variant 0 is `entry` and variant 1 has no texture. An
  // 8-bit entry's palette follows the record in its block, as loaded
  // graphics have it: the 288 colours, addressed from the record.
  const uint8_t* Graphic(TextureEntry entry) {
    databuilder::GraphicRecordWriter w;
    // 16-bit entries have palette 0 and need no tail. For the others the offset into texture
    // memory is replaced by the tail's offset from the record.
    if (entry.palette) {
      w.Tail(memory.data() + entry.palette, 288 * 2);
      entry.palette = databuilder::GraphicRecordWriter::TailOffset(1);
    }
    // The bytes are kept in a member so that the returned pointer stays valid after the writer is
    // gone. The next call to Graphic replaces them, so a pointer must be used before another
    // graphic is asked for.
    graphic = w.Entry(entry).Bytes();
    return graphic.data();
  }
  static TextureEntry Eight(uint16_t flags) { return {0, 0, flags, 0, 0, kPalette, 4, 3, 0, 0}; }
  static TextureEntry Wide(uint16_t flags) {
    return {0, 0, uint16_t(flags | kTexture16Bit), 0, 2048 * 4, 0, 2, 2, 0, 0};
  }
};

// The palette colour of texel value v of the first palette.
uint16_t Pal(int v) { return uint16_t(0x1000 + v); }
// Lists the texels of columns c0 to c1 - 1 and rows r0 to r1 - 1 where they land with the sprite's
// corner at (x, y), so a cut sprite names just its visible part. EightAt(1, 1, 2, 4) gives columns
// 2 and 3, at x = 3 and 4. With keyed set, texel value 0 is left out, which is the top left one
// alone.
std::vector<Px> EightAt(int x, int y, int c0 = 0, int c1 = 4, int r0 = 0, int r1 = 3, bool keyed = false) {
  std::vector<Px> out;
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c)
      if (!(keyed && r * 4 + c == 0)) out.push_back({x + c, y + r, Pal(r * 4 + c)});
  return out;
}

TEST_P(Frame2D, DrawSpriteOpaque) {
  Textures t(0x0011, 0x2000, 0xFFFF);
  struct Case {
    const char* name;
    TextureEntry entry;
    int16_t x, y;
    uint32_t flags;
    ClipRect clip;
    std::vector<Px> writes;
  };
  // Unlike images, sprites are cut at the clip and the visible part is drawn. At (38, 11) the 4 x
  // 3 texture keeps two columns and one row.
  const ClipRect all{0, 0, kWidth, kHeight};
  TextureEntry offsetPalette = Textures::Eight(kTexturePaletteOffset);
  offsetPalette.paletteOffset = 1;  // 64 bytes on: 32 colours further
  TextureEntry outside = Textures::Eight(0);
  // The first row of four texels would still fit in the last 100 bytes, but the second starts 2048
  // bytes later, beyond the end. The whole sprite must be left out, not just the rows that don't
  // fit.
  outside.texels = uint32_t(t.memory.size()) - 100;
  const Case cases[] = {
      {"8-bit", Textures::Eight(0), 2, 1, 0, all, EightAt(2, 1)},
      {"8-bit colour key", Textures::Eight(kTextureColourKey), 2, 1, 0, all, EightAt(2, 1, 0, 4, 0, 3, true)},
      {"variant without a texture", Textures::Eight(0), 2, 1, 1, all, {}},
      {"half off the clip left", Textures::Eight(0), 1, 1, 0, {3, 0, kWidth, kHeight}, EightAt(1, 1, 2, 4)},
      {"off the left of the display", Textures::Eight(0), -2, 0, 0, all, EightAt(-2, 0, 2, 4)},
      {"cut at the right and bottom", Textures::Eight(0), 38, 11, 0, all, EightAt(38, 11, 0, 2, 0, 1)},
      {"cut at the top", Textures::Eight(0), 5, -2, 0, all, EightAt(5, -2, 0, 4, 2, 3)},
      {"just off the right", Textures::Eight(0), kWidth, 0, 0, all, {}},
      {"just off the top", Textures::Eight(0), 0, -3, 0, all, {}},
      {"palette offset",
       offsetPalette,
       0,
       0,
       0,
       all,
       // 64 bytes on is 32 colours on: texel v shows colour 0x1020 + v.
       {{0, 0, 0x1020},
        {1, 0, 0x1021},
        {2, 0, 0x1022},
        {3, 0, 0x1023},
        {0, 1, 0x1024},
        {1, 1, 0x1025},
        {2, 1, 0x1026},
        {3, 1, 0x1027},
        {0, 2, 0x1028},
        {1, 2, 0x1029},
        {2, 2, 0x102A},
        {3, 2, 0x102B}}},
      {"16-bit colour key",
       Textures::Wide(kTextureColourKey),
       7,
       7,
       0,
       all,
       {{8, 7, 0x0011}, {7, 8, 0x2000}, {8, 8, 0xFFFF}}},
      {"texels outside the texture memory", outside, 0, 0, 0, all, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(kBackground);
    R().clip = c.clip;
    // The fourth field picks the variant in this test: 0 is the entry under test and 1 is the
    // variant without a texture.
    Draw([&] { R().DrawSprite({c.x, c.y, 0, c.flags, t.Graphic(c.entry)}); });
    ExpectFrame(Expected(c.writes));
  }
}

TEST_P(Frame2D, DrawSpriteTranslucent) {
  // Over white, the picture halves: ((d >> 1) AND the halving mask), 0x7BEF
  // in 5-6-5 and 0x3DEF in 5-5-5, and the texel adds. 0x2000 (or 0x1000)
  // keeps to half intensity; 0x0011 overflows blue and 0xFFFF every
  // channel, which saturates instead of carrying into the next channel.
  const uint16_t white = Pick(0xFFFF, 0x7FFF);
  // The last texel is masked to the format's white, 0x7FFF in 5-5-5, so that it has no bit above
  // the red channel.
  Textures t(0x0011, Pick(0x2000, 0x1000), 0xFFFF & white);
  rf.frame.FillWords(white);
  Draw([&] { R().DrawSprite({7, 7, 0, 0, t.Graphic(Textures::Wide(kTextureColourKey | kTextureTranslucent))}); });
  // In 5-6-5, 0x7BEF plus 0x0011 would make blue 15 + 17 = 32, so blue stops at 31 and the result
  // is 0x7BFF. 0x7BEF plus 0x2000 is 0x9BEF with no overflow. The texel at (7, 7) is zero and
  // keyed out, so that pixel stays white.
  auto expected = Expected({{8, 7, Pick(0x7BFF, 0x3DFF)}, {7, 8, Pick(0x9BEF, 0x4DEF)}, {8, 8, white}}, white);
  EXPECT_TRUE(testsupport::FramesEqual(expected, rf.frame.Words(), kPitch / 2));

  // 8-bit translucent over white: palette colour 0x1000 + v halves in.
  rf.frame.FillWords(white);
  Draw([&] { R().DrawSprite({0, 0, 0, 0, t.Graphic(Textures::Eight(kTextureColourKey | kTextureTranslucent))}); });
  std::vector<Px> writes;
  // Starts at 1 because texel value 0 is keyed out and leaves pixel (0, 0) white. For v = 5 the
  // pixel is (1, 1), and in 5-6-5 it becomes 0x7BEF + 0x1005 = 0x8BF4.
  for (int v = 1; v < 12; ++v) {
    const uint16_t half = Pick(0x7BEF, 0x3DEF);
    // Sum channel by channel: blue (half's 0xF plus v up to 11) stays in
    // range, so this is the plain sum.
    writes.push_back({v % 4, v / 4, uint16_t(half + Pal(v))});
  }
  expected = Expected(writes, white);
  EXPECT_TRUE(testsupport::FramesEqual(expected, rf.frame.Words(), kPitch / 2));
}

// ---------------------------------------------------------------------------
// Row operations

std::vector<uint16_t> RowWords(const std::vector<uint16_t>& frame, uint32_t beginWord, uint32_t endWord,
                               const std::function<uint16_t(uint16_t)>& change) {
  // Applies the change to the words from beginWord up to, but not including, endWord, and stops at
  // the end of the buffer. Padding words in the range change too, because the row operations run
  // over whole rows of 44 words.
  std::vector<uint16_t> out = frame;
  for (uint32_t i = beginWord; i < endWord && i < out.size(); ++i) out[i] = change(out[i]);
  return out;
}

// The record holds x, y, the colour and, last, the row count. Rows outside the frame are dropped
// from the count: y = -2 with 3 rows covers row 0 alone, and y = 10 with 5 rows covers rows 10 and
// 11. A nonzero x shifts the whole run without shortening it, so x = 3 starts at word 2 of its row
// and runs two words into the next row.
struct RowsCase {
  const char* name;
  RowsRecord record;
  uint32_t beginWord, endWord;  // the words of the buffer the run covers
};
// 44 words per row; x in pixels, rounded down to whole 32-bit words.
const RowsCase kRowsCases[] = {
    {"one row", {0, 2, 0, 0, 1}, 2 * 44, 3 * 44},
    {"two rows", {0, 1, 0, 0, 2}, 1 * 44, 3 * 44},
    {"last rows, count past the bottom", {0, 10, 0, 0, 5}, 10 * 44, 12 * 44},
    {"first row, starting above the top", {0, -2, 0, 0, 3}, 0, 44},
    {"whole frame", {0, 0, 0, 0, 12}, 0, 12 * 44},
    {"no rows", {0, 3, 0, 0, 0}, 0, 0},
    {"negative count", {0, 3, 0, 0, -4}, 0, 0},
    {"wholly below", {0, 12, 0, 0, 4}, 0, 0},
    {"x of three pixels", {3, 4, 0, 0, 1}, 4 * 44 + 2, 5 * 44 + 2},
    {"x on the last row stops at the buffer end", {3, 11, 0, 0, 1}, 11 * 44 + 2, 12 * 44},
};

TEST_P(Frame2D, ClearRows) {
  const uint16_t colour = 0x5A3C;
  for (const RowsCase& c : kRowsCases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(kBackground);
    // The table is shared by both row tests, so the colour goes into a copy.
    RowsRecord record = c.record;
    record.colour = colour;
    Draw([&] { R().ClearRows(record); });
    ExpectFrame(RowWords(Expected({}), c.beginWord, c.endWord, [&](uint16_t) { return colour; }));
  }
}

TEST_P(Frame2D, BlendRows) {
  // (d AND low mask) >> 1 plus (colour >> 1) AND NOT the bits that a channel
  // pushes into the next. Background 0xA5A5 (565: r 20, g 45, b 5; 555: r 9,
  // g 13, b 5 with bit 15 set) blended with colour 0x0842:
  //   565: (0xA5A5 AND 0xF7DE) >> 1 = 0x52C2, (0x0842 >> 1) AND ~0x0410 = 0x0021: 0x52E3
  //   555: (0xA5A5 AND 0xFBDE) >> 1 = 0x50C2, (0x0842 >> 1) AND ~0x0210 = 0x0421: 0x54E3
  //   (the low mask is a 16-bit complement, so 5-5-5's unused top bit is kept)
  const uint16_t blended = Pick(0x52E3, 0x54E3);
  // BlendRows does not lock the surface and draws nothing without a frame buffer address, unlike
  // ClearRows, which locks for itself.
  rf.Lock();
  for (const RowsCase& c : kRowsCases) {
    SCOPED_TRACE(c.name);
    rf.frame.FillWords(kBackground);
    RowsRecord record = c.record;
    record.colour = 0x0842;
    R().BlendRows(record);
    ExpectFrame(RowWords(Expected({}), c.beginWord, c.endWord, [&](uint16_t) { return blended; }));
  }
}

TEST_P(Frame2D, BlendRowsMixesEvenly) {
  struct Case {
    uint16_t picture, colour, result;
  };
  // For red and blue in 5-6-5, (0xF800 AND 0xF7DE) >> 1 = 0x7800 and 0x001F >> 1 = 0x000F, which
  // sum to 0x780F. The low bit of each channel is lost before halving, so it cannot slip into the
  // top of the channel below.
  const std::vector<Case> cases =
      Is565() ? std::vector<Case>{{0xFFFF, 0x0000, 0x7BEF},  // white and black: half grey
                                  {0x0000, 0xFFFF, 0x7BEF},
                                  {0xF800, 0x001F, 0x780F}}  // red and blue: half of each
              : std::vector<Case>{{0x7FFF, 0x0000, 0x3DEF}, {0x0000, 0x7FFF, 0x3DEF}, {0x7C00, 0x001F, 0x3C0F}};
  rf.Lock();
  for (const Case& c : cases) {
    rf.frame.FillWords(c.picture);
    R().BlendRows({0, 0, c.colour, 0, 1});
    EXPECT_EQ(rf.frame.At(5, 0), c.result) << std::hex << c.picture << " " << c.colour;
    // One row was asked for, so the row below must still hold the picture.
    EXPECT_EQ(rf.frame.At(5, 1), c.picture);
  }
}

TEST_P(Frame2D, BlendRowsWithoutAFrameBufferDoesNothing) {
  R().BlendRows({0, 0, 0x0842, 0, 12});
  ExpectFrame(Expected({}));
}

// ---------------------------------------------------------------------------
// Locking

TEST_P(Frame2D, LockingSlotsRaiseTheLockStatuses) {
  const std::vector<uint32_t> image(4, 0x1111);
  Textures t(1, 2, 3);
  struct Case {
    const char* name;
    std::function<void(Renderer&)> call;
  };
  // These operations lock the surface themselves and must pass on a failure to do so. FillSpan and
  // BlendRows are absent because they quietly do nothing when there is no frame buffer.
  const Case cases[] = {
      {"BlitImage",
       [&](Renderer& r) {
         r.BlitImage({0, 0, 0, 0, image.data(), 2, 2});
       }},
      {"DrawSprite",
       [&](Renderer& r) {
         r.DrawSprite({0, 0, 0, 0, t.Graphic(Textures::Eight(0))});
       }},
      {"DrawLine",
       [](Renderer& r) {
         r.DrawLine({{{0, 0, 0}, {9, 9, 0}}, 0, kInk, 0, {0, 0}});
       }},
      {"DrawLineFog",
       [](Renderer& r) {
         r.DrawLineFog({{{0, 0, 0}, {9, 9, 0}}, 0, kInk, 0, {0, 0}});
       }},
      {"ClearRows",
       [](Renderer& r) {
         r.ClearRows({0, 0, kInk, 0, 12});
       }},
  };
  struct Fault {
    platform::FaultKind kind;
    platform::Result code;
    bool lost;
    StatusCode status;
  };
  // The first fault fails the lock itself. The second needs a lost surface, because the restore it
  // makes fail is tried when the surface is lost.
  const Fault faults[] = {
      {platform::FaultKind::SurfaceLock, platform::kFail, false, kDDCallsFailed},
      {platform::FaultKind::SurfaceRestore, platform::kFail, true, kDDCallsSurfaceLost},
  };
  for (const Case& c : cases) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(f.status));
      rf.frame.FillWords(kBackground);
      if (f.lost) rf.frame.surface.MarkLost();
      platform::InjectFault(f.kind, 1, f.code);
      Draw([&] { c.call(R()); }, f.status);
      platform::ClearFaults();
      // After a failed lock the address must be null, or a later operation could draw through it.
      // The frame check then shows that nothing was written before the status was raised.
      EXPECT_EQ(rf.frame.display.frameBuffer, nullptr);
      ExpectFrame(Expected({}));
      // Brings the surface back so that the next fault starts from a usable one.
      rf.frame.surface.Restore();
    }
    // A lost surface that restores draws normally and stays locked.
    rf.frame.surface.MarkLost();
    Draw([&] { c.call(R()); });
    EXPECT_NE(rf.frame.display.frameBuffer, nullptr);
    // The successful call leaves the surface locked. Unlocking here lets the next case start
    // without a frame buffer address, which its checks after a failed lock depend on.
    DDCalls_Unlock(&rf.frame.display);
  }
}

// ---------------------------------------------------------------------------
// A picture of everything together, kept as a golden frame.

TEST(Renderer2DPicture, Scene) {
  RendererFrame rf(64, 48, PixelFormat::Rgb565);
  Renderer& r = *rf.renderer;
  Textures t(0x07E0, 0xF800, 0x001F);
  ASSERT_STATUS(
      Catch_Try([&] {
        // This call comes first for two reasons: it paints the backdrop over all 48 rows, and it
        // locks the surface for the FillSpan and BlendRows calls below, which don't lock.
        r.ClearRows({0, 0, uint16_t(r.NativeColour(16, 32, 64)), 0, 48});
        r.ClearRows({0, 40, uint16_t(r.NativeColour(40, 96, 40)), 0, 8});
        for (int y = 4; y < 12; ++y) r.FillSpan(4, y, 16, r.NativeColour(255, 255, 0));
        r.DrawLine({{{0, 47, 0}, {63, 0, 0}}, 0, r.NativeColour(255, 255, 255), 0, {0, 0}});
        r.DrawLineFog({{{0, 20, 0}, {63, 20, 0}}, 0, r.NativeColour(255, 0, 0), r.NativeColour(0, 0, 255), {0, 255}});
        r.DrawSprite({30, 30, 0, 0, t.Graphic(Textures::Eight(0))});
        // Blending with black halves what is already there, so this must come last: rows 24 to 27
        // darken both the backdrop and the stretch of the white diagonal that crosses them.
        r.BlendRows({0, 24, uint16_t(r.NativeColour(0, 0, 0)), 0, 4});
      }),
      0);
  EXPECT_TRUE(testsupport::MatchesGolden(rf.frame, "renderer2d-scene"));
}

}  // namespace
