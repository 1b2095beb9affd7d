#include "kit/model/ModelCollide.h"

#include <algorithm>
#include <cmath>

#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelInternal.h"
#include "kit/model/ModelVertices.h"

DEFINE_MODULE(ModelCollideModule, {Module_NoInit, Noop}, {ModelPrimsModule_Open, ModelPrimsModule_Close},
              {Math3DModule_Open, Math3DModule_Close}, {CatchModule_Open, CatchModule_Close})

using namespace modelcode;

namespace {

// Collision opcodes.
enum : uint8_t {
  kCollideSubModel = 5,
  kCollideOrient = 48,
  kCollideLookAt = 49,
  kCollideExpression = 54,
  kCollideEnd = 136,
  kCollideQuad = 137,
  kCollideTriangle = 138,
  kCollideRequire = 139,
  kCollideGroup = 140,
  kCollideGroupEnd = 141,
  kCollideSphere = 142,
  kCollideBox = 143,
  kCollideCylinder = 144,
  kCollideSkipOnMiss = 149,
};

// The drawing vertex operation each collision vertex opcode stands for; 0
// for the others.
struct VertexOpTable {
  uint8_t drawing[256];
};
constexpr VertexOpTable MakeVertexOps() {
  VertexOpTable t{};
  const uint8_t pairs[][2] = {{7, 32},  {24, 35}, {44, 37},  {45, 36},  {46, 33},  {47, 38}, {61, 34},
                              {73, 43}, {97, 39}, {126, 40}, {133, 42}, {150, 44}, {151, 45}};
  for (const auto& p : pairs) t.drawing[p[0]] = p[1];
  return t;
}
constexpr VertexOpTable kVertexOps = MakeVertexOps();

IntVector Offset(const IntVector& a, const IntVector& b, bool add) {
  auto f = [add](int32_t x, int32_t y) {
    return static_cast<int32_t>(add ? uint32_t(x) + uint32_t(y) : uint32_t(x) - uint32_t(y));
  };
  return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)};
}

struct Hit {
  int32_t depth;
  FloatVector normal;
};

class CollisionRun {
 public:
  CollisionRun(CollisionResult& result, const CollisionQuery& query, ModelContext& c)
      : result_(result), query_(query), c_(c), run_(*query.run) {}

  void Run() {
    const uint8_t* p = c_.programBegin;
    for (;;) {
      // A jump outside the program ends the run as its end does.
      if (p < c_.programBegin || p >= c_.programEnd) return;
      if (run_.exhausted) return;
      if (run_.budget == 0) {
        run_.exhausted = true;
        return;
      }
      --run_.budget;
      p = Step(p);
      if (!p) return;
    }
  }

  void Finish() {
    if (best_ > 0) {
      result_.hit = 1;
      result_.normal = bestNormal_;
      result_.depth = best_;
    } else {
      result_.hit = 0;
    }
  }

 private:
  bool Fits(const uint8_t* a, size_t bytes) const {
    return a >= c_.programBegin && a <= c_.programEnd && size_t(c_.programEnd - a) >= bytes;
  }
  // The operands of a command that Fits() has measured, as a reader over
  // exactly those bytes.
  static ByteReader Args(const uint8_t* a, size_t bytes) { return Measured(a, bytes, "Shape collision program"); }
  // Operands sit at the next even offset, or the next multiple of 4 for the
  // tests with 32-bit sizes; records start on a 4-byte boundary.
  const uint8_t* Aligned(const uint8_t* p, uint8_t op) const {
    const size_t mask = (op == kCollideSphere || op == kCollideBox || op == kCollideCylinder) ? 3 : 1;
    const size_t at = size_t(p - c_.model);
    return c_.model + ((at + mask) & ~mask);
  }
  bool VertexOk(uint32_t v) const { return v < c_.header.vertexSlots; }

