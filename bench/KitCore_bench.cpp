// Kit core: the cost of a guarded block and of a raise caught one frame up.
#include <benchmark/benchmark.h>

#include "kit/core/Catch.h"

namespace {

const StaticStatus kBenchStatus{0x1234};

void BM_GuardedBlock(benchmark::State& state) {
  Catch_Init();
  for (auto _ : state) {
    Status s = Catch_Try([] {});
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_GuardedBlock);

void BM_RaiseAndCatch(benchmark::State& state) {
  Catch_Init();
  for (auto _ : state) {
    Status s = Catch_Try([] { Status_Throw(&kBenchStatus); });
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_RaiseAndCatch);

}  // namespace
