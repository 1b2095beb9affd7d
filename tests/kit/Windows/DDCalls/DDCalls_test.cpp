/*
 * Runs the display layer's lock against small test frames and checks what the display record holds
 * afterwards. DDCalls_Lock stores the address of row zero and the pitch in the display, and
 * DDCalls_Unlock sets the address back to null, so a null frameBuffer means unlocked. Failures are
 * raised, so the locks run inside Catch_Try, which turns them into a status, 0 for success.
 */
#include "kit/Windows/DDCalls/DDCalls.h"

#include <gtest/gtest.h>

#include "kit/core/Catch.h"
#include "platform/Fault.h"
#include "support/Frame.h"
#include "support/TestSupport.h"

namespace {

using platform::FaultKind;
using platform::PixelFormat;

TEST(DDCalls, ChannelShiftsFollowTheMasks) {
  struct Case {
    PixelFormat format;
    PixelChannelShifts shifts;
  };
  // The shifts equal the distance from bit 8 to each channel's top bit: 15, 10 and 4 in 5-6-5 give
  // 7, 2 and 4; 14, 9 and 4 in 5-5-5 give 6, 1 and 4.
  for (const Case& c : {Case{PixelFormat::Rgb565, {7, 2, 4}}, Case{PixelFormat::Rgb555, {6, 1, 4}}}) {
    testsupport::TestFrame frame(8, 4, c.format);
    EXPECT_EQ(frame.display.shifts.red, c.shifts.red);
    EXPECT_EQ(frame.display.shifts.green, c.shifts.green);
    EXPECT_EQ(frame.display.shifts.blue, c.shifts.blue);
  }
}

TEST(DDCalls, LockStoresRowZeroAndPitchOnce) {
  // Ten 16-bit pixels take 20 bytes; a pitch of 24 shows that the surface's own pitch is stored,
  // not the width doubled.
  testsupport::TestFrame frame(10, 4, PixelFormat::Rgb565, 24);
  EXPECT_EQ(frame.display.width, 10);
  EXPECT_EQ(frame.display.height, 4);
  EXPECT_EQ(frame.display.frameBuffer, nullptr);
  ASSERT_STATUS(Catch_Try([&] {
                  DDCalls_Lock(&frame.display);
                  DDCalls_Lock(&frame.display);  // already locked: nothing more
                }),
                0);
  EXPECT_EQ(frame.display.frameBuffer, frame.surface.Bytes());
  EXPECT_EQ(frame.display.pitch, 24);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(frame.display.frameBuffer) % 4, 0u);
  // Locks do not nest: one unlock undoes both calls above.
  DDCalls_Unlock(&frame.display);
  EXPECT_EQ(frame.display.frameBuffer, nullptr);
  EXPECT_FALSE(frame.surface.IsLocked());
}

TEST(DDCalls, LockFailures) {
  struct Case {
    const char* name;
    bool lost;
    FaultKind kind;
    uint32_t nth;
    platform::Result code;
    StatusCode expected;
  };
  const Case cases[] = {
      {"lost surface restored", true, FaultKind::SurfaceLock, 99, platform::kOk, 0},
      {"restore fails", true, FaultKind::SurfaceRestore, 1, platform::kFail, kDDCallsSurfaceLost},
      {"lost again after restore", false, FaultKind::SurfaceLock, 0, platform::kSurfaceLost, kDDCallsSurfaceLost},
      {"other failure", false, FaultKind::SurfaceLock, 1, platform::kFail, kDDCallsFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TestFrame frame(8, 4, PixelFormat::Rgb565);
    if (c.lost) frame.surface.MarkLost();
    // A row with kOk injects nothing, so the 99 in the first row plays no part; that row relies on
    // MarkLost alone.
    if (c.code != platform::kOk) platform::InjectFault(c.kind, c.nth, c.code);
    EXPECT_STATUS(Catch_Try([&] { DDCalls_Lock(&frame.display); }), c.expected);
    platform::ClearFaults();
    EXPECT_EQ(frame.display.frameBuffer != nullptr, c.expected == 0);
  }
}

}  // namespace