  // What a hit keeps: the result takes over the running depth when it has
  // none, and the deepest result is kept unless a skip test follows, for
  // which the hit only guards what comes after.
  void Record(const uint8_t* next) {
    if (result_.depth == -1) {
      result_.depth = current_.depth;
      result_.normal = current_.normal;
    }
    current_ = {result_.depth, result_.normal};
    const bool guard = next >= c_.programBegin && next < c_.programEnd && *next == kCollideSkipOnMiss;
    if (!guard && current_.depth > best_) {
      best_ = current_.depth;
      bestNormal_ = current_.normal;
    }
  }

  // Where a failed face continues: the end of its open group. Outside a
  // group there is nowhere to go, and the run ends.
  const uint8_t* LeaveGroup() {
    if (!groupOpen_) return nullptr;
    groupOpen_ = false;
    return groupEnd_;
  }

  const uint8_t* Step(const uint8_t* p);
  const uint8_t* SubModel(const uint8_t* a);
  const uint8_t* Orient(const uint8_t* a);

  CollisionResult& result_;
  const CollisionQuery& query_;
  ModelContext& c_;
  ModelRun& run_;
  int32_t best_ = -1;
  FloatVector bestNormal_{0, 0, 0};
  Hit current_{-1, {0, 0, 0}};
  bool groupOpen_ = false;
  const uint8_t* groupEnd_ = nullptr;
};

const uint8_t* CollisionRun::Step(const uint8_t* p) {
  const uint8_t op = *p++;
  const uint8_t* a = Aligned(p, op);
  switch (op) {
    case kCollideSphere: {
      if (!Fits(a, 6)) return nullptr;
      ByteReader in = Args(a, 6);
      const int32_t radius = in.I32();
      const uint16_t v = in.U16();
      if (!VertexOk(v)) return nullptr;
      result_.hit = 0;
      result_.depth = -1;
      query_.strategy->sphere(result_, query_, v, radius);
      if (result_.hit) Record(a + 6);
      return a + 6;
    }
    case kCollideCylinder: {
      if (!Fits(a, 10)) return nullptr;
      ByteReader in = Args(a, 10);
      const int32_t radius = in.I32();
      const int32_t height = in.I32();
      const uint16_t v = in.U16();
      if (!VertexOk(v)) return nullptr;
      result_.hit = 0;
      result_.depth = -1;
      query_.strategy->cylinder(result_, query_, v, radius, height);
      if (result_.hit) Record(a + 10);
      return a + 10;
    }
    case kCollideBox: {
      if (!Fits(a, 14)) return nullptr;
      ByteReader in = Args(a, 14);
      int32_t half[3];
      for (int32_t& h : half) h = in.I32();
      const uint16_t v = in.U16();
      if (!VertexOk(v)) return nullptr;
      result_.hit = 0;
      result_.depth = -1;
      query_.strategy->box(result_, query_, v, half);
      if (result_.hit) Record(a + 14);
      return a + 14;
    }
    case kCollideGroup:
      if (!Fits(a, 2)) return nullptr;
      result_.depth = -1;
      groupOpen_ = true;
      groupEnd_ = a + Args(a, 2).I16();
      return a + 2;
    case kCollideQuad:
    case kCollideTriangle: {
      const size_t n = op == kCollideQuad ? 4 : 3;
      if (!Fits(a, 2 * n)) return nullptr;
      ByteReader in = Args(a, 2 * n);
      uint16_t words[4] = {};
      for (size_t i = 0; i < n; ++i) {
        words[i] = in.U16();
        if (!VertexOk(words[i])) return nullptr;
      }
      // A face that misses must not pass on the hit of the face before it.
      result_.hit = 0;
      (op == kCollideQuad ? query_.strategy->quad : query_.strategy->triangle)(result_, words, query_);
      return result_.hit == 1 ? a + 2 * n : LeaveGroup();
    }
    case kCollideRequire:
      if (!Fits(a, 2)) return nullptr;
      return result_.hit ? a + 2 : LeaveGroup();
    case kCollideGroupEnd:
      // Closing the group also ends it for any face that strays after it.
      if (groupOpen_) {
        groupOpen_ = false;
        result_.hit = 1;
        Record(p);
      }
      return p;
    case kCollideSkipOnMiss:
      if (!Fits(a, 2)) return nullptr;
      return result_.hit == 1 ? a + 2 : a + Args(a, 2).I16();
    case kCollideSubModel:
      return SubModel(a);
    case kCollideOrient:
      return Orient(a);
    case kCollideLookAt:
      if (!Fits(a, 6)) return nullptr;
      return OrientLookAt(c_, a, 0);
    case kCollideExpression: {
      if (!Fits(a, 8)) return nullptr;
      const uint16_t k = Args(a, 8).U16();
      if (k > 15) return nullptr;
      return Arithmetic(c_, a + 2, kOpAdd + k);
    }
    case 135:
    case 147:
    case 148:
      return p;
    case kCollideEnd:
      return nullptr;
    default:
      // The vertex operations take their argument byte from the opcode.
      if (kVertexOps.drawing[op]) return VertexOperation(c_, a, kVertexOps.drawing[op] | uint32_t(op) << 8);
      return nullptr;
  }
}

