// The sample data set: the files every sample overlay holds, put together
// from the content of the other Sample files, and the game's icon.
#include "SampleSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "EffectProjects.h"
#include "GraphicSet.h"
#include "MovieWriter.h"
#include "SampleBall.h"
#include "SampleCampaign.h"
#include "SampleCapture.h"
#include "SampleContent.h"
#include "SampleCreatures.h"
#include "SampleExits.h"
#include "SampleFields.h"
#include "SampleFlocksTurrets.h"
#include "SampleFlyers.h"
#include "SampleFrontEnd.h"
#include "SampleFurniture.h"
#include "SampleGround.h"
#include "SampleGuided.h"
#include "SampleHerdKinds.h"
#include "SampleHud.h"
#include "SampleJets.h"
#include "SampleLevelScreens.h"
#include "SampleLevels.h"
#include "SampleMenus.h"
#include "SampleMusic.h"
#include "SampleOrdnance.h"
#include "SampleParticles.h"
#include "SamplePickups.h"
#include "SamplePlayerTexts.h"
#include "SampleRace.h"
#include "SampleScores.h"
#include "SampleSequence.h"
#include "SampleSessionPages.h"
#include "SampleSessionTexts.h"
#include "SampleSounds.h"
#include "SampleStation.h"
#include "SampleStationMenu.h"
#include "SampleStrike.h"
#include "SampleTow.h"
#include "SampleTriggers.h"
#include "SampleVehicle.h"
#include "SampleWorkers.h"
#include "SaveFileWriter.h"
#include "ShapeAssembler.h"
#include "platform/Screenshot.h"

