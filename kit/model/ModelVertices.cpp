/*
 * Turns a model's packed vertices and normals into world positions, screen points and lit colours,
 * held in slots taken stack-wise from one static arena, and runs the vertex commands that derive
 * further slots. A projector moves a point into view space through the object's or the camera's
 * placement, then shares one final step for the depth divide, zone flags and optional fog.
 * Projectors read the current view state, so it must be set up first. Batch functions need
 * reserved slots and ranges that passed the range check; commands check their slot operands
 * themselves and return the next operand address, or null to refuse.
 */
#include "kit/model/ModelVertices.h"

#include <algorithm>
#include <cstring>

#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Memory.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelInternal.h"

DEFINE_MODULE(ModelPrimsModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {FileModule_Open, FileModule_Close}, {CatchModule_Open, CatchModule_Close})

ProjectionOps DefaultProjectionOps = {
    View_ProjectObjectPointFogged,
    View_ProjectWorldPointFogged,
    View_ProjectObjectPoint,
    View_ProjectWorldPoint,
    View_ShadowPointVertical,
    View_ShadowPointSlanted,
    nullptr,
    View_ProjectObjectPoint,
    View_ProjectWorldPoint,
};

namespace {

// f is the OR of the zone flags of a primitive's points. A point behind the near plane rejects it;
// otherwise both axes need a point inside or points on either side. So 0x2D (left, right, above,
// below) passes and 0x11 (left, inside y) fails. Passing does not prove visibility: 0x11 and 0x0A
// give 0x1B, which passes even if the edge misses the screen corner.
constexpr bool ZoneAccepted(uint32_t f) {
  if (f & kZoneBehind) return false;
  const bool x = (f & kZoneInsideX) || ((f & kZoneLeft) && (f & kZoneRight));
  const bool y = (f & kZoneInsideY) || ((f & kZoneAbove) && (f & kZoneBelow));
  return x && y;
}

// The array sits in a struct because a constexpr function cannot return a bare array.
struct ZoneTable {
  uint8_t entries[256];
};
constexpr ZoneTable MakeZoneTable() {
  ZoneTable t{};
  for (uint32_t f = 0; f < 256; ++f) t.entries[f] = ZoneAccepted(f) ? 1 : 0;
  return t;
}
constexpr ZoneTable kZoneTable = MakeZoneTable();

// Keeps the low 32 bits, so a sum past the range wraps round instead of being undefined signed
// overflow: 2147483648 becomes -2147483648.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int32_t RoundToInt(double v) { return Float_RoundToInt(v); }

// The screen half of a projection: near points keep their view x and y;
// others are divided by depth about the centre, halved while far off-screen,
// given their zone flags and, when fogged, their fog amount.
int32_t FinishProjection(ProjectedPoint& out, int32_t vx, int32_t vy, int32_t vz, bool fogged) {
  // Leaving here keeps zero and negative depths out of the divisions below. The fog byte is not
  // written on this path, even for a fogged projection.
  if (vz < kNearDepth) {
    out.x = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(vx)));
    out.y = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(vy)));
    out.depth = vz;
    out.zone = kZoneNear;
    return vz;
  }
  const ViewState& view = CurrentViewState;
  // With centre 320, scale 400, view x 100 and depth 200, the screen x is 320 + 200 = 520. The y
  // term is subtracted because view y points up and screen y points down.
  int32_t sx = Wrap32(int64_t(view.centreX) + RoundToInt(double(view.projectionScaleX) * vx / vz));
  int32_t sy = Wrap32(int64_t(view.centreY) - RoundToInt(double(view.projectionScaleY) * vy / vz));
  // Halving must come before the casts: it brings both coordinates into -8192..8191, so the 16-bit
  // fields lose nothing. The zone flags are taken from the halved point as well.
  View_HalvePoint(sx, sy);
  out.x = static_cast<int16_t>(sx);
  out.y = static_cast<int16_t>(sy);
  out.depth = vz;
  out.zone = View_ZoneFlags(sx, sy);
  if (fogged) out.fog = View_FogAmount(vz);
  return vz;
}

