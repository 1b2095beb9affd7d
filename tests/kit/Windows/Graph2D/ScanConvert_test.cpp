// Pixel sets of flat polygons against sets worked out by hand, and clipping
// that never writes outside the clip rectangle.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kit/Windows/Graph2D/Polygon.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

// kPitch counts bytes and a pixel takes two, so a row is 28 words, 24 of them visible; indexing
// into the frame's words therefore steps by kPitch / 2, not by kWidth.
constexpr uint32_t kWidth = 24, kHeight = 12, kPitch = 56;  // 4 words of padding per row
constexpr uint16_t kBackground = 0xA5A5, kInk = 0x1234;

struct Rows {
  int y, x0, x1;  // pixels x0 .. x1 - 1
};
struct Point {
  int16_t x, y;
};

// Each test gets a new fixture, so its frame starts filled with background. A test that draws
// several independent pictures must refill the frame itself.
class ScanTest : public ::testing::Test {
 protected:
  ScanTest() : rf(kWidth, kHeight, platform::PixelFormat::Rgb565, kPitch) { rf.frame.FillWords(kBackground); }
  Renderer& R() { return *rf.renderer; }
  // Draws over whatever the frame holds, under the renderer's current clip, and clears nothing.
  // Two calls in a row therefore build up one picture.
  void Flat(const std::vector<Point>& points, uint16_t colour = kInk) {
    PrimitiveRecordWriter w(kPrimFlat, int(points.size()));
    for (size_t k = 0; k < points.size(); ++k) w.Vertex(int(k), points[k].x, points[k].y);
    w.Colour(colour);
    EXPECT_STATUS(Catch_Try([&] { w.Draw(R()); }), 0);
  }
  // Padding words are included and stay background, so a write past column 23 fails the comparison
  // just as a wrong visible pixel does.
  std::vector<uint16_t> Expected(const std::vector<Rows>& rows) const {
    std::vector<uint16_t> words(kPitch / 2 * kHeight, kBackground);
    for (const Rows& r : rows)
      for (int x = r.x0; x < r.x1; ++x) words[r.y * (kPitch / 2) + x] = kInk;
    return words;
  }
  RendererFrame rf;
};

// The two forms complement each other: in row y the left one covers 0 to rows - y - 1 and the
// right one covers the rest. With 8 rows, row 0 is all left and its right span {0, 8, 8} is empty;
// in row 7 the left has only column 0.
std::vector<Rows> Staircase(int rows, bool left) {
  std::vector<Rows> out;
  for (int y = 0; y < rows; ++y) out.push_back(left ? Rows{y, 0, rows - y} : Rows{y, rows - y, rows});
  return out;
}

