#include "kit/model/ModelRender.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "ModelFixture.h"
#include "kit/Windows/Graph2D/DrawList.h"

using databuilder::ShapeAssembler;
using modeltest::ModelTest;

namespace {

const uint16_t C0 = ShapeAssembler::Const(0);

// A model with no vertices whose program is the given commands.
ShapeAssembler Program() {
  ShapeAssembler a;
  a.radius = 100;
  a.Vertex(0, 0, 0);
  a.AllSingles();
  return a;
}

struct ArithmeticCase {
  const char* name;
  uint8_t opcode;
  uint16_t a, b, expected;
};
void PrintTo(const ArithmeticCase& c, std::ostream* out) { *out << c.name; }

class Arithmetic : public ModelTest, public ::testing::WithParamInterface<ArithmeticCase> {};

TEST_P(Arithmetic, StoresTheLow16Bits) {
  const ArithmeticCase& k = GetParam();
  ShapeAssembler a = Program();
  a.Op(k.opcode).W({3, ShapeAssembler::Const(k.a), ShapeAssembler::Const(k.b)});
  // Ask the value source for channel var3 + 0, which shows the variable.
  a.Op("ChannelOf").W({4, ShapeAssembler::Var(3), C0});
  a.Op("End");
  Draw(a.Build());
  ASSERT_EQ(source.asked.size(), 1u);
  EXPECT_EQ(source.asked[0], k.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Opcodes, Arithmetic,
    ::testing::Values(ArithmeticCase{"Add", 240, 0xFFFF, 2, 1}, ArithmeticCase{"Sub", 241, 3, 5, 0xFFFE},
                      ArithmeticCase{"MulWraps", 242, 0xFFFF, 0xFFFF, 0x0001},
                      ArithmeticCase{"DivByZeroKeepsA", 243, 7, 0, 7}, ArithmeticCase{"Div", 243, 7, 2, 3},
                      ArithmeticCase{"ShrBy16", 244, 0xFFFF, 16, 0}, ArithmeticCase{"Shr", 244, 0x8000, 15, 1},
                      ArithmeticCase{"Shl", 245, 3, 15, 0x8000}, ArithmeticCase{"ShlBy31", 245, 0xFFFF, 31, 0},
                      ArithmeticCase{"Max", 246, 3, 9, 9}, ArithmeticCase{"BelowEqual", 247, 5, 5, 4},
                      ArithmeticCase{"Below", 247, 4, 5, 4}, ArithmeticCase{"Frac", 248, 1, 2, 0x8000},
                      ArithmeticCase{"FracLarge", 248, 0xFFFF, 0xFFFF, 0}, ArithmeticCase{"FracByZero", 248, 9, 0, 9},
                      ArithmeticCase{"Sar", 249, 0x8000, 15, 0xFFFF}, ArithmeticCase{"ZeroIfAbove", 251, 5, 6, 0},
                      ArithmeticCase{"KeepIfNotAbove", 251, 5, 5, 5}, ArithmeticCase{"ZeroIfBelow", 252, 5, 4, 0},
                      ArithmeticCase{"Sin", 253, 100, 0x4000, 99}, ArithmeticCase{"Cos", 254, 100, 0, 99},
                      ArithmeticCase{"SinNegative", 253, 100, 0xC000, 0xFF9C},
                      ArithmeticCase{"And", 255, 0xFF00, 0x0300, 0x0300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, VariablesStartAtZeroAndUnknownOnesReadZero) {
  ShapeAssembler a = Program();
  a.Op("Add").W({30, ShapeAssembler::Const(7), C0});  // variable 30 does not exist
  a.Op("ChannelOf").W({0, ShapeAssembler::Var(30), ShapeAssembler::Var(21)});
  a.Op("End");
  Draw(a.Build());
  EXPECT_EQ(source.asked, std::vector<uint32_t>{0});
}

TEST_F(ModelTest, ChannelWordsAskTheValueSource) {
  source.values[0x0200] = 0x1234;
  ShapeAssembler a = Program();
  a.Op("ChannelOf").W({0, ShapeAssembler::Channel(0x0200), C0});
  a.Op("End");
  Draw(a.Build());
  EXPECT_EQ(source.asked, (std::vector<uint32_t>{0x0200, 0x1234}));
}

TEST_F(ModelTest, BackwardLoopsRunAndSelfJumpsEndByTheBudget) {
  ShapeAssembler a = Program();
  a.Label("loop");
  a.Op("Add").W({0, ShapeAssembler::Var(0), ShapeAssembler::Const(1)});
  a.Op("JumpDiffer", 0).OffsetTo("loop").W({ShapeAssembler::Var(0), ShapeAssembler::Const(10)});
  a.Op("ChannelOf").W({1, ShapeAssembler::Var(0), C0});
  a.Label("self");
  a.JumpTo("self");
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(99), C0});
  a.Op("End");
  Draw(a.Build());
  // The loop ran ten times; the self-jump ended the program.
  EXPECT_EQ(source.asked, std::vector<uint32_t>{10});
}

// The words one command scans count against the budget as commands do:
// a loop over a 3000-word list ends after a few dozen passes, where
// counting commands alone would let it run 66,000 times. A list that runs
// to the program's end counts too: a sub-model whose one command scans
// 3000 words in vain, called in a loop.
TEST_F(ModelTest, ScanningInsideACommandSpendsTheBudget) {
  ShapeAssembler child = Program();
  child.Op("SkipList").RawWords(std::vector<uint16_t>(3000, 0));
  shapes.Put(1, child.Build());
  const std::vector<uint16_t> list(3000, 0);
  const std::pair<const char*, std::function<void(ShapeAssembler&)>> bodies[] = {
      {"SkipList", [&](ShapeAssembler& a) { a.Op("SkipList").RawWords(list).W({0xFFFF}); }},
      {"GroupNearest", [&](ShapeAssembler& a) { a.Op("GroupNearest").RawWords(list).W({0xFFFF}); }},
      {"an unended list in a sub-model", [](ShapeAssembler& a) {
         a.Op("SubModel").W({0, 1}).SkipTo("next").W(0);
         a.Label("next");
       }}};
  for (const auto& [name, body] : bodies) {
    SCOPED_TRACE(name);
    ShapeAssembler a = Program();
    a.Label("loop");
    a.Op("ChannelOf").W({1, ShapeAssembler::Const(5), C0});
    body(a);
    a.Op("JumpDiffer", 0).OffsetTo("loop").W({C0, ShapeAssembler::Const(1)});
    a.Op("End");
    source.asked.clear();
    Draw(a.Build());
    EXPECT_GT(source.asked.size(), 10u);
    EXPECT_LT(source.asked.size(), 100u);
  }
}

struct EndCase {
  const char* name;
  std::vector<uint16_t> words;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ProgramEnds : public ModelTest, public ::testing::WithParamInterface<EndCase> {};

// Each program ends before the channel question that follows the faulty
// command, and nothing is read outside the record (the sanitizers watch).
TEST_P(ProgramEnds, AtTheFaultyCommand) {
  ShapeAssembler a = Program();
  a.RawWords(GetParam().words);
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(5), C0});
  a.Op("End");
  Draw(a.Build());
  EXPECT_TRUE(source.asked.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramEnds,
    ::testing::Values(EndCase{"UndefinedOpcode", {10}}, EndCase{"JumpBeforeTheProgram", {8 | 0x80 << 8}},
                      EndCase{"JumpBeyondTheEnd", {19 | 2 << 8, 100, 0, 0}},
                      EndCase{"VertexBeyondTheSlots", {32 | 3 << 8, 2}},
                      EndCase{"ChildRangesBeyondTheSlots", {5, 0, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 0, 0}},
                      EndCase{"NormalBeyondTheTable", {11, 0, 0, 0}}, EndCase{"OddSubModelSkip", {14, 0, 0, 3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelTest, TruncatedOperandsEndTheProgram) {
  ShapeAssembler a = Program();
  a.Op("Add").W({0, 0});  // one operand short, at the very end
  Draw(a.Build());
  EXPECT_TRUE(source.asked.empty());
}

// A command of every kind, cut after each of its words at the program's
// end, ends the program there: what ran before it stands, and the cut
// command neither raises nor reads past the record.
TEST_F(ModelTest, EveryCommandCutShortEndsTheProgram) {
  struct Cut {
    const char* name;
    std::vector<uint16_t> words;
  };
  const Cut cuts[] = {
      {"JumpDepth", {19, 0, 0, 0}},
      {"JumpDiffer", {22, 0, 0, 0}},
      {"JumpFacing", {11, 0, 0, 0}},
      {"Add", {240, 0, 0, 0}},
      {"OrientPermuted", {3, 0, 0, 0}},
      {"Rotate", {28, 0, 0}},
      {"OrientLookAt", {4, 0, 0, 0}},
      {"Child", {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"ChildAimed", {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"SubModel", {14, 0, 0, 2, 0}},
      {"SkipList", {6, 0, 0xFFFF}},
      {"GroupFarthest", {232, 0, 0xFFFF}},
      {"GroupSorted", {21, 0}},
      {"GroupVertex", {234, 0}},
      {"GroupConstant", {237, 0, 0}},
      {"GroupVertexOffset", {238, 0, 0, 0}},
      {"Transform", {32 | 3 << 8, 0}},
      {"Bezier2", {41 | 1 << 8, 0, 0, 0, 0, 0, 0, 0}},
      {"OwnPoint", {42 | 1 << 8, 0, 0}},
      {"ObjectPoint", {45 | 0x21 << 8, 0, 0, 0, 0}},
      {"FlatTri", {216, 0, 0, 0, 0, 0}},
      {"GouraudQuad", {212, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"Fan", {1, 0, 0, 0, 0, 0, 0x100}},
      {"TexturedFan", {1, 0x08, 0, 0, 0, 0, 0, 0, 0x100}},
      {"Line", {2, 0, 0, 0}},
      {"Beam", {7, 0, 0, 0, 0}},
      {"Sprite", {24, 0, 0, 0, 0}},
  };
  for (const Cut& cut : cuts) {
    for (size_t n = 1; n < cut.words.size(); ++n) {
      SCOPED_TRACE(std::string(cut.name) + " cut to " + std::to_string(n) + " words");
      source.asked.clear();
      ShapeAssembler a = Program();
      a.Op("ChannelOf").W({1, ShapeAssembler::Const(5), C0});
      a.RawWords(std::vector<uint16_t>(cut.words.begin(), cut.words.begin() + ptrdiff_t(n)));
      Draw(a.Build());
      EXPECT_EQ(source.asked, std::vector<uint32_t>{5});
    }
  }
}

TEST_F(ModelTest, HeaderRangesBeyondTheCountsDrawNothing) {
  ShapeAssembler a = Program();
  a.projectEnd = 4;  // one source vertex has slots 0 and 1 only
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(5), C0});
  a.Op("End");
  Draw(a.Build());
  EXPECT_TRUE(source.asked.empty());
}

TEST_F(ModelTest, SelfReferencingSubModelsStopAtTheNestingLimit) {
  ShapeAssembler a = Program();
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(5), C0});
  a.Op("SubModel").W({0, 0}).SkipTo("next").W(0);
  a.Label("next");
  a.Op("End");
  Draw(a.Build());
  EXPECT_EQ(source.asked.size(), kModelMaxNesting + 1);
}

TEST_F(ModelTest, SubModelsWithAnEmptyProgramAreNotRun) {
  ShapeAssembler empty;
  empty.radius = 100;
  empty.RawWords({});
  shapes.Put(1, empty.Build());
  // Bytes after the empty record's end would be commands if it ran.
  ShapeAssembler a = Program();
  a.Op("SubModel").W({0, 1}).SkipTo("next").W(0);
  a.Label("next");
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(5), C0});
  a.Op("End");
  Draw(a.Build());
  EXPECT_EQ(source.asked, std::vector<uint32_t>{5});
}

TEST_F(ModelTest, SubModelsStartWithTheParentsFirstFourVariables) {
  ShapeAssembler child = Program();
  child.Op("ChannelOf").W({0, ShapeAssembler::Var(3), ShapeAssembler::Var(4)});
  child.Op("End");
  shapes.Put(2, child.Build());
  ShapeAssembler a = Program();
  a.Op("Add").W({3, ShapeAssembler::Const(6), C0});
  a.Op("Add").W({4, ShapeAssembler::Const(9), C0});
  a.Op("SubModel").W({0, 2}).SkipTo("next").W(0);
  a.Label("next");
  a.Op("End");
  Draw(a.Build());
  EXPECT_EQ(source.asked, std::vector<uint32_t>{6});
}

TEST_F(ModelTest, ScratchIsReleasedWhenTheDrawListIsFull) {
  DrawList small(32);
  view.drawList = &small;
  colours.Put(1, {0x34, 0x12, 0, 0});
  shapes.Put(0, databuilder::Shape_Cube(224, 1, 0));
  small.Reset();
  EXPECT_STATUS(Catch_Try([&] { Model_DrawGraphic(view, item); }), kDrawListFull);
  EXPECT_EQ(ModelScratchUsed, 0u);
}

TEST_F(ModelTest, TheScratchArenaThrowsAtItsLimit) {
  ModelContext c{};
  uint32_t mark = 0;
  // Exactly the arena succeeds.
  EXPECT_STATUS(Catch_Try([&] {
                  mark = Model_ReserveScratch(c, 42665, 10);  // 1,023,960 + 40 bytes
                  EXPECT_EQ(ModelScratchUsed, kModelScratchBytes);
                  Model_ReleaseScratch(mark);
                }),
                0);
  EXPECT_STATUS(Catch_Try([&] { Model_ReserveScratch(c, 42665, 11); }), kModelScratchFull);
  EXPECT_EQ(ModelScratchUsed, 0u);
  // A raise while a reservation is held gives it back.
  EXPECT_STATUS(Catch_Try([&] {
                  Model_ReserveScratch(c, 10, 2);
                  Model_ReserveScratch(c, kModelScratchBytes / 24, 0);
                }),
                kModelScratchFull);
  EXPECT_EQ(ModelScratchUsed, 0u);
}

TEST_F(ModelTest, GroupingOpcodesOpenSubListsWithTheirKeys) {
  // Each group holds one line; the lines then run by the groups' keys.
  colours.Put(1, {1, 0, 0, 0});
  colours.Put(2, {2, 0, 0, 0});
  colours.Put(3, {3, 0, 0, 0});
  ShapeAssembler a;
  a.radius = 100;
  a.Vertex(0, 0, 0);
  a.Vertex(50, 0, 0);
  a.AllSingles();
  a.Op("GroupConstant").W({5, 0}).Op("Line").W({1, 0, 2}).Op("GroupEnd");
  a.Op("GroupFarthest").W({0xFFFF}).Op("Line").W({2, 0, 2}).Op("GroupEnd");
  a.Op("GroupObject").Op("Line").W({3, 0, 2}).Op("GroupEnd");
  a.Op("End");
  const auto commands = Draw(a.Build());
  // Keys: 1000 (object depth), 5, -2147483647 (empty list).
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0], "line (160,120,1000) (173,120,1000) colour 3");
  EXPECT_EQ(commands[1], "line (160,120,1000) (173,120,1000) colour 1");
  EXPECT_EQ(commands[2], "line (160,120,1000) (173,120,1000) colour 2");
}

