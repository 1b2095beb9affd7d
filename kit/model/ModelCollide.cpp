#include "kit/model/ModelCollide.h"

#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelInternal.h"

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

void ModelCollide_QueryPair(CollisionResult& result, const CollisionPair& pair) {
  result.hit = 0;
  if (!pair.first || !pair.second) return;
  CollisionQuery q{};
  q.context = pair.first;
  q.secondContext = pair.second;
  q.model = pair.firstModel;
  q.secondModel = pair.secondModel;
  q.position = Offset(pair.second->object.position, pair.first->object.position, false);
  q.strategy = &ModelCollide_ModelStrategy;
  ModelCollide_Interpret(result, q);
}
