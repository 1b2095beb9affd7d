// SDL movies wait for each picture's time: by the sound played so far when
// the movie has sound on the output, else by the clock. A picture already
// late by more than a second does not wait.
#include <SDL.h>

#include "../common/MovieBackend.h"
#include "platform/Audio.h"
#include "platform/Clock.h"

namespace platform::sdl {
namespace {

void Wait(double due, uint64_t started, uint32_t stream) {
  for (int guard = 0; guard < 2000; ++guard) {
    double now;
    if (stream != 0 && AudioStreamQueued(stream) > 0) {
      now = double(AudioStreamPlayed(stream)) / kAudioRate;
    } else {
      now = double(MonotonicMilliseconds() - started) / 1000.0;
    }
    if (now >= due || due - now > 1.0) return;
    SDL_Delay(2);
  }
}

constexpr MovieOps Table{Wait};

}  // namespace
const MovieOps& MovieOpsTable() { return Table; }
}  // namespace platform::sdl
