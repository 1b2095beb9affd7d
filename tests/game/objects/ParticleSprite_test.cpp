// The sprite particles' drawing: the frame shown, the quad's half sizes and
// placement, the fogged and plain slots, the sort keys with and without a
// depth buffer, the ground mark under a bouncing kind and the light a frame
// adds to the ground. The commands are seen as they are queued, from a
// camera at the origin looking along +z (screen 320 x 240, scale 160).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "GraphicRecordWriter.h"
#include "game/base/DrawContext.h"
#include "game/base/Settings.h"
#include "game/effects/ParticleKinds.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/Catch.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"
#include "support/Frame.h"
#include "support/QueuedCommands.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

using Command = testsupport::QueuedCommand;
using testsupport::At;
std::vector<Command>& Queued = testsupport::QueuedCommands;

// The quad's corners as "(x,y,depth)" in record order.
std::string Corners(const Command& c) {
  std::string s;
  for (int k = 0; k < 4; ++k)
    s += "(" + std::to_string(At<int16_t>(c.record, 8 * k)) + "," + std::to_string(At<int16_t>(c.record, 8 * k + 2)) +
         "," + std::to_string(At<int32_t>(c.record, 8 * k + 4)) + ")";
  return s;
}

constexpr int16_t kGraphic = 200;
constexpr uint16_t kColour32 = 0x1234;

class SpriteTest : public objecttest::ObjectTest {
 protected:
  SpriteTest() : frame(320, 240, platform::PixelFormat::Rgb565) {
    PutFlatMap(0, -100);  // ground at 0, water far below
    PutGraphic(16, 8, kTexture16Bit);
    Table(ResourceTable::Colour).Put(32, {kColour32 & 0xFF, kColour32 >> 8, 0, 0});
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer({&frame.display, 16, 0, 0}); }), 0);
    renderer->SetTable(&testsupport::ZBufferAnswerTable());
    renderer->SetBufferSize(kGameDrawListBytes);
    testsupport::ZBufferAnswerOn = false;
    projection = DefaultProjectionOps;
    view.drawList = renderer;
    view.camera = {{0, 300, 0}, IdentityMatrix};
    view.projection = &projection;
    view.fogColour = 0x0777;
    ViewState& v = CurrentViewState;
    v.camera = view.camera;
    v.wrapShift = 16;
    v.projectionScaleX = v.projectionScaleY = 160;
    v.clipWidth = view.clipWidth = 320;
    v.clipHeight = view.clipHeight = 240;
    v.centreX = 160, v.centreY = 120;
    SetFog(4000, 10000);
    SpriteParticle_Tap = testsupport::CollectCommand;
    Queued.clear();
  }
  ~SpriteTest() override {
    SpriteParticle_Tap = nullptr;
    Graph2D_DeleteRenderer(renderer);
    Settings_Word(kSettingDynamicLighting) = 0;
  }
  void SetFog(int32_t start, int32_t end) {
    view.fogStart = start, view.fogEnd = end;
    View_SetFogRange(start, end);
  }
  // Graphic kGraphic: one texture entry of the size and flags (or, with
  // index 255, a record that names none for variant 0).
  void PutGraphic(uint16_t width, uint16_t height, uint16_t flags, uint8_t index = 0) {
    TextureEntry e{};
    e.flags = flags;
    e.width = width, e.height = height;
    Table(ResourceTable::Graphic)
        .Put(kGraphic, databuilder::GraphicRecordWriter().Variants(index, 255).Entry(e).Bytes());
  }
  // A sprite straight ahead of the camera at depth d, at the camera's
  // height, drawn by the pool as this frame's particles are.
  SpriteParticle* Draw(const SpriteTemplate& t, uint32_t size, int32_t d, uint32_t shadow = 0, uint16_t life = 100) {
    world->particles.Clear();
    Queued.clear();
    void* at = ParticlePool_Alloc(sizeof(SpriteParticle), 1);
    auto* p = new (at) SpriteParticle(1, {0, 300, static_cast<int16_t>(d)}, nullptr, NoObjectHandle,
                                      kParticlePersistent, &t, size, shadow);
    p->life = life;
    renderer->Reset();
    world->particles.Draw(view, 1);
    return p;
  }

  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
  ProjectionOps projection{};
  RenderView view{};
};

