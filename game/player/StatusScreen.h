// The status screen: what the head-up display shows in place of its gauges
// while the vehicle's status view is open. A large frame round the screen
// centre, a few centred lines naming the locked target (what it is, whether
// it is hostile, its health bar, an item station's stock), a heading tape,
// a pitch ladder and a centre marker. It draws no models.
#pragma once

#include <cstdint>

class Display;
class DrawList;
class PlayerVehicle;
struct RenderView;

// Draws the status screen of the vehicle into the display; the view's
// projection scale is left at the display's 2-D scales (Number records 0
// and 1). Without a target (or with one it cannot name) the lock marker's
// size grows as the head-up display's does.
void Hud_DrawStatusScreen(PlayerVehicle& vehicle, Display& display, RenderView& view);

// The filled share (of 65536) of a target's health bar: full at full
// health, never more; below 1/32 it blinks between 1/32 and nothing every
// 15 ticks. A maximum of 0 counts as a full bar.
int32_t Hud_TargetBarFill(uint16_t hitPoints, uint16_t maxHitPoints, uint32_t ticks);

// The draw-list key of a text queued at the key: under a depth buffer, with
// Graphic record 50 at hand, texts go with that graphic's texture, or above
// the depth-sorted range (key / 2) when it has none or one drawn in depth
// order; otherwise the key as it is.
int32_t Hud_TextSortKey(DrawList& list, int32_t key);
