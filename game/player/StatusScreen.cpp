#include "game/player/StatusScreen.h"

#include "game/player/PlayerVehicle.h"

void Hud_DrawStatusScreen(PlayerVehicle&, Display&, RenderView&) {}
