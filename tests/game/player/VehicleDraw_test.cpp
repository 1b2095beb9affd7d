// The vehicle's drawing: hidden in the attract mode, lit by the ground's
// shade under it (and its side's shade in a session), the session player's
// name tag queued above it, the ball game's graphics, and the frame's shots
// leaving from the mounts whether the model is drawn or only worked out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/machines/Ball.h"
#include "game/objects/SessionState.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/core/ViewState.h"
#include "tests/game/player/StatusFixture.h"

namespace {

using namespace statustest;

constexpr int16_t kShape = 9;

// Fixes the camera at the origin looking along z, so expected screen positions can be worked out
// by hand: x is 160 + 100 * dx / dz and y is 120 - 100 * dy / dz. The view, the menu hooks, the
// initials and the ball look are globals, so the constructor copies them before changing them and
// the destructor puts them back for the tests that follow.
class VehicleDrawTest : public StatusTest {
 protected:
  VehicleDrawTest() {
    savedView = CurrentViewState;
    savedHooks = Menu_Hooks;
    std::memcpy(savedInitials, MpPlayerInitials, sizeof savedInitials);
    savedBallLook = BallLookFlag;
    ViewState& v = CurrentViewState;
    v.camera.position = {0, 0, 0};
    v.camera.matrix = IdentityMatrix;
    v.projectionScaleX = v.projectionScaleY = 100;
    v.clipWidth = 320;
    v.clipHeight = 240;
    v.centreX = 160;
    v.centreY = 120;
    v.wrapShift = 16;
    // The second arguments all differ, so a vehicle's scale tells which graphic it took: 140 can
    // only come from 156.
    PutSphere(kShape, 100);
    PutSphere(269, 120);
    PutSphere(117, 130);
    PutSphere(156, 140);
    Shade(39, {0, 200, 100});  // 37 + the vehicle's side
    vehicle->graphicId = kShape;
    vehicle->position = {0, 0, 1000};
    view = InsetViewTemplate;
    view.camera.matrix = IdentityMatrix;
    view.camera.position = {0, 0, 0};
    view.shapeTable = &Table(ResourceTable::Shape);
    view.drawList = renderer;
  }
  ~VehicleDrawTest() override {
    CurrentViewState = savedView;
    Menu_Hooks = savedHooks;
    std::memcpy(MpPlayerInitials, savedInitials, sizeof savedInitials);
    BallLookFlag = savedBallLook;
    Settings_ResetForTest();
    NetSessionActive = 0;
    const uint8_t grey[4] = {0, 0, 0, 0};
    Game_SetCurrentShade(grey);
  }

  // One frame's draw of the vehicle, its queued commands run.
  void Draw() {
    // An error raised while drawing comes back as a non-zero status and fails the test. The name
    // tag is only queued by the vehicle's Draw, so TextCalls is worth reading after the flush, not
    // before.
    EXPECT_STATUS(Catch_Try([&] {
                    renderer->Reset();
                    vehicle->Draw(view);
                    renderer->Flush();
                  }),
                  0);
  }
  void Session(bool names) {
    NetSessionActive = 1;
    Settings_Word(kSettingShowNames) = names ? 1 : 0;
  }
  // Replaces the top four bits of the cell under the vehicle and keeps the low twelve, so the
  // nibble must be 0 to 15. It uses the vehicle's position at the time of the call: place the
  // vehicle first.
  void ShadeUnder(uint32_t nibble) {
    const uint16_t cell = LandscapeMap_Cell(Map(), vehicle->position.x, vehicle->position.z);
    LandscapeMap_SetCell(Map(), vehicle->position.x, vehicle->position.z,
                         static_cast<uint16_t>((cell & 0x0FFF) | nibble << 12));
  }
  // Copies exactly six bytes with no terminator, so a shorter name must be padded with zeros in
  // the literal. The slot must be below 17.
  void Initials(uint32_t slot, const char* six) { std::memcpy(MpPlayerInitials[slot], six, 6); }
  // A pending shot of a bank of one mount and one weapon that finds nothing.
  void ArmOneShot() {
    weapon = WeaponDefinition{};
    weapon.shotsPerVolley = 1;
    weapon.interval = 100000;
    weapon.sound = -1;
    vehicle->weapons = WeaponBank::Create(1, 1, 0, &weapon);
    vehicle->weapons->Fire(vehicle, 1, {0, 0, 1}, 0);
    // Without these two checks the later test that nothing is pending could pass for a shot that
    // was never armed.
    ASSERT_TRUE(vehicle->flags & kFlagShotsPending);
    ASSERT_NE(vehicle->weapons->Pending(), nullptr);
  }
  std::array<int, 4> Light() const {
    const uint8_t* l = CurrentViewState.lightColour;
    return {l[0], l[1], l[2], l[3]};
  }
  // Leaves a light no draw here is expected to produce: if it is still there afterwards, the
  // vehicle was not lit.
  void MarkLight() {
    const uint8_t mark[4] = {1, 2, 3, 4};
    std::memcpy(CurrentViewState.lightColour, mark, 4);
  }

