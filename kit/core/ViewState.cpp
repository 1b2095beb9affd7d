#include "kit/core/ViewState.h"

#include <algorithm>

namespace {

// At start the three matrices are the identity and everything else is 0.
constexpr ViewState InitialViewState() {
  ViewState view{};
  view.camera.matrix = IdentityMatrix;
  view.object.matrix = IdentityMatrix;
  view.objectView.matrix = IdentityMatrix;
  return view;
}

// A world difference wrapped by the view's shift. The shift goes through
// unsigned arithmetic; 0 (and anything that is no shift of a 32-bit word)
// leaves the difference as it is.
int32_t WrappedDifference(int32_t a, int32_t b, uint8_t shift) {
  uint32_t d = static_cast<uint32_t>(a) - static_cast<uint32_t>(b);
  if (shift == 0 || shift >= 32) return static_cast<int32_t>(d);
  return static_cast<int32_t>(d << shift) >> shift;
}

void DeriveObjectViewPosition(ViewState& view) {
  uint8_t shift = view.wrapShift;
  FloatVector d{static_cast<float>(WrappedDifference(view.object.position.x, view.camera.position.x, shift)),
                static_cast<float>(WrappedDifference(view.object.position.y, view.camera.position.y, shift)),
                static_cast<float>(WrappedDifference(view.object.position.z, view.camera.position.z, shift))};
  const Matrix& camera = view.camera.matrix;
  view.objectView.position = {Float_RoundToInt(camera.DotRow0(d)), Float_RoundToInt(camera.DotRow1(d)),
                              Float_RoundToInt(camera.DotRow2(d))};
}

// 2-D cross product (a - o) x (b - o); screen points are 16-bit, so the
// products need more than 32 bits.
int64_t Cross(ScreenPoint o, ScreenPoint a, ScreenPoint b) {
  int64_t ax = int64_t{a.x} - o.x, ay = int64_t{a.y} - o.y;
  int64_t bx = int64_t{b.x} - o.x, by = int64_t{b.y} - o.y;
  return ax * by - ay * bx;
}

uint8_t Saturate(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

int32_t View_WrappedDifference(int32_t a, int32_t b) { return WrappedDifference(a, b, CurrentViewState.wrapShift); }

uint8_t View_ProjectToScreen(ScreenPoint& out, int32_t vx, int32_t vy, int32_t depth) {
  if (depth <= 0) return kClipNotProjected;
  const ViewState& v = CurrentViewState;
  // Worked in 64 bits: a point just in front of the camera can land far
  // outside 32 bits before it is halved back.
  constexpr double kLimit = 4.0e18;
  const double fx = std::clamp(static_cast<double>(v.projectionScaleX) * vx / depth, -kLimit, kLimit);
  const double fy = std::clamp(static_cast<double>(v.projectionScaleY) * vy / depth, -kLimit, kLimit);
  int64_t x = static_cast<int64_t>(fx) + v.centreX;
  int64_t y = v.centreY - static_cast<int64_t>(fy);
  while (std::max(x < 0 ? -x : x, y < 0 ? -y : y) >= 8192) {
    x >>= 1;
    y >>= 1;
  }
  out = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
  uint8_t code = static_cast<uint64_t>(x) < static_cast<uint64_t>(static_cast<uint32_t>(v.clipWidth)) ? kClipInsideX
                 : x >= 0                                                                             ? kClipRight
                                                                                                      : kClipLeft;
  code |= static_cast<uint64_t>(y) < static_cast<uint64_t>(static_cast<uint32_t>(v.clipHeight)) ? kClipInsideY
          : y >= 0                                                                              ? kClipBelow
                                                                                                : kClipAbove;
  return code;
}

constinit ViewState CurrentViewState = InitialViewState();
constinit FloatVector ViewLightDirection{0.0f, 0.0f, 0.0f};

void View_SetFogRange(int32_t start, int32_t end) {
  ViewState& view = CurrentViewState;
  view.fogStart = start;
  view.fogEnd = end;
  // The band can be wider than 31 bits when the ends are far apart.
  int64_t band = int64_t{end} - start;
  view.fogScale = band <= 0 ? 0x1000000 : static_cast<int32_t>(0x1000000 / band);
}

void View_SetObjectPlacement(const Placement& placement) {
  ViewState& view = CurrentViewState;
  view.object = placement;
  Matrix& toView = view.objectView.matrix;
  for (int i = 0; i < 3; ++i) view.camera.matrix.MulVector(toView.row[i], placement.matrix.row[i]);
  // The object's own count is left alone: an object whose count stays
  // above 99 has its view matrix rebuilt on every draw.
  toView.count = placement.matrix.count + 1;
  if (toView.count > Matrix::ReorthonormaliseAfter) toView.Reorthonormalise();
  DeriveObjectViewPosition(view);
}

void View_SetObjectPosition(int32_t x, int32_t y, int32_t z) {
  ViewState& view = CurrentViewState;
  view.object.matrix.row[0] = UnitAxes[UnitAxisPlusX];
  view.object.matrix.row[1] = UnitAxes[UnitAxisPlusY];
  view.object.matrix.row[2] = UnitAxes[UnitAxisPlusZ];
  const Matrix& camera = view.camera.matrix;
  Matrix& toView = view.objectView.matrix;
  // The transpose of the camera matrix; both counts stay as they were.
  toView.row[0] = {camera.row[0].x, camera.row[1].x, camera.row[2].x};
  toView.row[1] = {camera.row[0].y, camera.row[1].y, camera.row[2].y};
  toView.row[2] = {camera.row[0].z, camera.row[1].z, camera.row[2].z};
  view.object.position = {x, y, z};
  DeriveObjectViewPosition(view);
}

void View_SetLight(const FloatVector& direction, const uint8_t colour[4]) {
  ViewState& view = CurrentViewState;
  std::copy(colour, colour + 4, view.lightColour);
  ViewLightDirection = direction;
  for (int k = 0; k < 3; ++k) {
    view.halfLitColour[k] = static_cast<uint8_t>(std::min(255, view.ambientColour[k] + (colour[k] >> 1)));
    view.litColour[k] = static_cast<uint8_t>(std::min(255, view.ambientColour[k] + colour[k]));
  }
}

void View_SetAmbient(int32_t red, int32_t green, int32_t blue) {
  ViewState& view = CurrentViewState;
  view.ambient[0] = red;
  view.ambient[1] = green;
  view.ambient[2] = blue;
  view.ambientColour[0] = Saturate(red);
  view.ambientColour[1] = Saturate(green);
  view.ambientColour[2] = Saturate(blue);
}

void View_LightNormal(uint8_t out[3], int16_t x, int16_t y, int16_t z) {
  const ViewState& view = CurrentViewState;
  IntVector w;
  view.object.matrix.TransposeMulXYZ(w, x, y, z);
  FloatVector world{static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.z)};
  const FloatVector& l = ViewLightDirection;
  int64_t intensity = std::max(0, Float_RoundToInt(world.x * l.x + world.y * l.y + world.z * l.z));
  // The ambient levels are unclamped and may be anything: work in 64 bits.
  int64_t value[3];
  for (int k = 0; k < 3; ++k) value[k] = ((view.lightColour[k] * intensity) >> 12) + view.ambient[k];
  int64_t largest = std::max({value[0], value[1], value[2]});
  if (largest > 255)
    for (int64_t& v : value) v = v * 255 / largest;  // keeps the hue
  for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(std::clamp<int64_t>(value[k], 0, 255));
}

void View_GetAmbientColour(uint8_t out[4]) { std::copy_n(CurrentViewState.ambientColour, 4, out); }
void View_GetHalfLitColour(uint8_t out[4]) { std::copy_n(CurrentViewState.halfLitColour, 4, out); }
void View_GetLitColour(uint8_t out[4]) { std::copy_n(CurrentViewState.litColour, 4, out); }

int32_t View_WindingPositive(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2) { return Cross(p0, p1, p2) > 0 ? 1 : 0; }

int32_t View_IsBetweenDirections(ScreenPoint p0, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3) {
  if (Cross(p0, p1, p2) <= 0) return 0;
  return Cross(p0, p2, p3) > 0 ? 1 : 0;
}
