/*
 * Keeps ribbons of points that follow moving objects and shrink away behind them. An owner creates
 * a trail, keeps its handle and feeds it through AddPoint, which moves or adds the head and then
 * runs Update. Update measures the ribbon, sets the shrink speed and cuts the tail; Draw turns
 * what is left into quads. Handles come from a slot table kept here, and a trail gives its slot
 * back when it dies or is destroyed.
 */
#include "game/effects/Trail.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/base/DrawContext.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectManager.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

namespace {

// Trail handles: slot in bits 16-25 and a sequence in bits 0-15 (never 0),
// under an owner field no player table uses, so that the object table
// resolves none of them and no table handle names a trail here.
constexpr uint32_t kTrailHandleTag = 0xFC000000u;
constexpr uint32_t kTrailSlots = 1024;

// The sequence outlives the trail: a freed slot keeps its number until it is reused, when the next
// number makes the older handle fail in SlotOf.
struct TrailSlot {
  Trail* trail = nullptr;
  uint16_t sequence = 0;
};
std::vector<TrailSlot> Slots;
std::vector<uint32_t> FreeSlots;

ObjectHandle AllocHandle(Trail* trail) {
  uint32_t slot;
  if (!FreeSlots.empty()) {
    slot = FreeSlots.back();
    FreeSlots.pop_back();
  } else {
    if (Slots.size() >= kTrailSlots) return NoObjectHandle;
    slot = static_cast<uint32_t>(Slots.size());
    Slots.emplace_back();
  }
  TrailSlot& s = Slots[slot];
  // Skips 0 on wrapping, since SlotOf refuses a zero sequence. The first trail in slot 3 gets
  // 0xFC030001.
  s.sequence = static_cast<uint16_t>(s.sequence == 0xFFFF ? 1 : s.sequence + 1);
  s.trail = trail;
  return kTrailHandleTag | slot << 16 | s.sequence;
}

TrailSlot* SlotOf(ObjectHandle handle) {
  if ((handle & kTrailHandleTag) != kTrailHandleTag || (handle & 0xFFFF) == 0) return nullptr;
  const uint32_t slot = (handle >> 16) & 0x3FF;
  if (slot >= Slots.size() || Slots[slot].sequence != (handle & 0xFFFF)) return nullptr;
  return &Slots[slot];
}

void FreeHandle(ObjectHandle handle) {
  if (TrailSlot* s = SlotOf(handle)) {
    s->trail = nullptr;
    FreeSlots.push_back(static_cast<uint32_t>(s - Slots.data()));
  }
}

// The distance of two world points, the world wrapping at 65536.
uint32_t Distance(const ShortVector& a, const ShortVector& b) {
  // Wrapping each difference takes the short way round: x 32000 and -32000 are 1536 apart, not
  // 64000.
  const int64_t x = Wrap16(int32_t(a.x) - b.x), y = Wrap16(int32_t(a.y) - b.y), z = Wrap16(int32_t(a.z) - b.z);
  return static_cast<uint32_t>(FixMath_Sqrt64(static_cast<uint64_t>(x * x + y * y + z * z)));
}

uint16_t SegmentLength(uint32_t d) { return static_cast<uint16_t>(std::min<uint32_t>(d, 0xFFFF)); }

}  // namespace

Trail::Trail() {
  handle = AllocHandle(this);
  // A trail neither collides nor is anyone's target: only its owner knows it.
  flags &= ~(kFlagCollidable | kFlagLiveTarget | kFlagPresent);
}

Trail::~Trail() { FreeHandle(handle); }

void Trail::Die() {
  // Its handle goes at once: an owner that looks again finds no trail.
  FreeHandle(handle);
  // The destructor frees the handle too; left set, it would put the slot into FreeSlots twice and
  // two trails could share it.
  handle = NoObjectHandle;
  Kill();
}

// Two points from the start: the first is fixed, the second is the head that AddPoint moves.
// position is the spot from which AddPoint measures.
void Trail::StartAt(const ShortVector& p) {
  points.clear();
  points.push_back({p, 0});
  points.push_back({p, 0});
  position = p;
}

void Trail::Detach() { owner = NoObjectHandle; }