  RenderView view{};
  WeaponDefinition weapon{};
  ViewState savedView{};
  MenuHooks savedHooks{};
  char savedInitials[17][6]{};
  uint8_t savedBallLook = 0;
};

TEST_F(VehicleDrawTest, TheAttractModeTakesTheVehicleOutOfTheDrawList) {
  Menu_Hooks.attractMode = [] { return true; };
  ASSERT_TRUE(vehicle->flags & kFlagInDrawList);
  MarkLight();
  Draw();
  EXPECT_FALSE(vehicle->flags & kFlagInDrawList);
  EXPECT_EQ(Light(), (std::array<int, 4>{1, 2, 3, 4}));
}

// Each colour is shade * min(nibble, 8) / 8, rounded down, and the fourth byte passes unchanged:
// nibble 1 turns 200, 100, 40 into 25, 12, 5. In a session the shade is first averaged with the
// side's, giving (200 + 0) / 2, (100 + 200) / 2, (40 + 100) / 2 = 100, 150, 70, which nibble 4
// then halves to 50, 75, 35.
TEST_F(VehicleDrawTest, TheGroundsShadeNibbleDarkensTheVehicleUpToEight) {
  struct Case {
    uint32_t nibble;
    bool session;
    std::array<int, 4> light;
  };
  const Case cases[] = {
      {0, false, {0, 0, 0, 7}},
      {1, false, {25, 12, 5, 7}},
      {4, false, {100, 50, 20, 7}},
      {8, false, {200, 100, 40, 7}},
      {15, false, {200, 100, 40, 7}},
      // In a session half the side's Shade 37 + 2 first.
      {8, true, {100, 150, 70, 7}},
      {4, true, {50, 75, 35, 7}},
  };
  const uint8_t shade[4] = {200, 100, 40, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "nibble " << c.nibble << (c.session ? " in a session" : ""));
    NetSessionActive = c.session ? 1 : 0;
    ShadeUnder(c.nibble);
    Game_SetCurrentShade(shade);
    Draw();
    EXPECT_EQ(Light(), c.light);
    // The shade is the one set before.
    EXPECT_EQ(std::memcmp(CurrentShade, shade, 4), 0);
  }
}

TEST_F(VehicleDrawTest, ASessionPlayersNameTagStandsAboveTheVehicle) {
  Initials(1, "ABCDEF");
  Initials(16, "Q\0\0\0\0\0");
  // Slot 0 is filled although no case owns it: an owner out of range that fell back on it would
  // show a tag.
  Initials(0, "ZZZZZZ");
  struct Case {
    const char* what;
    ShortVector at, camera;
    uint32_t owner;
    const char* tag;  // null: none
    int32_t x, y;
  };
  // A tag shows the first five of the six initials, right-aligned. For "to the right", x is 160 +
  // 100 * 500 / 1000 = 210, and the tag's height of -990 + 10 = -980 gives y 120 + 98 = 218.
  // Across the wrap, -32000 - 32000 + 65536 = 1536, so x is 160 + 75 = 235.
  const Case cases[] = {
      // 10 above the vehicle: 100 x 10 / 1000 above the centre.
      {"ahead", {0, 0, 1000}, {0, 0, 0}, 1, "ABCDE", 160, 119},
      {"short initials", {0, 0, 1000}, {0, 0, 0}, 16, "    Q", 160, 119},
      {"to the right", {500, -990, 1000}, {0, 0, 0}, 1, "ABCDE", 210, 218},
      // The world wraps: 1536 to the right of a camera at 32000.
      {"across the wrap", {-32000, 0, 2048}, {32000, 0, 0}, 1, "ABCDE", 235, 120},
      {"64 in front", {0, -10, 64}, {0, 0, 0}, 1, "ABCDE", 160, 120},
      {"less than 64 in front", {0, 0, 63}, {0, 0, 0}, 1, nullptr, 0, 0},
      {"behind", {0, 0, -1000}, {0, 0, 0}, 1, nullptr, 0, 0},
      // Only the session's 17 players have initials.
      {"owner 17", {0, 0, 1000}, {0, 0, 0}, 17, nullptr, 0, 0},
      {"owner 31", {0, 0, 1000}, {0, 0, 0}, 31, nullptr, 0, 0},
  };
  Session(true);
  vehicle->movingTimer = 1000;
  const ObjectHandle own = vehicle->handle;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vehicle->position = c.at;
    // Only the current view state's camera moves; the view handed to Draw stays at the origin. The
    // tag's position must therefore follow the former.
    CurrentViewState.camera.position = {c.camera.x, c.camera.y, c.camera.z};
    // The owner is the top five bits of the handle. The real handle goes back straight after the
    // draw, before a check can leave the loop or the test.
    vehicle->handle = (c.owner << 27) | (own & 0x07FFFFFF);
    TextCalls.clear();
    Draw();
    vehicle->handle = own;
    if (!c.tag) {
      EXPECT_TRUE(TextCalls.empty());
      continue;
    }
    ASSERT_EQ(TextCalls.size(), 1u);
    EXPECT_EQ(TextCalls[0].text, c.tag);
    EXPECT_EQ(TextCalls[0].x, c.x);
    EXPECT_EQ(TextCalls[0].y, c.y);
    EXPECT_EQ(TextCalls[0].colour.green, 200);  // Shade 37 + side 2
  }
}

