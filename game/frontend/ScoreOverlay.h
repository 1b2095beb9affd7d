// The score overlay of network sessions over the level view: the strip of
// compact scores, the full table while scores are held, the game-over
// banner.
#pragma once
