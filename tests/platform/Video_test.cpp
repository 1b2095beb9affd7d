// The video stand-in: drivers, modes, flip chains, fills and keyed blits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/Video.h"

namespace {

using platform::PixelFormat;
using platform::Rect;
using platform::Surface;

// Owns a driver made from the default set for the length of a test. The set is reset first because
// it is shared by the whole process and another test replaces it. A null id asks for the default
// driver.
struct Driver {
  platform::VideoDriver* d = nullptr;
  Driver() {
    platform::headless::ResetVideoDrivers();
    EXPECT_EQ(platform::CreateVideoDriver(nullptr, &d), platform::kOk);
  }
  ~Driver() {
    if (d) d->Release();
  }
};

// With no back buffers this describes a plain primary surface. Otherwise the count is flagged as
// given and the surface is marked as a flip chain. No size is set: a primary takes the display
// mode's.
platform::SurfaceDesc Primary(uint32_t backBuffers) {
  platform::SurfaceDesc desc;
  desc.flags = platform::kSdCaps | (backBuffers ? platform::kSdBackBufferCount : 0);
  desc.caps = platform::kCapsPrimarySurface | (backBuffers ? platform::kCapsFlip | platform::kCapsComplex : 0);
  desc.backBufferCount = backBuffers;
  return desc;
}

TEST(Video, PrimarySurfacesFollowTheCooperativeLevelAndMode) {
  Driver driver;
  Surface* primary = nullptr;
  // A flip chain needs the exclusive level.
  EXPECT_EQ(driver.d->CreateSurface(Primary(2), &primary), platform::kNoExclusiveMode);
  // A width of 641 matches no mode the driver offers.
  EXPECT_EQ(driver.d->SetDisplayMode(641, 480, 16), platform::kInvalidMode);
  ASSERT_EQ(driver.d->SetCooperativeLevel(1, platform::kCoopExclusive | platform::kCoopFullScreen), platform::kOk);
  ASSERT_EQ(driver.d->SetDisplayMode(512, 384, 16), platform::kOk);
  platform::DisplayMode mode{};
  ASSERT_EQ(driver.d->GetDisplayMode(&mode), platform::kOk);
  EXPECT_EQ(mode.width, 512u);
  ASSERT_EQ(driver.d->CreateSurface(Primary(2), &primary), platform::kOk);
  // The caller owns the surface, and deleting the front one is enough for the whole chain.
  std::unique_ptr<Surface> owned(primary);
  EXPECT_EQ(primary->Width(), 512u);
  Surface* again = nullptr;
  // One primary may exist at a time, even when the second asks for no back buffers.
  EXPECT_EQ(driver.d->CreateSurface(Primary(0), &again), platform::kPrimaryExists);
  // The chain: front -> buffer 1 -> buffer 2.
  ASSERT_EQ(primary->Attached().size(), 1u);
  // Each surface lists only the next in the chain, so buffer 2 is reached through buffer 1.
  Surface* b1 = primary->Attached()[0];
  ASSERT_EQ(b1->Attached().size(), 1u);
  EXPECT_TRUE(b1->Caps() & platform::kCapsBackBuffer);
  // The old primary has to go before another can be created below.
  owned.reset();
  // Back to the desktop's mode once the exclusive owner goes normal.
  ASSERT_EQ(driver.d->SetCooperativeLevel(1, platform::kCoopNormal), platform::kOk);
  ASSERT_EQ(driver.d->GetDisplayMode(&mode), platform::kOk);
  EXPECT_EQ(mode.width, 1920u);
  ASSERT_EQ(driver.d->CreateSurface(Primary(0), &primary), platform::kOk);
  EXPECT_EQ(primary->Width(), 1920u);
  delete primary;
}

TEST(Video, ColourFillAndBlitWithAColourKey) {
  Surface dst(4, 2, PixelFormat::Rgb565), src(2, 1, PixelFormat::Rgb565), other(2, 1, PixelFormat::Rgb555);
  ASSERT_EQ(dst.ColourFill(nullptr, 0x1234), platform::kOk);
  // Right and bottom are exclusive: this covers columns 2 and 3 of both rows.
  const Rect right{2, 0, 4, 2};
  ASSERT_EQ(dst.ColourFill(&right, 0x0F0F), platform::kOk);
  EXPECT_EQ(dst.PixelAt(1, 1), 0x1234);
  EXPECT_EQ(dst.PixelAt(2, 1), 0x0F0F);
  // Source: a keyed pixel, then a plain one; stretched to 4 by 2.
  uint8_t* p = nullptr;
  int32_t pitch = 0;
  ASSERT_EQ(src.Lock(&p, &pitch), platform::kOk);
  const uint16_t row[2] = {0x0000, 0xFFFF};
  std::memcpy(p, row, 4);
  // A locked source cannot be blitted from, so the unlock has to come first.
  EXPECT_EQ(dst.Blit(nullptr, &src, nullptr, nullptr), platform::kSurfaceBusy);
  src.Unlock();
  const uint16_t key = 0x0000;
  ASSERT_EQ(dst.Blit(nullptr, &src, nullptr, &key), platform::kOk);
  // Each source pixel covers a 2 by 2 block. The left one equals the key, so 0x1234 stays; the
  // right one overwrites 0x0F0F.
  const uint16_t want[2][4] = {{0x1234, 0x1234, 0xFFFF, 0xFFFF}, {0x1234, 0x1234, 0xFFFF, 0xFFFF}};
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(dst.PixelAt(x, y), want[y][x]) << x << "," << y;
  }
  // Without a key the same black pixel is copied like any other.
  ASSERT_EQ(dst.Blit(nullptr, &src, nullptr, nullptr), platform::kOk);
  EXPECT_EQ(dst.PixelAt(0, 0), 0x0000);
  // Errors: outside rectangles, other formats, lost surfaces.
  const Rect outside{3, 0, 5, 1};
  // Column 4 lies just past the 4-pixel width, and without a clipper the whole call is refused.
  EXPECT_EQ(dst.ColourFill(&outside, 1), platform::kInvalidRect);
  EXPECT_EQ(dst.Blit(&outside, &src, nullptr, nullptr), platform::kInvalidRect);
  // A blit does not convert between 565 and 555.
  EXPECT_EQ(dst.Blit(nullptr, &other, nullptr, nullptr), platform::kInvalidPixelFormat);
  src.MarkLost();
  EXPECT_EQ(dst.Blit(nullptr, &src, nullptr, nullptr), platform::kSurfaceLost);
  // A clipper cuts to the surface instead.
  platform::Clipper clipper;
  dst.SetClipper(&clipper);
  // The same rectangle is now cut to column 3 and filled.
  EXPECT_EQ(dst.ColourFill(&outside, 0x7777), platform::kOk);
  EXPECT_EQ(dst.PixelAt(3, 0), 0x7777);
  // The clipper is destroyed before dst, so it is detached first.
  dst.SetClipper(nullptr);
}

TEST(Video, DriversAreEnumeratedPrimaryFirst) {
  auto second = platform::headless::DefaultVideoDriver();
  second.id.bytes[0] = 9;
  second.description = "second";
  platform::headless::SetVideoDrivers({platform::headless::DefaultVideoDriver(), second});
  std::vector<uint32_t> seen;
  ASSERT_EQ(platform::EnumerateVideoDrivers(
                [](const platform::DeviceId* id, const char*, const char*, void* context) {
                  // The primary driver comes with a null id, recorded as 0xFF; the second gives 9,
                  // from the byte set above.
                  static_cast<std::vector<uint32_t>*>(context)->push_back(id ? platform::DeviceIdentity(id) : 0xFF);
                  return true;
                },
                &seen),
            platform::kOk);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0xFF, 9}));
  platform::DeviceId unknown{};
  unknown.bytes[0] = 3;
  platform::VideoDriver* d = nullptr;
  EXPECT_EQ(platform::CreateVideoDriver(&unknown, &d), platform::kInvalidParams);
  EXPECT_EQ(d, nullptr);
  // Puts the default driver set back for the tests that follow.
  platform::headless::ResetVideoDrivers();
}

}  // namespace
