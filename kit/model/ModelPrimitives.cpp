// The primitive opcodes: polygons with near-plane clipping, fans, lines,
// beams and sprites, emitted as renderer calls into the view's draw list.
#include <algorithm>
#include <cstring>

#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelInternal.h"

namespace modelcode {

namespace {

// One corner of a primitive as it is emitted.
struct Corner {
  int16_t x, y;
  int32_t depth;
  uint8_t zone;
  uint8_t fog;
  uint32_t u, v;
  uint8_t colour[4];
};

// What a primitive is drawn with: a Colour value or a Graphic record.
struct Surface {
  bool textured;
  uint32_t colour;
  const uint8_t* graphic;
  int32_t id;
};

// Fails when the table, the draw list or the record is absent. The primitives then skip drawing
// but still return the next command, so a lookup that finds nothing does not end the program.
bool LookUp(const ModelContext& c, bool textured, uint16_t id, Surface& out) {
  ResourceType* table = textured ? c.graphicTable : c.colourTable;
  if (!table || !c.drawList) return false;
  const uint8_t* record = static_cast<const uint8_t*>(table->GetEntry(static_cast<int16_t>(id)));
  if (!record) return false;
  out.textured = textured;
  out.graphic = textured ? record : nullptr;
  out.colour = textured ? 0 : ByteReader(record, 4, kDataCorrupt, "Colour record").U32();
  out.id = static_cast<int16_t>(id);
  return true;
}

// Without a Z-buffer the depth itself is the key. With one, depth-keyed primitives move into the
// range -0x40000000 to 0x3FFFFFFF, so they stay below the fixed key 0x40000000 of plain colours; a
// depth of 1000 becomes 500 - 0x40000000.
int32_t SortKey(const ModelContext& c, const Surface& s, int32_t k) {
  if (!c.drawList->IsZBufferEnabled()) return k;
  const int32_t sorted = static_cast<int32_t>((static_cast<uint32_t>(k) >> 1) - 0x40000000u);
  if (!s.textured) return (c.primitiveFlags & 0x16) ? sorted : 0x40000000;
  if (!s.graphic) return k;
  const GraphicRecord g{s.graphic};
  const uint8_t b = g.TextureIndex(c.primitiveFlags & 1);
  if (b == kNoTexture || (g.Entry(b).flags & 0x39)) return sorted;
  // Made from the graphic's id and texture index alone, so primitives sharing a texture get the
  // same key whatever their depth.
  return Texture_SortKey(Texture_StableId(s.id, b));
}

// Each kind's fogged twin follows it in slot order.
constexpr int kFogged = kPrimFlatFog - kPrimFlat;
// Records are copied into the draw list in whole 16-byte units.
static_assert((Primitive_Layout(kPrimTexUVGouraudFog, 4).size + 15) / 16 * 16 <= kPrimitiveMaxBytes);

void Put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// Writes one polygon command. lights: one (lit) or one per corner (gouraud,
// taken from the corners); uv and fog from the corners.
void Emit(const ModelContext& c, int slot, int kind, const Corner* corners, uint32_t n, const Surface& s,
          const uint8_t* light, uint32_t flags, int32_t keyDepth) {
  const PrimitiveLayout l = Primitive_Layout(kind, int(n));
  const int lightMode = Primitive_LightMode(kind);
  // Starts zeroed because the copy at the end is rounded up to 16 bytes and takes the bytes after
  // the layout's end along.
  alignas(16) uint8_t record[kPrimitiveMaxBytes] = {};
  for (uint32_t i = 0; i < n; ++i) {
    std::memcpy(record + 8 * i, &corners[i].x, 2);
    std::memcpy(record + 8 * i + 2, &corners[i].y, 2);
    std::memcpy(record + 8 * i + 4, &corners[i].depth, 4);
  }
  Put32(record + l.flags, flags);
  if (Primitive_Textured(kind))
    std::memcpy(record + l.colour, &s.graphic, sizeof s.graphic);
  else
    Put32(record + l.colour, s.colour);
  // The light pointer is read in this mode only, which is why callers may pass null for the other
  // kinds.
  if (lightMode == 1) std::memcpy(record + l.lights, light, 4);
  if (lightMode == 2)
    for (uint32_t i = 0; i < n; ++i) std::memcpy(record + l.lights + 4 * i, corners[i].colour, 4);
  if (Primitive_HasCoordinates(kind))
    for (uint32_t i = 0; i < n; ++i) {
      Put32(record + l.textureCoordinates + 8 * i, corners[i].u);
      Put32(record + l.textureCoordinates + 8 * i + 4, corners[i].v);
    }
  if (Primitive_HasFog(kind)) {
    Put32(record + l.fogColour, c.fogColour);
    for (uint32_t i = 0; i < n; ++i) record[l.fogAmounts + i] = corners[i].fog;
  }
  const int32_t key = SortKey(c, s, keyDepth);
  // Space is counted in 16-byte units, rounded up: a layout of 40 bytes asks for 3 units, and the
  // copy then moves 48 bytes.
  void* payload =
      c.drawList->Add(key, Renderer::SlotOperation(slot), 0, 0, 0, static_cast<uint32_t>((l.size + 15) / 16));
  std::memcpy(payload, record, (l.size + 15) / 16 * 16);
}

Corner FromSlot(const VertexSlot& slot) {
  Corner k{};
  k.x = slot.point.x;
  k.y = slot.point.y;
  k.depth = slot.point.depth;
  k.zone = slot.point.zone;
  k.fog = slot.point.fog;
  return k;
}

// Judges by the first three corners, so a quad counts as its first triangle. Both reverse and m
// flip the result: a winding of 1 with m = 1 and no reverse gives 0, not facing.
bool Facing(const Corner* k, uint32_t reverse, uint32_t m) {
  const uint32_t w = View_WindingPositive({k[0].x, k[0].y}, {k[1].x, k[1].y}, {k[2].x, k[2].y});
  return (w ^ reverse ^ m) == 1;
}

uint8_t ZoneOr(const Corner* k, uint32_t n) {
  uint8_t f = 0;
  for (uint32_t i = 0; i < n; ++i) f |= k[i].zone;
  return f;
}

// Goes from b to f by t in units of 2^-31: 0 to 100 at t = 0x40000000 gives 50.
int32_t Lerp31(int32_t b, int32_t f, int32_t t) {
  return static_cast<int32_t>(int64_t(b) + ((int64_t(f) - b) * t >> 31));
}

// Texture corners of a polygon that is clipped.
constexpr uint32_t kCornerU[4] = {0, 0xFFFF, 0xFFFF, 0};
constexpr uint32_t kCornerV[4] = {0, 0, 0xFFFF, 0xFFFF};

}  // namespace

// Walks the edges in order, writing a crossing point where an edge changes sides and then its end
// corner if that is in front, so the output keeps the input's winding. Cutting one corner off a
// quad gives 5 corners; the out array needs room for 6, reached when a quad's corners alternate
// between the sides.
uint32_t Model_ClipNearPlane(const Corner* in, Corner* out, uint32_t n) {
  const ViewState& view = CurrentViewState;
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t pi = i == 0 ? n - 1 : i - 1;
    const Corner& P = in[pi];
    const Corner& Q = in[i];
    const bool pBehind = P.zone & kZoneBehind, qBehind = Q.zone & kZoneBehind;
    if (pBehind != qBehind) {
      const Corner& B = pBehind ? P : Q;
      const Corner& F = pBehind ? Q : P;
      const uint32_t bi = pBehind ? pi : i, fi = pBehind ? i : pi;
      // The front corner holds screen coordinates and is turned back into view space here, since
      // the behind corner's x and y are mixed in as they stand. An offset of 100 from the centre
      // at depth 640 and scale 320 gives 200; a scale of 0 gives 0.
      const int64_t fx = view.projectionScaleX ? (int64_t(F.x) - view.centreX) * F.depth / view.projectionScaleX : 0;
      const int64_t fy = view.projectionScaleY ? (int64_t(view.centreY) - F.y) * F.depth / view.projectionScaleY : 0;
      // The part of the way from B to F at which depth 65 is reached: depths 5 and 125 give -60 /
      // -120, one half. Differences of 32-bit depths can need 33 bits, so both are halved together
      // until they fit, which keeps the ratio.
      int64_t num = int64_t(B.depth) - 65, den = int64_t(B.depth) - F.depth;
      while (num < INT32_MIN || num > INT32_MAX || den < INT32_MIN || den > INT32_MAX) {
        num /= 2;
        den /= 2;
      }
      const int32_t t = std::max(0, FixMath_Fraction(int32_t(num), int32_t(den)));
      auto lerp = [t](int64_t b, int64_t f) { return b + ((f - b) * t >> 31); };
      const int64_t x = lerp(B.x, fx), y = lerp(B.y, fy);
      Corner k{};
      k.u = static_cast<uint32_t>(lerp(kCornerU[bi & 3], kCornerU[fi & 3]));
      k.v = static_cast<uint32_t>(lerp(kCornerV[bi & 3], kCornerV[fi & 3]));
      for (int ch = 0; ch < 3; ++ch) k.colour[ch] = static_cast<uint8_t>(Lerp31(B.colour[ch], F.colour[ch], t));
      int32_t sx = static_cast<int32_t>(std::clamp<int64_t>(
          int64_t(view.centreX) + Float_RoundToInt(double(x) * view.projectionScaleX / 64.0), INT32_MIN, INT32_MAX));
      int32_t sy = static_cast<int32_t>(std::clamp<int64_t>(
          int64_t(view.centreY) - Float_RoundToInt(double(y) * view.projectionScaleY / 64.0), INT32_MIN, INT32_MAX));
      View_HalvePoint(sx, sy);
      k.x = static_cast<int16_t>(sx);
      k.y = static_cast<int16_t>(sy);
      k.zone = View_ZoneFlags(sx, sy);
      k.depth = kNearDepth;
      k.fog = 0;
      out[count++] = k;
    }
    if (!qBehind) {
      Corner k = Q;
      k.u = kCornerU[i & 3];
      k.v = kCornerV[i & 3];
      out[count++] = k;
    } else if (!(Q.zone & kZoneNearMark)) {
      // One behind corner without the near mark drops the whole polygon, including corners already
      // written.
      return 0;
    }
  }
  return count;
}

