// The sound layer's master volume; this stand-in keeps the word and plays
// no voices.
#pragma once

#include <cstdint>

#include "kit/core/Status.h"

// 0..65535; every voice's volume is scaled by it.
extern uint32_t SoundMasterVolume;

Status Sound_SetMasterVolume(uint32_t volume);
