// The display layer's 3D device on the recording backend: the calls of its
// set-up, scenes, retargets and clears, compared as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "DDCallsFixture.h"
#include "kit/Windows/DDCalls/Direct3D.h"

namespace {

using platform::FaultKind;
using platform::PixelFormat;
using testsupport::DDCallsTest;

// The log with known surfaces named ("#12 640x480" becomes "back"); other
// surfaces (texture pages) become "page".
std::vector<std::string> Named(const std::vector<std::string>& log,
                               const std::map<const platform::Surface*, std::string>& names) {
  // Keyed by "#" and the serial alone, because the size that follows it in the log is dropped with
  // the match.
  std::map<std::string, std::string> bySerial;
  for (const auto& [surface, name] : names) bySerial["#" + std::to_string(surface->Serial())] = name;
  const std::regex serial(R"(#[0-9]+ [0-9]+x[0-9]+)");
  std::vector<std::string> out;
  for (const std::string& line : log) {
    std::string text;
    auto begin = std::sregex_iterator(line.begin(), line.end(), serial);
    size_t at = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
      // Copies the text between the last match and this one, then puts the name in place of the
      // match. The tail after the final match is added once the loop ends, so a line without
      // surfaces passes through unchanged.
      text += line.substr(at, it->position() - at);
      const std::string id = it->str().substr(0, it->str().find(' '));
      text += bySerial.count(id) ? bySerial[id] : "page";
      at = it->position() + it->length();
    }
    out.push_back(text + line.substr(at));
  }
  return out;
}

std::vector<std::string> Without(std::vector<std::string> log, const std::string& prefix) {
  // rfind with a start position of 0 can match only at the beginning, which makes it a prefix
  // test. The log is taken by value, so the caller's copy keeps its lines.
  log.erase(std::remove_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }),
            log.end());
  return log;
}

std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool Has(const std::vector<std::string>& log, const std::string& prefix) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Owns the displays a test opens and checks at the end that the shared device state went with the
// last of them. The device, its pages and the display count are globals, so a leftover from one
// test would change the log of the next.
class Direct3DTest : public DDCallsTest {
 protected:
  void SetUp() override {
    DDCallsTest::SetUp();
    // The driver must be in place before a test opens a display. The log is emptied last, so that
    // it starts with the test's own calls.
    platform::headless::SetVideoDrivers({testsupport::Device3DDriver()});
    platform::ClearDevice3DLog();
  }
  void TearDown() override {
    for (DDCallsDisplay* d : displays_) {
      // A non-null link marks a display that is still open. One whose open failed, or that the
      // test closed itself, is only deleted. The closes come before the checks below, which expect
      // the last one to have released the device and the pages.
      if (d->link.next) DDCalls_CloseDisplay(d);
      delete d;
    }
    DDCallsTest::TearDown();
    EXPECT_EQ(Direct3DDisplayCount, 0);
    EXPECT_EQ(DDCalls_Device, nullptr);
    EXPECT_TRUE(DDCalls_TexturePages.empty());
    platform::ClearDevice3DLog();
  }

  // Opens a windowed 3D display; the status of the open.
  Status Open3D(DDCallsDisplay** out, uint16_t width = 640, uint16_t height = 480, uint8_t buffers = 2) {
    auto* d = new DDCallsDisplay{};
    // Recorded before the open, so that TearDown deletes the display even when the open fails.
    displays_.push_back(d);
    DDCallsOpenRecord r = Record(width, height, 0, buffers);
    r.direct3D = 1;
    *out = d;
    return Open(d, r);
  }

  std::vector<DDCallsDisplay*> displays_;
};