const uint8_t* CollisionRun::Orient(const uint8_t* a) {
  if (!Fits(a, 1)) return nullptr;
  const size_t bytes = Args(a, 1).U8() ? 9 : 5;
  if (!Fits(a, bytes)) return nullptr;
  ByteReader in = Args(a, bytes);
  in.Skip(1);
  while (!in.AtEnd()) {
    const uint8_t set = in.U8();
    const uint16_t value = in.U16();
    const uint8_t last = in.U8();
    if (set) {
      c_.object.matrix.CopyPermuted(c_.local, static_cast<uint32_t>(static_cast<int8_t>(last) >> 2));
      if (value != 0) RotateAbout(c_.local, last & 3u, Model_Value(c_, value));
    } else {
      RotateAbout(c_.local, last & 3u, Model_Value(c_, value));
    }
  }
  return a + bytes;
}

const uint8_t* CollisionRun::SubModel(const uint8_t* a) {
  if (!Fits(a, 8)) return nullptr;
  ByteReader in = Args(a, 8);
  const int16_t id = in.I16();
  const uint32_t code = in.U16();
  const uint8_t* next = a + in.I16();
  const uint32_t v = in.U16();
  if (!VertexOk(v)) return nullptr;
  // A sub-model that is missing or nested too deep is no obstacle.
  result_.hit = 0;
  const uint8_t* model = run_.depth < kModelMaxNesting && c_.shapeTable
                             ? static_cast<const uint8_t*>(c_.shapeTable->GetEntry(id))
                             : nullptr;
  if (!model) return next;
  ModelContext sub{};
  const IntVector w = c_.vertexSlots[v].world;
  sub.object.position = w;
  sub.object.matrix = c_.object.matrix;
  if ((code & 7) == 6)
    sub.object.matrix = c_.local;
  else
    c_.object.matrix.CopyPermuted(sub.object.matrix, code);
  sub.projection = c_.projection;
  sub.drawList = c_.drawList;
  sub.valueSource = c_.valueSource;
  sub.graphicTable = c_.graphicTable;
  sub.colourTable = c_.colourTable;
  sub.shapeTable = c_.shapeTable;
  sub.fogColour = c_.fogColour;
  sub.view = c_.view;
  sub.primitiveFlags = c_.primitiveFlags;
  sub.variables[0] = static_cast<uint16_t>(c_.variables[0] + 1);
  sub.variables[1] = c_.variables[1];
  sub.variables[2] = c_.variables[2];
  sub.callerOperands = a + 6;
  sub.callerEnd = c_.programEnd;
  sub.parent = &c_;
  sub.local.SetIdentity();
  sub.local.count = 0;
  CollisionQuery child = query_;
  child.context = &sub;
  child.model = model;
  // Rays place the model in ray space, where the child lies further along
  // by its vertex; every other query is relative to the model, and the
  // child's origin moves the other way.
  child.position = Offset(query_.position, w, query_.strategy == &ModelCollide_RayStrategy);
  ++run_.depth;
  ModelCollide_Interpret(result_, child);
  --run_.depth;
  View_SetObjectPlacement(c_.object);
  if (result_.hit == 1) Record(next);
  return run_.exhausted ? nullptr : next;
}

