/*
 * Checks an inset's drawing setup, its timed changes of state, the easing of its turn, and the
 * mapping from its point to the screen. The tests set the inset's fields directly and then call
 * the update or draw functions, so no screen or renderer is needed. State moves towards
 * targetState one transition at a time, and the channels are read between updates to follow the
 * progress.
 */
#include "game/frontend/InsetView.h"

#include <gtest/gtest.h>

#include "game/Common/DisplayHook.h"
#include "kit/Windows/Display/Display.h"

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
  // With turn and target equal, the easing has no gap to close, so channel 3 can end at exactly
  // 0x2000.
  inset.turn = inset.targetTurn = 0x2000;
  inset.restingLevel = 1000;
  inset.targetState = kInsetTalking;
  // Assigning targetState starts no countdown by itself, so the test loads the timer with a full
  // transition.
  inset.timer = inset.transitionTime;
  // First transition: channel 2 falls from 65535 towards 0.
  uint16_t lastOpen = inset.Channel(2);
  EXPECT_EQ(lastOpen, 65535);
  int updates = 0;
  // The cap on updates, shared by both loops, makes a stuck transition fail the checks below
  // instead of hanging.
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
  // Two transitions of 150000 at 20000 an update take 15 updates, or 16 if each rounds 7.5 up to
  // 8.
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
  // Points are in 1024ths of the display: 256 * 640 >> 10 = 160.
  inset.pointX = 256;
  inset.pointY = 1023;
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, &display, &x, &y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 479);  // 1023 * 480 >> 10
  // A layout size unlike the display's shows which one each field follows: the projection scales
  // take the layout, the clip size and centre the display.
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

}  // namespace
