/*
 * Works out the front end's backdrop: model orientations, the camera's flight and matrix, and a
 * field of one-pixel stars. No star is stored: DrawStars derives each position from the star's
 * index, projects it and queues a quad through AddQuad, while FrontEnd_StarColour repeats the same
 * number sequence to pick the colour. FrontEnd_StepCamera keeps its state in the caller's position
 * and velocity, so both must be carried from one call to the next.
 */
#include "game/frontend/FrontEndScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/frontend/FrontEnd.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/Resource.h"

namespace FrontEndScene {

constexpr uint32_t kStarCount = 1000 * kUnit;
constexpr int32_t kStarDepth = 0x7FFFFFFF;  // the greatest depth: behind everything
// FrontEnd_StarColour writes the same range as literals, 37 and a modulus of 12, so the two must
// change together: DrawStars indexes its colour table with that result.
constexpr int32_t kFirstStarColour = 37, kLastStarColour = 48;

// Identity, then the fixed turns about Z, Y and X, then the spins about Z,
// Y and X.
Matrix SceneOrientation(const SceneObject& object, uint32_t ticks) {
  Matrix m = IdentityMatrix;
  const int32_t* r = object.rotation;
  if (r[2] > 0) m.RotateZ(r[2]);
  if (r[1] > 0) m.RotateY(r[1]);
  if (r[0] > 0) m.RotateX(r[0]);
  // For n = -5 the ticks are multiplied by 32, so a turn of 65536 takes 2048 ticks, about 41
  // seconds at 50 Hz. The mask wraps at exactly one turn, so the spin does not jump there.
  const auto spin = [ticks](int32_t n) { return static_cast<int32_t>((ticks << (-n & 31)) & 0xFFFF); };
  if (r[2] < 0) m.RotateZ(spin(r[2]));
  if (r[1] < 0) m.RotateY(spin(r[1]));
  if (r[0] < 0) m.RotateX(spin(r[0]));
  return m;
}

// Looking from position at lookAt with the kit's up, (1, 0, 0) ahead when
// the two meet.
Matrix CameraMatrix(const IntVector& position, const IntVector& lookAt) {
  const double x = double(lookAt.x) - position.x, y = double(lookAt.y) - position.y, z = double(lookAt.z) - position.z;
  const double length = std::sqrt(x * x + y * y + z * z);
  FloatVector forward{1.0f, 0.0f, 0.0f};
  if (length > 0) forward = {float(x / length), float(y / length), float(z / length)};
  Matrix m;
  m.SetFromAxes(forward, UnitAxes[UnitAxisPlusY], 0);
  return m;
}

void PlaceCamera(RenderView& view, const IntVector& position, const Matrix& matrix) {
  // Both copies must agree, or code reading CurrentViewState would work from another viewpoint
  // than the view.
  view.camera = {position, matrix};
  CurrentViewState.camera = view.camera;
}

// A star's point by the kit's object-point projection rules (the current
// object at the origin).
int32_t FrontEnd_ProjectPoint(ProjectedPoint& out, int32_t x, int32_t y, int32_t z) {
  return View_ProjectObjectPoint(out, x, y, z);
}

uint32_t ColourWord(int32_t id) {
  uint16_t colour = 0;
  if (const void* record = Resource_Entry(ResourceTable::Colour, id)) std::memcpy(&colour, record, sizeof colour);
  return colour;
}

void AddQuad(DrawList* list, int32_t key, PrimitiveRecordWriter& quad, int kind) {
  // Payloads are counted in 16-byte units, rounded up: 40 bytes take 3 units. The copy moves whole
  // units, so the writer's buffer must be readable to the end of the last one.
  const uint32_t units = (quad.Size() + 15) / 16;
  void* payload = list->Add(key, Renderer::SlotOperation(kSlotFirstQuad + kind), 0, 0, 0, units);
  std::memcpy(payload, quad.Record(), size_t(units) * 16);
}

void DrawStars(DrawList* list, uint32_t clockMs, uint32_t departureMs) {
  uint32_t colours[kLastStarColour - kFirstStarColour + 1];
  for (int32_t n = kFirstStarColour; n <= kLastStarColour; ++n) colours[n - kFirstStarColour] = ColourWord(n);
  for (uint32_t i = 0; i < kStarCount; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, so an index gives the same three words in every
    // frame. The shift by 13 leaves -262144 to 262143; star 0 has r1 = 1299827 and x = 158.
    const uint32_t r1 = i * 1299821u + 1299827u;
    const uint32_t r2 = r1 * 1299821u + 1299827u;
    const uint32_t r3 = r2 * 1299821u + 1299827u;
    // The stored scale and the unit cancel: the shifted words themselves.
    const int32_t x = static_cast<int32_t>(r1) >> 13, y = static_cast<int32_t>(r2) >> 13,
                  z = static_cast<int32_t>(r3) >> 13;
    ProjectedPoint p;
    FrontEnd_ProjectPoint(p, x, y, z);
    // Nearer than the near plane (no zone) or off the screen.
    if (p.zone != (kZoneInsideX | kZoneInsideY)) continue;
    const uint32_t colour = colours[FrontEnd_StarColour(i, clockMs, departureMs) - kFirstStarColour];
    PrimitiveRecordWriter quad(kPrimFlat, 4);
    quad.Colour(colour)
        .Vertex(0, p.x, p.y, kStarDepth)
        .Vertex(1, static_cast<int16_t>(p.x + 1), p.y, kStarDepth)
        .Vertex(2, static_cast<int16_t>(p.x + 1), static_cast<int16_t>(p.y + 1), kStarDepth)
        .Vertex(3, p.x, static_cast<int16_t>(p.y + 1), kStarDepth);
    AddQuad(list, kStarDepth, quad, kPrimFlat);
  }
}

// The size of a Graphic record's first texture, or 0 x 0.
ImageSize FrameImage(int16_t id) {
  const uint8_t* graphic = Game_GetGraphic(id);
  if (!graphic) return {nullptr, 0, 0};
  const GraphicRecord record{graphic};
  const uint8_t index = record.TextureIndex(0);
  if (index == kNoTexture) return {nullptr, 0, 0};
  const TextureEntry entry = record.Entry(index);
  return {graphic, entry.width, entry.height};
}

}  // namespace FrontEndScene

