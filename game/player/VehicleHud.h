// The vehicle's head-up display, drawn over the 3-D view of each local
// player once a frame: the target lock or the aim markers, the health gauge
// and the vehicle icon, the held objects turning in their insets, the
// ordnance and gun slots with their models, counts and heat, the
// weapon-change carousel, the radar, the counters or the session's score
// line, the compass round the radar, the play clock and two blinking
// warnings. Every position is a fraction of the display's size, worked out
// afresh each frame. The view record is the caller's: whatever the display
// changes in it while it draws is put back before it returns.
#pragma once

#include <cstdint>

class DefaultValueSource;
class Display;
class PlayerVehicle;
class Renderer;
struct RenderView;
struct TextRecord;

inline constexpr int32_t kHudWeapons = 16;
// By weapon index (0-7 the guns, 8-15 the ordnance, as in the vehicle's
// weapon bank): the graphic of its model, the item that makes it owned
// (0: always owned) and the Text record of its name.
extern const int16_t WeaponGraphicTable[kHudWeapons];
extern const uint16_t WeaponItemTable[kHudWeapons];
extern const uint16_t WeaponNameTable[kHudWeapons];

// The frame's display of the vehicle; cockpitMode 0 the chase layout, 1
// first-person sizes, 2 the cockpit layout (forced for a vehicle outside
// the update list).
void Hud_Draw(PlayerVehicle& vehicle, Display& display, RenderView& view, int32_t cockpitMode);

// The weapon-change carousel of a group (0 the guns, 1 the ordnance) round
// the slot point: timerMs the milliseconds the display has left (it grows
// out of the slot in its first 125 ms and back in its last), offset the
// scroll angle; item is the frame's model item, graphics the models by
// weapon index.
void Hud_DrawWeaponCarousel(PlayerVehicle& vehicle, Renderer& renderer, RenderView& view, int32_t slotX, int32_t slotY,
                            int32_t width, int32_t height, DefaultValueSource& item, int32_t group, int32_t timerMs,
                            int32_t offset, const int16_t* graphics);

// 32 marks turned with the view's camera round (cx, cy): the compass's
// n w s e and dots, or with pitchMode the ladder's " 00" "+90" "." "-90";
// without allMarks only the marks ahead. The text record's string, place
// and colour are the compass's own while it draws.
void Hud_DrawCompass(PlayerVehicle& vehicle, const RenderView& view, Renderer& renderer, TextRecord& text, int32_t cx,
                     int32_t cy, int32_t radius, bool pitchMode, bool allMarks);
