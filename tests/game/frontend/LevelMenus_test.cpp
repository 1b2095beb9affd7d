// The menus a level shows in the player's menu panel, on the sample set
// loaded as a level is after the front end (whose overlay it unloads): every
// text the pause menu, its quit question and the options' in-level variant
// draw is there, the option pages that would end the level are not shown,
// and each page is laid out as the pause menu is.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DataBuilder.h"
#include "game/base/Menu.h"
#include "game/frontend/FrontEnd.h"
#include "game/resources/GameResources.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "support/SampleWorld.h"
#include "support/TestSupport.h"

namespace {

class LevelMenusTest : public testsupport::SampleWorldTest {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    ASSERT_EQ(Catch_Try([] { Preload_SetVariants(2, 0); }), nullptr);
    // The front end first, then a level and the overlay every level loads.
    for (int id : {0, 2, 47, 48, 10}) ASSERT_EQ(Catch_Try([id] { Preload_LoadOverlay(id); }), nullptr) << id;
    ASSERT_FALSE(OverlayIndex[47]->loaded);
  }

  // The menus reachable from desc through items a level shows.
  static void Collect(const MenuDesc* desc, std::vector<const MenuDesc*>* out) {
    for (const MenuDesc* seen : *out)
      if (seen == desc) return;
    out->push_back(desc);
    for (uint32_t i = 0; i < desc->itemCount; ++i) {
      const MenuItem& item = desc->items[i];
      if ((item.flags & kItemInLevel) && item.action == MenuItem_OpenMenu && item.actionB)
        Collect(reinterpret_cast<const MenuDesc*>(item.actionB), out);
    }
  }
};

TEST_F(LevelMenusTest, EveryTextTheLevelsMenusDrawIsLoaded) {
  // The pause menu, its quit question and the in-game options and viewers.
  std::set<int32_t> ids = {158, 258, 260, 262, 265, 266, 267, 268, 287, 290, 301, 302,
                           306, 307, 308, 320, 346, 357, 359, 360, 361, 363, 367, 384};
  std::vector<const MenuDesc*> menus;
  Collect(FrontEnd_LevelOptionsMenu(), &menus);
  ASSERT_GE(menus.size(), 4u);  // options, display, sound, controls
  for (const MenuDesc* desc : menus) {
    for (uint32_t i = 0; i < desc->itemCount; ++i) {
      const MenuItem& item = desc->items[i];
      if (!(item.flags & kItemInLevel)) continue;
      if (item.draw == MenuItem_DrawTextPair) {
        // The name, and the value's text at id + 1 + value for each value.
        for (uint32_t v = 0; v <= item.actionA + 1; ++v) ids.insert(static_cast<int32_t>(item.drawA + v));
      } else if (item.draw == MenuItem_DrawSliderOrOff) {
        ids.insert(static_cast<int32_t>(item.drawA & 0xFFFF));
        ids.insert(static_cast<int32_t>((item.drawA & 0xFFFF) + 1));
      } else {
        ids.insert(static_cast<int32_t>(item.drawA));
      }
    }
  }
  for (int32_t id : ids) {
    const char* text = Menu_Text(id);
    EXPECT_TRUE(text && *text) << "Text " << id;
  }
}

TEST_F(LevelMenusTest, TheOptionsInALevelHideThePagesThatEndItAndKeepThePauseMenusLayout) {
  std::vector<const MenuDesc*> menus;
  Collect(FrontEnd_LevelOptionsMenu(), &menus);
  for (const MenuDesc* desc : menus) {
    const MenuItem& title = desc->items[0];
    SCOPED_TRACE(title.drawA);
    // The title is drawn as the pause menu's is, at its place.
    EXPECT_TRUE(title.flags & kItemLabel);
    EXPECT_EQ(title.draw, MenuItem_DrawText);
    const MenuGroup& head = desc->groups[0];
    const MenuGroup& list = desc->groups[1];
    EXPECT_EQ(head.x, 50);
    EXPECT_EQ(head.y, 100);
    EXPECT_EQ(head.visibleRows, 1);
    EXPECT_EQ(list.x, 80);
    EXPECT_EQ(list.y, 200);
    EXPECT_EQ(list.height, 800);
    EXPECT_EQ(list.visibleRows, 9);
    EXPECT_EQ(list.rowHeight, 80);
    for (uint32_t i = 0; i < desc->itemCount; ++i) {
      const MenuItem& item = desc->items[i];
      // Language, the players' names and the controls page are the pages
      // that change the mode; none is offered in a level.
      if (item.flags & kItemInLevel) {
        EXPECT_NE(item.action, MenuItem_SetMode) << "Text " << item.drawA;
      }
    }
  }
}

}  // namespace