// Goes from model to view coordinates in one step, without a world position. The view state's
// objectView must therefore belong to the object being drawn, or projected points will not match
// the world positions made from the context's placement.
int32_t ProjectObject(ProjectedPoint& out, int32_t x, int32_t y, int32_t z, bool fogged) {
  const Placement& ov = CurrentViewState.objectView;
  const FloatVector* r = ov.matrix.row;
  const double dx = x, dy = y, dz = z;
  // The vector is combined with the matrix columns here, whereas ProjectWorld takes dot products
  // with the rows; swapping the two forms would apply the inverse rotation.
  const double qx = double(r[0].x) * dx + double(r[1].x) * dy + double(r[2].x) * dz;
  const double qy = double(r[0].y) * dx + double(r[1].y) * dy + double(r[2].y) * dz;
  const double qz = double(r[0].z) * dx + double(r[1].z) * dy + double(r[2].z) * dz;
  return FinishProjection(out, Wrap32(int64_t(ov.position.x) + RoundToInt(qx)),
                          Wrap32(int64_t(ov.position.y) + RoundToInt(qy)),
                          Wrap32(int64_t(ov.position.z) + RoundToInt(qz)), fogged);
}

int32_t ProjectWorld(ProjectedPoint& out, int32_t x, int32_t y, int32_t z, bool fogged) {
  const ViewState& view = CurrentViewState;
  // Subtracting before rotating makes the point relative to the eye and takes the short way round
  // a wrapping world, so an object just across the seam still lands near the camera.
  const IntVector d = View_WrappedDifference({x, y, z}, view.camera.position);
  const FloatVector* r = view.camera.matrix.row;
  const double dx = d.x, dy = d.y, dz = d.z;
  const double vx = double(r[0].x) * dx + double(r[0].y) * dy + double(r[0].z) * dz;
  const double vy = double(r[1].x) * dx + double(r[1].y) * dy + double(r[1].z) * dz;
  const double vz = double(r[2].x) * dx + double(r[2].y) * dy + double(r[2].z) * dz;
  return FinishProjection(out, RoundToInt(vx), RoundToInt(vy), RoundToInt(vz), fogged);
}

// Used as a stack: ModelScratchUsed is the byte offset of the first free slot. Reservations are
// multiples of 4 bytes, so later slots stay aligned for their 32-bit fields.
alignas(16) uint8_t ScratchArena[kModelScratchBytes];
constinit const StaticStatus ModelScratchFullStatus{kModelScratchFull};

// The pointer carries a byte offset, not an address. Setting it back also drops whatever was
// reserved after that mark.
void ReleaseCleanup(void* mark) { ModelScratchUsed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(mark)); }

// Does no check of s against the vertex count: Transform checks it beforehand, and the batch
// functions rely on their ranges having been checked.
inline IntVector SourceVertex(const ModelContext& c, uint32_t s) {
  ByteReader in = modelcode::Measured(c.sourceVertices + kModelVertexBytes * s, kModelVertexBytes, "Shape vertices");
  const int32_t x = in.I16(), y = in.I16(), z = in.I16();
  return {x, y, z};
}

IntVector ObjectToWorld(const ModelContext& c, int32_t x, int32_t y, int32_t z) {
  IntVector w;
  c.object.matrix.TransposeMulXYZ(w, x, y, z);
  return {Wrap32(int64_t(c.object.position.x) + w.x), Wrap32(int64_t(c.object.position.y) + w.y),
          Wrap32(int64_t(c.object.position.z) + w.z)};
}

// A context without a projection record, or with an empty entry, falls back to the plain unfogged
// projector.
PointProjector CurrentObjectProjector(const ModelContext& c) {
  return c.projection && c.projection->currentObject ? c.projection->currentObject : View_ProjectObjectPoint;
}
PointProjector CurrentWorldProjector(const ModelContext& c) {
  return c.projection && c.projection->currentWorld ? c.projection->currentWorld : View_ProjectWorldPoint;
}

}  // namespace