// Reads a program for its reach, command by command as the run would
// decode them. Where the run would end (the end command, an unknown one,
// operands past the end, a bad vertex) the reading stops; a skip must land
// on a command read, or past the program.
class ReachReading {
 public:
  ReachReading(const uint8_t* model, const ModelHeader& h, const Matrix& m)
      : model_(model),
        h_(h),
        begin_(model + kModelHeaderBytes),
        end_(begin_ + 4 * size_t(h.collisionLength)),
        length_(size_t(end_ - begin_)),
        sources_(model + Model_SourceVertexOffset(h)),
        m_(m) {
    for (const FloatVector& r : m.row) norm_ += double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z;
    norm_ = std::sqrt(norm_);
  }

  bool Read(CollisionReach& reach) {
    if (h_.vertexSlots > kMaxSlots) return false;
    std::fill_n(written_, h_.vertexSlots, false);
    std::fill_n(starts_, length_, false);
    std::fill_n(tests_, length_, false);
    const uint8_t* p = begin_;
    while (p < end_) {
      starts_[Offset(p)] = true;
      const uint8_t* next = Command(p);
      if (failed_) return false;
      if (!next) break;
      p = next;
    }
    // Where the reading stopped: the end of the program, or a command that
    // ends the run.
    const size_t stop = Offset(p);
    for (size_t i = 0; i < jumpCount_; ++i)
      if (jumps_[i] < length_ && (jumps_[i] > stop || !starts_[jumps_[i]])) return false;
    // The run in which every test misses: skips jump, requirements end it.
    uint32_t commands = 0;
    bool tested = false;
    for (size_t at = 0; at < length_;) {
      ++commands;
      if (at >= stop) break;
      tested = tested || tests_[at];
      at = missNext_[at];
    }
    reach.primitiveCount = count_;
    for (uint32_t i = 0; i < count_; ++i) reach.primitives[i] = primitives_[i];
    reach.missCommands = commands;
    reach.missTests = tested;
    reach.vertexSlots = h_.vertexSlots;
    return true;
  }

 private:
  static constexpr uint32_t kMaxSlots = 512;
  static constexpr size_t kMaxProgram = 4 * 255;
  static constexpr double kFar = 1 << 24, kLarge = 1 << 24;

