/*
 * Interprets models stored as programs of 16-bit command words. The drawing entry points publish a
 * placement, reject objects out of view and build a context; the interpreter then locates the
 * model's tables, computes its initial vertex and light ranges and dispatches commands through a
 * handler table. A handler returns the position of the next command, or null to stop. Handlers
 * cooperate through the context's vertex slots, variables and local matrix, and through the shared
 * CurrentViewState, which nested models change and must put back. The view's projection and fog
 * range have to be published before drawing, because the visibility and fog tests read them from
 * that shared state.
 */
#include "kit/model/ModelRender.h"

#include <cmath>
#include <cstring>

#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelInternal.h"

DEFINE_MODULE(ModelRenderModule, {Module_NoInit, Noop}, {Graph2DModule_Open, Graph2DModule_Close},
              {DrawListModule_Open, DrawListModule_Close}, {FixMathModule_Open, FixMathModule_Close},
              {Math3DModule_Open, Math3DModule_Close}, {CatchModule_Open, CatchModule_Close})

using namespace modelcode;

namespace {

// Subtracting in double keeps widely separated 32-bit coordinates from overflowing. Coincident
// points give the +X axis instead of a division by zero.
FloatVector NormalisedDirection(const IntVector& from, const IntVector& to) {
  const double x = double(to.x) - from.x, y = double(to.y) - from.y, z = double(to.z) - from.z;
  const double length = std::sqrt(x * x + y * y + z * z);
  if (length == 0) return {1.0f, 0.0f, 0.0f};
  return {float(x / length), float(y / length), float(z / length)};
}

// Keeps the low 16 bits of the difference and reads them as signed: a difference of 40000 becomes
// -25536. The unsigned subtraction makes wrapping well defined.
int16_t Cut16(int32_t a, int32_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)));
}

}  // namespace

// Resolves an operand word to a variable, a channel reading or a constant, according to its kind
// bits. Handlers use it wherever an operand may be any of the three.
uint16_t Model_Value(const ModelContext& c, uint16_t word) {
  switch (word & kValueKindMask) {
    case kValueVariable: {
      const uint32_t index = word & 63u;
      // Variables 22 to 63 can be named but do not exist: they read 0.
      return index < kModelVariables ? c.variables[index] : 0;
    }
    case kValueChannel:
      // The mask drops bits 6 and 7 from the channel number. Without a value source every channel
      // reads 0.
      return c.valueSource ? static_cast<uint16_t>(c.valueSource->GetValue(c, word & 0xFF3Fu)) : 0;
    default:
      return Model_ConstantValue(word);
  }
}

// Tests the bounding sphere against the clip rectangle, using the view position left by the last
// placement, so the placement must be set first. Both edges are tested at the depth of the
// sphere's far side. With radius 100, an object at z -50 gives Z 50 and is rejected, while one at
// z 0 gives Z 100 and goes on to the edge tests.
bool Model_SphereVisible(int32_t radius) {
  const ViewState& v = CurrentViewState;
  const IntVector& p = v.objectView.position;
  const float rSx = float(double(radius) * v.projectionScaleX);
  const float rSy = float(double(radius) * v.projectionScaleY);
  const float Z = float(int64_t(p.z) + radius);
  if (Z < 64.0f) return false;
  // This is the projected column multiplied by Z, which avoids a division. With centreX 320, p.x 0
  // and Z 1000 it is 320000, to be compared with 0 and, for a width of 640, with 640000, each
  // widened by the scaled radius.
  const double a = double(v.centreX) * Z + double(p.x) * v.projectionScaleX;
  if (a < -double(rSx) || a >= double(v.clipWidth) * Z + rSx) return false;
  // The sign differs from the horizontal case because a larger y moves the point towards row 0.
  const double b = double(v.centreY) * Z - double(p.y) * v.projectionScaleY;
  if (b < -double(rSy) || b >= double(v.clipHeight) * Z + rSy) return false;
  return true;
}

// Leaves the fog range as it was; RenderView_Publish sets both.
void RenderView_PublishProjection(const RenderView& view) {
  ViewState& state = CurrentViewState;
  state.projectionScaleX = view.projectionScaleX;
  state.projectionScaleY = view.projectionScaleY;
  state.clipWidth = view.clipWidth;
  state.clipHeight = view.clipHeight;
  state.centreX = view.centreX;
  state.centreY = view.centreY;
}

