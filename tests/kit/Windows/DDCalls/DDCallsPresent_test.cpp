// Presenting, clearing, locking and the image surfaces, on the headless
// display: the primary surface is what the player would see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "DDCallsFixture.h"
#include "platform/Headless.h"
#include "platform/Screenshot.h"

namespace {

using platform::FaultKind;
using testsupport::DDCallsTest;

// Holds one display by value, which each test opens with the record it needs. The helpers run the
// layer's calls inside Catch_Try, so a raised status comes back as a value to compare.
class DDCallsPresentTest : public DDCallsTest {
 protected:
  // The display list frees its displays with delete: this one is a member.
  void TearDown() override {
    // A linked display is still open. It must leave the list before the base teardown, which would
    // otherwise delete a member of this object.
    if (display_.link.next) DDCalls_CloseDisplay(&display_);
    DDCallsTest::TearDown();
  }
  // A failed ASSERT returns from this helper only; the test that called it carries on.
  void OpenDisplay(const DDCallsOpenRecord& record) { ASSERT_STATUS(Open(&display_, record), 0); }
  // Paints the whole buffer through its surface, without the layer's lock, so frameBuffer stays as
  // it was.
  void Fill(int buffer, uint16_t colour) {
    ASSERT_EQ(display_.buffers[buffer].surface->ColourFill(nullptr, colour), platform::kOk);
  }
  Status Present() {
    return Catch_Try([&] { DDCalls_Present(&display_); });
  }
  Status Clear(uint32_t colour) {
    return Catch_Try([&] { DDCalls_Clear(&display_, colour); });
  }
  // Coordinates are those of the whole screen, so a windowed display needs the client offset
  // added.
  uint16_t Shown(uint32_t x, uint32_t y) const { return DDCalls_PrimarySurface->PixelAt(x, y); }

