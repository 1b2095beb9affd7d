// The sample set's jets, beams and trails: the trail's template (Creature 4,
// the fixed cube that stood there moving to 16), weapon 2's beam jet (115),
// the drop beam (130) with its flame shape, and the beams' and trails'
// textures in the overlay every level loads.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "GraphicSet.h"

namespace databuilder {

inline constexpr uint16_t kSampleTrailTemplate = 4, kSampleFixedCubeTemplate = 16;
inline constexpr uint16_t kSampleBeamJetTemplate = 115, kSampleDropBeamTemplate = 130;
// The drop beam's flame, in the kit after the race's shapes: its points
// drawn in toward its root by channel 1, so it fades as the beam grows.
inline constexpr int16_t kSampleDropBeamShape = 75;
Bytes SampleDropBeamShape();

// Moves the fixed cube from 4 to 16 (which must be empty) and puts the trail
// at 4, the beam jet at 115 (type 31, 60 a hit) and the drop beam at 130
// (type 76).
void AddSampleJetTemplates(std::vector<ObjectTemplateData>& templates);

// The palette of an additive texture in (r, g, b) (5-bit levels): index 0
// the key, 1 to 255 the colour from dark to whole; colour c at light level L
// is entry 32 c + L, the plain colours after 32 x 256.
std::vector<uint16_t> SampleAdditiveRamp(double r, double g, double b);

// Graphics 590 and 278, the beam's strands (the second for a negative
// damage amount), 669 and 907, the ordinary and the strike trail's ribbon:
// additive, so that their shading fades them out.
void AddSampleJetGraphics(GraphicSet& graphics, const GraphicFile& file);

}  // namespace databuilder
