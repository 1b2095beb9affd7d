// The hot transforms of the view pipeline: matrix-vector products per
// vertex and the object placement per drawn object.
#include <benchmark/benchmark.h>

#include <vector>

#include "kit/core/Math3D.h"
#include "kit/core/ViewState.h"

namespace {

// Starting from the identity gives the whole matrix defined values before the angles are applied.
Matrix TurnedMatrix(PackedAngles angles) {
  Matrix m = IdentityMatrix;
  m.SetPackedAngles(angles);
  return m;
}

// Spreads 1024 points on a line through both signs of each axis: x from -20000 to 17851, y from
// -5000 to 6253, z from -27000 to 27219.
std::vector<IntVector> Points() {
  std::vector<IntVector> points(1024);
  for (size_t i = 0; i < points.size(); ++i) {
    auto k = static_cast<int32_t>(i);
    points[i] = {k * 37 - 20000, k * 11 - 5000, k * 53 - 27000};
  }
  return points;
}

void BM_MulIntVector(benchmark::State& state) {
  const Matrix m = TurnedMatrix(0x0A40C8);
  const std::vector<IntVector> points = Points();
  for (auto _ : state) {
    for (const IntVector& p : points) {
      IntVector out;
      m.MulIntVector(out, p);
      // Each product is marked as used; otherwise the loop could be removed, as nothing else reads
      // out.
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_MulIntVector);

void BM_TransposeMulIntVector(benchmark::State& state) {
  // Same angles and points as in BM_MulIntVector, so the two times compare the transforms alone.
  const Matrix m = TurnedMatrix(0x0A40C8);
  const std::vector<IntVector> points = Points();
  for (auto _ : state) {
    for (const IntVector& p : points) {
      IntVector out;
      m.TransposeMulIntVector(out, p);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_TransposeMulIntVector);

void BM_TransposeMulShortVector(benchmark::State& state) {
  const Matrix m = TurnedMatrix(0x1F07E3);
  std::vector<ShortVector> points(1024);
  for (size_t i = 0; i < points.size(); ++i) {
    auto k = static_cast<int16_t>(i);
    // All three stay within 16 bits: x from -3000 to 4161, y up to 3069, z down to -5115.
    points[i] = {static_cast<int16_t>(k * 7 - 3000), static_cast<int16_t>(k * 3), static_cast<int16_t>(-k * 5)};
  }
  for (auto _ : state) {
    for (const ShortVector& p : points) {
      ShortVector out;
      m.TransposeMulShortVector(out, p);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_TransposeMulShortVector);

void BM_MulVector(benchmark::State& state) {
  const Matrix m = TurnedMatrix(0x0A40C8);
  FloatVector v{0.25f, -0.5f, 0.75f};
  for (auto _ : state) {
    // The result is the next input, so the products form a chain and cannot overlap. This times
    // one product's latency, unlike the loops above over independent points.
    m.MulVector(v, v);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_MulVector);

// state.range(0) is the placement's operation count: 0 derives the view
// matrix only, 100 rebuilds it orthonormal on every call.
void BM_SetObjectPlacement(benchmark::State& state) {
  // The view state is global and set once, outside the timing; the loop changes only what the call
  // itself writes.
  CurrentViewState.camera = {{1000, -200, 3000}, TurnedMatrix(0x0A40C8)};
  CurrentViewState.wrapShift = 16;
  Placement object{{1500, 100, 2500}, TurnedMatrix(0x2A8155)};
  // Set after the matrix is built, since the copy from TurnedMatrix brings its own count along.
  object.matrix.count = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    View_SetObjectPlacement(object);
    // The result lands in the global view state, so that is what must be kept alive.
    benchmark::DoNotOptimize(CurrentViewState.objectView);
  }
}
BENCHMARK(BM_SetObjectPlacement)->Arg(0)->Arg(100);

}  // namespace
