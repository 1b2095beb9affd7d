/*
 * Follows a status through its life: made on the heap or declared as a constant, described into a
 * caller's buffer, reported, and released. Heap statuses are released by the test that made them,
 * also after a report, since reporting hands back the same status without ending it. Reports go to
 * a capturing sink in all but the last test, which leaves the default sink in place and inspects
 * the message box.
 */
#include "kit/core/Status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/Fault.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"

namespace {

TEST(StatusTest, DescribeCutsToTheBufferAndAlwaysTerminates) {
  const StaticStatus s{0x1500};
  struct Case {
    size_t size;
    // The full text has 17 characters and needs 18 bytes with its terminator. Size 17 therefore
    // loses the last digit, size 8 leaves the seven characters of "Status:", and size 1 has room
    // for the terminator alone.
    const char* expected;
  } cases[] = {
      {20, "Status:0x00001500"}, {18, "Status:0x00001500"}, {17, "Status:0x0000150"}, {8, "Status:"}, {1, ""},
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    Status_Describe(buffer, c.size, &s);
    EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer, size " << c.size;
  }
}

TEST(StatusTest, DescribeIntoAnEmptyBufferWritesNothing) {
  char buffer[4] = {'a', 'b', 'c', 'd'};
  Status s = Status_MakeText(0x1001, "file");
  // Starting one byte in puts a known letter on both sides of the empty buffer, so even a lone
  // terminator written at either place would be noticed.
  Status_Describe(buffer + 1, 0, s);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  Status_Release(s);
}

TEST(StatusTest, TextStatusKeepsAtMost255Characters) {
  const std::string longText(300, 'q');
  Status s = Status_MakeText(0x1001, longText.c_str());
  // This must hold before the cast below: when memory runs out, Status_MakeText returns the
  // constant status, which has code 0x100 and is no TextStatus.
  ASSERT_EQ(s->Code(), 0x1001u);
  EXPECT_EQ(std::string(static_cast<const TextStatus*>(s)->Text()), std::string(255, 'q'));
  // The longest description takes 19 characters up to the opening quote, 255 of text and a closing
  // quote, 275 in all, so 400 bytes cut nothing off.
  char buffer[400];
  Status_Describe(buffer, sizeof buffer, s);
  EXPECT_EQ(std::string(buffer), "Status:0x00001001 '" + std::string(255, 'q') + "'");
  Status_Release(s);

  s = Status_MakeText(0x1002, "Data file corrupted");
  Status_Describe(buffer, sizeof buffer, s);
  EXPECT_STREQ(buffer, "Status:0x00001002 'Data file corrupted'");
  Status_Release(s);
}

TEST(StatusTest, PlainHeapStatusDescribesItsCode) {
  Status s = Status_Make(0xA08);
  char buffer[32];
  Status_Describe(buffer, sizeof buffer, s);
  EXPECT_STREQ(buffer, "Status:0x00000a08");
  Status_Release(s);
}

TEST(StatusTest, ReleasingConstantOrNullIsHarmless) {
  Status_Release(nullptr);
  Status_Release(&OutOfMemoryStatus);
  Status_Release(&OutOfMemoryStatus);
  EXPECT_EQ(OutOfMemoryStatus.Code(), 0x100u);
}

TEST(StatusTest, OutOfMemoryGivesTheConstantStatus) {
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 0, 1);
  Status plain = Status_Make(0x1234);
  Status text = Status_MakeText(0x1001, "x");
  platform::ClearFaults();
  EXPECT_EQ(plain, &OutOfMemoryStatus);
  EXPECT_EQ(text, &OutOfMemoryStatus);
  Status_Release(plain);
  Status_Release(text);
}

TEST(StatusTest, ReportOfNullShowsNothing) {
  testsupport::CaptureReports reports;
  EXPECT_EQ(Status_Report(nullptr), nullptr);
  EXPECT_TRUE(reports.Texts().empty());
}

TEST(StatusTest, ReportHandsTheTextToTheSinkAndKeepsTheStatus) {
  testsupport::CaptureReports reports;
  Status s = Status_MakeText(0x1001, "preload.dat");
  EXPECT_EQ(Status_Report(s), s);
  ASSERT_EQ(reports.Texts().size(), 1u);
  EXPECT_EQ(reports.Texts()[0], "Status:0x00001001 'preload.dat'");
  EXPECT_EQ(s->Code(), 0x1001u);  // still alive: the report does not release it
  Status_Release(s);
}

// A file's failure handed up through frames that each report it is said
// once; a new one after a release is said, and other failures are said by
// each frame.
TEST(StatusTest, AStatusHandedUpIsReportedOnce) {
  testsupport::CaptureReports reports;
  Status s = Status_MakeText(0x1001, "overlay\\0.ovl");
  Status_Report(s);
  Status_Report(s);
  EXPECT_EQ(reports.Texts().size(), 1u);
  Status_Release(s);
  // Same code and text as s, but a new status made after s was released, so it counts as a new
  // failure.
  Status t = Status_MakeText(0x1001, "overlay\\0.ovl");
  Status_Report(t);
  Status_Release(t);
  Status display = Status_MakeText(0xA07, "display");
  Status_Report(display);
  Status_Report(display);
  Status_Release(display);
  // One report for s, one for t and two for display, whose code 0xA07 does not get the once-only
  // treatment.
  EXPECT_EQ(reports.Texts().size(), 4u);
}

TEST(StatusTest, DefaultSinkShowsAnErrorBox) {
  testsupport::ExpectMessageBoxes boxes;
  const StaticStatus s{0x3601};
  Status_Report(&s);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"Status:0x00003601"}));
  ASSERT_EQ(boxes.Flags().size(), 1u);
  // The mask keeps bits 4 to 7, which hold the icon, so other flags may change without failing
  // this test.
  EXPECT_EQ(boxes.Flags()[0] & 0xF0, platform::kBoxIconError);
}

}  // namespace
