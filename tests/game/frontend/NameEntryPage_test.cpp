#include "game/frontend/NameEntryPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/SaveManager.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Timer.h"
#include "support/TestSupport.h"
#include "tests/kit/model/ModelFixture.h"

namespace {

class NameEntryPageTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    CurrentGameFlow = flow;
    DemoMode = 0;
    NetSessionActive = 0;
  }
  void TearDown() override {
    page.reset();
    CurrentGameFlow = nullptr;
    delete flow;
    delete hook;
    ControlsModule_Close();
    TimerModule_Close();
    DemoMode = 0;
    Settings_ResetForTest();
  }
  // The page of the mode; blank, its text and cursor start empty and at 0
  // instead of with the stored name.
  NameEntryPage& Open(int32_t mode, bool blank = true) {
    page.reset();
    flow->changePending = 0;
    flow->requestedMode = mode;
    page = std::make_unique<NameEntryPage>(flow, hook);
    if (blank) {
      page->editText[0] = '\0';
      page->cursor = 0;
    }
    return *page;
  }
  bool Requested(int32_t mode) const { return flow->changePending && flow->requestedMode == mode; }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) {
      const char key[2] = {*c == ' ' ? '\0' : *c, '\0'};
      page->TypeKeyName(*c == ' ' ? "Space" : key);
    }
  }
  // Updates of 20 ms for ms milliseconds.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 20) page->Update(20000, 20000);
  }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  std::unique_ptr<NameEntryPage> page;
};

TEST_F(NameEntryPageTest, TheWheelWrapsInItsRowsAndTurns) {
  NameEntryPage& p = Open(kModeNameEntry);
  EXPECT_EQ(p.cursor, 0);
  p.OnLeft();
  EXPECT_EQ(p.cursor, 25);
  EXPECT_EQ(p.wheelTurn, -2520);
  p.OnRight();
  EXPECT_EQ(p.cursor, 0);
  EXPECT_EQ(p.wheelTurn, 0);
  p.OnUp();
  EXPECT_EQ(p.cursor, 52);
  p.OnDown();
  EXPECT_EQ(p.cursor, 0);
  p.cursor = 51;
  p.OnRight();
  EXPECT_EQ(p.cursor, 26);
  p.cursor = 26;
  p.OnLeft();
  EXPECT_EQ(p.cursor, 51);
  p.wheelTurn = 2520;
  p.Update(20000, 20000);
  EXPECT_EQ(p.wheelTurn, 2520 * 7 / 8);
  p.wheelTurn = -2520;
  p.Update(20000, 20000);
  EXPECT_EQ(p.wheelTurn, -2520 * 7 / 8);
}

TEST_F(NameEntryPageTest, TypingAndTheWheelKeepTheLimits) {
  struct Case {
    int32_t mode;
    const char* typed;
    const char* text;
  };
  const Case cases[] = {
      {kModeNameEntry, "RACER", "RACER"},
      {kModeNameEntry, "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQR"},
      {kModeNameEntry, "ABCDEFGHIJKLMNOPQR S", "ABCDEFGHIJKLMNOPQR"},
      {kModeNetNameEntry2, "ABCDEF", "ABCD"},
      {kModeNameEntry, "A B", "A B"},
  };
  for (const Case& c : cases) {
    NameEntryPage& p = Open(c.mode);
    Type(c.typed);
    EXPECT_STREQ(p.editText, c.text) << c.typed;
    EXPECT_EQ(p.cursor, kWheelOk);
  }
  NameEntryPage& p = Open(kModeNameEntry);
  p.TypeKeyName("Backspace");  // nothing to remove
  Type("AB");
  p.TypeKeyName("Delete");
  EXPECT_STREQ(p.editText, "A");
  p.TypeKeyName("Backspace");
  EXPECT_STREQ(p.editText, "");
  for (const char* other : {"Left Shift", "F1", "Enter", ""}) p.TypeKeyName(other);
  EXPECT_STREQ(p.editText, "");
  // The wheel: a letter, delete, then OK.
  p.cursor = 27;  // "b"
  p.OnSelect();
  p.cursor = 52;  // "1"
  p.OnSelect();
  EXPECT_STREQ(p.editText, "b1");
  p.cursor = kWheelDelete;
  p.OnSelect();
  EXPECT_STREQ(p.editText, "b");
}

