// The head-up gauges: a round panel with a growing centre, a bar and a
// marker, drawn straight through the renderer's textured quad slots with
// 2-D images of the Graphic table, in screen pixels. Horizontal extents are
// corrected for the display's proportions by the layout size.
#pragma once

#include <cstdint>

class DrawList;
class Renderer;
struct TextRecord;

// A screen quad of the graphic, its corners in texture order (0, 0),
// (w, 0), (w, h), (0, h): unlit (corner value 0x4000), or lit (corner value
// 64) with the colour's four bytes (red first) as its light. A missing
// graphic draws nothing.
struct HudCorner {
  int32_t x, y;
};
void Hud_DrawQuad(Renderer& renderer, int16_t graphicId, bool lit, const HudCorner (&corners)[4], uint32_t colour = 0);
// A frame of four copies of one graphic around (cx, cy), half sizes hw and
// hh: each copy fills a quarter, a quarter turn further than the last, its
// texel (0, 0) on the outer corner and the centre its last corner. The
// corners carry the value corner (the unlit 0x4000 by default).
void Hud_DrawQuarterFrame(Renderer& renderer, int16_t graphicId, int32_t cx, int32_t cy, int32_t hw, int32_t hh,
                          int32_t corner = 0x4000);

// A round panel of half height size around (x, y); value (1/32768 units)
// above 0 grows a centre of graphic 683 in the colour.
void Hud_DrawPanel(Renderer& renderer, int16_t x, int16_t y, int16_t size, int32_t value, uint32_t colour);
// A bar of length L and thickness t on the bottom edge y, over a shadow one
// pixel right and down. With g 0 it runs right from x, colour 1 up to x + f
// and colour 2 beyond; otherwise it rises from y, colour 1 for g and
// colour 2 for the rest.
void Hud_DrawBar(Renderer& renderer, int16_t x, int16_t y, int16_t f, int16_t L, int16_t g, int16_t t, uint32_t colour1,
                 uint32_t colour2);
// A chevron marker at (x, y): a bar above and two slanted strokes; sizes
// a and b (b 0: 7 wide and a high, at least 7).
void Hud_DrawMarker(Renderer& renderer, int16_t x, int16_t y, uint32_t colour, int16_t a, int16_t b);

// The text one pixel right and down in Shade 7's colour, then in place in
// Shade 0's: the head-up display's lettering. The record's pen ends after
// the second string.
void Hud_DrawShadowText(Renderer& renderer, TextRecord* record);
// A draw command's operation that hands its payload, a text record, to the
// text drawing (slot 3) of the renderer owning the list.
void Hud_CallFourthSlot(DrawList* list, void* payload);
