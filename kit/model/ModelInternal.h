// What the interpreter's files share: bounded operand reads, index checks
// and the handlers that the three opcode tables are built from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/core/ByteReader.h"
#include "kit/core/Preload.h"
#include "kit/model/ModelRender.h"

namespace modelcode {

// True when `words` operand words from p lie inside the running program.
inline bool Has(const ModelContext& c, const uint8_t* p, size_t words) {
  return p >= c.programBegin && p <= c.programEnd && static_cast<size_t>(c.programEnd - p) >= 2 * words;
}
// A reader over `bytes` bytes at p, which the caller has measured inside
// the record: one test per command or table entry, then its fields. p is
// never null here, which lets the reads at fixed offsets go without a test
// of their own; a read past the bytes is a fault of the handler and raises
// the data-file status.
inline ByteReader Measured(const uint8_t* p, size_t bytes, const char* context) {
  if (!p) __builtin_unreachable();
  return ByteReader(p, bytes, kDataCorrupt, context);
}

// Takes units of work (words scanned, vertices placed) from the run's
// budget; false, with the run ended, when they are more than is left.
inline bool Spend(const ModelContext& c, uint64_t units) {
  ModelRun& run = *c.run;
  if (run.exhausted || units > run.budget) {
    run.budget = 0;
    run.exhausted = true;
    return false;
  }
  run.budget -= static_cast<uint32_t>(units);
  return true;
}
// A command's scan of words from start to end is over: spends them, found
// or not, and gives next, or null when the budget is spent.
inline const uint8_t* Scanned(const ModelContext& c, const uint8_t* start, const uint8_t* end, const uint8_t* next) {
  return Spend(c, uint64_t(end - start) / 2) ? next : nullptr;
}
// The vertices the three walks of a set of ranges place.
inline uint64_t RangeWork(const ModelRanges& r) {
  const auto span = [](uint32_t first, uint32_t end) { return end > first ? uint64_t(end - first) : 0; };
  return span(r.projectFirst, r.projectEnd) + span(r.worldFirst, r.worldEnd) + span(r.lightFirst, r.lightEnd);
}

// The operand words of a command that Has() has measured.
inline ByteReader Operands(const uint8_t* p, size_t words) { return Measured(p, 2 * words, "Shape program"); }
inline uint32_t Argument(uint32_t command) { return (command >> 8) & 0xFFu; }

// Turns m about its own axis 0 (x), 1 (y) or 2 (z); other values turn about x.
inline void RotateAbout(Matrix& m, uint32_t axis, int32_t angle) {
  if (axis == 1)
    m.RotateY(angle);
  else if (axis == 2)
    m.RotateZ(angle);
  else
    m.RotateX(angle);
}

inline bool VertexOk(const ModelContext& c, uint32_t v) { return v < c.header.vertexSlots; }
inline uint32_t ColourSlotCount(const ModelContext& c) { return c.header.colourSlots < 2 ? 2u : c.header.colourSlots; }
inline bool ColourOk(const ModelContext& c, uint32_t j) { return j < ColourSlotCount(c); }

// The command `offsetWords` words from the first operand word, or null
// when that lies outside the program.
inline const uint8_t* JumpTarget(const ModelContext& c, const uint8_t* operands, int32_t offsetWords) {
  const int64_t at = (operands - c.programBegin) + 2 * int64_t(offsetWords);
  if (at < 0 || at >= c.programEnd - c.programBegin) return nullptr;
  return c.programBegin + at;
}

// Whether the walk of Model_ProjectRange over (first, pairStart, end) stays
// inside slotLimit slots and reads sources sourceBase and on below
// sourceLimit.
bool RangeFits(uint32_t first, uint32_t pairStart, uint32_t end, uint32_t slotLimit, int64_t sourceBase,
               uint32_t sourceLimit);
// All three walks of a set of range words, against the context's counts.
bool RangesFit(const ModelContext& c, const ModelRanges& r);

// Runs commands from p. A body stops at a 0 word and returns the word after
// it; otherwise the run goes on until a handler ends it. Null when the
// program ended, broke a rule or ran out of budget.
const uint8_t* RunCommands(ModelContext& c, const uint8_t* p, bool body);

// Sets the current projectors of the context's record for its table.
void ChooseProjectors(const ModelContext& c);

const uint8_t* End(ModelContext&, const uint8_t*, uint32_t);
const uint8_t* SkipWordList(ModelContext& c, const uint8_t* p, uint32_t);

// Control opcodes.
const uint8_t* OrientPermuted(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* OrientLookAt(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* Jump(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* JumpFacing(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* OrientReset(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* OrientApply(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* JumpDepth(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* JumpDiffer(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* Rotate(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* Arithmetic(ModelContext& c, const uint8_t* p, uint32_t w);

// The control opcodes' handlers, the same in every table: orientation,
// jumps, rotation, arithmetic and skipped word lists.
constexpr void SetControlHandlers(ModelHandlerTable& t) {
  t.handlers[kOpOrientPermuted] = OrientPermuted;
  t.handlers[kOpOrientLookAt] = OrientLookAt;
  t.handlers[kOpSkipList] = SkipWordList;
  t.handlers[kOpJump] = Jump;
  t.handlers[kOpJumpFacing] = JumpFacing;
  t.handlers[kOpOrientReset] = OrientReset;
  t.handlers[kOpOrientApply] = OrientApply;
  t.handlers[kOpJumpDepth] = JumpDepth;
  t.handlers[kOpJumpDiffer] = JumpDiffer;
  t.handlers[kOpRotate] = Rotate;
  for (int op = kOpAdd; op <= kOpAnd; ++op) t.handlers[op] = Arithmetic;
}

const uint8_t* Child(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* ChildAimed(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* SubModel(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupSorted(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupList(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupVertex(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupObject(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupLast(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupConstant(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupVertexOffset(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* GroupEnd(ModelContext& c, const uint8_t* p, uint32_t w);

// Child objects and sub-models, shared with the run without drawing: the
// world-only variants prepare world positions only and skip the visibility
// test.
const uint8_t* ChildBody(ModelContext& c, const uint8_t* p, uint32_t w, bool aimed, bool worldOnly);
const uint8_t* SubModelRun(ModelContext& c, const uint8_t* p, uint32_t w, bool worldOnly);

// Runs a sub-model with the reduced table (world positions only).
void RunReduced(ModelContext& c, const uint8_t* model);

// Vertex opcodes 32 to 45.
const uint8_t* VertexOperation(ModelContext& c, const uint8_t* p, uint32_t w);

// Primitives; fogged comes from the context.
const uint8_t* Polygon(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* Fan(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* Line(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* Beam(ModelContext& c, const uint8_t* p, uint32_t w);
const uint8_t* Sprite(ModelContext& c, const uint8_t* p, uint32_t w);

// Fills the model-dependent fields of a context whose environment, object,
// parent and variables are set. False when the model breaks a rule of the
// format (its range words reach beyond its counts).
bool Prepare(ModelContext& c, const uint8_t* model);

}  // namespace modelcode