void RenderView_Publish(const RenderView& view) {
  RenderView_PublishProjection(view);
  View_SetFogRange(view.fogStart, view.fogEnd);
}

// A negative shape number, a missing entry or an empty program returns before Model_Draw, so the
// current object placement stays untouched.
void Model_DrawGraphic(const RenderView& view, const ModelDrawItem& item) {
  if (!view.shapeTable || item.shape < 0) return;
  const uint8_t* model = static_cast<const uint8_t*>(view.shapeTable->GetEntry(item.shape));
  if (!model || Model_ReadHeader(model).drawLength == 0) return;
  Model_Draw(view, item, model);
}

namespace modelcode {

// Stores pointers and a few plain values. The context keeps the address of the view, so the view
// must outlive it.
void SetEnvironment(ModelContext& c, const RenderView& view, const ModelDrawItem& item) {
  c.projection = view.projection;
  c.drawList = view.drawList;
  c.valueSource = item.valueSource;
  c.graphicTable = view.graphicTable;
  c.colourTable = view.colourTable;
  c.shapeTable = view.shapeTable;
  c.fogColour = view.fogColour;
  c.view = &view;
  c.primitiveFlags = view.primitiveFlags;
}

// The current projectors live in the projection object, which nested models share. They must be
// chosen again whenever control returns to a context whose fog state may differ.
void ChooseProjectors(const ModelContext& c) {
  if (!c.projection) return;
  c.projection->currentObject = c.fogged ? c.projection->objectFogged : c.projection->object;
  c.projection->currentWorld = c.fogged ? c.projection->worldFogged : c.projection->world;
}

// Turns the header's offsets into pointers into the model data. drawLength counts 16-bit words,
// hence the doubling for programEnd. False means an empty program or ranges that do not fit, and
// callers then do no work.
bool Prepare(ModelContext& c, const uint8_t* model) {
  c.model = model;
  c.header = Model_ReadHeader(model);
  c.normalCount = Model_NormalCount(c.header);
  c.sourceVertices = model + Model_SourceVertexOffset(c.header);
  c.normals = model + Model_NormalOffset(c.header);
  c.programBegin = model + Model_DrawProgramOffset(c.header);
  c.programEnd = c.programBegin + 2 * size_t(c.header.drawLength);
  return c.header.drawLength != 0 && RangesFit(c, Model_HeaderRanges(c.header));
}

// The command loop. With body set, a zero word ends a child's body and the position after it is
// returned; at the top level a zero word is dispatched as opcode 0 instead. Null means the program
// stopped, and a null from a child's body stops the enclosing loop too.
const uint8_t* RunCommands(ModelContext& c, const uint8_t* p, bool body) {
  ModelRun& run = *c.run;
  for (;;) {
    if (run.exhausted || !Has(c, p, 1)) return nullptr;
    const uint16_t w = Operands(p, 1).U16();
    if (body && w == 0) return p + 2;
    // The exhausted flag stays set, so the loops of enclosing models that share this run stop as
    // well.
    if (run.budget == 0) {
      run.exhausted = true;
      return nullptr;
    }
    --run.budget;
    // The low byte picks the handler, which receives the position after the command word and the
    // whole word sign-extended. Word 0x812D calls handler 45 with w equal to 0xFFFF812D.
    p = c.table->handlers[w & 255](c, p + 2, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w))));
    if (!p) return nullptr;
  }
}

}  // namespace modelcode

void Model_Draw(const RenderView& view, const ModelDrawItem& item, const uint8_t* model) {
  // Must come before the sphere test, which reads the object's view position.
  View_SetObjectPlacement(item.placement);
  if (!Model_SphereVisible(Model_ReadHeader(model).radius)) return;
  // Value-initialising the context makes the model's variables start at 0.
  ModelContext c{};
  c.local.SetIdentity();
  c.local.count = 0;
  c.object = item.placement;
  SetEnvironment(c, view, item);
  ModelRun run{kModelCommandBudget, 0, false};
  c.run = &run;
  Model_Interpret(c, model);
}

