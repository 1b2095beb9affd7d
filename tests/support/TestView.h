// The view pipeline as the model tests and fuzz targets set it: a camera at
// the origin with the identity matrix (so view space is world space),
// projection scale 256 and a clip area of width x height centred on the
// screen. The fog range is left to the caller.
#pragma once

#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/core/ViewState.h"

namespace testsupport {

inline void SetTestView(int32_t width = 320, int32_t height = 240) {
  ViewState& v = CurrentViewState;
  v = ViewState{};
  v.camera.matrix = IdentityMatrix;
  v.projectionScaleX = v.projectionScaleY = 256;
  v.clipWidth = width;
  v.clipHeight = height;
  v.centreX = width / 2;
  v.centreY = height / 2;
}

}  // namespace testsupport
