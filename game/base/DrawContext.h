// The game's drawing context: the default value source of models drawn
// outside the world, the point table shared by the objects' value sources,
// the current shade, the model variant and the template of inset views.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/font/Font.h"
#include "kit/model/ModelRender.h"

// Answers from global state: channel 0 the game clock's ticks, 1 the model
// variant, 2 -1, 6 1, any other 0.
class DefaultValueSource : public ValueSource {
 public:
  // The item at position (0, 0, 0), the identity orientation (count 0) and
  // Shape record 0; the caller fills them before drawing.
  DefaultValueSource();
  DefaultValueSource(const DefaultValueSource&) = delete;
  DefaultValueSource& operator=(const DefaultValueSource&) = delete;

  int16_t GetValue(const ModelContext& context, uint32_t channel) override;
  // By the kind's low byte: kinds 0 and 1 name the vertex by the high byte
  // of operand 0 or 1, 2 and 3 by operand 0, 5 by the low byte of operand 0;
  // other kinds, and vertices beyond the model's slots, give (0, 0, 0).
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;

  ModelDrawItem item;
};

// The low 16 bits of a vertex slot's world x, y and z. An index at or beyond
// count gives (0, 0, 0).
void PointTable_GetPoint(int16_t out[3], const VertexSlot* const* slots, uint32_t index, uint32_t count);

// The drawn model's vertex `index` as PointTable_GetPoint gives it: what the
// value sources answer for a point named by an operand.
ShortVector ModelContext_Point(const ModelContext& context, uint32_t index);

// The Shade record last set.
extern uint8_t CurrentShade[4];
void Game_SetCurrentShade(const void* shade);

// Channel 1 of the default value source; the vehicle and front-end drawing
// set it to 1 to 5.
extern int32_t ModelVariant;

// Text record id, or null when there is none.
const char* Menu_Text(int32_t id);

// The Graphic record of the id, or null when the id is negative, beyond the
// table or not resident.
const uint8_t* Game_GetGraphic(int16_t graphicId);

// A line of Font record 0 at (x, y) in the colour, its inline graphics
// through the game's Graphic table, centred on x when asked; the rest of the
// record cleared. False, and the record untouched, without the font.
bool Game_Font0Text(TextRecord* record, const char* text, int32_t x, int32_t y, TextLight colour, bool centred = false);

// The view that inset 3D views are copied from: the identity camera, the
// kit's projection operations and a fog band that starts beyond reach. The
// input bindings' set-up gives it the resource tables.
extern RenderView InsetViewTemplate;
// Gives the template the record tables of the registry; the input bindings
// call it when they open.
void InsetViewTemplate_Complete();
