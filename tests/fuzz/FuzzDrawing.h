// The frames' draws of the object fuzz targets: the objects' draw pass and
// draw through the software renderer into a 320 x 240 frame of their own,
// seen from a camera above and behind the given point, looking down at 30
// degrees, with the dynamic light grid on.
#pragma once

#include <cstdlib>

#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/world/World.h"
#include "kit/Windows/DDCalls/DDCalls.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/Catch.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelVertices.h"
#include "platform/Surface.h"

namespace fuzzsupport {

struct Drawing {
  explicit Drawing(ShortVector at = {0, 0, 0}) : surface(320, 240, platform::PixelFormat::Rgb555) {
    DDCalls_InitDisplay(&display, &surface);
    if (Catch_Try([&] { renderer = Graph2D_CreateRenderer({&display, 16, 0, 0}); }) || !renderer) std::abort();
    renderer->SetBufferSize(kGameDrawListBytes);
    if (Catch_Try([&] { DDCalls_Lock(&display); })) std::abort();
    projection = DefaultProjectionOps;
    Matrix m;
    m.SetFromAxes({0, -0.5f, 0.866f}, {0, 1, 0}, 0);
    view.drawList = renderer;
    view.camera = {{at.x, int16_t(at.y + 1500), int16_t(at.z - 2000)}, m};
    view.projection = &projection;
    view.fogStart = 3000;
    view.fogEnd = 10240;
    view.clipWidth = 320, view.clipHeight = 240;
    ViewState& v = CurrentViewState;
    v.camera = view.camera;
    v.wrapShift = 16;
    v.projectionScaleX = v.projectionScaleY = 160;
    v.clipWidth = 320, v.clipHeight = 240;
    v.centreX = 160, v.centreY = 120;
    // The draw pass adds the objects' lights to the grid.
    Settings_Word(kSettingDynamicLighting) = 1;
    Status_Release(DynamicLight_Init());
  }
  void Frame(World& world) {
    renderer->Reset();
    Status_Release(DynamicLight_Clear());
    world.objects.DrawPrePass();
    world.objects.Draw(view);
    renderer->Flush();
  }
  platform::Surface surface;
  DDCallsDisplay display{};
  Renderer* renderer = nullptr;
  ProjectionOps projection{};
  RenderView view{};
};

}  // namespace fuzzsupport
