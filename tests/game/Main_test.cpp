#include "game/Common/Game.h"

#include <gtest/gtest.h>

#include "platform/Fault.h"
#include "support/TestSupport.h"

namespace {

TEST(GameMainTest, OpensAndClosesTheSpineAndExitsZero) {
  char name[] = "zoltaric";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(Game_Main(1, argv), 0);
}

TEST(GameMainTest, FailedOpenIsReportedAndExitsOne) {
  testsupport::CaptureReports reports;
  platform::InjectFault(platform::FaultKind::TimerCaps, 1, platform::kFail);
  char name[] = "zoltaric";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(Game_Main(1, argv), 1);
  platform::ClearFaults();
  EXPECT_EQ(reports.Codes(), std::vector<StatusCode>{0x500});
}

}  // namespace