TEST_F(NameEntryPageTest, HiddenNamesSetTheirBitsAndOnlyExactly) {
  const struct {
    const char* text;
    uint32_t bits;
  } cases[] = {
      {"STURDY NOW", 0x02},  {"PASS ON THE WALNUT", 0x01}, {"QUOTH LARK BY MOON", 0x04},
      {"WE ARE CALM", 0x20}, {"MY COPPERSMITHS", 0x40},    {"OPAL MINTERS", 0x80},
      {"sturdy now", 0},     {"STURDY  NOW", 0},           {"STURDY NOW ", 0},
  };
  for (const auto& c : cases) {
    Settings_Get()[kSettingCheats] = 0;
    NameEntryPage& p = Open(kModeNameEntry);
    std::snprintf(p.editText, sizeof p.editText, "%s", c.text);
    p.ConfirmName();
    EXPECT_EQ(Settings_Get()[kSettingCheats], c.bits) << c.text;
    if (c.bits) {
      EXPECT_STREQ(p.editText, "");
      EXPECT_EQ(p.acceptedTimer, 1000);
      EXPECT_EQ(p.leaveTimer, 0);
    } else {
      EXPECT_EQ(p.leaveTimer, 1000) << c.text;
    }
  }
  // Several in a row, the page staying.
  Settings_Get()[kSettingCheats] = 0;
  NameEntryPage& p = Open(kModeNameEntry);
  Type("WE ARE CALM");
  p.OnOk();
  Type("OPAL MINTERS");
  p.OnOk();
  EXPECT_EQ(Settings_Get()[kSettingCheats], 0xA0u);
  Run(1000);
  EXPECT_EQ(p.acceptedTimer, 0);
  EXPECT_FALSE(flow->changePending);
}

TEST_F(NameEntryPageTest, ANewGameNamesItsSlotAndStartsTheLevel) {
  // Without a name of the player's own the page starts empty, the wheel on
  // its first letter, and typing gives the typed name alone.
  NameEntryPage& p = Open(kModeNameEntry, false);
  EXPECT_STREQ(p.editText, "");
  EXPECT_EQ(p.cursor, 0);
  Type("RACER");
  p.ConfirmName();
  Run(980);
  EXPECT_FALSE(flow->changePending);
  Run(40);
  EXPECT_TRUE(Requested(kModeLevelStart));
  char name[32] = {}, initials[6] = {};
  Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "RACER");
  EXPECT_STREQ(flow->saveManager->Name(), "RACER");
  EXPECT_EQ(flow->saveManager->SelectedSlot(), flow->saveManager->SlotCount());
  EXPECT_STREQ(reinterpret_cast<const char*>(flow->saveManager->Buffer()), "RACER");
  // The next new game offers the stored name.
  EXPECT_STREQ(Open(kModeNameEntry, false).editText, "RACER");
  EXPECT_EQ(page->cursor, kWheelOk);
}

