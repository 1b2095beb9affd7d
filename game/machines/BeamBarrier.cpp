/*
 * Runs a beam strung between two emitters across the ground, which changes the life state of
 * collidable objects that cross below it. The length and pulse count are read as properties first;
 * creation then measures the ground under each half and fixes the height, the slope and the
 * emitters, which the hit test, the lights and the drawing all use. The update advances a clock
 * and tests objects against the beam, and that same clock places the pulses and sets the glow when
 * drawing. Counted signals, or one direct signal, take the barrier away and hand over its item.
 */
#include "game/machines/BeamBarrier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/ItemSet.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Particle.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

namespace {

// Pulses drawn at most: a damaged count draws this many.
constexpr int32_t kMostPulses = 1024;
constexpr int32_t kSampleStep = 64;
constexpr int32_t kBeamHalfWidth = 50;
constexpr uint8_t kOnScreen = kClipInsideX | kClipInsideY;

int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
// The signed difference taken the short way round the 16-bit map, so places on both sides of the
// seam count as near: 32760 and -32760 differ by 65520, which wraps to -16.
int32_t Diff(int16_t a, int16_t b) { return Wrap(a - b); }

// The point s along the row from p (x and z, truncated).
ShortVector Along(const ShortVector& p, const FloatVector& row, int32_t s) {
  return {Wrap(p.x + static_cast<int32_t>(row.x * static_cast<float>(s))),
          Wrap(p.y + static_cast<int32_t>(row.y * static_cast<float>(s))),
          Wrap(p.z + static_cast<int32_t>(row.z * static_cast<float>(s)))};
}

// The beam's half width on screen at a depth.
int32_t HalfWidthAt(int64_t focal, int32_t depth) {
  // A depth below 1 would divide by zero or turn the width negative, so it gets the cap. With a
  // focal of 256, a depth of 512 gives 50 * 256 / 512 + 1 = 26.
  if (depth < 1) return kBeamHalfWidth;
  return static_cast<int32_t>(std::min<int64_t>(kBeamHalfWidth * focal / depth + 1, kBeamHalfWidth));
}

}  // namespace

bool BeamBarrier::SetProperty(uint32_t key, ByteReader& value) {
  switch (key) {
    case 16:
      // Longer than the world is wide means nothing more.
      length = static_cast<int32_t>(std::min<uint32_t>(value.U32(), 32767)) * 2;
      return true;
    case 17:
      // The clamp is done unsigned, before the cast, so a huge value can't become a negative
      // count.
      pulseCount = static_cast<int32_t>(std::min<uint32_t>(value.U32(), kMostPulses));
      return true;
    default:
      // Keys above 17 are refused here without asking the base class.
      return key < 16 && DynamicObject::SetProperty(key, value);
  }
}

void BeamBarrier::OnCreated() {
  halfLength = length / 2;
  scale = static_cast<uint16_t>(halfLength);
  // Later code divides by both values, so a barrier without length or pulses ends here, before its
  // ground is measured or the base class is told of the creation.
  if (length == 0 || pulseCount == 0) {
    Kill();
    return;
  }
  const uint8_t* map = Landscape_CurrentMap();
  const FloatVector& side = matrix.row[0];
  // Samples run from the tips inwards and keep the highest ground of each half, so the beam clears
  // a bump found anywhere along the samples. The centre itself is not sampled.
  for (int32_t s = halfLength; s > 0; s -= kSampleStep) {
    const ShortVector plus = Along(position, side, s), minus = Along(position, side, -s);
    groundPlus = std::max<int32_t>(groundPlus, Landscape_GetHeight(map, plus.x, plus.z));
    groundMinus = std::max<int32_t>(groundMinus, Landscape_GetHeight(map, minus.x, minus.z));
  }
  position.y = Wrap((groundPlus + groundMinus) / 2);
  endA = Along(position, side, length / 6);
  endB = Along(position, side, -(length / 6));
  // The emitters stand on the beam's line, which runs its rise above the
  // line between the two halves' ground.
  const int32_t tilt = (groundPlus - groundMinus) / 6;
  // With ground at 600 and 0 the centre is at 300 and the tilt is 100, so the emitters stand at
  // 400 and 200 plus the rise, just where the beam's line passes.
  endA.y = Wrap(endA.y + tilt + kBeamRise);
  endB.y = Wrap(endB.y + kBeamRise - tilt);
  DynamicObject::OnCreated();
}

