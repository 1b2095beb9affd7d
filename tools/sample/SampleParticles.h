// The particles' sprite Graphics in the overlay every level loads: sparks,
// flames and fireballs, smoke puffs, dust of each ground material, chips,
// a droplet, a splash ring, a bubble and a glow, at the ids the game's
// sprite templates name.
#pragma once

#include "GraphicSet.h"

namespace databuilder {

void AddSampleParticleGraphics(GraphicSet& graphics, const GraphicFile& file);

}  // namespace databuilder
