// The sample set's levels beyond its first: level 18, where level 22's back
// action and its gate lead, on level 22's ground with objects of its own, no
// time limit and its gate on to level 7; levels 7, 12 and 11 on grounds of
// their own (SampleCampaign.h); level 24, the ordnance yard on the same ground (SampleOrdnance.h),
// level 28, the buggy race on it too (SampleRace.h), level 19, the
// campaign's last (SampleLevelScreens.h),
// and the attract mode's levels, each a copy of 18's records under
// its own number. Also what every level shows about its ground, loaded with
// overlay 48: the loading emblem, the far hills with their sun, the sky, the
// attract picture and the loading screen's two shades; and the kit's
// speaker, the face beside the in-level messages.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "DataBuilder.h"
#include "GraphicSet.h"
#include "SampleMenus.h"
#include "SampleSet.h"

namespace databuilder {

// A level's start points, its Position records: entry e is record 2e (x,
// z) and 2e + 1 (the heading in degrees). Every sample level has two.
struct SampleStartPoint {
  int16_t x, z, heading;
};
inline constexpr uint16_t kSampleStartPointRecords = 4;
Bytes SampleStartPointSection(const SampleStartPoint& entry0, const SampleStartPoint& entry1);
// Level 22's two start points on its ground; level 18 starts at the other.
inline constexpr SampleStartPoint kSampleOutpostStart{0, 0, 90}, kSampleOutpostOtherStart{1200, 800, 180};

// Level 18 and the attract levels 2, 3, 4, 6, 8, 9, 14, 15, 17 and 23.
inline constexpr int32_t kSampleAttractLevels[10] = {2, 3, 4, 6, 8, 9, 14, 15, 17, 23};
inline constexpr int32_t kSampleReturnLevel = 18;
// The last level number the game can reach: the cheat menu's levels run
// from 2 to 24, the arena table's from 25 to 33, and the skip key goes on
// from any of them to the next (from 33 to 1). Every other number up to it
// is a small level: level 22's ground and start points, no bodies. The
// campaign runs 22, 18, 7, 12, 11, 19 and ends in the credits.
inline constexpr int32_t kSampleLastLevel = 33;
inline constexpr int32_t kSampleNewGameLevel = 22;
// Level 1 (with level 0) is the data builder's own test level.
inline constexpr int32_t kSampleFirstLevel = 1;
std::vector<int32_t> SampleSmallLevels();
// Their overlays (level + 10), 18's first, then the attract levels', 24's,
// 28's, 25's, 26's, 19's, 20's (SampleScripted.h), 21's (SampleSequence.h), then
// the small levels'.
std::vector<int8_t> SampleLevelOverlays();
// An open level of the sample's: far fog, the given music, damage taken
// whole, three deaths, the radar showing water, level 22's daylight; no
// objects yet.
LevelData SampleOpenLevel(int16_t musicTrack);
// Their files, each with its name, the given map section and its level.
void AddSampleLevels(std::vector<SampleFile>& files, const Bytes& mapSection, int16_t musicTrack);

// Overlay 48's texts: the captions and lines the level's screens show (the
// caption of level 22, the time and countdown lines, the emblem page's).
const TextList& SampleLevelSharedTextList();

// Overlay 48's records: Shapes 117 (the player vehicle, SampleVehicle.h),
// 98 (the emblem, the briefing's too), 157 (the item station,
// SampleStation.h), 278 (the far hills), the weapons' models (64, 172 to
// 186, SampleHud.h), the herd creature's (288, 289, SampleCreatures.h) and
// the buggy the credits show (691, SampleLevelScreens.h),
// Colour 114 (the sky) and its own colours from 132, Shades 1 (the bars), 4
// (the captions) and 6 (the menus' third colour). The kit holds none of
// these ids.
inline constexpr int16_t kSampleEmblemShape = 98, kSampleBackdropShape = 278, kSampleSkyColour = 114;
inline constexpr int16_t kSampleLevelFirstColour = 132;
inline constexpr int16_t kSampleBarShade = 1, kSampleCaptionShade = 4;
// The kit's speaker, Shape 99.
inline constexpr int16_t kSampleSpeakerShape = 99;

std::vector<Bytes> SampleLevelSharedShapes();
std::vector<Range> SampleLevelSharedShapeRanges();
std::vector<std::array<uint16_t, 2>> SampleLevelSharedColours();
std::vector<Range> SampleLevelSharedColourRanges();
std::vector<uint32_t> SampleLevelSharedShades();
std::vector<Range> SampleLevelSharedShadeRanges();
// The attract picture, Graphics 8 to 11: its four quarters, left to right
// and top to bottom, 16-bit texels.
void AddSampleAttractPicture(GraphicSet& graphics, const GraphicFile& file);
// The speaker: a grille that opens as channel 2 falls from 65535 to 0 and a
// mouth that opens with channel 3.
Bytes SampleSpeakerShape();

}  // namespace databuilder
