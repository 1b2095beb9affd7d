// The sample set's guided ordnance: weapon 4's rockets and the transfer
// pod, the zone triggers' homing missile, and the static a jammed pilot's
// display shows.
#pragma once

#include <vector>

#include "DataBuilder.h"
#include "GraphicSet.h"

namespace databuilder {

// The templates are Creature records, each with the blast at 68 to 77:
//   110 the homing missile (type 25): speed 2000 (u16 at 80), air and
//   ground targets (bytes 82, 83) both taken;
//   112 weapon 4's piloted rocket (28, flag bit 9: its player pilots it);
//   113 weapon 4's rocket (28), flying on its own;
//   114 the transfer pod (68, flag bit 9).
// They fly as the shell's shape, and glow on the ground beneath them.
inline constexpr uint16_t kSampleHomingMissileTemplate = 110, kSamplePilotedRocketTemplate = 112,
                          kSampleRocketTemplate = 113, kSampleTransferPodTemplate = 114;
void AddSampleGuidedTemplates(std::vector<ObjectTemplateData>& templates);

// Graphics 191 to 194: grey noise strips of 64 to 112 texels, one row of
// which makes the static of a jammed pilot's display.
inline constexpr uint16_t kSampleFirstStaticGraphic = 191;
void AddSampleStaticGraphics(GraphicSet& graphics, const GraphicFile& file, int32_t greyPalette);

}  // namespace databuilder
