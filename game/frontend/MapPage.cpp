/*
 * Shows a scrolling, zooming map of the level with a legend and texts, driven by held keys,
 * buttons and sticks. The control routines get only an owner number, find the page among the
 * flow's screens and set or clear bits in directions, or ask the flow for another mode. Update
 * turns those bits and the two axes into velocity, scroll and zoom, and Draw shows the result, the
 * map first and the legend and texts after it. The constructor builds the bindings that the
 * destructor releases.
 */
#include "game/frontend/MapPage.h"

#include <array>
#include <cstdio>

#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/Hud.h"
#include "game/base/LevelDraw.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screens.h"
#include "game/objects/DynamicObject.h"
#include "game/player/PlayerController.h"
#include "game/player/RadarMap.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/InputDevice.h"
#include "kit/font/Font.h"

namespace {

constexpr uint8_t kEsc = 0x01, kTab = 0x0F, kEnter = 0x1C, kLeftAlt = 0x38, kM = 0x32, kSpace = 0x39, kUp = 0xC8,
                  kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD, kInsert = 0xD2, kDelete = 0xD3;
constexpr int32_t kBackgroundColour = 32;
constexpr int16_t kFrameGraphic = 670;
constexpr int32_t kFrameDepth = 24576;
constexpr int32_t kTitleText = 282, kTitleLevelText = 874, kTitleShade = 5;
// The level's own help lines, as many as it has of the four.
constexpr int32_t kFirstHelpText = 896, kHelpTexts = 4;
constexpr int32_t kPulseShade = 14;

struct LegendEntry {
  int32_t colour;      // the marker's Colour entry
  int32_t textShade;   // the line's Shade entry
  int32_t text;        // the line's Text entry
  int32_t markerY100;  // hundredths of the display height
};
// DrawTexts places its lines by index against these rows, so a change of order or count here needs
// the same change in kLegendTextY100.
constexpr std::array<LegendEntry, 3> Legend = {{{89, 14, 284, 84}, {86, 42, 285, 87}, {87, 40, 286, 90}}};

// Looking the page up by number, not through a stored pointer, means that an event for a page no
// longer in the list finds nothing and is ignored. The cast also gives null when the owner is
// another kind of screen.
MapPage* PageOfOwner(uint32_t owner) {
  GameFlow* flow = Game_GetFlow();
  if (!flow) return nullptr;
  for (TaskListNode* n = flow->gameScreens.head.next; n && n != &flow->gameScreens.tail; n = n->next) {
    auto* screen = static_cast<Screen*>(n->owner);
    if (screen && screen->Owner() == owner) return dynamic_cast<MapPage*>(screen);
  }
  return nullptr;
}

void CloseControl(uint32_t owner, int32_t value, uint64_t) {
  if (!value) return;
  if (MapPage* page = PageOfOwner(owner)) page->flow->RequestMode(kModeLevel);
}
template <uint32_t Flag>
void DirectionControl(uint32_t owner, int32_t value, uint64_t) {
  MapPage* page = PageOfOwner(owner);
  if (!page) return;
  if (value)
    page->directions |= Flag;
  else
    page->directions &= ~Flag;
}
void QuitControl(uint32_t, int32_t value, uint64_t) {
  if (value) App_RequestQuit();
}

constinit const ControlDescriptor CloseDescriptor{CloseControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor UpDescriptor{DirectionControl<kMapUp>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor DownDescriptor{DirectionControl<kMapDown>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor LeftDescriptor{DirectionControl<kMapLeft>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor RightDescriptor{DirectionControl<kMapRight>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor ZoomInDescriptor{DirectionControl<kMapZoomIn>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor ZoomOutDescriptor{DirectionControl<kMapZoomOut>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreenDescriptor{Game_ToggleFullScreen, kControlPostTimeStamp, 0};
constinit const ControlDescriptor QuitDescriptor{QuitControl, kControlPostTimeStamp, 0};

constexpr auto Press = Screen_Press;

// Enter closes the page only without left Alt, which leaves Alt+Enter to the full-screen switch.
// The empty last entry ends the table.
constinit const ButtonBindingEntry PageKeys[] = {
    Press(&CloseDescriptor, kEsc),
    Press(&CloseDescriptor, kSpace),
    Press(&CloseDescriptor, kTab),
    Press(&CloseDescriptor, kM),
    {&CloseDescriptor, {{kEnter}}, {{kLeftAlt}}},
    Press(&UpDescriptor, kUp),
    Press(&DownDescriptor, kDown),
    Press(&LeftDescriptor, kLeft),
    Press(&RightDescriptor, kRight),
    Press(&ZoomInDescriptor, kInsert),
    Press(&ZoomOutDescriptor, kDelete),
    {&FullScreenDescriptor, {{kLeftAlt, kEnter}}, {}},
    {&QuitDescriptor, {{kLeftAlt, kEsc}}, {}},
    {},
};
// Both pad tables (types 6 and 7, and 8 and 9) are the same.
constinit const ButtonBindingEntry PagePad[] = {
    Press(&CloseDescriptor, 1),
    Press(&CloseDescriptor, 4),
    Press(&CloseDescriptor, 13),
    Press(&CloseDescriptor, 14),
    Press(&CloseDescriptor, 15),
    Press(&CloseDescriptor, 16),
    Press(&UpDescriptor, 5),
    Press(&DownDescriptor, 7),
    Press(&LeftDescriptor, 8),
    Press(&RightDescriptor, 6),
    Press(&ZoomInDescriptor, 11),
    Press(&ZoomOutDescriptor, 12),
    {},
};
constinit const JoystickButtonTable PageJoystick = Screen_JoystickButtons(&CloseDescriptor);
constinit const BindingTable PageTable = Screen_BindingTable(PageKeys, PageJoystick.data(), PagePad);

// Keeps the low 16 bits, so a scroll past one edge comes in at the other: 32767 + 1 gives -32768.
int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

}  // namespace

MapPage::MapPage(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_) {
  if (DynamicObject* vehicle = Player_GetLocalVehicle()) {
    scrollX = vehicle->position.x;
    scrollY = vehicle->position.z;
  }
  if (Status s = InputBindings_Build(&bindings, PageTable, Owner())) {
    // The destructor does not run for a constructor that throws, so whatever was built must be
    // released here.
    InputBindings_Release(&bindings);
    Status_Throw(s);
  }
  InputBindings_Attach(&map, bindings);
  SetControlMap(&map);
}

MapPage::~MapPage() { InputBindings_Release(&bindings); }

int32_t MapPage::GetKind() const { return kScreenMap; }

void MapPage::Update(int32_t step, int32_t elapsed) {
  // The clock runs in microseconds and wraps as a 32-bit count.
  time = static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(elapsed));
  // A step of 16384 microseconds gives a = 128. A held direction settles near a velocity of 7 * a
  // after the decay, where the decay takes back what a adds, so the map then moves about 8 * a =
  // 1024 units a frame.
  const int32_t a = step >> 7;
  if (directions & kMapUp) velocityY = Wrap16(velocityY + a);
  if (directions & kMapDown) velocityY = Wrap16(velocityY - a);
  if (directions & kMapLeft) velocityX = Wrap16(velocityX - a);
  if (directions & kMapRight) velocityX = Wrap16(velocityX + a);
  scrollX = Wrap16(scrollX + velocityX);
  // Division rounds towards 0 from both sides, so the velocity really dies out; a shift would
  // leave a negative one stuck at -1.
  velocityX = static_cast<int16_t>(velocityX * 7 / 8);
  scrollY = Wrap16(scrollY + velocityY);
  velocityY = static_cast<int16_t>(velocityY * 7 / 8);
  // From 1 by twos: the odd values -1 to 129.
  if ((directions & kMapZoomIn) && zoom < kMapZoomMax) zoom += 2;
  // Zoom moves by two per call whatever the step, so 64 calls go from 1 to 129. At the lowest
  // value, -1, the scale zoom + 128 is still 127.
  if ((directions & kMapZoomOut) && zoom > 0) zoom -= 2;
  // The sticks act on the decayed velocity: they move the map from the
  // next frame on.
  const int32_t h = horizontalAxis.GetValue(), v = verticalAxis.GetValue();
  if (h < -kMapAxisThreshold) velocityX = Wrap16(velocityX - a);
  if (h > kMapAxisThreshold) velocityX = Wrap16(velocityX + a);
  if (v < -kMapAxisThreshold) velocityY = Wrap16(velocityY - a);
  if (v > kMapAxisThreshold) velocityY = Wrap16(velocityY + a);
}

void MapPage::Present(void* argument) { Game_PresentAndClear(static_cast<Display*>(argument), kBackgroundColour); }

void MapPage_DrawMap(Renderer& renderer, RadarMap* radarMap, uint32_t clock, uint16_t scrollX, uint16_t scrollY,
                     int32_t zoom) {
  const int32_t w = renderer.display->width, h = renderer.display->height;
  // At 640 x 480 across is 240, down is 220 and the scroll point lies at (384, 240). Zoom 1 then
  // gives an overview of 129 * 240 * 2 / 128 = 483 by 443, and zoom 129 one of 963 by 883.
  const int32_t across = 3 * w / 8, down = 11 * h / 24;
  const int32_t cx = 6 * w / 10, cy = 5 * h / 10;
  // The clip keeps the enlarged map off the texts on the left. It has to be opened again before
  // the frame, which reaches over the whole display.
  renderer.SetClipRect(static_cast<int16_t>(w - 2 * across), 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
  RadarMap_DrawOverview(radarMap, renderer, cx, cy, (zoom + 128) * across * 2 / 128, (zoom + 128) * down * 2 / 128,
                        static_cast<int32_t>(clock / 1000), scrollX, scrollY, Player_HasItem(kMapSourcesItem));
  renderer.SetClipRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
  // The same quarter of the frame turned a quarter turn from quadrant to
  // quadrant, the map's middle its last corner.
  Hud_DrawQuarterFrame(renderer, kFrameGraphic, cx, cy, 4 * across / 3, 4 * down / 3, kFrameDepth);
}

uint32_t MapPage_LegendColour(const Renderer& renderer, int32_t colourId, int32_t shadeId, int32_t p) {
  const uint32_t shade = Radar_ShadeWord(shadeId), pixel = LevelColour(colourId);
  uint32_t colour = 0;
  for (int c = 0; c < 3; ++c) {
    // With a shade byte of 128, a pixel channel of 200 and p = -128, the steps give 128 * -128 /
    // 256 = -64, then -64 * 200 / 256 = -50, stored as 206. The mask has to come before the shift,
    // or the sign bits would spill into the higher channels.
    const int32_t k = static_cast<int32_t>((shade >> (8 * c)) & 0xFF);
    const int32_t v = static_cast<int32_t>(Radar_ChannelByte(renderer, pixel, c));
    // p is at most 0: the channel is 0 or negative, and its low byte stands.
    const int32_t channel = (k * p / 256) * v / 256;
    colour |= (static_cast<uint32_t>(channel) & 0xFF) << (8 * c);
  }
  return colour;
}

void MapPage::DrawLegend(Renderer& renderer, int32_t w, int32_t h) {
  // The pulse runs from 0 down to -256 once every 655,360 microseconds.
  const int32_t q = static_cast<int32_t>((Clock() / 10) & 0xFFFF);
  // The shift rounds down, so a q of 1 already gives -1 and 65535 gives -256. Halfway, at 327,680
  // microseconds, q is 32768 and p is -128; with h = 480, m is then 480 * -128 / 16384 = -3.
  const int32_t p = -q >> 8;
  const int32_t m = h * p / 16384;
  for (const LegendEntry& e : Legend)
    RadarMap_DrawMarker(renderer, 52 * w / 100, e.markerY100 * h / 100, m,
                        MapPage_LegendColour(renderer, e.colour, kPulseShade, p));
}

void MapPage::DrawTexts(Renderer& renderer, int32_t w, int32_t h) {
  char line[256];
  const TextLight text = LevelShadeLight(kTitleShade);
  std::snprintf(line, sizeof line, "%s %s", LevelText(kTitleText), LevelText(kTitleLevelText));
  LevelDrawText(renderer, line, (w - LevelTextWidth(line)) / 2, 5 * h / 100, text, false);

  int32_t y = h / 8;
  for (int32_t id = kFirstHelpText; id < kFirstHelpText + kHelpTexts; ++id) {
    const char* help = Menu_Text(id);
    TextRecord record;
    // The first missing text ends the list. Each text starts below the pen position that the
    // wrapped drawing left in the record, so a help text of several lines pushes the next one
    // down.
    if (!help || !Game_Font0Text(&record, help, w / 32, y, text)) break;
    record.wrapWidth = 3 * w / 8;
    Font_DrawTextWrapped(renderer, &record);
    y = record.y + 3 * h / 32;
  }

  // Hours start over after 99; 3725 seconds show as 01:02:05.
  const uint32_t seconds = flow->world.level.playTime;
  std::snprintf(line, sizeof line, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 100),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  LevelDrawText(renderer, line, 25 * w / 32, 5 * h / 100, text, false);

  constexpr int32_t kLegendTextY100[3] = {85, 88, 91};
  for (size_t i = 0; i < Legend.size(); ++i)
    LevelDrawText(renderer, LevelText(Legend[i].text), 55 * w / 100, kLegendTextY100[i] * h / 100,
                  LevelShadeLight(Legend[i].textShade), false);
}

void MapPage::Draw(void* argument) {
  auto* display = static_cast<Display*>(argument);
  Game_BeginDraw(display);
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer || !renderer->display) return;
  const int32_t w = renderer->display->width, h = renderer->display->height;
  MapPage_DrawMap(*renderer, flow->world.level.radarMap, Clock(), static_cast<uint16_t>(scrollX),
                  static_cast<uint16_t>(scrollY), zoom);
  DrawLegend(*renderer, w, h);
  DrawTexts(*renderer, w, h);
}
