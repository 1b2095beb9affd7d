// The OpenGL device on llvmpipe, exactly: coverage by the top-left rule,
// CPU pixels surviving the trip to the device and back, colour keys, alpha,
// depth, retargets and three buffers; and a golden scene within a step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DDCallsFixture.h"
#include "TextureFixture.h"
#include "support/Frame.h"

namespace {

using platform::PixelFormat;
using platform::TLVertex;
using testsupport::DDCallsTest;
using testsupport::Graphics;
namespace rs = platform::rs;

constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF;

TLVertex V(float x, float y, float z = 0.5f, uint32_t colour = 0xFFFFFFFF, float u = 0, float v = 0,
           uint32_t specular = 0xFF000000) {
  return {x, y, z, 1.0f, colour, specular, u, v};
}

uint32_t CacheHandle(const uint8_t* graphic) {
  uint32_t handle;
  std::memcpy(&handle, graphic + 4 + 24, 4);
  return handle;
}

// An axis-aligned quad as one fan.
std::vector<TLVertex> Rect(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
  return {V(x0, y0, z, colour), V(x1, y0, z, colour), V(x1, y1, z, colour), V(x0, y1, z, colour)};
}

class GlDeviceTest : public DDCallsTest {
 protected:
  void SetUp() override {
    DDCallsTest::SetUp();
    platform::headless::SetVideoDrivers({Driver(PixelFormat::Rgb565)});
  }
  void TearDown() override {
    for (DDCallsDisplay* d : displays_) {
      if (d->link.next) DDCalls_CloseDisplay(d);
      delete d;
    }
    DDCallsTest::TearDown();
    EXPECT_EQ(DDCalls_Device, nullptr);
  }
  static platform::VideoDevice Driver(PixelFormat format) {
    platform::VideoDevice d = testsupport::Device3DDriver(true, platform::Device3DBackend::Gl);
    d.format = format;
    return d;
  }
  DDCallsDisplay* Open3D(uint16_t width, uint16_t height, uint8_t buffers = 2) {
    auto* d = new DDCallsDisplay{};
    displays_.push_back(d);
    DDCallsOpenRecord r = Record(width, height, 0, buffers);
    r.direct3D = 1;
    EXPECT_STATUS(Open(d, r), 0);
    return d;
  }
  static void Draw(const std::vector<TLVertex>& fan) {
    ASSERT_EQ(DDCalls_Device->DrawPrimitive(platform::kPrimitiveTriangleFan, platform::kVertexTypeTL, fan.data(),
                                            static_cast<uint32_t>(fan.size()), 0x1C),
              platform::kOk);
  }
  static void State(uint32_t state, uint32_t value) { ASSERT_EQ(DDCalls_Device->SetRenderState(state, value), 0u); }
  // The pixel as the CPU sees it under the display's lock.
  static uint16_t At(DDCallsDisplay* d, uint32_t x, uint32_t y) {
    DDCalls_Lock(d);
    uint16_t p;
    std::memcpy(&p, d->frameBuffer + y * d->pitch + x * 2, 2);
    return p;
  }
  // Clears colour and depth, opens a scene, depth on and written.
  static void Begin(DDCallsDisplay* d, uint16_t colour = 0) {
    DDCalls_Clear(d, colour);
    DDCalls_BeginScene(d);
    State(rs::ZEnable, 1);
    State(rs::ZWriteEnable, 1);
  }

