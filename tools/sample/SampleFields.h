// The sample set's capture and field objects: Creature 37, the pen the
// creature catcher brings its workers to (a fenced square); 44, a capture
// zone (type 46: 16 points, held 5 s) on its ring; 45, a friendly area
// field (type 18); 47, a capture scanner (17) and 48, a creature catcher
// (55), both of reach 2048 until a level sets key 16. Their Shapes 305 to
// 308 in overlay 48 (the field draws its own dome); the dome's textures,
// Graphics 690 to 692, in overlay 48 too; and the kit's Texts 318, 321 and
// 322 that the scanner and the field have the vehicle show.
#pragma once

#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "GraphicSet.h"
#include "SampleMenus.h"

namespace databuilder {

inline constexpr uint16_t kSamplePenTemplate = 37, kSampleCaptureZoneTemplate = 44, kSampleAreaFieldTemplate = 45,
                          kSampleScannerTemplate = 47, kSampleCatcherTemplate = 48;
// Puts them at their ids, which must be free.
void AddSampleFieldTemplates(std::vector<ObjectTemplateData>& templates);

// The zone's ring (a gate frame across its z axis, radius 600: the zone's
// reach), the scanner, the catcher and the pen.
inline constexpr int16_t kSampleZoneRingShape = 305, kSampleScannerShape = 306, kSampleCatcherShape = 307,
                         kSamplePenShape = 308;
std::vector<Bytes> SampleFieldShapes();
std::vector<Range> SampleFieldShapeRanges(uint16_t firstIndex);

// The dome's wall, its top ring and the one marked cell: additive greens.
inline constexpr uint16_t kSampleDomeMarkGraphic = 690, kSampleDomeWallGraphic = 691, kSampleDomeTopGraphic = 692;
void AddSampleFieldGraphics(GraphicSet& graphics, const GraphicFile& file);

TextList SampleFieldTexts();

}  // namespace databuilder