TEST_F(Direct3DTest, TheOpenMakesTheDeviceInTheDesignedOrder) {
  DDCallsDisplay* d = nullptr;
  ASSERT_STATUS(Open3D(&d), 0);
  ASSERT_EQ(d->hasZBuffer, 1);
  ASSERT_EQ(DDCalls_TexturePages.size(), 4u);
  const std::vector<std::string> log = Named(platform::TakeDevice3DLog(), {{d->backBuffer, "back"}});
  // The CreateDevice line gives the bare serial without "#" or size, which Named does not
  // recognise, so the number itself goes into the expected text.
  const std::string back = std::to_string(d->backBuffer->Serial());
  // The viewport line holds the structure's size, the origin, the width and height, the scales and
  // then the largest x and y, each being half the size divided by the scale: 640 / 2 / 256 = 1.25
  // and 480 / 2 / 256 = 0.9375.
  std::vector<std::string> expected = {
      "CreateDevice " + back + " -> 0x0",
      "GetCaps -> 0x0",
      "CreateViewport -> 0x0",
      "AddViewport -> 0x0",
      "SetViewport 44 0 0 640 480 256 256 1.25 0.9375 0 0 -> 0x0",
      "SetCurrentViewport -> 0x0",
      "GetAvailableVidMem 16777216 -> 0x0",
      "EnumTextureFormats -> 0x0",
  };
  // Four pages, each loaded once from its system copy, then their handles.
  for (int i = 0; i < 4; ++i) expected.push_back("Load page from page -> 0x0");
  for (int i = 0; i < 4; ++i) {
    expected.push_back("GetHandle texture page " + std::to_string(DDCalls_TexturePages[i]->handle) + " -> 0x0");
  }
  // The order matters beyond this test: the failure cases further down pick a state by its
  // position among the SetRenderState or SetLightState calls, 46 being the thirteenth render state
  // and 7 the fourteenth. Three values are the bits of floats: 0x3f800000 is 1, 0x447a0000 is 1000
  // and 0x41500000 is 13.
  const std::vector<std::string> states = {
      "SetRenderState 27 0x1 -> 0x0",
      "SetRenderState 19 0x5 -> 0x0",
      "SetRenderState 20 0x6 -> 0x0",
      "SetRenderState 21 0x4 -> 0x0",
      "SetRenderState 41 0x0 -> 0x0",
      "SetRenderState 17 0x1 -> 0x0",
      "SetRenderState 18 0x1 -> 0x0",
      "SetRenderState 4 0x1 -> 0x0",
      "SetRenderState 22 0x1 -> 0x0",
      "SetRenderState 28 0x1 -> 0x0",
      "SetRenderState 34 0xffff0000 -> 0x0",
      "SetLightState 4 0x3 -> 0x0",
      "SetLightState 5 0x3f800000 -> 0x0",
      "SetLightState 6 0x447a0000 -> 0x0",
      "SetRenderState 35 0x0 -> 0x0",
      "SetRenderState 46 0x41500000 -> 0x0",
      "SetRenderState 7 0x1 -> 0x0",
      "SetRenderState 14 0x1 -> 0x0",
      "SetRenderState 23 0x4 -> 0x0",
      "CreateMaterial -> 0x0",
      "SetMaterial 0 0 0 0 / 0 0 0 0 / 0 0 0 0 / 0 0 0 0 / 0 0 1 -> 0x0",
  };
  expected.insert(expected.end(), states.begin(), states.end());
  uint32_t material = 0;
  // The handle is known only at run time, so the live material is asked for it. The log was
  // already taken above, and the line this call adds is dropped by the clear before the close.
  DDCalls_Background->GetHandle(DDCalls_Device, &material);
  expected.push_back("GetHandle material " + std::to_string(material) + " -> 0x0");
  expected.push_back("SetBackground " + std::to_string(material) + " -> 0x0");
  EXPECT_EQ(log, expected);
  EXPECT_EQ(Direct3DDisplayCount, 1);
  // The pages are 1-5-5-5 textures in video memory.
  EXPECT_EQ(DDCalls_TextureFormat.format.masks.alpha, 0x8000u);
  EXPECT_TRUE(DDCalls_TexturePages[0]->videoSurface->Caps() & platform::kCapsVideoMemory);

  // The last close releases the pages, the viewport, the material and the
  // device.
  platform::ClearDevice3DLog();
  DDCalls_CloseDisplay(d);
  const auto closing = platform::TakeDevice3DLog();
  // Palette releases are left out of the comparison; what remains must come in this order, with
  // the viewport detached before its release and the device last.
  EXPECT_EQ(Without(closing, "Release palette"),
            (std::vector<std::string>{"Release material -> 0x0", "DeleteViewport -> 0x0", "Release viewport -> 0x0",
                                      "Release device -> 0x0"}));
  EXPECT_EQ(Direct3DDisplayCount, 0);
}

