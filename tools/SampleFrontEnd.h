// The front end's backdrop in the sample set: the nine scene models (planets,
// moons, a ringed station, rocks and a far sun) at Shape records 744, 745,
// 747 to 749 and 754 to 757, their colours, and the six frame images at
// Graphic records 1806 to 1811, all in overlay 47.
#pragma once

#include "DataBuilder.h"
#include "GraphicSet.h"

namespace databuilder {

// The Shape records of the scene, in record order, and the Graphic records
// of the frame.
inline constexpr int16_t kSampleSceneShapes[9] = {744, 745, 747, 748, 749, 754, 755, 756, 757};
inline constexpr int16_t kSampleFrameGraphic = 1806;  // 1806 to 1811
// The models' own Colour records, from here on.
inline constexpr int16_t kSampleSceneColour = 120;

// One scene model by its Shape record number (empty for any other number).
Bytes SampleSceneShape(int16_t id);

// The frame images, 16-bit and colour-keyed, into the set as the file's
// Graphics 1806 to 1811.
void AddSampleFrontEndGraphics(GraphicSet& graphics, const GraphicFile& file);

// Gives overlay 47's base file its Colour and Shape records: their ranges on
// the node and the slot counts they need on the preload. Returns their
// sections in type order, to follow the overlay's texts and graphics.
std::vector<Bytes> AddSampleFrontEndScene(OverlayNode& frontEnd, PreloadData& preload);

}  // namespace databuilder
