/*
 * Runs the page between levels: three insets open one after another with the kills, time, result,
 * rank and save prompt, or, when the campaign end is requested, a scrolling credits roll. Input
 * callbacks find the newest screen and either call an action or set input flags, which HandleInput
 * passes to the save slot menu. Update turns the microsecond step into milliseconds and drives the
 * clocks, the delayed save and the exit countdown, whose end requests the next mode. Draw also
 * moves state on: it creates the pages in turn, and drawing the second page works out the grade
 * and adds it to the player. While the slot menu is open it takes the place of the text, and
 * continuing or saving is refused.
 */
#include "game/frontend/LevelResultsScreen.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/InsetView.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/LoadingScreen.h"
#include "game/frontend/SaveManager.h"
#include "game/frontend/SaveSlotMenu.h"
#include "game/frontend/Screens.h"
#include "game/player/PlayerController.h"
#include "game/player/RadarMap.h"
#include "game/world/DemoMode.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelFormat.h"

namespace {

// PC keyboard scan codes, where the extended keys have 0x80 added: the up arrow is 0x48 + 0x80 =
// 0xC8.
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kY = 0x15, kO = 0x18, kS = 0x1F, kG = 0x22, kJ = 0x24, kN = 0x31,
                  kEnter = 0x1C, kLeftAlt = 0x38, kSpace = 0x39, kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD;
// These bits share the inputFlags word with the kMenu bits that the same InputControl template
// sets, so a new flag must not overlap either group.
constexpr uint32_t kFlagYes = 0x40, kFlagNo = 0x80, kFlagSlotMenu = 0x100, kFlagBack = 0x200;
constexpr uint32_t kLevelNewGame = 22, kLevelCampaignEnd = 1;
constexpr int32_t kStatisticsMs = 4000, kExitMs = 1000;
constexpr int32_t kEmblemShape = 98, kCreditsShape = 691;
constexpr int32_t kTextShade = 5, kHeadingShade = 4, kCreditsLightShade = 14;
constexpr int32_t kPresentColour = 32;
constexpr int32_t kCongratulationText = 816;
constexpr int16_t kPagePoints[3][2] = {{900, 150}, {900, 500}, {900, 850}};

LevelResultsScreen* Current() { return Screen_NewestAs<LevelResultsScreen>(); }

// A control callback is a plain function without a context pointer, so the action is a template
// argument and the screen is looked up on each call. Releases (value 0) are ignored, as are events
// that arrive while no results screen exists.
template <void (LevelResultsScreen::*Action)()>
void ActionControl(uint32_t, int32_t value, uint64_t) {
  if (!value) return;
  if (LevelResultsScreen* screen = Current()) (screen->*Action)();
}
// Unlike ActionControl this passes on the release too, so the flag follows the button; HandleInput
// reads the flags later.
template <uint32_t Flag>
void InputControl(uint32_t, int32_t value, uint64_t) {
  LevelResultsScreen* screen = Current();
  if (!screen) return;
  if (value)
    screen->PressInput(Flag);
  else
    screen->ReleaseInput(Flag);
}
void QuitControl(uint32_t, int32_t value, uint64_t) {
  if (value) App_RequestQuit();
}

constinit const ControlDescriptor ContinueDescriptor{ActionControl<&LevelResultsScreen::OnContinueAction>,
                                                     kControlPostTimeStamp, 0};
constinit const ControlDescriptor SaveDescriptor{ActionControl<&LevelResultsScreen::OnSaveAction>,
                                                 kControlPostTimeStamp, 0};
constinit const ControlDescriptor YesDescriptor{InputControl<kFlagYes>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor NoDescriptor{InputControl<kFlagNo>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor SlotMenuDescriptor{InputControl<kFlagSlotMenu>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor BackDescriptor{InputControl<kFlagBack>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor SelectDescriptor{InputControl<kMenuSelect>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor UpDescriptor{InputControl<kMenuUp>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor DownDescriptor{InputControl<kMenuDown>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor LeftDescriptor{InputControl<kMenuLeft>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor RightDescriptor{InputControl<kMenuRight>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreenDescriptor{Game_ToggleFullScreen, kControlPostTimeStamp, 0};
constinit const ControlDescriptor QuitDescriptor{QuitControl, kControlPostTimeStamp, 0};

constexpr auto Press = Screen_Press;
constexpr auto Both = Screen_Both;
constexpr auto Without = Screen_Without;

// One key may feed several controls. S is both save and yes: OnSaveAction returns while the slot
// menu is open, and HandleInput passes yes on only while it is open, so the two never act
// together. Esc and Enter are split by left Alt, so that quitting or toggling full screen does not
// also go back or select. The empty entry ends the list.
constinit const ButtonBindingEntry ResultsKeys[] = {
    Without(&BackDescriptor, kEsc, kLeftAlt),
    Both(&QuitDescriptor, kEsc, kLeftAlt),
    Press(&ContinueDescriptor, kSpace),
    Press(&ContinueDescriptor, kG),
    Press(&SaveDescriptor, kS),
    Press(&YesDescriptor, kS),
    Press(&YesDescriptor, kY),
    Press(&YesDescriptor, kO),
    Press(&YesDescriptor, kJ),
    Press(&NoDescriptor, kN),
    Press(&SlotMenuDescriptor, kBackspace),
    Press(&UpDescriptor, kUp),
    Press(&DownDescriptor, kDown),
    Press(&LeftDescriptor, kLeft),
    Press(&RightDescriptor, kRight),
    Without(&SelectDescriptor, kEnter, kLeftAlt),
    Both(&FullScreenDescriptor, kLeftAlt, kEnter),
    {},
};
// Buttons 15 and 4 each send continue and select. The slot menu decides which one acts:
// OnContinueAction returns while it is open and OnSelect does nothing while it is closed.
constinit const ButtonBindingEntry ResultsPad[] = {
    Press(&BackDescriptor, 13),
    Press(&ContinueDescriptor, 15),
    Press(&SelectDescriptor, 15),
    Press(&ContinueDescriptor, 4),
    Press(&SelectDescriptor, 4),
    Press(&SaveDescriptor, 14),
    Press(&UpDescriptor, 5),
    Press(&DownDescriptor, 7),
    Press(&LeftDescriptor, 8),
    Press(&RightDescriptor, 6),
    {},
};
constinit const JoystickButtonTable ResultsJoystick = Screen_JoystickButtons(&ContinueDescriptor);

// The menu's buttons without the menu axes: the page has none.
constexpr BindingTable ResultsTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = ResultsKeys;
  t.buttons[kInputJoystick] = ResultsJoystick.data();
  // Input types 6 to 9 share one button list; types not named in this function keep the empty
  // entry from the value initialisation.
  for (int type = 6; type <= 9; ++type) t.buttons[type] = ResultsPad;
  return t;
}
constinit const BindingTable ResultsBindings = ResultsTable();

LevelController& Level(GameFlow* flow) { return flow->world.level; }

uint32_t LevelFlags(GameFlow* flow) {
  const LevelController& level = Level(flow);
  return level.levelFlags[LevelController::Row(level.loadedLevel)];
}

// Kills by victim side kind (row 7 + kind) and attacker side kind: the
// hostile objects destroyed by anyone but the hostile side, and the player
// vehicles, team and friendly objects a player's vehicle destroyed.
int64_t HostileKills(const MissionStats* stats) {
  if (!stats) return 0;
  const uint32_t* hostile = stats->counts[7 + 1];
  // The first term is widened so that the whole sum is done in 64 bits and cannot wrap. Column 1,
  // the hostile side's own kills, is left out.
  return int64_t{hostile[0]} + hostile[2] + hostile[3] + hostile[4];
}
int64_t PlayerKills(const MissionStats* stats) {
  if (!stats) return 0;
  return int64_t{stats->counts[7 + 0][0]} + stats->counts[7 + 2][0] + stats->counts[7 + 3][0];
}

// A transition of the page that is more than 89 % done.
bool NearlyOpen(const InsetView* page) {
  if (!page || page->state == kInsetClosed) return false;
  // A page without a transition length counts as done. The product test below would compare 0 > 0
  // and hold the next page back for good.
  if (page->transitionTime <= 0) return true;
  // With the 500000 that MakePage sets, this turns true once the timer is below 55000: 445001 *
  // 100 is more than 89 * 500000 = 44500000. The 64-bit products keep such values from
  // overflowing.
  return int64_t{page->transitionTime - page->timer} * 100 > int64_t{89} * page->transitionTime;
}

// One line of Font record 0 in the colour, revealed by the fade word,
// wrapped within wrap; x is where its left edge stands.
void DrawLine(Renderer& renderer, const char* text, int32_t x, int32_t y, int32_t wrap, int32_t fade,
              TextLight colour) {
  TextRecord record;
  if (!Game_Font0Text(&record, text, x, y, colour)) return;
  record.wrapWidth = wrap;
  record.flags = kTextReveal;
  // Callers pass the time since the line is due, so lines that should appear later pass smaller
  // values, negative before their start.
  record.revealTime = fade;
  Font_DrawTextWrapped(renderer, &record);
}

// Right-aligned at the text column's edge.
void DrawRight(Renderer& renderer, const char* text, int32_t right, int32_t y, int32_t w, int32_t fade) {
  DrawLine(renderer, text, right - LevelTextWidth(text), y, w, fade, LevelShadeLight(kTextShade));
}

// The shape's radius, 0 without the record.
int32_t ShapeRadius(int32_t id) {
  const void* shape = Resource_Entry(ResourceTable::Shape, id);
  return shape ? Model_ReadHeader(shape).radius : 0;
}

// A view of the display's draw target centred at (x, y) with the fog band.
ViewRecord ModelView(Display* display, const RenderView* flowView, int32_t x, int32_t y, int32_t fogStart,
                     int32_t fogEnd) {
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  view.drawList = flowView ? flowView->drawList : nullptr;
  // The flow's view may be absent or have no draw list; the display's own renderer then takes its
  // place. If that fails too, DrawShape publishes the view and draws nothing.
  if (!view.drawList && display) view.drawList = display->GetRenderer();
  view.centreX = x;
  view.centreY = y;
  view.fogStart = fogStart;
  view.fogEnd = fogEnd;
  return view;
}

void DrawShape(ViewRecord& view, int32_t shape, const Matrix& orientation) {
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
  if (!view.drawList) return;
  DefaultValueSource source;
  // The shape stands 1300 in front of the camera. The fog distances in DrawModels are built round
  // the same number, so the two must change together.
  source.item = {&source, {{0, 0, 1300}, orientation}, static_cast<int16_t>(shape)};
  Model_DrawGraphic(view, source.item);
}

}  // namespace

// ---------------------------------------------------------------------------
// The credits

namespace {

// A row is a text id, a string and a heading mark. A nonzero id wins over the string; a row with
// neither is a gap that takes up height but draws nothing.
constexpr CreditsRow T(int16_t id) { return {id, nullptr, 0}; }
constexpr CreditsRow TH(int16_t id) { return {id, nullptr, 1}; }
constexpr CreditsRow S(const char* s) { return {0, s, 0}; }
constexpr CreditsRow B() { return {0, nullptr, 0}; }
// The congratulation row: its string is the screen's buffer.
constexpr CreditsRow C() { return {0, "", 0}; }

}  // namespace

// The game's own credit lines are Texts 811 to 815 and 817 to 852; under
// their headings stand this project's team and what it is built with.
constexpr const char* kTeam = "The Zoltaric team";
// Row k stands k row heights below the first, so the order here is the order on screen. The
// congratulation must stay at kCreditsCongratulationRow, and adding or removing rows means
// adjusting the counts asserted below and the loop length in CreditsScroll.
constexpr CreditsRow CreditsTable[kCreditsRows] = {
    TH(811),
    T(812),
    T(813),
    B(),
    B(),
    TH(814),
    T(815),
    B(),
    B(),
    B(),
    // Row 10.
    C(),
    B(),
    B(),
    TH(817),
    S(kTeam),
    B(),
    TH(818),
    S(kTeam),
    B(),
    TH(819),
    S(kTeam),
    B(),
    TH(820),
    S(kTeam),
    B(),
    TH(821),
    S(kTeam),
    B(),
    TH(822),
    S(kTeam),
    B(),
    TH(823),
    S(kTeam),
    B(),
    TH(824),
    S(kTeam),
    B(),
    TH(825),
    S(kTeam),
    B(),
    TH(826),
    S(kTeam),
    B(),
    TH(827),
    S(kTeam),
    B(),
    TH(828),
    S(kTeam),
    B(),
    TH(829),
    S(kTeam),
    B(),
    TH(830),
    S(kTeam),
    B(),
    TH(831),
    S(kTeam),
    B(),
    TH(832),
    S(kTeam),
    B(),
    TH(833),
    S(kTeam),
    B(),
    TH(834),
    S(kTeam),
    B(),
    TH(835),
    S(kTeam),
    B(),
    TH(836),
    S(kTeam),
    B(),
    TH(837),
    S(kTeam),
    B(),
    T(842),
    T(843),
    T(844),
    T(845),
    B(),
    B(),
    TH(838),
    T(846),
    T(847),
    B(),
    TH(839),
    S("GCC, the GNU C++ compiler"),
    S("Clang"),
    S("The GNU C library"),
    S("The GNU C++ library"),
    B(),
    TH(840),
    S("SDL2"),
    S("SDL2_mixer"),
    S("libpng"),
    S("zlib"),
    S("FreeType"),
    S("The DejaVu fonts"),
    S("FFmpeg's libavformat"),
    S("libavcodec"),
    S("libswscale"),
    S("libswresample"),
    S("ENet"),
    S("EGL"),
    S("OpenGL"),
    S("Mesa and its llvmpipe"),
    S("GoogleTest"),
    S("Google Benchmark"),
    B(),
    TH(841),
    S("CMake"),
    S("Ninja"),
    S("GNU Make"),
    S("ccache"),
    S("Git"),
    S("clang-format"),
    S("pkg-config"),
    S("AddressSanitizer"),
    S("UndefinedBehaviorSanitizer"),
    S("ThreadSanitizer"),
    S("libFuzzer"),
    S("Xvfb"),
    S("Bash"),
    S("Python"),
    B(),
    T(848),
    T(849),
    B(),
    B(),
    T(850),
    B(),
    T(851),
    B(),
    T(852),
    B(),
    B(),
    B(),
    B(),
    B(),
    B(),
    B(),
    B(),
};

namespace {

// Evaluated at compile time only, by the assertions below. The first three split the table without
// overlap, 41 + 56 + 46 = 143 rows, so an edit that loses or adds a row stops the build.
constexpr int CountRows(bool (*which)(const CreditsRow&)) {
  int n = 0;
  for (const CreditsRow& row : CreditsTable) n += which(row) ? 1 : 0;
  return n;
}
static_assert(CountRows([](const CreditsRow& r) { return r.textId != 0; }) == 41);
static_assert(CountRows([](const CreditsRow& r) { return r.textId == 0 && r.string != nullptr; }) == 56);
static_assert(CountRows([](const CreditsRow& r) { return r.textId == 0 && r.string == nullptr; }) == 46);
static_assert(CountRows([](const CreditsRow& r) { return r.heading != 0; }) == 27);

}  // namespace

// Pixels scrolled at a given age in milliseconds: one screen height every 14400 ms, starting over
// at the loop length. For height 480 a row is 24 and s is 288, so the loop is 139 * 24 + 288 =
// 3624 pixels, or 108.72 s. The last text, row 134, has faded out by 3504, so the jump back to 0
// happens on an empty screen. A negative age counts as 0, and a height too small for a loop gives
// 0.
int32_t LevelResultsScreen::CreditsScroll(int32_t height, int32_t age) {
  const int32_t r = 5 * height / 100, s = height / 2 + 2 * r;
  const int64_t loop = int64_t{139} * r + s;
  if (loop <= 0) return 0;
  return static_cast<int32_t>((int64_t{height} * std::max(age, 0) / 14400) % loop);
}

// Brightness of a credit line at height y, from 0 to 256. For height 480 the band is 96 pixels:
// lines fade in from y 480 to 384, stay full down to 288 and fade out until 192. At y 432 the
// result is 256 - 48 * 256 / 96 = 128. Heights too small for a band give full brightness, which
// also avoids dividing by 0.
int32_t LevelResultsScreen::CreditsFade(int32_t height, int32_t y) {
  const int32_t r = 5 * height / 100, s = height / 2 + 2 * r;
  const int32_t band = 4 * r;
  if (band <= 0) return 256;
  if (y > height - band) return std::max(0, 256 + (height - band - y) * 256 / band);
  if (y < s) return std::max(0, 256 + (y - s) * 256 / band);
  return 256;
}

void LevelResultsScreen::DrawCredits(Renderer& renderer, int32_t w, int32_t h) {
  const int32_t r = 5 * h / 100, s = h / 2 + 2 * r;
  const int32_t scroll = CreditsScroll(h, time);
  for (int32_t k = 0; k < kCreditsRows; ++k) {
    const CreditsRow& row = CreditsTable[k];
    const char* text = row.textId                       ? LevelText(row.textId)
                       : k == kCreditsCongratulationRow ? congratulation
                                                        : row.string;
    // The congratulation row passes this test because its string is empty rather than null; its
    // text comes from the buffer the constructor filled.
    if (!row.textId && !row.string) continue;
    const int32_t y = h + k * r - scroll;
    // Rows only get lower as k grows, so the first one below the screen ends the loop. Rows above
    // the point where CreditsFade reaches 0 are skipped instead, since visible ones may follow.
    if (y > h) break;
    if (y <= s - 4 * r) continue;
    const TextLight colour = LevelShadeLight(row.heading ? kHeadingShade : kTextShade, CreditsFade(h, y));
    DrawLine(renderer, text, (w - LevelTextWidth(text)) / 2, y, w, time, colour);
  }
}

// ---------------------------------------------------------------------------
// The screen

void LevelResults_TimePrefix(char* out, uint32_t size, const char* format) {
  // Gets the words that stand before the number in a format text: it prints 0 through the format
  // and cuts at the first '0'. A result of "Time: 0" leaves "Time: ", to which DrawPageOne adds
  // minutes and seconds. Any '0' in the words themselves would cut them short.
  Overlay_FormatNumber(out, size, format, 0);
  if (char* zero = std::strchr(out, '0')) *zero = 0;
}

LevelResultsScreen::LevelResultsScreen(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_) {
  // The destructor does not run when a constructor throws, so partly built bindings are released
  // here before the status is raised.
  if (Status s = InputBindings_Build(&bindings, ResultsBindings, Owner())) {
    InputBindings_Release(&bindings);
    Status_Throw(s);
  }
  InputBindings_Attach(&map, bindings);
  // The next level's loading shows the loading model, not the bars.
  TheLoadingScreen.barsLook = 0;
  if (Level(flow).requestedLevel == kLevelCampaignEnd) {
    char name[32] = {}, initials[8] = {};
    Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
    campaignFinished = 1;
    // The campaign's end has no statistics pages; marking them as created keeps Update from making
    // them when showAllPages is set.
    pagesCreated = 1;
    Overlay_FormatOne(congratulation, sizeof congratulation, LevelText(kCongratulationText), name);
  }
  if (PlayerController* player = Player_GetLocal()) {
    player->ShowHintOnce(55, false);
    // Copied once, so that the score and the deaths line work from the count at the end of the
    // level.
    deathCount = player->deaths;
  }
  SetControlMap(&map);
  // A failed level brings back the state the manager holds, any other level records the present
  // one. An error here is dropped so that the page still opens.
  if (Status s = Catch_Try([this] {
        if (!flow->saveManager) return;
        if (Level(flow).failed)
          flow->saveManager->RestoreState();
        else
          flow->saveManager->CaptureState();
      })) {
    Status_Release(s);
  }
}

LevelResultsScreen::~LevelResultsScreen() {
  for (InsetView*& page : pages) {
    delete page;
    page = nullptr;
  }
  InputBindings_Release(&bindings);
}

int32_t LevelResultsScreen::GetKind() const { return kScreenResults; }

void LevelResultsScreen::Present(void* argument) {
  Game_PresentAndClear(static_cast<Display*>(argument), kPresentColour);
}

// Makes a page once; later calls for the same index do nothing, which lets Draw and the show-all
// path in Update both ask for it. The page starts at timer 0 and only gets a target state, so
// InsetView_Update carries out the opening. The screen owns it and the destructor deletes it.
void LevelResultsScreen::MakePage(int index) {
  if (pages[index]) return;
  auto* page = new InsetView;
  page->transitionTime = 500000;
  page->timer = 0;
  page->turn = page->targetTurn = 0x6000;
  page->restingLevel = 0xB000;
  page->modelChoice = 1;
  page->extraValue = 0;
  page->facing = 3;
  page->pointX = kPagePoints[index][0];
  page->pointY = kPagePoints[index][1];
  page->targetState = kInsetTalking;
  pages[index] = page;
}

void LevelResultsScreen::Update(int32_t step, int32_t elapsed) {
  const auto ms = static_cast<uint32_t>(std::max(step, 0) / 1000);
  // The new game level and the demo have no results: the next mode is requested on each update,
  // and Draw leaves before drawing any text or pages.
  if (Level(flow).loadedLevel == kLevelNewGame || DemoMode) flow->RequestMode(kModeLevelStart);

  SaveManager* manager = flow->saveManager;
  // A false return means the slot menu has ended. If the chosen medium is ready the save starts by
  // itself; otherwise mediaChanged makes the next save request open the menu again.
  if (slotMenuOpen && !stack.Update(static_cast<uint32_t>(std::max(step, 0)))) {
    slotMenuOpen = 0;
    mediaState = manager ? manager->GetMediaState(false) : kSaveMediaNone;
    if (mediaState == kSaveMediaReady)
      saveCountdown = 1;
    else
      mediaChanged = 1;
  }

  savedThisFrame = 0;
  Screen::Update(step, elapsed);
  pageClock += ms;
  time += static_cast<int32_t>(ms);
  GameClock_Advance(static_cast<uint32_t>(std::max(step, 0)));
  if (time > kStatisticsMs) statisticsComplete = 1;

  if (!mediaChanged && !slotMenuOpen && manager) mediaChanged = manager->IsMediaChanged();

  // Counts up from 1, so a save waits about a second while DrawSaveLine blinks its message: with
  // 16 ms frames it runs on the 63rd, at 1 + 63 * 16 = 1009. OnSaveAction starts at 1001 when the
  // medium has changed, which reaches the failure branch on the next update and opens the slot
  // menu without the wait.
  if (saveCountdown) {
    saveCountdown += ms;
    if (saveCountdown > 1000 && !saved) {
      if (!mediaChanged && mediaState == kSaveMediaReady) {
        Status s = Catch_Try([&] {
          savedThisFrame = 1;
          if (!manager) Status_Throw(Status_Make(kSaveNoState));
          // The constructor's capture came before DrawPageTwo could add the grade to the player,
          // so the state is captured again right before writing.
          manager->CaptureState();
          manager->SaveSelectedSlot();
          saved = 1;
          saveFailed = 0;
        });
        if (s) {
          Status_Release(s);
          saveFailed = 1;
          mediaChanged = 1;
        }
      } else {
        // Cleared so that the save which follows the player's choice in the menu is not turned
        // away by the same change.
        mediaChanged = 0;
        saveFailed = 1;
      }
      saveCountdown = 0;
      // saveFailed must be tested before this call, because PushSlotMenu clears it together with
      // the countdown.
      if (saveFailed && !slotMenuOpen) PushSlotMenu(true);
      // The next HandleInput throws away the flags gathered so far, so the press that asked for
      // the save does not act on the menu that has just opened.
      inputLock = 1;
    }
  }

  for (InsetView* page : pages)
    if (page) InsetView_Update(page, step);

  if (showAllPages && !pagesCreated) {
    // Moves the clock past the start of the last lines, the latest being due at 3500 ms. The
    // completion test above has already run in this update and needs more than 4000, so
    // statisticsComplete follows on a later one. This cannot turn time back, since showAllPages is
    // only set before completion.
    time = kStatisticsMs;
    for (int i = 0; i < 3; ++i) MakePage(i);
    pagesCreated = 1;
  }

  if (exitCountdown) {
    // State and target are set together, so the pages vanish without a closing transition. Closed
    // pages draw no text, and NearlyOpen is false for them, so Draw does not go on to create the
    // next one.
    for (InsetView* page : pages)
      if (page) page->state = page->targetState = kInsetClosed;
    if (ms >= exitCountdown) {
      // Held at 1 rather than 0: Continue stays refused and the pages stay closed until the mode
      // changes.
      exitCountdown = 1;
      flow->RequestMode(campaignFinished ? kModeFrontEnd : kModeLevelStart);
    } else {
      exitCountdown -= ms;
    }
  }
}

void LevelResultsScreen::HandleInput() {
  // Drops one round of input, including flags still held from before the slot menu opened.
  if (inputLock) {
    inputFlags = 0;
    inputLock = 0;
    return;
  }
  Screen::HandleInput();
  // The menu receives the screen as an integer. The cast to Screen first fixes which base address
  // it holds, so a receiver has to turn it back into a Screen pointer; the other menu calls and
  // the menu's drawing do the same.
  if (slotMenuOpen && (inputFlags & kFlagYes))
    stack.HandleInput(kMenuActionKey6, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  if (slotMenuOpen && (inputFlags & kFlagNo))
    stack.HandleInput(kMenuActionKey7, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  if (inputFlags & kFlagSlotMenu) OpenSlotMenu();
  if (inputFlags & kFlagBack) Back();
}

void LevelResultsScreen::OnSelect() {
  if (slotMenuOpen) stack.HandleInput(kMenuActionSelect, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void LevelResultsScreen::OnUp() {
  if (slotMenuOpen) stack.HandleInput(kMenuActionUp, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void LevelResultsScreen::OnDown() {
  if (slotMenuOpen) stack.HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void LevelResultsScreen::OnLeft() {
  if (slotMenuOpen) stack.HandleInput(kMenuActionLeft, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void LevelResultsScreen::OnRight() {
  if (slotMenuOpen) stack.HandleInput(kMenuActionRight, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}

// The first press while the statistics are still appearing shows all of them, the next one leaves.
// Nothing happens while a save is counting down, so a press cannot leave in the middle of it.
void LevelResultsScreen::OnContinueAction() {
  if (slotMenuOpen || saveCountdown) return;
  if (!showAllPages && !statisticsComplete)
    showAllPages = 1;
  else
    Continue();
}

// Refused once saved, until opening the slot menu clears the mark. Asking early also completes the
// pages, because the save line would otherwise not be on screen yet.
void LevelResultsScreen::OnSaveAction() {
  if (slotMenuOpen || savedThisFrame || saved || saveCountdown) return;
  if (!statisticsComplete) showAllPages = 1;
  saveCountdown = mediaChanged ? 1001 : 1;
}

void LevelResultsScreen::OpenSlotMenu() {
  if (!slotMenuOpen) PushSlotMenu(false);
}

void LevelResultsScreen::PushSlotMenu(bool message) {
  SaveSlotMenu_Push(&stack, message);
  stack.SlideIn();
  slotMenuOpen = 1;
  saveFailed = 0;
  saveCountdown = 0;
  // Clearing saved lets the player write again after choosing another slot.
  saved = 0;
  savedThisFrame = 0;
}

void LevelResultsScreen::Back() {
  if (slotMenuOpen) {
    stack.SlideOut();
    // Leaving the menu without a choice must not save to whatever was selected before: with this
    // mark the next save request opens the menu again.
    mediaChanged = 1;
    slotMenuOpen = 0;
  } else {
    Continue();
  }
}

void LevelResultsScreen::Continue() {
  if (slotMenuOpen || exitCountdown) return;
  // The statistics leave over a second while Draw shrinks the map; the credits leave on the next
  // update that lasts at least a millisecond.
  exitCountdown = campaignFinished ? 1 : kExitMs;
}

// 300 points without a death, 150 fewer for each death, 10 more per hostile kill and 30 fewer per
// kill of the player's own, team or friendly side. One death, 12 hostile kills and 1 such kill
// give 150 + 120 - 30 = 240. The sum is 64-bit and clamped, so extreme counts cannot wrap.
int32_t LevelResultsScreen::ComputeScore() const {
  const MissionStats* stats = Level(flow).stats;
  const int64_t score = (2 - int64_t{deathCount}) * 150 + 10 * HostileKills(stats) - 30 * PlayerKills(stats);
  return static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
}

// Each three points raise the rank by one, within Texts 853 to 864: 7 points give 853 + 2 = 855,
// negative totals stay at 853 and 33 or more reach 864.
int32_t LevelResultsScreen::RankText(int32_t rankPoints) { return 853 + std::clamp(rankPoints / 3, 0, 11); }

void LevelResultsScreen::DrawModels(Display* display) {
  const bool credits = campaignFinished != 0;
  const TextLight shade = LevelShadeLight(credits ? kCreditsLightShade : kTextShade);
  View_SetPreviewLight();
  const uint8_t colour[4] = {shade.red, shade.green, shade.blue, 0};
  View_SetAmbient(shade.red / 4, shade.green / 4, shade.blue / 4);
  View_SetLight(ViewLightDirection, colour);
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const int32_t age = time;
  // A full turn is 65536, so four units per millisecond turn the emblem once every 16384 ms. The
  // unsigned product and the mask keep the angle in range however long the page stays up.
  const auto spin = static_cast<int32_t>((4u * static_cast<uint32_t>(age)) & 0xFFFF);
  if (!credits) {
    // The emblem comes out of the fog over the first second.
    const int32_t r = ShapeRadius(kEmblemShape);
    // At age 0 the fog's end is pulled in by 3r to 1300 - 2r, where the fog starts, and it moves
    // out evenly to 1300 + r. With r = 400 it goes from 500 through 1100 at 500 ms to 1700 at 1000
    // ms, behind the whole shape.
    int32_t fogEnd = 1300 + r;
    if (age < 1000) {
      const int64_t f = int64_t{1000 - age} * 32768 / 1000;
      fogEnd -= static_cast<int32_t>((r * f * 3) >> 15);
    }
    ViewRecord upper = ModelView(display, flow->view, 60 * w / 256, 65 * h / 256, 1300 - 2 * r, fogEnd);
    Matrix m = IdentityMatrix;
    m.RotateZ(0x1000);
    m.RotateY(spin);
    DrawShape(upper, kEmblemShape, m);
    ViewRecord lower = ModelView(display, flow->view, 60 * w / 256, 190 * h / 256, 1300 - 2 * r, fogEnd);
    Matrix n = IdentityMatrix;
    n.RotateX(0x4000);
    n.RotateZ(-0x1000);
    n.RotateY(spin);
    DrawShape(lower, kEmblemShape, n);
    for (InsetView* page : pages)
      if (page) InsetView_Draw(page, display, &upper);
  } else {
    // Facing away, swinging an eighth of a turn either way.
    ViewRecord view = ModelView(display, flow->view, w / 2, h / 3, 65535, 65535);
    Matrix m = IdentityMatrix;
    m.RotateY(32768 + SineTable_Lookup(spin) / 4);
    DrawShape(view, kCreditsShape, m);
  }
}

void LevelResultsScreen::DrawPageOne(Renderer& renderer, int32_t w, int32_t h) {
  const int32_t right = 91 * w / 100, step = 5 * h / 100, top = h / 10;
  // The lines start 300 ms apart, the first at 1300 ms and the fourth at 2200 ms, by taking 300
  // more off the elapsed time for each.
  int32_t fade = time - 1000;
  const uint32_t flags = LevelFlags(flow);
  // Levels with this flag have no statistics; one text replaces the list, and levelScore is left
  // unset here.
  if (flags & 4) {
    DrawRight(renderer, LevelText(799), right, top, w, fade);
    return;
  }
  levelScore = ComputeScore();
  const MissionStats* stats = Level(flow).stats;
  const int64_t k = HostileKills(stats), l = PlayerKills(stats);
  char line[160];
  fade -= 300;
  std::snprintf(line, sizeof line, "%s: %d", LevelText(803), static_cast<int>(k));
  DrawRight(renderer, line, right, top, w, fade);
  fade -= 300;
  std::snprintf(line, sizeof line, "%s: %d", LevelText(804), static_cast<int>(l));
  DrawRight(renderer, line, right, top + step, w, fade);
  fade -= 300;
  char prefix[128];
  LevelResults_TimePrefix(prefix, sizeof prefix, LevelText(779));
  const uint32_t t = Level(flow).levelMilliseconds;
  // 754321 ms prints as 12:34. Minutes are not wrapped into hours, so a long level simply shows
  // more digits.
  std::snprintf(line, sizeof line, "%s%02u:%02u", prefix, t / 60000, (t / 1000) % 60);
  DrawRight(renderer, line, right, top + 2 * step, w, fade);
  fade -= 300;
  if (const uint32_t bonus = flow->world.remainingBonus)
    std::snprintf(line, sizeof line, "%s: %d", LevelText(809), static_cast<int>(bonus));
  else
    std::snprintf(line, sizeof line, "%s", LevelText(810));
  DrawRight(renderer, line, right, top + 3 * step, w, fade);
}

void LevelResultsScreen::DrawPageTwo(Renderer& renderer, int32_t w, int32_t h) {
  const int32_t right = 91 * w / 100, step = 5 * h / 100, top = 38 * h / 100;
  const LevelController& level = Level(flow);
  const bool blinkOn = ((time / 500) & 1) != 0;
  int32_t fade = time - 2000;
  if (blinkOn && level.record) {
    fade -= 150;
    DrawRight(renderer, LevelText(788), right, top, w, fade);
    fade -= 150;
    DrawRight(renderer, LevelText(789), right, top + step, w, fade);
  }
  int32_t y = top + 2 * step;
  fade -= 300;
  // The result line stands still while the statistics build up and then blinks, half a second on
  // and half a second off. Failure is tested before the level flags, so a failed level shows Text
  // 347 whatever its flags say.
  if (time < kStatisticsMs || blinkOn) {
    const uint32_t flags = LevelFlags(flow);
    int32_t text = 0;
    if (level.failed) {
      text = 347;
      fade -= 300;
    } else if (flags & 4) {
      text = 0;
    } else if (flags & 2) {
      text = 794;
      // Runs on the first frame that draws this result. The function is called every frame, so the
      // stored grade, once 0 or more, is what keeps resultWord from growing again.
      if (grade < 0) {
        const int32_t score = ComputeScore();
        grade = GradeOf(score);
        // resultWord is stored unsigned but holds a signed total, so it is read as int16_t before
        // adding: 0xFFFF counts as -1, and a grade of 2 makes it 1.
        if (PlayerController* player = Player_GetLocal())
          player->resultWord = static_cast<uint16_t>(static_cast<int16_t>(player->resultWord) + grade);
      }
    } else if (flags & 8) {
      text = 808;
    } else {
      text = 795;
    }
    if (text) DrawRight(renderer, LevelText(text), right, y, w, fade);
  }
  char line[160];
  // Only a graded level has this line; without it the rank and deaths lines move up one step.
  if (grade >= 0) {
    y += step;
    fade -= 300;
    std::snprintf(line, sizeof line, "%s : %s", LevelText(787), LevelText(790 + grade));
    DrawRight(renderer, line, right, y, w, fade);
  }
  const PlayerController* player = Player_GetLocal();
  const int32_t points = player ? static_cast<int16_t>(player->resultWord) : 0;
  y += step;
  fade -= 300;
  std::snprintf(line, sizeof line, "%s : %s", LevelText(798), LevelText(RankText(points)));
  DrawRight(renderer, line, right, y, w, fade);
  y += step;
  fade -= 300;
  std::snprintf(line, sizeof line, "%s: %d", LevelText(806), static_cast<int>(deathCount));
  DrawRight(renderer, line, right, y, w, fade);
}

void LevelResultsScreen::DrawSaveLine(Renderer& renderer, int32_t w, int32_t h) {
  const int32_t right = 91 * w / 100, step = 5 * h / 100;
  const int32_t y = campaignFinished ? 10 * h / 100 : 82 * h / 100;
  const int32_t wrap = 4 * w / 5;
  const TextLight colour = LevelShadeLight(kTextShade);
  // Left edge for a text: against the right margin on the statistics page, centred over the
  // credits. At width 640 the margin is 582 and the wrap 512, so a text 200 wide starts at 382 or
  // 220. One wider than the wrap starts at 70 in both cases, leaving room for exactly the wrapped
  // width.
  const auto at = [&](const char* text) {
    const int32_t tw = LevelTextWidth(text);
    if (!campaignFinished) return right - std::min(tw, wrap);
    return tw < wrap ? (w - tw) / 2 : right - wrap;
  };
  const char* text = nullptr;
  const char* above = nullptr;
  if (saveCountdown) {
    // Blinks in tenths of a second: 100 to 199 shows the text, 200 to 299 hides it.
    if ((saveCountdown / 100) & 1) text = LevelText(166);
  } else if (saveFailed) {
    text = LevelText(199);
  } else if (mediaState == kSaveMediaReady) {
    text = LevelText(saved ? 807 : 37);
  } else {
    text = LevelText(46);
    above = LevelText(151);
  }
  if (text) DrawLine(renderer, text, at(text), y, wrap, time - 3000, colour);
  if (above) DrawLine(renderer, above, at(above), y - step, wrap, time - 3000, colour);
  if (campaignFinished) return;
  const char* prompt = LevelText(38);
  const int32_t half = w / 2;
  const int32_t x = std::max(right - std::min(LevelTextWidth(prompt), half), 2 * w / 5);
  DrawLine(renderer, prompt, x, y + step, half, time - 3300, colour);
}

void LevelResultsScreen::Draw(void* argument) {
  if (DemoMode) return;
  auto* display = static_cast<Display*>(argument);
  Game_BeginDraw(display);
  // The first frame follows the level's, cleared to its sky: it shows the
  // pages' colour as the later ones do.
  Game_ClearFrame(display, kPresentColour);
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer || Level(flow).loadedLevel == kLevelNewGame) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  renderer->Reset();
  if (!campaignFinished) {
    int32_t size = 3 * w / 5;
    // The map shrinks with the time left: at width 640 it is 384 across, and 192 with 500 ms to
    // go.
    if (exitCountdown) size = static_cast<int32_t>(int64_t{size} * exitCountdown / kExitMs);
    RadarMap_DrawPerspective(display, ScreenPoint{static_cast<int16_t>(3 * w / 4), static_cast<int16_t>(h / 2)}, size,
                             pageClock);
    // The map is the backdrop: drawn before the models are queued.
    renderer->Flush();
    renderer->Reset();
  }
  DrawModels(display);
  // The models and pages are flushed before any text or menu is drawn, so those come out on top of
  // them.
  renderer->Flush();

  if (slotMenuOpen) {
    stack.Draw(display, flow->view, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  } else {
    if (!campaignFinished) {
      if (exitCountdown) {
        const char* leaving = LevelText(354);
        DrawLine(*renderer, leaving, w / 2 - LevelTextWidth(leaving) / 2, h / 2, w,
                 kExitMs - static_cast<int32_t>(exitCountdown), LevelShadeLight(kTextShade));
      }
      if (pages[0] && pages[0]->state >= kInsetOpen) {
        // The next page starts to open when this one is nearly done, so the openings overlap a
        // little. This chain runs only while the pages are drawn and stops while the slot menu is
        // open.
        if (!pages[1] && NearlyOpen(pages[0])) MakePage(1);
        DrawPageOne(*renderer, w, h);
      }
      if (pages[1] && !pages[2] && NearlyOpen(pages[1])) MakePage(2);
      if (pages[1] && pages[1]->state >= kInsetOpen) DrawPageTwo(*renderer, w, h);
    } else {
      DrawCredits(*renderer, w, h);
    }
    if (campaignFinished || (pages[2] && pages[2]->state >= kInsetOpen)) DrawSaveLine(*renderer, w, h);
  }
  // The first page is created after a frame has been drawn, not in the constructor, so its opening
  // does not run before the screen is visible. Once made it stays, even when closed for leaving,
  // so this does not reopen it.
  if (!campaignFinished && !pages[0]) MakePage(0);
}
