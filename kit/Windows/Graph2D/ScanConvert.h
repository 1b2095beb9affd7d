// The scan converter: one screen-space triangle or quad of the renderer's
// vertex pool becomes horizontal runs of the locked frame buffer. It finds
// the polygon's two sides, clips them against the clip rectangle and hands
// each covered row to the current span row, which owns every interpolant.
#pragma once

#include <cstdint>

class Renderer;

// One polygon vertex. Word 4 is x in 16.16, word 5 the integer row; the
// other seven are interpolants whose meaning the primitive and its span row
// agree on (0 to 2 colour, 3 light level, 6 and 7 texture u and v, 8 fog).
struct ScanVertex {
  int32_t w[9];
};
inline constexpr int kVertexRed = 0;
inline constexpr int kVertexGreen = 1;
inline constexpr int kVertexBlue = 2;
inline constexpr int kVertexLevel = 3;
inline constexpr int kVertexX = 4;
inline constexpr int kVertexY = 5;
inline constexpr int kVertexU = 6;
inline constexpr int kVertexV = 7;
inline constexpr int kVertexFog = 8;

// Side codes of a piece of a side chain against the clip columns.
inline constexpr uint32_t kSideLeft = 1;
inline constexpr uint32_t kSideInside = 2;
inline constexpr uint32_t kSideRight = 4;

struct ScanEdge {
  ScanVertex* from;
  ScanVertex* to;
  uint32_t side;
};

// The state of one side while it is walked down the screen: the carried
// values followed by their steps per row. Word 0 is always the current x.
struct EdgeStepper {
  int32_t w[16];
};

// The operations a span row offers the converter.
using SpanFunction = void (*)(Renderer& renderer, uint8_t* row, EdgeStepper* left, EdgeStepper* right);
using SetupEdgeFunction = void (*)(EdgeStepper* stepper, const ScanVertex* from, const ScanVertex* to);
using ClipEdgeXFunction = void (*)(ScanVertex* out, const ScanVertex* from, const ScanVertex* to, int32_t column);
using ClampVertexXFunction = void (*)(ScanVertex* vertex, const EdgeStepper* other, int32_t column);
using AdvanceEdgeFunction = void (*)(EdgeStepper* stepper, int32_t rows);
using EdgeToVertexFunction = void (*)(ScanVertex* out, const EdgeStepper* stepper);
// Span over `rows` rows from `row` down, `pitch` bytes apart, each from the
// lesser x of the two steppers to the greater.
using SpanRowsFunction = void (*)(Renderer& renderer, uint8_t* row, int32_t pitch, int32_t rows, EdgeStepper* a,
                                  EdgeStepper* b);

struct SpanRow {
  SpanFunction Span;
  SetupEdgeFunction SetupEdge;
  ClipEdgeXFunction ClipEdgeX;
  ClampVertexXFunction ClampVertexX;
  AdvanceEdgeFunction AdvanceEdge;
  EdgeToVertexFunction EdgeToVertex;
  // Span's rows in one call, so that small spans pay no call each; null:
  // the converter calls Span row by row (a row that wraps another's Span).
  SpanRowsFunction Rows = nullptr;
};

inline constexpr uint32_t kVertexPoolSize = 100;
inline constexpr uint32_t kChainLength = 10;

// Draws the polygon V0 .. V(count - 1) of the renderer's vertex pool through
// its current span row into the frame buffer at row 0 / pitch.
void Renderer_ScanConvert(Renderer& renderer, uint32_t count, uint8_t* frameBuffer, int32_t pitch);
// Clips a chain in place against the clip top; returns its new edge count.
uint32_t Renderer_ClipChainTop(Renderer& renderer, ScanEdge* chain, uint32_t count);
// Splits a chain at the clip columns into pieces with side codes; returns
// the piece count.
uint32_t Renderer_SplitChainX(Renderer& renderer, ScanEdge* out, const ScanEdge* chain, uint32_t count);
// Draws a quad whose chain `which` (1: A, 2: B) is not monotone as the two
// triangles (T0, T1, T3) and (T2, T1, T3) of that chain's vertices.
void Renderer_SplitQuad(Renderer& renderer, uint8_t* frameBuffer, int32_t pitch, uint32_t which);
