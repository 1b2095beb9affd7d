// The sample set's furniture: level 22's pieces after a headless start, a
// fuel drum blown into a wreck there, and a picture of every kind at each
// damage stage, burning and wrecked in test-images/ for a person to look at.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DataBuilder.h"
#include "SampleFurniture.h"
#include "SampleOrdnance.h"
#include "game/base/DrawContext.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/machines/FurnitureTrigger.h"
#include "game/objects/ObjectFactory.h"
#include "game/resources/GameResources.h"
#include "game/world/Level.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/ViewState.h"
#include "support/Frame.h"
#include "support/SampleWorld.h"
#include "support/TestSupport.h"
#include "support/TestView.h"

namespace {

namespace db = databuilder;

class SampleFurnitureTest : public testsupport::SampleWorldTest {
 protected:
  void TearDown() override {
    FurnitureAction_StopAll();
    testsupport::SampleWorldTest::TearDown();
  }

  static int Actions() {
    int n = 0;
    for (ObjectListNode* node = FurnitureActions.First(); node; node = ObjectList_Next(node))
      n += node->owner != nullptr;
    return n;
  }
};

// The level's furniture trigger, made as the level start makes objects.
FurnitureTrigger* MakeTrigger() {
  const int16_t at[3] = {static_cast<int16_t>(db::kSampleFenceI << 7), 0, static_cast<int16_t>(db::kSampleFenceJ << 7)};
  GameObject* o =
      ObjectFactory_Create(db::kSampleFurnitureTriggerTemplate, nullptr, at, nullptr, 18, kCreateLocal, NoObjectHandle);
  return dynamic_cast<FurnitureTrigger*>(o);
}

TEST_F(SampleFurnitureTest, LevelTwentyTwoHasItsPiecesAndTheyReact) {
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(32); }), 0);
  const uint8_t* map = Landscape_CurrentMap();
  ASSERT_NE(map, nullptr);
  FurnitureTrigger* trigger = nullptr;
  Level_Start([] {});
  trigger = MakeTrigger();
  ASSERT_NE(trigger, nullptr);
  EXPECT_NE(trigger->registryIndex, 255);
  std::map<uint8_t, int> counts;
  for (int j = 0; j < 512; ++j) {
    uint32_t n = 0;
    const uint8_t* list = LandscapeMap_ColumnList(map, j, &n);
    for (uint32_t e = 0; e < n; ++e) {
      ++counts[list[4 * e + 3]];
      EXPECT_EQ((list[4 * e] | list[4 * e + 1] << 8) % 2, 0);  // even vertices
      EXPECT_EQ(j % 2, 0);
    }
  }
  EXPECT_GE(counts[db::kSampleTree], 60);
  EXPECT_GE(counts[db::kSampleRock], 10);
  EXPECT_EQ(counts[db::kSampleDrum], 6);
  EXPECT_EQ(counts[db::kSampleHut], 7);  // the hamlet's and the one ahead of level 22's start
  EXPECT_EQ(counts[db::kSampleFence], 8);
  EXPECT_EQ(counts[db::kSampleCrate], 6);
  EXPECT_EQ(counts[db::kSampleWreck] + counts[db::kSampleRubble] + counts[db::kSampleScorched], 3);
  EXPECT_EQ(MaxFurnitureRadius, 240);  // the hut's

  // In coarse cells a drum explodes (its blast sets its neighbours off too)
  // and a second later is a wreck.
  ASSERT_EQ(LandscapeCellSize, 256);
  const int16_t x = 20 << 7, z = 10 << 7;
  EXPECT_EQ(Landscape_GetFurnitureItem(x, z), 13);
  EXPECT_EQ(Landscape_HitFurniture(x, z, {6000, 2, 0}), 1);
  for (int k = 0; k < 60; ++k) FurnitureAction_UpdateAll(20000);
  FurniturePiece piece;
  ASSERT_TRUE(Furniture_PieceAt(x, z, piece));
  EXPECT_EQ(piece.entry[3], db::kSampleWreck);
  ASSERT_TRUE(Furniture_PieceAt(22 << 7, z, piece));
  EXPECT_EQ(piece.entry[3], db::kSampleWreck);

  // The fence line chains down; its trigger remembers it on the way out.
  Landscape_TriggerFurniture(db::kSampleFenceI << 7, db::kSampleFenceJ << 7);
  for (int k = 0; k < 200; ++k) FurnitureAction_UpdateAll(20000);
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_FALSE(
        Furniture_PieceAt(static_cast<int16_t>((db::kSampleFenceI + 2 * i) << 7), db::kSampleFenceJ << 7, piece))
        << i;
  trigger->OnDestroy();
  EXPECT_TRUE(world->level.IsDestroyed(trigger->registryIndex));
  Level_Stop();
}