  // Value-initialised, so link.next is null until a display is opened; TearDown depends on that.
  DDCallsDisplay display_{};
};

// A 64 by 48 window: the overlapped frame is 4 pixels with an 18-pixel
// caption, so the window is placed at (0, 0) with its client area at (4, 22).
constexpr uint32_t kClientX = 4, kClientY = 22;

// With a single buffer there is nothing to bring forward, so Present returns without flipping,
// blitting, unlocking or counting.
TEST_F(DDCallsPresentTest, OneBufferPresentsNothingNotEvenAnUnlock) {
  OpenDisplay(Record(320, 240, 1, 1));
  ASSERT_STATUS(Catch_Try([&] { DDCalls_Lock(&display_); }), 0);
  // An index of 0 makes the fault hit every call, so a clean status below proves that neither a
  // flip nor a blit was tried.
  platform::InjectFault(FaultKind::SurfaceFlip, 0, platform::kFail);
  platform::InjectFault(FaultKind::SurfaceBlit, 0, platform::kFail);
  EXPECT_STATUS(Present(), 0);
  EXPECT_NE(display_.frameBuffer, nullptr);
  EXPECT_TRUE(display_.backBuffer->IsLocked());
  EXPECT_EQ(DDCalls_PresentedFrames, 0u);
}

// Present drops the lock first, then flips and counts the frame. The display's back buffer stays
// buffers[1] after the flip.
TEST_F(DDCallsPresentTest, FullScreenTwoBuffersFlipAndCountFrames) {
  OpenDisplay(Record(320, 240, 1, 2));
  Fill(1, 0x1234);
  ASSERT_STATUS(Catch_Try([&] { DDCalls_Lock(&display_); }), 0);
  EXPECT_STATUS(Present(), 0);
  EXPECT_EQ(display_.frameBuffer, nullptr);
  EXPECT_EQ(Shown(0, 0), 0x1234);
  EXPECT_EQ(Shown(319, 239), 0x1234);
  EXPECT_EQ(DDCalls_PresentedFrames, 1u);
  EXPECT_EQ(display_.backBuffer, display_.buffers[1].surface);
  // A failed flip is left for the next lock to meet.
  platform::InjectFault(FaultKind::SurfaceFlip, 1, platform::kSurfaceLost);
  // The failed flip raises nothing and still counts as a frame, taking the total from 1 to 2.
  EXPECT_STATUS(Present(), 0);
  EXPECT_EQ(DDCalls_PresentedFrames, 2u);
}

// Closing evens out the number of flips: one present gets an extra flip and ends at 2, two
// presents get none. The second pass also expects 2, not 4, so opening a full-screen display must
// restart the count.
TEST_F(DDCallsPresentTest, FullScreenCloseAfterAnOddFrameCountFlipsOnceMore) {
  for (const int presents : {1, 2}) {
    SCOPED_TRACE(presents);
    DDCallsDisplay display{};
    ASSERT_STATUS(Open(&display, Record(320, 240, 1, 2)), 0);
    for (int i = 0; i < presents; ++i) ASSERT_STATUS(Catch_Try([&] { DDCalls_Present(&display); }), 0);
    DDCalls_CloseDisplay(&display);
    EXPECT_EQ(DDCalls_PresentedFrames, 2u);
  }
}

// The screenshot of a full-screen display holds the last frame presented,
// not the one the closing flip brings back.
TEST_F(DDCallsPresentTest, ScreenshotHoldsTheLastFrameNotTheClosingFlip) {
  testsupport::TempFolder temp;
  const std::filesystem::path shot = temp.Path() / "shot.png";
  // Names the PNG that closing the display writes.
  setenv("ZOLTARIC_SCREENSHOT", shot.c_str(), 1);
  const uint16_t colours[2] = {0xF800, 0x07E0};  // the frames' colours, red then green
  // One present makes the close flip once more, two do not; the picture must be the last presented
  // frame in both cases.
  for (const int presents : {1, 2}) {
    SCOPED_TRACE(presents);
    DDCallsDisplay display{};
    ASSERT_STATUS(Open(&display, Record(320, 240, 1, 2)), 0);
    for (int i = 0; i < presents; ++i) {
      ASSERT_EQ(display.backBuffer->ColourFill(nullptr, colours[i]), platform::kOk);
      ASSERT_STATUS(Catch_Try([&] { DDCalls_Present(&display); }), 0);
    }
    DDCalls_CloseDisplay(&display);
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(platform::ReadPngRgb(shot, &width, &height, &rgb));
    ASSERT_EQ(width * height * 3, rgb.size());
    // The frame colours as 8-bit RGB: 0xF800 has all five red bits set and becomes 255, 0, 0;
    // 0x07E0 has all six green bits set and becomes 0, 255, 0.
    const uint8_t expected[2][3] = {{255, 0, 0}, {0, 255, 0}};
    // Frames count from 0, so the last of n presents used colour n - 1.
    EXPECT_EQ(rgb[0], expected[presents - 1][0]);
    EXPECT_EQ(rgb[1], expected[presents - 1][1]);
    EXPECT_EQ(rgb[2], expected[presents - 1][2]);
  }
  // The variable is process-wide, and displays closed by later tests would write screenshots too.
  unsetenv("ZOLTARIC_SCREENSHOT");
}

// Drawing alternates between buffers 1 and 2, and each present must show the frame just drawn, not
// the one before it. Buffer 0 is never the drawing target.
TEST_F(DDCallsPresentTest, ThreeBuffersShowEachFrameInTurn) {
  for (const uint8_t fullScreen : {1, 0}) {
    SCOPED_TRACE(fullScreen ? "full screen" : "windowed");
    DDCallsDisplay display{};
    ASSERT_STATUS(Open(&display, Record(320, 240, fullScreen, 3)), 0);
    const uint32_t x = fullScreen ? 0 : kClientX, y = fullScreen ? 0 : kClientY;
    // Windowed presents leave the frame counter alone, so its present value is kept for
    // comparison. Full screen counts from 0 and reaches 4.
    const uint32_t counted = fullScreen ? 0 : DDCalls_PresentedFrames;
    const uint16_t frames[] = {0x1111, 0x2222, 0x3333, 0x4444};
    const uint8_t expectedBuffer[] = {1, 2, 1, 2};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(display.currentBuffer, expectedBuffer[i]);
      ASSERT_EQ(display.backBuffer, display.buffers[display.currentBuffer].surface);
      ASSERT_EQ(display.backBuffer->ColourFill(nullptr, frames[i]), platform::kOk);
      ASSERT_STATUS(Catch_Try([&] { DDCalls_Present(&display); }), 0);
      EXPECT_EQ(Shown(x, y), frames[i]);
    }
    EXPECT_EQ(DDCalls_PresentedFrames, fullScreen ? 4u : counted);
    DDCalls_CloseDisplay(&display);
  }
}

