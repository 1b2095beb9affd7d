// The CD music volume; this stand-in keeps the word and plays no music.
#pragma once

#include <cstdint>

#include "kit/core/Status.h"

extern uint32_t CdMusicVolume;  // 0..65535

Status CdMusic_SetVolume(uint32_t level);