// Spreads the computed table into a plain array that other files can link to. The four Z64 blocks
// start at 0, 64, 128 and 192 and so cover the 256 entries; the values are constants, ready before
// any run-time initialiser.
const uint8_t ZoneAcceptTable[256] = {
#define Z(i) kZoneTable.entries[i]
#define Z8(i) Z(i), Z(i + 1), Z(i + 2), Z(i + 3), Z(i + 4), Z(i + 5), Z(i + 6), Z(i + 7)
#define Z64(i) Z8(i), Z8(i + 8), Z8(i + 16), Z8(i + 24), Z8(i + 32), Z8(i + 40), Z8(i + 48), Z8(i + 56)
    Z64(0), Z64(64), Z64(128), Z64(192)
#undef Z64
#undef Z8
#undef Z
};

uint32_t ModelScratchUsed = 0;

// Sets one x bit and one y bit. The far edges are exclusive: with a clip width of 640, 639 is
// inside and 640 is to the right.
uint8_t View_ZoneFlags(int32_t sx, int32_t sy) {
  const ViewState& view = CurrentViewState;
  const uint8_t x = sx < 0 ? kZoneLeft : sx < view.clipWidth ? kZoneInsideX : kZoneRight;
  const uint8_t y = sy < 0 ? kZoneAbove : sy < view.clipHeight ? kZoneInsideY : kZoneBelow;
  return x | y;
}

void View_HalvePoint(int32_t& sx, int32_t& sy) {
  int64_t x = sx, y = sy;
  // ORing the magnitudes tests both at once, since 8192 is a power of two. Both coordinates are
  // halved together to keep their direction from the origin: (20000, 100) becomes (5000, 25) after
  // two steps. The 64-bit copies let the lowest 32-bit value be negated.
  int64_t m = (x < 0 ? -x : x) | (y < 0 ? -y : y);
  while (m >= 8192) {
    m >>= 1;
    x >>= 1;
    y >>= 1;
  }
  sx = static_cast<int32_t>(x);
  sy = static_cast<int32_t>(y);
}

uint8_t View_FogAmount(int32_t depth) {
  const ViewState& view = CurrentViewState;
  if (depth < view.fogStart) return 0;
  if (depth >= view.fogEnd) return 255;
  // fogScale is fog per unit of depth with 16 fraction bits. With a start of 1000 and a scale of
  // 16711, depth 1500 gives 500 * 16711 >> 16 = 127.
  const int64_t amount = (int64_t(depth) - view.fogStart) * view.fogScale >> 16;
  return static_cast<uint8_t>(std::clamp<int64_t>(amount, 0, 255));
}

IntVector View_WrappedDifference(const IntVector& a, const IntVector& b) {
  const uint32_t s = CurrentViewState.wrapShift & 31u;
  auto wrap = [s](int32_t p, int32_t q) {
    const uint32_t d = static_cast<uint32_t>(p) - static_cast<uint32_t>(q);
    // Shifting up and back sign-extends the low 32 - s bits, giving the shortest signed distance
    // in a world 2^(32 - s) wide. With s = 16, 65000 - 100 = 64900 becomes -636; with s = 0 it is
    // a plain difference.
    return static_cast<int32_t>(d << s) >> s;
  };
  return {wrap(a.x, b.x), wrap(a.y, b.y), wrap(a.z, b.z)};
}

int32_t View_ProjectObjectPoint(ProjectedPoint& out, int32_t x, int32_t y, int32_t z) {
  return ProjectObject(out, x, y, z, false);
}
int32_t View_ProjectObjectPointFogged(ProjectedPoint& out, int32_t x, int32_t y, int32_t z) {
  return ProjectObject(out, x, y, z, true);
}
int32_t View_ProjectWorldPoint(ProjectedPoint& out, int32_t x, int32_t y, int32_t z) {
  return ProjectWorld(out, x, y, z, false);
}
int32_t View_ProjectWorldPointFogged(ProjectedPoint& out, int32_t x, int32_t y, int32_t z) {
  return ProjectWorld(out, x, y, z, true);
}