namespace {

struct PolygonShape {
  uint32_t vertices;
  int base;  // kind without fog
  // True puts n vertex words before n light words; false puts a single light word before the
  // vertex words.
  bool gouraudOperands;
};

PolygonShape ShapeOf(uint32_t op) {
  switch (op) {
    case kOpGouraudTri:
      return {3, kPrimGouraud, true};
    case kOpGouraudTexTri:
      return {3, kPrimTexGouraud, true};
    case kOpGouraudQuad:
      return {4, kPrimGouraud, true};
    case kOpGouraudTexQuad:
      return {4, kPrimTexGouraud, true};
    case kOpFlatTri:
      return {3, kPrimFlat, false};
    case kOpTexTri:
      return {3, kPrimTex, false};
    case kOpLitTri:
      return {3, kPrimLit, false};
    case kOpTexLitTri:
      return {3, kPrimTexLit, false};
    case kOpFlatQuad:
      return {4, kPrimFlat, false};
    case kOpTexQuad:
      return {4, kPrimTex, false};
    case kOpLitQuad:
      return {4, kPrimLit, false};
    default:
      return {4, kPrimTexLit, false};
  }
}

// The kind a clipped polygon is drawn with: textured kinds take per-corner
// texture coordinates.
int ClippedKind(int base) { return base >= kPrimTex ? base + 6 : base; }

}  // namespace

