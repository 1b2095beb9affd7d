// Vertex slots, the scratch arena that holds them, the point projectors with
// their zone flags and fog, and the vertex opcodes that build further
// vertices from others.
#pragma once

#include <cstdint>

#include "kit/core/FixMath.h"
#include "kit/core/Module.h"
#include "kit/core/Status.h"

struct ModelContext;
struct RenderView;
struct ModelDrawItem;

// Zone flags: x and y zones against the clip rectangle; a point nearer than
// depth 64 carries kZoneNear and no zone bits.
inline constexpr uint8_t kZoneLeft = 0x01, kZoneInsideX = 0x02, kZoneRight = 0x04;
inline constexpr uint8_t kZoneAbove = 0x08, kZoneInsideY = 0x10, kZoneBelow = 0x20;
inline constexpr uint8_t kZoneBehind = 0x40, kZoneNearMark = 0x80;
inline constexpr uint8_t kZoneNear = kZoneBehind | kZoneNearMark;
inline constexpr int32_t kNearDepth = 64;

struct ProjectedPoint {
  int16_t x, y;  // screen point; behind the near plane, the view x and y cut to 16 bits
  int32_t depth;
  uint8_t zone;
  uint8_t fog;  // written by the fogged projectors only
};

struct VertexSlot {
  IntVector world;
  ProjectedPoint point;
};
static_assert(sizeof(VertexSlot) == 24);

using PointProjector = int32_t (*)(ProjectedPoint& out, int32_t x, int32_t y, int32_t z);
// The drawing context is handed on for projections that read the object
// being drawn; the kit's own ignore it.
using ShadowProjector = void (*)(const ModelContext& context, IntVector& out, const IntVector& in);

struct ProjectionOps {
  PointProjector objectFogged;
  PointProjector worldFogged;
  PointProjector object;
  PointProjector world;
  ShadowProjector shadowVertical;
  ShadowProjector shadowSlanted;
  void* unused;
  // Chosen by the drawing interpreter for each model; they start as the
  // plain projectors, so code that projects before any model was drawn
  // (collision programs) finds valid entries.
  PointProjector currentObject;
  PointProjector currentWorld;
};

// The kit's record; the game copies it into its own view record.
extern ProjectionOps DefaultProjectionOps;

// 1 where the OR of a primitive's zone flags may reach the screen.
extern const uint8_t ZoneAcceptTable[256];

uint8_t View_ZoneFlags(int32_t sx, int32_t sy);
// Pulls a far off-screen point toward the origin until it fits 13 bits.
void View_HalvePoint(int32_t& sx, int32_t& sy);
uint8_t View_FogAmount(int32_t depth);

int32_t View_ProjectObjectPoint(ProjectedPoint& out, int32_t x, int32_t y, int32_t z);
int32_t View_ProjectObjectPointFogged(ProjectedPoint& out, int32_t x, int32_t y, int32_t z);
int32_t View_ProjectWorldPoint(ProjectedPoint& out, int32_t x, int32_t y, int32_t z);
int32_t View_ProjectWorldPointFogged(ProjectedPoint& out, int32_t x, int32_t y, int32_t z);
void View_ShadowPointVertical(const ModelContext& context, IntVector& out, const IntVector& in);
void View_ShadowPointSlanted(const ModelContext& context, IntVector& out, const IntVector& in);
// a - b per component with the view's wrap shift, as the projectors use it.
IntVector View_WrappedDifference(const IntVector& a, const IntVector& b);

// The scratch arena.
inline constexpr uint32_t kModelScratchBytes = 0xFA000;
inline constexpr StatusCode kModelScratchFull = 0x1800;
extern uint32_t ModelScratchUsed;

// Reserves n vertex slots and m colour slots for the context and returns the
// mark to release to. Raises 0x1800, with nothing handed out, when the arena
// cannot hold them. Must run inside a guarded block: a raise on the way out
// releases the reservation.
uint32_t Model_ReserveScratch(ModelContext& context, uint32_t vertexSlots, uint32_t colourSlots);
void Model_ReleaseScratch(uint32_t mark);

// Batch set-up of the slots from range words. The ranges must have passed
// Model_CheckRanges.
void Model_ProjectRange(ModelContext& context, uint32_t first, uint32_t pairStart, uint32_t end);
void Model_WorldRange(ModelContext& context, uint32_t first, uint32_t pairStart, uint32_t end);
void Model_LightRange(ModelContext& context, uint32_t first, uint32_t pairStart, uint32_t end);

// Runs the model's drawing program for its world positions only: nothing is
// projected, nothing reaches the draw list.
void Model_RunWithoutDrawing(const RenderView& view, const ModelDrawItem& item);

DECLARE_MODULE(ModelPrimsModule);
