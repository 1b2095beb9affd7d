// The data builder's texture memory layout: graphics of files that load
// together never share texels, files that never load together may, and a
// hand-placed overlap is refused with both records named.
#include "GraphicSet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace db = databuilder;

namespace {

// The game's shape: the kit beside an exclusive pair of the front end and
// the levels' shared overlay with its exclusive levels.
db::PreloadData Tree() {
  db::PreloadData data;
  data.root = {db::OverlayNode::Leaf(0),
               db::OverlayNode::Exclusive(
                   {db::OverlayNode::Leaf(47),
                    db::OverlayNode::Inclusive(
                        {db::OverlayNode::Leaf(48),
                         db::OverlayNode::Exclusive({db::OverlayNode::Leaf(10), db::OverlayNode::Leaf(11)})})})};
  return data;
}

db::TexelImage Square(uint16_t size, uint8_t texel) {
  return db::TexelImage::Paletted(size, size, [=](int, int) { return texel; });
}

// An 8-bit record without a palette.
db::GraphicData Record() { return db::PalettedRecord(-1); }

uint32_t Texels(const db::GraphicSet& set, int overlay, uint16_t id) {
  return set.Record({overlay}, id)->entries.at(0).texels;
}

std::string FinishError(db::GraphicSet& set) {
  db::PreloadData data = Tree();
  try {
    set.Finish(data);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(GraphicSetTest, FilesLoadedTogetherGetTheirOwnTexelsAndExclusiveOnesShare) {
  db::GraphicSet set;
  set.Add({0}, 0, db::ColourRecord(), db::TexelImage::Colours(8, 4, [](int x, int y) { return uint16_t(x + y); }));
  set.Add({0}, 3, Record(), Square(5, 1));
  set.Add({0}, 5, Record(), Square(1, 1));
  set.Add({48}, 4, Record(), Square(6, 2));
  set.Add({10}, 9, Record(), Square(3, 3));
  set.Add({11}, 9, Record(), Square(3, 4));
  set.Add({47}, 9, Record(), Square(7, 5));
  db::PreloadData data = Tree();
  set.Finish(data);

  // The tallest first: the front end's at the origin, and 48's there too,
  // as they never load together; the kit's right of both, a column pair
  // apart; the levels' right of the kit's and 48's, sharing theirs.
  EXPECT_EQ(Texels(set, 47, 9), 0u);
  EXPECT_EQ(Texels(set, 48, 4), 0u);
  EXPECT_EQ(Texels(set, 0, 3), 10u);
  EXPECT_EQ(Texels(set, 0, 0), 18u);
  EXPECT_EQ(Texels(set, 10, 9), 36u);
  EXPECT_EQ(Texels(set, 11, 9), 36u);
  EXPECT_EQ(set.Record({48}, 4)->entries[0].width, 6);
  EXPECT_EQ(set.Record({0}, 0)->entries[0].height, 4);
  // Up to the last row used, and one more.
  EXPECT_EQ(data.textureMemorySize, 8u * 2048);
  EXPECT_EQ(set.TextureMemorySize(), data.textureMemorySize);

  // Records from each file's lowest id: the gaps filled with empty records,
  // ids another file holds skipped.
  EXPECT_EQ(data.slotCounts[db::kGraphic], 10);
  const db::TypeRanges& kit = data.root[0].variants[db::kBase][db::kGraphic];
  EXPECT_EQ(kit.recordCount, 5);
  EXPECT_EQ(set.RecordCount({0}), 5);
  ASSERT_EQ(kit.ranges.size(), 2u);
  EXPECT_EQ(kit.ranges[0].first, 0);
  EXPECT_EQ(kit.ranges[0].slotBase, 0);
  EXPECT_EQ(kit.ranges[1].first, 4);
  EXPECT_EQ(kit.ranges[1].slotBase, 1);  // record 4 is id 5
  const db::TypeRanges& shared = data.root[1].children[1].children[0].variants[db::kBase][db::kGraphic];
  EXPECT_EQ(shared.recordCount, 1);
  EXPECT_EQ(shared.ranges.at(0).slotBase, 4);

  // The section's span carries the image at its texels: after the block's
  // size and its one record, x0, y0, x1, y1 and the texels; then the end.
  const db::Bytes section = set.Section({48});
  const size_t span = 4 + 4 + 28;
  ASSERT_EQ(section.size(), span + 8 + 36 + 2);
  EXPECT_EQ(section[span], 0);
  EXPECT_EQ(section[span + 4], 6);
  EXPECT_EQ(section[span + 8], 2);
  EXPECT_EQ(section[section.size() - 2], 0xFF);
}

TEST(GraphicSetTest, OverlapsAndSharedIdsAreRefusedOnlyForFilesLoadedTogether) {
  struct Case {
    const char* name;
    int first, second;
    uint16_t secondId, x, y;
    const char* error;  // "" when accepted
  };
  const Case cases[] = {
      {"the kit and a level overlap", 0, 10, 30, 4, 2,
       "Graphic 30 of overlay 10 and Graphic 20 of overlay 0 overlap in the texture memory"},
      {"48 and a level overlap", 48, 11, 30, 0, 0, "Graphic 20 of overlay 48 and Graphic 30 of overlay 11 overlap"},
      {"edges touching", 0, 10, 30, 8, 0, ""},
      {"two levels overlap", 10, 11, 30, 0, 0, ""},
      {"the front end over a level", 47, 10, 30, 0, 0, ""},
      {"one id in the kit and a level", 0, 10, 20, 100, 100, "Graphic 20 of overlay 0 and Graphic 20 of overlay 10"},
      {"one id in two levels", 10, 11, 20, 100, 100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::GraphicSet set;
    set.AddAt({c.first}, 20, Record(), Square(8, 1), 0, 0);
    set.AddAt({c.second}, c.secondId, Record(), Square(8, 2), c.x, c.y);
    const std::string error = FinishError(set);
    if (*c.error == 0)
      EXPECT_EQ(error, "");
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(GraphicSetTest, VariantsAndFilesOutsideTheTree) {
  // Two display variants of the kit never load together; the base file
  // loads with each.
  db::GraphicSet set;
  set.AddAt({0, db::kDisplayVariant, 1}, 5, Record(), Square(4, 1), 0, 0);
  set.AddAt({0, db::kDisplayVariant, 2}, 5, Record(), Square(4, 2), 0, 0);
  EXPECT_EQ(FinishError(set), "");
  set.AddAt({0}, 6, Record(), Square(4, 3), 2, 2);
  EXPECT_NE(FinishError(set).find("Graphic 5 of overlay 0 display 1 and Graphic 6 of overlay 0 overlap"),
            std::string::npos);

  db::GraphicSet lost;
  lost.Add({5}, 1, Record(), Square(2, 1));
  EXPECT_EQ(FinishError(lost), "overlay 5 holds graphics but is not in the tree");
  // An image that does not fit its record is refused as it is added.
  EXPECT_THROW(lost.Add({0}, 1, db::ColourRecord(), std::vector<db::TexelImage>{}), std::invalid_argument);
  EXPECT_THROW(lost.Add({0}, 2, db::ColourRecord(), db::TexelImage{1025, 1, true, db::Bytes(2050)}),
               std::invalid_argument);
  EXPECT_THROW(lost.AddAt({0}, 3, db::ColourRecord(), db::TexelImage{2, 1, true, db::Bytes(4)}, 1, 0),
               std::invalid_argument);
  EXPECT_THROW(lost.Add({0}, 0x8000, Record(), Square(2, 1)), std::invalid_argument);
}

// A gap of one file inside another's span of ids is the earlier file's to
// fill: two files loaded together never both place an empty record there.
TEST(GraphicSetTest, AGapAnEarlierFileFillsIsSkipped) {
  db::GraphicSet set;
  set.Add({0}, 0, Record(), Square(2, 1));
  set.Add({0}, 10, Record(), Square(2, 1));
  set.Add({48}, 3, Record(), Square(2, 2));
  set.Add({48}, 20, Record(), Square(2, 2));
  db::PreloadData data = Tree();
  set.Finish(data);
  // Overlay 0: ids 0 to 10, 3 skipped. Overlay 48: id 3, then 11 to 20.
  const db::TypeRanges& kit = data.root[0].variants[db::kBase][db::kGraphic];
  EXPECT_EQ(kit.recordCount, 10);
  const db::TypeRanges& shared = data.root[1].children[1].children[0].variants[db::kBase][db::kGraphic];
  EXPECT_EQ(shared.recordCount, 11);
  ASSERT_EQ(shared.ranges.size(), 2u);
  EXPECT_EQ(shared.ranges[0].first, 0);
  EXPECT_EQ(shared.ranges[0].slotBase, 3);
  EXPECT_EQ(shared.ranges[1].first, 1);
  EXPECT_EQ(shared.ranges[1].slotBase, 10);  // record 1 is id 11
}

}  // namespace
