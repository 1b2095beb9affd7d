/*
 * Gives renderer tests a 16-bit frame in memory and ways to judge what was drawn into it. Frames
 * are compared word by word with each other, or as 8-bit RGB with a golden PNG, either exactly or
 * within a tolerance. The surface versions save a picture and convert the pixels, then leave the
 * verdict to the RGB versions. Those first look at ZOLTARIC_UPDATE_GOLDENS, which turns a
 * comparison into a rewrite, and leave pictures behind when a comparison of equal-sized frames
 * fails.
 */
#include "support/Frame.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/Screenshot.h"

namespace testsupport {

TestFrame::TestFrame(uint32_t width, uint32_t height, platform::PixelFormat format, uint32_t pitch)
    : surface(width, height, format, pitch) {
  DDCalls_InitDisplay(&display, &surface);
}

// The pixel at x, y is word y * RowWords() + x of the copy.
std::vector<uint16_t> TestFrame::Words() const {
  std::vector<uint16_t> words(surface.SizeBytes() / 2);
  std::memcpy(words.data(), surface.Bytes(), surface.SizeBytes());
  return words;
}

// Fills the padding as well, so a renderer that writes past the end of a row shows up in a
// comparison of whole frames.
void TestFrame::FillWords(uint16_t value) {
  std::vector<uint16_t> words(surface.SizeBytes() / 2, value);
  std::memcpy(surface.Bytes(), words.data(), surface.SizeBytes());
}

std::string TestImagesDir() { return ZOLTARIC_TEST_IMAGES_DIR; }

std::string TestFrame::Save(const std::string& name) const {
  const std::string path = TestImagesDir() + "/" + name + ".png";
  std::string error;
  // A failed write marks the test as failed but does not stop it, and the path is returned either
  // way.
  if (!platform::WritePng(path, surface, &error)) ADD_FAILURE() << error;
  return path;
}

::testing::AssertionResult FramesEqual(const std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual,
                                       uint32_t rowWords) {
  if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "frame sizes differ";
  std::ostringstream out;
  int shown = 0, differing = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    ++differing;
    // Only the first eight are listed, but all are counted. With 640 words per row, index 1285 is
    // shown as (5, 2); a column at or past the frame's width lies in the padding.
    if (shown++ < 8)
      out << std::hex << "\n  (" << std::dec << i % rowWords << ", " << i / rowWords << ") expected 0x" << std::hex
          << expected[i] << " got 0x" << actual[i];
  }
  if (!differing) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " words differ:" << out.str();
}

::testing::AssertionResult MatchesGolden(const TestFrame& frame, const std::string& name) {
  // Saved before the comparison, so the picture is there whether or not the frame matches.
  frame.Save(name);
  return MatchesGoldenRgb(frame.Width(), frame.Height(), platform::SurfaceToRgb(frame.surface), name);
}