SpriteFrame Frame(int16_t graphic, int16_t scale = 256) { return SpriteFrame{graphic, 0, 0, 0, 0, 0, scale}; }
SpriteTemplate Template(const SpriteFrame* frames, uint16_t count, uint16_t rate, uint16_t flags,
                        int16_t depthOffset = 0) {
  return SpriteTemplate{frames + count - 1, count, rate, depthOffset, 16, 1024, flags};
}

// Frames are counted back from the last: ((rate x life) >> 14) mod count,
// the product taken unsigned (65535 x 65535 fits no signed 32 bits).
TEST_F(SpriteTest, TheFrameShownIsCountedBackFromTheLast) {
  struct Case {
    uint16_t count, rate, life;
    int16_t shown;  // graphic id 100 + its place in the array
  };
  std::vector<SpriteFrame> frames;
  for (int16_t i = 0; i < 11; ++i) frames.push_back(Frame(static_cast<int16_t>(100 + i)));
  for (const Case& c : {
           Case{4, 0, 5000, 103},       // no rate: the last frame
           Case{4, 16384, 1, 102},      // one step back
           Case{4, 16384, 5, 102},      // 5 mod 4
           Case{10, 256, 479, 102},     // (256 x 479) >> 14 = 7: 9 - 7
           Case{11, 400, 1279, 101},    // 31 mod 11 = 9: 10 - 9
           Case{7, 65535, 65535, 106},  // 262136 mod 7 = 0
           Case{1, 999, 777, 100},
       }) {
    const SpriteTemplate t = Template(frames.data(), c.count, c.rate, 0);
    SpriteParticle p(1, {0, 0, 0}, nullptr, NoObjectHandle, 0, &t, 192);
    p.life = c.life;
    EXPECT_EQ(p.CurrentFrame().graphic, c.shown) << c.count << " " << c.rate << " " << c.life;
  }
}