// Checks the whole command, then draws it once, or twice for a mirror pair. Each pass emits the
// polygon directly or, when the facing or zone test refuses it, tries the near-plane clip. Null
// means operands cut short or out of range; an undrawn polygon still moves on to the next command.
const uint8_t* Polygon(ModelContext& c, const uint8_t* p, uint32_t w) {
  const PolygonShape shape = ShapeOf(w & 0xFF);
  const uint32_t n = shape.vertices;
  // The surface id, n vertices, and n lights or one: 6 words for a flat quad, 9 for a gouraud
  // quad, which is the size of the op array.
  const size_t words = 1 + n + (shape.gouraudOperands ? n : 1);
  if (!Has(c, p, words)) return nullptr;
  // The operand words, read once out of the measured command.
  uint16_t op[9];
  ByteReader in = Operands(p, words);
  for (size_t i = 0; i < words; ++i) op[i] = in.U16();
  const uint32_t flags = Argument(w);
  const uint16_t id = op[0];
  // Vertex and light operands.
  const size_t vAt = shape.gouraudOperands ? 1 : 2;
  const size_t lAt = shape.gouraudOperands ? 1 + n : 1;
  const uint32_t lights = shape.gouraudOperands ? n : 1;
  const uint32_t passes = (flags & kPolyMirrorPair) ? 2 : 1;
  // A mirror pair uses slot i and its neighbour i ^ 1, so both are checked, and before anything is
  // emitted: a bad index never leaves half a command in the draw list.
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t m = 0; m < passes; ++m)
      if (!VertexOk(c, op[vAt + i] ^ (passes - 1 - m))) return nullptr;
  for (uint32_t i = 0; i < lights; ++i)
    for (uint32_t m = 0; m < passes; ++m)
      if (!ColourOk(c, op[lAt + i] ^ (passes - 1 - m))) return nullptr;
  const bool textured = shape.base >= kPrimTex;
  const bool lit = shape.base == kPrimLit || shape.base == kPrimTexLit;
  const bool gouraud = shape.gouraudOperands;
  const int fog = c.fogged ? kFogged : 0;
  Surface surface{};
  const bool found = LookUp(c, textured, id, surface);
  for (uint32_t pass = 0; pass < passes; ++pass) {
    // The mirrored slots go first: operand 6 is drawn from slot 7 and then from slot 6; without
    // the pair flag m stays 0.
    const uint32_t m = passes == 2 ? 1 - pass : 0;
    Corner k[4];
    for (uint32_t i = 0; i < n; ++i) {
      k[i] = FromSlot(c.vertexSlots[op[vAt + i] ^ m]);
      if (gouraud) std::memcpy(k[i].colour, c.colourSlots[op[lAt + i] ^ m], 4);
    }
    const uint8_t* light = lit ? c.colourSlots[op[lAt] ^ m] : nullptr;
    const uint32_t reverse = (flags & kPolyReverse) ? 1 : 0;
    bool near = false;
    // The flag is set for any refusal, not just for nearness. A polygon that seems to face away
    // may do so only because a behind corner has no screen position, so culling is not final until
    // the clip has been tried.
    if ((flags & kPolyCull) && !Facing(k, reverse, m))
      near = true;
    else if (!ZoneAcceptTable[ZoneOr(k, n)])
      near = true;
    if (!near) {
      if (!found) continue;
      const int kind = shape.base + fog;
      Emit(c, (n == 3 ? kSlotFirstTriangle : kSlotFirstQuad) + kind, kind, k, n, surface, light, c.primitiveFlags,
           k[0].depth);
      continue;
    }
    bool anyBehind = false, anyMark = false, allBehind = true;
    for (uint32_t i = 0; i < n; ++i) {
      anyBehind |= (k[i].zone & kZoneBehind) != 0;
      anyMark |= (k[i].zone & kZoneNearMark) != 0;
      allBehind &= (k[i].zone & kZoneBehind) != 0;
    }
    // Clipping goes ahead only with corners on both sides and a near mark; a polygon that was
    // merely facing away or off screen ends here.
    if (!anyBehind || !anyMark || allBehind || !found) continue;
    Corner o[8];
    const uint32_t count = Model_ClipNearPlane(k, o, n);
    if ((flags & kPolyCull) && count >= 3 && !Facing(o, reverse, m)) continue;
    const int kind = ClippedKind(shape.base) + fog;
    auto emitPart = [&](const Corner* part, uint32_t parts) {
      if (!ZoneAcceptTable[ZoneOr(part, parts)]) return;
      Emit(c, (parts == 3 ? kSlotFirstTriangle : kSlotFirstQuad) + kind, kind, part, parts, surface, light,
           c.primitiveFlags, o[0].depth);
    };
    if (count == 3 || count == 4) {
      emitPart(o, count);
    } else if (count == 5) {
      // Five corners become a quad 0, 1, 2, 3 and a triangle 0, 3, 4 that share the edge from 0 to
      // 3 and keep the winding.
      emitPart(o, 4);
      const Corner tail[3] = {o[0], o[3], o[4]};
      emitPart(tail, 3);
    }
  }
  return p + 2 * words;
}

