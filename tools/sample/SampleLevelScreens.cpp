#include "SampleLevelScreens.h"

#include <algorithm>
#include <initializer_list>

#include "SampleExits.h"
#include "SampleFurniture.h"
#include "SampleLevels.h"
#include "SampleVehicle.h"
#include "ShapeAssembler.h"

namespace databuilder {

namespace {

// The credits' rows of the kit: the headings, then the lines under them.
// The names under the headings are the credits table's own strings.
struct CreditsText {
  int16_t id;
  const char* text;
  bool heading;
};
constexpr CreditsText kCreditsTexts[] = {
    {811, "Zoltaric", true},
    {812, "A game of vehicles, weapons and wild shores", false},
    {813, "made anew for Linux", false},
    {814, "The campaign", true},
    {815, "is over", false},
    {817, "Design", true},
    {818, "Game code", true},
    {819, "Kit code", true},
    {820, "Front end and screens", true},
    {821, "Renderers", true},
    {822, "Landscape", true},
    {823, "Objects and creatures", true},
    {824, "Vehicles", true},
    {825, "Weapons", true},
    {826, "Sound and music", true},
    {827, "Data builder", true},
    {828, "Sample levels", true},
    {829, "Tests", true},
    {830, "Benchmarks", true},
    {831, "Fuzzing", true},
    {832, "Build", true},
    {833, "Platform layer", true},
    {834, "Art", true},
    {835, "Texts", true},
    {836, "Translations", true},
    {837, "Quality", true},
    {838, "Built with", true},
    {839, "Compilers", true},
    {840, "Libraries", true},
    {841, "Tools", true},
    {842, "with the whole team", false},
    {843, "every line written here", false},
    {844, "every picture drawn by code", false},
    {845, "every sound made from tones", false},
    {846, "on Debian's packages", false},
    {847, "and its maintainers' work", false},
    {848, "Thanks to everyone who tested", false},
    {849, "and to everyone who reported a fault", false},
    {850, "Thank you for playing", false},
    {851, "Press Space", false},
    {852, "The end", false},
};

// A lit box, its six faces culled from behind, by the corners' order (bit
// 0 x, bit 1 y, bit 2 z) and the axis normals (-z, +z, -x, +x, -y, +y).
void LitBox(ShapeAssembler& a, int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1,
            uint16_t colour) {
  uint16_t first = 0;
  for (int i = 0; i < 8; ++i) {
    const uint16_t v = a.Vertex((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
    if (i == 0) first = v;
  }
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
  for (int f = 0; f < 6; ++f) {
    a.Op("LitQuad", 0x01).W({colour, static_cast<uint16_t>(2 + 2 * f)});
    for (int k = 0; k < 4; ++k) a.W(static_cast<uint16_t>(2 * (first + kFaces[f][k])));
  }
}

}  // namespace

Bytes SampleBuggyBehindShape() {
  // The buggy in the vehicle's red, its rear (the lamps and the wing) to
  // +z: turned half a turn, as the credits show it, it drives away from
  // the eye. Still, whole, with no channel to read.
  ShapeAssembler a;
  a.radius = 260;
  a.flags = 0x60;  // never fogged, no name
  a.AxisNormals();
  const uint16_t red = kSampleVehicleFirstColour, glass = kSampleVehicleFirstColour + 5,
                 lamp = kSampleVehicleFirstColour + 6, tyre = kFurnitureFirstColour + 9,
                 metal = kFurnitureFirstColour + 3;
  LitBox(a, -90, 10, -150, 90, 60, 150, red);     // the body
  LitBox(a, -60, 60, -50, 60, 115, 60, glass);    // the cab
  LitBox(a, -70, 115, -60, 70, 125, 70, metal);   // the roll bar's top
  LitBox(a, -100, 120, 125, 100, 132, 155, red);  // the wing
  LitBox(a, -60, 60, 130, -50, 120, 140, metal);  // its posts
  LitBox(a, 50, 60, 130, 60, 120, 140, metal);
  LitBox(a, -80, 35, 150, -50, 52, 156, lamp);  // the rear lamps
  LitBox(a, 50, 35, 150, 80, 52, 156, lamp);
  for (int16_t side : {-1, 1})
    for (int16_t end : {-1, 1}) {
      const auto x0 = static_cast<int16_t>(side < 0 ? -135 : 92), z0 = static_cast<int16_t>(end < 0 ? -135 : 75);
      LitBox(a, x0, -30, z0, static_cast<int16_t>(x0 + 43), 45, static_cast<int16_t>(z0 + 60), tyre);
    }
  a.AllSingles();
  a.Op(0);
  return a.Build();
}

std::vector<std::pair<int16_t, std::string>> SampleLevelScreenTexts() {
  std::vector<std::pair<int16_t, std::string>> t = {
      // The results' save line and prompt.
      {37, "The game was not saved."},
      {38, "S: save the game.  Space: go on."},
      {46, "The save folder cannot be written to."},
      {151, "Check the save folder, then press S again."},
      {166, "Saving..."},
      // The map page's title, "%s %s" of the two, and its legend.
      {282, "Map of"},
      {284, "Neutral"},
      {285, "Yours"},
      {286, "Hostile"},
      {874, "the area"},
      // The intro's panel menu and its caption as the level starts.
      {343, "Replay the briefing"},
      {344, "Orders"},
      {345, "Start"},
      {347, "Objective failed"},
      {358, "Get ready"},
      // The results' pages.
      {787, "Grade"},
      {788, "New record"},
      {789, "Best time"},
      {790, "Poor"},
      {791, "Fair"},
      {792, "Good"},
      {793, "Excellent"},
      {794, "Objective met"},
      {795, "Level left"},
      {796, "Objective open"},
      {797, "Results"},
      {798, "Rank"},
      {799, "Training done"},
      {803, "Hostiles destroyed"},
      {804, "Own side lost"},
      {805, "Score"},
      {806, "Deaths"},
      {807, "The game was saved."},
      {808, "Left by the other exit"},
      {809, "Bonus"},
      {810, "No bonus"},
      // The congratulation: a format of one "%s", the player's name.
      {816, "Well done, %s!"},
      // The ranks, lowest first.
      {853, "Recruit"},
      {854, "Private"},
      {855, "Corporal"},
      {856, "Sergeant"},
      {857, "Staff sergeant"},
      {858, "Warrant officer"},
      {859, "Lieutenant"},
      {860, "Captain"},
      {861, "Major"},
      {862, "Colonel"},
      {863, "General"},
      {864, "Marshal"},
  };
  for (const CreditsText& c : kCreditsTexts) t.push_back({c.id, c.text});
  std::sort(t.begin(), t.end());
  return t;
}

bool SampleCreditsHeading(int16_t text) {
  return std::any_of(std::begin(kCreditsTexts), std::end(kCreditsTexts),
                     [text](const CreditsText& c) { return c.id == text && c.heading; });
}

const TextList& SampleFarShoreTextList() {
  static const TextList texts = {
      {880, "The far shore is held by no one yet."},
      {881, "Cross the open ground to the gate."},
      {882, "The gate leads home: the campaign ends there."},
      {883, "Three vehicles are yours to lose. Go."},
      {896, "Reach the exit gate on the shore, straight ahead."},
      {897, "The bodies about the ground are not worth the time."},
      {898, "No clock runs here: cross at your own pace."},
      {899, "Three deaths and the crossing is lost."},
  };
  return texts;
}

std::vector<BriefingStep> SampleFarShoreBriefing() {
  // About 40 s after the intro's first second, every kind of step once at
  // least. The camera starts on the level's origin, the start: it flies
  // first to the far body and then to the gate, both more than 1000 away,
  // so the feed goes dead on the way and comes back at each.
  constexpr uint32_t kOpen = 8, kClosed = 2;
  constexpr uint32_t kFarBody = 4, kGate = 1;  // level index + 1
  return {
      BriefingWord(5, 3, kOpen),  // the map overview
      BriefingWord(5, 5, kOpen),  // the text inset
      BriefingText(30, kSampleFarShoreFirstLine),
      BriefingText(30, 0, 1),     // the next line
      BriefingWord(5, 1, kOpen),  // the camera feed
      BriefingPlain(10, 9),       // a burst of static
      BriefingWord(20, 6, 1),     // the feed off
      BriefingWord(10, 6, 0),     // and on
      BriefingZoom(5, 40),
      BriefingFly(60, kFarBody, 135, 60, 100),
      BriefingFly(80, kGate, 90, 60, 100),
      BriefingModel(5, kSampleGateShape, 0, 0, 0, 0, 0),
      BriefingWord(30, 4, kOpen),  // the gate's model
      BriefingText(30, kSampleFarShoreFirstLine + 2),
      BriefingText(30, 0, 0, 1),  // the next line, by the second flag
      BriefingZoom(20, 100),
      BriefingWord(5, 4, kClosed),
      BriefingPlain(20, 7),  // a pause before the orders
  };
}

LevelData SampleFarShoreLevel(const LevelData& ground) {
  LevelData level = ground;
  level.timeLimit = 0;
  level.deathLimit = 3;
  // The gate 800 ahead of the start (the origin, heading along +x), as
  // level 22's stands on its way, leading to level 1: the campaign's end.
  LevelObject gate = SampleExitLevel22Objects().front();
  gate.x = 800;
  gate.z = 0;
  for (LevelProperty& p : gate.properties)
    if (p.key == 22) p.value = {static_cast<uint8_t>(kSampleFirstLevel)};
  level.objects = {
      gate,
      {2, 500, 60, 700, {0, 0x100, 0}, {}},
      {3, -400, 40, 600, {0, 0, 0}, {}},
      {6, -1800, 50, 1600, {0, 0, 0}, {}},  // the far body the briefing flies to
  };
  level.briefing = SampleFarShoreBriefing();
  return level;
}

}  // namespace databuilder
