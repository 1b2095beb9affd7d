// The least of the preload overlays that the game's entry needs until the
// game's data are loaded. Each is replaced by its own later.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

Status Preload_LoadOverlay(uint32_t overlay);

// The later subsystems' modules, in the game root's list order.
DECLARE_MODULE(RemovableDriveModule);
DECLARE_MODULE(TitleMovieModule);
DECLARE_MODULE(WorldModule);
DECLARE_MODULE(SoundVoicesModule);
DECLARE_MODULE(MarkerModule);
DECLARE_MODULE(LevelIntroScreenModule);
DECLARE_MODULE(NameEntryModule);
DECLARE_MODULE(PlayerControllerModule);
DECLARE_MODULE(ObjectSystemModule);
