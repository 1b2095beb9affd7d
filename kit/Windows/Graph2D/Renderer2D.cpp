// The software renderer's 2-D operations: runs, rows, images, sprites and
// lines straight into the display's 16-bit frame buffer.
#include <algorithm>
#include <cstdlib>

#include "kit/Windows/Graph2D/RendererSlots.h"
#include "kit/core/Catch.h"

// Sixteen ramp steps with one spare entry at each end, matching the indices -1 to 16 that
// SetFogColour writes through FogRamp.
uint32_t FogRampEntries[18] = {};

namespace software {
namespace {

constinit const StaticStatus BadClipRectStatus{kRendererBadClipRect};

// The colour the ramp was last built for; the all-zero ramp is colour 0's.
constinit uint32_t FogRampColour = 0;

// The pitch counts bytes and a pixel takes two, hence x * 2. Nothing is checked here, so callers
// must clip x and y first.
uint16_t* PixelAddress(const DDCallsDisplay& d, int64_t x, int64_t y) {
  return reinterpret_cast<uint16_t*>(d.frameBuffer + y * d.pitch + x * 2);
}

// Left and top belong to the rectangle, right and bottom do not, so a rectangle with left equal to
// right holds no pixel.
bool InsideClip(const ClipRect& c, int64_t x, int64_t y) {
  return x >= c.left && x < c.right && y >= c.top && y < c.bottom;
}

// A channel of a native colour as a byte with three low zero bits.
struct Channels {
  // Signed, so that DrawLineFog can take differences between two colours.
  int64_t red, green, blue;
};
// With shifts 7, 2 and 4 (a 5-6-5 layout) 0xF81F gives red 0xF8, green 0 and blue 0xF8. A sixth
// green bit is dropped by the mask.
Channels Extract(uint32_t colour, const PixelChannelShifts& s) {
  return {ShiftRight(colour, s.red + 1) & 0xF8, ShiftRight(colour, s.green + 1) & 0xF8,
          ShiftLeft(colour, s.blue - 1) & 0xF8};
}
// The inverse of Extract. Masking before the shift keeps stray low or high bits out of the
// neighbouring channels.
uint32_t Pack(uint32_t red, uint32_t green, uint32_t blue, const PixelChannelShifts& s) {
  return ShiftLeft(red & 0xF8, s.red + 1) | ShiftLeft(green & 0xF8, s.green + 1) | ShiftRight(blue & 0xF8, s.blue - 1);
}

// The byte run of the row operations: from row y, offset by x pixels (in
// whole 32-bit words), for rowCount rows, kept inside the frame buffer. The
// rows are bounded to the display; the clip rectangle does not apply.
bool RowRun(const DDCallsDisplay& d, const RowsRecord& rec, uint32_t** begin, uint32_t** end) {
  const int64_t height = d.height;
  const int64_t first = std::clamp<int64_t>(rec.y, 0, height);
  // The sum is taken in 64 bits, so a large y plus rowCount cannot wrap before it is clamped.
  const int64_t last = std::clamp<int64_t>(int64_t(rec.y) + rec.rowCount, 0, height);
  // Rounds down to a word boundary, so an odd x starts one pixel early: x = 5 is byte 10, which
  // becomes byte 8, pixel 4.
  const int64_t offset = (std::clamp<int64_t>(rec.x, 0, d.width) * 2) & ~int64_t(3);
  const int64_t start = first * d.pitch + offset;
  // The run is one unbroken stretch of memory. It includes the rest of each row up to the pitch
  // and ends at the same offset in the row after the last, or at the end of the buffer if that
  // comes first.
  const int64_t stop = std::min(last * d.pitch + offset, height * d.pitch);
  // Also catches a zero or negative rowCount and rows wholly off the display, so callers get a run
  // of at least one byte.
  if (stop <= start) return false;
  *begin = reinterpret_cast<uint32_t*>(d.frameBuffer + start);
  *end = reinterpret_cast<uint32_t*>(d.frameBuffer + stop);
  return true;
}

}  // namespace

void ResetFogRamp() {
  std::fill(std::begin(FogRampEntries), std::end(FogRampEntries), 0u);
  // Must be reset together with the entries: SetFogColour returns early when the colour matches,
  // and would otherwise leave a cleared ramp in place for the old colour.
  FogRampColour = 0;
}

void FillSpan(Renderer& r, void* arguments) {
  const auto& a = *static_cast<FillSpanArguments*>(arguments);
  const DDCallsDisplay& d = *r.display;
  // Written through the address as it stands; nothing while there is none.
  if (!d.frameBuffer) return;
  // Widened to 64 bits so that x + length below cannot overflow. With a clip of 10 to 20, x = 5
  // and length 20 become x = 10 and length 15, then 10 pixels.
  int64_t x = a.x, length = a.length;
  if (length < 0 || a.y < r.clip.top || a.y >= r.clip.bottom) return;
  if (x < r.clip.left) {
    length -= r.clip.left - x;
    x = r.clip.left;
    if (length < 0) return;
  }
  if (x + length >= r.clip.right) {
    length = r.clip.right - x;
    // Negative when the run starts right of the clip rectangle. A length of zero may go on, as
    // fill_n then writes nothing.
    if (length < 0) return;
  }
  std::fill_n(PixelAddress(d, x, a.y), length, static_cast<uint16_t>(a.colour));
}

void SetFogColour(Renderer& r, void* arguments) {
  const uint32_t colour = static_cast<FogColourArguments*>(arguments)->colour;
  // Only the colour is compared, not the channel shifts, so a change of pixel format needs
  // ResetFogRamp first.
  if (colour == FogRampColour) return;
  const PixelChannelShifts& s = r.display->shifts;
  const Channels c = Extract(colour, s);
  for (int k = 0; k < 16; ++k) {
    // Entry k is k/15 of the colour, cut to the top four bits of each channel. Red 0xF8 at k = 8
    // gives 248 * 8 / 15 = 132, which the mask turns into 0x80.
    FogRamp[k] = ShiftLeft(static_cast<uint32_t>((c.red * k) / 15) & 0xF0, s.red + 1) |
                 ShiftLeft(static_cast<uint32_t>((c.green * k) / 15) & 0xF0, s.green + 1) |
                 ShiftRight(static_cast<uint32_t>((c.blue * k) / 15) & 0xF0, s.blue - 1);
  }
  // The end entries are repeated, so an index one step outside 0 to 15 still finds the nearest
  // end's colour.
  FogRamp[-1] = FogRamp[0];
  FogRamp[16] = FogRamp[15];
  FogRampColour = colour;
}

void BlendRows(Renderer& r, void* arguments) {
  const DDCallsDisplay& d = *r.display;
  if (!d.frameBuffer) return;
  const auto& rec = *static_cast<RowsRecord*>(arguments);
  uint32_t *begin, *end;
  if (!RowRun(d, rec, &begin, &end)) return;
  const PixelChannelShifts& s = d.shifts;
  // Every channel's lowest bit cleared, so halving moves nothing across.
  const uint32_t low = ~(ShiftRight(0x80, s.blue - 2) | 1 | ShiftLeft(0x80, s.green + 2)) & 0xFFFF;
  // The colour is halved once, and the bits that fell from one channel into the top of the next
  // are masked off. For 5-6-5 the mask is 0xFBEF, so 0xFFFF becomes 0x7BEF.
  const uint32_t half = (rec.colour >> 1) & ~(ShiftRight(0x80, s.blue - 1) | ShiftLeft(0x80, s.green + 1)) & 0xFFFF;
  // Both masks are doubled to handle two pixels per word. Bit 0 of each pixel is cleared in low,
  // so the upper pixel's shift leaves nothing in the lower one, and two halves cannot carry out of
  // a channel.
  const uint32_t low2 = low | (low << 16), half2 = half | (half << 16);
  // Stops only when the pointers meet, so the run must be a whole number of words; RowRun rounds
  // the offset for this, and the pitch must be a multiple of four.
  for (uint32_t* p = end; p != begin;) {
    --p;
    *p = ((*p & low2) >> 1) + half2;
  }
}

void SetClipRect(Renderer& r, void* arguments) {
  const auto& a = *static_cast<ClipRect*>(arguments);
  // Checked before r.clip is written, so a reversed rectangle leaves the old one in force. Equal
  // edges are accepted as an empty rectangle.
  if (a.right < a.left || a.bottom < a.top) Status_Throw(&BadClipRectStatus);
  const int16_t width = static_cast<int16_t>(r.display->width), height = static_cast<int16_t>(r.display->height);
  // A rectangle that lies wholly off the display is kept as an empty one.
  ClipRect c;
  c.left = std::clamp<int16_t>(a.left, 0, width);
  c.top = std::clamp<int16_t>(a.top, 0, height);
  // Never less than left, so that the result is not reversed: on a display 640 wide, 700 to 800
  // becomes 640 to 640.
  c.right = std::max(std::min(a.right, width), c.left);
  c.bottom = std::max(std::min(a.bottom, height), c.top);
  r.clip = c;
}

void BlitImage(Renderer& r, void* arguments) {
  DDCalls_Lock(r.display);
  const DDCallsDisplay& d = *r.display;
  const auto& rec = *static_cast<BlitImageRecord*>(arguments);
  if (!d.frameBuffer || !rec.pixels) return;
  const ClipRect& c = r.clip;
  // There is no partial clipping: an image that crosses any edge of the clip rectangle is not
  // drawn at all. The sums are made in 32 bits so they cannot wrap.
  if (rec.x < c.left || rec.y < c.top || int32_t(rec.x) + rec.width > c.right || int32_t(rec.y) + rec.height > c.bottom)
    return;
  const bool transparent = rec.flags & kBlitTransparent;
  const uint32_t* source = rec.pixels;
  for (int32_t row = 0; row < rec.height; ++row) {
    uint16_t* out = PixelAddress(d, rec.x, rec.y + row);
    for (int32_t column = 0; column < rec.width; ++column, ++source) {
      // The test covers the whole 32-bit source word, although only its low 16 bits are stored.
      // The loop still moves source on, since the image is packed without row gaps.
      if (transparent && *source == 0) continue;
      out[column] = static_cast<uint16_t>(*source);
    }
  }
}

void DrawSprite(Renderer& r, void* arguments) {
  DDCalls_Lock(r.display);
  const DDCallsDisplay& d = *r.display;
  const auto& rec = *static_cast<SpriteRecord*>(arguments);
  if (!d.frameBuffer || !rec.graphic) return;
  const GraphicRecord graphic{rec.graphic};
  const uint8_t index = graphic.TextureIndex(rec.flags & 1);
  if (index == kNoTexture) return;
  const TextureEntry t = graphic.Entry(index);
  const int32_t x = rec.x, y = rec.y, w = t.width, h = t.height;
  const ClipRect& c = r.clip;
  if (w == 0 || h == 0 || x + w <= c.left || y + h <= c.top || x >= c.right || y >= c.bottom) return;
  // The visible part as texture columns c0 to c1 and rows r0 to r1, ends excluded. A sprite 16
  // wide at x = -3 with clip left 0 draws columns 3 to 15.
  const int32_t c0 = x < c.left ? c.left - x : 0, c1 = x + w >= c.right ? c.right - x : w;
  const int32_t r0 = y < c.top ? c.top - y : 0, r1 = y + h >= c.bottom ? c.bottom - y : h;

  // Texels must lie inside the texture memory, and an 8-bit texture needs
  // its palette; a texture that has neither is not drawn.
  const bool wide = t.flags & kTexture16Bit;
  // The last row counts only its used width, not a full kTextureRowBytes, so a texture ending
  // right at the end of the memory still passes.
  const uint8_t* texels = TextureMemory.At(t.texels, uint64_t(h - 1) * kTextureRowBytes + uint64_t(w) * (wide ? 2 : 1));
  if (!texels) return;
  const uint8_t* palette = nullptr;
  if (!wide) {
    palette = graphic.Palette(t);
    if (!palette) return;
    // A step of 64 bytes is 32 palette entries of two bytes each.
    if (t.flags & kTexturePaletteOffset) palette += size_t(t.paletteOffset) * 64;
  }

  const bool keyed = t.flags & kTextureColourKey;
  const bool translucent = t.flags & kTextureTranslucent;
  const PixelChannelShifts& s = d.shifts;
  const uint32_t halving = ~(ShiftRight(0x80, s.blue - 1) | ShiftLeft(0x80, s.green + 1)) & 0xFFFF;
  // Whole-channel masks, for the saturating sum of translucent texels: a
  // texture that keeps to half intensity never needs it, but one that does
  // not must not spill into the next channel.
  const uint32_t top5[3] = {ShiftRight(0xF8, s.blue - 1), ShiftLeft(0xF8, s.green + 1), ShiftLeft(0xF8, s.red + 1)};
  uint32_t full[3];
  uint32_t below = 0;
  // Each mask grows downward over bits no lower channel owns, so the order blue, green, red
  // matters. For 5-6-5 the green mask 0x7C0 gains 0x20 and becomes 0x7E0, while red stays 0xF800.
  for (int k = 0; k < 3; ++k) {
    const uint32_t lowest = top5[k] & (0u - top5[k]);
    full[k] = top5[k] | ((lowest - 1) & ~below);
    below |= full[k] | ((lowest - 1));
  }

  for (int32_t row = r0; row < r1; ++row) {
    const uint8_t* line = texels + size_t(row) * kTextureRowBytes;
    uint16_t* out = PixelAddress(d, x, y + row);
    for (int32_t column = c0; column < c1; ++column) {
      uint32_t texel;
      if (wide) {
        texel = uint32_t(line[column * 2]) | uint32_t(line[column * 2 + 1]) << 8;
      } else {
        texel = line[column];
      }
      // Tests the raw texel before any palette lookup: index 0 for 8-bit textures, colour 0 for
      // 16-bit ones.
      if (keyed && texel == 0) continue;
      const uint32_t colour = wide ? texel : uint32_t(palette[texel * 2]) | uint32_t(palette[texel * 2 + 1]) << 8;
      if (!translucent) {
        out[column] = static_cast<uint16_t>(colour);
        continue;
      }
      const uint32_t halfDest = (uint32_t(out[column]) >> 1) & halving;
      uint32_t sum = 0;
      // The destination is halved but the texel is added whole, each channel in place and capped
      // at its mask. For green, 0x3E0 + 0x7E0 = 0xBC0 is cut to 0x7E0.
      for (int k = 0; k < 3; ++k) sum |= std::min((halfDest & full[k]) + (colour & full[k]), full[k]);
      out[column] = static_cast<uint16_t>(sum);
    }
  }
}

void DrawLine(Renderer& r, void* arguments) {
  DDCalls_Lock(r.display);
  const auto& rec = *static_cast<LineRecord*>(arguments);
  const LineVertex& v0 = rec.vertex[0];
  const LineVertex& v1 = rec.vertex[1];
  // Handled first because dy is a divisor below. A single point also ends here, with a length of
  // 1.
  if (v0.y == v1.y) {
    r.FillSpan(std::min(v0.x, v1.x), v0.y, std::abs(int32_t(v1.x) - v0.x) + 1, rec.colour);
    return;
  }
  const LineVertex& a = v0.y < v1.y ? v0 : v1;
  const LineVertex& b = v0.y < v1.y ? v1 : v0;
  const int64_t dy = int64_t(b.y) - a.y;
  // Columns per row in 16.16, with a above b so that dy is positive and rows run downward.
  const int64_t slope = ((int64_t(b.x) - a.x) * 65536) / dy;
  int64_t x = int64_t(a.x) * 65536;
  if (slope >= -0x10000 && slope <= 0x10000) {
    for (int32_t row = a.y; row < b.y; ++row, x += slope) r.FillSpan(int32_t(x >> 16), row, 1, rec.colour);
    // The last pixel is placed from b itself, so the truncated slope cannot shift the end of the
    // line.
    r.FillSpan(b.x, b.y, 1, rec.colour);
  } else if (slope > 0x10000) {
    // Each run stops where the next row's begins. From (0,0) to (10,4) the slope is 2.5, giving
    // runs of 2, 3, 2 and 3 pixels at columns 0, 2, 5 and 7.
    for (int32_t row = a.y; row < b.y; ++row, x += slope)
      r.FillSpan(int32_t(x >> 16), row, int32_t(((x + slope) >> 16) - (x >> 16)), rec.colour);
    // Covers what is left up to and including b.x, taking up any rounding of the slope.
    r.FillSpan(int32_t(x >> 16), b.y, int32_t(b.x - (x >> 16) + 1), rec.colour);
  } else {
    // Going left, a run reaches from the new x up to but not including the old one, so the first
    // pixel needs its own call. From (10,0) to (0,4), row 1 covers columns 7 to 9.
    r.FillSpan(a.x, a.y, 1, rec.colour);
    for (int32_t row = a.y + 1; row <= b.y; ++row, x += slope)
      r.FillSpan(int32_t((x + slope) >> 16), row, int32_t((x >> 16) - ((x + slope) >> 16)), rec.colour);
  }
}

void DrawLineFog(Renderer& r, void* arguments) {
  DDCalls_Lock(r.display);
  const DDCallsDisplay& d = *r.display;
  if (!d.frameBuffer) return;
  const auto& rec = *static_cast<LineRecord*>(arguments);
  const PixelChannelShifts& s = d.shifts;
  const int64_t x0 = rec.vertex[0].x, y0 = rec.vertex[0].y;
  const int64_t dx = int64_t(rec.vertex[1].x) - x0, dy = int64_t(rec.vertex[1].y) - y0;
  // One step per pixel along the longer axis; the loop makes n + 1 points, so both ends are drawn.
  const int64_t n = std::max(std::abs(dx), std::abs(dy));
  // Stretches 0 to 255 onto 0 to 256, so that 255 gives exactly the fog colour: 128 becomes 129
  // and 255 becomes 256.
  const int64_t a0 = rec.fogAmount[0] + (rec.fogAmount[0] >> 7);
  const int64_t a1 = rec.fogAmount[1] + (rec.fogAmount[1] >> 7);
  const Channels c = Extract(rec.colour, s), f = Extract(rec.fogColour, s);
  const int64_t cv[3] = {c.red, c.green, c.blue}, fv[3] = {f.red, f.green, f.blue};
  int64_t value[3], step[3];
  for (int k = 0; k < 3; ++k) {
    // The channel at this end in 16.16. A channel of 128 fading to 0 with amount 129 gives 16256 *
    // 256, which is 63 after the shift by 16.
    const int64_t start = ((fv[k] - cv[k]) * a0 + cv[k] * 256) * 256;
    const int64_t end = ((fv[k] - cv[k]) * a1 + cv[k] * 256) * 256;
    value[k] = start;
    step[k] = n ? (end - start) / n : 0;
  }
  const int64_t xStep = n ? dx * 65536 / n : 0, yStep = n ? dy * 65536 / n : 0;
  int64_t x = x0 * 65536, y = y0 * 65536;
  for (int64_t i = 0; i <= n; ++i) {
    const int64_t px = x >> 16, py = y >> 16;
    // Points are tested singly instead of cutting the line, so the position and colour steps stay
    // in phase wherever it enters the rectangle.
    if (InsideClip(r.clip, px, py)) {
      *PixelAddress(d, px, py) =
          static_cast<uint16_t>(Pack(uint32_t(value[0] >> 16), uint32_t(value[1] >> 16), uint32_t(value[2] >> 16), s));
    }
    x += xStep;
    y += yStep;
    for (int k = 0; k < 3; ++k) value[k] += step[k];
  }
}

void ClearRows(Renderer& r, void* arguments) {
  DDCalls_Lock(r.display);
  const DDCallsDisplay& d = *r.display;
  if (!d.frameBuffer) return;
  const auto& rec = *static_cast<RowsRecord*>(arguments);
  uint32_t *begin, *end;
  if (!RowRun(d, rec, &begin, &end)) return;
  // The colour fills both halves, so each word stores two equal pixels.
  std::fill(begin, end, uint32_t(rec.colour) | uint32_t(rec.colour) << 16);
}

}  // namespace software
