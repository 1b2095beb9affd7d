// The edge operations of the six stepper kinds, on edges worked out by hand.
#include <gtest/gtest.h>

#include "kit/Windows/Graph2D/EdgeStep.h"

namespace {

// Gives the seven interpolated words one common value, so a test can predict them all from one
// number. The tests below read words 0 to 3 as colour, 6 and 7 as texture and 8 as fog.
ScanVertex Vertex(int32_t x, int32_t y, int32_t word) {
  ScanVertex v{};
  v.w[kVertexX] = x;
  v.w[kVertexY] = y;
  for (int w : {0, 1, 2, 3, 6, 7, 8}) v.w[w] = word;
  return v;
}

// Entry n is 0x7FFFFFFF / n rounded down, and entry 0 is 0, which lets an edge of no height come
// out with zero steps instead of dividing by zero.
TEST(EdgeStepTest, ReciprocalTable) {
  EXPECT_EQ(ReciprocalTable[0], 0u);
  EXPECT_EQ(ReciprocalTable[1], 0x7FFFFFFFu);
  EXPECT_EQ(ReciprocalTable[10], 214748364u);
  EXPECT_EQ(ReciprocalTable[2560], 838860u);
  // Beyond the table the reciprocal is divided out.
  EXPECT_EQ(Reciprocal(2561), 0x7FFFFFFFu / 2561);
}

TEST(EdgeStepTest, SetupRoundsXTowardZeroAndColoursDown) {
  const EdgeOperations& ops = EdgeStep_Operations(EdgeKind::ColourFog);
  struct Case {
    const char* name;
    int32_t fromX, toX, fromWord, toWord;
    int32_t stepX, stepColour, stepFog;
  };
  // Both edges move 655360 over 10 rows. Multiplying by the reciprocal 214748364 and scaling by
  // 2^31 gives just under 65536, so the step is 65535 rightward. Leftward, about -65535.9998
  // becomes -65535 toward zero for x and fog but -65536 rounded down for colour.
  const Case cases[] = {
      {"rightward", 10 << 16, 20 << 16, 0, 10 << 16, 65535, 65535, 65535},
      {"leftward", 20 << 16, 10 << 16, 10 << 16, 0, -65535, -65536, -65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScanVertex from = Vertex(c.fromX, 5, c.fromWord), to = Vertex(c.toX, 15, c.toWord);
    EdgeStepper s{};
    ops.SetupEdge(&s, &from, &to);
    // For this kind the stepper holds x in word 0, four colours and fog in words 1 to 5, then the
    // six steps in the same order from word 6.
    EXPECT_EQ(s.w[0], c.fromX);
    EXPECT_EQ(s.w[1], c.fromWord);
    EXPECT_EQ(s.w[6], c.stepX);
    for (int k = 7; k <= 10; ++k) EXPECT_EQ(s.w[k], c.stepColour) << k;
    EXPECT_EQ(s.w[11], c.stepFog);
  }
}

TEST(EdgeStepTest, FlatAndReversedEdges) {
  const EdgeOperations& ops = EdgeStep_Operations(EdgeKind::TextureColourFog);
  const ScanVertex a = Vertex(10 << 16, 5, 100), b = Vertex(20 << 16, 5, 900), c = Vertex(20 << 16, 15, 900);
  EdgeStepper s{};
  ops.SetupEdge(&s, &a, &b);
  EXPECT_EQ(s.w[0], 10 << 16);
  // Eight values are carried here, so the steps start at word 8. A flat edge still gets its
  // starting values, with steps of zero.
  for (int k = 8; k < 16; ++k) EXPECT_EQ(s.w[k], 0) << k;
  // The stepper is filled with 77 so that any write shows: an edge running upward, from row 15 to
  // row 5, must leave it alone.
  EdgeStepper untouched;
  for (int32_t& w : untouched.w) w = 77;
  ops.SetupEdge(&untouched, &c, &a);
  for (int32_t w : untouched.w) EXPECT_EQ(w, 77);
}

TEST(EdgeStepTest, ClipEdgeXAtAColumn) {
  const EdgeOperations& ops = EdgeStep_Operations(EdgeKind::Texture);
  const ScanVertex from = Vertex(0, 0, 0), to = Vertex(100 << 16, 9, 1000);
  // Fractions are scaled so that 0x40000000 is one whole edge; half way is 0x20000000.
  EXPECT_EQ(EdgeFraction(0, 100 << 16, 50 << 16), 0x20000000);
  ScanVertex out = Vertex(-1, -1, -1);
  ops.ClipEdgeX(&out, &from, &to, 50 << 16);
  EXPECT_EQ(out.w[kVertexX], 50 << 16);
  EXPECT_EQ(out.w[kVertexY], 4);  // 4.5 rounded down
  EXPECT_EQ(out.w[6], 500);
  EXPECT_EQ(out.w[7], 500);
  // Words the kind does not carry stay as they were.
  EXPECT_EQ(out.w[0], -1);
  EXPECT_EQ(out.w[8], -1);
}

TEST(EdgeStepTest, VerticalEdgeLandsJustShortOfTheEnd) {
  const EdgeOperations& ops = EdgeStep_Operations(EdgeKind::Colour);
  // A vertical edge has no x difference to divide by, so the fraction is fixed at one unit below
  // the whole, whichever column is asked for. A sloping edge that starts at the column gives 0.
  EXPECT_EQ(EdgeFraction(30 << 16, 30 << 16, 10 << 16), 0x3FFFFFFF);
  EXPECT_EQ(EdgeFraction(30 << 16, 30 << 16, 30 << 16), 0x3FFFFFFF);
  EXPECT_EQ(EdgeFraction(30 << 16, 40 << 16, 30 << 16), 0);
  struct Case {
    int32_t difference, expected;
  };
  // The fraction falls just short of one and products round down: 10 becomes 9.99 and then 9,
  // while -10 becomes -9.99 and then -10. The row goes from 10 to 9 for the same reason.
  for (const Case c : {Case{10, 9}, Case{-10, -10}}) {
    const ScanVertex from = Vertex(30 << 16, 0, 100), to = Vertex(30 << 16, 10, 100 + c.difference);
    ScanVertex out{};
    ops.ClipEdgeX(&out, &from, &to, 10 << 16);
    EXPECT_EQ(out.w[0], 100 + c.expected) << c.difference;
    EXPECT_EQ(out.w[kVertexY], 9);
  }
}

TEST(EdgeStepTest, ClampVertexX) {
  const EdgeOperations& colour = EdgeStep_Operations(EdgeKind::Colour);
  EdgeStepper other{};
  other.w[0] = 8 << 16;
  // Stepper words 1 to 4 match vertex words 0 to 3, since the stepper keeps x first. Distinct
  // values would reveal a copy shifted by one word.
  for (int k = 1; k <= 4; ++k) other.w[k] = 4000 + k;
  // The other side exactly at the column: its interpolants are copied.
  ScanVertex v = Vertex(2 << 16, 3, 0);
  colour.ClampVertexX(&v, &other, 8 << 16);
  EXPECT_EQ(v.w[kVertexX], 8 << 16);
  EXPECT_EQ(v.w[kVertexY], 3);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(v.w[k], 4001 + k);
  // Halfway toward it: half of each difference.
  v = Vertex(0, 3, 0);
  colour.ClampVertexX(&v, &other, 4 << 16);
  EXPECT_EQ(v.w[kVertexX], 4 << 16);
  // The column is half way from x 0 to x 8, and half of 4001 rounds down to 2000.
  EXPECT_EQ(v.w[0], 2000);
  EXPECT_EQ(v.w[6], 0);  // not carried
  // The plain kind moves x alone.
  v = Vertex(0, 3, 5);
  EdgeStep_Operations(EdgeKind::Plain).ClampVertexX(&v, &other, 4 << 16);
  EXPECT_EQ(v.w[kVertexX], 4 << 16);
  EXPECT_EQ(v.w[0], 5);
}

TEST(EdgeStepTest, AdvanceAndEdgeToVertex) {
  const EdgeOperations& ops = EdgeStep_Operations(EdgeKind::TextureColour);
  const ScanVertex from = Vertex(10 << 16, 0, 0), to = Vertex(20 << 16, 10, 10 << 16);
  EdgeStepper s{};
  ops.SetupEdge(&s, &from, &to);
  const EdgeStepper before = s;
  ops.AdvanceEdge(&s, 0);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(s.w[k], before.w[k]);
  ops.AdvanceEdge(&s, 4);
  // Each step is 65535, one short of a whole pixel, so the shortfall grows by one per row: four
  // rows end 4 units below 14 << 16.
  EXPECT_EQ(s.w[0], (10 << 16) + 4 * 65535);
  // Starting from -1 shows which words EdgeToVertex writes: x, texture and colour are replaced,
  // while y and fog must survive.
  ScanVertex out = Vertex(-1, -1, -1);
  ops.EdgeToVertex(&out, &s);
  EXPECT_EQ(out.w[kVertexX], (10 << 16) + 4 * 65535);
  EXPECT_EQ(out.w[kVertexY], -1);  // the caller's
  EXPECT_EQ(out.w[6], 4 * 65535);
  EXPECT_EQ(out.w[3], 4 * 65535);
  EXPECT_EQ(out.w[8], -1);
}

TEST(EdgeStepTest, WideEdgesDoNotOverflow) {
  // Raw 2-D coordinates far apart: the difference needs 33 bits.
  const EdgeOperations& ops = EdgeStep_Operations(EdgeKind::Plain);
  const ScanVertex from = Vertex(int32_t(0x80000000u), 0, 0), to = Vertex(0x7FFF0000, 2, 0);
  EdgeStepper s{};
  ops.SetupEdge(&s, &from, &to);
  ops.AdvanceEdge(&s, 2);
  // The reciprocal of 2 is 0x3FFFFFFF, so each step comes out 2 below half the distance. Two rows
  // end 4 below the target, which is exactly the tolerance.
  EXPECT_NEAR(double(s.w[0]), double(0x7FFF0000), 4.0);
}

}  // namespace