void Trail::AddPoint(uint32_t dt, const ShortVector& p) {
  if (handle == NoObjectHandle) return;  // dying: nothing more to draw
  if (ObjectManager* m = ObjectManager_Current()) m->MarkUpdated(this);
  // The Update at the end of this call uses up one, so the first update without a point brings it
  // to 0 and the second starts the fade.
  fresh = 2;
  try {
    if (points.empty()) StartAt(p);
    uint32_t d = Distance(position, p);
    if (d <= 200) {
      points.back().position = p;
    } else {
      if (d > 750 && kind == 0) {
        // A jump: the old ribbon stays where it was and fades by itself.
        if (Trail* rest = Trail_Create(NoObjectHandle)) {
          rest->points = std::move(points);
          rest->kind = kind;
          rest->shrinkSpeed = shrinkSpeed;
          rest->minimumSpeed = minimumSpeed;
          rest->position = position;
        }
        // Also needed when no second trail could be made: the old ribbon is then dropped, and the
        // single point at p lets the lines below start afresh.
        points.clear();
        points.push_back({p, 0});
      }
      // The last head becomes the fixed point before p is added. With position at 0, the head at
      // 150 and p at 260, the point at 150 stays and the new segment is 110 long.
      position = points.back().position;
      points.push_back({p, 0});
      // The new head's segment runs to the point just fixed.
      d = Distance(position, p);
    }
    points.back().length = SegmentLength(d);
  } catch (const std::bad_alloc&) {
    // Nothing added: the trail keeps the points it had.
  }
  Update(dt);
}

void Trail::Update(uint32_t dt) {
  if (points.size() < 2) {
    scale = 0;
    if (!GameObject_FromHandle(owner)) Die();
    return;
  }
  uint32_t sum = 0, radius = 8;
  for (const TrailPoint& point : points) {
    sum += point.length;
    radius = std::max(radius, Distance(point.position, position));
  }
  total = sum;
  // One branch per update: first the countdown, then the switch to target 0, and after that the
  // end, once total is under 400.
  if (fresh > 0) {
    --fresh;
  } else if (targetLength != 0) {
    // The owner has stopped feeding it.
    targetLength = 0;
    minimumSpeed = std::max<uint16_t>(minimumSpeed, 200);
  } else if (total / 2 < 200) {
    Die();
    return;
  }
  // The shifts by 5 and 15 together divide by 2^20. With dt 16384 step is 512; a total of 5500
  // against a target of 3500 raises the speed from 250 to 281, and keep becomes 5496.
  const int64_t step = dt >> 5;
  const int64_t speed = int64_t(shrinkSpeed) + ((int64_t(total) - targetLength) * step >> 15);
  // The lower bound wins: an abandoned trail always shrinks.
  shrinkSpeed = static_cast<uint32_t>(std::max<int64_t>(std::min<int64_t>(speed, total), minimumSpeed));
  scale = static_cast<uint16_t>(std::min<uint32_t>(radius + 16, 0xFFFF));
  const int64_t keep = std::max<int64_t>(int64_t(total) - ((step * shrinkSpeed) >> 15), 0);
  // From the head back, the segment in which keep is reached is cut there.
  int64_t kept = 0;
  for (size_t i = points.size() - 1; i > 0; --i) {
    TrailPoint& newer = points[i];
    if (kept + newer.length < keep) {
      kept += newer.length;
      continue;
    }
    // Not negative, as kept is either 0 or still below keep. A division by length happens just
    // where length exceeds remain, so it is not 0. With a head segment of 200, an older one of 100
    // and keep 250, remain is 50 and the oldest point moves halfway in.
    const int64_t remain = keep - kept;
    TrailPoint& older = points[i - 1];
    if (remain < newer.length) {
      const auto along = [&](int16_t from, int16_t to) {
        return Wrap16(from + int64_t(Wrap16(int32_t(to) - from)) * remain / newer.length);
      };
      older.position = {along(newer.position.x, older.position.x), along(newer.position.y, older.position.y),
                        along(newer.position.z, older.position.z)};
      newer.length = static_cast<uint16_t>(remain);
    }
    points.erase(points.begin(), points.begin() + static_cast<ptrdiff_t>(i - 1));
    // The oldest point has no older neighbour; a length left here would count cut ribbon in the
    // next Update's sum.
    points.front().length = 0;
    total = static_cast<uint32_t>(keep);
    return;
  }
  if (!GameObject_FromHandle(owner)) Die();
}

