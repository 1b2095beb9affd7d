// The sample set's menus: the front end's texts of overlay 47, the option
// menus' texts the kit carries, the glyphs the menus add to Font 0, the
// menus' shades and the stars' colour ramp.
#pragma once

#include <string>
#include <utility>

#include "DataBuilder.h"
#include "GraphicSet.h"
#include "SampleContent.h"

namespace databuilder {

using TextList = std::vector<std::pair<int16_t, std::string>>;

// The front end's own texts by Text id, rising: the menus a level does not
// show, the controls page's row labels.
const TextList& SampleFrontEndTextList();
std::vector<std::string> SampleFrontEndTexts();
// The option menus' texts a level shows too, by Text id, rising: the menus,
// their titles, the settings' values at id + 1 + value. The kit overlay
// carries them: a level unloads the front end's overlay, and with it every
// slot that overlay wrote, so no Text id may be in both.
const TextList& SampleLevelOptionTextList();

// The strings of a list in order, and one range per run of consecutive ids
// (a range adds its base to the record number).
std::vector<std::string> TextListStrings(const TextList& list);
std::vector<Range> TextListRanges(const TextList& list);

// The font's glyphs the menus add: codes 0x1B (the slider's left end), 0x1C
// (middle), 0x1D (right end) and 0x1E (filled) as Graphics 1500 to 1503 of
// the file, and an empty one for the space as 1504, through its palette.
inline constexpr uint32_t kSampleBarGlyphRecord = 1500;
inline constexpr uint32_t kSampleSpaceGlyphRecord = 1504;
void AddSampleMenuGlyphs(GraphicSet& graphics, const GraphicFile& file, int32_t palette, FontData& font);

// Shades 37 and 38: a row with a shared key, unselected and selected.
void AddSampleFrontEndShades(std::vector<uint32_t>& shades);
// Colours 37 to 48: the stars, from dim grey to white.
void AddSampleStarColours(std::vector<std::array<uint16_t, 2>>& colours);

// The five display modes the "Resolution" setting chooses, each the size of
// its display variant.
std::vector<DisplaySettings> SampleDisplayModes();

}  // namespace databuilder