TEST_F(ModelTest, ModelsOutOfSightOrBeyondTheFogAreNotRun) {
  ShapeAssembler a = Program();
  a.radius = 50;
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(5), C0});
  a.Op("End");
  const auto shape = a.Build();
  item.placement.position = {0, 0, -100};  // behind the eye: z + r < 64
  Draw(shape);
  EXPECT_TRUE(source.asked.empty());
  item.placement.position = {0, 0, 0x200000 + 50};  // z - r reaches the fog end
  Draw(shape);
  EXPECT_TRUE(source.asked.empty());
  auto never = shape;
  never[7] = kModelNeverFogged;
  Draw(never);
  EXPECT_EQ(source.asked, std::vector<uint32_t>{5});
}

TEST_F(ModelTest, FacingJumpUsesTheWrappedEyeOffset) {
  // The vertex lies just across the 65536 seam from the eye; its normal
  // faces -z, toward the eye on the near side of the seam.
  CurrentViewState.wrapShift = 16;
  view.camera.position = {0, 0, 65000};
  ShapeAssembler a;
  a.radius = 100;
  a.Vertex(0, 0, 0);
  a.Normal(0, 0, -4096);
  a.AllSingles();
  a.Op("JumpFacing", 1).OffsetTo("away").W({0, 0});
  a.Op("ChannelOf").W({1, ShapeAssembler::Const(1), C0});
  a.Label("away");
  a.Op("End");
  item.placement.position = {0, 0, 1000};
  Draw(a.Build());
  // world z 1000 - 65000 wraps to +1536: the face looks toward the eye.
  EXPECT_EQ(source.asked, std::vector<uint32_t>{1});
}

}  // namespace
