// Drawing a model: the view record every draw receives, the item to draw,
// the state of one running program, and the interpreter that runs the
// drawing program command by command into the view's draw list.
//
// No program can crash the interpreter, loop forever or write outside its
// slots: range words, vertex, colour and normal indices, operand reads, jump
// targets, nesting and the number of commands are checked, and a program
// that breaks a rule ends its run there.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/core/Module.h"
#include "kit/model/ModelFormat.h"
#include "kit/model/ModelVertices.h"
#include "kit/model/ValueSource.h"

class DrawList;
class ResourceType;

struct RenderView {
  DrawList* drawList;
  Placement camera;  // its position is the eye of the facing test
  ProjectionOps* projection;
  ResourceType* graphicTable;
  ResourceType* colourTable;
  ResourceType* shapeTable;
  uint32_t fogColour;
  uint32_t primitiveFlags;
  // The fog band of the view, handed to the view pipeline by its set-up.
  int32_t fogStart;
  int32_t fogEnd;
  // The projection block the play page fills and the view set-up copies
  // into the view state: scales, clip size and centre.
  int32_t projectionScaleX = 0;
  int32_t projectionScaleY = 0;
  int32_t clipWidth = 0;
  int32_t clipHeight = 0;
  int32_t centreX = 0;
  int32_t centreY = 0;
};

struct ModelDrawItem {
  ValueSource* valueSource;
  Placement placement;
  int16_t shape;
};

// What every context of one draw shares: the budget and the depth of
// nested bodies and sub-models. The budget counts a unit for each command
// and one for each word a command scans and each vertex it places, so that
// no one command's work escapes it.
struct ModelRun {
  uint32_t budget;
  uint32_t depth;
  bool exhausted;
};

inline constexpr uint32_t kModelCommandBudget = 200000;
inline constexpr uint32_t kModelMaxNesting = 16;
inline constexpr int kModelVariables = 22;

struct ModelContext {
  VertexSlot* vertexSlots;
  uint8_t (*colourSlots)[4];
  Placement object;
  // The environment, copied into every sub-model context.
  ProjectionOps* projection;
  DrawList* drawList;
  ValueSource* valueSource;
  ResourceType* graphicTable;
  ResourceType* colourTable;
  ResourceType* shapeTable;
  uint32_t fogColour;
  const RenderView* view;
  uint32_t primitiveFlags;

  uint8_t fogged;
  const uint8_t* sourceVertices;
  const uint8_t* normals;
  // In a sub-model: the vertex operand of the calling command and the end of
  // the caller's program, which bounds reads through it.
  const uint8_t* callerOperands;
  const uint8_t* callerEnd;
  uint16_t variables[kModelVariables];
  ModelContext* parent;
  Matrix local;
  const uint8_t* model;

  // The model's counts and the bounds of its drawing program.
  ModelHeader header;
  uint32_t normalCount;
  const uint8_t* programBegin;
  const uint8_t* programEnd;
  ModelRun* run;
  const struct ModelHandlerTable* table;
};

using ModelHandler = const uint8_t* (*)(ModelContext& context, const uint8_t* operands, uint32_t command);
struct ModelHandlerTable {
  ModelHandler handlers[256];
};

extern const ModelHandlerTable ModelPlainTable;
extern const ModelHandlerTable ModelFogTable;

// The view set-up's share of the view pipeline state: the six projection
// words, and with the fog the view's fog band as well.
void RenderView_PublishProjection(const RenderView& view);
void RenderView_Publish(const RenderView& view);

// Draws the item's Shape record; a missing record or an empty program draws
// nothing.
void Model_DrawGraphic(const RenderView& view, const ModelDrawItem& item);
void Model_Draw(const RenderView& view, const ModelDrawItem& item, const uint8_t* model);
// The body shared by top-level models and sub-models.
void Model_Interpret(ModelContext& context, const uint8_t* model);

// The value of a value word in the context.
uint16_t Model_Value(const ModelContext& context, uint16_t word);
// Whether the bounding sphere of radius r around the current object can
// reach the screen.
bool Model_SphereVisible(int32_t radius);

DECLARE_MODULE(ModelRenderModule);
