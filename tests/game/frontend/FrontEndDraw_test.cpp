// The front end's frame on the sample set: the stars, the nine models and
// the frame images behind the menus, drawn by the software renderer into a
// 5-5-5 frame at two display sizes. The frames of the fly-in and of the
// arrived main menu land in test-images/.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DataBuilder.h"
#include "SampleFrontEnd.h"
#include "SampleSet.h"
#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screen.h"
#include "game/resources/GameResources.h"
#include "game/shell/Game.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/Timer.h"
#include "support/Frame.h"
#include "support/FrontEndPage.h"
#include "support/TestSupport.h"

namespace {

struct Size {
  uint32_t width, height;
};

// What the renderer was asked to draw, in order, each call then drawn as
// usual: "depth" for the depth-state call, else a polygon's kind, its first
// corner's depth and, untextured, its colour word.
struct Call {
  int kind;  // -1: the depth-state call
  int32_t depth;
  uint16_t colour;
};
std::vector<Call> Calls;

template <int Slot>
void Note(Renderer& renderer, void* arguments) {
  if (Slot == kSlotSetDepthScale) {
    Calls.push_back({-1, 0, 0});
  } else {
    const int vertices = Slot >= kSlotFirstQuad ? 4 : 3;
    const int kind = Slot - (vertices == 4 ? kSlotFirstQuad : kSlotFirstTriangle);
    const auto* record = static_cast<const uint8_t*>(arguments);
    Call call{kind, 0, 0};
    std::memcpy(&call.depth, record + 4, 4);
    if (!Primitive_Textured(kind)) std::memcpy(&call.colour, record + Primitive_Layout(kind, vertices).colour, 2);
    Calls.push_back(call);
  }
  SoftwareRendererTable.slots[Slot](renderer, arguments);
}

template <int... S>
RendererTable NotingTable(std::integer_sequence<int, S...>) {
  RendererTable t = SoftwareRendererTable;
  ((S == kSlotSetDepthScale || (S >= kSlotFirstTriangle && S < kRendererSlotCount) ? (t.slots[S] = Note<S>, 0) : 0),
   ...);
  return t;
}
const RendererTable NotingRenderer = NotingTable(std::make_integer_sequence<int, kRendererSlotCount>{});

class FrontEndDrawTest : public testsupport::FrontEndPageTest<testing::TestWithParam<Size>> {
 protected:
  static const std::string& SampleFolder() {
    static const std::string folder = [] {
      const auto path = std::filesystem::temp_directory_path() / ("zoltaric-frontend-" + std::to_string(getpid()));
      databuilder::WriteSampleSet(path);
      return path.string();
    }();
    return folder;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(SampleFolder()); }

  FrontEndDrawTest()
      : frame(GetParam().width, GetParam().height, platform::PixelFormat::Rgb555),
        display(DisplaySettings{GetParam().width, GetParam().height, 0, 16, 0, 0, 2, 0, 0, 0, 0}) {}

  void SetUp() override {
    OpenKit();
    ASSERT_EQ(GameResources_Install(), nullptr);
    AppDataDirectory = SampleFolder().c_str();
    ASSERT_STATUS(PreloadModule_Open(), 0);
    ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);
    InsetViewTemplate_Complete();
    savedLayout[0] = LayoutWidth;
    savedLayout[1] = LayoutHeight;
    // The display variant's base scales: half the width, both.
    LayoutWidth = LayoutHeight = static_cast<int32_t>(GetParam().width / 2);
    // The display draws into the test's frame with the game's list size.
    const RendererParams params{&frame.display, 16, 0, 0};
    ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
    renderer->SetBufferSize(kGameDrawListBytes);
    display.device = &frame.display;
    display.renderer = renderer;
    OpenPage();
  }
  void TearDown() override {
    ClosePage();
    display.device = nullptr;
    display.renderer = nullptr;
    Graph2D_DeleteRenderer(renderer);
    LayoutWidth = savedLayout[0];
    LayoutHeight = savedLayout[1];
    PreloadModule_Close();
    AppDataDirectory = "";
    CloseKit();
  }

