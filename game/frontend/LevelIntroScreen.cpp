// The level intro screen: its bindings and panel menu, the briefing's script
// played step by step, the fly camera, the feed's interference and the
// insets' phases.
#include "game/frontend/LevelIntroScreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/base/DisplaySetup.h"
#include "game/base/FrontEndSound.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screens.h"
#include "game/landscape/Landscape.h"
#include "game/objects/GameObject.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "game/resources/GameResources.h"
#include "game/world/DemoMode.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/TaskLoop.h"

namespace {

constexpr uint8_t kEsc = 0x01, kG = 0x22, kEnter = 0x1C, kLeftAlt = 0x38, kUp = 0xC8, kDown = 0xD0;
constexpr uint32_t kSkipFlags = 2 | 8;  // objective met, other exit
constexpr int32_t kTransitionTime = 500000;
// The length of a burst of static, in microseconds; DrawFeed turns it into 250 rows at its start.
constexpr uint32_t kBurst = 500000;
constexpr int32_t kLevelNameText = 224, kReplayText = 343, kClosingText = 344, kSkipText = 345;
constexpr int32_t kFirstClosingText = 896;
constexpr int32_t kBackgroundColour = 32;
constexpr int32_t kThirdShade = 6;

// The five insets: screen point (1/1024 of the display), turn, resting
// level, model choice and extra value.
struct InsetLayout {
  int16_t x, y;
  uint16_t turn;
  uint16_t restingLevel;
  uint8_t modelChoice, extraValue;
};
// The constructor copies row i into insets[i], so the rows must stay in the order of the kInset
// indices.
constexpr InsetLayout kInsetLayouts[kIntroInsets] = {
    {770, 290, 0, 0x4000, 0, 1},      // map overview
    {840, 815, 0, 0x7800, 0, 1},      // camera feed
    {400, 370, 0, 0xA800, 1, 0},      // model
    {180, 790, 10240, 0x8000, 1, 0},  // text
    {100, 130, 12288, 0xC000, 1, 0},  // panel
};

// Control handlers are given no screen, so they look up the newest one. The result is null when
// that is not a level intro, and the press is then dropped.
LevelIntroScreen* CurrentIntro() { return Screen_NewestAs<LevelIntroScreen>(); }

void SkipControl(uint32_t, int32_t value, uint64_t) {
  // A value of 0 is the release of the control; only the press acts.
  if (!value) return;
  if (LevelIntroScreen* screen = CurrentIntro()) screen->Skip();
}
// The member is a template argument, so each control gets a plain function of its own that fits a
// ControlDescriptor.
template <void (Screen::*Handler)()>
void PressControl(uint32_t, int32_t value, uint64_t) {
  if (!value) return;
  if (LevelIntroScreen* screen = CurrentIntro()) (screen->*Handler)();
}
void QuitControl(uint32_t, int32_t value, uint64_t) {
  if (value) App_RequestQuit();
}

constinit const ControlDescriptor SkipDescriptor{SkipControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor SelectDescriptor{PressControl<&Screen::OnSelect>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor UpDescriptor{PressControl<&Screen::OnUp>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor DownDescriptor{PressControl<&Screen::OnDown>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor QuitDescriptor{QuitControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreenDescriptor{Game_ToggleFullScreen, kControlPostTimeStamp, 0};

constexpr auto Press = Screen_Press;
constexpr auto Both = Screen_Both;
constexpr auto Without = Screen_Without;

// Enter and Esc are bound without left Alt because Alt with Enter switches full screen and Alt
// with Esc quits; otherwise those pairs would also select or skip. The empty entry ends the list.
constinit const ButtonBindingEntry IntroKeys[] = {
    Without(&SkipDescriptor, kEsc, kLeftAlt),
    Press(&SkipDescriptor, kG),
    Without(&SelectDescriptor, kEnter, kLeftAlt),
    Press(&UpDescriptor, kUp),
    Press(&DownDescriptor, kDown),
    Both(&FullScreenDescriptor, kLeftAlt, kEnter),
    Both(&QuitDescriptor, kLeftAlt, kEsc),
    {},
};
constinit const ButtonBindingEntry IntroPad[] = {
    Press(&SkipDescriptor, 4), Press(&UpDescriptor, 5), Press(&DownDescriptor, 7), Press(&SelectDescriptor, 15), {},
};
constinit const JoystickButtonTable IntroJoystick = Screen_JoystickButtons(&SelectDescriptor);
constinit const BindingTable IntroBindings = Screen_BindingTable(IntroKeys, IntroJoystick.data(), IntroPad);

// The panel menu: the level's name, replay, the closing lines, start.
constexpr uint32_t kPanelItemFlags = kItemInLevel | kItemInFrontEnd;
// Not constant: the constructor writes the loaded level's name into the first item, a label with
// no action.
MenuItem PanelItems[4] = {
    {kItemLabel | kPanelItemFlags, MenuItem_DrawText, kLevelNameText, 0, nullptr, 0, 0, 0, 0},
    {kPanelItemFlags, MenuItem_DrawText, kReplayText, 0, LevelIntro_Replay, 0, 0, 0, 0},
    {kPanelItemFlags, MenuItem_DrawText, kClosingText, 0, LevelIntro_ShowClosing, 0, 0, 0, 0},
    {kPanelItemFlags, MenuItem_DrawText, kSkipText, 0, LevelIntro_Skip, 0, 0, 0, 0},
};
MenuGroup PanelGroups[3] = {{0x82, 1, 1, 80, 60, 900, 60, 50, 0}, {0x82, 3, 3, 100, 120, 900, 400, 50, 0}, {}};
MenuDesc PanelDesc{PanelItems, 4, PanelGroups, 1, 0};

// The extra value must have been made from a Screen pointer, as the HandleInput calls below do
// with their casts. Another kind of screen gives null, and the menu action does nothing.
LevelIntroScreen* IntroOf(uintptr_t extra) { return dynamic_cast<LevelIntroScreen*>(reinterpret_cast<Screen*>(extra)); }

}  // namespace

void LevelIntro_Replay(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->Replay();
}
void LevelIntro_ShowClosing(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->ShowClosing();
}
void LevelIntro_Skip(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->Skip();
}
// Choosing a briefing line acts as a press of Down on the panel's menu, sound included.
void LevelIntro_LineAction(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->OnDown();
}

// The percentage of the transition that has passed; the timer counts down from transitionTime.
// With 500000 and 125000 left it is 37500 / 500 = 75.
int32_t IntroInset_Progress(const InsetView& inset) {
  const int32_t t = inset.transitionTime;
  // Below 1000 the division by t / 1000 would be by zero, so such a short transition counts as
  // finished.
  if (t < 1000) return 100;
  return std::clamp(((t - inset.timer) / 10) / (t / 1000), 0, 100);
}

// ---------------------------------------------------------------------------
// The screen

LevelIntroScreen::LevelIntroScreen(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_) {
  for (int i = 0; i < kIntroInsets; ++i) {
    InsetView& inset = insets[i];
    const InsetLayout& l = kInsetLayouts[i];
    inset.transitionTime = kTransitionTime;
    inset.pointX = l.x, inset.pointY = l.y;
    // The turn starts at its target, so an inset does not swing into place when the screen opens.
    inset.turn = inset.targetTurn = l.turn;
    inset.restingLevel = l.restingLevel;
    inset.modelChoice = l.modelChoice;
    inset.extraValue = l.extraValue;
  }
  if (Status s = InputBindings_Build(&bindings, IntroBindings, Owner())) {
    // A constructor that throws does not get its destructor run, so the bindings must be released
    // here first.
    InputBindings_Release(&bindings);
    Status_Throw(s);
  }
  InputBindings_Attach(&map, bindings);
  SetControlMap(&map);
  Menu_SetColours(LevelShadeColour(kTextShade), LevelShadeColour(kLightShade), LevelShadeColour(kThirdShade));
  briefing = Briefing_Read();
  player = Player_GetLocal();
  // Level names have consecutive text ids, so level 3 shows text 227. This is written before the
  // menu is made from the table.
  PanelItems[0].drawA = static_cast<uint32_t>(kLevelNameText) + flow->world.level.loadedLevel;
  if (player) {
    player->panels.OpenMenu(1, new (std::nothrow) Menu(&PanelDesc));
    // The player's boxes stay hidden during the briefing; the destructor shows them again.
    player->panels.boxesHidden = 1;
  }
  // The one-line menu that text steps write into. Replay and ShowClosing replace it rather than
  // push, so the stack does not grow.
  briefingMenus.Push(new (std::nothrow) IntroTextMenu(1));
  Landscape_SetDetail(0);
  Status_Release(GameClock_Reset());
  const LevelController& level = flow->world.level;
  // A level whose objective is met, or which was left by the other exit, starts straight away, and
  // the panel menu opened above is closed again.
  if (level.levelFlags[LevelController::Row(level.loadedLevel)] & kSkipFlags) StartLevel();
}

LevelIntroScreen::~LevelIntroScreen() {
  // The player may have gone before the screen. A briefing left other than
  // by starting the level takes its panel menu with it.
  if (PlayerController* local = Player_GetLocal()) {
    local->panels.boxesHidden = 0;
    if (!levelStarted) {
      local->panels.PopMenu();
      local->panels.CloseMenu();
    }
  }
  InputBindings_Release(&bindings);
}

int32_t LevelIntroScreen::GetKind() const { return kScreenLevelIntro; }

// Asked again at each update, so demo mode or a skip flag set while the screen is up also ends the
// briefing.
bool LevelIntroScreen::BriefingWanted() const {
  const LevelController& level = flow->world.level;
  return briefing.count != 0 && !(level.levelFlags[LevelController::Row(level.loadedLevel)] & kSkipFlags) && !DemoMode;
}

void LevelIntroScreen::Update(int32_t step, int32_t elapsed) {
  if (!BriefingWanted()) {
    // This may run on several updates before the mode changes; StartLevel acts only the first
    // time.
    StartLevel();
    return;
  }
  if (!musicStarted) {
    flow->world.PlayMusic();
    musicStarted = 1;
  }
  Screen::Update(step, elapsed);
  // Each sub step runs at seven eighths of the given time: a step of 16000 animates 14000.
  for (uint32_t i = 0; i < subSteps; ++i) Animate(step * 7 / 8);
}

// Advances everything on the screen by dt microseconds. The script goes before the turn, so a
// step's new heading is already followed in the same pass.
void LevelIntroScreen::Animate(int32_t dt) {
  // The time is cast to unsigned below, where a negative value would become a huge one.
  dt = std::max(dt, 0);
  const auto ms = static_cast<uint32_t>(dt / 1000);
  for (InsetView& inset : insets) InsetView_Update(&inset, dt);
  briefingMenus.Update(static_cast<uint32_t>(dt));
  waitingForFirstUpdate = 0;
  FlyCamera(dt);
  Interference(dt);
  modelClock += ms;
  // Once the outro has begun the script stands still, so no step can reopen an inset that Skip is
  // closing.
  if (!outroCountdown) Phases(ms);
  if (outroCountdown) {
    if (ms < outroCountdown) {
      outroCountdown -= ms;
    } else {
      // Held at 1 rather than 0: zero would mean no outro, and the script and markers would return
      // while the mode change is pending.
      outroCountdown = 1;
      StartLevel();
    }
  }
  Turn(dt);
  Status_Release(GameClock_Advance(static_cast<uint32_t>(dt)));
  if (player && FullyOpen(insets[kInsetPanel])) player->panels.Update(dt, 0);
  flow->world.UpdateMusic();
}

// Moves the camera towards the target of the last flight step, holds its height above ground or
// water, and drives the map's zoom. Without a flight only the zoom moves.
void LevelIntroScreen::FlyCamera(int32_t dt) {
  // Steps by dt / 32, 437 for a dt of 14000, and stops exactly on the target instead of swinging
  // about it.
  const auto towardZoom = [&] {
    const int32_t step = dt / 32;
    if (zoom < zoomTarget)
      zoom = static_cast<uint16_t>(std::min<int32_t>(zoom + step, zoomTarget));
    else if (zoom > zoomTarget)
      zoom = static_cast<uint16_t>(std::max<int32_t>(zoom - step, zoomTarget));
  };
  if (!fly.bytes) {
    towardZoom();
    return;
  }
  // In the 12-byte flight record the turn rate is at byte 6, the speed at 8, hover at 10 and the
  // keep-feed flag at 11.
  const uint16_t speed = ByteReader(fly.bytes, fly.size, kDataCorrupt, "Level").U16At(8);
  const uint8_t keepFeed = fly.bytes[11];
  const void* mapData = Landscape_CurrentMap();
  int32_t ground = Landscape_GetHeight(mapData, cameraX, cameraZ);
  // Two random points within 512 units on each axis are sampled as well and the highest ground
  // wins, so the camera tends to climb before it meets a slope.
  for (int k = 0; k < 2; ++k) {
    const auto ox = static_cast<int16_t>(cameraX + (FixMath_Random() & 0x3FF) - 0x200);
    const auto oz = static_cast<int16_t>(cameraZ + (FixMath_Random() & 0x3FF) - 0x200);
    ground = std::max<int32_t>(ground, Landscape_GetHeight(mapData, ox, oz));
  }
  ground = std::max<int32_t>(
      ground, Water_GetSurfaceHeight(mapData, cameraX, cameraZ, GameClock.ticks, 0, static_cast<int16_t>(ground)));
  const int32_t dx = targetX - cameraX, dz = targetZ - cameraZ;
  // How far the camera is above its wanted height of 400 over the surface; negative when it is too
  // low.
  const int32_t dy = (cameraY - ground) - 400;
  // Far corners of the map are 65535 apart on an axis: the squares need 64
  // bits.
  const auto d = static_cast<int32_t>(FixMath_Sqrt64(uint64_t(int64_t(dx) * dx) + uint64_t(int64_t(dz) * dz)));
  // A target over 2000 away counts as far unless the step hovers. The map then zooms out first,
  // and the camera sets off only once zoom is below 0x2000.
  const bool far = !hover && d > 2000;
  if (keepFeed) {
    feedOff = 0;
  } else if (d >= 1001) {
    // Without the keep flag the picture is lost more than 1000 units from the target and comes
    // back, with a burst of static, inside that range.
    feedOff = 1;
  } else if (feedOff) {
    feedOff = 0;
    interference = kBurst;
  }
  // On its target the camera has no direction to move in.
  if (d > 0 && (hover || !far || zoom < 0x2000)) {
    // Full speed holds until the target is within four times the speed; from there L shrinks with
    // the distance, so the camera slows as it arrives.
    const int64_t L = std::min<int64_t>(d, 4 * int64_t(speed));
    const auto move = [&](int32_t delta) -> int32_t {
      if (delta == 0) return 0;
      // The shift makes this L x dt / 524288 along the direction: with L at 1000, dt 14000 and all
      // of the distance on one axis, the camera moves 26 units.
      int64_t m = ((delta * L / d) * int64_t(dt) * 4096) >> 31;
      // A move that rounds to nothing still takes one unit, so the camera does not stall short of
      // its target; the line below stops it from overshooting.
      if (m == 0) m = delta > 0 ? 1 : -1;
      return static_cast<int32_t>(delta > 0 ? std::min<int64_t>(m, delta) : std::max<int64_t>(m, delta));
    };
    cameraX = static_cast<int16_t>(cameraX + move(dx));
    cameraZ = static_cast<int16_t>(cameraZ + move(dz));
  }
  // Errors of up to 100 are left alone, so the random ground samples do not make the camera bob.
  // Larger ones close by a share of dy each step.
  if (std::abs(dy) > 100) cameraY = static_cast<int16_t>(cameraY - ((int64_t(dy) * dt * 4096) >> 31));
  if (far) {
    // The floor is 16, so zooming out for a far target does not reach 0.
    zoom = static_cast<uint16_t>(std::max<int32_t>(zoom - dt / 32, 16));
  } else {
    towardZoom();
  }
}

// Alternates bursts of static with quiet spells; just one of the two counters runs at a time.
void LevelIntroScreen::Interference(int32_t dt) {
  const auto step = static_cast<uint32_t>(dt);
  if (interference) {
    if (interference > step) {
      interference -= step;
    } else {
      interference = 0;
      // A quiet spell lasts 2000000 microseconds, two seconds, when the random number is 0, and 32
      // more for each unit of it.
      quiet = (static_cast<uint32_t>(FixMath_Random()) + 62500) * 32;
    }
  } else if (quiet > step) {
    quiet -= step;
  } else {
    quiet = 0;
    // A burst starts from 150000, which is 75 rows, plus twice the random number. With both
    // counters at 0, as after Replay, this runs on the next step.
    interference = static_cast<uint32_t>(FixMath_Random()) * 2 + 150000;
  }
}

// Takes the screen through its opening, the script and the closing lines. The opening ends when
// time passes kOpeningMs; NextStep moves from the script to the closing lines.
void LevelIntroScreen::Phases(uint32_t ms) {
  if (!scriptRunning && !closingShown) {
    SetInset(kInsetPanel, 8);
    if (time > kOpeningMs) scriptRunning = 1;
    return;
  }
  if (scriptRunning) {
    stepElapsed += ms;
    // Durations are in tenths of a second: 25 lasts 2500 ms. An index of -1 means no step has run
    // yet, so the first starts without waiting.
    if (stepIndex < 0 || stepElapsed >= briefing.Step(static_cast<uint32_t>(stepIndex)).duration * 100) NextStep();
    return;
  }
  stepElapsed += ms;
  // The first closing line shows at once and another is added each second, up to four.
  const uint32_t visible = std::min<uint32_t>(4, stepElapsed / 1000 + 1);
  if (closingMenu && closingMenu->layout[0].visibleRows != visible) {
    closingMenu->layout[0].visibleRows = static_cast<uint8_t>(visible);
    // The newly uncovered line starts its own appearance now, not from when the menu was made.
    closingMenu->lines[visible - 1].appearTime = 0;
  }
  if (stepElapsed > 5000 && !closingNudged) {
    // Five seconds into the closing lines the panel's menu gets one Down by itself; the flag keeps
    // it from repeating.
    closingNudged = 1;
    if (player) player->panels.HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  }
}

void LevelIntroScreen::Turn(int32_t dt) {
  if (!fly.bytes) return;
  const auto rate = static_cast<int16_t>(ByteReader(fly.bytes, fly.size, kDataCorrupt, "Level").U16At(6));
  if (!rate) return;
  // This comes to dt x rate / 8192, in units of 65536 to a turn: a rate of 100 over 14000 turns by
  // 170. A negative rate turns the other way.
  const auto s = static_cast<int32_t>((int64_t(dt) * 8192 * rate * 32) >> 31);
  const int32_t remaining = targetHeading - heading;
  // A target of 0 means none, so the camera keeps turning at its rate. Otherwise a step that would
  // reach or pass the target lands on it.
  if (!targetHeading || std::abs(s) < std::abs(remaining))
    heading += s;
  else
    heading = targetHeading;
}

void LevelIntroScreen::SetInset(int i, uint32_t flags) {
  InsetView& inset = insets[i];
  // Flag 2 asks for state 0, flag 4 for 1 and flag 8 for 2. The lowest flag set wins, and none
  // gives state 0.
  inset.targetState = (flags & 2) ? 0 : (flags & 4) ? 1 : (flags & 8) ? 2 : 0;
  // A transition already under way keeps its remaining time; only an idle inset starts a full one.
  if (inset.timer == 0) inset.timer = inset.transitionTime;
}

void LevelIntroScreen::CloseInset(int i) { SetInset(i, 2); }

void LevelIntroScreen::NextStep() {
  ++stepIndex;
  if (static_cast<uint32_t>(stepIndex) >= briefing.count) {
    // When the steps run out the panel's menu is moved on by one Down before the closing lines
    // appear.
    if (player) player->panels.HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
    ShowClosing();
    return;
  }
  ApplyStep(briefing.Step(static_cast<uint32_t>(stepIndex)));
  // Time left over from the step before is dropped, so each step lasts at least its own duration.
  stepElapsed = 0;
}

// Carries out one briefing step. Briefing::Step has checked that the argument is long enough for
// its kind; kinds without a case only let their duration pass.
void LevelIntroScreen::ApplyStep(const BriefingStep& step) {
  const uint8_t* a = step.argument.bytes;
  const auto word = [&] { return ByteReader(a, 4, kDataCorrupt, "Level").U32(); };
  switch (step.kind) {
    case 0: {
      ByteReader r(a, 4, kDataCorrupt, "Level");
      const uint16_t id = r.U16();
      const uint8_t next = r.U8(), next2 = r.U8();
      // If either of the last two bytes is set, the text after the current one is shown and the
      // stored id is ignored; otherwise the id is used as given.
      textId = (next || next2) ? static_cast<uint16_t>(textId + 1) : id;
      if (auto* line = dynamic_cast<IntroTextMenu*>(briefingMenus.Top())) {
        line->HandleInput(kMenuActionDown, textId);
        line->Layout();
      }
      break;
    }
    case 1:
      SetInset(kInsetFeed, word());
      break;
    case 2:
      model = step.argument;
      // Kinds 2 and 4 both restart this clock, so a newly chosen or newly shown model comes out of
      // the fog from the beginning.
      modelClock = 0;
      break;
    case 3:
      SetInset(kInsetMap, word());
      break;
    case 4:
      SetInset(kInsetModel, word());
      modelClock = 0;
      break;
    case 5:
      SetInset(kInsetText, word());
      break;
    case 6:
      feedOff = word() != 0;
      break;
    case 8: {
      ByteReader r(a, 12, kDataCorrupt, "Level");
      const uint32_t link = r.U32();
      const int16_t degrees = r.I16();
      // This points into the Level block, and FlyCamera and Turn read it at each step, so the
      // block must stay loaded as long as the screen.
      fly = step.argument;
      hover = a[10];
      if (link) {
        for (ObjectListNode* n = flow->world.objects.physical.First(); n; n = ObjectList_Next(n)) {
          const auto* object = static_cast<const GameObject*>(n->owner);
          // The link is a level index plus one. If it is 0 or no object matches, the camera keeps
          // its former target.
          if (object->levelIndex != static_cast<int64_t>(link) - 1) continue;
          targetX = object->position.x;
          targetZ = object->position.z;
          break;
        }
      }
      // Degrees become units of 65536 to a turn, so 90 gives 16384; 0 leaves the earlier target
      // heading in force.
      if (degrees) targetHeading = static_cast<int32_t>(int64_t(degrees) * 65536 / 360);
      break;
    }
    case 9:
      interference = kBurst;
      break;
    case 10:
      // The value fills the top of a 16-bit zoom: 100 gives 51200, and DrawMapInset makes that 78
      // + 40 = 118 percent. From 128 up the high bits are lost.
      zoomTarget = static_cast<uint16_t>(ByteReader(a, 2, kDataCorrupt, "Level").U16() << 9);
      break;
    default:
      break;
  }
}

// Returns the script to its start and closes every inset but the panel. The camera's position and
// its target are kept, so the feed resumes from where it was.
void LevelIntroScreen::Replay() {
  stepIndex = -1;
  for (int i : {kInsetMap, kInsetText, kInsetFeed, kInsetModel}) CloseInset(i);
  stepElapsed = 0;
  interference = quiet = 0;
  feedOff = 0;
  zoomTarget = 0;
  model = {};
  fly = {};
  heading = targetHeading = 0;
  textId = 0;
  scriptRunning = 1;
  closingShown = 0;
  closingNudged = 0;
  // Cleared before the top menu is replaced, so Phases does not reach into a menu that is no
  // longer shown.
  closingMenu = nullptr;
  briefingMenus.ReplaceTop(new (std::nothrow) IntroTextMenu(1));
}

// Shows four closing lines with text ids 896 to 899 and closes the feed and the model; the map and
// the text inset are left as they stand.
void LevelIntroScreen::ShowClosing() {
  scriptRunning = 0;
  closingShown = 1;
  closingNudged = 0;
  stepElapsed = 0;
  closingMenu = new (std::nothrow) IntroTextMenu(4);
  if (closingMenu)
    for (uint32_t i = 0; i < 4; ++i) closingMenu->lines[i].drawA = kFirstClosingText + i;
  // The menu now belongs to the stack; closingMenu stays as a second pointer through which Phases
  // uncovers the rows.
  briefingMenus.ReplaceTop(closingMenu);
  CloseInset(kInsetFeed);
  CloseInset(kInsetModel);
  zoomTarget = 0;
}

void LevelIntroScreen::Skip() {
  // A second skip is ignored, so repeated presses cannot restart the countdown.
  if (outroCountdown) return;
  outroCountdown = kOutroMs;
  for (int i : {kInsetPanel, kInsetModel, kInsetText, kInsetFeed, kInsetMap}) CloseInset(i);
}

void LevelIntroScreen::StartLevel() {
  if (levelStarted) return;
  // Set first, since the constructor, Update and Animate can each call this. It also tells the
  // destructor that the panel menu is already closed.
  levelStarted = 1;
  if (PlayerController* local = Player_GetLocal()) {
    local->panels.PopMenu();
    local->panels.CloseMenu();
  }
  flow->RequestMode(kModeLevel);
  Level_ResetClock();
}

void LevelIntroScreen::OnSelect() {
  // The cast to Screen comes before the one to an integer because IntroOf turns the value back
  // into a Screen pointer.
  if (player) player->panels.HandleInput(kMenuActionSelect, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  Game_PlayFrontEndSound(5);
}
void LevelIntroScreen::OnUp() {
  if (player) player->panels.HandleInput(kMenuActionUp, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  Game_PlayFrontEndSound(2);
}
void LevelIntroScreen::OnDown() {
  if (player) player->panels.HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  Game_PlayFrontEndSound(2);
}

void LevelIntroScreen::Present(void* argument) {
  Game_PresentAndClear(static_cast<Display*>(argument), kBackgroundColour);
}