// Expects a context with object, environment and run filled in, and the same object placement
// published. The cost of the header's ranges is charged before any of them is computed.
void Model_Interpret(ModelContext& c, const uint8_t* model) {
  if (!Prepare(c, model) || !Spend(c, RangeWork(Model_HeaderRanges(c.header)))) return;
  const ModelHeader& h = c.header;
  if (h.flags & kModelNeverFogged) {
    c.table = &ModelPlainTable;
    c.fogged = 0;
  } else {
    const int64_t z = CurrentViewState.objectView.position.z;
    // Fog uses the sphere's near side to drop a model and its far side to turn fog on. With radius
    // 100 and fog from 1000 to 2000, z 950 is fogged because 1050 reaches the start, and z 2100 is
    // dropped because 2000 reaches the end.
    if (z - h.radius >= CurrentViewState.fogEnd) return;
    c.fogged = z + h.radius >= CurrentViewState.fogStart ? 1 : 0;
    c.table = c.fogged ? &ModelFogTable : &ModelPlainTable;
  }
  // No return lies between the reservation and its release, so scratch is given back in nested
  // order.
  const uint32_t mark = Model_ReserveScratch(c, h.vertexSlots, ColourSlotCount(c));
  ChooseProjectors(c);
  View_GetAmbientColour(c.colourSlots[0]);
  View_GetAmbientColour(c.colourSlots[1]);
  // The ranges run before the program because its commands read the slots they fill.
  Model_ProjectRange(c, h.projectFirst, h.pairStart, h.projectEnd);
  Model_WorldRange(c, h.worldFirst, h.pairStart, h.worldEnd);
  Model_LightRange(c, h.lightFirst, h.lightPairStart, h.lightEnd);
  RunCommands(c, c.programBegin, false);
  Model_ReleaseScratch(mark);
}

namespace modelcode {

// Inside a child's body this also ends the enclosing program; inside a sub-model it ends only the
// sub-model, as SubModelRun ignores how that run finished.
const uint8_t* End(ModelContext&, const uint8_t*, uint32_t) { return nullptr; }

// Looks for the 0xFFFF terminator and returns the position after it. A list holding only the
// terminator is valid.
const uint8_t* SkipWordList(ModelContext& c, const uint8_t* p, uint32_t) {
  for (const uint8_t* start = p;; p += 2) {
    if (!Has(c, p, 1)) return Scanned(c, start, p, nullptr);
    if (Operands(p, 1).U16() == 0xFFFF) return Scanned(c, start, p, p + 2);
  }
}

// The distance is the argument read as a signed byte, from -128 to 127, so jumps can go backwards.
// The run's budget bounds any loop made this way.
const uint8_t* Jump(ModelContext& c, const uint8_t* p, uint32_t w) {
  return JumpTarget(c, p, static_cast<int8_t>(Argument(w)));
}

// Falls through when the test result equals the argument and jumps when it differs. With argument
// 1, an object at or beyond the threshold goes on to the next command.
const uint8_t* JumpDepth(ModelContext& c, const uint8_t* p, uint32_t w) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  // The low word is unsigned and the high word signed: words 0x8000 and 0x0001 make 32768 + 65536
  // = 98304.
  const int64_t threshold = int64_t(static_cast<int16_t>(in.U16At(4))) * 65536 + in.U16At(2);
  const uint32_t t = CurrentViewState.objectView.position.z >= threshold ? 1 : 0;
  if (t != Argument(w)) return JumpTarget(c, p, static_cast<int16_t>(in.U16At(0)));
  return p + 6;
}

// Follows the same convention as JumpDepth: argument 1 falls through when the two values differ,
// argument 0 when they are equal.
const uint8_t* JumpDiffer(ModelContext& c, const uint8_t* p, uint32_t w) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  const uint32_t t = Model_Value(c, in.U16At(2)) != Model_Value(c, in.U16At(4)) ? 1 : 0;
  if (t != Argument(w)) return JumpTarget(c, p, static_cast<int16_t>(in.U16At(0)));
  return p + 6;
}