// Local x is measured from the object to the barrier, so it is negative on the plus side; hence
// minus ground less plus ground. At -length / 2 the result is the plus ground plus the rise. The
// length must not be 0.
int32_t BeamBarrier::BeamHeightAt(int32_t localX) const {
  return static_cast<int32_t>(int64_t(groundMinus - groundPlus) * localX / length) + position.y + kBeamRise;
}

void BeamBarrier::Update(uint32_t dt) {
  // Advanced before the early return, because the lights and pulses depend on it even when no
  // objects can be tested.
  clock += dt;
  ObjectManager* m = ObjectManager_Current();
  if (!m || halfLength <= 0) return;
  // The cheap height and circle tests come before the matrix product. The squares are 64-bit,
  // since two offsets of 32768 already sum to 2^31.
  const int64_t r = halfLength + 64;
  const int32_t top = std::max(groundPlus, groundMinus) + kBeamRise;
  const FloatVector& across = matrix.row[2];
  for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
    auto* o = static_cast<DynamicObject*>(n->owner);
    if (!o || o == this || o->lifeState != 3) continue;
    if (!(o->flags & kFlagCollidable) || (o->flags & (kFlagFixed | kFlagUnderControl))) continue;
    if (o->position.y >= top) continue;
    const int64_t dx = Diff(position.x, o->position.x), dz = Diff(position.z, o->position.z);
    if (dx * dx + dz * dz >= r * r) continue;
    ShortVector local;
    MulShortVector(local, {Wrap(dx), Wrap(Diff(position.y, o->position.y)), Wrap(dz)});
    if (std::abs(int32_t(local.x)) >= halfLength) continue;
    const float v = static_cast<float>(o->velocity.x) * across.x + static_cast<float>(o->velocity.z) * across.z;
    // A fast crossing is caught by the distance it covers in this step.
    const int64_t margin = ((static_cast<int64_t>(std::fabs(v)) * (dt >> 5)) >> 15) + o->collisionRadius;
    if (std::abs(int32_t(local.z)) >= margin) continue;
    // The beam slopes, so the earlier test against its highest point is not enough: an object at
    // or above the line at its own place passes over.
    if (o->position.y >= BeamHeightAt(local.x)) continue;
    o->SetLifeState(nullptr, handle, 0);
    const int16_t at[3] = {o->position.x, o->position.y, o->position.z};
    ObjectFactory_Create(kBeamBarrierEffectTemplate, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  }
}

// The clock drives a triangle wave that keeps the radius between half the half length and all of
// it, and the colour follows. For a half length of 200 and v = 150, the radius is 50 + 100 = 150,
// green 48 and red 16.
void BeamBarrier::EmitterLight(int32_t& radius, uint32_t& colour) const {
  const int32_t half = std::max(halfLength, 1);
  const int32_t v = static_cast<int32_t>((clock >> 11) % static_cast<uint32_t>(half));
  radius = (v > half / 2 ? half - v : v) + half / 2;
  const int32_t green = radius * 64 / half;
  const int32_t red = green > 32 ? green - 32 : 0;
  colour = static_cast<uint32_t>(red & 0xFF) | static_cast<uint32_t>(green & 0xFF) << 8;
}

void BeamBarrier::DrawPass() {
  if (halfLength <= 0) return;
  int32_t radius = 0;
  uint32_t colour = 0;
  EmitterLight(radius, colour);
  DynamicLight_Add(endA.x, endA.z, radius, colour);
  DynamicLight_Add(endB.x, endB.z, radius, colour);
}

