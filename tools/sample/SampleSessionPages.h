// The session pages' share of the front end's overlay in the sample set:
// their texts (titles, the host row, the waiting line, the rules and their
// values, the names of the arenas that have no name of their own at Text
// 224 + level) and the arena wheel's eleven pictures at Graphic records
// 1817 to 1827.
#pragma once

#include "GraphicSet.h"
#include "SampleMenus.h"

namespace databuilder {

inline constexpr uint16_t kSampleArenaPictureFirst = 1817;  // to 1827

// By Text id, rising.
const TextList& SampleSessionPageTexts();
// The pictures, in the front end's base file.
void AddSampleArenaPictures(GraphicSet& graphics, const GraphicFile& frontEndFile);

}  // namespace databuilder
