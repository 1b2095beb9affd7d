// What the movie decoder shares with the two backends: how a picture waits
// for its time.
#pragma once

#include <cstdint>

namespace platform {

struct MovieOps {
  // `due` is the picture's time in seconds from the start; `started` the
  // clock (ms) at the start; `stream` the sound stream (0: none).
  void (*waitForPicture)(double due, uint64_t started, uint32_t stream);
};

namespace headless {
const MovieOps& MovieOpsTable();
}
namespace sdl {
const MovieOps& MovieOpsTable();
}

}  // namespace platform
