// The front end's backdrop: the scene of models seen from the flying camera,
// the stars behind it and the images of the frame around the menus.
#pragma once

#include <cstdint>

#include "game/base/GameClock.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/core/Math3D.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

namespace FrontEndScene {

inline constexpr int32_t kUnit = 10;  // the stored tables are in tenths of world units
inline constexpr IntVector Scaled(const IntVector& v) { return {v.x * kUnit, v.y * kUnit, v.z * kUnit}; }

inline constexpr int32_t kFrameCornerLight = 64;
inline constexpr int32_t kFrameShade = 14;
// The position object 0 is always seen from, so it keeps its place on the
// sky while the camera flies.
inline constexpr IntVector kSkyCamera{0, 0, -7000 * kUnit};

// A rotation parameter: a fixed angle (65536 a turn) when positive; -n spins
// by the 50 Hz tick count shifted left by n.
struct SceneObject {
  int16_t graphic;
  int32_t rotation[3];  // about X, Y, Z
  IntVector position;
};
inline constexpr SceneObject kSceneObjects[9] = {
    {744, {0, 32768, 0}, {-1300, 500, 0}},      {749, {6144, -5, 36864}, {0, 0, 4000}},
    {754, {-1, -5, 49152}, {2000, 2000, 8000}}, {756, {61440, -5, 0}, {1600, 2000, 500}},
    {745, {0, 32768, 0}, {750, 500, -50}},      {748, {61440, -5, 33792}, {50, -200, -3000}},
    {747, {0, -5, 1280}, {100, -150, -5500}},   {755, {0, -5, 61440}, {-700, -2000, 0}},
    {757, {0, 0, 0}, {12000, 3500, 3000}},
};

// The scene's models animate by the clock alone.
class SceneValueSource final : public ValueSource {
 public:
  int16_t GetValue(const ModelContext&, uint32_t channel) override {
    return channel == 0 ? static_cast<int16_t>(static_cast<uint16_t>(GameClock.ticks)) : 0;
  }
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t, const uint16_t*) override {
    out = context.object.position;
    return out;
  }
};

// Identity, then the fixed turns about Z, Y and X, then the spins about Z,
// Y and X.
Matrix SceneOrientation(const SceneObject& object, uint32_t ticks);
// Looking from position at lookAt with the kit's up, (1, 0, 0) ahead when
// the two meet.
Matrix CameraMatrix(const IntVector& position, const IntVector& lookAt);
void PlaceCamera(RenderView& view, const IntVector& position, const Matrix& matrix);
// A star's point by the kit's object-point projection rules (the current
// object at the origin).
int32_t FrontEnd_ProjectPoint(ProjectedPoint& out, int32_t x, int32_t y, int32_t z);
uint32_t ColourWord(int32_t id);
void AddQuad(DrawList* list, int32_t key, PrimitiveRecordWriter& quad, int kind);
void DrawStars(DrawList* list, uint32_t clockMs, uint32_t departureMs);

// The size of a Graphic record's first texture, or 0 x 0.
struct ImageSize {
  const uint8_t* graphic;
  int32_t width, height;
};
ImageSize FrameImage(int16_t id);

}  // namespace FrontEndScene
