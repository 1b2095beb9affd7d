// A monotonic 64-bit millisecond clock.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start; never goes back, never wraps.
uint64_t MonotonicMilliseconds();

}  // namespace platform
