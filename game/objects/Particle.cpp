/*
 * Turns a sprite particle into commands on the view's draw list. Each draw projects the particle's
 * position relative to the camera, picks the animation frame from the remaining life, adds the
 * frame's light and queues one textured quad, followed for some templates by a thin mark on the
 * ground. A particle that cannot be shown is only flagged dead here; the pool removes it in its
 * next update.
 */
#include "game/objects/Particle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/base/DrawContext.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

constinit SpriteCommandTap SpriteParticle_Tap = nullptr;

namespace {}  // namespace

// ---------------------------------------------------------------------------
// The sprite particle

SpriteParticle::SpriteParticle(int32_t category, const ShortVector& at, const ShortVector* v, ObjectHandle by,
                               uint32_t given, const SpriteTemplate* t, uint32_t s, uint32_t shadowSize)
    : Particle(category, at, v, by, given), sprite(t), size(s), shadow(shadowSize) {
  // One less than the lifetime, so that the first index does not wrap. With 4 frames, rate 64 and
  // lifetime 1024, life 1023 gives index 3, the first frame, while 1024 would give 4 mod 4 = 0,
  // the last. A lifetime of 0 stays 0.
  if (t) life = static_cast<uint16_t>(std::max<int32_t>(t->lifetime - 1, 0));
}

void SpriteParticle::Draw(RenderView& view) { SpriteParticle_Draw(view, *this, sprite, size, shadow); }
int32_t SpriteParticle::Collide(const ShortVector&) { return 0; }

const SpriteFrame& SpriteParticle::CurrentFrame() const {
  // A template with a count of 0 is treated as one frame, which avoids a modulo by zero.
  const uint32_t count = std::max<uint32_t>(sprite->frameCount, 1);
  const uint32_t index = static_cast<uint32_t>((uint64_t(sprite->frameRate) * life) >> 14) % count;
  return sprite->frames[-static_cast<ptrdiff_t>(index)];
}

int32_t SpriteParticle::CollisionRadius() const {
  if (!sprite) return 0;
  return static_cast<int32_t>((int64_t(sprite->collisionScale) * CurrentFrame().scale * size) >> 17);
}

namespace {

PointProjector SpriteProjector(const RenderView& view) {
  return view.projection && view.projection->objectFogged ? view.projection->objectFogged
                                                          : View_ProjectObjectPointFogged;
}

int32_t FarDistance(const RenderView& view) { return view.fogEnd > 0 ? view.fogEnd : INT32_MAX; }

void ProjectRelative(const RenderView& view, ProjectedPoint& out, int32_t x, int32_t y, int32_t z) {
  const IntVector& eye = view.camera.position;
  // Differences wrap to 16 bits, so a particle across the map's edge counts as near: x 32000 seen
  // from -32000 is 64000, which becomes -1536.
  out = ProjectedPoint{};
  SpriteProjector(view)(out, Wrap16(x - eye.x), Wrap16(y - eye.y), Wrap16(z - eye.z));
}

void AddQuad(DrawList* list, int32_t key, int kind, PrimitiveRecordWriter& quad) {
  // Sizes go in units of 16 bytes, rounded up: 52 bytes take 4 units. The copy below uses the
  // rounded length, so the writer's record must be readable that far.
  void* payload = list->Add(key, Renderer::SlotOperation(kSlotFirstQuad + kind), 0, 0, 0, (quad.Size() + 15) / 16);
  std::memcpy(payload, quad.Record(), (quad.Size() + 15) / 16 * 16);
  if (SpriteParticle_Tap) SpriteParticle_Tap(key, kSlotFirstQuad + kind, static_cast<const uint8_t*>(payload));
}

void DrawGroundMark(RenderView& view, SpriteParticle& p, const SpriteTemplate& t, int32_t halfWidth, int32_t depth,
                    uint32_t size, uint32_t shadow) {
  // Half the mark's width in pixels: a half width of 10 with shadow 256 and size 512 gives 10. The
  // line for along turns it back into world units at this depth, 10 at depth 1024 giving 20 to
  // each side.
  const int32_t s = std::max<int32_t>(static_cast<int32_t>((int64_t(halfWidth) * shadow * 2) / std::max(size, 1u)), 1);
  const int32_t ground = (p.flags & kParticleGroundValid) ? p.groundHeight : Particle_GroundHeight(p);
  const FloatVector& right = view.camera.matrix.row[0];
  const double along = double(int64_t(s) * depth / 512);
  ProjectedPoint a, b;
  ProjectRelative(view, a, p.position.x - int32_t(along * right.x), ground - int32_t(along * right.y),
                  p.position.z - int32_t(along * right.z));
  ProjectRelative(view, b, p.position.x + int32_t(along * right.x), ground + int32_t(along * right.y),
                  p.position.z + int32_t(along * right.z));
  if ((a.zone | b.zone) & kZoneBehind) return;
  uint16_t colour = 0;
  if (const void* record = Resource_Entry(ResourceTable::Colour, 32)) std::memcpy(&colour, record, 2);
  const bool fogged = depth >= view.fogStart;
  const int kind = fogged ? kPrimFlatFog : kPrimFlat;
  const int32_t z = depth + t.depthOffset;
  PrimitiveRecordWriter quad(kind, 4);
  quad.Vertex(0, a.x, a.y, z)
      .Vertex(1, b.x, b.y, z)
      .Vertex(2, b.x, Wrap16(b.y + 1), z)
      .Vertex(3, a.x, Wrap16(a.y + 1), z);
  quad.Flags(kPrimitiveTranslucent).Colour(colour);
  if (fogged) {
    quad.FogColour(view.fogColour);
    // Corners 1 and 2 come from end b, 0 and 3 from end a.
    for (int k = 0; k < 4; ++k) quad.FogAmount(k, k == 1 || k == 2 ? b.fog : a.fog);
  }
  AddQuad(view.drawList, z + 1, kind, quad);
}

}  // namespace

