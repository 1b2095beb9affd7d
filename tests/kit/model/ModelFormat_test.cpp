/*
 * Checks the binary layout of shape records and the arithmetic that takes points to the screen.
 * The format tests build records with ShapeAssembler and read them back through the model
 * functions and ByteReader, so assembler and reader must agree on every offset. The projection
 * tests call the view functions directly with small numbers that can be worked by hand. They share
 * the global view state, which their fixture sets up before each test.
 */
#include "kit/model/ModelFormat.h"

#include <gtest/gtest.h>

#include "ShapeAssembler.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"
#include "support/TestView.h"

namespace {

TEST(ModelFormat, ConstantValueWords) {
  struct Case {
    uint16_t word, value;
  };
  // 0x0104 gives 0x0100 rotated left by 1, and 0x013C gives it rotated left by 15, which is right
  // by 1. 0x0141 gives the complement of 0x0101, and 0x0040 that of zero.
  for (const Case& k : {Case{0x0104, 0x0200}, Case{0x013C, 0x0080}, Case{0x0141, 0xFEFE}, Case{0xFF03, 0xFF03},
                        Case{0x0000, 0x0000}, Case{0x0040, 0xFFFF}})
    EXPECT_EQ(Model_ConstantValue(k.word), k.value) << std::hex << k.word;
  // The assembler finds a word for every constant it is asked for.
  for (uint16_t v : {0x0001, 0x0200, 0x0080, 0xFEFE, 0x8000, 0x00C8, 0x4000, 0xFFFE})
    EXPECT_EQ(Model_ConstantValue(databuilder::ShapeAssembler::Const(v)), v) << std::hex << v;
}

TEST(ModelFormat, RecordLayout) {
  databuilder::ShapeAssembler a;
  a.Vertex(1, 2, 3);
  a.Vertex(-4, 5, -6);
  a.CollisionOp(136);
  a.Op("End");
  for (uint16_t colourSlots : {2, 3}) {
    a.colourSlots = colourSlots;
    const auto bytes = a.Build();
    const ModelHeader h = Model_ReadHeader(bytes.data());
    // No normal table with 2 or 3 colour slots.
    EXPECT_EQ(Model_NormalCount(h), 0u);
    EXPECT_EQ(h.collisionLength, 1);
    // Header 32, collision 4, two vertices of three 16-bit values 12, and 2 for the End op: 50
    // bytes. The lone collision opcode is padded to one 4-byte unit, hence the length of 1 above.
    EXPECT_EQ(Model_RecordLength(h), 32u + 4 + 12 + 2);
    EXPECT_EQ(Model_RecordLength(h), bytes.size());
    const ByteReader in(bytes.data(), bytes.size(), kDataCorrupt, "Shape");
    // Six bytes skip the first vertex. The cast restores the sign, since U16At yields 0xFFFC.
    EXPECT_EQ(static_cast<int16_t>(in.U16At(Model_SourceVertexOffset(h) + 6)), -4);
  }
}

TEST(ModelFormat, CollisionOperandsAreAligned) {
  databuilder::ShapeAssembler a;
  a.CollisionOp(138).CollisionI16(1).CollisionI16(2).CollisionI16(3);  // opcode at 0, operands at 2
  a.CollisionOp(141);                                                  // at 8
  a.CollisionOp(142).CollisionU32(500).CollisionI16(4);                // at 10, operands at 12
  const auto bytes = a.Build();
  // The collision code directly follows the 32-byte header.
  const uint8_t* c = bytes.data() + 32;
  const ByteReader in(c, bytes.size() - 32, kDataCorrupt, "Shape");
  EXPECT_EQ(c[0], 138);
  EXPECT_EQ(in.U16At(2), 1);
  EXPECT_EQ(c[8], 141);
  EXPECT_EQ(c[10], 142);
  EXPECT_EQ(in.U32At(12), 500u);
  // The length is stored in 4-byte units, 20 / 4 = 5.
  EXPECT_EQ(bytes[6], 5);  // 18 bytes padded to 20
}

// With the object at the origin, object coordinates equal world coordinates.
class Projection : public ::testing::Test {
 protected:
  Projection() {
    testsupport::SetTestView();
    View_SetObjectPosition(0, 0, 0);
  }
};

TEST_F(Projection, FarPointsAreHalvedIntoRange) {
  ProjectedPoint p{};
  // 160 + 256 * 100 = 25760 and 120: halved twice to 6440 and 30.
  EXPECT_EQ(View_ProjectWorldPoint(p, 10000, 0, 100), 100);
  EXPECT_EQ(p.x, 6440);
  EXPECT_EQ(p.y, 30);
  EXPECT_EQ(p.zone, kZoneRight | kZoneInsideY);
}

TEST_F(Projection, NearPointsKeepTheirViewCoordinates) {
  ProjectedPoint p{};
  // Depth 63 is the last one treated as near: x and y are stored undivided, cut to 16 bits, so
  // 70000 becomes 70000 - 65536 = 4464. Depth 64 is projected.
  EXPECT_EQ(View_ProjectObjectPoint(p, 70000, -5, 63), 63);
  EXPECT_EQ(p.zone, kZoneNear);
  EXPECT_EQ(p.x, static_cast<int16_t>(70000 & 0xFFFF));
  EXPECT_EQ(p.y, -5);
  View_ProjectObjectPoint(p, 0, 0, 64);
  EXPECT_EQ(p.zone, kZoneInsideX | kZoneInsideY);
  EXPECT_EQ(p.x, 160);
}

TEST_F(Projection, ZoneFlagsAndTheirTable) {
  EXPECT_EQ(View_ZoneFlags(-1, 0), kZoneLeft | kZoneInsideY);
  // The far edges are exclusive: on a 320 x 240 view, column 320 and row 240 are already outside.
  EXPECT_EQ(View_ZoneFlags(320, 240), kZoneRight | kZoneBelow);
  // Flags on both sides of an axis are accepted because such a shape may span the screen; flags on
  // one side alone are not. Near is refused even with both inside flags set.
  EXPECT_EQ(ZoneAcceptTable[kZoneLeft | kZoneRight | kZoneInsideY], 1);
  EXPECT_EQ(ZoneAcceptTable[kZoneLeft | kZoneInsideY], 0);
  EXPECT_EQ(ZoneAcceptTable[kZoneInsideX | kZoneAbove | kZoneBelow], 1);
  EXPECT_EQ(ZoneAcceptTable[kZoneInsideX | kZoneInsideY | kZoneNear], 0);
}

TEST_F(Projection, FogAmounts) {
  View_SetFogRange(0, 256);
  struct Case {
    int32_t depth;
    uint8_t fog;
  };
  // Over a range of 256 the amount equals the depth, and from 256 on it stays at 255 rather than
  // wrapping to 0.
  for (const Case& k : {Case{0, 0}, Case{128, 128}, Case{255, 255}, Case{256, 255}, Case{100000, 255}})
    EXPECT_EQ(View_FogAmount(k.depth), k.fog) << k.depth;
  View_SetFogRange(500, 1000);
  EXPECT_EQ(View_FogAmount(500), 0);
  EXPECT_EQ(View_FogAmount(499), 0);
}

TEST_F(Projection, ShadowPoints) {
  IntVector out{};
  View_ShadowPointVertical(out, {5, 77, 9});
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.y, -300);
  // The ground is at y = -300 and h is half the height above it. h is added to both x and z, so
  // height 300 moves (5, 9) to (155, 159).
  View_ShadowPointSlanted(out, {5, -299, 9});  // h = 1 / 2 = 0, toward zero
  EXPECT_EQ(out.x, 5);
  View_ShadowPointSlanted(out, {5, 0, 9});  // h = 150
  EXPECT_EQ(out.x, 155);
  EXPECT_EQ(out.z, 159);
}

TEST_F(Projection, WorldOffsetsWrapWithTheWorld) {
  // A shift of 16 makes the world 65536 wide: 100 - 65000 = -64900, and adding 65536 gives 636.
  CurrentViewState.wrapShift = 16;
  CurrentViewState.camera.position = {65000, 0, 0};
  // 100 - 65000 wraps to 636: ahead of the eye, not behind it.
  const IntVector d = View_WrappedDifference({100, 0, 0}, {65000, 0, 0});
  EXPECT_EQ(d.x, 636);
}

}  // namespace