  void Draw() {
    frame.FillWords(Native(kBackground));
    ASSERT_STATUS(Catch_Try([&] { page->Draw(&display); }), 0);
  }
  // The native word of a Colour record.
  static uint16_t Native(int32_t id) {
    uint16_t word = 0;
    if (const void* record = Resource_Entry(ResourceTable::Colour, id)) std::memcpy(&word, record, 2);
    return word;
  }
  std::string Name(const char* what) const {
    return std::string("frontend-") + what + "-" + std::to_string(GetParam().width) + "x" +
           std::to_string(GetParam().height);
  }
  // Pixels of each star colour, 37 to 48.
  std::vector<uint32_t> StarPixels() const {
    std::vector<uint32_t> counts(12, 0);
    for (uint32_t y = 0; y < frame.Height(); ++y)
      for (uint32_t x = 0; x < frame.Width(); ++x)
        for (int32_t n = 37; n <= 48; ++n)
          if (frame.At(x, y) == Native(n)) {
            ++counts[n - 37];
            break;
          }
    return counts;
  }
  uint32_t Covered(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1; ++y)
      for (uint32_t x = x0; x < x1; ++x) n += frame.At(x, y) != Native(kBackground);
    return n;
  }

  static constexpr int32_t kBackground = 32;
  testsupport::TestFrame frame;
  Display display;
  Renderer* renderer = nullptr;
  int32_t savedLayout[2] = {0, 0};
};

TEST_P(FrontEndDrawTest, TheFlyInShowsTheBackdropThenTheMenuOnceArrived) {
  const uint32_t W = GetParam().width, H = GetParam().height;
  // One second into the first fly-in: the stars are still fading in, so
  // none is brighter than Colour 38; the menu waits for the camera.
  Step(50);
  ASSERT_FALSE(State().arrived);
  Draw();
  frame.Save(Name("fly-in"));
  const std::vector<uint32_t> early = StarPixels();
  EXPECT_GT(early[0] + early[1], 200u);
  for (int k = 2; k < 12; ++k) EXPECT_EQ(early[k], 0u) << "colour " << 37 + k;
  EXPECT_EQ(FrontEndShown, 0);

  Arrive();
  Step(100);  // the menu's entrance
  Draw();
  frame.Save(Name("menu"));
  EXPECT_EQ(FrontEndShown, 1);
  // Every star colour shows now (colours of the same word counted once).
  const std::vector<uint32_t> late = StarPixels();
  std::set<uint16_t> words;
  for (int k = 0; k < 12; ++k) {
    if (words.insert(Native(37 + k)).second) {
      EXPECT_GT(late[k], 0u) << "colour " << 37 + k;
    }
  }
  // View 0 looks at the ringed station with the desert world before it.
  EXPECT_GT(Covered(W / 2 - W / 40, H / 2 - H / 40, W / 2 + W / 40, H / 2 + H / 40), (W / 20) * (H / 20) * 9 / 10);
  // The frame: the corner posts at the outer sides and the strip of
  // panels across the middle, all standing on the bottom margin.
  const uint32_t m = W / 40, n = H / 40;
  const uint32_t post = 3 * W / 640, foot = 3 * H / 480;
  EXPECT_EQ(Covered(m + post, H - n - 30 * H / 480, m + post + 1, H - n - 30 * H / 480 + 1), 1u);
  EXPECT_EQ(Covered(W - m - post - 1, H - n - 30 * H / 480, W - m - post, H - n - 30 * H / 480 + 1), 1u);
  EXPECT_EQ(Covered(m + 40 * W / 640, H - n - foot - 1, m + 40 * W / 640 + 1, H - n - foot), 1u);
  const uint32_t panel = W < 800 ? 24 * H / 600 : 24;
  EXPECT_EQ(Covered(W / 2 - 8, H - n - panel / 2, W / 2 + 8, H - n - panel / 2 + 1), 16u);
  EXPECT_EQ(Covered(W / 2 - 8, H - n, W / 2 + 8, H - n + 1), 0u);  // the bottom margin

  // Leaving for a game: the stars dim one step every 100 ms, six steps
  // after 600 ms, so none is brighter than Colour 42.
  CurrentDisplayHook = hook;
  FrontEnd_SetCameraView(9);
  CurrentDisplayHook = nullptr;
  ASSERT_EQ(State().view, 9u);
  Step(30);
  Draw();
  frame.Save(Name("departure"));
  const std::vector<uint32_t> leaving = StarPixels();
  std::set<uint16_t> dim;
  for (int32_t k = 0; k <= 5; ++k) dim.insert(Native(37 + k));
  uint32_t shown = 0;
  for (int32_t k = 0; k < 12; ++k) {
    if (k <= 5) shown += leaving[k];
    if (k > 5 && !dim.count(Native(37 + k))) {
      EXPECT_EQ(leaving[k], 0u) << "colour " << 37 + k;
    }
  }
  EXPECT_GT(shown, 200u);
}

