// The window procedure's part in full-screen displays and mode changes.
#include <gtest/gtest.h>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/core/App.h"
#include "platform/Headless.h"
#include "platform/WindowShape.h"

namespace {

using K = platform::WindowMessageKind;

// The display layer tells the shell its state while its module is open.
class AppWindowProc : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DDCallsModule_Open(), nullptr); }
  void TearDown() override { DDCallsModule_Close(); }
};

TEST_F(AppWindowProc, FullScreenHidesTheCursorOnlyWhileFocused) {
  struct Case {
    uint32_t fullScreen, focus;
    int64_t answer;
    bool shown;
  };
  for (const Case& c : {Case{1, 1, 1, false}, Case{1, 0, 0, true}, Case{0, 1, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.fullScreen << c.focus);
    platform::ShowAppCursor(true);
    FullScreenActive = c.fullScreen;
    AppHasFocus = c.focus;
    platform::headless::TakeDefaultHandled();
    EXPECT_EQ(App_WindowProc({K::SetCursor}), c.answer);
    EXPECT_EQ(platform::AppCursorShown(), c.shown);
    // Left to the default handling exactly when not hidden.
    EXPECT_EQ(platform::headless::TakeDefaultHandled().size(), c.shown ? 1u : 0u);
  }
  FullScreenActive = 0;
  App_Reset();
}

TEST_F(AppWindowProc, SizeMessagesAreSwallowedDuringAModeChange) {
  for (uint32_t changing : {1u, 0u}) {
    ModeChangeInProgress = changing;
    platform::headless::TakeDefaultHandled();
    EXPECT_EQ(App_WindowProc({K::Size, 640, 480}), 0);
    EXPECT_EQ(platform::headless::TakeDefaultHandled().size(), changing ? 0u : 1u);
  }
  ModeChangeInProgress = 0;
}

}  // namespace