// Each case breaks just one of the three conditions and keeps the other two, which shows that each
// is needed by itself.
TEST_F(VehicleDrawTest, NoNameTagOutsideASessionWithoutTheSettingOrAtRest) {
  Initials(1, "ABCDEF");
  struct Case {
    const char* what;
    bool session, names;
    int32_t moving;
  };
  const Case cases[] = {
      {"alone", false, true, 1000},
      {"Show Names off", true, false, 1000},
      {"at rest two seconds", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetSessionActive = c.session ? 1 : 0;
    Settings_Word(kSettingShowNames) = c.names ? 1 : 0;
    vehicle->movingTimer = c.moving;
    TextCalls.clear();
    Draw();
    EXPECT_TRUE(TextCalls.empty());
  }
}

TEST_F(VehicleDrawTest, TheBallGameDrawsItsLookAndLeavesGraphic156) {
  Initials(1, "ABCDEF");
  Session(true);
  Settings_Word(kSettingGameType) = 4;
  vehicle->movingTimer = 1000;
  struct Case {
    const char* what;
    int32_t form;
    uint8_t look;
    int32_t tagY;  // the tag stands 50 lower with the ball look
    bool graphicSent;
  };
  // With the look the tag stands at 10 - 50 = -40, so y is 120 + 100 * 40 / 1000 = 124 instead of
  // 119. The look counts only for the buggy and the hovercraft; the helijet has the flag set and
  // still draws as usual.
  const Case cases[] = {
      {"buggy with the look", kFormBuggy, 1, 124, false},
      {"hovercraft with the look", kFormHovercraft, 1, 124, false},
      {"buggy without it", kFormBuggy, 0, 119, true},
      {"helijet", kFormHelijet, 1, 119, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vehicle->form = c.form;
    BallLookFlag = c.look;
    vehicle->graphicId = kShape;
    vehicle->position = {0, 0, 1000};
    // Cleared for each case, as are the collidable flag and the graphic, so what is checked below
    // was set by this draw and not by the one before.
    vehicle->dirtyMask = 0;
    vehicle->flags &= ~kFlagCollidable;
    vehicle->statusViewOpen = 1;  // the ball game draws all the same
    TextCalls.clear();
    Draw();
    ASSERT_EQ(TextCalls.size(), 1u);
    EXPECT_EQ(TextCalls[0].y, c.tagY);
    EXPECT_EQ(vehicle->graphicId, 156);
    EXPECT_EQ(vehicle->scale, 140);
    // The lowering for the ball look must not stay in the vehicle's position.
    EXPECT_EQ(vehicle->position.y, 0);
    EXPECT_TRUE(vehicle->flags & kFlagCollidable);
    // Graphic 156 is left on the vehicle in every case, but bit 0x100 is marked dirty only when
    // the look is not drawn.
    EXPECT_EQ((vehicle->dirtyMask & 0x100) != 0, c.graphicSent);
  }
}

TEST_F(VehicleDrawTest, TheFramesShotsLeaveInEveryView) {
  struct Case {
    const char* what;
    uint8_t hidden, statusView;
    bool drawn;
  };
  const Case cases[] = {
      {"seen from outside", 0, 0, true},
      {"the driver's own view", 1, 0, false},
      {"the status view", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vehicle->SetHidden(c.hidden);
    vehicle->statusViewOpen = c.statusView;
    ArmOneShot();
    MarkLight();
    vehicle->dustStrength = 500;
    Draw();
    EXPECT_FALSE(vehicle->flags & kFlagShotsPending);
    EXPECT_EQ(vehicle->weapons->Pending(), nullptr);
    // The light tells the two paths apart: it changes only when the model is really drawn, while
    // the shots must be gone either way.
    EXPECT_EQ(Light() != (std::array<int, 4>{1, 2, 3, 4}), c.drawn);
    // The dust is spent from outside and from the driver's seat; for the status view the test
    // makes no demand on it.
    if (!c.statusView) {
      EXPECT_EQ(vehicle->dustStrength, 0);
    }
  }
}

}  // namespace