  std::vector<DDCallsDisplay*> displays_;
};

TEST_F(GlDeviceTest, AFanCoversItsPixelsByTheTopLeftRule) {
  DDCallsDisplay* d = Open3D(32, 32);
  const auto square = Rect(10, 10, 20, 20, 0.5f, 0xFFFFFFFF);
  const std::vector<std::vector<TLVertex>> windings = {square, {square[3], square[2], square[1], square[0]}};
  for (const auto& fan : windings) {
    Begin(d);
    Draw(fan);
    for (uint32_t y = 0; y < 32; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        const bool inside = x >= 10 && x < 20 && y >= 10 && y < 20;
        ASSERT_EQ(At(d, x, y), inside ? kWhite : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(GlDeviceTest, CpuPixelsSurviveTheTripThroughTheDevice) {
  for (PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Rgb555}) {
    SCOPED_TRACE(format == PixelFormat::Rgb565 ? "5-6-5" : "5-5-5");
    platform::headless::SetVideoDrivers({Driver(format)});
    DDCallsDisplay* d = Open3D(256, 260);
    // Every 16-bit value once, written under the lock.
    DDCalls_Lock(d);
    for (uint32_t v = 0; v < 65536; ++v) {
      const uint16_t p = static_cast<uint16_t>(v);
      std::memcpy(d->frameBuffer + (v / 256) * d->pitch + (v % 256) * 2, &p, 2);
    }
    // A fan elsewhere uploads them; the next lock reads them back.
    DDCalls_BeginScene(d);
    State(rs::ZEnable, 0);
    Draw(Rect(0, 257, 256, 259, 0.5f, 0xFF00FF00));
    DDCalls_Lock(d);
    for (uint32_t v = 0; v < 65536; ++v) {
      uint16_t p;
      std::memcpy(&p, d->frameBuffer + (v / 256) * d->pitch + (v % 256) * 2, 2);
      ASSERT_EQ(p, v);
    }
    EXPECT_EQ(At(d, 5, 258), format == PixelFormat::Rgb565 ? kGreen : 0x03E0);
    DDCalls_CloseDisplay(d);
  }
}

TEST_F(GlDeviceTest, KeyAndAlphaZeroTexelsAndDepth) {
  DDCallsDisplay* d = Open3D(16, 8);
  Graphics g;
  // Texel 0 is the key, texel 1 red.
  const uint8_t* keyed = g.Add(
      2, 1, kTextureColourKey, [](uint32_t x, uint32_t) { return x; },
      [](uint32_t i) { return uint16_t(i == 1 ? kRed : 0); });
  struct Case {
    const char* what;
    uint32_t colourKeyEnable;
    uint16_t overKey;  // what a farther green fan leaves where the key texel was
  };
  // With the colour key on, key texels leave colour and depth; with it off
  // (MODULATEALPHA) they are transparent but write depth.
  for (const Case& c : {Case{"colour key", 1, kGreen}, Case{"alpha 0", 0, kBlue}}) {
    SCOPED_TRACE(c.what);
    Begin(d, kBlue);
    State(rs::ColourKeyEnable, c.colourKeyEnable);
    ASSERT_STATUS(DDCalls_UseTexture(keyed, 0), 0);
    const TextureCacheRecord* r = DDCalls_TextureRecord(CacheHandle(keyed));
    Draw({V(0, 0, 0.5f, 0xFFFFFFFF, r->uMin, r->vMin), V(4, 0, 0.5f, 0xFFFFFFFF, r->uMax, r->vMin),
          V(4, 2, 0.5f, 0xFFFFFFFF, r->uMax, r->vMax), V(0, 2, 0.5f, 0xFFFFFFFF, r->uMin, r->vMax)});
    EXPECT_EQ(At(d, 0, 0), kBlue);
    EXPECT_EQ(At(d, 3, 1), kRed);
    DDCalls_BeginScene(d);
    ASSERT_STATUS(DDCalls_ClearTexture(), 0);
    Draw(Rect(0, 0, 8, 2, 0.7f, 0xFF00FF00));
    EXPECT_EQ(At(d, 0, 0), c.overKey);
    EXPECT_EQ(At(d, 3, 1), kRed);  // nearer
    EXPECT_EQ(At(d, 6, 1), kGreen);
  }
}

TEST_F(GlDeviceTest, DepthComparesLessOrEqualAndClampsBelowZero) {
  DDCallsDisplay* d = Open3D(8, 8);
  Begin(d);
  Draw(Rect(0, 0, 8, 8, 0.5f, 0xFFFF0000));
  Draw(Rect(0, 0, 8, 8, 0.5f, 0xFF00FF00));  // equal: passes
  Draw(Rect(0, 0, 4, 8, 0.6f, 0xFF0000FF));  // farther: fails
  EXPECT_EQ(At(d, 1, 1), kGreen);
  DDCalls_BeginScene(d);
  Draw(Rect(4, 0, 8, 8, -0.5f, 0xFF0000FF));  // below 0 draws
  EXPECT_EQ(At(d, 5, 1), kBlue);
  EXPECT_EQ(At(d, 1, 1), kGreen);
}

TEST_F(GlDeviceTest, TwoDisplaysDrawnInTurnKeepPixelsAndDepth) {
  DDCallsDisplay* a = Open3D(8, 8);
  DDCallsDisplay* b = Open3D(8, 8);
  Begin(a);
  Draw(Rect(0, 0, 4, 8, 0.5f, 0xFFFF0000));
  Begin(b);
  Draw(Rect(0, 0, 8, 8, 0.5f, 0xFF00FF00));
  DDCalls_EndScene();
  DDCalls_BeginScene(a);
  State(rs::ZEnable, 1);
  Draw(Rect(0, 0, 8, 8, 0.7f, 0xFF0000FF));
  EXPECT_EQ(At(a, 1, 1), kRed);
  EXPECT_EQ(At(a, 6, 1), kBlue);
  EXPECT_EQ(At(b, 1, 1), kGreen);
  EXPECT_EQ(At(b, 6, 1), kGreen);
}

TEST_F(GlDeviceTest, ThreeBuffersClearTheNextBufferAndDepthTestEveryFrame) {
  DDCallsDisplay* d = Open3D(8, 8, 3);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    platform::Surface* drawn = d->backBuffer;
    Begin(d, kBlue);
    Draw(Rect(0, 0, 8, 8, 0.5f, frame % 2 ? 0xFFFF0000 : 0xFF00FF00));
    Draw(Rect(0, 0, 8, 8, 0.7f, 0xFFFFFFFF));  // behind: hidden
    DDCalls_Unlock(d);
    EXPECT_EQ(drawn->PixelAt(3, 3), frame % 2 ? kRed : kGreen);
    DDCalls_Present(d);
    EXPECT_NE(d->backBuffer, drawn);
  }
}

// One frame of every kind of fan the renderers draw, over a 2-D bar the CPU
// drew under the lock: gouraud, keyed from the cache, perspective beside
// affine, translucent, additive, fogged and hidden by depth.
TEST_F(GlDeviceTest, ASceneOfEveryKindMatchesItsGolden) {
  DDCallsDisplay* d = Open3D(320, 240);
  Graphics g;
  // A 16 x 16 checker of 4-texel cells; the keyed one has key holes.
  const auto checker = [](uint32_t x, uint32_t y) { return ((x / 4 + y / 4) & 1) + 1u; };
  const auto colours = [](uint32_t i) { return uint16_t(i == 1 ? 0xFFE0 : i == 2 ? 0x0010 : 0); };
  const uint8_t* plain = g.Add(16, 16, 0, checker, colours);
  const uint8_t* keyed = g.Add(
      16, 16, kTextureColourKey, [](uint32_t x, uint32_t y) { return ((x / 4 + y / 4) & 1) ? 1u : 0u; }, colours);

  DDCalls_Clear(d, 0x2104);
  DDCalls_Lock(d);
  for (uint32_t y = 90; y < 130; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      const uint16_t p = x % 40 < 20 ? 0xFC00 : 0x07FF;
      std::memcpy(d->frameBuffer + y * d->pitch + x * 2, &p, 2);
    }
  }
  DDCalls_BeginScene(d);
  State(rs::ZEnable, 1);
  State(rs::ZWriteEnable, 1);
  State(rs::FogEnable, 0);

  // Gouraud.
  Draw(
      {V(8, 8, 0.5f, 0xFFFF0000), V(98, 8, 0.5f, 0xFF00FF00), V(98, 78, 0.5f, 0xFF0000FF), V(8, 78, 0.5f, 0xFFFFFFFF)});
  const auto textured = [&](const uint8_t* graphic, std::vector<TLVertex> fan) {
    ASSERT_STATUS(DDCalls_UseTexture(graphic, 0), 0);
    const TextureCacheRecord* r = DDCalls_TextureRecord(CacheHandle(graphic));
    for (TLVertex& v : fan) {
      v.tu = r->uMin + v.tu * (r->uMax - r->uMin);
      v.tv = r->vMin + v.tv * (r->vMax - r->vMin);
    }
    Draw(fan);
  };
  // Keyed: the holes show the background.
  textured(keyed, {V(108, 8, 0.5f, 0xFFFFFFFF, 0, 0), V(178, 8, 0.5f, 0xFFFFFFFF, 1, 0),
                   V(178, 78, 0.5f, 0xFFFFFFFF, 1, 1), V(108, 78, 0.5f, 0xFFFFFFFF, 0, 1)});
  // The same receding quad with perspective and without.
  const auto receding = [](float left) {
    std::vector<TLVertex> fan{V(left + 15, 8, 0.5f, 0xFFFFFFFF, 0, 0), V(left + 45, 8, 0.5f, 0xFFFFFFFF, 1, 0),
                              V(left + 60, 78, 0.5f, 0xFFFFFFFF, 1, 1), V(left, 78, 0.5f, 0xFFFFFFFF, 0, 1)};
    fan[0].rhw = fan[1].rhw = 0.25f;
    return fan;
  };
  textured(plain, receding(188));
  State(rs::TexturePerspective, 0);
  textured(plain, receding(256));
  State(rs::TexturePerspective, 1);
  ASSERT_STATUS(DDCalls_ClearTexture(), 0);

  // Translucent and additive over the bar, writing no depth.
  State(rs::ZWriteEnable, 0);
  Draw(Rect(20, 84, 150, 150, 0.5f, 0x80FFFFFF));
  State(rs::SrcBlend, platform::kBlendOne);
  State(rs::DestBlend, platform::kBlendOne);
  Draw(Rect(170, 84, 300, 150, 0.5f, 0xFF404000));
  State(rs::SrcBlend, platform::kBlendSrcAlpha);
  State(rs::DestBlend, platform::kBlendInvSrcAlpha);
  State(rs::ZWriteEnable, 1);

  // Fog from none on the left to all on the right.
  State(rs::FogEnable, 1);
  State(rs::FogColour, 0xFF8080C0);
  Draw({V(8, 160, 0.5f, 0xFFFF8000, 0, 0, 0xFF000000), V(150, 160, 0.5f, 0xFFFF8000, 0, 0, 0x00000000),
        V(150, 232, 0.5f, 0xFFFF8000, 0, 0, 0x00000000), V(8, 232, 0.5f, 0xFFFF8000, 0, 0, 0xFF000000)});
  State(rs::FogEnable, 0);

  // The farther fan, drawn second, is hidden where the nearer one is.
  Draw(Rect(170, 160, 250, 220, 0.3f, 0xFF0000FF));
  Draw(Rect(200, 175, 300, 232, 0.6f, 0xFFFFFF00));
  DDCalls_Lock(d);
  EXPECT_TRUE(testsupport::MatchesGoldenWithin(*d->backBuffer, "device3d-scene"));
}

}  // namespace

// The renderer clips a fan to the frame inclusively: a vertex on the bottom
// or right edge lies half a pixel past the last row's or column's centres.
// The ground just before the eye has such vertices near it and others far
// off; the fan still draws whole, in its colour, and a texture on it
// recedes in perspective.
TEST_F(GlDeviceTest, AFanOnTheFrameEdgeDrawsWholeWhateverItsDepths) {
  DDCallsDisplay* d = Open3D(16, 16);
  Graphics g;
  // The page's left texel red, its right one green.
  const uint8_t* halves = g.Add(
      2, 1, 0, [](uint32_t x, uint32_t) { return x; }, [](uint32_t i) { return uint16_t(i ? kGreen : kRed); });
  constexpr float kNear = 1.0f / 64, kFar = 1.0f / 192;
  const auto at = [](float x, float y, float rhw, float u) {
    return TLVertex{x, y, 1.0f - 64 * rhw, rhw, 0xFFFFFFFF, 0xFF000000, u, 0};
  };
  struct Case {
    const char* what;
    std::vector<TLVertex> fan;
    bool textured;
  };
  // u runs from 0 on the near bottom edge to 1 on the far top one.
  const std::vector<TLVertex> ground = {at(0, 0, kFar, 1), at(16, 0, kFar, 1), at(16, 16, kNear, 0),
                                        at(0, 16, kNear, 0)};
  const Case cases[] = {
      {"the whole frame", ground, false},
      {"the whole frame, textured", ground, true},
      {"a triangle on the bottom edge, near at its foot",
       {at(8, 0, kFar, 0), at(8, 16, kNear, 0), at(0, 16, kNear, 0)},
       false},
      {"a triangle on the bottom edge, near at its top",
       {at(8, 0, kNear, 0), at(8, 16, kFar, 0), at(0, 16, kFar, 0)},
       false},
      {"a triangle on the right edge", {at(0, 8, kFar, 0), at(16, 0, kNear, 0), at(16, 16, kNear, 0)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(d, kBlue);
    State(rs::FogEnable, 0);
    std::vector<TLVertex> fan = c.fan;
    if (c.textured) {
      ASSERT_STATUS(DDCalls_UseTexture(halves, 0), 0);
      const TextureCacheRecord* r = DDCalls_TextureRecord(CacheHandle(halves));
      for (TLVertex& v : fan) {
        v.tu = r->uMin + v.tu * (r->uMax - r->uMin);
        v.tv = (r->vMin + r->vMax) / 2;
      }
    } else {
      ASSERT_STATUS(DDCalls_ClearTexture(), 0);
    }
    Draw(fan);
    // A pixel whose centre lies a pixel or more inside each edge of the
    // fan (which winds clockwise on the screen).
    const auto wellInside = [&](float x, float y) {
      for (size_t i = 0; i < fan.size(); ++i) {
        const TLVertex &a = fan[i], &b = fan[(i + 1) % fan.size()];
        const float ex = b.sx - a.sx, ey = b.sy - a.sy;
        if ((ex * (y - a.sy) - ey * (x - a.sx)) / std::hypot(ex, ey) < 1) return false;
      }
      return true;
    };
    int checked = 0;
    std::string wrong;
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        // Perspective puts u = 1/2 three quarters of the way up, at row 4;
        // affine would put it half way.
        if (!wellInside(float(x), float(y)) || (c.textured && y == 4)) continue;
        ++checked;
        const uint16_t want = !c.textured ? kWhite : y < 4 ? kGreen : kRed;
        if (At(d, x, y) != want) wrong += " " + std::to_string(x) + "," + std::to_string(y);
      }
    }
    EXPECT_GT(checked, 20);
    EXPECT_EQ(wrong, "");
  }
}