void View_ShadowPointVertical(const ModelContext&, IntVector& out, const IntVector& in) { out = {in.x, -300, in.z}; }

// The point moves along x and z by half its height above the plane y = -300: from y = 100 the
// shift is 200 on both axes, and a point already on the plane stays put.
void View_ShadowPointSlanted(const ModelContext&, IntVector& out, const IntVector& in) {
  const int32_t h = static_cast<int32_t>((int64_t(in.y) + 300) / 2);
  out = {Wrap32(int64_t(in.x) + h), -300, Wrap32(int64_t(in.z) + h)};
}

uint32_t Model_ReserveScratch(ModelContext& context, uint32_t vertexSlots, uint32_t colourSlots) {
  Catch_PushMarker();
  const uint64_t bytes = 24ull * vertexSlots + 4ull * colourSlots;
  // Tested in 64 bits and before anything changes, so a refused request leaves the arena and the
  // context's slot pointers as they were.
  if (ModelScratchUsed + bytes > kModelScratchBytes) Status_Throw(&ModelScratchFullStatus);
  const uint32_t mark = ModelScratchUsed;
  context.vertexSlots = reinterpret_cast<VertexSlot*>(ScratchArena + mark);
  context.colourSlots = reinterpret_cast<uint8_t(*)[4]>(ScratchArena + mark + 24ull * vertexSlots);
  ModelScratchUsed = static_cast<uint32_t>(mark + bytes);
  // Registered with the old offset, so a later raise returns this reservation together with those
  // stacked on it.
  Catch_PushCleanup(ReleaseCleanup, reinterpret_cast<void*>(uintptr_t(mark)));
  return mark;
}

// mark must be the value the matching reserve returned, as it also identifies the cleanup to
// cancel. Release in reverse order of reserving, otherwise slots still in use become free.
void Model_ReleaseScratch(uint32_t mark) {
  Catch_CancelCleanup(ReleaseCleanup, reinterpret_cast<void*>(uintptr_t(mark)));
  ModelScratchUsed = mark;
}

// Slot k reads source vertex k / 2. Up to pairStart just the first slot of a pair is filled; from
// there on the second gets the mirror image with x negated. For 0, 4, 8: sources 0 and 1 fill
// slots 0 and 2, source 2 fills 4 and 5, source 3 fills 6 and 7.
void Model_ProjectRange(ModelContext& c, uint32_t first, uint32_t pairStart, uint32_t end) {
  const PointProjector project = CurrentObjectProjector(c);
  uint32_t s = first / 2, k = first;
  for (; k < pairStart; k += 2, ++s) {
    const IntVector v = SourceVertex(c, s);
    project(c.vertexSlots[k].point, v.x, v.y, v.z);
  }
  for (; k < end; k += 2, ++s) {
    const IntVector v = SourceVertex(c, s);
    project(c.vertexSlots[k].point, v.x, v.y, v.z);
    project(c.vertexSlots[k + 1].point, -v.x, v.y, v.z);
  }
}

// Uses the slot layout of Model_ProjectRange but fills the world half, leaving the projected half
// untouched.
void Model_WorldRange(ModelContext& c, uint32_t first, uint32_t pairStart, uint32_t end) {
  uint32_t s = first / 2, k = first;
  for (; k < pairStart; k += 2, ++s) {
    const IntVector v = SourceVertex(c, s);
    c.vertexSlots[k].world = ObjectToWorld(c, v.x, v.y, v.z);
  }
  for (; k < end; k += 2, ++s) {
    const IntVector v = SourceVertex(c, s);
    c.vertexSlots[k].world = ObjectToWorld(c, v.x, v.y, v.z);
    c.vertexSlots[k + 1].world = ObjectToWorld(c, -v.x, v.y, v.z);
  }
}

