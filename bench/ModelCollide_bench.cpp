// Collision queries: a sphere query against a model of a few dozen spheres
// and boxes behind bounding tests plus a convex group, and the same model
// against itself as an object pair.
#include <benchmark/benchmark.h>

#include "ShapeAssembler.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelCollide.h"
#include "support/HandTable.h"

namespace {

using Table = testsupport::HandTable;

// Four clusters of eight parts (alternately spheres and boxes), each behind
// a bounding sphere, then an eight-faced convex group around the centre.
databuilder::Bytes Machine() {
  databuilder::ShapeAssembler a;
  a.radius = 1000;
  a.collisionRadius = 800;
  for (int cluster = 0; cluster < 4; ++cluster) {
    const int16_t cx = int16_t(cluster & 1 ? 400 : -400), cz = int16_t(cluster & 2 ? 400 : -400);
    a.Vertex(cx, 0, cz);
    for (int part = 0; part < 8; ++part)
      a.Vertex(int16_t(cx + (part & 1 ? 60 : -60)), int16_t(part & 2 ? 60 : -60), int16_t(cz + (part & 4 ? 60 : -60)));
  }
  const uint16_t octahedron = a.Vertex(200, 0, 0);
  a.Vertex(-200, 0, 0);
  a.Vertex(0, 200, 0);
  a.Vertex(0, -200, 0);
  a.Vertex(0, 0, 200);
  a.Vertex(0, 0, -200);
  a.AllSingles();
  for (int cluster = 0; cluster < 4; ++cluster) {
    const uint16_t centre = uint16_t(2 * 9 * cluster);
    const std::string skip = "skip" + std::to_string(cluster);
    a.CollisionOp(7).CollisionI16(int16_t(centre));
    a.CollideSphere(150, centre).CollideSkipOnMiss(skip);
    for (int part = 0; part < 8; ++part) {
      const uint16_t v = uint16_t(centre + 2 + 2 * part);
      a.CollisionOp(7).CollisionI16(int16_t(v));
      if (part & 1)
        a.CollideBox(30, 30, 30, v);
      else
        a.CollideSphere(35, v);
    }
    a.CollisionLabel(skip);
  }
  const uint16_t o = uint16_t(2 * octahedron);
  for (int k = 0; k < 6; ++k) a.CollisionOp(7).CollisionI16(int16_t(o + 2 * k));
  // Faces wound so that their normals point out of the octahedron.
  const uint16_t px = o, nx = uint16_t(o + 2), py = uint16_t(o + 4), ny = uint16_t(o + 6), pz = uint16_t(o + 8),
                 nz = uint16_t(o + 10);
  a.CollideGroup("end");
  for (uint16_t x : {px, nx})
    for (uint16_t y : {py, ny})
      for (uint16_t z : {pz, nz}) {
        const bool flip = ((x == nx) != (y == ny)) != (z == nz);
        if (flip)
          a.CollideTriangle(x, z, y);
        else
          a.CollideTriangle(x, y, z);
      }
  a.CollisionLabel("end").CollideGroupEnd().CollideEnd();
  return a.Build();
}

struct Setup {
  Setup() {
    shapes.GrowSlots(1);
    bytes = Machine();
    shapes.slots[0] = bytes.data();
    CurrentViewState = ViewState{};
    CurrentViewState.camera.matrix = IdentityMatrix;
    for (ModelContext* c : {&first, &second}) {
      c->object.matrix = IdentityMatrix;
      c->shapeTable = &shapes;
    }
  }
  Table shapes;
  databuilder::Bytes bytes;
  ModelContext first{}, second{};
};

void BM_SphereQuery(benchmark::State& state) {
  Setup s;
  // Points sweep the model: some inside a cluster, some in the convex
  // group, most outside every bounding test.
  int32_t step = 0, hits = 0;
  for (auto _ : state) {
    CollisionQuery q{};
    q.context = &s.first;
    q.model = s.bytes.data();
    q.position = {(step * 37) % 1200 - 600, (step * 13) % 200 - 100, (step * 59) % 1200 - 600};
    q.radius = 40;
    q.strategy = &ModelCollide_SphereStrategy;
    CollisionResult r{};
    Status st = Catch_Try([&] { ModelCollide_Query(r, q); });
    Status_Release(st);
    hits += int32_t(r.hit);
    ++step;
    benchmark::DoNotOptimize(r);
  }
  state.counters["hit share"] = benchmark::Counter(double(hits) / double(step ? step : 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SphereQuery);

void BM_PairQuery(benchmark::State& state) {
  Setup s;
  int32_t step = 0, hits = 0;
  for (auto _ : state) {
    s.first.object.position = {0, 0, 0};
    s.second.object.position = {(step * 37) % 1600 - 800, 0, (step * 59) % 1600 - 800};
    const CollisionPair pair{&s.first, &s.second, s.bytes.data(), s.bytes.data()};
    CollisionResult r{};
    Status st = Catch_Try([&] { ModelCollide_QueryPair(r, pair); });
    Status_Release(st);
    hits += int32_t(r.hit);
    ++step;
    benchmark::DoNotOptimize(r);
  }
  state.counters["hit share"] = benchmark::Counter(double(hits) / double(step ? step : 1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PairQuery);

}  // namespace
