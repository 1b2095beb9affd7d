#include "game/player/VehicleHud.h"

#include "game/objects/DynamicObject.h"
#include "game/player/PlayerVehicle.h"

const int16_t WeaponGraphicTable[kHudWeapons] = {175, 173, 172, 174, 178, 177, 176, 64,
                                                 180, 179, 182, 183, 185, 184, 181, 186};
const uint16_t WeaponItemTable[kHudWeapons] = {50, 155, 152, 161, 160, 163, 0,   51,
                                               0,  169, 168, 170, 171, 172, 173, 174};
const uint16_t WeaponNameTable[kHudWeapons] = {332, 333, 334, 335, 336, 337, 338, 339,
                                               324, 325, 326, 327, 328, 329, 330, 331};

void Hud_Draw(PlayerVehicle&, Display&, RenderView&, int32_t) {}

void Hud_DrawWeaponCarousel(PlayerVehicle&, Renderer&, RenderView&, int32_t, int32_t, int32_t, int32_t,
                            DefaultValueSource&, int32_t, int32_t, int32_t, const int16_t*) {}

void Hud_DrawCompass(PlayerVehicle&, const RenderView&, Renderer&, TextRecord&, int32_t, int32_t, int32_t, bool, bool) {
}

void PlayerVehicle::DrawHud(void* display, RenderView* view, int32_t cockpitMode) {
  DynamicObject::DrawHud(display, view, cockpitMode);
}
