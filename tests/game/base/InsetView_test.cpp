#include "game/base/InsetView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "ShapeAssembler.h"
#include "game/base/DisplayHook.h"
#include "kit/Windows/Display/Display.h"
#include "tests/kit/model/ModelFixture.h"

namespace {

Display MakeDisplay(uint32_t width, uint32_t height) {
  return Display(DisplaySettings{width, height, 0, 16, 0, 0, 2, 0, 0, 0, 0});
}

TEST(InsetViewTest, ClosedAndStayingClosedDrawsNothing) {
  Display display = MakeDisplay(640, 480);
  InsetView inset;
  inset.pointX = 512;
  inset.modelChoice = 1;
  inset.position = {1, 2, 3};
  InsetView_Draw(&inset, &display, nullptr);
  EXPECT_EQ(inset.position.z, 3);  // not set up for drawing
  inset.targetState = kInsetTalking;
  InsetView_Draw(&inset, &display, nullptr);
  EXPECT_EQ(inset.position.z, 9600);
  EXPECT_EQ(inset.graphicId, 99);
}

TEST(InsetViewTest, ClosedToTalkingTakesTwoTransitions) {
  InsetView inset;
  inset.transitionTime = 150000;
  inset.turn = inset.targetTurn = 0x2000;
  inset.restingLevel = 1000;
  inset.targetState = kInsetTalking;
  inset.timer = inset.transitionTime;
  // First transition: channel 2 falls from 65535 towards 0.
  uint16_t lastOpen = inset.Channel(2);
  EXPECT_EQ(lastOpen, 65535);
  int updates = 0;
  while (inset.state == kInsetClosed && updates < 100) {
    InsetView_Update(&inset, 20000);
    if (inset.state == kInsetClosed) {
      EXPECT_LE(inset.Channel(2), lastOpen);
      lastOpen = inset.Channel(2);
    }
    ++updates;
  }
  EXPECT_EQ(inset.state, kInsetOpen);
  EXPECT_EQ(inset.Channel(2), 0);
  EXPECT_EQ(inset.Channel(3), 0);  // the turn starts from 0
  // Second: channel 3 rises to the turn.
  uint16_t lastTurn = 0;
  while (inset.state == kInsetOpen && updates < 100) {
    InsetView_Update(&inset, 20000);
    EXPECT_GE(inset.Channel(3), lastTurn);
    lastTurn = inset.Channel(3);
    ++updates;
  }
  EXPECT_EQ(inset.state, kInsetTalking);
  EXPECT_EQ(inset.Channel(3), 0x2000);
  // About 0.3 s in all.
  EXPECT_GE(updates, 14);
  EXPECT_LE(updates, 17);
  InsetView_Update(&inset, 20000);
  EXPECT_EQ(inset.timer, 0);
}

TEST(InsetViewTest, TheTurnMovesAboutFifteenPercentPerUpdate) {
  InsetView inset;
  inset.turn = 0x1000;
  inset.targetTurn = 0x1000 + 0x1600;
  InsetView_Update(&inset, 20000);
  // 0x1600 * 5000 / 32768 = 859.
  EXPECT_EQ(inset.turn, 0x1000 + 859);
}

TEST(InsetViewTest, ScreenPointAndGlobalView) {
  Display display = MakeDisplay(640, 480);
  InsetView inset;
  inset.pointX = 256;
  inset.pointY = 1023;
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, &display, &x, &y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 479);  // 1023 * 480 >> 10
  LayoutWidth = 320;
  LayoutHeight = 320;
  ViewRecord view;
  View_CopyGlobalView(&view, &display);
  EXPECT_EQ(view.projectionScaleX, 320);
  EXPECT_EQ(view.projectionScaleY, 320);
  EXPECT_EQ(view.clipWidth, 640);
  EXPECT_EQ(view.clipHeight, 480);
  EXPECT_EQ(view.centreX, 320);
  EXPECT_EQ(view.centreY, 240);
  EXPECT_EQ(view.fogStart, InsetViewTemplate.fogStart);
}

// The inset through the model system: Graphic 99 or 100 by the model
// choice, at depth 9600 about the inset's screen point, 32 times the global
// scale, turned by its facing; its channels drive the model.
class InsetViewDrawTest : public modeltest::ModelTest {
 protected:
  InsetViewDrawTest() : display(MakeDisplay(640, 480)) {
    saved = InsetViewTemplate;
    savedLayout[0] = LayoutWidth;
    savedLayout[1] = LayoutHeight;
    LayoutWidth = LayoutHeight = 320;
    InsetViewTemplate.graphicTable = &graphics;
    InsetViewTemplate.colourTable = &colours;
    InsetViewTemplate.shapeTable = &shapes;
    colours.Put(2, {0x78, 0x56, 0, 0});
    shapes.Put(99, Model(1));
    shapes.Put(100, Model(2));
    camera.drawList = renderer;
    inset.pointX = 256;  // (160, 360) on 640 x 480
    inset.pointY = 768;
    inset.transitionTime = 150000;
  }
  ~InsetViewDrawTest() override {
    InsetViewTemplate = saved;
    LayoutWidth = savedLayout[0];
    LayoutHeight = savedLayout[1];
  }

