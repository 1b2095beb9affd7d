// Headless movies never wait: every update decodes the next picture.
#include "../common/MovieBackend.h"

namespace platform::headless {
namespace {
void Wait(double, uint64_t, uint32_t) {}
constexpr MovieOps Table{Wait};
}  // namespace
const MovieOps& MovieOpsTable() { return Table; }
}  // namespace platform::headless