void Model_LightRange(ModelContext& c, uint32_t first, uint32_t pairStart, uint32_t end) {
  uint32_t j = first;
  // Normals lag the colour slots by one pair: slot 2 takes normal 0. A non-empty range starting at
  // slot 0 or 1 would begin at normal -1, which RangesFit refuses.
  int64_t s = int64_t(first / 2) - 1;
  auto normal = [&c](int64_t n) {
    ByteReader in = modelcode::Measured(c.normals + kModelVertexBytes * size_t(n), kModelVertexBytes, "Shape normals");
    const int16_t x = in.I16(), y = in.I16(), z = in.I16();
    return ShortVector{x, y, z};
  };
  for (; j < pairStart; j += 2, ++s) {
    const ShortVector n = normal(s);
    View_LightNormal(c.colourSlots[j], n.x, n.y, n.z);
  }
  for (; j < end; j += 2, ++s) {
    const ShortVector n = normal(s);
    View_LightNormal(c.colourSlots[j], n.x, n.y, n.z);
    View_LightNormal(c.colourSlots[j + 1], static_cast<int16_t>(-n.x), n.y, n.z);
  }
}

namespace modelcode {

bool RangeFits(uint32_t first, uint32_t pairStart, uint32_t end, uint32_t slotLimit, int64_t sourceBase,
               uint32_t sourceLimit) {
  // Counts the same steps the batch loops make, both rounded up. For 0, 3, 7 there are two singles
  // (slots 0 and 2), then two pairs from slot 4, so slot 7 is written although end is 7, and four
  // source entries are read. Any change to those loops must be repeated here.
  const uint64_t singles = first < pairStart ? (uint64_t(pairStart) - first + 1) / 2 : 0;
  const uint64_t k = first + 2 * singles;
  const uint64_t pairs = k < end ? (end - k + 1) / 2 : 0;
  if (singles + pairs == 0) return true;
  const uint64_t lastSlot = pairs ? k + 2 * pairs - 1 : first + 2 * (singles - 1);
  if (lastSlot >= slotLimit) return false;
  return sourceBase >= 0 && uint64_t(sourceBase) + singles + pairs <= sourceLimit;
}

bool RangesFit(const ModelContext& c, const ModelRanges& r) {
  const ModelHeader& h = c.header;
  // Projection and world ranges share one pairStart; lighting has its own, and its source base is
  // one lower to match Model_LightRange.
  return RangeFits(r.projectFirst, r.pairStart, r.projectEnd, h.vertexSlots, r.projectFirst / 2, h.vertexCount) &&
         RangeFits(r.worldFirst, r.pairStart, r.worldEnd, h.vertexSlots, r.worldFirst / 2, h.vertexCount) &&
         RangeFits(r.lightFirst, r.lightPairStart, r.lightEnd, ColourSlotCount(c), int64_t(r.lightFirst / 2) - 1,
                   c.normalCount);
}

namespace {

// Stores or projects a point into slot d per the group's two bits.
void StorePoint(ModelContext& c, uint32_t d, uint32_t bits, const IntVector& p, int32_t depthAdjust = 0) {
  VertexSlot& slot = c.vertexSlots[d];
  if (bits & 1) slot.world = p;
  if (bits & 2) {
    const int32_t depth = CurrentWorldProjector(c)(slot.point, p.x, p.y, p.z);
    // The adjustment alters the stored depth alone; screen position, zone and fog still follow the
    // true depth.
    slot.point.depth = Wrap32(int64_t(depth) + depthAdjust);
  }
}

// t is a fraction of 65536. The product is shifted one bit too far and then doubled, so the step
// from a is an even number: from 0 to 100, t = 32768 gives 50 and t = 65535 gives 98.
int32_t Lerp(int32_t a, int32_t b, uint32_t t) {
  const int64_t d = int64_t(b) - a;
  return Wrap32(int64_t(a) + 2 * ((d * (int64_t(t) << 14)) >> 31));
}

// Evaluates the cubic in powers of t, with c1 to c3 as coefficients. t1 holds half of t as a
// 31-bit fraction, so t2 and t3 hold a quarter of its square and an eighth of its cube; the nested
// doublings undo this. Points 0, 0, 1600, 1600 at t = 32768 give 4 * (300 - 100) = 800.
int32_t Bezier(int32_t p0, int32_t p1, int32_t p2, int32_t p3, uint32_t t) {
  const int64_t t1 = int64_t(t) << 14;
  const int64_t t2 = (t1 * t1) >> 31;
  const int64_t t3 = (t2 * t1) >> 31;
  const int64_t c1 = 3 * (int64_t(p1) - p0);
  const int64_t c2 = 3 * (int64_t(p0) - 2 * int64_t(p1) + p2);
  const int64_t c3 = int64_t(p3) - 3 * int64_t(p2) + 3 * int64_t(p1) - p0;
  // The products of large coordinates wrap as 64-bit values would.
  auto mul = [](int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)) >> 31;
  };
  return Wrap32(int64_t(p0) + 2 * (mul(c1, t1) + 2 * (mul(c2, t2) + 2 * mul(c3, t3))));
}