  // A rectangle 400 wide and 200 deep in the model's xz plane (face-on
  // once the inset stands it up), in the colour; then, only while channel 2
  // (the opening) reads 0, a small square of Colour 2.
  static databuilder::Bytes Model(uint16_t colour) {
    using databuilder::ShapeAssembler;
    ShapeAssembler a;
    a.radius = 300;
    for (int16_t x : {-200, 200})
      for (int16_t z : {-100, 100}) a.Vertex(x, 0, z);
    for (int16_t x : {-50, 50})
      for (int16_t z : {-50, 50}) a.Vertex(x, 0, z);
    a.AllSingles();
    a.Op("FlatQuad", 0).W({colour, 0, 0, 2, 6, 4});
    a.Op("JumpDiffer", 0).OffsetTo("end").W({ShapeAssembler::Channel(2), ShapeAssembler::Const(0)});
    a.Op("FlatQuad", 0).W({2, 0, 8, 10, 14, 12});
    a.Label("end").Op(0);
    return a.Build();
  }

  struct Box {
    int left, top, right, bottom, depth;
    std::string colour;
  };
  // The box of each recorded quad's corners, with its colour word.
  static std::vector<Box> Boxes(const std::vector<std::string>& recorded) {
    std::vector<Box> out;
    for (const std::string& line : recorded) {
      std::istringstream in(line);
      std::string word;
      int kind = 0;
      in >> word >> kind;
      Box b{1 << 20, 1 << 20, -(1 << 20), -(1 << 20), -1, ""};
      for (int k = 0; k < 4; ++k) {
        char c;
        int x, y, d;
        in >> c >> x >> c >> y >> c >> d >> c;
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
        if (b.depth != -1 && b.depth != d) b.depth = -2;  // corners at different depths
        if (b.depth == -1) b.depth = d;
      }
      in >> word >> word >> word >> b.colour;
      out.push_back(b);
    }
    return out;
  }

  std::vector<Box> DrawInset() {
    modeltest::Recorded.clear();
    renderer->Reset();
    EXPECT_STATUS(Catch_Try([&] { InsetView_Draw(&inset, &display, &camera); }), 0);
    EXPECT_EQ(ModelScratchUsed, 0u);
    renderer->Flush();
    return Boxes(modeltest::Recorded);
  }

  Display display;
  RenderView saved{}, camera{};
  int32_t savedLayout[2] = {0, 0};
  InsetView inset;
};

TEST_F(InsetViewDrawTest, TheChosenModelStandsAtTheScreenPointTurnedByItsFacing) {
  // 32 x 320 = 10240 pixels per unit of x / depth at depth 9600: 200 units
  // are 213 pixels, 100 are 107, 50 are 53.
  struct Case {
    uint8_t choice;
    uint32_t facing;
    int halfWidth, halfHeight;
    const char* colour;
  };
  const Case cases[] = {
      {1, 1, 213, 107, "4660"},   // Graphic 99 in Colour 1 (0x1234), unturned
      {0, 1, 213, 107, "22136"},  // Graphic 100 in Colour 2 (0x5678)
      {1, 3, 213, 107, "4660"},   // half a turn: the same box
      {1, 0, 107, 213, "4660"},   // a quarter turn either way stands it on end
      {1, 2, 107, 213, "4660"},
  };
  // Open and resting: channel 2 reads 0 and the square shows too.
  inset.state = inset.targetState = kInsetOpen;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "choice " << int(c.choice) << " facing " << c.facing);
    inset.modelChoice = c.choice;
    inset.facing = c.facing;
    const std::vector<Box> boxes = DrawInset();
    ASSERT_EQ(boxes.size(), 2u);
    const Box& body = boxes[0].colour == c.colour ? boxes[0] : boxes[1];
    EXPECT_EQ(body.colour, c.colour);
    EXPECT_EQ(body.left, 160 - c.halfWidth);
    EXPECT_EQ(body.right, 160 + c.halfWidth);
    EXPECT_EQ(body.top, 360 - c.halfHeight);
    EXPECT_EQ(body.bottom, 360 + c.halfHeight);
    EXPECT_EQ(body.depth, 9600);
    EXPECT_EQ(inset.graphicId, c.choice ? 99 : 100);
  }
  // The light of the insets: (128, 128, 128) over an ambient of 32.
  EXPECT_EQ(CurrentViewState.ambient[0], 32);
  EXPECT_EQ(CurrentViewState.lightColour[1], 128);
  EXPECT_EQ(CurrentViewState.projectionScaleX, 10240);
  EXPECT_EQ(CurrentViewState.centreX, 160);
  EXPECT_EQ(CurrentViewState.centreY, 360);
}

TEST_F(InsetViewDrawTest, WhileItOpensChannelTwoKeepsTheSquareHidden) {
  inset.modelChoice = 1;
  inset.targetState = kInsetTalking;
  inset.timer = inset.transitionTime;
  InsetView_Update(&inset, 20000);
  ASSERT_NE(inset.Channel(2), 0);
  EXPECT_EQ(DrawInset().size(), 1u);
  // Closed and staying closed: nothing reaches the list.
  inset.state = inset.targetState = kInsetClosed;
  EXPECT_EQ(DrawInset().size(), 0u);
}

}  // namespace
