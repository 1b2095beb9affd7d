// Arbitrary node sets grouped into routes: the grouping ends (circles,
// branches, missing and repeated ids) and, for sets of distinct ids up to
// 64 nodes, gives the routes of the passes as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/navigation/PathNode.h"
#include "game/objects/PathRoutesLiteral.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool distinct = data[0] & 1;
  std::vector<int16_t> ids, follows;
  std::vector<uint8_t> used(256, 0);
  for (size_t i = 1; i + 2 <= size && ids.size() < 4096; i += 2) {
    int16_t id = static_cast<int16_t>(data[i] % 80);
    if (distinct) {
      if (used[id]) continue;
      used[id] = 1;
    }
    ids.push_back(id);
    follows.push_back(static_cast<int16_t>(data[i + 1] % 84));
  }
  const auto routes = PathRoutes_Resolve(ids, follows);
  // Every listed position appears at most once.
  std::vector<uint8_t> seen(ids.size(), 0);
  for (const auto& route : routes)
    for (int32_t p : route) {
      if (p < 0 || static_cast<size_t>(p) >= ids.size() || seen[p]) std::abort();
      seen[p] = 1;
    }
  if (distinct && ids.size() <= 64 && routes != pathliteral::Resolve(ids, follows)) std::abort();
  return 0;
}