TEST_F(ScanTest, PixelSets) {
  struct Case {
    const char* name;
    ClipRect clip;
    std::vector<Point> points;
    std::vector<Rows> rows;
  };
  const ClipRect all{0, 0, kWidth, kHeight};
  const Case cases[] = {
      {"lower-left half", all, {{0, 0}, {8, 0}, {0, 8}}, Staircase(8, true)},
      {"upper-right half", all, {{8, 0}, {8, 8}, {0, 8}}, Staircase(8, false)},
      {"one row", all, {{0, 3}, {5, 3}, {9, 3}}, {}},
      {"one column", all, {{4, 0}, {4, 5}, {4, 9}}, {}},
      {"top above the clip",
       all,
       {{0, -4}, {10, 6}, {0, 6}},
       {{0, 0, 3}, {1, 0, 4}, {2, 0, 5}, {3, 0, 6}, {4, 0, 7}, {5, 0, 8}}},
      {"right edge on the clip right",
       all,
       {{0, 0}, {24, 0}, {24, 4}, {0, 4}},
       {{0, 0, 24}, {1, 0, 24}, {2, 0, 24}, {3, 0, 24}}},
      {"both sides left of the clip at first", {2, 0, kWidth, kHeight}, {{0, 0}, {4, 8}, {0, 8}}, {{7, 2, 3}}},
      // The clip points' rows round down (the right side meets column 6 at
      // row 1, column 2 at row 5), so the cut edge runs a little left.
      {"cut by a small clip", {2, 1, 6, 5}, {{0, 0}, {8, 0}, {0, 8}}, {{1, 2, 6}, {2, 2, 5}, {3, 2, 4}, {4, 2, 3}}},
      {"below the clip", {0, 0, kWidth, 3}, {{0, 0}, {8, 0}, {0, 8}}, {{0, 0, 8}, {1, 0, 7}, {2, 0, 6}}},
      {"wholly off", all, {{30, 0}, {40, 0}, {30, 8}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one frame, so ink left from the case before would otherwise count as drawn
    // by this one.
    rf.frame.FillWords(kBackground);
    R().clip = c.clip;
    Flat(c.points);
    EXPECT_TRUE(testsupport::FramesEqual(Expected(c.rows), rf.frame.Words(), kPitch / 2));
  }
}

TEST_F(ScanTest, SharedEdgesAreDrawnOnce) {
  // Two translucent halves of a square: a pixel drawn twice would be
  // blended twice.
  auto draw = [&](const std::vector<Point>& p) {
    PrimitiveRecordWriter w(kPrimFlat, 3);
    for (int k = 0; k < 3; ++k) w.Vertex(k, p[k].x, p[k].y);
    // Black blended once over white gives 0x7BEF. Along the shared diagonal, a gap would leave
    // 0xFFFF and a second blend would give something darker, so one exact value catches both.
    w.Flags(kPrimitiveTranslucent).Colour(0);
    EXPECT_STATUS(Catch_Try([&] { w.Draw(R()); }), 0);
  };
  rf.frame.FillWords(0xFFFF);
  draw({{2, 1}, {12, 1}, {2, 11}});
  draw({{12, 1}, {12, 11}, {2, 11}});
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      ASSERT_EQ(rf.frame.At(x, y), (x >= 2 && x < 12 && y >= 1 && y < 11) ? 0x7BEF : 0xFFFF) << x << "," << y;
}

TEST_F(ScanTest, NonMonotoneQuadIsTwoTriangles) {
  // Going round the corners, y runs 0, 6, 3, 8: down, up and down again. The matching triangles
  // split the quad along v1 to v3.
  const Point v0{0, 0}, v1{10, 6}, v2{12, 3}, v3{4, 8};
  Flat({v0, v1, v2, v3});
  // The quad's picture must be copied before the refill, because the triangles are drawn into the
  // same frame.
  const std::vector<uint16_t> quad = rf.frame.Words();
  rf.frame.FillWords(kBackground);
  Flat({v0, v1, v3});
  Flat({v2, v1, v3});
  EXPECT_TRUE(testsupport::FramesEqual(rf.frame.Words(), quad, kPitch / 2));
  // And the quad drew something.
  EXPECT_NE(quad, Expected({}));
}

TEST_F(ScanTest, ClippedPolygonsStayInsideTheClipRectangle) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(8);
  std::uniform_int_distribution<int> coordinate(-40, 60);
  for (int round = 0; round < 3000; ++round) {
    rf.frame.FillWords(kBackground);
    // Both ends are inclusive, so the rectangle may reach the frame's far edges or be empty. When
    // l equals r or t equals b, the check below covers every word and nothing may be drawn.
    std::uniform_int_distribution<int> cx(0, kWidth), cy(0, kHeight);
    int l = cx(random), r = cx(random), t = cy(random), b = cy(random);
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    R().clip = {int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
    // Even rounds draw triangles, odd rounds quads.
    const int n = 3 + round % 2;
    PrimitiveRecordWriter w(kPrimGouraud, n);
    for (int k = 0; k < n; ++k)
      w.Vertex(k, int16_t(coordinate(random)), int16_t(coordinate(random))).Light(k, 200, 40 * k, 9);
    EXPECT_STATUS(Catch_Try([&] { w.Draw(R()); }), 0);
    const std::vector<uint16_t> words = rf.frame.Words();
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kPitch / 2; ++x) {
        // Padding columns start at 24 and r is at most 24, so they always count as outside. Pixels
        // inside the rectangle are not checked here.
        if (x < uint32_t(l) || x >= uint32_t(r) || y < uint32_t(t) || y >= uint32_t(b)) {
          ASSERT_EQ(words[y * (kPitch / 2) + x], kBackground) << "round " << round << " at " << x << "," << y;
        }
      }
  }
}

}  // namespace
