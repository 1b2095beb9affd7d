/*
 * Checks the renderer's state and dispatch: its starting fields, the masks and colour conversions
 * of both pixel formats, the fog ramp, creation and destruction, and the calls that go through its
 * table of slots. Tests typically build a RendererFrame, call a method and read back fields or the
 * globals BlendMasks and FogRamp. Those globals are shared between renderers and set up again when
 * one is created, so they describe the newest renderer. The last two tests follow queued commands,
 * which take the order Reset, Add, filling in the returned arguments, then Flush.
 */
#include "kit/Windows/Graph2D/Renderer.h"

#include <gtest/gtest.h>

#include <vector>

#include "kit/core/Catch.h"
#include "platform/Fault.h"
#include "support/TestSupport.h"
#include "tests/kit/Windows/Graph2D/RendererFrame.h"

namespace {

using platform::PixelFormat;

// The clip starts as the whole display. zEnable and zWrite read 1 even though there is no Z
// buffer, so callers must ask HasZBuffer or IsZBufferEnabled instead of reading those fields.
TEST(Renderer, FreshRendererFields) {
  RendererFrame rf(40, 30, PixelFormat::Rgb565);
  Renderer& r = *rf.renderer;
  EXPECT_EQ(r.depthScale, 64);
  EXPECT_EQ(r.zEnable, 1u);
  EXPECT_EQ(r.zWrite, 1u);
  EXPECT_EQ(r.environmentTexture.graphic, nullptr);
  EXPECT_EQ(r.display, &rf.frame.display);
  EXPECT_FALSE(r.HasZBuffer());
  EXPECT_FALSE(r.IsZBufferEnabled());
  int16_t clip[4];
  r.GetClipRect(clip);
  EXPECT_EQ(std::vector<int16_t>(clip, clip + 4), (std::vector<int16_t>{0, 0, 40, 30}));
}

// The carry mask has the bit just above each channel: bits 16, 11 and 5 in 5-6-5, and 15, 10 and 5
// in 5-5-5. Its complement is kept to 16 bits, so 0x10820 gives 0xF7DF. The blend masks cover the
// top four bits of each channel, 0xF000, 0x780 and 0x1E in 5-6-5, which combine to 0xF79E; the
// last value is the combined carry mask shifted right by 4.
struct FormatCase {
  PixelFormat format;
  uint32_t carryMask, carryComplement;
  BlendMaskSet blend;
};
const FormatCase kFormats[] = {
    {PixelFormat::Rgb565, 0x10820, 0xF7DF, {0x10000, 0xF000, 0x800, 0x780, 0x20, 0x1E, 0xF79E, 0x10820, 0x1082}},
    {PixelFormat::Rgb555, 0x8420, 0x7BDF, {0x8000, 0x7800, 0x400, 0x3C0, 0x20, 0x1E, 0x7BDE, 0x8420, 0x842}},
};

TEST(Renderer, CarryMasksAndBlendMasks) {
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(FormatName(c.format));
    RendererFrame rf(8, 8, c.format);
    EXPECT_EQ(rf.renderer->carryMask, c.carryMask);
    EXPECT_EQ(rf.renderer->carryComplement, c.carryComplement);
    // Reads both sets as a run of nine 32-bit words starting at redCarry, so the count and the
    // rows of kFormats must follow the field order of BlendMaskSet.
    const uint32_t* want = &c.blend.redCarry;
    const uint32_t* got = &BlendMasks.redCarry;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << "blend mask " << i;
  }
}

