// Arbitrary records for the 3D-hardware renderer's slots 0, 1, 4, 5 and 11
// to 14 and the 18 triangle and quad kinds, drawn on the recording device. Pointer words name
// a fixture Graphic record (or none), never the input. Nothing may crash or
// read outside the records, the texture memory and the fixture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/Windows/DDCalls/Direct3D.h"
#include "kit/Windows/Graph2D/D3DRenderer.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/core/Catch.h"
#include "platform/Headless.h"
#include "platform/Window.h"
#include "support/D3DDisplay.h"

namespace {

Renderer* TheRenderer = nullptr;  // kept reachable for the leak check

struct Fixture {
  // On the heap: the display layer frees its open displays at exit.
  DDCallsDisplay& display = *new DDCallsDisplay{};
  Renderer* renderer = nullptr;
  std::vector<uint8_t> memory = std::vector<uint8_t>(kTextureRowBytes * 300);
  // Two entries: an 8-bit 16 x 16 and a translucent 16-bit 300 x 4.
  std::vector<uint8_t> graphic = std::vector<uint8_t>(4 + 2 * 28 + 512);

  Fixture() {
    setenv("ZOLTARIC_PLATFORM", "headless", 1);
    // The recording device only: no probe of the GL driver, whose context
    // lives as long as the process.
    setenv("ZOLTARIC_NO_3D", "1", 1);
    platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
    platform::Direct3DDeviceInfo device = platform::GlDeviceInfo();
    device.backend = platform::Device3DBackend::Recording;
    driver.devices = {device};
    platform::headless::SetVideoDrivers({driver});
    platform::CreateAppWindow("Fuzz", 328, 267);
    if (DDCallsModule_Open()) std::abort();
    if (testsupport::OpenD3DDisplay(display, 320, 240)) std::abort();
    renderer = TheRenderer = new Renderer(RendererParams{&display, 16, 1, 0});
    renderer->SetTable(&D3DRendererTable);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 13);
    TextureMemory = {memory.data(), static_cast<uint32_t>(memory.size())};
    graphic[0] = 0;
    graphic[1] = 1;
    TextureEntry a{}, b{};
    a.palette = 4 + 2 * 28;
    a.width = a.height = 16;
    b.flags = kTexture16Bit | kTextureTranslucent;
    b.texels = 16 * kTextureRowBytes;
    b.width = 300;
    b.height = 4;
    std::memcpy(graphic.data() + 4, &a, sizeof a);
    std::memcpy(graphic.data() + 4 + 28, &b, sizeof b);
  }
};

constexpr int kSlots[] = {kSlotHasZBuffer, kSlotIsZBufferEnabled, kSlotSetZMode,    kSlotSetDepthScale,
                          kSlotDrawSprite, kSlotDrawLine,         kSlotDrawLineFog, kSlotClearRows};
constexpr int kOwnSlots = sizeof kSlots / sizeof kSlots[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture* f = new Fixture;
  if (size < 2) return 0;
  const int choice = data[0] % (kOwnSlots + 2 * kPrimitiveKinds);
  const int slot = choice < kOwnSlots ? kSlots[choice] : kSlotFirstTriangle + (choice - kOwnSlots);
  const bool quad = slot >= kSlotFirstQuad;
  const int kind = quad ? slot - kSlotFirstQuad : slot - kSlotFirstTriangle;
  alignas(16) uint8_t record[kPrimitiveMaxBytes] = {};
  std::memcpy(record, data + 2, std::min(size - 2, sizeof record));
  const uint8_t* graphic = (data[1] & 1) ? f->graphic.data() : nullptr;
  if (slot == kSlotDrawSprite) {
    std::memcpy(record + offsetof(SpriteRecord, graphic), &graphic, sizeof graphic);
  } else if (slot >= kSlotFirstTriangle && Primitive_Textured(kind)) {
    std::memcpy(record + Primitive_Layout(kind, quad ? 4 : 3).colour, &graphic, sizeof graphic);
  }
  Status_Release(Catch_Try([&] {
    f->renderer->SetClipRect(static_cast<int16_t>(data[1] % 40), 0, 320, 240);
    DDCalls_BeginScene(&f->display);
    f->renderer->CallSlot(slot, slot == kSlotSetDepthScale && (data[1] & 2) ? nullptr : record);
  }));
  platform::ClearDevice3DLog();
  return 0;
}