TEST_F(Direct3DTest, WithoutZBufferNoMaterialAndNoZStates) {
  // The number counts surface creations during the open, so a change in how many surfaces come
  // before the z-buffer moves the fault to another one. Losing the z-buffer does not fail the
  // open.
  platform::InjectFault(FaultKind::VideoSurfaceCreate, 3, platform::kFail);  // the z-buffer
  DDCallsDisplay* d = nullptr;
  ASSERT_STATUS(Open3D(&d), 0);
  platform::ClearFaults();
  EXPECT_EQ(d->hasZBuffer, 0);
  const auto log = platform::TakeDevice3DLog();
  EXPECT_FALSE(Has(log, "SetRenderState 7 "));
  EXPECT_FALSE(Has(log, "SetRenderState 14 "));
  EXPECT_FALSE(Has(log, "CreateMaterial"));
  EXPECT_EQ(DDCalls_Background, nullptr);
  // Clears are colour fills of the current surface; the z-buffer clear
  // does nothing.
  DDCalls_Clear(d, 0xF800);
  DDCalls_ClearZBuffer(d);
  // Neither clear reached the device. The fill wrote the 16-bit colour as it was given, hence the
  // exact 0xF800 below.
  EXPECT_TRUE(platform::TakeDevice3DLog().empty());
  EXPECT_EQ(d->backBuffer->PixelAt(5, 7), 0xF800u);
}