TEST(Renderer, NativeColours) {
  struct Case {
    uint8_t r, g, b;
    uint32_t rgb565, rgb555;
  };
  // Each channel keeps its top five bits, green too, so 5-6-5 white is 0xFFDF and 7 becomes 0. For
  // {8, 16, 24} the channels are 1, 2 and 3: in 5-6-5 that is 0x0800 + 0x0080 + 0x0003 = 0x0883.
  const Case cases[] = {
      {255, 255, 255, 0xFFDF, 0x7FFF}, {0, 0, 0, 0, 0}, {255, 0, 0, 0xF800, 0x7C00}, {0, 255, 0, 0x07C0, 0x03E0},
      {0, 0, 255, 0x1F, 0x1F},         {7, 7, 7, 0, 0}, {8, 16, 24, 0x0883, 0x0443},
  };
  // Both renderers are alive at once, which shows that the conversion follows each renderer's own
  // format and not the newest one's.
  RendererFrame a(4, 4, PixelFormat::Rgb565), b(4, 4, PixelFormat::Rgb555);
  for (const Case& c : cases) {
    EXPECT_EQ(a.renderer->NativeColour(c.r, c.g, c.b), c.rgb565) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(b.renderer->NativeColour(c.r, c.g, c.b), c.rgb555) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(Renderer, LightLevels) {
  struct Case {
    uint8_t r, g, b;
    int32_t level;
  };
  // The grey rows fit v x 7 / 32, rounded to nearest and capped at 31: 140 gives 30.6 and so 31,
  // 139 gives 30.4 and so 30. Green weighs the most and blue the least.
  const Case cases[] = {
      {255, 255, 255, 31}, {0, 0, 0, 0},        {128, 128, 128, 28}, {48, 48, 48, 10},  // 10.5 goes to the even 10
      {16, 16, 16, 4},                                                                  // 3.5 goes to the even 4
      {140, 140, 140, 31}, {139, 139, 139, 30}, {255, 0, 0, 17},     {0, 255, 0, 31},  {0, 0, 255, 6},
  };
  RendererFrame rf(4, 4, PixelFormat::Rgb565);
  for (const Case& c : cases) {
    EXPECT_EQ(Renderer_LightLevel(c.r, c.g, c.b), c.level) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    LightColour light;
    rf.renderer->LightFromRgb(&light, c.r, c.g, c.b);
    EXPECT_EQ(light.level, uint32_t(c.level));
    EXPECT_EQ(light.colour, rf.renderer->NativeColour(c.r, c.g, c.b));
  }
}

TEST(Renderer, FogRamp) {
  struct Case {
    PixelFormat format;
    uint32_t colour;
    // The ramp has a guard entry at each end, so an index one step out of range still reads a
    // sensible colour: entry -1 repeats entry 0, and 16 repeats 15. Here they are stored from 0,
    // hence the k + 1 below.
    uint32_t entries[18];  // -1 to 16
  };
  // White: each channel 0xF8, so entry k is ((0xF8 k / 15) AND 0xF0) in every
  // channel: 0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0,
  // 0xB0, 0xC0, 0xD0, 0xE0, 0xF0.
  const Case cases[] = {
      {PixelFormat::Rgb565,
       0xFFDF,
       {0, 0, 0x1082, 0x2104, 0x3186, 0x4208, 0x528A, 0x630C, 0x738E, 0x8410, 0x9492, 0xA514, 0xB596, 0xC618, 0xD69A,
        0xE71C, 0xF79E, 0xF79E}},
      {PixelFormat::Rgb555,
       0x7FFF,
       {0, 0, 0x0842, 0x1084, 0x18C6, 0x2108, 0x294A, 0x318C, 0x39CE, 0x4210, 0x4A52, 0x5294, 0x5AD6, 0x6318, 0x6B5A,
        0x739C, 0x7BDE, 0x7BDE}},
      // Red alone, 0xF8 in red: only the red field moves.
      {PixelFormat::Rgb565,
       0xF800,
       {0, 0, 0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000, 0x8000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000,
        0xE000, 0xF000, 0xF000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatName(c.format));
    RendererFrame rf(4, 4, c.format);
    for (int k = -1; k <= 16; ++k) EXPECT_EQ(FogRamp[k], 0u) << "fresh entry " << k;
    rf.renderer->SetFogColour(c.colour);
    for (int k = -1; k <= 16; ++k) EXPECT_EQ(FogRamp[k], c.entries[k + 1]) << "entry " << k;
  }
}

TEST(Renderer, FogRampBuiltOnceAndResetByANewRenderer) {
  {
    RendererFrame rf(4, 4, PixelFormat::Rgb565);
    rf.renderer->SetFogColour(0xFFDF);
    // Plants a value that no rebuild would produce, so its survival shows that the second call
    // left the ramp alone.
    FogRamp[3] = 0x1234;
    rf.renderer->SetFogColour(0xFFDF);  // same colour: not rebuilt
    EXPECT_EQ(FogRamp[3], 0x1234u);
    rf.renderer->SetFogColour(0);  // another colour: rebuilt, all zero
    EXPECT_EQ(FogRamp[3], 0u);
    rf.renderer->SetFogColour(0xFFDF);
  }
  RendererFrame rf(4, 4, PixelFormat::Rgb555);
  for (int k = -1; k <= 16; ++k) EXPECT_EQ(FogRamp[k], 0u);
  // The same number on the new display builds the new format's ramp.
  rf.renderer->SetFogColour(0xFFDF);
  EXPECT_EQ(FogRamp[15], 0x7BDEu);
}

TEST(Renderer, DepthScaleAndZMode) {
  RendererFrame rf(4, 4, PixelFormat::Rgb565);
  const DepthScaleRecord record{1, 200};
  rf.renderer->SetDepthScale(&record);
  EXPECT_EQ(rf.renderer->depthScale, 200);
  // A null record is accepted and leaves the scale as it was.
  rf.renderer->SetDepthScale(nullptr);
  EXPECT_EQ(rf.renderer->depthScale, 200);
  // On this software renderer the call has no effect on either field.
  rf.renderer->SetZMode(0, 0);
  EXPECT_EQ(rf.renderer->zEnable, 1u);
  EXPECT_EQ(rf.renderer->zWrite, 1u);
}

TEST(Renderer, FactoryRefusals) {
  testsupport::TestFrame frame(8, 8, PixelFormat::Rgb565);
  struct Case {
    uint32_t depth, kind;
  };
  // Kind 1, the 3D-hardware renderer, takes any depth (D3DRenderer_test).
  for (const Case& c : {Case{8, 0}, Case{15, 0}, Case{24, 0}, Case{32, 0}, Case{16, 2}, Case{16, 99}}) {
    Renderer* r = nullptr;
    EXPECT_STATUS(Catch_Try([&] {
                    // The refusal is thrown before the assignment, so r must still be null
                    // afterwards.
                    r = Graph2D_CreateRenderer({&frame.display, c.depth, c.kind, 0});
                  }),
                  kRendererBadKind)
        << "depth " << c.depth << " kind " << c.kind;
    EXPECT_EQ(r, nullptr);
  }
}

TEST(Renderer, AllocationFailuresThrowOutOfMemory) {
  testsupport::TestFrame frame(8, 8, PixelFormat::Rgb565);
  for (uint32_t nth : {1u, 2u}) {  // the object, then its draw-list buffer
    platform::InjectFault(platform::FaultKind::MemoryAlloc, nth, platform::kFail);
    Renderer* r = nullptr;
    EXPECT_STATUS(Catch_Try([&] { r = Graph2D_CreateRenderer({&frame.display, 16, 0, 0}); }), 0x100) << nth;
    EXPECT_EQ(r, nullptr);
    // Clears the fault before the next round, which counts its allocations anew.
    platform::ClearFaults();
  }
}

TEST(Renderer, DeleteWithAndWithoutFreeing) {
  testsupport::TestFrame frame(8, 8, PixelFormat::Rgb565);
  Graph2D_DeleteRenderer(nullptr);
  // Without flag bit 0 the object is destroyed (its buffer freed) but its
  // memory stays the caller's.
  alignas(Renderer) unsigned char storage[sizeof(Renderer)];
  Renderer* r = nullptr;
  ASSERT_STATUS(Catch_Try([&] { r = new (storage) Renderer({&frame.display, 16, 0, 0}); }), 0);
  // The object lives in the local array, so freeing its memory here would hand a stack address to
  // the allocator.
  r->Delete(0);
  Renderer* heap = nullptr;
  ASSERT_STATUS(Catch_Try([&] { heap = Graph2D_CreateRenderer({&frame.display, 16, 0, 0}); }), 0);
  Graph2D_DeleteRenderer(heap);  // frees; the leak checker sees the rest
}

// Slot functions are plain function pointers and cannot capture anything, so they record through
// this global. The line recorder adds 1000 to tell its entries from those of FillSpan.
std::vector<int> SlotCalls;
void RecordSlot6(Renderer&, void* arguments) { SlotCalls.push_back(static_cast<FillSpanArguments*>(arguments)->x); }
void RecordSlot12(Renderer&, void* arguments) {
  SlotCalls.push_back(1000 + static_cast<LineRecord*>(arguments)->vertex[0].x);
}

TEST(Renderer, SlotsGoThroughASwappableTable) {
  RendererFrame rf(8, 8, PixelFormat::Rgb565);
  // Works on a copy, so the shared software table is never altered.
  RendererTable table = SoftwareRendererTable;
  table.slots[kSlotFillSpan] = RecordSlot6;
  table.slots[kSlotDrawLine] = RecordSlot12;
  rf.renderer->SetTable(&table);
  SlotCalls.clear();
  rf.renderer->FillSpan(3, 0, 1, 0);
  ASSERT_STATUS(Catch_Try([&] {
                  rf.renderer->Reset();
                  auto* line =
                      static_cast<LineRecord*>(rf.renderer->Add(1, Renderer::SlotOperation(kSlotDrawLine), 0, 0, 0, 2));
                  *line = LineRecord{{{5, 0, 0}, {6, 0, 0}}, 0, 0, 0, {0, 0}};
                  rf.renderer->Flush();
                }),
                0);
  // FillSpan reaches its slot at once and records 3. The queued line reaches its slot on Flush and
  // records 1000 + 5.
  EXPECT_EQ(SlotCalls, (std::vector<int>{3, 1005}));
  // The local table is destroyed before rf, so the renderer must stop using it before rf deletes
  // the renderer.
  rf.renderer->SetTable(&SoftwareRendererTable);
}

TEST(Renderer, QueuedCommandsDrawInKeyOrder) {
  // Two spans over the same pixels: the higher key runs first, so the lower
  // key's colour is what stays.
  RendererFrame rf(8, 2, PixelFormat::Rgb565);
  // Flush runs FillSpan, which needs a frame buffer address and does not lock for one.
  rf.Lock();
  ASSERT_STATUS(Catch_Try([&] {
                  rf.renderer->SetBufferSize(kGameDrawListBytes);
                  rf.renderer->Reset();
                  *static_cast<FillSpanArguments*>(
                      rf.renderer->Add(1, Renderer::SlotOperation(kSlotFillSpan), 0, 0, 0, 1)) = {0, 0, 4, 0x1111};
                  *static_cast<FillSpanArguments*>(
                      rf.renderer->Add(2, Renderer::SlotOperation(kSlotFillSpan), 0, 0, 0, 1)) = {2, 0, 4, 0x2222};
                  rf.renderer->Flush();
                }),
                0);
  // Key 2 fills x = 2 to 5 first, then key 1 fills 0 to 3 and covers pixels 2 and 3. The last two
  // pixels keep the zero of a fresh frame.
  const uint16_t row[8] = {0x1111, 0x1111, 0x1111, 0x1111, 0x2222, 0x2222, 0, 0};
  for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(rf.frame.At(x, 0), row[x]) << x;
}

}  // namespace