RenderView PictureView(Renderer* renderer, const IntVector& eye, const Matrix& look) {
  testsupport::SetTestView(640, 480);
  CurrentViewState.camera.position = eye;
  CurrentViewState.camera.matrix = look;
  View_SetFogRange(6000, 12000);
  const uint8_t shade[4] = {190, 190, 190, 0};
  Game_SetCurrentShade(shade);
  CurrentViewState.projectionScaleX = CurrentViewState.projectionScaleY = 520;
  View_SetLight({-0.48f, 0.6f, -0.64f}, shade);
  View_SetAmbient(70, 70, 70);
  auto table = [](ResourceTable t) { return Resource_Table(t); };
  return RenderView{renderer,
                    {eye, look},
                    &DefaultProjectionOps,
                    table(ResourceTable::Graphic),
                    table(ResourceTable::Colour),
                    table(ResourceTable::Shape),
                    renderer->NativeColour(150, 160, 176),
                    0,
                    6000,
                    12000};
}

TEST_F(SampleFurnitureTest, EveryKindAtEachStageBurningAndWrecked) {
  // Overlay 0 alone: the kinds, shapes and colours, and no map (flat ground
  // at 0).
  ASSERT_EQ(Landscape_CurrentMap(), nullptr);
  LandscapeCellSize = 128, LandscapeCellMask = 127;
  testsupport::TestFrame frame(640, 480, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  const RendererParams params{&frame.display, 16, 0, 0};
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
  Matrix look = IdentityMatrix;
  look.RotateX(4000);
  const IntVector eye{0, 1500, -2400};
  RenderView view = PictureView(renderer, eye, look);
  frame.FillWords(uint16_t(renderer->NativeColour(60, 80, 60)));
  renderer->Reset();
  // Rows: tree, rock, drum, hut, fence, crate; columns: damage 0 to 3, then
  // burning (damage 3), then its wreck (253, 254, 255 in turn).
  const uint8_t kinds[6] = {db::kSampleTree, db::kSampleRock,  db::kSampleDrum,
                            db::kSampleHut,  db::kSampleFence, db::kSampleCrate};
  std::vector<std::array<uint8_t, 4>> entries(36);
  std::vector<std::array<int16_t, 2>> places;
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 6; ++column) {
      const auto x = static_cast<int16_t>((column - 3) * 420 + 210), z = static_cast<int16_t>((5 - row) * 420);
      std::array<uint8_t, 4>& e = entries[6 * row + column];
      const uint8_t wreck = static_cast<uint8_t>(253 + row % 3);
      e = {0, 0, static_cast<uint8_t>(column < 4 ? column : 3), column == 5 ? wreck : kinds[row]};
      if (column == 4) {
        e[2] |= kFurnitureBurning;
        ASSERT_EQ(FurnitureAction_Start(x, z, FurnitureRemove), 1);
        FurnitureAction_Find(Furniture_Key(x, z))->burnCountdown = 2000000;
      }
      places.push_back({x, z});
    }
  // Far rows first, each piece flushed on its own: the draw list holds a
  // few pieces at a time.
  for (int k = 0; k < 36; ++k) {
    EXPECT_STATUS(Catch_Try([&] { Furniture_DrawPiece(view, entries[k].data(), places[k][0], places[k][1]); }), 0);
    EXPECT_STATUS(Catch_Try([&] { renderer->Flush(); }), 0);
    renderer->Reset();
  }
  EXPECT_FALSE(frame.Save("furniture-kinds-stages").empty());

  // A burning piece whose draw raises (the draw list runs full) leaves the
  // view's fog as it was.
  Status raised = nullptr;
  for (int k = 0; k < 400 && !raised; ++k)
    raised = Catch_Try(
        [&] { Furniture_DrawPiece(view, entries[6 * 3 + 4].data(), places[6 * 3 + 4][0], places[6 * 3 + 4][1]); });
  EXPECT_STATUS(raised, kDrawListFull);
  EXPECT_EQ(view.fogStart, 6000);
  EXPECT_EQ(view.fogEnd, 12000);
  EXPECT_EQ(CurrentViewState.fogStart, 6000);
  EXPECT_EQ(CurrentViewState.fogEnd, 12000);
  renderer->Reset();
  Graph2D_DeleteRenderer(renderer);
}

TEST_F(SampleFurnitureTest, TheMapCellServicesListenToTheLandscapeWhileOpen) {
  ASSERT_TRUE(LandscapeListeners.Empty());
  ASSERT_STATUS(MapCellsModule_Open(), 0);
  EXPECT_FALSE(LandscapeListeners.Empty());
  EXPECT_EQ(Actions(), 0);
  MapCellsModule_Close();
  EXPECT_TRUE(LandscapeListeners.Empty());
}

}  // namespace
