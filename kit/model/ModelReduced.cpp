// Running a model without drawing: control flow, variables, orientation,
// children, sub-models and world positions, and nothing projected or drawn.
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelInternal.h"

using namespace modelcode;

namespace {

// Steps over a block of 16-bit operand words, so three words move p by 6 bytes. If Has rejects the
// block the result is null, which RunCommands takes as the signal to stop.
const uint8_t* Skip(ModelContext& c, const uint8_t* p, size_t words) {
  return Has(c, p, words) ? p + 2 * words : nullptr;
}

// Words counts the operands after the command word, because RunCommands has already moved p past
// that word.
template <size_t Words>
const uint8_t* SkipOperands(ModelContext& c, const uint8_t* p, uint32_t) {
  return Skip(c, p, Words);
}

// Bit 0x08 of the first word selects the record size: 6 words (12 bytes) when set, otherwise 4
// words (8 bytes). Records begin after the two leading words, and at least one must be present.
const uint8_t* SkipFan(ModelContext& c, const uint8_t* p, uint32_t) {
  if (!Has(c, p, 2)) return nullptr;
  const size_t recordWords = (Operands(p, 2).U16() & 0x08) ? 6 : 4;
  for (const uint8_t* r = p + 4;; r += 2 * recordWords) {
    if (!Has(c, r, recordWords)) return Scanned(c, p, r, nullptr);
    // The last record's final word has its high byte set.
    if ((Operands(r, recordWords).U16At(2 * recordWords - 2) >> 8) != 0) return Scanned(c, p, r, r + 2 * recordWords);
  }
}

// World positions only: the projection bit of every group is cleared.
const uint8_t* WorldVertex(ModelContext& c, const uint8_t* p, uint32_t w) {
  // The mask clears bits 9, 11, 13 and 15, so an argument byte of 0xFF reaches VertexOperation as
  // 0x55.
  return VertexOperation(c, p, w & ~(0xAAu << 8));
}

// Opcode 45 serves group 0's world position only.
const uint8_t* WorldObjectPoint(ModelContext& c, const uint8_t* p, uint32_t w) {
  // The low four argument bits are replaced by 1 and the high four pass through, so 0x33 becomes
  // 0x31.
  return VertexOperation(c, p, (w & ~(0x0Fu << 8)) | (0x01u << 8));
}

// The body of the child runs through the table already in the context, so its commands are reduced
// as well.
const uint8_t* WorldChild(ModelContext& c, const uint8_t* p, uint32_t w) { return ChildBody(c, p, w, false, true); }
const uint8_t* WorldChildAimed(ModelContext& c, const uint8_t* p, uint32_t w) { return ChildBody(c, p, w, true, true); }
const uint8_t* WorldSubModel(ModelContext& c, const uint8_t* p, uint32_t w) { return SubModelRun(c, p, w, true); }

const uint8_t* Nothing(ModelContext&, const uint8_t* p, uint32_t) { return p; }

// Each skipped command must consume exactly the operand words it carries; one word too few or too
// many and RunCommands would read an operand as a command. End is filled in first, so the
// assignments after it override it.
constexpr ModelHandlerTable MakeReducedTable() {
  ModelHandlerTable t{};
  for (ModelHandler& h : t.handlers) h = End;
  SetControlHandlers(t);
  t.handlers[kOpChild] = WorldChild;
  t.handlers[kOpChildAimed] = WorldChildAimed;
  t.handlers[kOpSubModel] = WorldSubModel;
  for (int op = kOpTransform; op <= kOpShadowSlanted; ++op) t.handlers[op] = WorldVertex;
  t.handlers[kOpObjectPoint] = WorldObjectPoint;
  t.handlers[kOpFan] = SkipFan;
  t.handlers[kOpLine] = SkipOperands<3>;
  t.handlers[kOpGroupVertexOffset] = SkipOperands<3>;
  t.handlers[kOpBeam] = SkipOperands<4>;
  for (int op = kOpSpriteFlat; op <= kOpSpriteTexturedLit; ++op) t.handlers[op] = SkipOperands<4>;
  t.handlers[kOpSortedSubList] = SkipOperands<1>;
  t.handlers[kOpGroupVertex] = SkipOperands<1>;
  t.handlers[kOpGroupObject] = Nothing;
  t.handlers[kOpGroupLast] = Nothing;
  t.handlers[kOpGroupEnd] = Nothing;
  t.handlers[kOpGroupConstant] = SkipOperands<2>;
  t.handlers[kOpGouraudTri] = t.handlers[kOpGouraudTexTri] = SkipOperands<7>;
  t.handlers[kOpGouraudQuad] = t.handlers[kOpGouraudTexQuad] = SkipOperands<9>;
  // Triangle and quad opcodes alternate, hence the steps of two: 5 operand words for a triangle, 6
  // for a quad.
  for (int op = kOpFlatTri; op <= kOpTexLitTri; op += 2) t.handlers[op] = SkipOperands<5>;
  for (int op = kOpFlatQuad; op <= kOpTexLitQuad; op += 2) t.handlers[op] = SkipOperands<6>;
  t.handlers[kOpGroupFarthest] = SkipWordList;
  t.handlers[kOpGroupNearest] = SkipWordList;
  return t;
}

constinit const ModelHandlerTable ReducedOpcodeTable = MakeReducedTable();

}  // namespace

namespace modelcode {

// Needs c.run to be set, since Spend and RunCommands draw on it. Only the world range is charged,
// as it is the only one computed here.
void RunReduced(ModelContext& c, const uint8_t* model) {
  if (!Prepare(c, model) || !Spend(c, RangeWork({0, c.header.worldFirst, 0, c.header.worldEnd, 0, 0, 0, 0}))) return;
  c.table = &ReducedOpcodeTable;
  c.fogged = 0;
  const uint32_t mark = Model_ReserveScratch(c, c.header.vertexSlots, ColourSlotCount(c));
  // World positions must be in the slots before the program starts, because orientation, child and
  // sub-model commands read them.
  Model_WorldRange(c, c.header.worldFirst, c.header.pairStart, c.header.worldEnd);
  RunCommands(c, c.programBegin, false);
  Model_ReleaseScratch(mark);
}

}  // namespace modelcode

// The placement is published even if the shape turns out to be missing. There is no visibility
// test, so the program also runs for objects outside the view.
void Model_RunWithoutDrawing(const RenderView& view, const ModelDrawItem& item) {
  View_SetObjectPlacement(item.placement);
  if (!view.shapeTable) return;
  const uint8_t* model = static_cast<const uint8_t*>(view.shapeTable->GetEntry(item.shape));
  if (!model) return;
  ModelContext c{};
  c.local.SetIdentity();
  c.local.count = 0;
  c.object = item.placement;
  c.projection = view.projection;
  c.drawList = view.drawList;
  c.valueSource = item.valueSource;
  c.graphicTable = view.graphicTable;
  c.colourTable = view.colourTable;
  c.shapeTable = view.shapeTable;
  c.fogColour = view.fogColour;
  c.view = &view;
  c.primitiveFlags = view.primitiveFlags;
  ModelRun run{kModelCommandBudget, 0, false};
  c.run = &run;
  RunReduced(c, model);
}
