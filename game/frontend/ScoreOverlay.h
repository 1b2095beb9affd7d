// The score overlay of network sessions over the level view: the strip of
// compact scores, the full table while scores are held, the game-over
// banner.
#pragma once

#include <cstdint>

class Display;
class Renderer;

// The whole overlay for this frame, over what the view drew.
void ScoreOverlay_Draw(Display* display, Renderer& renderer, bool scoresHeld);

// One table of the session's players, best score first: compact draws one
// cell per player along a line (wrapping into a new strip), else one row
// per player down a column. team below 1 takes every player, else only
// that team's. Returns the y after the last row.
int32_t ScoreOverlay_DrawTable(Display* display, Renderer& renderer, bool compact, int32_t team, int32_t x, int32_t y,
                               int32_t columnStep, int32_t rowStep);

// The present players 1..16 by score, highest first, equal scores in
// player-number order; returns how many.
uint32_t ScoreOverlay_Order(uint32_t order[16]);