// Draws triangles (0, 1, 2), (0, 2, 3) and so on from records of vertex, colour, u and v if
// textured, three scale bytes and an end byte. Triangles crossing the near plane are not clipped,
// only kept or dropped by their zones.
const uint8_t* Fan(ModelContext& c, const uint8_t* p, uint32_t w) {
  (void)w;
  if (!Has(c, p, 2)) return nullptr;
  const ByteReader in = Operands(p, 2);
  const uint16_t F = in.U16At(0), id = in.U16At(2);
  const bool textured = F & 0x08;
  const size_t recordWords = textured ? 6 : 4;
  const uint8_t* records = p + 4;
  // The record list, checked whole before anything is drawn.
  size_t count = 0;
  const uint32_t passes = (F & 0x10) ? 2 : 1;
  for (;; ++count) {
    const uint8_t* r = records + 2 * recordWords * count;
    if (!Has(c, r, recordWords)) return Scanned(c, records, r, nullptr);
    const ByteReader rec = Operands(r, recordWords);
    for (uint32_t m = 0; m < passes; ++m)
      if (!VertexOk(c, rec.U16At(0) ^ m) || !ColourOk(c, rec.U16At(2) ^ m)) return Scanned(c, records, r, nullptr);
    // The last record's final word has its high byte set.
    if ((rec.U16At(2 * recordWords - 2) >> 8) != 0) {
      ++count;
      break;
    }
  }
  const uint8_t* next = records + 2 * recordWords * count;
  if (!Scanned(c, records, next, next)) return nullptr;
  Surface surface{};
  if (!LookUp(c, textured, id, surface)) return next;
  const int kind = (textured ? kPrimTexUVGouraud : kPrimGouraud) + (c.fogged ? kFogged : 0);
  auto corner = [&](size_t i, uint32_t m) {
    const ByteReader rec = Operands(records + 2 * recordWords * i, recordWords);
    Corner k = FromSlot(c.vertexSlots[rec.U16At(0) ^ m]);
    const uint8_t* colour = c.colourSlots[rec.U16At(2) ^ m];
    ByteReader scale = rec.At(textured ? 8 : 4, 3);
    // A scale of 128 keeps the colour: 200 * 192 >> 7 is 300, which is capped at 255 to fit the
    // byte.
    for (int ch = 0; ch < 3; ++ch)
      k.colour[ch] = static_cast<uint8_t>(std::min(255u, (uint32_t(colour[ch]) * scale.U8()) >> 7));
    k.colour[3] = colour[3];
    if (textured) {
      k.u = rec.U16At(4);
      k.v = rec.U16At(6);
    }
    return k;
  };
  for (uint32_t pass = 0; pass < passes; ++pass) {
    const uint32_t m = passes == 2 ? 1 - pass : 0;
    // T holds the facing tests still due. Bit 0x04 tests each triangle; 0x02 alone tests the
    // first, and again after each textured triangle drawn, since T is then reset. With 0x02 in F a
    // triangle facing away ends the pass, otherwise only that triangle is skipped.
    uint32_t T = F;
    size_t rb = 1;
    for (size_t rc = 2; rc < count; ++rc) {
      Corner k[3] = {corner(0, m), corner(rb, m), corner(rc, m)};
      rb = rc;
      if (T & 0x06) {
        const bool facing = Facing(k, F & 1, m);
        T &= ~0x02u;
        if (!facing) {
          if (F & 0x02) break;
          continue;
        }
      }
      if (!ZoneAcceptTable[ZoneOr(k, 3)]) continue;
      Emit(c, kSlotFirstTriangle + kind, kind, k, 3, surface, nullptr, c.primitiveFlags, k[0].depth);
      if (textured) T = F;
    }
  }
  return next;
}