::testing::AssertionResult MatchesGoldenRgb(uint32_t width, uint32_t height, const std::vector<uint8_t>& actual,
                                            const std::string& name) {
  const std::string golden = std::string(ZOLTARIC_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("ZOLTARIC_UPDATE_GOLDENS");
  std::string error;
  // Only the exact value 1 rewrites. Nothing is compared then, so the test passes whatever was
  // drawn.
  if (update && std::strcmp(update, "1") == 0) {
    if (!platform::WritePngRgb(golden, width, height, actual, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint8_t> expected;
  if (!platform::ReadPngRgb(golden, &goldenWidth, &goldenHeight, &expected, &error))
    return ::testing::AssertionFailure() << error << " (ZOLTARIC_UPDATE_GOLDENS=1 writes it)";
  // The sizes are compared too, because 100x50 and 50x100 frames hold equally many bytes.
  if (goldenWidth == width && goldenHeight == height && expected == actual) return ::testing::AssertionSuccess();
  const std::string actualPath = TestImagesDir() + "/" + name + "-actual.png";
  const std::string diffPath = TestImagesDir() + "/" + name + "-diff.png";
  platform::WritePngRgb(actualPath, width, height, actual);
  // The diff reads both pictures at the same offset, which means the same pixel only when their
  // sizes agree.
  if (goldenWidth == width && goldenHeight == height) {
    std::vector<uint8_t> diff(actual.size());
    for (size_t i = 0; i + 2 < actual.size(); i += 3) {
      const bool same = std::memcmp(&actual[i], &expected[i], 3) == 0;
      // Equal pixels are dimmed to a quarter (200 becomes 50), so that the differing ones stand
      // out in magenta.
      diff[i] = same ? actual[i] / 4 : 255;
      diff[i + 1] = same ? actual[i + 1] / 4 : 0;
      diff[i + 2] = same ? actual[i + 2] / 4 : 255;
    }
    platform::WritePngRgb(diffPath, width, height, diff);
  }
  return ::testing::AssertionFailure() << "frame differs from " << golden << "; see " << actualPath << " and "
                                       << diffPath;
}

::testing::AssertionResult MatchesGoldenWithin(const platform::Surface& surface, const std::string& name) {
  platform::WritePng(TestImagesDir() + "/" + name + ".png", surface);
  const platform::PixelMasks m = surface.Masks();
  // The number of set bits in a mask is the width of its field: 0xF800, 0x07E0 and 0x001F give 5,
  // 6 and 5.
  const int bits[3] = {__builtin_popcount(m.red), __builtin_popcount(m.green), __builtin_popcount(m.blue)};
  return MatchesGoldenRgbWithin(surface.Width(), surface.Height(), platform::SurfaceToRgb(surface), name, bits);
}

::testing::AssertionResult MatchesGoldenRgbWithin(uint32_t width, uint32_t height, const std::vector<uint8_t>& actual,
                                                  const std::string& name, const int (&fieldBits)[3]) {
  const std::string golden = std::string(ZOLTARIC_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("ZOLTARIC_UPDATE_GOLDENS");
  std::string error;
  if (update && std::strcmp(update, "1") == 0) {
    if (!platform::WritePngRgb(golden, width, height, actual, &error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }
  uint32_t goldenWidth = 0, goldenHeight = 0;
  std::vector<uint8_t> expected;
  if (!platform::ReadPngRgb(golden, &goldenWidth, &goldenHeight, &expected, &error))
    return ::testing::AssertionFailure() << error << " (ZOLTARIC_UPDATE_GOLDENS=1 writes it)";
  // Checked before the loop below, which indexes the golden by the frame's offsets.
  if (goldenWidth != width || goldenHeight != height) {
    return ::testing::AssertionFailure() << golden << " is " << goldenWidth << "x" << goldenHeight << ", the frame "
                                         << width << "x" << height;
  }
  // One step of a field, widened to 8 bits, is at most 255 / (2^bits - 1)
  // rounded up.
  int32_t step[3];
  // A division rounded up: 5 bits give 285 / 31 = 9 and 6 bits give 317 / 63 = 5. A width of 0
  // would divide by zero, so each field needs at least one bit.
  for (int c = 0; c < 3; ++c) step[c] = (255 + (1 << fieldBits[c]) - 2) / ((1 << fieldBits[c]) - 1);
  size_t off = 0;
  std::vector<uint8_t> diff(actual.size());
  for (size_t i = 0; i + 2 < actual.size(); i += 3) {
    // One channel beyond its step is enough to make the pixel count, and it counts once however
    // many channels are off.
    bool near = true;
    for (int c = 0; c < 3; ++c) near &= std::abs(int32_t(actual[i + c]) - int32_t(expected[i + c])) <= step[c];
    off += near ? 0 : 1;
    for (int c = 0; c < 3; ++c) diff[i + c] = near ? actual[i + c] / 4 : (c == 1 ? 0 : 255);
  }
  const size_t pixels = size_t(width) * height;
  // The 0.2% limit in whole numbers: a 640x480 frame has 307200 pixels, so 614 may be off and 615
  // fail.
  if (off * 1000 <= pixels * 2) return ::testing::AssertionSuccess();
  const std::string actualPath = TestImagesDir() + "/" + name + "-actual.png";
  const std::string diffPath = TestImagesDir() + "/" + name + "-diff.png";
  platform::WritePngRgb(actualPath, width, height, actual);
  platform::WritePngRgb(diffPath, width, height, diff);
  return ::testing::AssertionFailure() << off << " of " << pixels << " pixels differ from " << golden
                                       << " by more than a step; see " << actualPath << " and " << diffPath;
}

}  // namespace testsupport
