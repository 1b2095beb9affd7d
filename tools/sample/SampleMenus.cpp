// The front end's share of the sample set: what the menu screen and the
// controls page read besides the scene (its models and frame images).
#include "SampleMenus.h"

#include <algorithm>

#include "SampleSessionPages.h"

namespace databuilder {

namespace {

// An on/off setting: its name at id, "Off" and "On" after it.
void OffOn(TextList& t, int16_t id, const char* name) {
  t.push_back({id, name});
  t.push_back({static_cast<int16_t>(id + 1), "Off"});
  t.push_back({static_cast<int16_t>(id + 2), "On"});
}

TextList Sorted(TextList t) {
  std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return t;
}

TextList MakeLevelOptionTexts() {
  TextList t = {
      // The display menu's settings with a value of their own.
      {6, "Resolution"},
      {7, "512 x 384"},
      {8, "640 x 480"},
      {9, "800 x 600"},
      {10, "1024 x 768"},
      {11, "1280 x 960"},
      {16, "Device"},
      {19, "Colour Depth"},
      {20, "16 bit"},
      {21, "24 bit"},
      {22, "32 bit"},
      {26, "Joystick"},
      {27, "Off"},
      {28, "Analogue"},
      {29, "Digital"},
      // The sliders, with the text shown at 0.
      {140, "Sound Effects"},
      {141, "Off"},
      {142, "Music"},
      {143, "Off"},
      {158, "Options"},
      {161, "Display"},
      {162, "Sound"},
      {163, "Controls"},
      {179, "Camera Speed"},
      {180, "Normal"},
      {181, "Fast"},
      {182, "Detail Level"},
      {183, "Low"},
      {184, "High"},
      {195, "Restore Defaults"},
      {369, "Back"},
  };
  OffOn(t, 13, "Full Screen");
  OffOn(t, 23, "Bilinear Filtering");
  OffOn(t, 41, "Z Buffering");
  OffOn(t, 171, "HUD");
  OffOn(t, 175, "First Person");
  OffOn(t, 185, "Pause On Hints");
  OffOn(t, 188, "Auto Aim");
  OffOn(t, 191, "Dynamic Lighting");
  return Sorted(t);
}

TextList MakeTexts() {
  return Sorted({
      {49, "Players"},
      {122, "Network Name"},
      {123, "Initials"},
      {164, "Language"},
      {204, "Play"},
      {210, "Multiplayer"},
      // The controls page: its title (also the controls menu's item), the
      // row labels, the capture prompt and the two further pages.
      {900, "Keys and Buttons"},
      {901, "Turn Left"},
      {902, "Turn Right"},
      {903, "Climb"},
      {904, "Dive"},
      {905, "Fire"},
      {906, "Grenade"},
      {907, "Thrust"},
      {908, "Reset to Start"},
      {909, "CPU Access"},
      {910, "Change Mode"},
      {911, "Buggy"},
      {912, "Truck"},
      {913, "Hovercraft"},
      {914, "Helijet"},
      {915, "Skimmer"},
      {917, "Previous Gun"},
      {918, "Next Gun"},
      {919, "Previous Grenade"},
      {920, "Next Grenade"},
      {921, "Weapon Ring"},
      {922, "Grenade Ring"},
      {923, "Lights"},
      {924, "Beam Up"},
      {925, "Beam Down"},
      {926, "Turn Cargo"},
      {927, "CPU Up"},
      {928, "CPU Down"},
      {929, "CPU Left"},
      {930, "CPU Right"},
      {931, "CPU Select"},
      {932, "Press a key"},
      {933, "Fast Turn"},
      {934, "Change Team"},
      {935, "Change Vehicle"},
      {936, "Scores"},
      {937, "Map"},
      {938, "Pause"},
      {939, "First Person View"},
      {940, "Cannons"},
      {941, "Plasmas"},
      {942, "Lasers"},
      {943, "Flamethrower"},
      {944, "Rockets"},
      {945, "Missiles"},
      {946, "Detonator"},
      {947, "Zoom"},
      {948, "Guns and Vehicles"},
      {949, "Panel and Team"},
  });
}

// Coverage texels of the glyphs' palette (0 is the colour key): the bar's
// rim, its empty inside and a filled segment.
constexpr uint8_t kRim = 6, kEmpty = 1, kFill = 5;
// Glyphs are drawn at a quarter of their size: 8 by 10 pixels.
constexpr uint16_t kBarWidth = 32, kBarHeight = 40, kLine = 4;

uint8_t BarTexel(uint32_t code, int x, int y) {
  if (y < kLine || y >= kBarHeight - kLine) return kRim;
  if (code == 0x1B && x < kLine) return kRim;
  if (code == 0x1D && x >= kBarWidth - kLine) return kRim;
  if (code == 0x1E) return x < kBarWidth - kLine ? kFill : kEmpty;
  return kEmpty;
}

}  // namespace

const TextList& SampleFrontEndTextList() {
  static const TextList texts = [] {
    TextList t = MakeTexts();
    t.insert(t.end(), SampleSessionPageTexts().begin(), SampleSessionPageTexts().end());
    return Sorted(t);
  }();
  return texts;
}

const TextList& SampleLevelOptionTextList() {
  static const TextList texts = MakeLevelOptionTexts();
  return texts;
}

std::vector<std::string> SampleFrontEndTexts() { return TextListStrings(SampleFrontEndTextList()); }

std::vector<std::string> TextListStrings(const TextList& list) {
  std::vector<std::string> out;
  for (const auto& [id, text] : list) out.push_back(text);
  return out;
}

std::vector<Range> TextListRanges(const TextList& list) {
  std::vector<Range> ranges;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i == 0 || list[i].first != list[i - 1].first + 1)
      ranges.push_back({static_cast<uint16_t>(i), static_cast<int16_t>(list[i].first - static_cast<int>(i))});
  }
  return ranges;
}

