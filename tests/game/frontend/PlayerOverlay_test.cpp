// The player's overlay on the sample set: in a level with flag 0x800 the
// count of the objects of templates 18 and 19 under its label, a tenth of
// the display in; in other levels nothing of its own. And the level
// select's filling of the vehicle's free places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataBuilder.h"
#include "SampleSet.h"
#include "game/base/LevelDraw.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "game/player/PlayerVehicle.h"
#include "kit/Windows/Display/Display.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"
#include "tests/kit/model/ModelFixture.h"

namespace {

namespace db = databuilder;

class PlayerOverlayTest : public testsupport::SampleWorldTest {
 protected:
  // Level 22's file with a level record of the flags in its place, loaded
  // afresh (another level displaces it first).
  void UseLevelFlags(uint32_t flags) {
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(10); }), 0);
    static const db::SampleSet sample = db::MakeSampleSet();
    for (const db::SampleFile& f : sample.files) {
      if (f.id != 32) continue;
      std::vector<db::Bytes> sections = f.sections;
      db::LevelData level;
      level.flags = flags;
      level.lightSteps = {56};
      sections.back() = db::RelocatableSection(db::LevelBlock({level}));
      db::WriteOverlayFile(db::OverlayFilePath(folder, f.id, f.variant, f.displayVariant, f.languageVariant), sections);
    }
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(32); }), 0);
  }
};

TEST_F(PlayerOverlayTest, ALevelWithFlag0x800CountsTheObjectsOfTemplates18And19) {
  testsupport::TestFrame frame(640, 480, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer({&frame.display, 16, 0, 0}); }), 0);
  renderer->SetTable(&modeltest::RecordingTable);
  Display display(DisplaySettings{640, 480, 0, 16, 0, 0, 2, 0, 0, 0, 0});
  display.renderer = renderer;
  // The label's Text, which the sample set does not hold.
  ResourceType* texts = Resource_Table(ResourceTable::Text);
  ASSERT_GT(texts->slotCount, 274u);
  texts->slots[274] = const_cast<char*>("Crystals");
  PlayerController player(&world->objects);
  player.panels.boxesHidden = 1;
  for (uint16_t id : {18, 5, 19, 18, 20, 19, 18, 17, 19, 18, 19, 18}) (new DynamicObject)->templateId = id;
  const auto record = [&](auto draw) {
    modeltest::Recorded.clear();
    renderer->Reset();
    draw();
    renderer->Flush();
    return modeltest::Recorded;
  };
  // Five of template 18 and four of 19, on the display's tenth in Font 0
  // and Shade 0's light.
  const std::vector<std::string> line =
      record([&] { LevelDrawText(*renderer, "Crystals:9", 64, 48, LevelShadeLight(0), false); });
  ASSERT_FALSE(line.empty());
  for (const uint32_t flags : {0x800u, 0x801u, 0x400u}) {
    SCOPED_TRACE(flags);
    UseLevelFlags(flags);
    RenderView view{};
    view.drawList = renderer;
    view.camera.position = {1, 2, 3};
    const std::vector<std::string> drawn = record([&] { player.DrawOverlay(&display, &view); });
    EXPECT_EQ(drawn, (flags & 0x800) ? line : std::vector<std::string>{});
    EXPECT_EQ(view.camera.position.x, 1);
    EXPECT_EQ(view.camera.position.z, 3);
  }
  texts->slots[274] = nullptr;
  Graph2D_DeleteRenderer(renderer);
}

TEST_F(PlayerOverlayTest, TheLevelSelectFillsTheVehiclesFreePlacesBesideIt) {
  UseLevelFlags(0);
  PlayerController player(&world->objects);
  auto* vehicle = new PlayerVehicle;
  vehicle->Validate();
  vehicle->position = {1000, 40, -300};
  player.vehicle = vehicle->handle;
  auto* carried = new DynamicObject;
  carried->flags |= kFlagControllable;
  ASSERT_TRUE(vehicle->CollectObject(carried));
  PlayerPanels_SelectLevel(&player.panels, 18);
  ASSERT_EQ(vehicle->heldObjects.CountFree(), 0);
  EXPECT_EQ(vehicle->heldObjects.GetMember(0), carried);
  for (int k = 1; k < 3; ++k) {
    const DynamicObject* made = vehicle->heldObjects.GetMember(k);
    ASSERT_NE(made, nullptr);
    // Creature 2 may be taken under control.
    EXPECT_EQ(made->templateId, 2);
    EXPECT_EQ(made->position.x, 1512);
    EXPECT_EQ(made->position.z, 212);
  }
  // Full: nothing more is made.
  size_t before = 0;
  for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) ++before;
  PlayerPanels_SelectLevel(&player.panels, 18);
  size_t after = 0;
  for (ObjectListNode* n = world->objects.physical.First(); n; n = ObjectList_Next(n)) ++after;
  EXPECT_EQ(after, before);
  EXPECT_FALSE(vehicle->CollectObject(carried));
}

}  // namespace
