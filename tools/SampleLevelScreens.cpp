#include "SampleLevelScreens.h"

#include <algorithm>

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

}  // namespace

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

}  // namespace databuilder
