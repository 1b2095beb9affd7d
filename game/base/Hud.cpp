/*
 * Draws gauges and shadowed text straight to the renderer, in screen pixels. The panel, bar and
 * marker work out rectangles or slanted strokes in integers and pass them to Hud_DrawQuad,
 * directly or through Rect; it fills a primitive record on the stack and draws it. Nothing is kept
 * between calls, so call order is painting order and later quads cover earlier ones. LayoutWidth
 * and LayoutHeight are read on each call to correct the proportions.
 */
#include "game/base/Hud.h"

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/LevelDraw.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/font/Font.h"

namespace {

constexpr int16_t kPanelSmall = 684;
constexpr int16_t kPanelLarge = 678;
constexpr int16_t kPanelCentre = 683;
constexpr int16_t kBarShadow = 233;
constexpr int16_t kBar = 554;
constexpr int16_t kMarkerStroke = 555;

// Corner values of the unlit and the lit textured screen quads.
constexpr int32_t kUnlitCorner = 0x4000;
constexpr int32_t kLitCorner = 64;

using Corner = HudCorner;

// Keeps the low 16 bits, so a coordinate beyond the int16 range wraps round instead of stopping at
// the edge: 40000 becomes -25536.
int16_t Cut16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

}  // namespace

void Hud_DrawQuad(Renderer& r, int16_t graphicId, bool lit, const HudCorner (&c)[4], uint32_t colour) {
  const uint8_t* graphic = Game_GetGraphic(graphicId);
  if (!graphic) return;
  PrimitiveRecordWriter quad(lit ? kPrimTexLit : kPrimTex, 4);
  for (int k = 0; k < 4; ++k) quad.Vertex(k, Cut16(c[k].x), Cut16(c[k].y), lit ? kLitCorner : kUnlitCorner);
  quad.Graphic(graphic);
  if (lit) quad.Light(0, uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24));
  quad.Draw(r);
}

void Hud_DrawQuarterFrame(Renderer& r, int16_t graphicId, int32_t cx, int32_t cy, int32_t hw, int32_t hh,
                          int32_t corner) {
  const uint8_t* graphic = Game_GetGraphic(graphicId);
  if (!graphic) return;
  const int32_t quarters[4][4][2] = {
      {{cx - hw, cy}, {cx - hw, cy - hh}, {cx, cy - hh}, {cx, cy}},
      {{cx, cy - hh}, {cx + hw, cy - hh}, {cx + hw, cy}, {cx, cy}},
      {{cx + hw, cy}, {cx + hw, cy + hh}, {cx, cy + hh}, {cx, cy}},
      {{cx, cy + hh}, {cx - hw, cy + hh}, {cx - hw, cy}, {cx, cy}},
  };
  // Each quarter is a record of its own, and the corner lists start one place further round each
  // time, which turns the image without any texture coordinates being given.
  for (const auto& quad : quarters) {
    PrimitiveRecordWriter record(kPrimTex, 4);
    for (int k = 0; k < 4; ++k) record.Vertex(k, Cut16(quad[k][0]), Cut16(quad[k][1]), corner);
    record.Graphic(graphic).Draw(r);
  }
}

namespace {

void Rect(Renderer& r, int16_t graphicId, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  const Corner c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  Hud_DrawQuad(r, graphicId, true, c, colour);
}

// v × num / den; a layout size of 0 leaves the extent uncorrected.
int32_t Scale(int32_t v, int32_t num, int32_t den) {
  if (num == 0 || den == 0) return v;
  return static_cast<int32_t>(int64_t(v) * num / den);
}

}  // namespace

