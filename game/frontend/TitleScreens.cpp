/*
 * Runs the two opening pages, the language carousel and the title movie. Static binding tables
 * turn keys and buttons into control functions, which get an owner number and look up the page it
 * belongs to in the flow's screen list. The language page gathers requests in its fields, applies
 * them in Update and draws from its microsecond clock; confirming asks the flow for the movie
 * page. The movie page starts its movie in the constructor, and its various endings meet in End,
 * which puts the display back and asks for the front end. The two flags below outlive the pages,
 * so a page made again knows it was shown before.
 */
#include "game/frontend/TitleScreens.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screens.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/movie/Movie.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/FixMath.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/TaskLoop.h"
#include "kit/font/Font.h"
#include "platform/File.h"
#include "platform/Movie.h"
#include "platform/UserDirs.h"

DEFINE_MODULE(TitleMovieModule, {Module_NoInit, Noop}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close}, {FrontEndModule_Open, FrontEndModule_Close})

uint8_t LanguageScreenShown = 0;
// Set after the first movie page has called Start, whether or not a movie played; a later page
// then ends in its constructor.
uint8_t TitleMoviePlayed = 0;

namespace {

constexpr uint8_t kEsc = 0x01, kEnter = 0x1C, kSpace = 0x39, kLeftAlt = 0x38, kLeft = 0xCB, kRight = 0xCD;
constexpr int kJoystickButtons = 16;

// Finds the page a control was bound for. The list runs from head.next up to the tail node, which
// holds no screen. A page that has left the list, or one of another type than asked for, gives
// null, and the control then does nothing.
template <class Page>
Page* PageOfOwner(uint32_t owner) {
  GameFlow* flow = Game_GetFlow();
  if (!flow) return nullptr;
  for (TaskListNode* n = flow->gameScreens.head.next; n && n != &flow->gameScreens.tail; n = n->next) {
    auto* screen = static_cast<Screen*>(n->owner);
    if (screen && screen->Owner() == owner) return dynamic_cast<Page*>(screen);
  }
  return nullptr;
}

void ConfirmControl(uint32_t owner, int32_t value, uint64_t) {
  // A zero value is the release; only the press confirms.
  if (!value) return;
  if (auto* page = PageOfOwner<LanguageScreen>(owner)) page->Confirm();
}
// Unlike the confirm and skip controls this passes on both press and release, so the page can tell
// how long a direction is held.
void InputControl(uint32_t owner, int32_t value, uint32_t flag) {
  auto* page = PageOfOwner<Screen>(owner);
  if (!page) return;
  if (value) {
    page->PressInput(flag);
  } else {
    page->ReleaseInput(flag);
  }
}
void LeftControl(uint32_t owner, int32_t value, uint64_t) { InputControl(owner, value, kMenuLeft); }
void RightControl(uint32_t owner, int32_t value, uint64_t) { InputControl(owner, value, kMenuRight); }
void SkipControl(uint32_t owner, int32_t value, uint64_t) {
  if (!value) return;
  if (auto* page = PageOfOwner<TitleMovieScreen>(owner)) page->Skip();
}
void QuitControl(uint32_t, int32_t value, uint64_t) {
  if (value) App_RequestQuit();
}

constinit const ControlDescriptor ConfirmDescriptor{ConfirmControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor LeftDescriptor{LeftControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor RightDescriptor{RightControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor SkipDescriptor{SkipControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor QuitDescriptor{QuitControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreenDescriptor{Game_ToggleFullScreen, kControlPostTimeStamp, 0};

constexpr auto Press = Screen_Press;

// The third field names keys that must not be down: Enter confirms only without left Alt, so
// Alt+Enter switches full screen and does not also choose a language. The tables are passed as
// bare pointers, so the empty last entry marks their end.
constinit const ButtonBindingEntry LanguageKeys[] = {
    {&ConfirmDescriptor, {{kEnter}}, {{kLeftAlt}}},
    Press(&ConfirmDescriptor, kEsc),
    Press(&LeftDescriptor, kLeft),
    Press(&RightDescriptor, kRight),
    {&FullScreenDescriptor, {{kLeftAlt, kEnter}}, {}},
    {},
};
constinit const ButtonBindingEntry LanguagePad[] = {
    Press(&ConfirmDescriptor, 4), Press(&ConfirmDescriptor, 15), Press(&ConfirmDescriptor, 13),
    Press(&LeftDescriptor, 8),    Press(&RightDescriptor, 6),    {},
};
// Escape and Enter skip only without left Alt, which leaves Alt+Escape to quit and Alt+Enter to
// switch full screen.
constinit const ButtonBindingEntry TitleKeys[] = {
    {&SkipDescriptor, {{kEsc}}, {{kLeftAlt}}},   Press(&SkipDescriptor, kSpace),
    {&SkipDescriptor, {{kEnter}}, {{kLeftAlt}}}, {&FullScreenDescriptor, {{kLeftAlt, kEnter}}, {}},
    {&QuitDescriptor, {{kLeftAlt, kEsc}}, {}},   {},
};
// Of buttons 1 to 16, 2 and 3 are the two that do not skip.
constinit const ButtonBindingEntry TitlePad[] = {
    Press(&SkipDescriptor, 1),  Press(&SkipDescriptor, 4),  Press(&SkipDescriptor, 11),
    Press(&SkipDescriptor, 9),  Press(&SkipDescriptor, 5),  Press(&SkipDescriptor, 7),
    Press(&SkipDescriptor, 8),  Press(&SkipDescriptor, 6),  Press(&SkipDescriptor, 12),
    Press(&SkipDescriptor, 10), Press(&SkipDescriptor, 13), Press(&SkipDescriptor, 15),
    Press(&SkipDescriptor, 16), Press(&SkipDescriptor, 14), {},
};

constexpr std::array<ButtonBindingEntry, kJoystickButtons + 1> JoystickConfirms() {
  // One entry more than there are buttons: the zeroed last one ends the table. Buttons count from
  // 1, so entry 0 is button 1 and entry 15 is button 16.
  std::array<ButtonBindingEntry, kJoystickButtons + 1> t{};
  for (int j = 0; j < kJoystickButtons; ++j) t[j] = Press(&ConfirmDescriptor, static_cast<uint8_t>(j + 1));
  return t;
}
constinit const std::array<ButtonBindingEntry, kJoystickButtons + 1> LanguageJoystick = JoystickConfirms();

constexpr BindingTable LanguageBindingTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = LanguageKeys;
  t.buttons[kInputJoystick] = LanguageJoystick.data();
  t.axes[kInputJoystick] = MenuAxisBindings;
  for (int type = 6; type <= 9; ++type) t.buttons[type] = LanguagePad;
  return t;
}
constexpr BindingTable TitleBindingTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = TitleKeys;
  for (int type = 6; type <= 9; ++type) t.buttons[type] = TitlePad;
  return t;
}
constinit const BindingTable LanguageTable = LanguageBindingTable();
constinit const BindingTable TitleTable = TitleBindingTable();

// Binds the table under the page's owner number, which PageOfOwner later matches. Both callers are
// constructors, and a constructor that throws does not get its destructor run, so a set that
// failed to build is released here before the throw.
void BindPage(Screen& page, BindingSet* set, const BindingTable& table) {
  if (Status s = InputBindings_Build(set, table, page.Owner())) {
    InputBindings_Release(set);
    Status_Throw(s);
  }
  InputBindings_Attach(&page.map, *set);
}

uint32_t ColourWord(int32_t id) {
  uint32_t colour = 0;
  // Two bytes go into the low half of the word; a missing record gives 0.
  if (const void* record = Resource_Entry(ResourceTable::Colour, id)) std::memcpy(&colour, record, 2);
  return colour;
}

struct Rgb {
  int32_t r, g, b;
};
Rgb ShadeRgb(int32_t id) {
  // Stays zero when there is no record, so a missing shade is black. The fourth byte is read but
  // not used.
  uint8_t bytes[4] = {};
  if (const void* record = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(bytes, record, 4);
  return {bytes[0], bytes[1], bytes[2]};
}

// One line of Font 0 centred on x, inline graphics from the game's.
void DrawCentredText(Renderer& renderer, const char* text, int32_t x, int32_t y, TextLight colour) {
  TextRecord record;
  if (Game_Font0Text(&record, text, x, y, colour, true)) Font_DrawText(renderer, &record);
}

// The quarter-wave sine, -32767..32767 for 65536 a turn.
int32_t Sine(int32_t angle) { return SineTable_Lookup(angle & 0xFFFF); }

}  // namespace

// ---------------------------------------------------------------------------
// The flag's strip.

const std::vector<FlagQuad>& LanguageScreen_FlagWalk() {
  // Built on the first call and kept. Both paths start at corner 0,0 and end at 65536,65536: A
  // goes along u and then v, B along v and then u. The quads between them cover the square in 88
  // slanting slices. The first has u 0, 929, 0, 0 and v 0, 0, 4096, 0, a triangle, because the
  // paths still share their start.
  static const std::vector<FlagQuad> quads = [] {
    std::vector<FlagQuad> out;
    int32_t au = 0, av = 0, bu = 0, bv = 0;
    bool aTurned = false, bTurned = false, done = false;
    while (!done) {
      const int32_t pau = au, pav = av, pbu = bu, pbv = bv;
      // The length of this step: a full 2048 moves a path 929 in u or 4096 in v.
      int32_t t = 2048;
      if (!aTurned) {
        if (au + 929 > 65536) {
          // A's last step in u is cut short at the edge, and t shrinks with it so that B keeps
          // pace. After 70 steps au is 65030; the 506 left give t = 1114, and B moves 505 instead
          // of 929.
          t = static_cast<int32_t>(static_cast<int64_t>(65536 - au) * 65536 / 29746);
          au = 65536;
          aTurned = true;
        } else {
          au += 929;
        }
      } else if (av + 4096 > 65536) {
        done = true;
      } else {
        av += 4096;
      }
      if (!done) {
        if (!bTurned) {
          if (bv + 2 * t > 65536) {
            bv = 65536;
            bTurned = true;
          } else {
            bv += 2 * t;
          }
        } else {
          bu += static_cast<int32_t>(static_cast<int64_t>(t) * 29746 / 65536);
          if (bu > 65536) done = true;
        }
      }
      // Whichever path runs out first, both jump to the far corner, so the last quad closes the
      // strip.
      if (done) au = av = bu = bv = 65536;
      out.push_back({{pau, au, bu, pbu}, {pav, av, bv, pbv}});
    }
    return out;
  }();
  return quads;
}

// ---------------------------------------------------------------------------
// The language choice.

LanguageScreen::LanguageScreen(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_) {
  SetControlMap(&map);
  // The stored word may be out of range, and the language picks a flag and a name, so it is held
  // to 0 to 5.
  language = std::clamp(Settings_Word(kSettingLanguage), 0, kLanguageCount - 1);
  backgroundColour = ColourWord(kLanguageBackgroundColour);
  BindPage(*this, &bindings, LanguageTable);
  if (CurrentWorld) CurrentWorld->PauseMusic();
  // The flags and the language names are overlay 2's; without a preload
  // file (a bare test) there is nothing to load.
  if (OverlayIndex) Preload_LoadOverlay(2);
  // On a later showing the clock starts past both fades, so input counts at once.
  if (LanguageScreenShown) clock = 2 * kLanguageFadeTime;
  LanguageScreenShown = 1;
  // With settings already loaded the choice has been made before, and the page asks to move on
  // straight away.
  if (flow->settingsLoaded) flow->RequestMode(kModeTitleMovie);
}

LanguageScreen::~LanguageScreen() { InputBindings_Release(&bindings); }

int32_t LanguageScreen::GetKind() const { return kScreenLanguage; }

// Only notes the wish; Update carries it out. Several presses before that count as one step, and
// the latest direction wins.
void LanguageScreen::OnLeft() {
  stepRequest = -1;
  idleTime = 0;
}

void LanguageScreen::OnRight() {
  stepRequest = 1;
  idleTime = 0;
}

void LanguageScreen::Update(int32_t step, int32_t elapsed) {
  Screen::Update(step, elapsed);
  // The clock only matters up to the fades; it stops well before it wraps.
  clock = static_cast<int32_t>(std::min<int64_t>(int64_t{clock} + step, 1 << 30));
  // A request made during the first second is not lost: it waits in stepRequest until the fade is
  // over.
  if (clock > kLanguageFadeTime && stepRequest) {
    language += stepRequest;
    if (language > kLanguageCount - 1) language = 0;
    if (language < 0) language = kLanguageCount - 1;
    // Changing the language shifts the flags' angles by a sixth of a turn at once. An offset of
    // 10922 the other way cancels that jump, so the carousel glides to its new place as the offset
    // shrinks.
    carouselOffset += stepRequest * 65536 / kLanguageCount;
    stepRequest = 0;
  }
  // Loses an eighth per Update, whatever the step: 10922, 9556, 8361 and so on. Division rounds
  // toward zero, so the offset reaches exactly 0 from either side.
  carouselOffset = carouselOffset * 7 / 8;
  idleTime = static_cast<int32_t>(std::min<int64_t>(int64_t{idleTime} + step, 1 << 30));
  if (idleTime > kLanguageIdleTimeOut) Confirm();
}

void LanguageScreen::Confirm() {
  if (clock <= kLanguageFadeTime) return;
  idleTime = 0;
  // An error while storing or saving is dropped, so the game still goes on to the movie.
  Status s = Catch_Try([&] {
    if (Settings_Word(kSettingLanguage) != language) {
      Settings_Word(kSettingLanguage) = language;
      Preload_SetVariants(std::min(Settings_Word(kSettingResolution), 4), language);
    }
    // Saved here only when no settings were loaded.
    if (!flow->settingsLoaded) Settings_Save();
  });
  Status_Release(s);
  flow->RequestMode(kModeTitleMovie);
}

void LanguageScreen::Present(void* argument) {
  if (auto* display = static_cast<Display*>(argument)) display->PresentAndClear(backgroundColour);
}

void LanguageScreen::Draw(void* argument) {
  auto* display = static_cast<Display*>(argument);
  Game_BeginDraw(display);
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer) return;
  renderer->SetZMode(0, 0);
  const bool fading = clock < kLanguageFadeTime;
  // 64 bits, because 65536 times a clock near 1000000 does not fit in 32.
  const int64_t t = clock;
  // Colours fade in channel by channel during the first second.
  auto fade = [&](int32_t channel) { return fading ? static_cast<int32_t>(channel * t / kLanguageFadeTime) : channel; };
  uint8_t pair[4] = {};
  if (const void* record = Resource_Entry(ResourceTable::Colour, kLanguageShadowColour)) std::memcpy(pair, record, 4);
  {
    // The first two bytes, low byte first, are a colour of 5 red, 6 green and 5 blue bits. Each
    // part is faded by itself and the lowest green bit is dropped: 0xFFFF halfway through the fade
    // gives 15, 30 and 15, packed as 0x7BCF.
    const uint32_t native = pair[0] | (pair[1] << 8);
    const int32_t r = (native >> 11) & 31, g = (native >> 5) & 63, b = native & 31;
    shadowColour = static_cast<uint32_t>((fade(r) << 11) | ((fade(g) & 0x3E) << 5) | fade(b));
  }
  // The stored colour holds for the first second. During the next one the background rises from
  // black towards 64, 64, 248, being 32, 32, 124 at 1500000. After that neither branch runs and
  // the last value stays.
  if (clock <= kLanguageFadeTime) {
    backgroundColour = ColourWord(kLanguageBackgroundColour);
  } else if (clock < 2 * kLanguageFadeTime) {
    const int64_t k = clock - kLanguageFadeTime;
    backgroundColour = renderer->NativeColour(static_cast<uint8_t>(64 * k / kLanguageFadeTime),
                                              static_cast<uint8_t>(64 * k / kLanguageFadeTime),
                                              static_cast<uint8_t>(248 * k / kLanguageFadeTime));
  }
  // During the fade the flags spiral out from the middle: at half time the radii are 150 and 110
  // and the carousel is half a turn round. The extra turn ends at 65536, which the mask below
  // makes 0, so there is no jump when the fade ends.
  int32_t rx = 300, ry = 220, extra = 0;
  if (fading) {
    rx = static_cast<int32_t>(300 * t / kLanguageFadeTime);
    ry = static_cast<int32_t>(220 * t / kLanguageFadeTime);
    extra = static_cast<int32_t>(65536 * t / kLanguageFadeTime);
  }
  for (int32_t i = 0; i < kLanguageCount; ++i) {
    // The chosen flag gets angle 0: with i equal to language the sum is 65536, masked to 0. The
    // next flag is at 10922. Adding kLanguageCount keeps the difference positive.
    const int32_t a = ((i - language + kLanguageCount) * 65536 / kLanguageCount + carouselOffset + extra) & 0xFFFF;
    const int32_t x = 500 + Sine(a) * rx / 32768;
    // A quarter turn added to the sine gives the cosine, so angle 0 lies lowest on the screen, at
    // the front.
    const int32_t y = 280 + Sine(a + 16384) * ry / 32768;
    // 255 at the front, falling to 0 half a turn away, the same on both sides.
    const int32_t nearness = a < 32768 ? (32767 - a) / 128 : (a - 32768) / 128;
    DrawShadow(*renderer, x, y, nearness);
    DrawFlag(*renderer, x, y, i, nearness);
  }
  // The text id is the language number itself.
  if (const char* text = static_cast<const char*>(Resource_Entry(ResourceTable::Text, language))) {
    const Rgb shade = ShadeRgb(kLanguageNameShade);
    DrawCentredText(*renderer, text, static_cast<int32_t>(display->GetWidth()) / 2,
                    9 * static_cast<int32_t>(display->GetHeight()) / 10,
                    {static_cast<uint8_t>(fade(shade.r)), static_cast<uint8_t>(fade(shade.g)),
                     static_cast<uint8_t>(fade(shade.b)), 0});
  }
}

namespace {

struct FlagPointOut {
  int32_t x, y, light;
};

// Places one flag point, with u and v from 0 to 256 across the picture and n the nearness. In
// units of a 512 by 512 layout the flag is 160 by 104; m scales it from a half at the back to
// nearly full size at the front, and k, 0 to 5, strengthens wave and light in the front half.
FlagPointOut FlagPointAt(int32_t x0, int32_t y0, int32_t u, int32_t v, int32_t n, int32_t clock, bool shadow) {
  const int32_t k = n < 128 ? 0 : (n - 128) * 6 / 128;
  const int32_t m = n + 256;
  const int64_t sx = LayoutWidth > 0 ? LayoutWidth : 512, sy = LayoutHeight > 0 ? LayoutHeight : 512;
  // The wave's phase: a little over two waves across the flag, half a wave from top to bottom,
  // moving one full wave in 1048576 microseconds.
  const int32_t p = 564 * u - clock / 16 + 128 * v;
  const int64_t sv = Sine(p), cv = Sine(p + 16384);
  const int64_t uu = int64_t{u} * u;
  // The swing grows with the square of u, so the edge at u = 0 stays still. At the free edge it
  // reaches about 8 pixels at the front and 2 at the back.
  const int32_t w = static_cast<int32_t>((uu * 10 / 2048) * (k + 2) * sv >> 23);
  FlagPointOut out{};
  const int64_t across = (u * 160 / 256 - 80) * m / 512;
  if (!shadow) {
    out.x = static_cast<int32_t>((x0 + across) * sx / 512) + 3 * w / 4;
    out.y = static_cast<int32_t>((y0 + (v * 104 / 256 - 52) * m / 512) * sy / 512) - w;
    // The light follows the cosine, the slope of the wave, so folds brighten and darken as they
    // pass. At the still edge it is 9 in front and 4 at the back; the clamp keeps it on the 17
    // flag shades.
    out.light = std::clamp(static_cast<int32_t>((k + 4) + ((uu * 12 / 2048) * (k + 2) * cv >> 22)), 0, 16);
  } else {
    const int32_t q = v * 104 / 256 - 52;
    // Higher points throw their shadow farther. At the front the top has r = 185 and moves 46
    // right and 123 down, the bottom has 81 and moves 20 right and 54 down, so the shadow lies
    // flattened below the flag.
    const int32_t r = (134 - q) * m / 512;
    out.x = static_cast<int32_t>((x0 + across) * sx / 512 + (r / 4) * sx / 512);
    out.y = static_cast<int32_t>((y0 + q * m / 512 + 2 * r / 3) * sy / 512) - w;
  }
  return out;
}

// A flag's grid coordinate (0 to 65536 across the picture) in whole texels;
// the far edge stays on the last texel row and column, where 65536 would
// read the row past the picture.
uint32_t TextureCoordinate(int32_t grid) { return std::min<uint32_t>(static_cast<uint32_t>(grid / 256) * 256, 65535); }

}  // namespace

void LanguageScreen::DrawFlag(Renderer& renderer, int32_t x0, int32_t y0, int32_t flag, int32_t nearness) {
  const auto* graphic =
      static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Graphic, kLanguageFlagGraphic + flag));
  if (!graphic) return;
  const bool fading = clock < kLanguageFadeTime;
  // Walks the same strip as the shadow, so both bend alike at a given clock.
  for (const FlagQuad& quad : LanguageScreen_FlagWalk()) {
    PrimitiveRecordWriter record(kPrimTexUVGouraud, 4);
    record.Graphic(graphic);
    for (int c = 0; c < 4; ++c) {
      const FlagPointOut p = FlagPointAt(x0, y0, quad.u[c] / 256, quad.v[c] / 256, nearness, clock, false);
      Rgb light = ShadeRgb(kLanguageFlagShade + p.light);
      if (fading) {
        light = {static_cast<int32_t>(int64_t{light.r} * clock / kLanguageFadeTime),
                 static_cast<int32_t>(int64_t{light.g} * clock / kLanguageFadeTime),
                 static_cast<int32_t>(int64_t{light.b} * clock / kLanguageFadeTime)};
      }
      record.Vertex(c, static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), 0)
          .Light(c, static_cast<uint8_t>(light.r), static_cast<uint8_t>(light.g), static_cast<uint8_t>(light.b))
          .Coordinates(c, TextureCoordinate(quad.u[c]), TextureCoordinate(quad.v[c]));
    }
    record.Draw(renderer);
  }
}

