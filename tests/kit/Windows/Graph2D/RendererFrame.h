// A software renderer drawing into a headless test frame.
#pragma once

#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "support/Frame.h"
#include "support/TestSupport.h"

// Owns the frame and the renderer that draws into it. Copying is disabled because the renderer
// keeps the address of frame.display and is deleted by the destructor.
struct RendererFrame {
  RendererFrame(uint32_t width, uint32_t height, platform::PixelFormat format, uint32_t pitch = 0)
      : frame(width, height, format, pitch) {
    const RendererParams params{&frame.display, 16, 0, 0};
    // A failed creation is reported but does not stop the test, and renderer stays null.
    EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
  }
  ~RendererFrame() { Graph2D_DeleteRenderer(renderer); }
  RendererFrame(const RendererFrame&) = delete;
  RendererFrame& operator=(const RendererFrame&) = delete;

  void Lock() {
    EXPECT_STATUS(Catch_Try([&] { DDCalls_Lock(&frame.display); }), 0);
  }

  // The destructor body deletes the renderer before this member is destroyed.
  testsupport::TestFrame frame;
  Renderer* renderer = nullptr;
};

inline const char* FormatName(platform::PixelFormat f) { return f == platform::PixelFormat::Rgb565 ? "565" : "555"; }