  static ByteReader Args(const uint8_t* a, size_t bytes) { return Measured(a, bytes, "Shape collision program"); }
  bool Fits(const uint8_t* a, size_t bytes) const { return a >= begin_ && a <= end_ && size_t(end_ - a) >= bytes; }
  const uint8_t* Aligned(const uint8_t* p, uint8_t op) const {
    const size_t mask = (op == kCollideSphere || op == kCollideBox || op == kCollideCylinder) ? 3 : 1;
    return model_ + ((size_t(p - model_) + mask) & ~mask);
  }
  size_t Offset(const uint8_t* p) const { return size_t(p - begin_); }
  bool Written(uint32_t v) const { return v < h_.vertexSlots && written_[v]; }
  const uint8_t* Fail() {
    failed_ = true;
    return nullptr;
  }
  // The command at p goes on at next, in every run.
  const uint8_t* Next(const uint8_t* p, const uint8_t* next) {
    missNext_[Offset(p)] = static_cast<uint16_t>(std::min(Offset(next), length_));
    return next;
  }
  // A primitive of the kind and size (as CollisionReach counts it) at
  // vertex v; on a bad vertex the run ends.
  const uint8_t* Primitive(const uint8_t* p, uint32_t v, int kind, double size, const uint8_t* next) {
    if (v >= h_.vertexSlots) return nullptr;
    if (!written_[v] || count_ == CollisionReach::kMostPrimitives || !(size < kLarge)) return Fail();
    const Placed& at = placed_[v];
    primitives_[count_++] = {at.x, at.y, at.z, at.slack, kind, size};
    tests_[Offset(p)] = true;
    return Next(p, next);
  }
  // Where a vertex of the model's own lies on the world's axes, with what
  // the run's rounding can move it by.
  void Place(uint32_t slot, double x, double y, double z) {
    const FloatVector* r = m_.row;
    const double wx = r[0].x * x + r[1].x * y + r[2].x * z, wy = r[0].y * x + r[1].y * y + r[2].y * z,
                 wz = r[0].z * x + r[1].z * y + r[2].z * z;
    const double slack = 2 + 1e-5 * norm_ * std::sqrt(x * x + y * y + z * z);
    if (!(std::fabs(wx) < kFar && std::fabs(wy) < kFar && std::fabs(wz) < kFar && slack < kFar)) {
      failed_ = true;
      return;
    }
    placed_[slot] = {wx, wy, wz, slack};
    written_[slot] = true;
  }
  // A vertex command may come only before the first branch, so that every
  // run that reaches a primitive has placed what it stands on.
  const uint8_t* Vertices(const uint8_t* p, const uint8_t* a, uint8_t op);
  const uint8_t* Command(const uint8_t* p);

  const uint8_t* model_;
  ModelHeader h_;
  const uint8_t* begin_;
  const uint8_t* end_;
  size_t length_;
  const uint8_t* sources_;
  const Matrix& m_;
  double norm_ = 0;
  uint32_t count_ = 0;
  CollisionReach::Primitive primitives_[CollisionReach::kMostPrimitives];
  struct Placed {
    double x, y, z, slack;
  };
  Placed placed_[kMaxSlots];
  bool branched_ = false;
  bool failed_ = false;
  size_t jumpCount_ = 0;
  // Only the first vertexSlots and length_ entries are used.
  bool written_[kMaxSlots];
  bool starts_[kMaxProgram];
  bool tests_[kMaxProgram];
  uint16_t missNext_[kMaxProgram];
  uint16_t jumps_[kMaxProgram];
};

const uint8_t* ReachReading::Vertices(const uint8_t* p, const uint8_t* a, uint8_t op) {
  if (branched_) return Fail();
  const uint32_t drawing = kVertexOps.drawing[op];
  const uint32_t arg = op;
  if (drawing == kOpTransform) {
    if (!Fits(a, 2)) return nullptr;
    const uint32_t v = Args(a, 2).U16();
    if (v / 2 >= h_.vertexCount) return nullptr;
    for (uint32_t i = 0; i < 4; ++i)
      if (((arg >> (2 * i)) & 3) && v + i >= h_.vertexSlots) return nullptr;
    ByteReader in = Measured(sources_ + kModelVertexBytes * (v / 2), kModelVertexBytes, "Shape vertices");
    const double x = in.I16(), y = in.I16(), z = in.I16();
    for (uint32_t i = 0; i < 4; ++i)
      if ((arg >> (2 * i)) & 1) Place(v + i, (i & 1) ? -x : x, y, z);
    if (failed_) return nullptr;
    return Next(p, a + 2);
  }
  // Reflected through the origin, where every run places the model, or
  // halfway between two: no farther than what they are made from.
  const size_t words = drawing == kOpReflect ? 2 : drawing == kOpMidpoint ? 3 : 0;
  if (!words) return Fail();
  if (!Fits(a, 2 * words)) return nullptr;
  ByteReader in = Args(a, 2 * words);
  const uint32_t d = in.U16();
  uint32_t sources[2] = {in.U16(), words == 3 ? in.U16() : 0u};
  for (uint32_t g = 0; g < 2; ++g) {
    if (!((arg >> (2 * g)) & 3)) continue;
    if (d + g >= h_.vertexSlots) return nullptr;
    for (size_t i = 0; i + 1 < words; ++i)
      if ((sources[i] ^ g) >= h_.vertexSlots) return nullptr;
  }
  for (uint32_t g = 0; g < 2; ++g) {
    const uint32_t bits = (arg >> (2 * g)) & 3;
    if (!bits) continue;
    for (size_t i = 0; i + 1 < words; ++i)
      if (!Written(sources[i] ^ g)) return Fail();
    if (!(bits & 1)) continue;
    // Halving truncates each axis by under 1.
    const Placed e = placed_[sources[0] ^ g];
    if (words == 2) {
      placed_[d + g] = {-e.x, -e.y, -e.z, e.slack};
    } else {
      const Placed& f = placed_[sources[1] ^ g];
      placed_[d + g] = {(e.x + f.x) / 2, (e.y + f.y) / 2, (e.z + f.z) / 2, std::max(e.slack, f.slack) + 1};
    }
    written_[d + g] = true;
  }
  return Next(p, a + 2 * words);
}