namespace databuilder {

namespace {

const char* const kLanguageNames[6] = {"English", "Francais", "Deutsch", "Italiano", "Espanol", "Svenska"};

// Level 22's ground: a seamless torus of hills (whole periods over the 512
// vertices), a river valley winding along z, and a round lake with beaches.
// Corner types by height and slope (0 sand, 1 grass, 2 rock, 3 snow); the
// shade nibble lit from the sun. The header's sun vector points from the
// ground toward the sun, high over -x and -z: models light the faces
// turned along it, so it must point up for their tops to catch the light.
MapData GroundMap() {
  constexpr double kTurn = 2 * 3.14159265358979323846 / 512;
  constexpr int kWater = -2;  // height bytes
  return SampleHeightMap(
      [](int i, int j) {
        double v = 20 * std::sin(2 * i * kTurn) * std::cos(3 * j * kTurn) + 8 * std::cos(5 * (i + j) * kTurn) + 26;
        // The river: a valley whose centre line winds with z.
        const double river = 384 + 30 * std::sin(2 * j * kTurn);
        const double across = std::fabs(i - river);
        if (across < 24) v = std::min(v, -6.0 + across * across / 40);
        // The lake around vertex (128, 128), its shore rising gently.
        const double r = std::hypot(i - 128, j - 128);
        if (r < 60) v = std::min(v, -12 + (r < 40 ? 0 : (r - 40) * 0.8));
        return v;
      },
      kWater);
}

// Levels 10 and 11's ground: rolling hills with a lake in one corner.
MapData HillsMap() {
  MapData map;
  map.waterLevel = -2 << 9;
  for (int x = 0; x < 512; ++x) {
    for (int z = 0; z < 512; ++z) {
      const int h = static_cast<int>(20 * std::sin(x * 0.05) + 15 * std::cos(z * 0.07)) - (x < 64 && z < 64 ? 30 : 0);
      const int shade = 8 + (h > 0 ? h / 6 : 0);
      map.cells[(x << 9) + z] =
          static_cast<uint16_t>((static_cast<uint8_t>(static_cast<int8_t>(h))) | ((shade & 15) << 12));
    }
  }
  return map;
}

// Level 22's routes, as path nodes (Creature template pathTemplate) at
// level indices from first on: an open route along the river, a closed loop
// around the lake and a branch off the open route that goes at level start.
void AddGroundRoutes(LevelData& level, uint32_t pathTemplate) {
  const auto node = [&](int16_t x, int16_t z, int follow, bool closed) {
    const auto index = static_cast<int>(level.objects.size());
    std::vector<LevelProperty> properties = {
        {3, PropertyU16(static_cast<uint16_t>((follow < 0 ? index : follow) + 1))}};
    if (closed) properties.push_back({4, PropertyI32(0)});
    level.objects.push_back({pathTemplate, x, 0, z, {0, 0, 0}, properties});
    return index;
  };
  // Open: five nodes down the river.
  int previous = -1;
  for (int k = 0; k < 5; ++k)
    previous = node(static_cast<int16_t>(384 * 128 - 2000), static_cast<int16_t>(k * 3000), previous, false);
  const int head = previous - 4;
  // Closed: six nodes around the lake.
  previous = -1;
  for (int k = 0; k < 6; ++k) {
    const double a = k * 3.14159265358979323846 / 3;
    previous = node(static_cast<int16_t>(128 * 128 + 8000 * std::cos(a)),
                    static_cast<int16_t>(128 * 128 + 8000 * std::sin(a)), previous, k == 0);
  }
  // A branch: a second follower of the open route's head, listed after the
  // one that stays.
  node(static_cast<int16_t>(384 * 128 + 3000), 500, head, false);
}

// Past the items' last names (ItemNames.h).
constexpr uint16_t kSampleTextSlots = 1024;
// Past the ground tiles' 1276 to 1335, which load with the glyphs, and the
// levels' map picture, 1463.
constexpr uint16_t kSampleFirstGlyph = 1600;
// "Zoltaric", "Loading": past every Text id the pages name.
constexpr int16_t kKitTextSlot = 950;

// The texts of the save-slot page, the name page and the level names, which
// a level shows too, and the level's own: its captions, the pause menu, the
// player's in-game menus and the option menus a level shows: the kit
// overlay's language files.
const std::vector<std::pair<int16_t, std::string>>& SampleKitTextList() {
  static const std::vector<std::pair<int16_t, std::string>> texts = [] {
    std::vector<std::pair<int16_t, std::string>> t = {
        {39, "Select: play on without saving. R: try again. Esc: back to the menu."},
        {40, "Choose the slot to save your game in."},
        {144, "Save game"},
        {145, "Saved games"},
        {198, "The saved game could not be loaded."},
        {199, "The game could not be saved. Choose a slot."},
        {200, "The saved game could not be copied."},
        {201, "The saved game could not be deleted."},
        {202, "Save here?"},
        {205, "Load"},
        {206, "Are you sure?"},
        {207, "Delete"},
        {208, "Copy"},
        {209, "Empty"},
        {224, "Name accepted"},
    };
    const char* const levels[25] = {"Landing",     "The Valley", "The Islands",
                                    "Red Cliffs",  "Dry Lake",   "Ash Fields",
                                    "The Narrows", "Stone Gate", "Long Ridge",
                                    "Salt Flats",  "Low Marsh",  "High Pass",
                                    "Old Quarry",  "Pine Reach", "Black Moor",
                                    "The Gorge",   "Cold Fen",   "Ridge Camp",
                                    "Far Shore",   "Glass Bay",  kSampleSequenceLevelName,
                                    "Deep Vault",  "Last Light", kSampleOrdnanceLevelName,
                                    "Home"};
    for (int level = 1; level <= 25; ++level) t.push_back({static_cast<int16_t>(224 + level), levels[level - 1]});
    const std::pair<int16_t, std::string> rest[] = {
        {258, "Paused"},
        {260, "Resume"},
        {262, "Quit"},
        {265, "Quit the game?"},
        {266, "Yes"},
        {267, "No"},
        {268, "No controller works"},
        {277, "Name"},
        {279, "DEL"},
        {280, "OK"},
        {287, "Options"},
        {290, "Items"},
        {301, "Cheats"},
        {302, "Go to"},
        {306, "Show all items"},
        {307, "Know all items"},
        {308, "Take all items"},
        {320, "Map"},
        {346, "Zoom"},
        {354, "Loading"},
        {357, "Say again"},
        {359, "Take the key"},
        {360, "Collect in view"},
        {361, "Collect in view, told"},
        {363, "Hints"},
        {367, "Supplies"},
        {384, "Items known"},
        {871, "Your game could not be saved."},
    };
    t.insert(t.end(), std::begin(rest), std::end(rest));
    for (const auto& item : SampleItemTexts()) t.push_back(item);
    for (const auto& line : SamplePlayerTexts()) t.push_back(line);
    for (const auto& line : SampleVehicleTexts()) t.push_back(line);
    for (const auto& line : SampleTowTexts()) t.push_back(line);
    for (const auto& line : SampleBallTexts()) t.push_back(line);
    for (const auto& line : SampleStationMenuTexts()) t.push_back(line);
    for (const auto& line : SampleExitTexts()) t.push_back(line);
    for (const auto& line : SampleHudTexts()) t.push_back(line);
    for (const auto& line : SampleLevelScreenTexts()) t.push_back(line);
    for (const auto& line : SampleFieldTexts()) t.push_back(line);
    for (const auto& line : SampleScoreTexts()) t.push_back(line);
    const TextList& options = SampleLevelOptionTextList();
    t.insert(t.end(), options.begin(), options.end());
    return t;
  }();
  return texts;
}

std::vector<std::string> SampleKitTexts() {
  std::vector<std::string> out;
  for (const auto& [id, text] : SampleKitTextList()) out.push_back(text);
  return out;
}

// One range per run of consecutive ids; a range adds its base to the
// record number.
std::vector<Range> SampleKitTextRanges() {
  std::vector<Range> ranges;
  const auto& list = SampleKitTextList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == 0 || list[i].first != list[i - 1].first + 1)
      ranges.push_back({static_cast<uint16_t>(i), static_cast<int16_t>(list[i].first - i)});
  }
  return ranges;
}

void AddSamplePageShades(std::vector<uint32_t>& shades) {
  // The menus' normal text and the selected row's pulse from Shade 3 down
  // to it: the software renderer lights a glyph by one level, 31 for any
  // grey of 140 and up, so the normal grey stays below that (level 24)
  // for the selected row to stand out there too.
  shades.at(2) = 0x006C6C6Cu;
  shades.at(3) = 0x0040E0FFu;
  shades.at(7) = 0x00606060u;
  for (uint32_t level = 0; level <= 16; ++level) {
    const uint32_t v = 56 + level * 4;  // up to 120: the lit texels stay below their own colour
    shades.at(16 + level) = v | v << 8 | v << 16;
  }
  shades.at(42) = 0x0080E0F0u;
}

void AddSamplePageColours(std::vector<std::array<uint16_t, 2>>& colours) { colours.at(34) = {0x0842, 0x0842}; }

