// The item station's menu in the side panel over level 22, drawn on the
// sample set's texts, shades and gauges with the software renderer at
// 640 x 480: the main page of a full station, the product list, the
// allocation page with two lines open and the building page. Each page draws the same frame twice.
#include <gtest/gtest.h>

#include <string>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/machines/ItemStation.h"
#include "game/player/ItemStationMenu.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Display/Display.h"
#include "support/Frame.h"
#include "support/SampleLevelView.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480;

class StationMenuGoldenTest : public testsupport::SampleLevelViewTest<kWidth, kHeight> {
 protected:
  void SetUp() override {
    SampleLevelViewTest::SetUp();
    ItemStationMenu_Register();
    // The inset views draw from the loaded tables and project at the
    // display's size, as the game's start leaves them.
    InsetViewTemplate_Complete();
    LayoutWidth = kWidth;
    LayoutHeight = kHeight;
    // The in-level menu items show while the level runs.
    world->level.levelRunning = 1;
    display.renderer = renderer;
    player = new PlayerController(&world->objects);
    vehicle = new PlayerVehicle;
    vehicle->position = At(900, 0, 0);
    player->vehicle = vehicle->handle;
    station = new ItemStation;
    station->position = At(900, 0, 380);
    station->maximum = station->count = 5;
  }
  void TearDown() override {
    LayoutWidth = LayoutHeight = 0;
    player->panels.CloseAll();
    SampleLevelViewTest::TearDown();
  }

  // Opens the station's menu on its page and slides the panel in.
  void OpenAt(int32_t mode) {
    player->panels.CloseAll();
    station->mode = mode;
    station->user = vehicle->handle;
    station->menu = ItemStationMenu_Create(player, station);
    ASSERT_NE(station->menu, nullptr);
    // Frames of the panel alone until it has slid in and its lines have
    // appeared.
    RenderView view = ViewFrom(900, 500, -1500, 0, 8, 3500, 9000);
    for (int i = 0; i < 100; ++i) {
      player->panels.Update(20000, 0);
      renderer->Reset();
      player->panels.Draw(&display, &view);
      renderer->Flush();
    }
    ASSERT_EQ(player->panels.menuPanel->slide, 65535u);
  }
  void Draw() {
    RenderView view = ViewFrom(900, Ground(900, -1500) + 500, -1500, 0, 8, 3500, 9000);
    DrawWorld(view);
    renderer->Reset();
    player->panels.Draw(&display, &view);
    renderer->Flush();
  }
  void ExpectGolden(const std::string& name) {
    Draw();
    const std::vector<uint16_t> first = frame.Words();
    frame.Save(name);
    EXPECT_TRUE(testsupport::MatchesGolden(frame, name));
    Draw();
    EXPECT_TRUE(testsupport::FramesEqual(first, frame.Words(), frame.RowWords()));
  }

  Display display{DisplaySettings{kWidth, kHeight, 0, 16, 0, 0, 2, 0, 0, 0, 0}};
  PlayerController* player = nullptr;  // the object manager's
  PlayerVehicle* vehicle = nullptr;
  ItemStation* station = nullptr;
};

TEST_F(StationMenuGoldenTest, TheMainPageOfAFullStation) {
  GameClock.ticks = 0;
  OpenAt(kStationMain);
  ExpectGolden("station-menu-main");
}

// Level 22's station offers items 18, 17 and 2; the player can pay for
// all three, and the truck (item 2) is highlighted: its picture turns over
// the header, with its status, prices against the stock and the bars. On an
// odd half-second, so what blinks is shown.
TEST_F(StationMenuGoldenTest, TheProductListShowsTheHighlightedProduct) {
  for (uint32_t id : {18u, 17u, 2u}) station->offered.Add(id);
  player->counters[0] = 3, player->counters[1] = 5, player->counters[2] = 1;
  GameClock.ticks = 25;
  OpenAt(kStationProducts);
  ASSERT_EQ(station->menu->itemCount, 6u);
  station->menu->selected = 3;
  ExpectGolden("station-menu-products");
}

TEST_F(StationMenuGoldenTest, TheAllocationPageWithTwoLinesOpen) {
  player->SetItemBit(50);
  player->SetItemBit(160);
  player->counter1 = 12;
  player->options[0] = 40;
  player->options[4] = 75;
  player->options[6] = 10;
  GameClock.ticks = 0;
  OpenAt(kStationAllocation);
  ExpectGolden("station-menu-allocation");
}

TEST_F(StationMenuGoldenTest, TheBuildingPageFillsItsGauge) {
  station->productItem = 18;
  station->buildDuration = 3000000;
  station->buildElapsed = 1200000;
  GameClock.ticks = 0;
  OpenAt(kStationBuilding);
  ExpectGolden("station-menu-building");
}

}  // namespace
