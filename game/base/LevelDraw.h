// Small drawing helpers the loading screen and the level's screens share:
// Text and Shade records by id, a line of Font record 0 and a stretched,
// lit screen quad.
#pragma once

#include <cstdint>

#include "kit/font/Font.h"

class Renderer;

// The Text record, or "" when it is missing.
const char* LevelText(int32_t id);
// A text with one "%s" as a format: the argument in place of the first
// "%s", every other character as it stands, cut to the buffer and always
// ended (nothing for size 0).
void Overlay_FormatOne(char* out, uint32_t size, const char* format, const char* argument);
// The host's prompt to reset a session's game (Text 137, with a "%s" for
// the key), naming the key the controls page gives the reset; a buffer of
// its own, rewritten by each call.
const char* LevelResetPrompt();
// The same for one "%d" and a number; "%%" stands for "%".
void Overlay_FormatNumber(char* out, uint32_t size, const char* format, int32_t value);
// The Shade record's first three bytes as a text light, each channel scaled
// by scale / 256 (grey 128 when the record is missing).
TextLight LevelShadeLight(int32_t id, int32_t scale = 256);
// The Shade record's first three bytes packed as the head-up gauges take
// their colours (red in the low byte; grey 128 when the record is missing).
uint32_t LevelShadeColour(int32_t id);
// The Colour record's first word, or 0.
uint32_t LevelColour(int32_t id);
// Width of the text in Font record 0 (0 without the font).
int32_t LevelTextWidth(const char* text);
// A line of Font record 0 at (x, y), inline graphics through the game's
// Graphic table; centred on x when asked. Nothing without the font.
void LevelDrawText(Renderer& renderer, const char* text, int32_t x, int32_t y, TextLight colour, bool centred);

// A four-corner screen quad record: corners in order, each with the depth
// word, and the quad's one light.
struct ScreenQuad {
  int16_t x[4];
  int16_t y[4];
  uint32_t depth[4];
  TextLight light;
};
void ScreenQuad_Set(ScreenQuad* quad, int32_t left, int32_t top, int32_t right, int32_t bottom, TextLight light);
// Draws the Graphic record stretched over the quad with its light, through
// the renderer's textured-lit quad slot; queued into the renderer's draw
// list when queue is set (key 0), else drawn at once. Nothing without the
// graphic.
void Renderer_CallQuadStretchedLit(Renderer& renderer, const ScreenQuad& quad, const uint8_t* graphic, bool queue);