TEST_F(NameEntryPageTest, NetworkNameAndInitialsGoBackToTheFrontEnd) {
  Settings_SaveNetPlayerName("NETTER", "NT");
  NameEntryPage& net = Open(kModeNetNameEntry, false);
  EXPECT_STREQ(net.editText, "NETTER");
  EXPECT_EQ(net.cursor, kWheelOk);
  net.editText[0] = '\0';
  net.ConfirmName();
  EXPECT_EQ(net.leaveTimer, 1);
  net.Update(20000, 20000);
  EXPECT_TRUE(Requested(kModeFrontEnd));
  char name[32] = {}, initials[6] = {};
  Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Dorvish");
  EXPECT_STREQ(initials, "NT");

  NameEntryPage& short_ = Open(kModeNetNameEntry2, false);
  EXPECT_STREQ(short_.editText, "NT");
  short_.editText[0] = '\0';
  short_.StoreName();
  EXPECT_TRUE(Requested(kModeFrontEnd));
  Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Dorvish");
  // The initials keep what their readers hold.
  EXPECT_STREQ(initials, "Dorvi");
}

TEST_F(NameEntryPageTest, AFailedSaveWaitsForSelectRetryOrCancel) {
  NameEntryPage& p = Open(kModeNameEntry);
  p.saveFailed = 1;
  p.OnOk();
  EXPECT_EQ(p.leaveTimer, 0);
  p.OnSelect();
  EXPECT_TRUE(Requested(kModeLevelStart));
  flow->changePending = 0;
  p.OnBack();
  EXPECT_TRUE(Requested(kModeFrontEnd));
  flow->changePending = 0;
  p.OnRetry();  // stores again: this time it holds
  EXPECT_EQ(p.saveFailed, 0);
  EXPECT_TRUE(Requested(kModeLevelStart));
}

