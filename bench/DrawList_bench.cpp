// The draw list: adds with random keys and nested sub-lists, then one flush
// through a no-op operation.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "kit/Windows/Graph2D/DrawList.h"
#include "kit/core/Catch.h"

namespace {

void Nothing(DrawList*, void*) {}

// One-unit commands, as many as the game's frame buffer holds with room to
// spare.
constexpr int kCommands = 10000;

std::vector<int32_t> Keys() {
  std::mt19937 random(7);
  std::vector<int32_t> keys(kCommands);
  for (auto& k : keys) k = int32_t(random());
  return keys;
}

// Every 64th add opens a sorted or unsorted sub-list of the next 32 adds.
void Fill(DrawList& list, const std::vector<int32_t>& keys, DrawOperationId op) {
  list.Reset();
  for (int i = 0; i < kCommands; ++i) {
    if (i % 64 == 0) list.BeginSubList(keys[i], uint8_t(i / 64 % 2));
    list.Add(keys[i], op, 0, 0, 0, 1);
    if (i % 64 == 31) list.EndSubList();
  }
}

void BM_DrawListAdd(benchmark::State& state) {
  const auto keys = Keys();
  const DrawOperationId op = DrawList_RegisterOperation(Nothing);
  DrawList list(kGameDrawListBytes);
  for (auto _ : state) {
    if (Catch_Try([&] { Fill(list, keys, op); })) state.SkipWithError("list full");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_DrawListAdd);

// Add, then sort and run everything.
void BM_DrawListAddSortDispatch(benchmark::State& state) {
  const auto keys = Keys();
  const DrawOperationId op = DrawList_RegisterOperation(Nothing);
  DrawList list(kGameDrawListBytes);
  for (auto _ : state) {
    if (Catch_Try([&] {
          Fill(list, keys, op);
          list.Flush();
        }))
      state.SkipWithError("list full");
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_DrawListAddSortDispatch);

// Dispatch alone: the root unsorted, so closing costs one move.
void BM_DrawListUnsortedAddDispatch(benchmark::State& state) {
  const DrawOperationId op = DrawList_RegisterOperation(Nothing);
  DrawList list(kGameDrawListBytes);
  for (auto _ : state) {
    (void)Catch_Try([&] {
      list.Reset();
      list.BeginSubList(0, 0);
      for (int i = 0; i < kCommands; ++i) list.Add(0, op, 0, 0, 0, 1);
      list.Flush();
    });
  }
  state.SetItemsProcessed(state.iterations() * kCommands);
}
BENCHMARK(BM_DrawListUnsortedAddDispatch);

}  // namespace
