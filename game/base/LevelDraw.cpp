/*
 * Fetches text, colours and the font from the resource tables by id and draws lines and lit quads
 * with them. Missing records give a fallback value or draw nothing, so callers need no checks of
 * their own. The two Overlay formatters replace a placeholder by hand, so a format taken from a
 * text record is never interpreted by printf.
 */
#include "game/base/LevelDraw.h"

#include <cstdio>
#include <cstring>

#include "game/base/ControlBindings.h"
#include "game/base/DrawContext.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Resource.h"

const char* LevelText(int32_t id) {
  const char* text = static_cast<const char*>(Resource_Entry(ResourceTable::Text, id));
  return text ? text : "";
}

TextLight LevelShadeLight(int32_t id, int32_t scale) {
  // The grey stays when there is no record. A scale of 128 halves it to 64; scales above 256 can
  // push a channel past 255, where it wraps.
  uint8_t bytes[4] = {128, 128, 128, 0};
  if (const void* record = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(bytes, record, 4);
  auto s = [&](uint8_t c) { return static_cast<uint8_t>(c * scale / 256); };
  return {s(bytes[0]), s(bytes[1]), s(bytes[2]), 0};
}

uint32_t LevelShadeColour(int32_t id) {
  const TextLight l = LevelShadeLight(id);
  return uint32_t(l.red) | uint32_t(l.green) << 8 | uint32_t(l.blue) << 16;
}

uint32_t LevelColour(int32_t id) {
  uint32_t colour = 0;
  // Two bytes are copied into the low half of a zeroed word, leaving the upper half 0.
  if (const void* record = Resource_Entry(ResourceTable::Colour, id)) std::memcpy(&colour, record, 2);
  return colour;
}

int32_t LevelTextWidth(const char* text) {
  const void* font = Resource_Entry(ResourceTable::Font, 0);
  return font ? Font_GetTextWidth(text, Font{static_cast<const uint8_t*>(font)}) : 0;
}

void LevelDrawText(Renderer& renderer, const char* text, int32_t x, int32_t y, TextLight colour, bool centred) {
  TextRecord record;
  if (text && Game_Font0Text(&record, text, x, y, colour, centred)) Font_DrawText(renderer, &record);
}

void ScreenQuad_Set(ScreenQuad* quad, int32_t left, int32_t top, int32_t right, int32_t bottom, TextLight light) {
  // Corners run clockwise from the top left, the order the textured quad expects.
  const int32_t xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
  for (int k = 0; k < 4; ++k) {
    quad->x[k] = static_cast<int16_t>(xs[k]);
    quad->y[k] = static_cast<int16_t>(ys[k]);
    quad->depth[k] = 64;
  }
  quad->light = light;
}

void Renderer_CallQuadStretchedLit(Renderer& renderer, const ScreenQuad& quad, const uint8_t* graphic, bool queue) {
  if (!graphic) return;
  PrimitiveRecordWriter record(kPrimTexLit, 4);
  for (int k = 0; k < 4; ++k) record.Vertex(k, quad.x[k], quad.y[k], static_cast<int32_t>(quad.depth[k]));
  record.Graphic(graphic).Light(0, quad.light.red, quad.light.green, quad.light.blue);
  if (!queue) {
    record.Draw(renderer);
    return;
  }
  // The local record is gone when this function returns, so a queued quad needs its own copy in
  // the draw list. Space there is counted in units of 16 bytes, rounded up: 40 bytes take 3 units.
  const uint32_t units = (record.Size() + 15) / 16;
  void* payload = renderer.Add(0, Renderer::SlotOperation(kSlotFirstQuad + kPrimTexLit), 0, 0, 0, units);
  std::memcpy(payload, record.Record(), units * 16);
}

void Overlay_FormatOne(char* out, uint32_t size, const char* format, const char* argument) {
  if (size == 0) return;
  uint32_t n = 0;
  bool used = false;
  const auto put = [&](char c) {
    // Characters beyond the buffer are dropped, keeping one byte for the end: "Key %s!" with "F1"
    // needs 8 bytes.
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = format ? format : ""; *p; ++p) {
    if (!used && p[0] == '%' && p[1] == 's') {
      for (const char* a = argument ? argument : ""; *a; ++a) put(*a);
      used = true;
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = 0;
}

const char* LevelResetPrompt() {
  static char line[160];
  const ButtonBindingEntry* binding = Controls_GetBinding(kResetAction);
  // Without a binding, key 0 is named.
  Overlay_FormatOne(line, sizeof line, LevelText(137), KeyName(binding ? binding->required[0][0] : 0));
  return line;
}

void Overlay_FormatNumber(char* out, uint32_t size, const char* format, int32_t value) {
  if (size == 0) return;
  // Sixteen bytes hold the longest value, -2147483648, with its sign and end.
  char number[16];
  std::snprintf(number, sizeof number, "%d", value);
  uint32_t n = 0;
  bool used = false;
  const auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = format ? format : ""; *p; ++p) {
    // Tested before "%d", so "%%d" comes out as the characters "%d", while "%d%%" with 50 gives
    // "50%".
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (!used && p[0] == '%' && p[1] == 'd') {
      for (const char* a = number; *a; ++a) put(*a);
      used = true;
      ++p;
    } else {
      put(*p);
    }
  }
  out[n] = 0;
}