// Half sizes ((graphic size x frame scale x size) >> 8) x 160 / (depth << 9),
// at least 1 with flag 0x1; the sprite stands on its point unless centred
// (0x4), 0x2 and 0x10 mirror it, its corners lie at depth + offset.
TEST_F(SpriteTest, TheQuadsHalfSizesAndPlacementFollowTheDepth) {
  struct Case {
    const char* what;
    uint16_t width, height;
    int16_t scale;
    uint32_t size;
    int32_t depth;
    uint16_t flags;
    int16_t depthOffset;
    const char* corners;  // empty: nothing drawn
  };
  for (const Case& c : {
           // (16 x 256 x 512) >> 8 = 8192 x 160 / 131072 = 10, and 5.
           Case{"centred", 16, 8, 256, 512, 256, kSpriteCentred, 0,
                "(150,115,256)(170,115,256)(170,125,256)(150,125,256)"},
           Case{"standing", 16, 8, 256, 512, 256, 0, 0, "(150,110,256)(170,110,256)(170,120,256)(150,120,256)"},
           Case{"offset", 16, 8, 256, 512, 256, kSpriteCentred, -40,
                "(150,115,216)(170,115,216)(170,125,216)(150,125,216)"},
           // (3 x 100 x 300) >> 8 = 351: 56160 / 51200 = 1; height 0.
           Case{"small", 3, 1, 100, 300, 100, kSpriteCentred | kSpriteAtLeastOnePixel, 0,
                "(159,119,100)(161,119,100)(161,121,100)(159,121,100)"},
           Case{"far, one pixel", 16, 8, 256, 512, 8192, kSpriteCentred | kSpriteAtLeastOnePixel, 0,
                "(159,119,8192)(161,119,8192)(161,121,8192)(159,121,8192)"},
           Case{"far, none", 16, 8, 256, 512, 8192, kSpriteCentred, 0, ""},
           Case{"mirrored across", 16, 8, 256, 512, 256, kSpriteCentred | kSpriteMirrorX, 0,
                "(170,115,256)(150,115,256)(150,125,256)(170,125,256)"},
           Case{"mirrored up", 16, 8, 256, 512, 256, kSpriteCentred | kSpriteMirrorY, 0,
                "(150,125,256)(170,125,256)(170,115,256)(150,115,256)"},
       }) {
    PutGraphic(c.width, c.height, kTexture16Bit);
    const SpriteFrame f[] = {Frame(kGraphic, c.scale)};
    const SpriteTemplate t = Template(f, 1, 0, c.flags, c.depthOffset);
    Draw(t, c.size, c.depth);
    if (!*c.corners) {
      EXPECT_TRUE(Queued.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(Queued.size(), 1u) << c.what;
    EXPECT_EQ(Corners(Queued[0]), c.corners) << c.what;
    EXPECT_EQ(At<const uint8_t*>(Queued[0].record, 40), Game_GetGraphic(kGraphic)) << c.what;
  }
}

// The plain quad (slot 39) before the fog start, the fogged one (40, the
// view's fog colour and the point's fog) from it on. The key is the depth
// plus the offset; with the Z buffer on, a graphic without a texture or
// whose entry has any of the flags 0x39 keeps it ordered by depth,
// (k >> 1) + 0xC0000000, and any other groups by its texture.
TEST_F(SpriteTest, TheSlotFollowsTheFogAndTheKeyTheTexture) {
  const SpriteFrame f[] = {Frame(kGraphic)};
  const SpriteTemplate t = Template(f, 1, 0, kSpriteCentred | kSpriteAtLeastOnePixel, 10);
  SetFog(1000, 3000);
  for (const auto& [depth, slot, fog] : {std::tuple{999, kSlotFirstQuad + kPrimTex, 0},
                                         {1000, kSlotFirstQuad + kPrimTexFog, 0},
                                         {2000, kSlotFirstQuad + kPrimTexFog, 127}}) {
    Draw(t, 512, depth);
    ASSERT_EQ(Queued.size(), 1u) << depth;
    EXPECT_EQ(Queued[0].slot, slot) << depth;
    EXPECT_EQ(Queued[0].key, depth + 10) << depth;
    if (slot == kSlotFirstQuad + kPrimTexFog) {
      const PrimitiveLayout l = Primitive_Layout(kPrimTexFog, 4);
      EXPECT_EQ(At<uint32_t>(Queued[0].record, l.fogColour), 0x0777u) << depth;
      for (int k = 0; k < 4; ++k) EXPECT_EQ(Queued[0].record[l.fogAmounts + k], fog) << depth;
    }
  }
  SetFog(4000, 10000);
  testsupport::ZBufferAnswerOn = true;
  const int32_t depthKey = static_cast<int32_t>((uint32_t(500 + 10) >> 1) + 0xC0000000u);
  const int32_t textureKey = Texture_SortKey(Texture_StableId(kGraphic, 0));
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t index;
    int32_t key;
  };
  for (const Case& c :
       {Case{"opaque", kTexture16Bit, 0, textureKey}, Case{"palettised", kTexturePaletteOffset, 0, textureKey},
        Case{"keyed", kTextureColourKey, 0, depthKey}, Case{"translucent", kTextureTranslucent, 0, depthKey},
        Case{"additive", kTextureAdditive, 0, depthKey}, Case{"subtractive", kTextureSubtractive, 0, depthKey},
        Case{"no texture", kTexture16Bit, kNoTexture, depthKey}}) {
    PutGraphic(16, 8, c.flags, c.index);
    Draw(t, 512, 500);
    ASSERT_EQ(Queued.size(), 1u) << c.what;
    EXPECT_EQ(Queued[0].key, c.key) << c.what;
  }
}

// Under a sprite of flag 0x8 with a shadow, a line on the ground: s =
// max((half width x shadow x 2) / size, 1), its ends s x depth / 512 either
// side along the camera's right, one pixel high, Colour 32 halved over the
// ground, keyed one behind the sprite; the flat quad (33) before the fog,
// the fogged one (34) from it.
TEST_F(SpriteTest, AShadowedSpriteDrawsItsGroundMarkBelowIt) {
  const SpriteFrame f[] = {Frame(kGraphic)};
  const SpriteTemplate marked = Template(f, 1, 0, kSpriteCentred | kSpriteGroundMark, 4);
  const SpriteTemplate unmarked = Template(f, 1, 0, kSpriteCentred);
  struct Case {
    const char* what;
    uint16_t width;
    uint32_t size, shadow;
    const SpriteTemplate* t;
    int32_t halfLength;  // on screen: 160 x (s x 512 / 512) / 512, rounded
  };
  for (const Case& c : {
           // Half width (64 x 256 x 512 >> 8) x 160 / 262144 = 20: s = 20 x 512 / 512 = 20, 6.25 on screen.
           Case{"shadowed", 64, 512, 256, &marked, 6},
           // Half width 2 at size 4096: s = 1024 / 4096 = 0, at least 1.
           Case{"small", 1, 4096, 256, &marked, 0},
           Case{"no shadow", 64, 512, 0, &marked, -1},
           Case{"not marked", 64, 512, 256, &unmarked, -1},
       }) {
    PutGraphic(c.width, 8, kTexture16Bit);
    Draw(*c.t, c.size, 512, c.shadow);
    if (c.halfLength < 0) {
      EXPECT_EQ(Queued.size(), 1u) << c.what;
      continue;
    }
    ASSERT_EQ(Queued.size(), 2u) << c.what;
    const Command& mark = Queued[1];
    EXPECT_EQ(mark.slot, kSlotFirstQuad + kPrimFlat) << c.what;
    EXPECT_EQ(mark.key, 512 + 4 + 1) << c.what;
    // The ground 300 below the eye at depth 512: 120 + 160 x 300 / 512.
    const int16_t y = 120 + 94;
    const int16_t left = static_cast<int16_t>(160 - c.halfLength), right = static_cast<int16_t>(160 + c.halfLength);
    EXPECT_EQ(Corners(mark), "(" + std::to_string(left) + "," + std::to_string(y) + ",516)(" + std::to_string(right) +
                                 "," + std::to_string(y) + ",516)(" + std::to_string(right) + "," +
                                 std::to_string(y + 1) + ",516)(" + std::to_string(left) + "," + std::to_string(y + 1) +
                                 ",516)")
        << c.what;
    const PrimitiveLayout l = Primitive_Layout(kPrimFlat, 4);
    EXPECT_EQ(At<uint32_t>(mark.record, l.flags), kPrimitiveTranslucent) << c.what;
    EXPECT_EQ(At<uint32_t>(mark.record, l.colour) & 0xFFFF, kColour32) << c.what;
  }
  SetFog(400, 3000);
  PutGraphic(64, 8, kTexture16Bit);
  Draw(marked, 512, 512, 256);
  ASSERT_EQ(Queued.size(), 2u);
  EXPECT_EQ(Queued[1].slot, kSlotFirstQuad + kPrimFlatFog);
  EXPECT_EQ(At<uint32_t>(Queued[1].record, Primitive_Layout(kPrimFlatFog, 4).fogColour), 0x0777u);
}

// A frame's light on the ground under it: radius r > 0 gives r x 256 /
// max(height above the ground, 256); r < 0 gives -r x 256, scaled by life
// / 1024 in the last 1024 of life. The grid holds what the same light put
// straight in would: a strength under 256 adds nothing.
TEST_F(SpriteTest, AFramesLightFallsOffWithHeightOrFadesAtTheEnd) {
  Settings_Word(kSettingDynamicLighting) = 1;
  const SpriteFrame f[] = {Frame(kGraphic)};
  const SpriteTemplate t = Template(f, 1, 0, 0);
  const uint8_t colour[3] = {100, 50, 20};
  const uint32_t packed = 100 | 50 << 8 | 20 << 16;
  struct Case {
    int32_t radius;
    int16_t height;
    uint16_t life;
    uint16_t flags;
    int32_t strength;  // 0: nothing
  };
  for (const Case& c : {
           Case{700, 256, 5000, 0, 700},
           Case{700, 100, 5000, 0, 700},  // below 256 counts as 256
           Case{700, 512, 5000, 0, 350},
           Case{700, 1400, 5000, 0, 0},  // 128
           Case{-3, 900, 2000, 0, 768},
           Case{-3, 900, 512, 0, 384},
           Case{-3, 900, 200, 0, 0},  // 150
           Case{700, 256, 5000, kParticleDead, 0},
       }) {
    SpriteParticle p(1, {1000, c.height, 1000}, nullptr, NoObjectHandle, c.flags, &t, 192);
    p.life = c.life;
    DynamicLight_Clear();
    DynamicLight_SetOrigin(1000, 1000);
    const DynamicLightGridState dark = DynamicLightGrid;
    if (c.strength) DynamicLight_Add(1000, 1000, c.strength, packed);
    const DynamicLightGridState expected = DynamicLightGrid;
    EXPECT_EQ(std::memcmp(&expected, &dark, sizeof dark) != 0, c.strength != 0);
    DynamicLight_Clear();
    DynamicLight_SetOrigin(1000, 1000);
    Particle_AddLight(c.radius, colour, p);
    EXPECT_EQ(std::memcmp(&expected, &DynamicLightGrid, sizeof expected), 0)
        << c.radius << " " << c.height << " " << c.life;
  }
}

}  // namespace