TEST_P(FrontEndDrawTest, AFullDrawListDropsTheRestOfTheFrame) {
  Arrive();
  // The renderer's own small list holds only some of the stars.
  renderer->SetBufferSize(kRendererDrawListBytes);
  Draw();
  EXPECT_EQ(FrontEndShown, 0);  // the menu was not reached
  renderer->SetBufferSize(kGameDrawListBytes);
  Draw();
  EXPECT_EQ(FrontEndShown, 1);
}

// One frame's passes: the depth state reset, the stars alone and at the
// greatest depth, the sky's planet (its ocean, land and ice colours are its
// own) in a pass of its own, the depth state reset again, the other eight
// models, then the frame images in front.
TEST_P(FrontEndDrawTest, TheFrameDrawsItsPassesInOrder) {
  Arrive();
  renderer->SetTable(&NotingRenderer);
  Calls.clear();
  Draw();
  renderer->SetTable(&SoftwareRendererTable);
  std::set<uint16_t> sky;
  for (int32_t id = databuilder::kSampleSceneColour; id <= databuilder::kSampleSceneColour + 4; ++id)
    sky.insert(Native(id));
  size_t k = 0;
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls[k++].kind, -1);
  size_t stars = 0;
  for (; k < Calls.size() && Calls[k].depth == 0x7FFFFFFF; ++k, ++stars) EXPECT_EQ(Calls[k].kind, kPrimFlat);
  EXPECT_GT(stars, 200u);
  size_t skyFaces = 0;
  for (; k < Calls.size() && Calls[k].kind != -1; ++k, ++skyFaces) {
    EXPECT_EQ(Calls[k].kind, kPrimLit);
    EXPECT_TRUE(sky.count(Calls[k].colour)) << "call " << k;
  }
  EXPECT_GT(skyFaces, 50u);
  ASSERT_LT(k, Calls.size());
  ++k;  // the second depth-state call
  size_t models = 0, frame = 0;
  for (; k < Calls.size() && Calls[k].kind != kPrimTexLit; ++k, ++models) {
    EXPECT_NE(Calls[k].kind, -1);
    EXPECT_FALSE(Calls[k].kind == kPrimLit && sky.count(Calls[k].colour)) << "call " << k;
    EXPECT_NE(Calls[k].depth, 0x7FFFFFFF);
  }
  EXPECT_GT(models, 100u);
  for (; k < Calls.size() && frame < 6; ++k, ++frame) {
    EXPECT_EQ(Calls[k].kind, kPrimTexLit);
    EXPECT_EQ(Calls[k].depth, 64);
  }
  EXPECT_EQ(frame, 6u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrontEndDrawTest, testing::Values(Size{640, 480}, Size{1920, 1080}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
