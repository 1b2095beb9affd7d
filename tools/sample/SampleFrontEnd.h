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
// The models' own Colour records, from here on (past the kit's).
inline constexpr int16_t kSampleSceneColour = 160;

// One scene model by its Shape record number (empty for any other number).
Bytes SampleSceneShape(int16_t id);

// Gives overlay 47's base file its Graphic, Colour and Shape records: the
// frame's images join the set's graphics as the file's; the Colour and Shape
// ranges go on the node, their slot counts on the preload. Returns the
// Colour and Shape sections, to follow the file's Graphic section.
std::vector<Bytes> AddSampleFrontEndScene(OverlayNode& frontEnd, PreloadData& preload, GraphicSet& graphics,
                                          const GraphicFile& file);

}  // namespace databuilder