void SpriteParticle_Draw(RenderView& view, SpriteParticle& p, const SpriteTemplate* t, uint32_t size, uint32_t shadow) {
  // Flagged rather than deleted, because ParticlePool::Draw still needs this node to reach the
  // next one.
  if (!t) {
    p.flags |= kParticleDead;
    return;
  }
  ProjectedPoint at;
  ProjectRelative(view, at, p.position.x, p.position.y, p.position.z);
  const int32_t far = FarDistance(view);
  const int64_t w = view.clipWidth ? view.clipWidth : CurrentViewState.clipWidth;
  const int64_t h = view.clipHeight ? view.clipHeight : CurrentViewState.clipHeight;
  // Only a sprite well outside the clip area is given up; one just beyond the edge is merely
  // skipped by the later test and may come back into view.
  if ((at.zone & 0x6D) && ((at.zone & kZoneBehind) || at.depth >= far || std::abs(at.x + w / 2) > 2 * w ||
                           std::abs(at.y + h / 2) > 2 * h)) {
    if (!(p.flags & kParticlePersistent)) p.flags |= kParticleDead;
    return;
  }
  const SpriteFrame& frame = p.CurrentFrame();
  // Done before the remaining tests, so a particle too near to be drawn still casts its light.
  if (frame.lightRadius) {
    const uint8_t colour[3] = {frame.red, frame.green, frame.blue};
    Particle_AddLight(frame.lightRadius, colour, p);
  }
  if (at.depth >= far || at.depth < kNearDepth || !view.drawList) return;
  const uint8_t* graphic = Game_GetGraphic(frame.graphic);
  if (!graphic) return;
  const GraphicRecord record{graphic};
  const uint8_t index = record.TextureIndex(0);
  const TextureEntry entry = record.Entry(index == kNoTexture ? 0 : index);
  const int64_t scaled = int64_t(frame.scale) * size;
  const int64_t divisor = int64_t(at.depth) << 9;
  // The divisor's 512 removes the second scale factor of 256 and halves the width. Width 64, scale
  // and size 256, projection 512 and depth 1024 give 16 pixels to each side.
  int64_t hw = ((int64_t(entry.width) * scaled) >> 8) * CurrentViewState.projectionScaleX / divisor;
  int64_t hh = ((int64_t(entry.height) * scaled) >> 8) * CurrentViewState.projectionScaleY / divisor;
  if (t->flags & kSpriteAtLeastOnePixel) {
    hw = std::max<int64_t>(hw, 1);
    hh = std::max<int64_t>(hh, 1);
  }
  if (hw <= 0 || hh <= 0) return;
  // With the cull below, this limit keeps the corners within about 8192 pixels of the clip area,
  // so Wrap16 does not fold them over.
  hw = std::min<int64_t>(hw, 4096);
  hh = std::min<int64_t>(hh, 4096);
  const int64_t cx = at.x;
  // Unless centred, the sprite stands on its point: the bottom edge lands on at.y.
  const int64_t cy = (t->flags & kSpriteCentred) ? at.y : at.y - hh;
  if (cx + hw < 0 || cx - hw > w || cy + hh < 0 || cy - hh > h) return;
  int64_t left = cx - hw, right = cx + hw, top = cy - hh, bottom = cy + hh;
  if (t->flags & kSpriteMirrorX) std::swap(left, right);
  if (t->flags & kSpriteMirrorY) std::swap(top, bottom);
  const int32_t depth = at.depth + t->depthOffset;
  int32_t key = depth;
  // With a depth buffer, most sprites can be grouped by texture; untextured ones and those with
  // these entry flags keep a key made from depth.
  if (view.drawList->IsZBufferEnabled()) {
    if (index == kNoTexture || (entry.flags & 0x39))
      key = static_cast<int32_t>((static_cast<uint32_t>(depth) >> 1) + 0xC0000000u);
    else
      key = Texture_SortKey(Texture_StableId(frame.graphic, index));
  }
  const bool fogged = at.depth >= view.fogStart;
  const int kind = fogged ? kPrimTexFog : kPrimTex;
  PrimitiveRecordWriter quad(kind, 4);
  quad.Vertex(0, Wrap16(left), Wrap16(top), depth).Vertex(1, Wrap16(right), Wrap16(top), depth);
  quad.Vertex(2, Wrap16(right), Wrap16(bottom), depth).Vertex(3, Wrap16(left), Wrap16(bottom), depth);
  quad.Graphic(graphic);
  if (fogged) {
    quad.FogColour(view.fogColour);
    for (int k = 0; k < 4; ++k) quad.FogAmount(k, at.fog);
  }
  AddQuad(view.drawList, key, kind, quad);
  if (shadow && (t->flags & kSpriteGroundMark)) DrawGroundMark(view, p, *t, int32_t(hw), at.depth, size, shadow);
}