// Six flags of the project's own design, 64 x 64 16-bit texels each, at
// records 1184 to 1189, and the marker behind the wheel's selected entry at
// record 7 (also the radar's and the map's squares), 8-bit through the grey
// ramp so that its quad's light shades it.
void AddSampleFlagsAndMarker(GraphicSet& graphics, const GraphicFile& file, int32_t grey) {
  // The software renderer adds the page's lights to the flags' texels
  // without saturating: Shades 16 to 32 (56 to 120) add 3 to 7 of 31 to
  // each channel (14 of 63 to a 5-6-5 green), so no channel of a flag goes
  // above 24. The marker's white is lit by its quad, never added to.
  constexpr uint16_t kBlue = 0x0013, kWhite = 0x6318, kRed = 0x6000, kGreen = 0x0200, kOrange = 0x6180, kBlack = 0x0421,
                     kGold = 0x6260, kYellow = 0x62E0;
  // The grey ramp's texels: a bright rim about a dark inside.
  constexpr uint8_t kMarkerRim = 0xDF, kMarkerInside = 0x47;
  auto flagColour = [&](int flag, int x, int y) -> uint16_t {
    switch (flag) {
      case 0:
        return (std::abs(x - 24) < 5 || std::abs(y - 32) < 5) ? kWhite : kBlue;
      case 1:
        return x < 21 ? kGreen : x < 43 ? kWhite : kOrange;
      case 2:
        return y < 21 ? kBlack : y < 43 ? kRed : kGold;
      case 3:
        return std::abs(x - 32) + std::abs(y - 32) < 22 ? kWhite : kRed;
      case 4:
        return std::abs(y - 32) < 10 ? kRed : kGold;
      default:
        return (x - 32) * (x - 32) + (y - 32) * (y - 32) < 196 ? kYellow : kBlue;
    }
  };
  constexpr uint16_t kMarkerRecord = 7, kFlagRecord = 1184;
  graphics.Add(file, kMarkerRecord, PalettedRecord(grey, 0x0001, kSampleGreyColours),
               TexelImage::Paletted(16, 16, [&](int x, int y) {
                 return (x == 0 || y == 0 || x == 15 || y == 15) ? kMarkerRim : kMarkerInside;
               }));
  for (int flag = 0; flag < 6; ++flag) {
    graphics.Add(file, static_cast<uint16_t>(kFlagRecord + flag), ColourRecord(),
                 TexelImage::Colours(64, 64, [&](int x, int y) { return flagColour(flag, x, y); }));
  }
}

}  // namespace

// The overlays the game asks for: 0 at start, 2 for the language page, 47
// for the front end, 48 and 10 + level index for a level. The front end and
// the levels share slots, so they sit in one exclusive group; each level
// puts its name into the same Text slot and its level record into Level
// slot 0. Overlay 0 holds a record of every other type.
// The sample levels play CD track index + 2.
constexpr uint8_t kSampleLevelMusicIndex = 2;