const uint8_t* ReachReading::Command(const uint8_t* p) {
  const uint8_t op = *p;
  const uint8_t* a = Aligned(p + 1, op);
  switch (op) {
    case kCollideSphere: {
      if (!Fits(a, 6)) return nullptr;
      ByteReader in = Args(a, 6);
      const double radius = std::fabs(double(in.I32()));
      return Primitive(p, in.U16(), 0, radius, a + 6);
    }
    case kCollideCylinder: {
      if (!Fits(a, 10)) return nullptr;
      ByteReader in = Args(a, 10);
      const double radius = std::fabs(double(in.I32())), height = std::fabs(double(in.I32()));
      return Primitive(p, in.U16(), 1, 2 * radius + height, a + 10);
    }
    case kCollideBox: {
      if (!Fits(a, 14)) return nullptr;
      ByteReader in = Args(a, 14);
      double squares = 0;
      for (int k = 0; k < 3; ++k) {
        const double h = in.I32();
        squares += h * h;
      }
      return Primitive(p, in.U16(), 2, std::sqrt(squares), a + 14);
    }
    case kCollideRequire:
      // Outside a group a failed requirement ends the run.
      if (!Fits(a, 2)) return nullptr;
      branched_ = true;
      missNext_[Offset(p)] = static_cast<uint16_t>(length_);
      return a + 2;
    case kCollideSkipOnMiss: {
      if (!Fits(a, 2)) return nullptr;
      const int64_t to = int64_t(Offset(a)) + Args(a, 2).I16();
      if (to <= int64_t(Offset(p))) return Fail();
      branched_ = true;
      const auto target = static_cast<uint16_t>(std::min<int64_t>(to, int64_t(length_)));
      jumps_[jumpCount_++] = target;
      missNext_[Offset(p)] = target;
      return a + 2;
    }
    case 135:
    case 147:
    case 148:
      return Next(p, p + 1);
    case kCollideEnd:
      return nullptr;
    default:
      if (kVertexOps.drawing[op]) return Vertices(p, a, op);
      // The run ends on a command it does not know; the others (groups and
      // faces, sub-models, turns, values) reach where a reading cannot tell.
      return op == kCollideSubModel || op == kCollideOrient || op == kCollideLookAt || op == kCollideExpression ||
                     op == kCollideGroup || op == kCollideGroupEnd || op == kCollideQuad || op == kCollideTriangle
                 ? Fail()
                 : nullptr;
  }
}

}  // namespace