// Places one source vertex in up to four slots from v on, with x negated in v + 1 and v + 3. Two
// bits per slot ask for world position (1) and projection (2): an argument of 0x0B does both for v
// and just projects v + 1. Slots are checked before the first write, so a refusal changes none.
const uint8_t* Transform(ModelContext& c, const uint8_t* p, uint32_t w) {
  if (!Has(c, p, 1)) return nullptr;
  const ByteReader in = Operands(p, 1);
  const uint32_t v = in.U16At(0);
  const uint32_t arg = Argument(w);
  if (v / 2 >= c.header.vertexCount) return nullptr;
  for (uint32_t i = 0; i < 4; ++i)
    if (((arg >> (2 * i)) & 3) && !VertexOk(c, v + i)) return nullptr;
  const IntVector s = SourceVertex(c, v / 2);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t bits = (arg >> (2 * i)) & 3;
    const int32_t x = (i & 1) ? -s.x : s.x;
    VertexSlot& slot = c.vertexSlots[v + i];
    if (bits & 1) slot.world = ObjectToWorld(c, x, s.y, s.z);
    if (bits & 2) CurrentObjectProjector(c)(slot.point, x, s.y, s.z);
  }
  return p + 2;
}

const uint8_t* OwnPoint(ModelContext& c, const uint8_t* p, uint32_t w) {
  if (!Has(c, p, 2)) return nullptr;
  const ByteReader in = Operands(p, 2);
  const uint32_t d = in.U16At(0), k = in.U16At(2), arg = Argument(w);
  if (!VertexOk(c, d) || ((arg & 0x0C) && !VertexOk(c, d + 1))) return nullptr;
  if (c.parent) {
    const ModelContext& parent = *c.parent;
    // k counts words in the calling command's vertex operands, so reading it needs 2k + 2 bytes
    // before the caller's program ends; k = 3 needs 8.
    if (!c.callerOperands || k >= 0x8000 || c.callerEnd - c.callerOperands < 2 * int64_t(k) + 2) return nullptr;
    const uint32_t i = Operands(c.callerOperands + 2 * size_t(k), 1).U16();
    if ((arg & 0x03) && i >= parent.header.vertexSlots) return nullptr;
    if ((arg & 0x0C) && (i ^ 1u) >= parent.header.vertexSlots) return nullptr;
    // The whole slot is copied, world and projection, whichever of the two bits asked for it. The
    // second slot takes the partner of the caller's vertex, i ^ 1.
    if (arg & 0x03) c.vertexSlots[d] = parent.vertexSlots[i];
    if (arg & 0x0C) c.vertexSlots[d + 1] = parent.vertexSlots[i ^ 1u];
    return p + 4;
  }
  // At top level the point is the object's origin. Its mirror image is itself, so slot d is
  // computed once and copied; d is written even when d + 1 alone was asked for.
  if (arg & 0x05) {
    c.vertexSlots[d].world = ObjectToWorld(c, 0, 0, 0);
    if (arg & 0x04) c.vertexSlots[d + 1].world = c.vertexSlots[d].world;
  }
  if (arg & 0x0A) {
    CurrentObjectProjector(c)(c.vertexSlots[d].point, 0, 0, 0);
    if (arg & 0x08) c.vertexSlots[d + 1].point = c.vertexSlots[d].point;
  }
  return p + 4;
}