SampleSet MakeSampleSet() {
  SampleSet set;
  constexpr int16_t kLevelNameSlot = 12;
  // Graphic ids are record numbers: 0 the beam barrier's beam, 7 the wheel's
  // marker, 1190 the grass (the icon's), the
  // head-up gauges', 670 the status frame and 685 to 689 the forms' icons,
  // 1184 to 1189 the language flags, the slider's and the space's from 1500,
  // the font's glyphs from 1600 on. The texture memory is laid out for all
  // of them at once. Overlay 48, which every level loads, holds the flash
  // frames 554 to 559, the first two also the gauges' bar and marker stroke,
  // the station menu's lightable gauge bar 561 and the ground tiles 1276 to
  // 1335; each level's own overlay its map picture, 1463.
  auto graphicSet = std::make_shared<GraphicSet>();
  GraphicSet& graphics = *graphicSet;
  const GraphicFile kitFile{0}, sharedFile{48};
  const int32_t grey = graphics.AddPalette(kitFile, SampleGreyPalette());
  AddSampleBeamGraphic(graphics, kitFile);
  AddSampleGrass(graphics, kitFile);
  const int32_t glyphPalette = graphics.AddPalette(kitFile, SampleGlyphPalette());
  FontData font = AddSampleFont(graphics, kitFile, glyphPalette, 16, kSampleFirstGlyph);
  AddSampleMenuGlyphs(graphics, kitFile, glyphPalette, font);
  AddSampleFlagsAndMarker(graphics, kitFile, grey);
  AddSampleHudGraphics(graphics, kitFile, grey);
  AddSampleStatusGraphics(graphics, kitFile, grey);
  AddSampleStaticGraphics(graphics, kitFile, grey);
  AddSamplePanelFrame(graphics, kitFile);
  AddSampleScoreStrip(graphics, kitFile);
  const int32_t sharedGrey = graphics.AddPalette(sharedFile, SampleGreyPalette());
  AddSampleFlashFrames(graphics, sharedFile, sharedGrey);
  AddSampleStationGaugeGraphic(graphics, sharedFile, sharedGrey);
  AddSampleGroundTiles(graphics, sharedFile);
  AddSampleAttractPicture(graphics, sharedFile);
  AddSampleParticleGraphics(graphics, sharedFile);
  AddSampleRaceBarGraphics(graphics, sharedFile);
  AddSampleJetGraphics(graphics, sharedFile);
  AddSampleFieldGraphics(graphics, sharedFile);

  PreloadData data;
  data.slotCounts[kText] = kSampleTextSlots;
  data.overlayCount = 49;
  // Colours from 149 and shapes beyond the first 3 are the furniture's;
  // template 116 is weapon 0's jet, 131 the furniture's trigger, the
  // ordnance's and the race's about them.
  const uint16_t soundCount = static_cast<uint16_t>(SampleSounds().size());
  std::array<uint16_t, kTypeCount> kitCounts = {
      2, 0, 2, 0, 1, 5, 60, kFurnitureColourEnd, 12, soundCount, 3, 1, 0, kSampleRaceCreatureCount, 0, 1};
  OverlayNode kit = OverlayNode::Leaf(0);
  for (int t = 0; t < kTypeCount; ++t) {
    if (t == kText || t == kLevel || t == kNumber || t == kGraphic || t == kSoundFX) continue;
    data.slotCounts[t] = kitCounts[t];
    kit.Records(kBase, t, kitCounts[t], 0);
  }
  // Overlay 48 holds Colour 114 and Shades 1, 4 and 6, the kit the ordnance's
  // shapes from 60 after its others (the wanderer's, 12, the last of them),
  // then its speaker at Shape 99.
  const uint16_t ordnanceShapes = static_cast<uint16_t>(SampleOrdnanceShapes().size());
  const uint16_t raceShapes = static_cast<uint16_t>(SampleRaceShapes().size());
  const uint16_t towShapes = static_cast<uint16_t>(SampleTowShapes().size());
  const uint16_t speakerRecord = kSampleWandererShape + 1 + ordnanceShapes + raceShapes + towShapes + 1 + 2;
  kitCounts[kShape] = speakerRecord + 1;
  // The flare and the charge, the ordnance's fifth and sixth, sit at their
  // own ids: 64 and 65 are overlay 48's.
  constexpr uint16_t kFlareRecord = kSampleWandererShape + 1 + 4, kChargeRecord = kFlareRecord + 1;
  constexpr int16_t kOrdnanceBase = kSampleOrdnanceFirstShape - kSampleWandererShape - 1;
  kit.Ranges(kBase, kShape, kitCounts[kShape],
             {{0, 0},
              {kSampleWandererShape + 1, kOrdnanceBase},
              {kFlareRecord, static_cast<int16_t>(kSampleFlareShape - kFlareRecord)},
              {kChargeRecord, static_cast<int16_t>(kSampleChargeShape - kChargeRecord)},
              {kChargeRecord + 1, kOrdnanceBase},
              {speakerRecord, static_cast<int16_t>(kSampleSpeakerShape - speakerRecord)}});
  // Overlay 48's colours (the sky, then 132 to 148) are not the kit's.
  constexpr uint16_t kSharedColours = kFurnitureFirstColour - kSampleLevelFirstColour;
  kitCounts[kColour] = kFurnitureColourEnd - 1 - kSharedColours;
  kit.Ranges(
      kBase, kColour, kitCounts[kColour],
      {{0, 0},
       {kSampleSkyColour, 1},
       {kSampleLevelFirstColour - 1, static_cast<int16_t>(kFurnitureFirstColour - kSampleLevelFirstColour + 1)}});
  kitCounts[kShade] = 57;
  kit.Ranges(kBase, kShade, kitCounts[kShade], {{0, 0}, {1, 1}, {3, 2}, {4, 3}});
  // The sounds sit at the ids the game plays them by.
  data.slotCounts[kSoundFX] = SampleSoundSlots();
  kit.Ranges(kBase, kSoundFX, soundCount, SampleSoundRanges());
  kit.Records(kBase, kText, 2, kKitTextSlot);
  kit.Ranges(kLanguageVariant, kText, static_cast<uint16_t>(SampleKitTexts().size()), SampleKitTextRanges());
  // The layout size, Number records 0 and 1, is the display variant's.
  kit.Records(kDisplayVariant, kNumber, 2, 0);
  data.slotCounts[kNumber] = 2;
  // Each level brings its own map and start points.
  data.slotCounts[kMap] = 1;
  data.slotCounts[kPosition] = kSampleStartPointRecords;
  data.slotCounts[kLevel] = 1;
  // A level unloads the front end's overlay and clears every Text slot it
  // wrote, so a Text the kit holds must not be the front end's as well.
  for (const auto& [id, text] : SampleFrontEndTextList()) {
    for (const auto& [kitId, kitText] : SampleKitTextList()) {
      if (id == kitId)
        throw std::runtime_error("Text " + std::to_string(id) + " is in both the kit's and the front end's files");
    }
  }
  OverlayNode languages = OverlayNode::Leaf(2).Records(kLanguageVariant, kText, 6, 0);
  // The front end's texts come in its language files, at their ids; its
  // scene and frame in its base file.
  OverlayNode frontEnd =
      OverlayNode::Leaf(47).Ranges(kLanguageVariant, kText, static_cast<uint16_t>(SampleFrontEndTexts().size()),
                                   TextListRanges(SampleFrontEndTextList()));
  const GraphicFile frontEndFile{47};
  const std::vector<Bytes> frontEndScene = AddSampleFrontEndScene(frontEnd, data, graphics, frontEndFile);
  AddSampleArenaPictures(graphics, frontEndFile);
  const TextList& sharedTexts = SampleLevelSharedTextList();
  // The vehicle's colours run on from the level's own.
  std::vector<std::array<uint16_t, 2>> sharedColours = SampleLevelSharedColours();
  if (kSampleLevelFirstColour + sharedColours.size() - 1 != kSampleVehicleFirstColour)
    throw std::logic_error("the vehicle's colours do not follow overlay 48's");
  for (const auto& c : SampleVehicleColours()) sharedColours.push_back(c);
  OverlayNode shared =
      OverlayNode::Leaf(48)
          .Ranges(kBase, kText, static_cast<uint16_t>(sharedTexts.size()), TextListRanges(sharedTexts))
          .Ranges(kBase, kShade, static_cast<uint16_t>(SampleLevelSharedShades().size()),
                  SampleLevelSharedShadeRanges())
          .Ranges(kBase, kColour, static_cast<uint16_t>(sharedColours.size()), SampleLevelSharedColourRanges())
          .Ranges(kBase, kShape, static_cast<uint16_t>(SampleLevelSharedShapes().size()),
                  SampleLevelSharedShapeRanges());
  const auto level = [&](int8_t overlay) {
    return OverlayNode::Leaf(overlay)
        .Records(kBase, kText, 1, kLevelNameSlot)
        .Records(kBase, kPosition, kSampleStartPointRecords, 0)
        .Records(kBase, kMap, 1, 0)
        .Records(kBase, kLevel, 1, 0);
  };
  std::vector<OverlayNode> levels = {level(10), level(11), level(32)};
  for (int8_t overlay : SampleLevelOverlays()) {
    levels.push_back(level(overlay));
    if (overlay != kSampleFarShoreLevel + 10) continue;
    // Its name, then its own texts at their ids.
    const TextList& own = SampleFarShoreTextList();
    std::vector<Range> ranges = {{0, kLevelNameSlot}};
    for (const Range& r : TextListRanges(own))
      ranges.push_back({static_cast<uint16_t>(r.first + 1), static_cast<int16_t>(r.slotBase - 1)});
    levels.back().Ranges(kBase, kText, static_cast<uint16_t>(own.size() + 1), ranges);
  }
  data.root = {kit, languages,
               OverlayNode::Exclusive({frontEnd, OverlayNode::Inclusive({shared, OverlayNode::Exclusive(levels)})})};
  // Each level's map picture, from its own ground.
  const Bytes hillsSection = MapSection({HillsMap()});
  MapData ground = GroundMap();
  AddSampleFurniture(ground);
  const Bytes groundSection = MapSection({ground});
  // Level 22's own: the same, its hut beside the way ahead, which the
  // start looks along.
  MapData outpostGround = GroundMap();
  AddSampleFurniture(outpostGround, false);
  const Bytes outpostSection = MapSection({outpostGround});
  AddSampleMapPicture(graphics, {10}, hillsSection);
  AddSampleMapPicture(graphics, {11}, hillsSection);
  AddSampleMapPicture(graphics, {32}, outpostSection);
  for (int8_t overlay : SampleLevelOverlays()) {
    const int32_t number = overlay - 10;
    const bool own = std::find(std::begin(kSampleCampaignFormLevels), std::end(kSampleCampaignFormLevels), number) !=
                     std::end(kSampleCampaignFormLevels);
    AddSampleMapPicture(graphics, {overlay}, own ? MapSection({SampleCampaignMap(number)}) : groundSection);
  }
  graphics.Finish(data);
  kitCounts[kGraphic] = graphics.RecordCount(kitFile);
  set.preload = data;
  set.kitCounts = kitCounts;
  set.graphics = graphicSet;

  // A crate: eight corners as four mirrored pairs, one normal per face.
  ShapeData crate;
  crate.radius = 180;
  crate.vertexSlots = 8;
  crate.collisionRadius = 100;
  crate.vertices = {{100, 100, 100}, {100, -100, 100}, {100, 100, -100}, {100, -100, -100}};
  crate.normals = {{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}};
  crate.name = "crate";

  std::vector<Bytes> shapes = {ShapeBytes(crate), Shape_Cube(228, 1, 0x01, 100, true), Shape_MirroredWedge(2, true)};
  for (Bytes& s : SampleFurnitureShapes()) shapes.push_back(std::move(s));
  shapes.push_back(SampleWandererShape());

  // The player vehicle (template 0).
  const ObjectTemplateData vehicle = SampleVehicleTemplate();

  // The camera's template (id 1), then objects on the dynamic object:
  // a cube, a wedge, a fixed cube, a small cube and a timed wedge.
  ObjectTemplateData camera;
  camera.typeMinusOne = 15;
  camera.lists = 0;  // neither drawn nor stepped: the views are seen from it
  camera.dynamic = DynamicTemplate{};
  const auto body = BodyTemplate;
  // List words: 0x107 drawn, updated, collidable and present; 0x20 a live
  // target; 0x08 fixed.
  // Template 7: a path node, in no list and without a graphic.
  ObjectTemplateData path;
  path.typeMinusOne = 50;
  path.lists = 0;
  std::vector<ObjectTemplateData> templates = {
      vehicle,
      camera,
      // Creature 2 may be taken under control (flag 6): the level select
      // fills the vehicle's hold with it.
      body(3, 1, 0x167, 400, 200, 1, 100, 256),
      body(4, 2, 0x127, 250, 60, 3, 50, 128),
      body(5, 1, 0x10F, 2000, 3000, 0, 1000, 64),
      body(6, 1, 0x107, 150, 20, 5, 0, 256),
      body(56, 2, 0x107, 600, 500, 2, 200, 200),
      path,
  };
  // Template 8 is a plain mobile object (type 7), which a level may leave
  // dormant; templates 9 to 51 make nothing; 52 the attract mode's wanderer,
  // 54 the scorch a fireball leaves smouldering where it fell (a timed body
  // in the scorched wreck's shape), 55 what a running-out countdown drops
  // around the player.
  ObjectTemplateData none;
  none.typeMinusOne = 0xFFFF;
  templates.resize(56, none);
  templates[8] = body(7, 1, 0x127, 300, 100, 2, 100, 256);
  // Unarmed, its awareness the default: without the mobile part its reader
  // took the next record's first bytes for a weapon set.
  templates[8].mobile = MobileTemplate{};
  templates[52] = body(93, kSampleWandererShape, 0x127, 300, 100, 2, 100, 256);
  templates[54] = body(56, kFurnitureFirstShape + 8, 0x107, 100, 50, 5, 0, 256);
  templates[54].dynamic->classParameter = 8;
  templates[55] = body(6, 2, 0x107, 50, 10, 5, 0, 256);
  // Template 116: weapon 0's jet (type 32), no shape; its damage per hit is
  // the u16 after the dynamic part.
  ObjectTemplateData jet;
  jet.typeMinusOne = 31;
  jet.lists = 0x3;
  jet.dynamic = DynamicTemplate{};
  jet.classData = {60, 0};
  templates.resize(116, none);
  templates.push_back(jet);
  templates[5].dynamic->scale = 150;
  templates[6].dynamic->itemId = 7;
  templates[6].dynamic->classParameter = 3;
  // The ordnance, the loose bodies, the lights and the furniture's trigger.
  AddSampleOrdnanceTemplates(templates, none);
  AddSampleRaceTemplates(templates, none);
  AddSampleSplashTemplate(templates);
  AddSampleTowTemplates(templates);
  AddSampleJetTemplates(templates);
  AddSampleStrikeTemplates(templates);
  AddSampleGuidedTemplates(templates);
  AddSampleBallTemplates(templates);
  AddSamplePickupTemplates(templates);
  AddSampleStationTemplate(templates);
  AddSampleExitTemplates(templates);
  AddSampleCreatureTemplates(templates);
  AddSampleHerdKindTemplates(templates);
  AddSampleWorkerTemplates(templates);
  AddSampleFlockTurretTemplates(templates);
  AddSampleSequenceTemplates(templates);
  AddSampleFieldTemplates(templates);
  AddSampleFlyerTemplates(templates);
  AddSampleTriggerTemplates(templates);
  AddSampleCaptureTemplates(templates);

  // Colours 3 to 116 grey; 32 the dark blue the front end and the pages
  // clear to (and the fog of vision), 55 the orange of a smoke flash, 116 the
  // levels' pale blue fog; the radar's own from 15 to 121 (SampleHud.h).
  std::vector<std::array<uint16_t, 2>> colours = {{0x0000, 0x0000}, {0x7C00, 0x03E0}, {0x7FFF, 0x0000}};
  colours.resize(117, {0x4210, 0x0000});
  colours[32] = {0x000C, 0x0000};
  colours[55] = {0x7E00, 0x0000};
  colours[116] = {0x5AFF, 0x0000};
  AddSampleFurnitureColours(colours);
  AddSampleRadarColours(colours);
  AddSampleCreatureColours(colours);
  // 115 the haze the far ground fades into.
  colours[115] = {0x6B5F, 0x0000};

  // Shades (R, G, B, spare): 0 grey; 14 the white of a flash; 40 the orange
  // of a countdown's flash; 43 to 54 the session's team and player colours;
  // 56 to 58 level 22's day, dusk and night; 55 the level light before the
  // first step; 59 the map picture's tint.
  std::vector<uint32_t> shades(60, 0x00808080u);
  shades[14] = 0x00FFFFFFu;
  shades[40] = 0x002080FFu;
  shades[56] = 0x00BEC8C8u;
  shades[57] = 0x005A8CDCu;
  shades[58] = 0x006E3C3Cu;
  shades[55] = 0x00A0A0A0u;
  // The pages' own among them: colours 34 the flags' shadow, 37 to 48 the
  // stars; shades 2 and 3 the pages' two text colours, 7 a dim one (the
  // menus' shadow), 16 to 32 the flags' light ramp, 37 and 38 the controls
  // page's shared keys, 42 the language name.
  AddSamplePageColours(colours);
  AddSamplePageShades(shades);
  AddSampleFrontEndShades(shades);
  AddSampleStarColours(colours);
  AddSampleTowShades(shades);
  AddSampleStationMenuShades(shades);
  AddSampleHudShades(shades);
  AddSampleScoreShades(shades);

  // The ids overlay 48 holds instead.
  colours.erase(colours.begin() + kSampleLevelFirstColour, colours.begin() + kFurnitureFirstColour);
  colours.erase(colours.begin() + kSampleSkyColour);
  shades.erase(shades.begin() + kSampleMenuThirdShade);
  shades.erase(shades.begin() + kSampleCaptionShade);
  shades.erase(shades.begin() + kSampleBarShade);
  for (Bytes& s : SampleOrdnanceShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleRaceShapes()) shapes.push_back(std::move(s));
  for (Bytes& s : SampleTowShapes()) shapes.push_back(std::move(s));
  if (shapes.size() + kSampleOrdnanceFirstShape - kSampleWandererShape - 1 != size_t(kSampleDropBeamShape))
    throw std::logic_error("the drop beam's shape is not at its id");
  shapes.push_back(SampleDropBeamShape());
  if (shapes.size() + kSampleOrdnanceFirstShape - kSampleWandererShape - 1 != size_t(kSampleStrikeShape))
    throw std::logic_error("the strikes' shapes are not at their ids");
  shapes.push_back(SampleStrikeShape());
  shapes.push_back(SampleStagedStrikeShape());
  shapes.push_back(SampleSpeakerShape());

  std::array<uint8_t, 20> grassSurface{};
  grassSurface[0] = 1;

  set.files.push_back(
      {0,
       kBase,
       0,
       0,
       {TextSection({"Zoltaric", "Loading"}), graphics.Section(kitFile), FontSection({font}),
        DisplaySection(SampleDisplayModes()), WordSection(shades),
        // Colour 0 is what the blank pages clear to: black.
        ColourSection(colours),
        // The crate has no drawing program; a lit cube in the
        // second colour and a mirrored wedge in the third do.
        ShapeSection({shapes}), SoundFXSection(SampleSoundRecords()), TableSection(SampleRadarTables()),
        FurnitureSection({SampleFurnitureKinds()}), RelocatableSection(SampleRaceFixups(CreatureBlock(templates))),
        SurfaceSection({grassSurface})}});
  // Half the width of each resolution's display, in both records: square
  // pixels for the game view's projection and the gauges alike.
  constexpr uint32_t kVariantWidths[5] = {512, 640, 800, 1024, 1280};
  for (int variant = 0; variant < 5; ++variant) {
    const uint32_t half = kVariantWidths[variant] / 2;
    set.files.push_back({0, kDisplayVariant, variant, 0, {WordSection({half, half})}});
  }
  for (int language = 0; language < 6; ++language) {
    std::vector<std::string> names(kLanguageNames, kLanguageNames + 6);
    set.files.push_back({2, kLanguageVariant, 0, language, {TextSection(names)}});
    set.files.push_back({0, kLanguageVariant, 0, language, {TextSection(SampleKitTexts())}});
    set.files.push_back({47, kLanguageVariant, 0, language, {TextSection(SampleFrontEndTexts())}});
  }
  set.files.push_back({47, kBase, 0, 0, {graphics.Section(frontEndFile)}});
  set.files.back().sections.insert(set.files.back().sections.end(), frontEndScene.begin(), frontEndScene.end());
  set.files.push_back(
      {48,
       kBase,
       0,
       0,
       {TextSection(TextListStrings(sharedTexts)), graphics.Section(sharedFile), WordSection(SampleLevelSharedShades()),
        ColourSection(sharedColours), ShapeSectionInChunks(SampleLevelSharedShapes())}});
  LevelData valley;
  valley.lightSteps = {0};
  valley.objects = {{0, 0, 0, 0, {0, 0, 0}, {}}};
  valley.head[20] = kSampleLevelMusicIndex;
  LevelData islands = valley;
  // The valley's objects, placed with properties: velocity (4), mass (5),
  // side (6), hit points (8), alert radius (10) and class parameter (15).
  valley.objects.push_back({2, 600, 40, 900, {0, 0x100, 0}, {{4, PropertyVector(300, 0, 0)}, {8, PropertyU16(300)}}});
  valley.objects.push_back({3, -500, 40, 1100, {0, 0, 0}, {{4, PropertyVector(-200, 400, 100)}, {6, PropertyI32(4)}}});
  valley.objects.push_back({kSampleFixedCubeTemplate, 0, 0, 1500, {0, 0x80, 0}, {{8, PropertyU16(1500)}}});
  valley.objects.push_back({5, 200, 300, 700, {0, 0, 0}, {{5, PropertyU16(40)}, {10, PropertyI32(2048)}}});
  valley.objects.push_back({6, -250, 60, 600, {0, 0, 0}, {{15, PropertyU16(9)}}});
  // Two bodies overlapping beside a fixed one: the collision pass parts them.
  valley.objects.push_back({2, 1200, 120, 900, {0, 0, 0}, {{4, PropertyVector(150, 0, 0)}}});
  valley.objects.push_back({3, 1320, 120, 900, {0, 0, 0}, {}});
  valley.objects.push_back({kSampleFixedCubeTemplate, 1600, 100, 900, {0, 0, 0}, {}});
  islands.head[4] = 0x80;  // fine height scale
  const Bytes starts = SampleStartPointSection({0, 0, 90}, {1200, 800, 180});
  set.files.push_back(
      {10, kBase, 0, 0, {TextSection({"The Valley"}), starts, hillsSection, RelocatableSection(LevelBlock({valley}))}});
  set.files.push_back(
      {11,
       kBase,
       0,
       0,
       {TextSection({"The Islands"}), starts, hillsSection, RelocatableSection(LevelBlock({islands}))}});

  // Level 22, on the ground of hills, river and lake: two minutes, a dusk over three Shade steps of 20 s, two start
  // points, bodies placed about the first, the sample levels'
  // music and three deaths allowed.
  LevelData outpost;
  outpost.timeLimit = 120000;
  outpost.fogOffsetLimit = 4000;
  outpost.variationMin = 1;
  outpost.variationMax = 3;
  outpost.musicTrack = kSampleLevelMusicIndex;
  outpost.damageDivisor = 256;
  outpost.lightPeriod = 20;
  outpost.deathLimit = 3;
  outpost.flags = 0x20;  // the radar shows the lake and the river as water
  outpost.lightSteps = {56, 57, 58};
  outpost.viewParam = 1800;  // the backdrop's height
  outpost.objects = {
      {2, 500, 60, 700, {0, 0x200, 0}, {{8, PropertyU16(350)}}},
      {3, -400, 40, 900, {0, 0, 0}, {{4, PropertyVector(-100, 300, 50)}}},
      {kSampleFixedCubeTemplate, 150, 0, 1200, {0, 0x40, 0}, {}},
      {5, 300, 200, 500, {0, 0, 0}, {{5, PropertyU16(30)}}},
      {6, -200, 50, 400, {0, 0, 0}, {}},
      {2, 1300, 60, 1000, {0, 0, 0}, {}},
  };
  AddGroundRoutes(outpost, 7);
  // The fence line's trigger keeps the line down once it went.
  outpost.objects.push_back({kSampleFurnitureTriggerTemplate,
                             static_cast<int16_t>(kSampleFenceI << 7),
                             0,
                             static_cast<int16_t>(kSampleFenceJ << 7),
                             {0, 0, 0},
                             {}});
  // In the line of fire ahead of the first start point, by the hut there: a
  // body to shoot at.
  outpost.objects.push_back({3, 1100, 60, -250, {0, 0, 0}, {}});
  for (LevelObject& o : SampleRaceCheckpoints()) outpost.objects.push_back(std::move(o));
  for (LevelObject& o : SampleTowLevelObjects()) outpost.objects.push_back(std::move(o));
  // Three targets of side 18 ahead of the first start, beyond the hut and
  // spread across the line of fire: what the weapons' lock finds. Last, so
  // that the level indices before them stay.
  for (const auto& [x, z] : {std::pair<int16_t, int16_t>{1900, -700}, {2100, -250}, {1900, 250}})
    outpost.objects.push_back({8, x, 60, z, {0, 0, 0}, {{6, PropertyI32(2)}}});  // side code 2: side 18
  // The pickups on the way to the station and their spawner, after them.
  for (LevelObject& o : SamplePickupLevelObjects()) outpost.objects.push_back(std::move(o));
  // The item station, off the first start's line.
  outpost.objects.push_back(SampleStationLevelObject());
  // The gate on to level 18 at the end of the way, and the radar's markers.
  for (LevelObject& o : SampleExitLevel22Objects()) outpost.objects.push_back(std::move(o));
  // The herd by the fence line and the hunter beyond.
  for (LevelObject& o : SampleCreatureLevel22Objects()) outpost.objects.push_back(std::move(o));
  set.files.push_back(
      {32,
       kBase,
       0,
       0,
       {TextSection({"Dusk Outpost"}), SampleStartPointSection(kSampleOutpostStart, kSampleOutpostOtherStart),
        outpostSection, RelocatableSection(LevelBlock({outpost}))}});
  AddSampleLevels(set.files, groundSection, kSampleLevelMusicIndex);
  // A level's file carries its map picture between its start points and
  // its map (the sections go in type order).
  for (SampleFile& file : set.files) {
    if (file.id < 10 || file.id == 47 || file.id == 48 || file.variant != kBase) continue;
    if (!graphics.Has({file.id}))
      throw std::logic_error("level overlay " + std::to_string(file.id) + " has no map picture");
    file.sections.insert(file.sections.begin() + 2, graphics.Section({file.id}));
  }
  return set;
}

