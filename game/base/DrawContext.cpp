/*
 * Answers the questions a model asks while it is drawn outside the world, and fetches text,
 * graphics and font records for screen drawing. GetPoint turns an operand into a vertex index and
 * passes it through ModelContext_Point to PointTable_GetPoint, where the bounds test sits. The
 * shade and the variant are globals, so a value set for one draw stays until it is replaced.
 */
#include "game/base/DrawContext.h"

#include <cstring>

#include "game/base/GameClock.h"
#include "kit/core/Resource.h"

uint8_t CurrentShade[4] = {0, 0, 0, 0};
int32_t ModelVariant = 1;

RenderView InsetViewTemplate = {
    nullptr, {{0, 0, 0}, IdentityMatrix}, &DefaultProjectionOps, nullptr, nullptr, nullptr, 0, 0, 0x100000, 0x100000,
};

// Must run before the template is copied, since earlier copies keep their null tables.
void InsetViewTemplate_Complete() {
  InsetViewTemplate.graphicTable = Resource_Table(ResourceTable::Graphic);
  InsetViewTemplate.colourTable = Resource_Table(ResourceTable::Colour);
  InsetViewTemplate.shapeTable = Resource_Table(ResourceTable::Shape);
}

// The item points back at this source, so a copied item would still ask the original.
DefaultValueSource::DefaultValueSource() : item{this, {{0, 0, 0}, IdentityMatrix}, 0} {}

int16_t DefaultValueSource::GetValue(const ModelContext&, uint32_t channel) {
  switch (channel) {
    case 0:
      // The low 16 bits read as signed: the value turns negative at tick 32768, about 11 minutes
      // in, and repeats every 65536 ticks.
      return static_cast<int16_t>(static_cast<uint16_t>(GameClock.ticks));
    case 1:
      return static_cast<int16_t>(ModelVariant);
    case 2:
      return -1;
    case 6:
      return 1;
    default:
      return 0;
  }
}

IntVector& DefaultValueSource::GetPoint(IntVector& out, const ModelContext& context, uint16_t kind,
                                        const uint16_t* operands) {
  uint32_t index;
  switch (kind & 0xFF) {
    case 0:
      // With operand 0x0305, kind 0 picks vertex 3 and kind 5 picks vertex 5.
      index = operands[0] >> 8;
      break;
    case 1:
      index = operands[1] >> 8;
      break;
    case 2:
    case 3:
      index = operands[0];
      break;
    case 5:
      index = operands[0] & 0xFF;
      break;
    default:
      out = {0, 0, 0};
      return out;
  }
  const ShortVector p = ModelContext_Point(context, index);
  out = {p.x, p.y, p.z};
  return out;
}

ShortVector ModelContext_Point(const ModelContext& context, uint32_t index) {
  int16_t p[3];
  const VertexSlot* slots = context.vertexSlots;
  PointTable_GetPoint(p, &slots, index, context.header.vertexSlots);
  return {p[0], p[1], p[2]};
}

void PointTable_GetPoint(int16_t out[3], const VertexSlot* const* slots, uint32_t index, uint32_t count) {
  if (!slots || !*slots || index >= count) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const IntVector& w = (*slots)[index].world;
  // Higher bits are dropped, not clamped: 70000 becomes 4464.
  out[0] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w.x)));
  out[1] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w.y)));
  out[2] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w.z)));
}

void Game_SetCurrentShade(const void* shade) { std::memcpy(CurrentShade, shade, 4); }

const char* Menu_Text(int32_t id) {
  if (id < 0) return nullptr;
  return static_cast<const char*>(Resource_Entry(ResourceTable::Text, id));
}

const uint8_t* Game_GetGraphic(int16_t graphicId) {
  return static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Graphic, graphicId));
}

bool Game_Font0Text(TextRecord* record, const char* text, int32_t x, int32_t y, TextLight colour, bool centred) {
  const void* font = Resource_Entry(ResourceTable::Font, 0);
  if (!font) return false;
  *record = TextRecord{};
  record->font = Font{static_cast<const uint8_t*>(font)};
  record->text = text;
  // Measuring needs the font stored above. At x 320 a width of 101 starts the line at 270, as the
  // half is rounded down.
  record->x = centred ? x - Font_GetTextWidth(text, record->font) / 2 : x;
  record->y = y;
  record->colour = colour;
  record->glyphGraphic = [](uint32_t entry) { return Game_GetGraphic(static_cast<int16_t>(entry)); };
  return true;
}