// Decides by the sign of the dot product between a model normal and the offset between a vertex
// and the eye. The vertex slot must already hold its world position.
const uint8_t* JumpFacing(ModelContext& c, const uint8_t* p, uint32_t w) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  const uint32_t v = in.U16At(2), n = in.U16At(4);
  if (!VertexOk(c, v) || n >= c.normalCount) return nullptr;
  ByteReader normal = Measured(c.normals + kModelVertexBytes * n, kModelVertexBytes, "Shape normals");
  IntVector turned;
  const int16_t nx = normal.I16(), ny = normal.I16(), nz = normal.I16();
  // The normal is stored in model space, so it is turned by the object's matrix to be comparable
  // with the world-space offset.
  c.object.matrix.TransposeMulXYZ(turned, nx, ny, nz);
  // The eye offset wraps with the world, as the projectors' offsets do.
  const IntVector eye = c.view ? c.view->camera.position : CurrentViewState.camera.position;
  const IntVector e = View_WrappedDifference(c.vertexSlots[v].world, eye);
  // Unsigned products and sums wrap without undefined behaviour; only the top bit of the 32-bit
  // total decides the result.
  const uint32_t d =
      uint32_t(e.x) * uint32_t(turned.x) + uint32_t(e.y) * uint32_t(turned.y) + uint32_t(e.z) * uint32_t(turned.z);
  const uint32_t t = static_cast<int32_t>(d) < 0 ? 1 : 0;
  if (t != Argument(w)) return JumpTarget(c, p, static_cast<int16_t>(in.U16At(0)));
  return p + 6;
}

// Both inputs are 16-bit values widened without sign, and the result is cut back to 16 bits on
// storing, so 3 - 5 gives 65534. A destination outside the variables discards the result, and the
// program continues.
const uint8_t* Arithmetic(ModelContext& c, const uint8_t* p, uint32_t w) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  const uint32_t dest = in.U16At(0);
  const uint32_t A = Model_Value(c, in.U16At(2));
  const uint32_t B = Model_Value(c, in.U16At(4));
  uint32_t r = 0;
  switch (w & 0xFF) {
    case kOpAdd:
      r = A + B;
      break;
    case kOpSub:
      r = A - B;
      break;
    case kOpMul:
      r = A * B;
      break;
    case kOpDiv:
      // Division by zero leaves A unchanged.
      r = B == 0 ? A : A / B;
      break;
    case kOpShr:
      // Only the low five bits of the count matter: 33 shifts by 1, and 16 to 31 give 0.
      r = (B & 31) >= 16 ? 0 : A >> (B & 31);
      break;
    case kOpShl:
      r = A << (B & 31);
      break;
    case kOpMax:
      r = A > B ? A : B;
      break;
    case kOpBelow:
      // Limits A to below B: A 9 with B 4 gives 3.
      r = A < B ? A : B - 1;
      break;
    case kOpFrac:
      // Gives A / B as a 16-bit fraction: 1 over 4 is 16384. When A equals B, the 65536 is cut to
      // 0 on storing.
      r = B == 0 ? A : (A << 16) / B;
      break;
    case kOpSar:
      // Treats A as signed: 0xFFF8 (-8) shifted by 1 gives 0xFFFC (-4).
      r = static_cast<uint32_t>(int32_t(static_cast<int16_t>(A)) >> (B & 31));
      break;
    case kOpChannel:
      r = c.valueSource ? static_cast<uint16_t>(c.valueSource->GetValue(c, A + B)) : 0;
      break;
    case kOpZeroIfAbove:
      r = B > A ? 0 : A;
      break;
    case kOpZeroIfBelow:
      r = B < A ? 0 : A;
      break;
    case kOpSin:
    case kOpCos: {
      // Cosine is the sine a quarter turn ahead, 16384 of 65536 angle units.
      const int32_t angle = int32_t(B) + ((w & 0xFF) == kOpCos ? 16384 : 0);
      const int64_t s = int64_t(SineTable_Lookup(angle)) * 65537;
      // Scales A by the sine: with A 1000, a table value of 16384 gives 500. The 64-bit product
      // keeps the multiplication from overflowing.
      r = static_cast<uint32_t>((int64_t(A) * s) >> 31);
      break;
    }
    default:
      r = A & B;
      break;
  }
  if (dest < kModelVariables) c.variables[dest] = static_cast<uint16_t>(r);
  return p + 6;
}

// Rebuilds the local matrix from the object's matrix, replacing earlier local rotations. The
// object itself does not turn until OrientApply runs.
const uint8_t* OrientPermuted(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  c.object.matrix.CopyPermuted(c.local, in.U16At(0));
  // The raw word is tested, not its value, so a variable that holds 0 still goes through
  // RotateAbout.
  if (in.U16At(4) != 0) RotateAbout(c.local, in.U16At(2), Model_Value(c, in.U16At(4)));
  return p + 6;
}

// Turns the local matrix further, so successive rotations accumulate and their order matters.
const uint8_t* Rotate(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 2)) return nullptr;
  const ByteReader in = Operands(p, 2);
  RotateAbout(c.local, in.U16At(0), Model_Value(c, in.U16At(2)));
  return p + 4;
}

