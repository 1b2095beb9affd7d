// The grouping of path nodes done as written: recursive resolution and
// repeated passes over the list. Quadratic; for comparing small node sets
// with the grouping the game uses.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pathliteral {

inline std::vector<std::vector<int32_t>> Resolve(const std::vector<int16_t>& ids, const std::vector<int16_t>& follows) {
  const auto n = static_cast<int32_t>(ids.size());
  std::vector<int32_t> group(n, -1);
  std::vector<int32_t> heads;
  for (int32_t p = 0; p < n; ++p)
    if (ids[p] == follows[p]) {
      group[p] = static_cast<int32_t>(heads.size());
      heads.push_back(p);
    }
  // Resolution by recursion; a circle stops at a node already on the way.
  std::vector<uint8_t> visiting(n, 0);
  std::function<int32_t(int32_t)> resolve = [&](int32_t p) -> int32_t {
    if (group[p] >= 0) return group[p];
    if (visiting[p]) return -1;
    visiting[p] = 1;
    int32_t g = -1;
    for (int32_t q = 0; q < n; ++q)
      if (ids[q] == follows[p]) {
        g = resolve(q);
        break;
      }
    group[p] = g;
    return g;
  };
  for (int32_t p = 0; p < n; ++p)
    if (group[p] < 0) resolve(p);

  std::vector<std::vector<int32_t>> routes(heads.size());
  std::vector<uint8_t> listed(n, 1);
  for (bool moved = true; moved;) {
    moved = false;
    for (int32_t p = 0; p < n; ++p) {
      if (!listed[p] || group[p] < 0) continue;
      std::vector<int32_t>& route = routes[group[p]];
      const bool head = ids[p] == follows[p];
      if ((head && route.empty()) || (!route.empty() && ids[route.back()] == follows[p])) {
        route.push_back(p);
        listed[p] = 0;
        moved = true;
      }
    }
  }
  return routes;
}

}  // namespace pathliteral