// The 64 by 48 client area starts at (4, 22), so its last pixel is (67, 69). The neighbours at x
// 3, x 68 and y 70 must stay 0, which shows that the blit does not spill onto the frame or beyond.
TEST_F(DDCallsPresentTest, WindowedTwoBuffersBlitIntoTheClientArea) {
  OpenDisplay(Record(64, 48, 0, 2));
  Fill(1, 0x07E0);
  const uint32_t counted = DDCalls_PresentedFrames;
  EXPECT_STATUS(Present(), 0);
  EXPECT_EQ(DDCalls_PrimaryClipper->Window(), display_.window);
  EXPECT_EQ(Shown(kClientX, kClientY), 0x07E0);
  EXPECT_EQ(Shown(kClientX + 63, kClientY + 47), 0x07E0);
  EXPECT_EQ(Shown(kClientX - 1, kClientY), 0);
  EXPECT_EQ(Shown(kClientX + 64, kClientY), 0);
  EXPECT_EQ(Shown(kClientX, kClientY + 48), 0);
  EXPECT_EQ(DDCalls_PresentedFrames, counted);
}

// The clipper is still given the window, but no blit follows, so the primary keeps its 0 where the
// green would have gone.
TEST_F(DDCallsPresentTest, MinimisedWindowOnlyGetsTheClipperWindow) {
  OpenDisplay(Record(64, 48, 0, 2));
  Fill(1, 0x07E0);
  ASSERT_EQ(platform::SetWindowShowState(display_.window, platform::kShowMinimised), platform::kOk);
  EXPECT_STATUS(Present(), 0);
  EXPECT_EQ(DDCalls_PrimaryClipper->Window(), display_.window);
  EXPECT_EQ(Shown(kClientX, kClientY), 0);
}