void FrontEnd_StepCamera(IntVector& current, const IntVector& target, IntVector& velocity, int32_t k, uint32_t dt) {
  const int64_t d[3] = {int64_t(target.x) - current.x, int64_t(target.y) - current.y, int64_t(target.z) - current.z};
  const double length = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
  // The wanted speed is k times the whole square root of the distance, so the camera slows as it
  // nears the target. At distance 10000 with k = 10 it is 1000.
  const int64_t speed = static_cast<int64_t>(std::sqrt(std::floor(length))) * k;
  double dir[3] = {1.0, 0.0, 0.0};
  if (length > 0) {
    for (int i = 0; i < 3; ++i) dir[i] = double(d[i]) / length;
  }
  int64_t v[3] = {velocity.x, velocity.y, velocity.z};
  int64_t change[3];
  for (int i = 0; i < 3; ++i) change[i] = static_cast<int64_t>(dir[i] * double(speed)) - v[i];
  const double changeLength =
      std::sqrt(double(change[0]) * change[0] + double(change[1]) * change[1] + double(change[2]) * change[2]);
  // The velocity may change by at most k * k per 2^20 of dt. From rest in the case above, a dt of
  // 2^20 allows 100 of the wanted 1000, and the camera moves 100.
  const double limit = double(int64_t(k) * k) * double(dt) / double(1 << 20);
  if (changeLength > limit && changeLength > 0) {
    // Scaling all three parts by one ratio shortens the change without turning it.
    for (int i = 0; i < 3; ++i) change[i] = static_cast<int64_t>(double(change[i]) * limit / changeLength);
  }
  for (int i = 0; i < 3; ++i) v[i] += change[i];
  velocity = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
  int32_t* c[3] = {&current.x, &current.y, &current.z};
  for (int i = 0; i < 3; ++i) {
    const int64_t step = v[i] * int64_t(dt) / (1 << 20);
    const int64_t remaining = d[i];
    // A step past the target on an axis lands on it instead. An axis still moving away is left to
    // run until its velocity has turned.
    if ((step > 0 && step > remaining && remaining >= 0) || (step < 0 && step < remaining && remaining <= 0)) {
      *c[i] = (i == 0 ? target.x : i == 1 ? target.y : target.z);
    } else {
      *c[i] = static_cast<int32_t>(*c[i] + step);
    }
  }
}

int32_t FrontEnd_StarColour(uint32_t i, uint32_t clockMs, uint32_t departureMs) {
  const uint32_t r1 = i * 1299821u + 1299827u;
  const uint32_t r2 = r1 * 1299821u + 1299827u;
  const uint32_t r3 = r2 * 1299821u + 1299827u;
  (void)r2;
  // |r3| as an unsigned magnitude.
  const int32_t s3 = static_cast<int32_t>(r3);
  // Negating as unsigned also holds for 0x80000000, whose signed negation would overflow.
  const uint32_t magnitude = s3 < 0 ? 0u - r3 : r3;
  int32_t n = 37 + static_cast<int32_t>(magnitude % 12);
  if (clockMs < 2000) {
    // At clock 0 this takes off 20, which puts every star at 37; at 1500 ms it takes off 5, so 48
    // becomes 43. Departure counts down the same way and has every star at 37 after 1100 ms.
    n -= static_cast<int32_t>((2000 - clockMs) / 100);
  } else if (departureMs) {
    n -= static_cast<int32_t>(departureMs / 100);
  }
  return std::max(n, 37);
}
