// A display over a headless 16-bit back buffer, for renderer tests: fills,
// reads and compares whole frames (padding included), and saves them as
// pictures in test-images/ of the build folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Windows/DDCalls/DDCalls.h"
#include "platform/Surface.h"

namespace testsupport {

class TestFrame {
 public:
  TestFrame(uint32_t width, uint32_t height, platform::PixelFormat format, uint32_t pitch = 0);

  platform::Surface surface;
  DDCallsDisplay display;

  uint32_t Width() const { return surface.Width(); }
  uint32_t Height() const { return surface.Height(); }
  // Every pixel, padding included, as 16-bit words of pitch / 2 per row.
  std::vector<uint16_t> Words() const;
  void FillWords(uint16_t value);
  uint16_t At(uint32_t x, uint32_t y) const { return surface.PixelAt(x, y); }
  uint32_t RowWords() const { return surface.Pitch() / 2; }

  // Writes test-images/NAME.png and returns its path.
  std::string Save(const std::string& name) const;
};

// Compares two frames word by word and names the first differences.
::testing::AssertionResult FramesEqual(const std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual,
                                       uint32_t rowWords);

// Compares the frame with tests/golden/NAME.png. On a mismatch writes
// NAME-actual.png and NAME-diff.png into test-images/ and names them.
// ZOLTARIC_UPDATE_GOLDENS=1 rewrites the golden instead.
::testing::AssertionResult MatchesGolden(const TestFrame& frame, const std::string& name);
// The same for a frame given as 8-bit RGB rows (a screenshot read back).
::testing::AssertionResult MatchesGoldenRgb(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                                            const std::string& name);

// For frames drawn by a 3D device: compares the surface with
// tests/golden/NAME.png allowing each channel one step of its 16-bit field,
// and larger differences on at most 0.2% of the pixels. Writes NAME.png
// (and on a mismatch NAME-actual.png and NAME-diff.png) into test-images/;
// ZOLTARIC_UPDATE_GOLDENS=1 rewrites the golden.
::testing::AssertionResult MatchesGoldenWithin(const platform::Surface& surface, const std::string& name);
// The same for 8-bit RGB rows of a frame whose red, green and blue fields
// have the given widths in bits (a screenshot read back).
::testing::AssertionResult MatchesGoldenRgbWithin(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                                                  const std::string& name, const int (&fieldBits)[3]);

std::string TestImagesDir();

}  // namespace testsupport