// Builds the local matrix from the directions from vertex a to b and from a to e. All three slots
// must already hold world positions.
const uint8_t* OrientLookAt(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  const uint32_t a = in.U16At(0), b = in.U16At(2), e = in.U16At(4);
  if (!VertexOk(c, a) || !VertexOk(c, b) || !VertexOk(c, e)) return nullptr;
  const FloatVector f = NormalisedDirection(c.vertexSlots[a].world, c.vertexSlots[b].world);
  const FloatVector u = NormalisedDirection(c.vertexSlots[a].world, c.vertexSlots[e].world);
  c.local.SetFromAxes(f, u, 0);
  return p + 6;
}

const uint8_t* OrientReset(ModelContext& c, const uint8_t* p, uint32_t) {
  c.local.row[0] = UnitAxes[UnitAxisPlusX];
  c.local.row[1] = UnitAxes[UnitAxisPlusY];
  c.local.row[2] = UnitAxes[UnitAxisPlusZ];
  return p;
}

// Affects vertices computed from here on; those already in slots are not recomputed. Inside a
// child's body the change lasts until ChildBody restores the saved placement.
const uint8_t* OrientApply(ModelContext& c, const uint8_t* p, uint32_t) {
  c.object.matrix = c.local;
  View_SetObjectPlacement(c.object);
  return p;
}

// Runs an inline body with its own placement but with the parent's vertex slots, variables and
// local matrix, so changes to those survive the child. The operands are a head of 3 words (aimed)
// or 4 (turned by angles), then 8 words of ranges, so the body starts 22 or 24 bytes after p.
const uint8_t* ChildBody(ModelContext& c, const uint8_t* p, uint32_t w, bool aimed, bool worldOnly) {
  const size_t head = aimed ? 3 : 4;
  if (!Has(c, p, head + 8)) return nullptr;
  const ByteReader in = Operands(p, head + 8);
  const ModelRanges r = Model_ReadRanges(p + 2 * head);
  if (!RangesFit(c, r)) return nullptr;
  if (!Spend(c, RangeWork(worldOnly ? ModelRanges{0, r.worldFirst, 0, r.worldEnd, 0, 0, 0, 0} : r))) return nullptr;
  // In the aimed form all three head words are vertices; otherwise only the first is, and the rest
  // are angles.
  for (size_t i = 0; i < (aimed ? 3u : 1u); ++i)
    if (!VertexOk(c, in.U16At(2 * i))) return nullptr;
  if (c.run->depth >= kModelMaxNesting) return nullptr;
  const Placement saved = c.object;
  // The position is copied now because the child's ranges may overwrite the slot it comes from.
  c.object.position = c.vertexSlots[in.U16At(0)].world;
  if (aimed) {
    const IntVector& a = c.vertexSlots[in.U16At(0)].world;
    const IntVector& b = c.vertexSlots[in.U16At(2)].world;
    const IntVector& e = c.vertexSlots[in.U16At(4)].world;
    FloatVector f, u;
    f.SetNormalised(Cut16(b.x, a.x), Cut16(b.y, a.y), Cut16(b.z, a.z));
    u.SetNormalised(Cut16(e.x, a.x), Cut16(e.y, a.y), Cut16(e.z, a.z));
    c.object.matrix.SetFromAxes(f, u, static_cast<uint8_t>(Argument(w) & 1));
  } else {
    // Rotations do not commute, so the order Y, X, Z is part of the model format.
    c.object.matrix.RotateY(Model_Value(c, in.U16At(2)));
    c.object.matrix.RotateX(Model_Value(c, in.U16At(4)));
    c.object.matrix.RotateZ(Model_Value(c, in.U16At(6)));
  }
  View_SetObjectPlacement(c.object);
  if (!worldOnly) Model_ProjectRange(c, r.projectFirst, r.pairStart, r.projectEnd);
  Model_WorldRange(c, r.worldFirst, r.pairStart, r.worldEnd);
  if (!worldOnly) Model_LightRange(c, r.lightFirst, r.lightPairStart, r.lightEnd);
  ++c.run->depth;
  const uint8_t* next = RunCommands(c, p + 2 * (head + 8), true);
  --c.run->depth;
  // Restored even when the body returned null, so that both the context and the shared view state
  // match the parent again.
  c.object = saved;
  View_SetObjectPlacement(c.object);
  return next;
}