void ModelCollide_Interpret(CollisionResult& result, const CollisionQuery& query) {
  result.hit = 0;
  if (!query.model || !query.context || !query.strategy) return;
  const uint8_t* model = query.model;
  const ModelHeader h = Model_ReadHeader(model);
  if (h.collisionRadius == 0) return;
  ModelRun fresh{kModelCommandBudget, 0, false};
  CollisionQuery q = query;
  if (!q.run) q.run = &fresh;
  ModelContext& c = *q.context;
  c.object.position = {0, 0, 0};
  c.projection = &DefaultProjectionOps;
  c.model = model;
  c.header = h;
  c.normalCount = Model_NormalCount(h);
  c.sourceVertices = model + Model_SourceVertexOffset(h);
  c.normals = model + Model_NormalOffset(h);
  c.programBegin = model + kModelHeaderBytes;
  c.programEnd = c.programBegin + 4 * size_t(h.collisionLength);
  c.run = q.run;
  c.table = nullptr;
  c.fogged = 0;
  const uint32_t mark = Model_ReserveScratch(c, h.vertexSlots, 2);
  View_SetObjectPlacement(c.object);
  CollisionRun run(result, q, c);
  run.Run();
  Model_ReleaseScratch(mark);
  run.Finish();
}

void ModelCollide_Query(CollisionResult& result, const CollisionQuery& query) { ModelCollide_Interpret(result, query); }

bool ModelCollide_MeasureReach(const uint8_t* model, const Matrix& matrix, CollisionReach& reach) {
  if (!model) return false;
  const ModelHeader h = Model_ReadHeader(model);
  if (h.collisionRadius == 0) return false;
  return ReachReading(model, h, matrix).Read(reach);
}

namespace {

// Two models whose reaches lie apart miss: the first's run, in which every
// one of the second's runs would be spared, leaves only what it leaves on
// a miss (the view placed on the first at the origin, the result's depth
// unset once it came to a test).
bool SparePair(CollisionResult& result, const CollisionPair& pair, const IntVector& offset,
               const CollisionReach& second) {
  CollisionReach first;
  if (!ModelCollide_MeasureReach(pair.firstModel, pair.first->object.matrix, first)) return false;
  const double x = offset.x, y = offset.y, z = offset.z;
  if (std::fabs(x) > 0x1p28 || std::fabs(y) > 0x1p28 || std::fabs(z) > 0x1p28) return false;
  for (uint32_t i = 0; i < first.primitiveCount; ++i) {
    const CollisionReach::Primitive& a = first.primitives[i];
    for (uint32_t j = 0; j < second.primitiveCount; ++j) {
      const CollisionReach::Primitive& b = second.primitives[j];
      const double dx = a.x - x - b.x, dy = a.y - y - b.y, dz = a.z - z - b.z;
      if (!(std::sqrt(dx * dx + dy * dy + dz * dz) - a.slack - b.slack >
            ModelCollide_TouchReach(a.kind, a.size, b.kind, b.size) + 2))
        return false;
    }
  }
  // Reservations that would not fit raise, as the runs' would have.
  if (ModelScratchUsed + 24ull * (first.vertexSlots + second.vertexSlots) + 16 > kModelScratchBytes) return false;
  pair.first->object.position = {0, 0, 0};
  View_SetObjectPlacement(pair.first->object);
  result.hit = 0;
  if (first.missTests) result.depth = -1;
  return true;
}

}  // namespace

void ModelCollide_QueryPair(CollisionResult& result, const CollisionPair& pair) {
  result.hit = 0;
  if (!pair.first || !pair.second) return;
  CollisionQuery q{};
  CollisionReach reach;
  if (ModelCollide_MeasureReach(pair.secondModel, pair.second->object.matrix, reach)) q.secondReach = &reach;
  q.position = Offset(pair.second->object.position, pair.first->object.position, false);
  if (q.secondReach && pair.first != pair.second && SparePair(result, pair, q.position, reach)) return;
  q.context = pair.first;
  q.secondContext = pair.second;
  q.model = pair.firstModel;
  q.secondModel = pair.secondModel;
  q.strategy = &ModelCollide_ModelStrategy;
  ModelCollide_Interpret(result, q);
}