void Hud_DrawPanel(Renderer& renderer, int16_t x, int16_t y, int16_t size, int32_t value, uint32_t colour) {
  const int32_t h = Scale(size, LayoutWidth, LayoutHeight);
  // Below 40 a single image covers 7/8 of the extents; from 40 on, four mirrored quarters cover
  // the full size. With a layout of 512 by 256, size 32 gives h 64 and half extents of 56 by 28.
  if (size < 40) {
    const int32_t hx = 7 * h / 8, hy = 7 * size / 8;
    const Corner c[4] = {{x - hx, y - hy}, {x + hx, y - hy}, {x + hx, y + hy}, {x - hx, y + hy}};
    Hud_DrawQuad(renderer, kPanelSmall, false, c);
  } else {
    // The image is the top-left quarter; the others are its mirror images,
    // each with the image's origin at the box's outer corner.
    for (int q = 0; q < 4; ++q) {
      // Bit 0 of q picks the right side and bit 1 the lower one; the corner order stays the same,
      // so the image mirrors itself as cx and cy change sides.
      const int32_t cx = (q & 1) ? x + h : x - h;
      const int32_t cy = (q & 2) ? y + size : y - size;
      const Corner c[4] = {{cx, cy}, {x, cy}, {x, y}, {cx, y}};
      Hud_DrawQuad(renderer, kPanelLarge, false, c);
    }
  }
  if (value > 0) {
    // The centre grows to 6/8 of the size at value 32768: size 32 and value 16384 give 24 * 16384
    // >> 15 = 12. The product is taken in 64 bits, and any positive value shows a radius of at
    // least 1.
    int32_t r = static_cast<int32_t>((int64_t(6 * size / 8) * value) >> 15);
    if (r < 1) r = 1;
    const int32_t rx = Scale(r, LayoutWidth, LayoutHeight);
    const Corner c[4] = {{x - rx, y - r}, {x + rx, y - r}, {x + rx, y + r}, {x - rx, y + r}};
    Hud_DrawQuad(renderer, kPanelCentre, true, c, colour);
  }
}

void Hud_DrawBar(Renderer& renderer, int16_t x, int16_t y, int16_t f, int16_t L, int16_t g, int16_t t, uint32_t colour1,
                 uint32_t colour2) {
  // g chooses the direction, so a rising bar needs a g other than 0, and f is then ignored. The
  // shadow goes first because the two parts are painted over it. With x 10, f 30 and L 50, colour1
  // covers 10 to 40 and colour2 covers 40 to 60.
  if (g == 0) {
    Rect(renderer, kBarShadow, x + 1, y - t + 1, x + L + 1, y + 1, colour2);
    Rect(renderer, kBar, x, y - t, x + f, y, colour1);
    Rect(renderer, kBar, x + f, y - t, x + L, y, colour2);
  } else {
    Rect(renderer, kBarShadow, x + 1, y - L + 1, x + t + 1, y + 1, colour2);
    Rect(renderer, kBar, x, y - g, x + t, y, colour1);
    Rect(renderer, kBar, x, y - L, x + t, y - g, colour2);
  }
}

void Hud_DrawMarker(Renderer& renderer, int16_t x, int16_t y, uint32_t colour, int16_t a, int16_t b) {
  int32_t w = a, h = b;
  if (b == 0) {
    w = 7;
    h = a < 7 ? 7 : a;
  }
  // Only the vertical offsets are scaled, by the inverse ratio.
  const int32_t wy = Scale(w, LayoutHeight, LayoutWidth), hy = Scale(h, LayoutHeight, LayoutWidth);
  Rect(renderer, kMarkerStroke, x - w, y - hy, x + w, y - hy + 1, colour);
  // End points of the left stroke relative to (x, y), in ninths of the sizes. With a square
  // layout, w 7 and h 9 give (-11, -2) to (-5, 10), under a bar at -9.
  const int32_t x0 = -(8 * h / 9) - 4 * w / 9, y0 = 4 * hy / 9 - 8 * wy / 9;
  const int32_t x1 = -(8 * h / 9) + 5 * w / 9, y1 = 4 * hy / 9 + 8 * wy / 9;
  const Corner left[4] = {{x + x0, y + y0}, {x + x0 + 1, y + y0}, {x + x1 + 1, y + y1}, {x + x1, y + y1}};
  Hud_DrawQuad(renderer, kMarkerStroke, true, left, colour);
  // The horizontal offsets are mirrored about x, but the stroke's one pixel of width still extends
  // to the right.
  const Corner right[4] = {{x - x0, y + y0}, {x - x0 + 1, y + y0}, {x - x1 + 1, y + y1}, {x - x1, y + y1}};
  Hud_DrawQuad(renderer, kMarkerStroke, true, right, colour);
}

void Hud_DrawShadowText(Renderer& renderer, TextRecord* record) {
  if (!record) return;
  // Drawing moves the record's pen, so the start is saved here and put back before the second
  // pass; otherwise the lettering would begin where the shadow ended.
  const int32_t x = record->x, y = record->y;
  record->colour = LevelShadeLight(7);
  record->x = x + 1;
  record->y = y + 1;
  renderer.DrawText(record);
  record->colour = LevelShadeLight(0);
  record->x = x;
  record->y = y;
  renderer.DrawText(record);
}

void Hud_CallFourthSlot(DrawList* list, void* payload) {
  // The cast holds only for a list that is the base part of a Renderer.
  if (list) static_cast<Renderer*>(list)->CallSlot(kSlotDrawText, payload);
}