const uint8_t* Line(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  const uint32_t a = in.U16At(2), b = in.U16At(4);
  if (!VertexOk(c, a) || !VertexOk(c, b)) return nullptr;
  const ProjectedPoint& A = c.vertexSlots[a].point;
  const ProjectedPoint& B = c.vertexSlots[b].point;
  if (!ZoneAcceptTable[A.zone | B.zone]) return p + 6;
  Surface s{};
  if (!LookUp(c, false, in.U16At(0), s)) return p + 6;
  LineRecord record{};
  record.vertex[0] = {A.x, A.y, A.depth};
  record.vertex[1] = {B.x, B.y, B.depth};
  record.flags = c.primitiveFlags;
  record.colour = s.colour;
  uint32_t units = 2;
  if (c.fogged) {
    record.fogColour = c.fogColour;
    record.fogAmount[0] = A.fog;
    record.fogAmount[1] = B.fog;
  }
  static_assert(sizeof(LineRecord) <= 32);
  void* payload = c.drawList->Add(SortKey(c, s, A.depth),
                                  Renderer::SlotOperation(c.fogged ? kSlotDrawLineFog : kSlotDrawLine), 0, 0, 0, units);
  std::memset(payload, 0, 32);
  std::memcpy(payload, &record, sizeof record);
  return p + 6;
}