// The argument's low four bits are the store bits of slots d and d + 1, and the bits above count
// the extra operand words. The value source is asked once per requested slot; without one the
// point is the world origin.
const uint8_t* ObjectPoint(ModelContext& c, const uint8_t* p, uint32_t w) {
  const uint32_t arg = Argument(w);
  const size_t extra = arg >> 4;
  if (!Has(c, p, 2 + extra)) return nullptr;
  const ByteReader in = Operands(p, 2 + extra);
  const uint32_t d = in.U16At(0);
  const uint16_t kind = in.U16At(2);
  if (!VertexOk(c, d) || ((arg & 0x0C) && !VertexOk(c, d + 1))) return nullptr;
  // The value source reads a copy, so words it asks for beyond the command
  // read 0 rather than whatever follows.
  uint16_t operands[16] = {};
  for (size_t i = 0; i < extra; ++i) operands[i] = in.U16At(2 * (2 + i));
  for (uint32_t g = 0; g < 2; ++g) {
    const uint32_t bits = (arg >> (2 * g)) & 3;
    if (!bits) continue;
    IntVector point{0, 0, 0};
    if (c.valueSource) c.valueSource->GetPoint(point, c, kind, operands);
    StorePoint(c, d + g, bits, point);
  }
  return p + 2 * (2 + extra);
}

}  // namespace

// The context's shadow entry, the kit's own where the context has none.
ShadowProjector ShadowOf(const ModelContext& c, bool vertical) {
  const ShadowProjector entry =
      c.projection ? (vertical ? c.projection->shadowVertical : c.projection->shadowSlanted) : nullptr;
  // The fallback is chosen per entry, so a record may replace one shadow projection and keep the
  // kit's other one.
  return entry ? entry : vertical ? View_ShadowPointVertical : View_ShadowPointSlanted;
}

