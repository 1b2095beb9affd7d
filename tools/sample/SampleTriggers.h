// The sample set's triggers, gates, guards, barrier, deformer and site, in
// the kit's Creature list, their Shapes in overlay 48:
//  - Creature 72, the proximity activator (type 42), and 73, the timer
//    trigger (type 50): unseen, in the draw and update lists.
//  - Creatures 74 and 75, the pass-through and reward gates (types 63 and
//    64) on Shape 310, a ring standing across the way (its radius 500 the
//    gates' reach); the spinner on its top turns by attribute 1 (the light
//    level), so it spins up as the gate lights.
//  - Creature 76, the charge transmitter (type 52), which a vehicle may
//    carry: Shape 313, a mast whose six vanes turn by attributes 1 to 5 and
//    8 and whose cap by 9, lighting up one after another as it charges.
//  - Creature 77, the zone missile launcher (type 94), and 78, the altitude
//    limit (type 48): unseen, updated.
//  - Creature 79, the beam barrier (type 69): it draws its own beam with
//    Graphic 0, the beam texture, and gives item 122 when it goes (the key
//    that opens the sample area field); Creature 82, a post of Shape 311
//    (fixed) that a level stands under each emitter.
//  - Creature 80, the terrain deformer (type 83): 1024 x 1024, a drop of
//    300 below the water, morphing over 2000 ms, holding 3000 ms at either
//    shape.
//  - Creature 81, the claimable site (type 84), side 18: Shape 312, a slab
//    whose three vanes turn by attributes 1 to 3 as it opens once claimed.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "GraphicSet.h"

namespace databuilder {

inline constexpr uint16_t kSampleActivatorTemplate = 72, kSampleTimerTriggerTemplate = 73, kSamplePassGateTemplate = 74,
                          kSampleRewardGateTemplate = 75, kSampleTransmitterTemplate = 76, kSampleLauncherTemplate = 77,
                          kSampleAltitudeLimitTemplate = 78, kSampleBarrierTemplate = 79, kSampleDeformerTemplate = 80,
                          kSampleSiteTemplate = 81, kSampleBarrierPostTemplate = 82;
inline constexpr uint16_t kSampleBarrierItem = 122;
// Puts them at their ids, which must be free.
void AddSampleTriggerTemplates(std::vector<ObjectTemplateData>& templates);

inline constexpr int16_t kSampleTriggerGateShape = 310, kSampleBarrierPostShape = 311, kSampleSiteShape = 312,
                         kSampleTransmitterShape = 313;
// The gates' ring radius: how near the vehicle must pass.
inline constexpr int32_t kSampleTriggerGateRadius = 500;
std::vector<Bytes> SampleTriggerShapes();
std::vector<Range> SampleTriggerShapeRanges(uint16_t firstIndex);

// Graphic 0 of the kit: the beam's texture, a green glow brightest along
// its middle.
inline constexpr uint16_t kSampleBeamGraphic = 0;
void AddSampleBeamGraphic(GraphicSet& graphics, const GraphicFile& file);

}  // namespace databuilder
