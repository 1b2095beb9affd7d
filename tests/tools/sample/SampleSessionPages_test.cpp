// The session pages' data where the front end finds it: every text they
// show in the front end's language file, the arena wheel's pictures in its
// base file.
#include "SampleSessionPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "SampleSet.h"
#include "tests/tools/OverlaySlots.h"

namespace db = databuilder;

namespace {

using overlaytest::FindLeaf;
using overlaytest::Holds;

TEST(SampleSessionPagesTest, TheFrontEndsOverlayHoldsThePagesTextsAndTheArenaPictures) {
  const db::SampleSet set = db::MakeSampleSet();
  const db::OverlayNode* frontEnd = FindLeaf(set.preload.root, 47);
  ASSERT_NE(frontEnd, nullptr);
  const std::vector<int32_t> texts = overlaytest::Slots(*frontEnd, db::kLanguageVariant, db::kText);
  // The titles, the host row, the waiting line, the rules with their
  // values and the arena names past the kit's levels.
  for (int32_t id : {33, 34, 50, 51, 74,  75,  76,  77,  78,  79,  89,  93,  94, 95,
                     96, 97, 98, 99, 124, 125, 250, 251, 252, 253, 255, 256, 257}) {
    EXPECT_TRUE(Holds(texts, id)) << "Text " << id;
  }
  const std::vector<int32_t> graphics = overlaytest::Slots(*frontEnd, db::kBase, db::kGraphic);
  for (uint16_t id = 1817; id <= 1827; ++id) {
    EXPECT_TRUE(Holds(graphics, id)) << "Graphic " << id;
    const std::vector<db::TexelImage>* images = set.graphics->Images(db::GraphicFile{47}, id);
    ASSERT_NE(images, nullptr) << "Graphic " << id;
    EXPECT_EQ(images->at(0).width, 64) << id;
    EXPECT_EQ(images->at(0).height, 64) << id;
  }
}

}  // namespace