void Trail::Draw(RenderView& view) {
  if (points.size() < 2 || total == 0 || !view.drawList) return;
  const int16_t graphicId = kind == 0 ? kTrailGraphic : kind == 1 ? kStrikeTrailGraphic : kOtherTrailGraphic;
  const uint8_t* graphic = Game_GetGraphic(graphicId);
  if (!graphic) return;
  const GraphicRecord record{graphic};
  const uint8_t textureIndex = record.TextureIndex(0);
  const IntVector& eye = view.camera.position;
  // Puts the object origin at the eye, so that each point is projected as its wrapped offset from
  // the camera.
  View_SetObjectPosition(eye.x, eye.y, eye.z);
  const PointProjector project =
      view.projection && view.projection->objectFogged ? view.projection->objectFogged : View_ProjectObjectPointFogged;
  const int64_t focal = view.projectionScaleX ? view.projectionScaleX : CurrentViewState.projectionScaleX;
  const int64_t T = total;
  int32_t key = 0;
  const bool zBuffer = view.drawList->IsZBufferEnabled();
  const bool depthSorted =
      textureIndex == kNoTexture || (record.Entry(textureIndex == kNoTexture ? 0 : textureIndex).flags & 0x39);
  if (zBuffer && !depthSorted) key = Texture_SortKey(Texture_StableId(graphicId, textureIndex));

  ProjectedPoint previous{};
  int32_t previousOffset[2] = {0, 0};
  uint8_t previousShade = 128;
  int64_t s = points.back().length;
  for (size_t n = points.size(); n-- > 0;) {
    const TrailPoint& point = points[n];
    ProjectedPoint at{};
    project(at, Wrap16(int32_t(point.position.x) - eye.x), Wrap16(int32_t(point.position.y) - eye.y),
            Wrap16(int32_t(point.position.z) - eye.z));
    if (n == points.size() - 1) {
      previous = at;
      continue;
    }
    s += points[n + 1].length;
    const auto shade = static_cast<uint8_t>(std::max<int64_t>(128 - s * 130 / T, 0));
    const int64_t f = s < T ? (T - s) * 128 / T + 1 : 1;
    // Half the width on screen, at most 200; a depth of 0 or less takes 200 and avoids the
    // division.
    const int64_t w = at.depth > 0 ? std::min<int64_t>(focal * f / at.depth + 1, 200) : 200;
    // The segment's direction turned by a right angle: a step of (3, 4) gives (-4, 3), and with w
    // 10 the offset (-8, 6).
    int64_t ox = int64_t(previous.y) - at.y, oy = int64_t(at.x) - previous.x;
    const int64_t length = FixMath_Sqrt64(static_cast<uint64_t>(ox * ox + oy * oy));
    if (length > 0) {
      ox = ox * w / length;
      oy = oy * w / length;
    }
    if (previous.depth > kNearDepth && at.depth > kNearDepth) {
      const bool fogged = previous.fog != 0 || at.fog != 0;
      const int primitive = fogged ? kPrimTexGouraudFog : kPrimTexGouraud;
      PrimitiveRecordWriter quad(primitive, 4);
      // Corners 0 and 3 reuse the newer point's offset and shade, so neighbouring quads meet along
      // one edge. At the head that offset is zero and the ribbon starts in a point.
      quad.Vertex(0, Wrap16(previous.x - previousOffset[0]), Wrap16(previous.y - previousOffset[1]), previous.depth)
          .Vertex(1, Wrap16(at.x - ox), Wrap16(at.y - oy), at.depth)
          .Vertex(2, Wrap16(at.x + ox), Wrap16(at.y + oy), at.depth)
          .Vertex(3, Wrap16(previous.x + previousOffset[0]), Wrap16(previous.y + previousOffset[1]), previous.depth);
      quad.Graphic(graphic);
      for (int c = 0; c < 4; ++c) {
        const uint8_t v = c == 0 || c == 3 ? previousShade : shade;
        quad.Light(c, v, v, v);
      }
      if (fogged) {
        quad.FogColour(view.fogColour);
        for (int c = 0; c < 4; ++c) quad.FogAmount(c, c == 0 || c == 3 ? previous.fog : at.fog);
      }
      const int32_t depth = static_cast<int32_t>((int64_t(previous.depth) + at.depth) / 2);
      // Without a z-buffer the mean depth orders the quads. With one, depth-sorted textures get
      // half the depth added to 0xC0000000, which is negative as a signed key, and the others use
      // one key per texture.
      const int32_t sortKey = !zBuffer      ? depth
                              : depthSorted ? static_cast<int32_t>((static_cast<uint32_t>(depth) >> 1) + 0xC0000000u)
                                            : key;
      // Whole 16-byte units, rounded up: 100 bytes take 7, and the copy then reads 112, so the
      // record's buffer has to hold that much.
      const uint32_t units = (quad.Size() + 15) / 16;
      void* payload = view.drawList->Add(sortKey, Renderer::SlotOperation(kSlotFirstQuad + primitive), 0, 0, 0, units);
      std::memcpy(payload, quad.Record(), units * 16);
    }
    // Carried over even when the quad was left out at the near depth, so the next segment starts
    // from the right point.
    previous = at;
    previousOffset[0] = static_cast<int32_t>(ox);
    previousOffset[1] = static_cast<int32_t>(oy);
    previousShade = shade;
  }
}

Trail* Trail_Create(ObjectHandle owner) {
  Trail* trail = nullptr;
  try {
    trail = new Trail;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Deleting also gives the slot back, through the destructor.
  if (trail->handle == NoObjectHandle || !ObjectFactory_InitObject(trail, kTrailTemplate, nullptr, kCreateLocal)) {
    delete trail;
    return nullptr;
  }
  trail->owner = owner;
  return trail;
}

Trail* Trail_FromHandle(ObjectHandle handle) {
  const TrailSlot* s = SlotOf(handle);
  return s ? s->trail : nullptr;
}
