// The view pipeline state: one global record of where the camera is, how
// view space maps to the screen, the fog band, the light colours and the
// object being drawn at the moment.
//
// The record is a plain value: code that borrows the pipeline in the middle
// of a frame copies it aside and back. The light direction lives beside it,
// not in it, so such a copy leaves the direction alone.
//
// Per view: the camera writes its placement and the wrap shift, the view
// set-up copies the six projection words and calls View_SetFogRange, the
// scene calls View_SetLight and View_SetAmbient, and every model draw sets
// the current object with View_SetObjectPlacement or View_SetObjectPosition.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kit/core/Math3D.h"

// A screen point as the primitives hand it over.
struct ScreenPoint {
  int16_t x, y;
};

struct ViewState {
  // World to view is camera matrix x (point - camera position).
  Placement camera;
  // The object being drawn, in world coordinates.
  Placement object;
  // The object in view space: a point p of the object lies at
  // objectView.position + transpose(objectView.matrix) x p.
  Placement objectView;
  // The projection block, written as six words in this order.
  int32_t projectionScaleX;  // screen x = centre x + scale x * view x / depth
  int32_t projectionScaleY;  // screen y = centre y - scale y * view y / depth
  int32_t clipWidth;
  int32_t clipHeight;
  int32_t centreX;
  int32_t centreY;
  int32_t fogScale;  // 0x1000000 / (fog end - fog start)
  int32_t fogStart;
  int32_t fogEnd;
  // Differences of world coordinates are sign-extended from (32 - shift)
  // bits: 16 wraps the world at 65536, 0 does not wrap.
  uint8_t wrapShift;
  // Colours: red, green, blue and a fourth byte carried along.
  uint8_t lightColour[4];
  int32_t ambient[3];  // as passed, unclamped
  uint8_t ambientColour[4];
  uint8_t halfLitColour[4];
  uint8_t litColour[4];
};
static_assert(std::is_trivially_copyable_v<ViewState>);

extern ViewState CurrentViewState;
// Unit vector toward the light, in world coordinates.
extern FloatVector ViewLightDirection;

void View_SetFogRange(int32_t start, int32_t end);
void View_SetObjectPlacement(const Placement& placement);
// The current object at (x, y, z) with the identity orientation.
void View_SetObjectPosition(int32_t x, int32_t y, int32_t z);
// Derives the half-lit and lit colours from the ambient colour held now.
void View_SetLight(const FloatVector& direction, const uint8_t colour[4]);
// Does not refresh the half-lit and lit colours.
void View_SetAmbient(int32_t red, int32_t green, int32_t blue);
// The colour of a surface with this object-space normal (4096 = unit).
void View_LightNormal(uint8_t out[3], int16_t x, int16_t y, int16_t z);
void View_GetAmbientColour(uint8_t out[4]);
void View_GetHalfLitColour(uint8_t out[4]);
void View_GetLitColour(uint8_t out[4]);
// A difference of world coordinates (a - b) wrapped by the current view's
// shift.
int32_t View_WrappedDifference(int32_t a, int32_t b);

// Clip codes of a point projected to the screen: where it lies against the
// current view's clip size, one bit for each axis; both high bits mark a
// point that was not projected.
inline constexpr uint8_t kClipLeft = 0x01, kClipInsideX = 0x02, kClipRight = 0x04;
inline constexpr uint8_t kClipAbove = 0x08, kClipInsideY = 0x10, kClipBelow = 0x20;
inline constexpr uint8_t kClipNotProjected = 0xC0;
// The view-space point (vx, vy) at the depth (at least 64) through the
// current view's projection scales and centre. A far point is halved in
// both coordinates until it lies within 8192 of the screen origin, so that
// it keeps its direction in 16 bits. The clip code of the point; a depth
// of 0 or less projects nothing (kClipNotProjected, out untouched).
uint8_t View_ProjectToScreen(ScreenPoint& out, int32_t vx, int32_t vy, int32_t depth);

// 1 when p0, p1, p2 turn positively on screen, else 0.
int32_t View_WindingPositive(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2);
// 1 when p2 - p0 lies strictly between p1 - p0 and p3 - p0, turning
// positively, else 0.
int32_t View_IsBetweenDirections(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3);