const uint8_t* Child(ModelContext& c, const uint8_t* p, uint32_t w) { return ChildBody(c, p, w, false, false); }
const uint8_t* ChildAimed(ModelContext& c, const uint8_t* p, uint32_t w) { return ChildBody(c, p, w, true, false); }

// Runs another shape as a model with its own context. Its operands are an orientation code, a
// shape number, a skip distance in bytes and a vertex that gives the position. Anything between
// those and the skip target can be read by the sub-model as caller operands.
const uint8_t* SubModelRun(ModelContext& c, const uint8_t* p, uint32_t, bool worldOnly) {
  if (!Has(c, p, 4)) return nullptr;
  const ByteReader in = Operands(p, 4);
  const uint32_t code = in.U16At(0), v = in.U16At(6);
  const uint16_t skip = in.U16At(4);
  if ((skip & 1) || !VertexOk(c, v)) return nullptr;
  // The skip is measured from p: 8 bytes is 4 words, which lands just after the fixed operands.
  const uint8_t* next = JumpTarget(c, p, skip / 2);
  // A sub-model may be the last command: its skip then reaches the end.
  if (!next && (p - c.programBegin) + skip != c.programEnd - c.programBegin) return nullptr;
  if (c.run->depth >= kModelMaxNesting) return nullptr;
  const uint8_t* model =
      c.shapeTable ? static_cast<const uint8_t*>(c.shapeTable->GetEntry(static_cast<int16_t>(in.U16At(2)))) : nullptr;
  Placement child;
  child.position = c.vertexSlots[v].world;
  child.matrix = c.object.matrix;
  // Low bits equal to 6 take the local matrix, so earlier orientation commands can aim the
  // sub-model without turning the parent.
  if ((code & 7) == 6)
    child.matrix = c.local;
  else
    c.object.matrix.CopyPermuted(child.matrix, code);
  View_SetObjectPlacement(child);
  // A missing, empty or invisible sub-model is skipped, and the parent's program carries on.
  if (model && Model_ReadHeader(model).drawLength != 0 &&
      (worldOnly || Model_SphereVisible(Model_ReadHeader(model).radius))) {
    ModelContext sub{};
    sub.object = child;
    sub.projection = c.projection;
    sub.drawList = c.drawList;
    sub.valueSource = c.valueSource;
    sub.graphicTable = c.graphicTable;
    sub.colourTable = c.colourTable;
    sub.shapeTable = c.shapeTable;
    sub.fogColour = c.fogColour;
    sub.view = c.view;
    sub.primitiveFlags = c.primitiveFlags;
    // The first four variables are passed by copy; the others start at 0, and nothing is written
    // back to the parent.
    std::memcpy(sub.variables, c.variables, 4 * sizeof c.variables[0]);
    sub.callerOperands = p + 6;
    sub.callerEnd = c.programEnd;
    sub.parent = &c;
    sub.local.SetIdentity();
    sub.local.count = 0;
    // Sharing the run makes nested models draw on one budget and one depth count.
    sub.run = c.run;
    ++c.run->depth;
    if (worldOnly) {
      RunReduced(sub, model);
    } else {
      Model_Interpret(sub, model);
      // The sub-model may have picked projectors for a different fog state.
      ChooseProjectors(c);
    }
    --c.run->depth;
  }
  View_SetObjectPlacement(c.object);
  if (c.run->exhausted) return nullptr;
  // Returning programEnd leaves the loop no further command to read, so the parent ends normally.
  return next ? next : c.programEnd;
}

const uint8_t* SubModel(ModelContext& c, const uint8_t* p, uint32_t w) { return SubModelRun(c, p, w, false); }

const uint8_t* GroupSorted(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 1)) return nullptr;
  const ByteReader in = Operands(p, 1);
  if (!VertexOk(c, in.U16At(0))) return nullptr;
  if (c.drawList) c.drawList->BeginSubList(c.vertexSlots[in.U16At(0)].point.depth, 1);
  return p + 2;
}