const uint8_t* VertexOperation(ModelContext& c, const uint8_t* p, uint32_t w) {
  const uint32_t op = w & 0xFF;
  if (op == kOpTransform) return Transform(c, p, w);
  if (op == kOpOwnPoint) return OwnPoint(c, p, w);
  if (op == kOpObjectPoint) return ObjectPoint(c, p, w);
  // Operand words per opcode, destination included, indexed from kOpReflect; callers must pass no
  // opcode outside the table besides the three handled above.
  static constexpr uint8_t kWords[] = {/*33*/ 2, 3, 3, 4, 3, 4, 6, 5, 7, 2, 2, 2};
  const size_t words = kWords[op - kOpReflect];
  if (!Has(c, p, words)) return nullptr;
  const ByteReader in = Operands(p, words);
  const uint32_t arg = Argument(w);
  const uint32_t d = in.U16At(0);
  // The source operands are vertex slots for every opcode but the trailing
  // shift and value words.
  size_t sources = words - 1;
  if (op == kOpJitter || op == kOpLerp || op == kOpBezier) sources = words - 2;
  if (op == kOpLerp2 || op == kOpBezier2) sources = words - 3;
  // Both groups are checked before either is stored, so a refused command leaves the slots
  // unchanged.
  for (uint32_t g = 0; g < 2; ++g) {
    if (!((arg >> (2 * g)) & 3)) continue;
    if (!VertexOk(c, d + g)) return nullptr;
    for (size_t i = 0; i < sources; ++i)
      if (!VertexOk(c, in.U16At(2 * (1 + i)) ^ g)) return nullptr;
  }
  for (uint32_t g = 0; g < 2; ++g) {
    const uint32_t bits = (arg >> (2 * g)) & 3;
    if (!bits) continue;
    // Group 1 reads the partner of each source: with d = 10 and source 4, slot 10 comes from 4 and
    // slot 11 from 5. Sources are read for their world position alone, so an earlier step must
    // have stored it.
    auto wv = [&](size_t i) { return c.vertexSlots[in.U16At(2 * (1 + i)) ^ g].world; };
    const IntVector& o = c.object.position;
    IntVector r{};
    int32_t depthAdjust = 0;
    switch (op) {
      case kOpReflect: {
        const IntVector a = wv(0);
        // Reflects the point through the object's position: 130 about 100 gives 70.
        r = {Wrap32(2 * int64_t(o.x) - a.x), Wrap32(2 * int64_t(o.y) - a.y), Wrap32(2 * int64_t(o.z) - a.z)};
        break;
      }
      case kOpJitter: {
        const IntVector a = wv(0);
        // Limited to 31 because a larger shift of a 32-bit value is undefined. The random number's
        // low 16 bits become a signed value, so a shift of 24 gives offsets from -128 to 127,
        // drawn separately for each axis and group.
        const uint32_t shift = std::min<uint32_t>(in.U16At(4), 31);
        int32_t j[3];
        for (int32_t& x : j) x = static_cast<int32_t>(static_cast<uint32_t>(FixMath_Random()) << 16) >> shift;
        r = {Wrap32(int64_t(a.x) + j[0]), Wrap32(int64_t(a.y) + j[1]), Wrap32(int64_t(a.z) + j[2])};
        break;
      }
      case kOpMidpoint: {
        const IntVector a = wv(0), b = wv(1);
        r = {int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2), int32_t((int64_t(a.z) + b.z) / 2)};
        break;
      }
      case kOpParallelogram: {
        const IntVector a = wv(0), b = wv(1), e = wv(2);
        // Gives the corner opposite b of the parallelogram whose other corners are a, b and e.
        r = {Wrap32(int64_t(a.x) - b.x + e.x), Wrap32(int64_t(a.y) - b.y + e.y), Wrap32(int64_t(a.z) - b.z + e.z)};
        break;
      }
      case kOpSum: {
        const IntVector a = wv(0), b = wv(1);
        // Adds the offsets of a and b from the object's position; subtracting o once keeps that
        // position from counting twice.
        r = {Wrap32(int64_t(a.x) + b.x - o.x), Wrap32(int64_t(a.y) + b.y - o.y), Wrap32(int64_t(a.z) + b.z - o.z)};
        break;
      }
      case kOpLerp:
      case kOpLerp2: {
        const IntVector a = wv(0), b = wv(1);
        uint32_t t = Model_Value(c, in.U16At(6));
        // The sum is not limited to 65536, so two large values carry the point past b along the
        // same line.
        if (op == kOpLerp2) t += Model_Value(c, in.U16At(8));
        r = {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
        break;
      }
      case kOpBezier:
      case kOpBezier2: {
        const IntVector a = wv(0), b = wv(1), e = wv(2), f = wv(3);
        uint32_t t = Model_Value(c, in.U16At(10));
        if (op == kOpBezier2) t += Model_Value(c, in.U16At(12));
        r = {Bezier(a.x, b.x, e.x, f.x, t), Bezier(a.y, b.y, e.y, f.y, t), Bezier(a.z, b.z, e.z, f.z, t)};
        break;
      }
      case kOpShadowVertical:
        ShadowOf(c, true)(c, r, wv(0));
        break;
      case kOpShadowSlanted:
        ShadowOf(c, false)(c, r, wv(0));
        // Stores the projected shadow 20 units nearer than it lies.
        depthAdjust = -20;
        break;
      default:
        return nullptr;
    }
    StorePoint(c, d + g, bits, r, depthAdjust);
  }
  return p + 2 * words;
}

}  // namespace modelcode