// A pulse's cycle is 5/4 of the length: the first 4/5 cross the ground, the rest return through
// the beam. With length 1000 and 5 pulses the spacing is 250, so at clock 0 four are on the ground
// and the fifth, at u = 1000, starts back from the plus end. The pulse count and length must not
// be 0.
ShortVector BeamBarrier::PulsePoint(int32_t k, bool& onGround) const {
  const int64_t L = length, W = 5 * L / 4;
  const int64_t u = (int64_t(k) * W / pulseCount + (clock >> 11)) % W;
  onGround = u < L;
  if (onGround) {
    ShortVector p = Along(position, matrix.row[0], static_cast<int32_t>(u - halfLength));
    p.y = Landscape_GetHeight(Landscape_CurrentMap(), p.x, p.z);
    return p;
  }
  // Back along the beam four times as fast.
  const int64_t s = 5 * L - 4 * u;
  ShortVector p = Along(position, matrix.row[0], static_cast<int32_t>(s - halfLength));
  p.y = Wrap(static_cast<int32_t>(int64_t(groundPlus - groundMinus) * s / L) + groundMinus + kBeamRise);
  return p;
}

void BeamBarrier::Draw(RenderView& view) {
  if (halfLength <= 0 || pulseCount <= 0) return;
  // A failure while drawing drops the rest of this barrier's quads; its status is released here
  // and goes no further.
  if (Status s = Catch_Try([&] {
        const IntVector& eye = view.camera.position;
        // The object's origin is put at the eye, so points are passed as wrapped offsets from it
        // and a beam over the map's seam stays in one piece.
        View_SetObjectPosition(eye.x, eye.y, eye.z);
        const PointProjector project = view.projection && view.projection->objectFogged ? view.projection->objectFogged
                                                                                        : View_ProjectObjectPointFogged;
        const int64_t focal = view.projectionScaleX ? view.projectionScaleX : CurrentViewState.projectionScaleX;
        auto projectPoint = [&](const ShortVector& p) {
          ProjectedPoint out{};
          project(out, Wrap(int32_t(p.x) - eye.x), Wrap(int32_t(p.y) - eye.y), Wrap(int32_t(p.z) - eye.z));
          return out;
        };
        const ProjectedPoint ends[2] = {projectPoint(endA), projectPoint(endB)};
        const int32_t endWidth[2] = {HalfWidthAt(focal, ends[0].depth), HalfWidthAt(focal, ends[1].depth)};
        const uint8_t* graphic = Game_GetGraphic(kBeamBarrierGraphic);
        const bool zBuffer = view.drawList && view.drawList->IsZBufferEnabled();
        int32_t textureKey = 0;
        bool depthSorted = true;
        if (graphic) {
          const GraphicRecord record{graphic};
          const uint8_t textureIndex = record.TextureIndex(0);
          depthSorted = textureIndex == kNoTexture || (record.Entry(textureIndex).flags & 0x39);
          if (zBuffer && !depthSorted)
            textureKey = Texture_SortKey(Texture_StableId(kBeamBarrierGraphic, textureIndex));
        }
        for (int32_t k = 0; k < pulseCount; ++k) {
          bool onGround = false;
          const ShortVector p = PulsePoint(k, onGround);
          // Spawned before the depth test, so ground pulses behind the eye or without a graphic
          // still make particles, on each draw.
          if (onGround) Particle_SpawnBouncing(0, p, {0, 0, 0}, 0, false);
          const ProjectedPoint at = projectPoint(p);
          if (at.depth <= kNearDepth || !graphic || !view.drawList) continue;
          const int32_t pulseWidth = HalfWidthAt(focal, at.depth);
          for (int e = 0; e < 2; ++e) {
            const ProjectedPoint& end = ends[e];
            if (end.depth <= kNearDepth) continue;
            // One end inside the screen in both x and y is enough to keep the quad.
            if ((end.zone & kOnScreen) != kOnScreen && (at.zone & kOnScreen) != kOnScreen) continue;
            const int64_t lx = int64_t(at.x) - end.x, ly = int64_t(at.y) - end.y;
            const int64_t apart = FixMath_Sqrt64(static_cast<uint64_t>(lx * lx + ly * ly));
            // The division below needs a distance, and points this close give no usable direction.
            if (apart <= 1) continue;
            // The screen perpendicular of the end-to-pulse line.
            const int64_t px = -ly, py = lx;
            // Dividing by the distance scales the perpendicular to the half width: a line of (30,
            // 40) is 50 long, so a width of 10 gives (-8, 6).
            const int32_t ex = static_cast<int32_t>(px * endWidth[e] / apart),
                          ey = static_cast<int32_t>(py * endWidth[e] / apart);
            const int32_t qx = static_cast<int32_t>(px * pulseWidth / apart),
                          qy = static_cast<int32_t>(py * pulseWidth / apart);
            const bool fogged = end.fog != 0 || at.fog != 0;
            const int primitive = fogged ? kPrimTexLitFog : kPrimTexLit;
            PrimitiveRecordWriter quad(primitive, 4);
            // The corners go round the quad, end, pulse, pulse, end, so its edges don't cross; the
            // fog amounts below follow the same order.
            quad.Vertex(0, Wrap(end.x - ex), Wrap(end.y - ey), end.depth)
                .Vertex(1, Wrap(at.x - qx), Wrap(at.y - qy), at.depth)
                .Vertex(2, Wrap(at.x + qx), Wrap(at.y + qy), at.depth)
                .Vertex(3, Wrap(end.x + ex), Wrap(end.y + ey), end.depth);
            quad.Graphic(graphic);
            const uint8_t* lit = CurrentViewState.litColour;
            quad.Light(0, lit[0], lit[1], lit[2]);
            if (fogged) {
              quad.FogColour(view.fogColour);
              quad.FogAmount(0, end.fog).FogAmount(1, at.fog).FogAmount(2, at.fog).FogAmount(3, end.fog);
            }
            const int32_t depth = static_cast<int32_t>((int64_t(end.depth) + at.depth) / 2);
            // With the z-buffer on, depth-sorted quads get keys from 0xC0000000 up, still in depth
            // order because half a depth stays below 0x40000000; the others share their texture's
            // key.
            const int32_t sortKey = !zBuffer ? depth
                                    : depthSorted
                                        ? static_cast<int32_t>((static_cast<uint32_t>(depth) >> 1) + 0xC0000000u)
                                        : textureKey;
            // The list counts payload in 16-byte units, so the size is rounded up: 68 bytes take 5
            // units.
            const uint32_t units = (quad.Size() + 15) / 16;
            void* payload =
                view.drawList->Add(sortKey, Renderer::SlotOperation(kSlotFirstQuad + primitive), 0, 0, 0, units);
            std::memcpy(payload, quad.Record(), units * 16);
          }
        }
      })) {
    Status_Release(s);
  }
}

// The flag is set first, so repeated signals can't give the item twice. Without a player the item
// is skipped, but the barrier still goes.
void BeamBarrier::Remove() {
  if (removed) return;
  removed = 1;
  // The item is the player's to hold (the key a field opens to), announced
  // once: a mere introduction would leave it unheld.
  if (itemId)
    if (ObjectPlayer* p = Player_Hooks.first ? Player_Hooks.first() : nullptr) p->GiveItem(itemId, 1);
  Kill();
}

// Each 7 must be matched by an 8 before the barrier goes: from a count of 2, the first 8 leaves 1
// and the second removes it. A 21 ignores the count.
int32_t BeamBarrier::HandleSignal(DynamicObject*, uint32_t, int32_t code, intptr_t) {
  switch (code) {
    case 7:
      ++signalCount;
      break;
    case 8:
      if (--signalCount < 1) Remove();
      break;
    case 21:
      Remove();
      break;
    default:
      break;
  }
  return 0;
}
