// The data builder's creature records: a level object's creature
// properties carry their keys and exactly the bytes the creature reads, and
// a template's mobile and herd parts land at their offsets after the
// dynamic object's, in their order, the class data after them; a herd part
// without the parts it follows is refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "DataBuilder.h"
#include "SampleCreatures.h"

namespace db = databuilder;

namespace {

TEST(CreatureRecordsTest, EachCreaturePropertyHasItsKeyAndItsWidth) {
  const struct {
    db::LevelProperty property;
    uint32_t key;
    std::vector<uint8_t> value;
  } cases[] = {
      {db::AwarenessProperty(1800), 17, {0x08, 0x07}},
      {db::WakeDelayProperty(2000), 18, {0xD0, 0x07, 0, 0}},
      {db::HomeProperty(-2, 4352), 20, {0xFE, 0xFF, 0x00, 0x11}},
      {db::HomeAboveProperty(1, -2, 3), 21, {1, 0, 0xFE, 0xFF, 3, 0}},
      {db::EscortProperty(27), 22, {27, 0, 0, 0}},
      {db::WeightsProperty({1, 2, 3, 4, 5, 6, 7, 0x0102}), 24, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(c.property.key, c.key);
    EXPECT_EQ(c.property.value, c.value);
  }
}

TEST(CreatureRecordsTest, TheMobileAndHerdPartsFollowTheDynamicObjectsAtTheirOffsets) {
  db::ObjectTemplateData t = db::BodyTemplate(8, 288, 0x127, 300, 120, 2, 20, 256);
  db::MobileTemplate m;
  m.weaponSet = 4;
  m.secondMount = 1;
  m.awareness = -3;
  m.deathStyle = 0x01020304;
  m.idleNoiseA = 7, m.idleNoiseB = 8, m.attackNoise = 13, m.deathNoise = 15;
  db::HerdTemplate h;
  h.weights = {10, 11, 12, 13, 14, 15, 16, 17};
  h.groundKind = 5, h.flags = 0x0382, h.deadGraphic = 289, h.speedKind = 9;
  t.mobile = m;
  t.herd = h;
  t.classData = {0xAB};
  const db::RelocatableBlock r = db::CreatureBlock({t});
  // Offsets from the list word, the record's 4.
  const auto u8 = [&](int at) { return r.block.at(size_t(4 + at)); };
  const auto u16 = [&](int at) { return uint32_t(u8(at) | u8(at + 1) << 8); };
  const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
  ASSERT_EQ(r.block.size(), size_t(4 + 116 + 1));
  EXPECT_EQ(u8(68), 4);
  EXPECT_EQ(u16(72), 1u);
  EXPECT_EQ(u16(74), 0xFFFDu);
  EXPECT_EQ(u32(76), 0x01020304u);
  EXPECT_EQ(u16(80), 7u);
  EXPECT_EQ(u16(82), 8u);
  EXPECT_EQ(u16(84), 13u);
  EXPECT_EQ(u16(86), 15u);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(u16(88 + 2 * k), uint32_t(10 + k)) << k;
  EXPECT_EQ(u32(104), 5u);
  EXPECT_EQ(u16(108), 0x0382u);
  EXPECT_EQ(u16(110), 289u);
  EXPECT_EQ(u32(112), 9u);
  EXPECT_EQ(u8(116), 0xAB);

  db::ObjectTemplateData herdAlone = t;
  herdAlone.mobile.reset();
  EXPECT_THROW(db::CreatureBlock({herdAlone}), std::logic_error);
  db::ObjectTemplateData noBody = t;
  noBody.dynamic.reset();
  EXPECT_THROW(db::CreatureBlock({noBody}), std::logic_error);
}

}  // namespace
