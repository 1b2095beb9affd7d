// The model pipeline: a mirrored model of a few hundred vertices drawn a
// thousand times at mixed distances, some straddling the near plane, into a
// draw list that is not rasterised.
#include <benchmark/benchmark.h>

#include <vector>

#include "ShapeAssembler.h"
#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "support/HandTable.h"

namespace {

using Table = testsupport::HandTable;

class Source final : public ValueSource {
 public:
  int16_t GetValue(const ModelContext&, uint32_t) override { return 0; }
  IntVector& GetPoint(IntVector& out, const ModelContext&, uint16_t, const uint16_t*) override {
    out = {0, 0, 0};
    return out;
  }
};

constexpr int kRings = 16, kSegments = 10;  // 160 source vertices, 320 slots

// A half-tube of rings, mirrored into a whole one: lit quads between rings,
// each drawn with its mirror image.
databuilder::Bytes MirroredTube() {
  databuilder::ShapeAssembler a;
  a.radius = 400;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s) {
      const int32_t angle = 0x8000 * s / (kSegments - 1) - 0x4000;  // the right half
      a.Vertex(int16_t(SineTable_Lookup(angle + 0x4000) * 150 / 32768 + 1),
               int16_t(SineTable_Lookup(angle) * 150 / 32768), int16_t(-375 + 50 * r));
    }
  a.Normal(4096, 0, 0);
  a.AllPairs();
  for (int r = 0; r + 1 < kRings; ++r)
    for (int s = 0; s + 1 < kSegments; ++s) {
      auto v = [](int ring, int seg) { return uint16_t(2 * (ring * kSegments + seg)); };
      a.Op("LitQuad", 0x04 | 0x01).W({1, 2, v(r, s), v(r + 1, s), v(r + 1, s + 1), v(r, s + 1)});
    }
  a.Op("End");
  return a.Build();
}

void BM_ModelPipeline(benchmark::State& state) {
  const databuilder::Bytes shape = MirroredTube();
  static uint8_t colour[4] = {0x34, 0x12, 0, 0};
  Table shapes, colours, graphics;
  shapes.GrowSlots(1);
  colours.GrowSlots(2);
  shapes.slots[0] = const_cast<uint8_t*>(shape.data());
  colours.slots[1] = colour;
  ViewState& v = CurrentViewState;
  v.camera.matrix = IdentityMatrix;
  v.projectionScaleX = v.projectionScaleY = 320;
  v.clipWidth = 640;
  v.clipHeight = 480;
  v.centreX = 320;
  v.centreY = 240;
  View_SetFogRange(6000, 9000);
  DrawList list(kGameDrawListBytes * 4);
  Source source;
  RenderView view{&list, {{0, 0, 0}, IdentityMatrix}, &DefaultProjectionOps, &graphics, &colours, &shapes, 0, 0, 6000,
                  9000};
  std::vector<ModelDrawItem> items;
  for (int i = 0; i < 1000; ++i) {
    ModelDrawItem item{&source, {{(i % 7) * 120 - 360, (i % 5) * 80 - 160, 0}, IdentityMatrix}, 0};
    // Every tenth model straddles the near plane; the rest lie from 600 to
    // 8000 deep, the far ones fogged.
    item.placement.position.z = (i % 10 == 0) ? 100 : 600 + (i * 7919) % 7400;
    item.placement.matrix.RotateY(i * 397);
    items.push_back(item);
  }
  int64_t models = 0;
  for (auto _ : state) {
    list.Reset();
    Status s = Catch_Try([&] {
      for (const ModelDrawItem& item : items) Model_DrawGraphic(view, item);
    });
    Status_Release(s);
    benchmark::DoNotOptimize(list.FreeBytes());
    models += int64_t(items.size());
  }
  state.counters["models/s"] = benchmark::Counter(double(models), benchmark::Counter::kIsRate);
  state.counters["points/s"] = benchmark::Counter(double(models) * kRings * kSegments * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModelPipeline)->Unit(benchmark::kMillisecond);

}  // namespace
