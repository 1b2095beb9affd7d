#include "kit/Windows/CdMusic/CdMusic.h"

constinit uint32_t CdMusicVolume = 65535;

Status CdMusic_SetVolume(uint32_t level) {
  CdMusicVolume = level > 65535 ? 65535 : level;
  return nullptr;
}
