// The status screen: what the head-up display shows in place of its gauges
// while the vehicle's status view is open. A large frame round the screen
// centre, a few centred lines naming the locked target (what it is, whether
// it is hostile, its health bar, an item station's stock), a heading tape,
// a pitch ladder and a centre marker. It draws no models.
#pragma once

class Display;
class PlayerVehicle;
struct RenderView;

// Draws the status screen of the vehicle into the display; the view's
// projection scale is left at the display's 2-D scales (Number records 0
// and 1). Without a target (or with one it cannot name) the lock marker's
// size grows as the head-up display's does.
void Hud_DrawStatusScreen(PlayerVehicle& vehicle, Display& display, RenderView& view);