TEST_F(Direct3DTest, AFailingStateFailsTheOpenAndTheNextOpenStartsAnew) {
  struct Case {
    const char* what;
    FaultKind kind;
    uint32_t nth;
    StatusCode status;
    bool zWrite;  // the open goes on with ZWRITEENABLE set
  };
  // The number picks the call of its kind that fails, counted from the injection. For the
  // material, creation, SetMaterial, GetHandle and SetBackground make four, so 4 hits
  // SetBackground. ZENABLE is render state call 14, ZWRITEENABLE 15 and ZFUNC 16: a failure at 14
  // stops before the write state, while one at 16 comes after it.
  const Case cases[] = {
      {"the device", FaultKind::Device3DCreate, 1, kDDCallsFailed, false},
      {"caps", FaultKind::Device3DCaps, 1, kDDCallsFailed, false},
      {"viewport", FaultKind::Device3DViewport, 2, kDDCallsFailed, false},
      {"texture formats", FaultKind::Device3DTextureFormats, 1, kDDCallsFailed, false},
      {"a page's handle", FaultKind::Device3DTexture, 13, kDDCallsFailed, false},
      {"ALPHABLENDENABLE", FaultKind::Device3DRenderState, 1, kDDCallsFailed, false},
      {"MIPMAPLODBIAS", FaultKind::Device3DRenderState, 13, kDDCallsFailed, false},
      {"FOGEND", FaultKind::Device3DLightState, 3, kDDCallsFailed, false},
      {"SetBackground", FaultKind::Device3DMaterial, 4, kDDCallsFailed, false},
      // The z states only cut themselves short.
      {"ZENABLE", FaultKind::Device3DRenderState, 14, 0, false},
      {"ZFUNC", FaultKind::Device3DRenderState, 16, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ClearDevice3DLog();
    platform::InjectFault(c.kind, c.nth, platform::kFail);
    DDCallsDisplay* d = nullptr;
    EXPECT_STATUS(Open3D(&d), c.status);
    platform::ClearFaults();
    const auto log = platform::TakeDevice3DLog();
    if (c.status) {
      // A failed open must undo everything it had made, however far it got, or the next open would
      // take the leftovers for a working device.
      EXPECT_EQ(Direct3DDisplayCount, 0);
      EXPECT_EQ(DDCalls_Device, nullptr);
      EXPECT_EQ(DDCalls_Viewport, nullptr);
      EXPECT_EQ(DDCalls_Background, nullptr);
      EXPECT_TRUE(DDCalls_TexturePages.empty());
      EXPECT_EQ(OpenDisplayCount, 0);
    } else {
      EXPECT_EQ(Direct3DDisplayCount, 1);
      EXPECT_EQ(Has(log, "SetRenderState 14 0x1"), c.zWrite);
      // The background is set after the z states, so this line shows that the open went on past
      // the failed one.
      EXPECT_TRUE(Has(log, "SetBackground"));
      DDCalls_CloseDisplay(d);
    }
    // The next open makes the device anew.
    DDCallsDisplay* again = nullptr;
    ASSERT_STATUS(Open3D(&again), 0);
    // The log was emptied after the first open, so this CreateDevice can only come from the
    // second.
    EXPECT_TRUE(Has(platform::TakeDevice3DLog(), "CreateDevice"));
    DDCalls_CloseDisplay(again);
  }
}

TEST_F(Direct3DTest, DisplaysShareTheDeviceAndScenesRetargetIt) {
  DDCallsDisplay* a = nullptr;
  DDCallsDisplay* b = nullptr;
  ASSERT_STATUS(Open3D(&a), 0);
  ASSERT_STATUS(Open3D(&b, 320, 240), 0);
  EXPECT_EQ(Direct3DDisplayCount, 2);
  const auto opened = platform::TakeDevice3DLog();
  EXPECT_EQ(
      std::count_if(opened.begin(), opened.end(), [](const std::string& l) { return l.rfind("CreateDevice", 0) == 0; }),
      1);
  const std::map<const platform::Surface*, std::string> names{{a->backBuffer, "a"}, {b->backBuffer, "b"}};
  // Reads the handles when called, not when defined, so that the lines match the pages as they are
  // at each comparison.
  const auto handles = [] {
    std::vector<std::string> lines;
    for (TexturePage* p : DDCalls_TexturePages) {
      lines.push_back("GetHandle texture page " + std::to_string(p->handle) + " -> 0x0");
    }
    return lines;
  };
  // The lines of a scene whose display is not the current target: the old target is queried, the
  // new one set with a viewport of its size, the page handles fetched again and the current
  // texture reset to none before the scene begins. For 320 x 240 the viewport limits are 320 / 512
  // = 0.625 and 240 / 512 = 0.46875.
  const auto retarget = [&](const char* from, const char* to, const char* size) {
    std::vector<std::string> lines{std::string("GetRenderTarget ") + from + " -> 0x0",
                                   std::string("SetRenderTarget ") + to + " -> 0x0",
                                   std::string("SetViewport 44 0 0 ") + size + " 0 0 -> 0x0"};
    for (const std::string& h : handles()) lines.push_back(h);
    lines.push_back("SetRenderState 1 0x0 -> 0x0");
    lines.push_back("BeginScene -> 0x0");
    return lines;
  };
  // One scene from two begins; the second only unlocks.
  DDCalls_Lock(b);
  DDCalls_BeginScene(b);
  EXPECT_EQ(b->frameBuffer, nullptr);
  DDCalls_BeginScene(b);
  EXPECT_EQ(Named(platform::TakeDevice3DLog(), names), retarget("a", "b", "320 240 256 256 0.625 0.46875"));
  DDCalls_EndScene();
  DDCalls_BeginScene(a);
  EXPECT_EQ(Named(platform::TakeDevice3DLog(), names),
            Cat({"EndScene -> 0x0"}, retarget("b", "a", "640 480 256 256 1.25 0.9375")));
  // The same target again: no retarget.
  DDCalls_EndScene();
  DDCalls_BeginScene(a);
  EXPECT_EQ(Named(platform::TakeDevice3DLog(), names),
            (std::vector<std::string>{"EndScene -> 0x0", "GetRenderTarget a -> 0x0", "BeginScene -> 0x0"}));
  // A lock ends the scene.
  DDCalls_Lock(a);
  EXPECT_EQ(platform::TakeDevice3DLog(), std::vector<std::string>{"EndScene -> 0x0"});
  EXPECT_EQ(DDCalls_InScene, 0);
  // The device was made by this display's open, yet it must outlive the close while b still counts
  // as a user.
  DDCalls_CloseDisplay(a);
  EXPECT_EQ(Direct3DDisplayCount, 1);
  EXPECT_NE(DDCalls_Device, nullptr);
  DDCalls_CloseDisplay(b);
  EXPECT_EQ(Direct3DDisplayCount, 0);
}

TEST_F(Direct3DTest, SceneFailuresAreRaised) {
  DDCallsDisplay* d = nullptr;
  ASSERT_STATUS(Open3D(&d), 0);
  // The first scene call is the device's BeginScene. Its failure must leave DDCalls_InScene at 0,
  // or a later begin would take the scene as already open.
  platform::InjectFault(FaultKind::Device3DScene, 1, platform::kFail);
  EXPECT_STATUS(Catch_Try([d] { DDCalls_BeginScene(d); }), kDDCallsFailed);
  EXPECT_EQ(DDCalls_InScene, 0);
  // The device itself answers a nested begin with 0x887602F8, which the
  // layer counts as success; a draw outside a scene fails.
  platform::ClearDevice3DLog();
  EXPECT_EQ(DDCalls_Device->BeginScene(), platform::kOk);
  EXPECT_EQ(DDCalls_Device->BeginScene(), platform::kSceneInScene);
  // These calls go straight to the device, so the scene is ended by hand here; the draw below
  // needs the device to be outside one.
  EXPECT_EQ(DDCalls_Device->EndScene(), platform::kOk);
  const platform::TLVertex v[3]{};
  EXPECT_EQ(DDCalls_Device->DrawPrimitive(platform::kPrimitiveTriangleFan, platform::kVertexTypeTL, v, 3, 0x1C),
            platform::kSceneNotInScene);
  // The direct SetRenderTarget below uses up the first target call, so the second, and with it the
  // failure, falls inside DDCalls_BeginScene.
  platform::InjectFault(FaultKind::Device3DTarget, 2, platform::kFail);
  DDCalls_Device->SetRenderTarget(d->buffers[0].surface);  // so the scene retargets
  EXPECT_STATUS(Catch_Try([d] { DDCalls_BeginScene(d); }), kDDCallsFailed);
}

TEST_F(Direct3DTest, ClearsFillTheBackgroundAndTheZBuffer) {
  DDCallsDisplay* d = nullptr;
  ASSERT_STATUS(Open3D(&d, 640, 480, 3), 0);
  platform::ClearDevice3DLog();
  const std::map<const platform::Surface*, std::string> names{{d->buffers[1].surface, "1"},
                                                              {d->buffers[2].surface, "2"}};
  // 5-6-5: red 31 of 31, green 32 of 63 (its top five bits 16 of 31), blue 1.
  DDCalls_Clear(d, 0xF801 | (32u << 5));
  EXPECT_EQ(
      Named(platform::TakeDevice3DLog(), names),
      (std::vector<std::string>{"SetMaterial 1 0.516129017 0.0322580636 0 / 0 0 0 0 / 0 0 0 0 / 0 0 0 0 / 0 0 1 -> 0x0",
                                "GetRenderTarget 1 -> 0x0", "SetRenderState 7 0x0 -> 0x0",
                                "SetRenderState 14 0x1 -> 0x0", "Clear 3 0xff8408 -> 0x0"}));
  // Flag 2 alone clears the depth. No material is set, and the colour still in the line is the one
  // left by the clear before.
  DDCalls_ClearZBuffer(d);
  EXPECT_EQ(Named(platform::TakeDevice3DLog(), names),
            (std::vector<std::string>{"GetRenderTarget 1 -> 0x0", "SetRenderState 7 0x0 -> 0x0",
                                      "SetRenderState 14 0x1 -> 0x0", "Clear 2 0xff8408 -> 0x0"}));
  // After a present the clear goes to the next buffer drawn, which carries
  // the z-buffer too.
  DDCalls_Present(d);
  ASSERT_EQ(d->backBuffer, d->buffers[2].surface);
  EXPECT_EQ(d->buffers[2].zBuffer, d->buffers[1].zBuffer);
  platform::ClearDevice3DLog();
  DDCalls_ClearZBuffer(d);
  const auto log = Named(platform::TakeDevice3DLog(), names);
  // Stops the test before log[1] is read from a log that is too short. Only that line and the last
  // are compared, as the retarget puts viewport and handle lines between them.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "SetRenderTarget 2 -> 0x0");
  EXPECT_EQ(log.back(), "Clear 2 0xff8408 -> 0x0");
}

TEST_F(Direct3DTest, TheTextureFormatChoice) {
  using PF = PixelFormat;
  struct Case {
    const char* what;
    bool modulateAlpha;
    std::vector<PF> formats;
    uint32_t freeMemory;
    uint32_t bitCount, alpha, red;
  };
  // Zeros in the last three columns mean that nothing was chosen. With 2 MB free the 8-bit format
  // is passed over although it comes first; with 900 KB it wins even over an earlier format with
  // alpha.
  const Case cases[] = {
      {"1-5-5-5 first", true, {PF::Argb1555, PF::Argb4444, PF::Rgb565}, 16u << 20, 16, 0x8000, 0x7C00},
      {"1-5-5-5 over 4-4-4-4", true, {PF::Argb4444, PF::Argb1555}, 16u << 20, 16, 0x8000, 0x7C00},
      {"alpha wanted, none", true, {PF::Rgb565, PF::Rgb555}, 16u << 20, 0, 0, 0},
      {"no alpha: the first plain", false, {PF::Argb1555, PF::Rgb565, PF::Rgb555}, 16u << 20, 16, 0, 0xF800},
      {"900 KB: palettised", true, {PF::Argb1555, PF::Pal8}, 900u << 10, 8, 0, 0},
      {"2 MB: never palettised", true, {PF::Pal8, PF::Argb4444}, 2u << 20, 16, 0xF000, 0x0F00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DDCalls_HardwareDesc.triTextureBlendCaps = c.modulateAlpha ? 0x88 : 0x8;
    // Begins empty for each row, so a row without a usable format keeps its zeros.
    TextureFormatChoice choice{c.freeMemory, {}};
    for (PF f : c.formats) {
      platform::SurfaceDesc desc;
      platform::DescribePixelFormat(f, &desc);
      // Stands in for the device's enumeration, which ends as soon as the callback returns zero.
      if (!DDCalls_TextureFormatCallback(desc, &choice)) break;
    }
    EXPECT_EQ(choice.format.bitCount, c.bitCount);
    EXPECT_EQ(choice.format.masks.alpha, c.alpha);
    EXPECT_EQ(choice.format.masks.red, c.red);
  }
  // The description is global, so the altered caps are wiped before another test can read them.
  DDCalls_HardwareDesc = {};
}

TEST_F(Direct3DTest, ADeviceWithoutModulateAlphaKeysByColour) {
  // Replaces the driver from SetUp, which has to happen before the open reads the caps.
  platform::headless::SetVideoDrivers({testsupport::Device3DDriver(false)});
  DDCallsDisplay* d = nullptr;
  ASSERT_STATUS(Open3D(&d), 0);
  const auto log = platform::TakeDevice3DLog();
  // The ordinary device gets 0x4 and 0x0 for these two states. The space after each value keeps a
  // longer number with the same start from matching.
  EXPECT_TRUE(Has(log, "SetRenderState 21 0x2 "));
  EXPECT_TRUE(Has(log, "SetRenderState 41 0x1 "));
  EXPECT_EQ(DDCalls_TextureFormat.format.masks.alpha, 0u);
  EXPECT_EQ(DDCalls_TextureFormat.format.masks.red, 0xF800u);
  // A 5-6-5 page has no alpha bit to mark a transparent texel, so the video surface itself must
  // carry the colour key.
  EXPECT_TRUE(DDCalls_TexturePages[0]->videoSurface->HasColorKey());
}

}  // namespace
