/*
 * Checks the default answers a model gets when nothing else supplies its values, both numeric
 * channels and vertex points, then the shared drawing state. The first test sets a global variant
 * and fills a local slot table that the context only points to, so the table must outlive the
 * lookups.
 */
#include "game/base/DrawContext.h"

#include <gtest/gtest.h>

#include "kit/model/ModelVertices.h"

namespace {

TEST(DefaultValueSource, AnswersItsChannelsAndPoints) {
  DefaultValueSource s;
  ModelContext c{};
  EXPECT_EQ(s.item.valueSource, &s);
  EXPECT_EQ(s.item.placement.position.z, 0);
  EXPECT_EQ(s.item.placement.matrix.row[0].x, 1.0f);
  // Channel 1 answers with this global, so 3 tells it apart from the fixed answers.
  ModelVariant = 3;
  for (uint32_t ch : {3u, 4u, 5u, 7u, 200u}) EXPECT_EQ(s.GetValue(c, ch), 0) << ch;
  EXPECT_EQ(s.GetValue(c, 1), 3);
  EXPECT_EQ(s.GetValue(c, 2), -1);
  EXPECT_EQ(s.GetValue(c, 6), 1);
  ModelVariant = 1;

  VertexSlot slots[0x400] = {};
  slots[3].world = {0x12345, -2, 7};
  slots[5].world = {5, 5, 5};
  slots[0x305].world = {9, 8, 7};
  c.vertexSlots = slots;
  c.header.vertexSlots = 0x400;
  // Kind 0 reads slot 3, the high byte of 0x0305, and kind 2 reads slot 0x305, the whole word.
  const uint16_t operands[2] = {0x0305, 0x0500};
  struct Case {
    uint8_t kind;
    IntVector expected;
  };
  // Kind 0 narrows to signed 16 bits: 0x12345 becomes 0x2345 while -2 survives.
  for (const Case& k : {Case{0, {0x2345, -2, 7}}, Case{1, {5, 5, 5}}, Case{2, {9, 8, 7}}, Case{3, {9, 8, 7}},
                        Case{5, {5, 5, 5}}, Case{4, {0, 0, 0}}, Case{6, {0, 0, 0}}}) {
    IntVector out{};
    s.GetPoint(out, c, k.kind, operands);
    EXPECT_EQ(out.x, k.expected.x) << int(k.kind);
    EXPECT_EQ(out.y, k.expected.y) << int(k.kind);
    EXPECT_EQ(out.z, k.expected.z) << int(k.kind);
  }
  // A vertex beyond the model's slots gives the origin.
  c.header.vertexSlots = 0x300;
  // Starting from ones shows that the origin is really written, since 0x305 is past 0x300.
  IntVector out{1, 1, 1};
  s.GetPoint(out, c, 2, operands);
  EXPECT_EQ(out.x, 0);
}

TEST(DrawingContext, ShadeGraphicsAndTheInsetTemplate) {
  const uint8_t shade[4] = {1, 2, 3, 4};
  Game_SetCurrentShade(shade);
  EXPECT_EQ(CurrentShade[2], 3);
  EXPECT_EQ(Game_GetGraphic(-1), nullptr);
  EXPECT_EQ(InsetViewTemplate.fogStart, 0x100000);
  EXPECT_EQ(InsetViewTemplate.fogEnd, 0x100000);
  EXPECT_EQ(InsetViewTemplate.projection, &DefaultProjectionOps);
  EXPECT_EQ(InsetViewTemplate.camera.matrix.row[2].z, 1.0f);
  EXPECT_NE(DefaultProjectionOps.currentWorld, nullptr);
  EXPECT_NE(DefaultProjectionOps.currentObject, nullptr);
}

}  // namespace