// The scene's three models as lit cubes of their own colours: where each
// stands at an age, and the light that brightens and comes round.
TEST_F(NameEntryPageTest, TheSceneDrawsItsThreeModelsWhereTheirPathsAreAtAnAge) {
  modeltest::BytesTable shapes, colours, graphics;
  constexpr int16_t kHalf = 500;
  const int16_t ids[3] = {kNameEntrySceneNear, kNameEntrySceneFar, kNameEntrySceneSide};
  for (int k = 0; k < 3; ++k) {
    shapes.Put(ids[k], databuilder::Shape_Cube(228, static_cast<uint16_t>(k + 1), kPolyCull, kHalf));
    colours.Put(k + 1, {static_cast<uint8_t>(0x11 * (k + 1)), 0, 0, 0});
  }
  const RenderView savedTemplate = InsetViewTemplate;
  InsetViewTemplate.shapeTable = &shapes;
  InsetViewTemplate.colourTable = &colours;
  InsetViewTemplate.graphicTable = &graphics;
  const int32_t savedWidth = LayoutWidth, savedHeight = LayoutHeight;
  LayoutWidth = LayoutHeight = 320;
  testsupport::TestFrame frame(640, 480, platform::PixelFormat::Rgb565);
  Renderer* renderer = nullptr;
  ASSERT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer({&frame.display, 16, 0, 0}); }), 0);
  renderer->SetTable(&modeltest::RecordingTable);
  Display display(DisplaySettings{640, 480, 0, 16, 0, 0, 2, 0, 0, 0, 0});
  RenderView flowView{};
  flowView.drawList = renderer;

  // Per colour: the middle of the box round every drawn corner, and the
  // lights of the faces.
  struct Model {
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    std::set<std::string> lights;
    int32_t X() const { return (x0 + x1) / 2; }
    int32_t Y() const { return (y0 + y1) / 2; }
  };
  auto draw = [&](int32_t age) {
    NameEntryPage& p = Open(kModeNameEntry);
    p.time = age;
    std::map<uint32_t, Model> models;
    modeltest::Recorded.clear();
    renderer->Reset();
    p.DrawScene(&display, &flowView);
    renderer->Flush();
    for (const std::string& command : modeltest::Recorded) {
      std::istringstream in(command);
      std::string word;
      int kind = 0;
      in >> word >> kind;
      int32_t xs[4], ys[4];
      for (int v = 0; v < 4; ++v) {
        char c;
        int32_t depth;
        in >> c >> xs[v] >> c >> ys[v] >> c >> depth >> c;
      }
      uint32_t flags = 0, colour = 0;
      std::string light;
      in >> word >> flags >> word >> colour >> word >> light;
      Model& m = models[colour];
      for (int v = 0; v < 4; ++v) {
        m.x0 = std::min(m.x0, xs[v]);
        m.x1 = std::max(m.x1, xs[v]);
        m.y0 = std::min(m.y0, ys[v]);
        m.y1 = std::max(m.y1, ys[v]);
      }
      m.lights.insert(light);
    }
    return models;
  };
  // A model's centre on screen: scale 320, centre (320, 240).
  auto at = [](int32_t x, int32_t y, int32_t z) {
    return std::pair<int32_t, int32_t>{320 + 320 * x / z, 240 - 320 * y / z};
  };
  struct Case {
    int32_t age;
    std::pair<int32_t, int32_t> near, far, side;  // side off screen: (0, 0)
    const char* light;                            // of the near model's front
  };
  // At 16384 ms the near model has turned whole turns and the light, at
  // its full colour (254, 209, 169) and ambient (9, 5, 4), stands at
  // (4000, 4000, -10000) / 11489: 3565 / 4096 straight on the front faces.
  // At 0 ms there is no light at all.
  const Case cases[] = {
      {0, at(0, 0, 15000), at(0, 0, 50000), {0, 0}, "0,0,0"},
      {2000, at(0, 0, 15000), at(6000, 4000, 50000), at(-28000, -6000, 30000), nullptr},
      {16384, at(0, 0, 15000), at(36000, 24000, 50000), at(-28000, -6000, 30000), "230,186,151"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    draw(c.age);  // the light's lit colours follow the ambient set before
    auto models = draw(c.age);
    ASSERT_TRUE(models.count(0x11) && models.count(0x22));
    EXPECT_NEAR(models[0x11].X(), c.near.first, 1);
    EXPECT_NEAR(models[0x11].Y(), c.near.second, 1);
    EXPECT_NEAR(models[0x22].X(), c.far.first, 1);
    EXPECT_NEAR(models[0x22].Y(), c.far.second, 1);
    if (c.side.first) {
      ASSERT_TRUE(models.count(0x33));
      EXPECT_NEAR(models[0x33].X(), c.side.first, 1);
      EXPECT_NEAR(models[0x33].Y(), c.side.second, 1);
    } else {
      EXPECT_FALSE(models.count(0x33));  // still far to the left
    }
    if (c.light) {
      EXPECT_EQ(models[0x11].lights, std::set<std::string>{c.light});
      EXPECT_TRUE(models[0x22].lights.count(c.light));  // half a turn shows its back face, as lit
    }
  }
  // The near model turns 4 x age: an eighth of a turn at 2048 ms shows the
  // cube corner on, its side corners 707 out at depth 15000 against the
  // front face's 500 at 14500: 1.37 times as wide.
  const int32_t square = draw(0)[0x11].x1 - draw(0)[0x11].x0;
  auto turned = draw(2048)[0x11];
  EXPECT_NEAR((turned.x1 - turned.x0) * 100 / square, 137, 2);
  // Without the flow's draw list nothing is drawn.
  flowView.drawList = nullptr;
  EXPECT_TRUE(draw(2000).empty());

  Graph2D_DeleteRenderer(renderer);
  InsetViewTemplate = savedTemplate;
  LayoutWidth = savedWidth;
  LayoutHeight = savedHeight;
}

TEST_F(NameEntryPageTest, TheAttractModePassesStraightThrough) {
  Settings_SavePlayerName("OPAL", "OP");
  NameEntryPage& p = Open(kModeNameEntry, false);
  EXPECT_EQ(p.cursor, kWheelOk);
  DemoMode = 1;
  p.Update(20000, 20000);
  EXPECT_TRUE(Requested(kModeLevelStart));
  EXPECT_STREQ(flow->saveManager->Name(), "OPAL");
}

}  // namespace