// Opens a sub-list keyed by the greatest or least depth in a vertex list: 300, 120 and 450 give
// 450 or 120. An empty list keeps the extreme starting key.
const uint8_t* GroupList(ModelContext& c, const uint8_t* p, uint32_t w) {
  const bool farthest = (w & 0xFF) == kOpGroupFarthest;
  int32_t key = farthest ? -2147483647 : 2147483647;
  for (const uint8_t* start = p;; p += 2) {
    if (!Has(c, p, 1)) return Scanned(c, start, p, nullptr);
    const uint32_t v = Operands(p, 1).U16();
    if (v == 0xFFFF) {
      if (!Scanned(c, start, p, p)) return nullptr;
      break;
    }
    if (!VertexOk(c, v)) return Scanned(c, start, p, nullptr);
    const int32_t d = c.vertexSlots[v].point.depth;
    if (farthest ? d > key : d < key) key = d;
  }
  if (c.drawList) c.drawList->BeginSubList(key, 0);
  return p + 2;
}

const uint8_t* GroupVertex(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 1)) return nullptr;
  const ByteReader in = Operands(p, 1);
  if (!VertexOk(c, in.U16At(0))) return nullptr;
  if (c.drawList) c.drawList->BeginSubList(c.vertexSlots[in.U16At(0)].point.depth, 0);
  return p + 2;
}

const uint8_t* GroupObject(ModelContext& c, const uint8_t* p, uint32_t) {
  if (c.drawList) c.drawList->BeginSubList(CurrentViewState.objectView.position.z, 0);
  return p;
}

const uint8_t* GroupLast(ModelContext& c, const uint8_t* p, uint32_t) {
  if (c.drawList) c.drawList->BeginSubList(-1, 0);
  return p;
}

const uint8_t* GroupConstant(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 2)) return nullptr;
  const ByteReader in = Operands(p, 2);
  // The low word comes first: words 0 and 1 make 65536.
  const int32_t key = static_cast<int32_t>(uint32_t(in.U16At(2)) << 16 | in.U16At(0));
  if (c.drawList) c.drawList->BeginSubList(key, 0);
  return p + 4;
}

const uint8_t* GroupVertexOffset(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 3)) return nullptr;
  const ByteReader in = Operands(p, 3);
  if (!VertexOk(c, in.U16At(0))) return nullptr;
  const uint32_t offset = uint32_t(in.U16At(4)) << 16 | in.U16At(2);
  // Adding as unsigned lets the offset be negative: with both words 0xFFFF, depth 100 becomes 99.
  const int32_t key = static_cast<int32_t>(uint32_t(c.vertexSlots[in.U16At(0)].point.depth) + offset);
  if (c.drawList) c.drawList->BeginSubList(key, 0);
  return p + 6;
}

const uint8_t* GroupEnd(ModelContext& c, const uint8_t* p, uint32_t) {
  if (c.drawList) c.drawList->EndSubList();
  return p;
}

}  // namespace modelcode

namespace {

// SetControlHandlers is shared with the reduced table, so both ways of running a model follow the
// same control flow.
constexpr ModelHandlerTable MakeTable() {
  ModelHandlerTable t{};
  // Undefined opcodes end the program.
  for (ModelHandler& h : t.handlers) h = End;
  t.handlers[kOpFan] = Fan;
  t.handlers[kOpLine] = Line;
  SetControlHandlers(t);
  t.handlers[kOpChild] = Child;
  t.handlers[kOpBeam] = Beam;
  t.handlers[kOpChildAimed] = ChildAimed;
  t.handlers[kOpSubModel] = SubModel;
  t.handlers[kOpSortedSubList] = GroupSorted;
  for (int op = kOpSpriteFlat; op <= kOpSpriteTexturedLit; ++op) t.handlers[op] = Sprite;
  for (int op = kOpTransform; op <= kOpObjectPoint; ++op) t.handlers[op] = VertexOperation;
  for (int op = kOpGouraudTri; op <= kOpTexLitQuad; op += 2) t.handlers[op] = Polygon;
  t.handlers[kOpGroupFarthest] = GroupList;
  t.handlers[kOpGroupNearest] = GroupList;
  t.handlers[kOpGroupVertex] = GroupVertex;
  t.handlers[kOpGroupObject] = GroupObject;
  t.handlers[kOpGroupLast] = GroupLast;
  t.handlers[kOpGroupConstant] = GroupConstant;
  t.handlers[kOpGroupVertexOffset] = GroupVertexOffset;
  t.handlers[kOpGroupEnd] = GroupEnd;
  return t;
}

}  // namespace

// The fog table differs only in its primitives, which read the context's
// fogged flag.
constinit const ModelHandlerTable ModelPlainTable = MakeTable();
constinit const ModelHandlerTable ModelFogTable = MakeTable();
