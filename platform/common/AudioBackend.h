// What the audio front end shares with its two backends.
#pragma once

#include <cstdint>

#include "platform/Audio.h"

namespace platform {

// The device half of the output; the mixer itself is common.
struct AudioOps {
  Result (*open)();  // opens the device; its blocks then come through MixAudioBlock
  void (*close)();
};

namespace headless {
const AudioOps& AudioOpsTable();
}
namespace sdl {
const AudioOps& AudioOpsTable();
}

// Adds every source and stream into `buffer` (interleaved stereo, `frames`
// frames, already holding what the device mixed, e.g. its music) and
// limits the sums. Takes the mixer's lock.
void MixAudioBlock(int16_t* buffer, uint32_t frames);

}  // namespace platform