void AddSampleMenuGlyphs(GraphicSet& graphics, const GraphicFile& file, int32_t palette, FontData& font) {
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t code = 0x1B + k;
    const auto id = static_cast<uint16_t>(kSampleBarGlyphRecord + k);
    graphics.Add(file, id, SampleGlyphRecord(palette),
                 TexelImage::Paletted(kBarWidth, kBarHeight, [code](int x, int y) { return BarTexel(code, x, y); }));
    // Advance 8 pixels, standing on the text's baseline, 4 pixels above the
    // pen (offsets of quarter pixels).
    font.metrics.at(code) = {static_cast<int16_t>(8 * kSampleFontScale), 0, 0, -16};
    font.glyphs.at(code) = id;
  }
  // The space: an image of colour-key texels only, so that words end and
  // show no replacement character between them.
  graphics.Add(file, static_cast<uint16_t>(kSampleSpaceGlyphRecord), SampleGlyphRecord(palette),
               TexelImage::Paletted(4, 4, [](int, int) { return uint8_t{0}; }));
  font.glyphs.at(' ') = kSampleSpaceGlyphRecord;
}

void AddSampleFrontEndShades(std::vector<uint32_t>& shades) {
  // R, G, B, spare: a warm red, lighter when selected.
  shades.at(37) = 0x00405AE0u;
  shades.at(38) = 0x0078A8FFu;
}

void AddSampleStarColours(std::vector<std::array<uint16_t, 2>>& colours) {
  for (uint16_t k = 0; k < 12; ++k) {
    // 5-5-5 grey from 6 to 31.
    const uint16_t v = static_cast<uint16_t>(6 + (25 * k + 5) / 11);
    colours.at(37 + k) = {static_cast<uint16_t>(v << 10 | v << 5 | v), 0};
  }
}

std::vector<DisplaySettings> SampleDisplayModes() {
  return {{512, 384}, {640, 480}, {800, 600}, {1024, 768}, {1280, 960}};
}

}  // namespace databuilder