void LanguageScreen::DrawShadow(Renderer& renderer, int32_t x0, int32_t y0, int32_t nearness) {
  for (const FlagQuad& quad : LanguageScreen_FlagWalk()) {
    PrimitiveRecordWriter record(kPrimFlat, 4);
    // Draw works out shadowColour before the carousel loop, so the shadow fades in together with
    // the flags.
    record.Colour(shadowColour);
    for (int c = 0; c < 4; ++c) {
      const FlagPointOut p = FlagPointAt(x0, y0, quad.u[c] / 256, quad.v[c] / 256, nearness, clock, true);
      record.Vertex(c, static_cast<int16_t>(p.x), static_cast<int16_t>(p.y), 0);
    }
    record.Draw(renderer);
  }
}

// ---------------------------------------------------------------------------
// The title movie.

TitleMovieScreen::TitleMovieScreen(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_) {
  SetControlMap(&map);
  BindPage(*this, &bindings, TitleTable);
  // End only asks the flow for the front end; the page itself lives on until the flow changes
  // mode.
  if (TitleMoviePlayed) {
    End();
  } else {
    Start();
    TitleMoviePlayed = 1;
  }
}

namespace {

// The screen lets go of its movie before closing it: a close that raises
// (a rewind that fails) has still freed the movie, which must not be closed
// again by the screen's end or its destructor.
void CloseTitleMovie(Movie*& movie) {
  Movie* closing = movie;
  movie = nullptr;
  if (closing) Status_Release(Catch_Try([closing] { Movie_Close(closing); }));
}

// Said once, on standard error and in debug.log: the game goes on without
// the movie.
void SayTitleMovieFailed(Status s) {
  // The status is only described here; both callers still release it.
  char why[300];
  Status_Describe(why, sizeof why, s);
  const std::string text =
      std::string("zoltaric: the title movie ") + kTitleMovieFile + " cannot be played (" + why + "); it is skipped";
  std::fprintf(stderr, "%s\n", text.c_str());
  platform::AppendDebugLog(text.c_str());
}

}  // namespace