void WriteSampleSet(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const SampleSet set = MakeSampleSet();
  WritePreload(folder, set.preload);
  WriteEffectProjects(folder);
  WriteTitleMovie(folder);
  WriteSessionTexts(folder);
  WriteSampleTracks(folder, kSampleLevelMusicIndex + 2);
  for (const SampleFile& file : set.files) {
    WriteOverlayFile(OverlayFilePath(folder, file.id, file.variant, file.displayVariant, file.languageVariant),
                     file.sections);
  }
  // A fresh install lists no saved games: a set written before held some.
  std::filesystem::remove(folder / "Zolt.sav");
}

std::vector<uint8_t> SampleSaves() {
  // RACER's player holds items 1, 2 (the truck), 4, 50 and 152 and has seen
  // the first hints; ORDNANCE's holds item 51.
  SavePlayer racer;
  racer.items = {1, 2, 4, 50, 152};
  racer.seenHints = {0, 1, 4, 46};
  SavePlayer ordnance;
  ordnance.items = {51};
  return SaveFile({SaveState("RACER", 22, 5025, {}, SavePlayerBlock(racer)), SaveState("Opal", 22, 372),
                   SaveState("Dorvish", 1, 61),
                   SaveState("ORDNANCE", kSampleOrdnanceLevel, 0, {}, SavePlayerBlock(ordnance))});
}

void WriteSampleIcon(const std::filesystem::path& file) {
  // The grass under the font's "Z".
  GraphicSet graphics;
  const GraphicFile kit{0};
  AddSampleGrass(graphics, kit);
  const FontData font = AddSampleFont(graphics, kit, 0, 16, kSampleFirstGlyph);
  const std::vector<uint8_t> rgb = MakeSampleIcon(graphics.Images(kit, kSampleGrassGraphic)->at(0),
                                                  graphics.Images(kit, uint16_t(font.glyphs.at('Z')))->at(0));
  std::string error;
  if (!platform::WritePngRgb(file, kSampleIconSize, kSampleIconSize, rgb, &error)) throw std::runtime_error(error);
}

}  // namespace databuilder