namespace {

// Halves both until each magnitude is below 8192, which keeps their ratio: 20000 and 5000 end as
// 5000 and 1250.
void HalveTogether(int64_t& hx, int64_t& hy) {
  while (((hx < 0 ? -hx : hx) | (hy < 0 ? -hy : hy)) >= 8192) {
    hx >>= 1;
    hy >>= 1;
  }
}

// Wraps at 16 bits instead of clamping: 32767 + 1 gives -32768.
int16_t Add16(int32_t a, int64_t b) { return static_cast<int16_t>(static_cast<uint16_t>(uint64_t(int64_t(a) + b))); }

}  // namespace

// Draws a textured quad along the line between two vertices, its width set by operand word 1 over
// the mean depth. An end behind the viewer drops the beam, as there is no clipping.
const uint8_t* Beam(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 4)) return nullptr;
  const ByteReader in = Operands(p, 4);
  const uint32_t a = in.U16At(4), b = in.U16At(6);
  if (!VertexOk(c, a) || !VertexOk(c, b)) return nullptr;
  const ProjectedPoint A = c.vertexSlots[a].point, B = c.vertexSlots[b].point;
  if ((A.zone | B.zone) & kZoneBehind) return p + 8;
  Surface s{};
  if (!LookUp(c, true, in.U16At(0), s)) return p + 8;
  const ViewState& view = CurrentViewState;
  const int32_t dx = static_cast<int16_t>(static_cast<uint16_t>(B.x - A.x));
  const int32_t dy = static_cast<int16_t>(static_cast<uint16_t>(B.y - A.y));
  const int64_t squares = int64_t(dx) * dx + int64_t(dy) * dy;
  // The sum of squares can reach 2^31, so it is capped before the 32-bit root; the added 1
  // prevents a division by zero when both ends fall on one point.
  const int64_t len = int64_t(FixMath_Sqrt(static_cast<int32_t>(std::min<int64_t>(squares, INT32_MAX)))) + 1;
  // The direction in units of 1/32768: a step of (300, 400) has len 501 and gives (19621, 26162).
  const int64_t nx = dx * 32768 / len, ny = dy * 32768 / len;
  // The texture's ends reach past the end points; a texture as high as it
  // is wide has no ends to show.
  int64_t e = 0;
  const GraphicRecord g{s.graphic};
  const uint8_t index = g.TextureIndex(c.primitiveFlags & 1);
  if (index != kNoTexture) {
    const TextureEntry entry = g.Entry(index);
    const int64_t W = entry.width, H = entry.height;
    // Sized so that the texture's middle W - H spans the line. With W = 64, H = 16 and len = 501,
    // e is 83 at either end. A texture higher than wide makes e negative and pulls the ends in.
    if (W != H) e = len * H / ((W - H) * 2);
  }
  const int64_t ex = (nx * e) >> 15, ey = (ny * e) >> 15;
  const int64_t meanDepth = (int64_t(A.depth) + B.depth) / 2;
  const double scale = meanDepth ? double(in.U16At(2)) / double(meanDepth) : 0.0;
  int64_t hx = Float_RoundToInt(view.projectionScaleX * scale);
  int64_t hy = Float_RoundToInt(view.projectionScaleY * scale);
  HalveTogether(hx, hy);
  int64_t px = -((hx * ny) >> 15), py = (hy * nx) >> 15;
  // An offset whose low 16 bits are zero would vanish in Add16, so it becomes 1.
  if ((px & 0xFFFF) == 0) px = 1;
  if ((py & 0xFFFF) == 0) py = 1;
  Corner k[4]{};
  k[0].x = Add16(A.x, -ex + px), k[0].y = Add16(A.y, -ey + py);
  k[1].x = Add16(B.x, ex + px), k[1].y = Add16(B.y, ey + py);
  k[2].x = Add16(B.x, ex - px), k[2].y = Add16(B.y, ey - py);
  k[3].x = Add16(A.x, -ex - px), k[3].y = Add16(A.y, -ey - py);
  uint8_t zone = 0;
  for (Corner& q : k) {
    if (q.x < -1022 || q.x > 1022) return p + 8;
    q.zone = View_ZoneFlags(q.x, q.y);
    zone |= q.zone;
  }
  if (!ZoneAcceptTable[zone]) return p + 8;
  const int32_t depthA = static_cast<int16_t>(static_cast<uint16_t>(A.depth));
  const int32_t depthB = static_cast<int16_t>(static_cast<uint16_t>(B.depth));
  k[0].depth = k[3].depth = depthA;
  k[1].depth = k[2].depth = depthB;
  k[0].fog = k[3].fog = A.fog;
  k[1].fog = k[2].fog = B.fog;
  uint8_t light[4];
  View_GetHalfLitColour(light);
  const int kind = kPrimTexLit + (c.fogged ? kFogged : 0);
  // Keyed by the first end's full depth; the corners carry the cut ones.
  Emit(c, kSlotFirstQuad + kind, kind, k, 4, s, light, c.primitiveFlags | 0x100, A.depth);
  return p + 8;
}