TEST_F(DDCallsPresentTest, WindowedBlitFailures) {
  struct Case {
    const char* name;
    FaultKind kind;
    // Which call fails: 1 is the first, 0 is every one. In the row with kOk it is instead the
    // first call that succeeds.
    uint32_t nth;
    platform::Result code;
    // 0 means that Present raises nothing.
    StatusCode expected;
    bool shown;
  };
  const Case cases[] = {
      {"lost once, restored", FaultKind::SurfaceBlit, 1, platform::kSurfaceLost, 0, true},
      {"still drawing for a while", FaultKind::SurfaceBlit, 50, platform::kOk, 0, true},
      {"still drawing for ever", FaultKind::SurfaceBlit, 0, platform::kWasStillDrawing, kDDCallsFailed, false},
      {"lost for ever", FaultKind::SurfaceBlit, 0, platform::kSurfaceLost, kDDCallsSurfaceLost, false},
      {"other failure", FaultKind::SurfaceBlit, 1, platform::kInvalidRect, kDDCallsFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DDCallsDisplay display{};
    ASSERT_STATUS(Open(&display, Record(64, 48, 0, 2)), 0);
    ASSERT_EQ(display.buffers[1].surface->ColourFill(nullptr, 0x001F), platform::kOk);
    if (c.code != platform::kOk) {
      platform::InjectFault(c.kind, c.nth, c.code);
    } else {
      // Faults calls 1 to 49, so the blit gets through on the 50th try. Present has to retry at
      // least that often, yet give up in the row where the surface never becomes free.
      for (uint32_t i = 1; i < c.nth; ++i) platform::InjectFault(c.kind, i, platform::kWasStillDrawing);
    }
    EXPECT_STATUS(Catch_Try([&] { DDCalls_Present(&display); }), c.expected);
    platform::ClearFaults();
    // Rows that expect no picture follow one that painted the same colour, so this relies on each
    // open starting with a primary that no longer holds it.
    EXPECT_EQ(Shown(kClientX, kClientY) == 0x001F, c.shown);
    DDCalls_CloseDisplay(&display);
  }
}

TEST_F(DDCallsPresentTest, ClearFillsTheCurrentSurface) {
  struct Case {
    const char* name;
    // Marks the surface lost beforehand; the fault columns then decide whether it can be restored.
    bool lost;
    FaultKind kind;
    platform::Result code;
    StatusCode expected;
  };
  const Case cases[] = {
      {"plain", false, FaultKind::SurfaceBlit, platform::kOk, 0},
      {"lost but restorable", true, FaultKind::SurfaceBlit, platform::kOk, 0},
      {"lost for good", true, FaultKind::SurfaceRestore, platform::kSurfaceLost, kDDCallsSurfaceLost},
      {"still drawing for ever", false, FaultKind::SurfaceBlit, platform::kWasStillDrawing, kDDCallsFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DDCallsDisplay display{};
    ASSERT_STATUS(Open(&display, Record(64, 48, 0, 2)), 0);
    if (c.lost) display.backBuffer->MarkLost();
    // Rows with kOk inject nothing, so their kind has no effect. The others fail on every call,
    // which no number of retries can get past.
    if (c.code != platform::kOk) platform::InjectFault(c.kind, 0, c.code);
    EXPECT_STATUS(Catch_Try([&] { DDCalls_Clear(&display, 0xF81F); }), c.expected);
    platform::ClearFaults();
    // The far corner of the 64 by 48 surface, so a fill that stopped short would show.
    EXPECT_EQ(display.backBuffer->PixelAt(63, 47) == 0xF81F, c.expected == 0);
    // A surface lost for good marks the display and minimises the window.
    EXPECT_EQ(display.lost, c.expected == kDDCallsSurfaceLost ? 1 : 0);
    EXPECT_EQ(platform::GetWindowShowState(display.window) == platform::kShowMinimised,
              c.expected == kDDCallsSurfaceLost);
    DDCalls_CloseDisplay(&display);
    // The row that is lost for good leaves the window minimised, and the next row needs it normal.
    platform::SetWindowShowState(platform::AppWindowId(), platform::kShowNormal);
  }
}

TEST_F(DDCallsPresentTest, SecondLockMakesNoCallAndALockEndsTheScene) {
  OpenDisplay(Record(64, 48, 0, 2));
  // Pretends that a scene is open, so that the lock has one to end.
  DDCalls_InScene = 1;
  ASSERT_STATUS(Catch_Try([&] { DDCalls_Lock(&display_); }), 0);
  EXPECT_EQ(DDCalls_InScene, 0);
  uint8_t* first = display_.frameBuffer;
  // Every further surface lock would fail, so success here means the second lock reused the
  // pointer it already had.
  platform::InjectFault(FaultKind::SurfaceLock, 0, platform::kFail);
  EXPECT_STATUS(Catch_Try([&] { DDCalls_Lock(&display_); }), 0);
  EXPECT_EQ(display_.frameBuffer, first);
  platform::ClearFaults();
  // The present unlocks before it blits.
  EXPECT_STATUS(Present(), 0);
  EXPECT_EQ(display_.frameBuffer, nullptr);
  EXPECT_FALSE(display_.backBuffer->IsLocked());
}

TEST_F(DDCallsPresentTest, FlipToGdiReachesTheDriver) {
  // The counter runs on across tests, so only the difference is checked.
  const uint32_t before = platform::FlipToGdiCalls();
  DDCalls_FlipToGdi();
  EXPECT_EQ(platform::FlipToGdiCalls(), before + 1);
}

// An 8-bit image: source rows lie 2048 bytes apart.
std::vector<uint8_t> Indices(uint32_t width, uint32_t height, uint8_t first) {
  // The gap after each row holds 0xEE, so code stepping by the width instead of the row pitch
  // reads visibly wrong indices. Values run on from row to row: Indices(2, 2, 4) gives 4, 5 and
  // then 6, 7, wrapping at 256.
  std::vector<uint8_t> rows(size_t(kImageRowBytes) * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) rows[y * kImageRowBytes + x] = static_cast<uint8_t>(first + y * width + x);
  return rows;
}

// The same four indices give different pixels by flag. Colour-keyed, index 0 becomes 0 whatever
// its palette entry, and a black entry is moved to 0x0001 so that it stays visible. Without the
// key, both entries are used as they stand. 16-bit pixels do not go through the palette.
TEST_F(DDCallsPresentTest, ImageSurfacesFollowTheirFlags) {
  OpenDisplay(Record(64, 48, 0, 2));
  // Entries that the image does not use share a colour found in no expected result, so a wrong
  // index shows up.
  std::vector<uint16_t> palette(256, 0x4208);
  palette[0] = 0x1111;
  palette[1] = 0;  // black, which the colour key would take for transparent
  palette[2] = 0xF800;
  palette[3] = 0x07E0;
  const std::vector<uint8_t> indices = Indices(2, 2, 0);
  std::vector<uint8_t> words(size_t(kImageRowBytes) * 2, 0);
  const uint16_t w[4] = {0xAAAA, 0x5555, 0x1234, 0x4321};
  // Four bytes are two 16-bit pixels, one row of the image; the second row starts a full row pitch
  // later, as with 8-bit images.
  std::memcpy(&words[0], &w[0], 4);
  std::memcpy(&words[kImageRowBytes], &w[2], 4);
  struct Case {
    const char* name;
    const uint8_t* pixels;
    uint32_t flags;
    // In the order (0, 0), (1, 0), (0, 1), (1, 1).
    uint16_t expected[4];
  };
  const Case cases[] = {
      {"colour-keyed", indices.data(), kImageColourKeyed, {0, 0x0001, 0xF800, 0x07E0}},
      {"8-bit", indices.data(), 0, {0x1111, 0, 0xF800, 0x07E0}},
      {"16-bit", words.data(), kImagePixels16, {0xAAAA, 0x5555, 0x1234, 0x4321}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t image = 0;
    ASSERT_STATUS(DDCalls_CacheImageSurface(&image, c.pixels, palette.data(), 2, 2, c.flags), 0);
    ASSERT_NE(DDCalls_ImageSurface(image), nullptr);
    ASSERT_NE(DDCalls_ImageSurface(image)->surface, nullptr);
    EXPECT_EQ(DDCalls_ImageSurface(image)->surface->PixelAt(0, 0), c.expected[0]);
    EXPECT_EQ(DDCalls_ImageSurface(image)->surface->PixelAt(1, 0), c.expected[1]);
    EXPECT_EQ(DDCalls_ImageSurface(image)->surface->PixelAt(0, 1), c.expected[2]);
    EXPECT_EQ(DDCalls_ImageSurface(image)->surface->PixelAt(1, 1), c.expected[3]);
    DDCalls_FreeImageSurface(image);
  }
}

TEST_F(DDCallsPresentTest, ColourKeyedBlitLeavesIndexZeroOut) {
  OpenDisplay(Record(64, 48, 0, 2));
  Fill(1, 0x7BEF);
  std::vector<uint16_t> palette(256, 0);
  palette[2] = 0xF800;
  palette[3] = 0x07E0;
  uint32_t image = 0;
  ASSERT_STATUS(DDCalls_CacheImageSurface(&image, Indices(2, 2, 0).data(), palette.data(), 2, 2, kImageColourKeyed), 0);
  const platform::Rect all{0, 0, 2, 2};
  // The keyed pass must come first: the unkeyed one writes 0 over (10, 20), and the background
  // checked for there would be gone.
  for (const uint8_t keyed : {1, 0}) {
    SCOPED_TRACE(keyed);
    ASSERT_STATUS(Catch_Try([&] { DDCalls_BltFast(&display_, 10, 20, image, all, keyed); }), 0);
    EXPECT_EQ(display_.backBuffer->PixelAt(10, 20), keyed ? 0x7BEF : 0);
    // Palette entry 1 is black, stored as 0x0001, so the key does not skip it.
    EXPECT_EQ(display_.backBuffer->PixelAt(11, 20), 0x0001);
    EXPECT_EQ(display_.backBuffer->PixelAt(10, 21), 0xF800);
    // The image covers x 10 and 11, so this pixel just to its right keeps the background.
    EXPECT_EQ(display_.backBuffer->PixelAt(12, 21), 0x7BEF);
  }
  DDCalls_FreeImageSurface(image);
}

// When creating or locking the surface fails, the entry stays and keeps its handle, but holds no
// surface. The next call with that handle must see this and build it again, not take the entry as
// finished.
TEST_F(DDCallsPresentTest, HalfMadeImageSurfaceIsMadeAgainNextTime) {
  OpenDisplay(Record(64, 48, 0, 2));
  std::vector<uint16_t> palette(256, 0x0842);
  for (const FaultKind kind : {FaultKind::VideoSurfaceCreate, FaultKind::SurfaceLock}) {
    uint32_t image = 0;
    // Only the first call fails, so the second attempt goes through without clearing the faults.
    platform::InjectFault(kind, 1, platform::kOutOfMemory);
    EXPECT_STATUS(DDCalls_CacheImageSurface(&image, Indices(2, 2, 4).data(), palette.data(), 2, 2, 0), kDDCallsFailed);
    ASSERT_NE(DDCalls_ImageSurface(image), nullptr);
    EXPECT_EQ(DDCalls_ImageSurface(image)->surface, nullptr);
    ASSERT_STATUS(DDCalls_CacheImageSurface(&image, Indices(2, 2, 4).data(), palette.data(), 2, 2, 0), 0);
    ASSERT_NE(DDCalls_ImageSurface(image)->surface, nullptr);
    EXPECT_EQ(DDCalls_ImageSurface(image)->surface->PixelAt(1, 1), 0x0842);
    DDCalls_FreeImageSurface(image);
  }
}

// Closing the last display drops the surface but keeps the entry, so the caller's handle stays
// valid and the next cache call fills it again.
TEST_F(DDCallsPresentTest, ImageSurfacesGoWithTheLastDisplayAndComeBack) {
  OpenDisplay(Record(64, 48, 0, 2));
  std::vector<uint16_t> palette(256, 0x0842);
  uint32_t image = 0;
  ASSERT_STATUS(DDCalls_CacheImageSurface(&image, Indices(2, 2, 4).data(), palette.data(), 2, 2, 0), 0);
  DDCalls_CloseDisplay(&display_);
  EXPECT_EQ(DDCalls_ImageSurface(image)->surface, nullptr);
  OpenDisplay(Record(64, 48, 0, 2));
  ASSERT_STATUS(DDCalls_CacheImageSurface(&image, Indices(2, 2, 4).data(), palette.data(), 2, 2, 0), 0);
  EXPECT_NE(DDCalls_ImageSurface(image)->surface, nullptr);
  DDCalls_FreeImageSurface(image);
}

// A resource's colours, registered as a surface client.
struct Colours {
  // Kept as 5-5-5 while no display is open and in the display's format while one is. Both
  // callbacks convert in place, so they have to alternate: two restores in a row would convert
  // pixels already converted.
  std::vector<uint16_t> pixels;
  int restores = 0, releases = 0;
  static void Restore(void* a) {
    auto* c = static_cast<Colours*>(a);
    ++c->restores;
    DDCalls_ConvertFrom555(c->pixels.data(), static_cast<uint32_t>(c->pixels.size()));
  }
  static void Release(void* a) {
    auto* c = static_cast<Colours*>(a);
    ++c->releases;
    DDCalls_ConvertTo555(c->pixels.data(), static_cast<uint32_t>(c->pixels.size()));
  }
};

// For 5-6-5, white 0x7FFF splits into three fields of 31: red gives 0xF800, green moved up one bit
// 0x07C0, blue 0x001F, together 0xFFDF. The lowest green bit goes from 0x0020 to 0x0040. A 5-5-5
// display leaves the values unchanged.
TEST_F(DDCallsPresentTest, SurfaceClientsConvertToTheDisplayAndBack) {
  struct Case {
    platform::PixelFormat format;
    std::vector<uint16_t> native;
  };
  // 5-5-5 white, red, green's lowest bit, blue: green's sixth bit stays 0.
  const Case cases[] = {
      {platform::PixelFormat::Rgb565, {0xFFDF, 0xF800, 0x0040, 0x001F}},
      {platform::PixelFormat::Rgb555, {0x7FFF, 0x7C00, 0x0020, 0x001F}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format == platform::PixelFormat::Rgb565 ? "5-6-5" : "5-5-5");
    // Set before the open, so that the display takes its pixel format from this driver.
    platform::headless::SetVideoDrivers({testsupport::ScriptedDriver(0, c.format)});
    const std::vector<uint16_t> source{0x7FFF, 0x7C00, 0x0020, 0x001F};
    Colours colours{source};
    DDCallsDisplay display{};
    ASSERT_STATUS(Open(&display, Record(64, 48, 0, 2)), 0);
    // A display is already open, so registering calls Restore at once.
    ASSERT_STATUS(DDCalls_AddSurfaceClient(Colours::Restore, Colours::Release, &colours), 0);
    EXPECT_EQ(colours.restores, 1);
    EXPECT_EQ(colours.pixels, c.native);
    DDCalls_CloseDisplay(&display);
    EXPECT_EQ(colours.releases, 1);
    // The trip back is exact, because widening green only added a 0 bit.
    EXPECT_EQ(colours.pixels, source);
    // The registration outlives the display, so reopening restores the colours without a new call
    // to add them.
    ASSERT_STATUS(Open(&display, Record(64, 48, 0, 2)), 0);
    EXPECT_EQ(colours.restores, 2);
    EXPECT_EQ(colours.pixels, c.native);
    // Removing a client does not call Release, nor does the close after it: the count stays at 1
    // and the pixels stay in the display's format.
    DDCalls_RemoveSurfaceClient(Colours::Restore, Colours::Release, &colours);
    DDCalls_CloseDisplay(&display);
    EXPECT_EQ(colours.releases, 1);
  }
}

// Clients are called in the order they registered in.
TEST_F(DDCallsPresentTest, SurfaceClientsRestoreInRegistrationOrder) {
  // Static, so that the lambda below can reach it without a capture.
  static std::vector<int> calls;
  // A static list keeps its contents if the test is run again in the same process.
  calls.clear();
  int first = 1, second = 2, third = 3;
  const SurfaceClientFunction note = [](void* a) { calls.push_back(*static_cast<int*>(a)); };
  const SurfaceClientFunction quiet = [](void*) {};
  // No display is open yet, so nothing is called here. The three entries share their functions and
  // differ only in the argument.
  for (int* client : {&first, &second, &third}) ASSERT_STATUS(DDCalls_AddSurfaceClient(note, quiet, client), 0);
  OpenDisplay(Record(64, 48, 0, 2));
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
  // The clients are locals, and the display is closed after this function returns; left
  // registered, they would be called through dangling pointers.
  for (int* client : {&first, &second, &third}) DDCalls_RemoveSurfaceClient(note, quiet, client);
}

}  // namespace