TitleMovieScreen::~TitleMovieScreen() {
  CloseTitleMovie(movie);
  InputBindings_Release(&bindings);
}

int32_t TitleMovieScreen::GetKind() const { return kScreenTitleMovie; }

void TitleMovieScreen::Start() {
  CloseTitleMovie(movie);
  // Opened just to learn whether the file is usable, and closed again below; Movie_Open takes the
  // name, not this handle.
  File* probe = nullptr;
  if (Status s = File_Open(&probe, kTitleMovieFile, 0, platform::kMovieFileMax)) {
    // No movie is no fault of the set; one that is there but cannot be
    // opened is said.
    std::error_code ec;
    const std::string mapped = platform::MapPath(kTitleMovieFile);
    // symlink_status looks at the link itself, so a link whose target is gone counts as present
    // and is reported.
    if (!mapped.empty() &&
        std::filesystem::symlink_status(mapped, ec).type() != std::filesystem::file_type::not_found) {
      SayTitleMovieFailed(s);
    }
    Status_Release(s);
    // Leaves movie null, which makes the next Update end the page. The early returns further down
    // rely on the same.
    return;
  }
  std::fclose(probe);
  DisplayHook* hook = GetHook();
  if (!hook) return;
  // The movie plays at resolution 2; the setting keeps its value whatever
  // the reopen does, and a display that cannot reopen skips the movie.
  const int32_t resolution = Settings_Word(kSettingResolution);
  Settings_Word(kSettingResolution) = 2;
  Status reopened = Catch_Try([&] { Game_ReopenDisplay(hook, 2); });
  // Put back before the result is looked at, so a failed reopen cannot leave 2 in the player's
  // settings.
  Settings_Word(kSettingResolution) = resolution;
  if (reopened) {
    Status_Release(reopened);
    return;
  }
  Display* display = hook->GetDisplay();
  if (!display) return;
  Status s = Catch_Try([&] {
    // The member is set before the movie starts, so if starting or running raises, the open movie
    // can still be closed below.
    movie = Movie_Open(display, kTitleMovieFile, 0, 0, static_cast<int32_t>(display->GetWidth()),
                       static_cast<int32_t>(display->GetHeight()));
    Movie_Start(movie);
    Movie_Run(movie);
  });
  if (s) {
    SayTitleMovieFailed(s);
    Status_Release(s);
    CloseTitleMovie(movie);
    End();
  }
}

void TitleMovieScreen::Update(int32_t step, int32_t elapsed) {
  Screen::Update(step, elapsed);
  if (ended) return;
  if (!movie || Movie_GetState(movie) == kMovieStateEnded) End();
}

void TitleMovieScreen::Skip() {
  // Several skip buttons may arrive together; after the first, the rest must not reopen the
  // display again.
  if (!ended) End();
}

// The movie was opened on the current display, so it is closed before that display is reopened at
// the player's resolution. A failed reopen is dropped and the front end is still asked for. Update
// and Skip test ended before calling this.
void TitleMovieScreen::End() {
  CloseTitleMovie(movie);
  if (DisplayHook* hook = GetHook()) {
    Status_Release(Catch_Try([&] { Game_ReopenDisplay(hook, Settings_Word(kSettingResolution)); }));
  }
  flow->RequestMode(kModeFrontEnd);
  ended = 1;
}

void TitleMovieScreen::Draw(void* argument) {
  Game_BeginDraw(static_cast<Display*>(argument));
  if (movie) Movie_Update();
}