// Draws a quad centred on one vertex, turned by an angle. Size and angle are value words resolved
// by Model_Value, so they may be constants, variables or channels.
const uint8_t* Sprite(ModelContext& c, const uint8_t* p, uint32_t w) {
  if (!Has(c, p, 4)) return nullptr;
  const ByteReader in = Operands(p, 4);
  const uint32_t v = in.U16At(0);
  if (!VertexOk(c, v)) return nullptr;
  const ProjectedPoint centre = c.vertexSlots[v].point;
  if (centre.zone & kZoneBehind) return p + 8;
  const uint32_t op = w & 0xFF;
  const bool textured = op == kOpSpriteTextured || op == kOpSpriteTexturedLit;
  const bool lit = op == kOpSpriteLit || op == kOpSpriteTexturedLit;
  const ViewState& view = CurrentViewState;
  const int32_t z = centre.depth;
  const uint32_t S = Model_Value(c, in.U16At(4));
  const uint32_t angle = Model_Value(c, in.U16At(6));
  int64_t hx = Float_RoundToInt(double(view.projectionScaleX) * (2.0 * S) / z);
  int64_t hy = Float_RoundToInt(double(view.projectionScaleY) * (2.0 * S) / z);
  HalveTogether(hx, hy);
  // Multiplying by 65537 repeats the 16-bit sine in the upper half, 0x7FFF becoming 0x7FFF7FFF, so
  // that the shifts by 31 treat it as almost one. Adding 16384, a quarter turn, gives the cosine.
  const int64_t sn = int64_t(SineTable_Lookup(int32_t(angle))) * 65537;
  const int64_t cs = int64_t(SineTable_Lookup(int32_t(angle) + 16384)) * 65537;
  const int64_t ax = (hx * cs) >> 31, bx = (hx * sn) >> 31, ay = (hy * sn) >> 31, by = (hy * cs) >> 31;
  static constexpr int kX[4] = {-1, 1, 1, -1}, kY[4] = {-1, -1, 1, 1};
  Corner k[4]{};
  uint8_t zone = 0;
  for (int i = 0; i < 4; ++i) {
    k[i].x = Add16(centre.x, kX[i] * ax - kY[i] * bx);
    k[i].y = Add16(centre.y, kX[i] * ay + kY[i] * by);
    k[i].depth = z;
    k[i].fog = centre.fog;
    k[i].zone = View_ZoneFlags(k[i].x, k[i].y);
    zone |= k[i].zone;
  }
  if (!ZoneAcceptTable[zone]) return p + 8;
  Surface s{};
  if (!LookUp(c, textured, in.U16At(2), s)) return p + 8;
  uint8_t light[4];
  View_GetHalfLitColour(light);
  const int base = textured ? (lit ? kPrimTexLit : kPrimTex) : (lit ? kPrimLit : kPrimFlat);
  const int kind = base + (c.fogged ? kFogged : 0);
  Emit(c, kSlotFirstQuad + kind, kind, k, 4, s, light, c.primitiveFlags, z);
  return p + 8;
}

}  // namespace modelcode
