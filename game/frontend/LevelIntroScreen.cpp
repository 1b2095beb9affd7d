#include "game/frontend/LevelIntroScreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/base/DisplayHook.h"
#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/FrontEndSound.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screens.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/LandscapeRender.h"
#include "game/objects/GameObject.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "game/player/RadarMap.h"
#include "game/resources/GameResources.h"
#include "game/world/DemoMode.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/FixMath.h"
#include "kit/core/InputDevice.h"
#include "kit/core/Resource.h"
#include "kit/core/TaskLoop.h"
#include "kit/core/ViewState.h"

namespace {

constexpr uint8_t kEsc = 0x01, kG = 0x22, kEnter = 0x1C, kLeftAlt = 0x38, kUp = 0xC8, kDown = 0xD0;
constexpr uint32_t kSkipFlags = 2 | 8;  // objective met, other exit
constexpr int32_t kTransitionTime = 500000;
constexpr uint32_t kBurst = 500000;
constexpr int32_t kOutroMs = 2000, kOpeningMs = 1000;
constexpr int32_t kLevelNameText = 224, kReplayText = 343, kClosingText = 344, kSkipText = 345, kStartText = 358;
constexpr int32_t kFirstClosingText = 896;
constexpr int32_t kBackgroundColour = 32, kFeedFogColour = 116, kFeedGroundColour = 114;
constexpr int16_t kEmblemShape = 98, kBackdropShape = 278;
constexpr int16_t kMarkerGraphic = 685, kFirstStaticGraphic = 191;
constexpr int32_t kTextShade = 4, kLightShade = 5, kThirdShade = 6;
constexpr const char* kCameraDisabled = "Camera disabled";

// The five insets: screen point (1/1024 of the display), turn, resting
// level, model choice and extra value.
struct InsetLayout {
  int16_t x, y;
  uint16_t turn;
  uint16_t restingLevel;
  uint8_t modelChoice, extraValue;
};
constexpr InsetLayout kInsetLayouts[kIntroInsets] = {
    {770, 290, 0, 0x4000, 0, 1},      // map overview
    {840, 815, 0, 0x7800, 0, 1},      // camera feed
    {400, 370, 0, 0xA800, 1, 0},      // model
    {180, 790, 10240, 0x8000, 1, 0},  // text
    {100, 130, 12288, 0xC000, 1, 0},  // panel
};

LevelIntroScreen* CurrentIntro() { return Screen_NewestAs<LevelIntroScreen>(); }

void SkipControl(uint32_t, int32_t value, uint64_t) {
  if (!value) return;
  if (LevelIntroScreen* screen = CurrentIntro()) screen->Skip();
}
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
MenuItem PanelItems[4] = {
    {kItemLabel | kPanelItemFlags, MenuItem_DrawText, kLevelNameText, 0, nullptr, 0, 0, 0, 0},
    {kPanelItemFlags, MenuItem_DrawText, kReplayText, 0, LevelIntro_Replay, 0, 0, 0, 0},
    {kPanelItemFlags, MenuItem_DrawText, kClosingText, 0, LevelIntro_ShowClosing, 0, 0, 0, 0},
    {kPanelItemFlags, MenuItem_DrawText, kSkipText, 0, LevelIntro_Skip, 0, 0, 0, 0},
};
MenuGroup PanelGroups[3] = {{0x82, 1, 1, 80, 60, 900, 60, 50, 0}, {0x82, 3, 3, 100, 120, 900, 400, 50, 0}, {}};
MenuDesc PanelDesc{PanelItems, 4, PanelGroups, 1, 0};

LevelIntroScreen* IntroOf(uintptr_t extra) { return dynamic_cast<LevelIntroScreen*>(reinterpret_cast<Screen*>(extra)); }

// The inset's rectangle round its screen point, full x full high when open,
// scaled by the transition while it opens or closes.
struct Box {
  int32_t left, top, right, bottom;
};
Box InsetBox(const InsetView& inset, const Display* display, int32_t full, int32_t fullHigh) {
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, display, &x, &y);
  int32_t w = full, h = fullHigh;
  const int32_t p = IntroInset_Progress(inset);
  if (inset.state == 0) {
    w = w * p / 100, h = h * p / 100;
  } else if (inset.state == 1 && inset.targetState == 0) {
    w = w * (100 - p) / 100, h = h * (100 - p) / 100;
  }
  return {x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
}

bool Showing(const InsetView& inset) { return inset.state != 0 || inset.targetState != 0; }
bool FullyOpen(const InsetView& inset) { return inset.state == 2 && inset.targetState == 2; }

TextLight ScaledLight(int32_t shade, int32_t scale32768) {
  const TextLight base = LevelShadeLight(shade);
  const auto scale = [&](uint8_t c) { return static_cast<uint8_t>(c * scale32768 / 32768); };
  return {scale(base.red), scale(base.green), scale(base.blue), 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// The briefing's data

BriefingStep Briefing::Step(uint32_t i) const {
  BriefingStep step;
  if (!block || i >= count) return step;
  const uint64_t at = uint64_t(table) + 16ull * i;
  if (at + 16 > blockSize) return step;
  ByteReader r(block + at, 16, kDataCorrupt, "Level");
  step.duration = r.U32();
  step.kind = r.U32();
  r.Skip(4);
  const uint32_t argument = r.U32();
  if (argument && argument - 1 < blockSize) step.argument = {block + (argument - 1), blockSize - (argument - 1)};
  // The argument's size by kind; a record that does not fit does nothing.
  static constexpr uint32_t kSizes[11] = {4, 4, 12, 4, 4, 4, 4, 0, 12, 0, 2};
  const uint32_t need = step.kind < 11 ? kSizes[step.kind] : 0;
  if (need && step.argument.size < need) step.kind = 7, step.argument = {};
  return step;
}

Briefing Briefing_Read() {
  Briefing b;
  const void* record = Resource_Entry(ResourceTable::Level, 0);
  if (!record) return b;
  const RecordBlock where = GameResources_BlockOf(record);
  if (!where.block) return b;
  const auto at = static_cast<uint64_t>(static_cast<const uint8_t*>(record) - where.block);
  if (at + 48 > where.size) return b;
  ByteReader r(where.block, where.size, kDataCorrupt, "Level");
  const uint32_t count = r.U32At(size_t(at) + 40);
  const uint32_t table = r.U32At(size_t(at) + 44);
  if (!count || !table || table - 1 >= where.size) return b;
  b.block = where.block;
  b.blockSize = where.size;
  b.table = table - 1;
  b.count = count;
  return b;
}

// ---------------------------------------------------------------------------
// The text menus

IntroTextMenu::IntroTextMenu(uint32_t count) : Menu(nullptr) {
  count = std::clamp<uint32_t>(count, 1, 4);
  for (uint32_t i = 0; i < count; ++i)
    lines[i] = {kItemInLevel | kItemPlain, LevelIntro_DrawLine, 0, 0, LevelIntro_LineAction, 0, 0, 0, 0};
  layout[0] = {0x9A, static_cast<uint8_t>(count), 1, 0, 0, static_cast<int16_t>(count == 1 ? 1024 : 1200), 1024, 100,
               0};
  items = lines;
  itemCount = count;
  groups = layout;
  Layout();
}

void IntroTextMenu::HandleInput(int32_t action, uintptr_t extra) {
  if (action != kMenuActionDown || extra == 0) return;
  if (receiving < itemCount) {
    lines[receiving].drawA = static_cast<uint32_t>(extra);
    lines[receiving].drawB = 0;
  }
  Menu::HandleInput(action, extra);
}

void IntroTextMenu::Animate(uint32_t dt) {
  time += dt / 1000;
  for (MenuGroup* g = groups; g && g->flags != 0; ++g) g->scrollOffset = 0;
  Menu::Animate(dt);
}

void LevelIntro_DrawLine(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a,
                         uintptr_t) {
  if (!a || !box) return;
  const char* text = Menu_Text(static_cast<int32_t>(a));
  if (!text) return;
  box->flags &= ~kBoxNoReveal;
  TextBox_Draw(renderer, box, text, nullptr);
}

void LevelIntro_Replay(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->Replay();
}
void LevelIntro_ShowClosing(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->ShowClosing();
}
void LevelIntro_Skip(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->Skip();
}
void LevelIntro_LineAction(Menu*, uintptr_t extra, int32_t, uint32_t, uintptr_t) {
  if (LevelIntroScreen* screen = IntroOf(extra)) screen->OnDown();
}

int32_t IntroInset_Progress(const InsetView& inset) {
  const int32_t t = inset.transitionTime;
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
    inset.turn = inset.targetTurn = l.turn;
    inset.restingLevel = l.restingLevel;
    inset.modelChoice = l.modelChoice;
    inset.extraValue = l.extraValue;
  }
  if (Status s = InputBindings_Build(&bindings, IntroBindings, Owner())) {
    InputBindings_Release(&bindings);
    Status_Throw(s);
  }
  InputBindings_Attach(&map, bindings);
  SetControlMap(&map);
  Menu_SetColours(LevelShadeColour(kTextShade), LevelShadeColour(kLightShade), LevelShadeColour(kThirdShade));
  briefing = Briefing_Read();
  player = Player_GetLocal();
  PanelItems[0].drawA = static_cast<uint32_t>(kLevelNameText) + flow->world.level.loadedLevel;
  if (player) {
    player->panels.OpenMenu(1, new (std::nothrow) Menu(&PanelDesc));
    player->panels.boxesHidden = 1;
  }
  briefingMenus.Push(new (std::nothrow) IntroTextMenu(1));
  Landscape_SetDetail(0);
  Status_Release(GameClock_Reset());
  const LevelController& level = flow->world.level;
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

bool LevelIntroScreen::BriefingWanted() const {
  const LevelController& level = flow->world.level;
  return briefing.count != 0 && !(level.levelFlags[LevelController::Row(level.loadedLevel)] & kSkipFlags) && !DemoMode;
}

void LevelIntroScreen::Update(int32_t step, int32_t elapsed) {
  if (!BriefingWanted()) {
    StartLevel();
    return;
  }
  if (!musicStarted) {
    flow->world.PlayMusic();
    musicStarted = 1;
  }
  Screen::Update(step, elapsed);
  for (uint32_t i = 0; i < subSteps; ++i) Animate(step * 7 / 8);
}

void LevelIntroScreen::Animate(int32_t dt) {
  dt = std::max(dt, 0);
  const auto ms = static_cast<uint32_t>(dt / 1000);
  for (InsetView& inset : insets) InsetView_Update(&inset, dt);
  briefingMenus.Update(static_cast<uint32_t>(dt));
  waitingForFirstUpdate = 0;
  FlyCamera(dt);
  Interference(dt);
  modelClock += ms;
  if (!outroCountdown) Phases(ms);
  if (outroCountdown) {
    if (ms < outroCountdown) {
      outroCountdown -= ms;
    } else {
      outroCountdown = 1;
      StartLevel();
    }
  }
  Turn(dt);
  Status_Release(GameClock_Advance(static_cast<uint32_t>(dt)));
  if (player && FullyOpen(insets[kInsetPanel])) player->panels.Update(dt, 0);
  flow->world.UpdateMusic();
}

void LevelIntroScreen::FlyCamera(int32_t dt) {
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
  const uint16_t speed = ByteReader(fly.bytes, fly.size, kDataCorrupt, "Level").U16At(8);
  const uint8_t keepFeed = fly.bytes[11];
  const void* mapData = Landscape_CurrentMap();
  int32_t ground = Landscape_GetHeight(mapData, cameraX, cameraZ);
  for (int k = 0; k < 2; ++k) {
    const auto ox = static_cast<int16_t>(cameraX + (FixMath_Random() & 0x3FF) - 0x200);
    const auto oz = static_cast<int16_t>(cameraZ + (FixMath_Random() & 0x3FF) - 0x200);
    ground = std::max<int32_t>(ground, Landscape_GetHeight(mapData, ox, oz));
  }
  ground = std::max<int32_t>(
      ground, Water_GetSurfaceHeight(mapData, cameraX, cameraZ, GameClock.ticks, 0, static_cast<int16_t>(ground)));
  const int32_t dx = targetX - cameraX, dz = targetZ - cameraZ;
  const int32_t dy = (cameraY - ground) - 400;
  // Far corners of the map are 65535 apart on an axis: the squares need 64
  // bits.
  const auto d = static_cast<int32_t>(FixMath_Sqrt64(uint64_t(int64_t(dx) * dx) + uint64_t(int64_t(dz) * dz)));
  const bool far = !hover && d > 2000;
  if (keepFeed) {
    feedOff = 0;
  } else if (d >= 1001) {
    feedOff = 1;
  } else if (feedOff) {
    feedOff = 0;
    interference = kBurst;
  }
  // On its target the camera has no direction to move in.
  if (d > 0 && (hover || !far || zoom < 0x2000)) {
    const int64_t L = std::min<int64_t>(d, 4 * int64_t(speed));
    const auto move = [&](int32_t delta) -> int32_t {
      if (delta == 0) return 0;
      int64_t m = ((delta * L / d) * int64_t(dt) * 4096) >> 31;
      if (m == 0) m = delta > 0 ? 1 : -1;
      return static_cast<int32_t>(delta > 0 ? std::min<int64_t>(m, delta) : std::max<int64_t>(m, delta));
    };
    cameraX = static_cast<int16_t>(cameraX + move(dx));
    cameraZ = static_cast<int16_t>(cameraZ + move(dz));
  }
  if (std::abs(dy) > 100) cameraY = static_cast<int16_t>(cameraY - ((int64_t(dy) * dt * 4096) >> 31));
  if (far) {
    zoom = static_cast<uint16_t>(std::max<int32_t>(zoom - dt / 32, 16));
  } else {
    towardZoom();
  }
}

void LevelIntroScreen::Interference(int32_t dt) {
  const auto step = static_cast<uint32_t>(dt);
  if (interference) {
    if (interference > step) {
      interference -= step;
    } else {
      interference = 0;
      quiet = (static_cast<uint32_t>(FixMath_Random()) + 62500) * 32;
    }
  } else if (quiet > step) {
    quiet -= step;
  } else {
    quiet = 0;
    interference = static_cast<uint32_t>(FixMath_Random()) * 2 + 150000;
  }
}

void LevelIntroScreen::Phases(uint32_t ms) {
  if (!scriptRunning && !closingShown) {
    SetInset(kInsetPanel, 8);
    if (time > kOpeningMs) scriptRunning = 1;
    return;
  }
  if (scriptRunning) {
    stepElapsed += ms;
    if (stepIndex < 0 || stepElapsed >= briefing.Step(static_cast<uint32_t>(stepIndex)).duration * 100) NextStep();
    return;
  }
  stepElapsed += ms;
  const uint32_t visible = std::min<uint32_t>(4, stepElapsed / 1000 + 1);
  if (closingMenu && closingMenu->layout[0].visibleRows != visible) {
    closingMenu->layout[0].visibleRows = static_cast<uint8_t>(visible);
    closingMenu->lines[visible - 1].appearTime = 0;
  }
  if (stepElapsed > 5000 && !closingNudged) {
    closingNudged = 1;
    if (player) player->panels.HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
  }
}

void LevelIntroScreen::Turn(int32_t dt) {
  if (!fly.bytes) return;
  const auto rate = static_cast<int16_t>(ByteReader(fly.bytes, fly.size, kDataCorrupt, "Level").U16At(6));
  if (!rate) return;
  const auto s = static_cast<int32_t>((int64_t(dt) * 8192 * rate * 32) >> 31);
  const int32_t remaining = targetHeading - heading;
  if (!targetHeading || std::abs(s) < std::abs(remaining))
    heading += s;
  else
    heading = targetHeading;
}

void LevelIntroScreen::SetInset(int i, uint32_t flags) {
  InsetView& inset = insets[i];
  inset.targetState = (flags & 2) ? 0 : (flags & 4) ? 1 : (flags & 8) ? 2 : 0;
  if (inset.timer == 0) inset.timer = inset.transitionTime;
}

void LevelIntroScreen::CloseInset(int i) { SetInset(i, 2); }

void LevelIntroScreen::NextStep() {
  ++stepIndex;
  if (static_cast<uint32_t>(stepIndex) >= briefing.count) {
    if (player) player->panels.HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
    ShowClosing();
    return;
  }
  ApplyStep(briefing.Step(static_cast<uint32_t>(stepIndex)));
  stepElapsed = 0;
}

void LevelIntroScreen::ApplyStep(const BriefingStep& step) {
  const uint8_t* a = step.argument.bytes;
  const auto word = [&] { return ByteReader(a, 4, kDataCorrupt, "Level").U32(); };
  switch (step.kind) {
    case 0: {
      ByteReader r(a, 4, kDataCorrupt, "Level");
      const uint16_t id = r.U16();
      const uint8_t next = r.U8(), next2 = r.U8();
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
      fly = step.argument;
      hover = a[10];
      if (link) {
        for (ObjectListNode* n = flow->world.objects.physical.First(); n; n = ObjectList_Next(n)) {
          const auto* object = static_cast<const GameObject*>(n->owner);
          if (object->levelIndex != static_cast<int64_t>(link) - 1) continue;
          targetX = object->position.x;
          targetZ = object->position.z;
          break;
        }
      }
      if (degrees) targetHeading = static_cast<int32_t>(int64_t(degrees) * 65536 / 360);
      break;
    }
    case 9:
      interference = kBurst;
      break;
    case 10:
      zoomTarget = static_cast<uint16_t>(ByteReader(a, 2, kDataCorrupt, "Level").U16() << 9);
      break;
    default:
      break;
  }
}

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
  closingMenu = nullptr;
  briefingMenus.ReplaceTop(new (std::nothrow) IntroTextMenu(1));
}

void LevelIntroScreen::ShowClosing() {
  scriptRunning = 0;
  closingShown = 1;
  closingNudged = 0;
  stepElapsed = 0;
  closingMenu = new (std::nothrow) IntroTextMenu(4);
  if (closingMenu)
    for (uint32_t i = 0; i < 4; ++i) closingMenu->lines[i].drawA = kFirstClosingText + i;
  briefingMenus.ReplaceTop(closingMenu);
  CloseInset(kInsetFeed);
  CloseInset(kInsetModel);
  zoomTarget = 0;
}

void LevelIntroScreen::Skip() {
  if (outroCountdown) return;
  outroCountdown = kOutroMs;
  for (int i : {kInsetPanel, kInsetModel, kInsetText, kInsetFeed, kInsetMap}) CloseInset(i);
}

void LevelIntroScreen::StartLevel() {
  if (levelStarted) return;
  levelStarted = 1;
  if (PlayerController* local = Player_GetLocal()) {
    local->panels.PopMenu();
    local->panels.CloseMenu();
  }
  flow->RequestMode(kModeLevel);
  Level_ResetClock();
}

void LevelIntroScreen::OnSelect() {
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

// ---------------------------------------------------------------------------
// Drawing

void LevelIntro_DrawStatic(Renderer& renderer, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t rows) {
  const int32_t height = bottom - top;
  if (height <= 0 || right <= left) return;
  const int32_t count = rows < 0 ? height : rows;
  constexpr int32_t kPiece = 32;
  for (int32_t r = 0; r < count; ++r) {
    const int32_t y = rows < 0 ? top + r : top + static_cast<int32_t>(FixMath_Random() % height);
    for (int32_t x = left; x < right; x += kPiece) {
      const auto id = static_cast<int16_t>(kFirstStaticGraphic + (FixMath_Random() & 3));
      const bool mirrored = FixMath_Random() & 1;
      const int32_t end = std::min(x + kPiece, right);
      ScreenQuad quad;
      ScreenQuad_Set(&quad, mirrored ? end : x, y, mirrored ? x : end, y + 1, TextLight{128, 128, 128, 0});
      for (uint32_t& depth : quad.depth) depth = 0x8001;
      Renderer_CallQuadStretchedLit(renderer, quad, Game_GetGraphic(id), true);
    }
  }
}

void LevelIntroScreen::DrawMapInset(Display* display, Renderer& renderer) {
  const InsetView& inset = insets[kInsetMap];
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const int32_t s = 45 * w / 100;
  const int32_t high = LayoutWidth ? s * LayoutHeight / LayoutWidth : s;
  const Box box = InsetBox(inset, display, s, high);
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, display, &x, &y);
  renderer.SetClipRect(static_cast<int16_t>(box.left), static_cast<int16_t>(box.top), static_cast<int16_t>(box.right),
                       static_cast<int16_t>(box.bottom));
  const int32_t side = w * (((int32_t(zoom) * 100) >> 16) + 40) / 100;
  RadarMap_DrawOverview(flow->world.level.radarMap, renderer, x, y, side, side, time * 4,
                        static_cast<uint16_t>(cameraX), static_cast<uint16_t>(cameraZ), false);
  renderer.SetClipRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
}

void LevelIntroScreen::DrawModelInset(Display* display, Renderer& renderer) {
  const InsetView& inset = insets[kInsetModel];
  if (!Showing(inset) || !model.bytes) return;
  ByteReader r(model.bytes, 12, kDataCorrupt, "Level");
  const int16_t shapeId = r.I16(), modelX = r.I16(), modelY = r.I16(), distance = r.I16();
  const int16_t offsetX = r.I16(), offsetY = r.I16();
  const auto* shape = static_cast<const uint8_t*>(Resource_Entry(ResourceTable::Shape, shapeId));
  if (!shape) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  int32_t x = 0, y = 0;
  InsetView_ScreenPoint(&inset, display, &x, &y);
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  View_SetPreviewLight();
  view.drawList = &renderer;
  view.centreX = x + w * offsetX / 1000;
  view.centreY = y - h * offsetY / 1000 - 25 * h / 100;
  const int32_t D = distance + static_cast<int16_t>(shape[0] | (shape[1] << 8)) + 600;
  const int32_t F = static_cast<int32_t>(std::min<uint32_t>(32767, modelClock * 16));
  const int32_t E = D + (F * 1500) / 32768;
  view.camera.position = {0, 2 * D / 5, 0};
  view.fogStart = E - 1000;
  view.fogEnd = E - 100;
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
  Matrix turn = IdentityMatrix;
  turn.RotateY(time * 4);
  DefaultValueSource source;
  source.item.placement = {{modelX, modelY, D}, turn};
  source.item.shape = shapeId;
  Model_DrawGraphic(view, source.item);
}

void LevelIntroScreen::DrawFeed(Display* display, Renderer& renderer) {
  const InsetView& inset = insets[kInsetFeed];
  if (!Showing(inset)) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const Box box = InsetBox(inset, display, 34 * w / 100, 38 * h / 100);
  if (box.right <= box.left || box.bottom <= box.top) return;
  renderer.SetClipRect(static_cast<int16_t>(box.left), static_cast<int16_t>(box.top), static_cast<int16_t>(box.right),
                       static_cast<int16_t>(box.bottom));
  if (!feedOff) {
    const int32_t size = 34 * w / 100 ? (box.right - box.left) * 100 / (34 * w / 100) : 0;
    RenderView view = flow->view ? *flow->view : GameRenderView;
    view.drawList = &renderer;
    view.centreX = (box.left + box.right) / 2;
    view.centreY = (box.top + box.bottom) / 2;
    // The view's clip zones run from the display's corner; the renderer's
    // clip keeps the drawing inside the inset.
    view.clipWidth = box.right;
    view.clipHeight = box.bottom;
    view.projectionScaleX = LayoutWidth * size / 100;
    view.projectionScaleY = LayoutHeight * size / 100;
    Matrix m = IdentityMatrix;
    m.RotateY(heading);
    m.RotateX(0x1000);
    view.camera = {{cameraX, cameraY, cameraZ}, m};
    view.fogStart = 0x1800;
    view.fogEnd = 0x1A00;
    if (const void* colour = Resource_Entry(ResourceTable::Colour, kFeedFogColour)) {
      const auto* c = static_cast<const uint8_t*>(colour);
      view.fogColour = static_cast<uint32_t>(c[0] | (c[1] << 8));
    }
    if (view.projection) Landscape_SetupView(*view.projection);
    RenderView_Publish(view);
    CurrentViewState.camera = view.camera;
    CurrentViewState.wrapShift = 16;
    if (Resource_Entry(ResourceTable::Shape, kBackdropShape)) {
      DefaultValueSource source;
      source.item.placement.position = {cameraX, Level_HasRecord() ? Level_GetViewParam() : 0, cameraZ};
      source.item.shape = kBackdropShape;
      Model_DrawGraphic(view, source.item);
    }
    PrimitiveRecordWriter quad(kPrimFlat, 4);
    const auto l = static_cast<int16_t>(box.left), r = static_cast<int16_t>(box.right);
    const auto t = static_cast<int16_t>((box.top + box.bottom) / 2), b = static_cast<int16_t>(box.bottom);
    quad.Colour(LevelColour(kFeedGroundColour))
        .Vertex(0, l, t, 0x7FFF)
        .Vertex(1, r, t, 0x7FFF)
        .Vertex(2, r, b, 0x7FFF)
        .Vertex(3, l, b, 0x7FFF);
    quad.Draw(renderer);
    Landscape_Draw(&renderer, view, GameClock.ticks);
    flow->world.objects.DrawPrePass();
    flow->world.objects.Draw(view);
    renderer.Flush();
    renderer.Reset();
    LevelIntro_DrawStatic(renderer, box.left, box.top, box.right, box.bottom,
                          static_cast<int32_t>(interference / 2000));
  } else {
    LevelIntro_DrawStatic(renderer, box.left, box.top, box.right, box.bottom, -1);
    interference = 250000;
    renderer.Flush();
    renderer.Reset();
    if ((GameClock.ticks / 25) & 1)
      LevelDrawText(renderer, kCameraDisabled, (box.left + box.right) / 2, (box.top + box.bottom) / 2,
                    LevelShadeLight(kTextShade), true);
  }
  renderer.SetClipRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
}

void LevelIntroScreen::DrawEmblem(Display* display, Renderer& renderer) {
  if (!Resource_Entry(ResourceTable::Shape, kEmblemShape)) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  int32_t dark = 0;
  if (time < kOpeningMs) dark = (kOpeningMs - time) * 32768 / kOpeningMs;
  if (outroCountdown) dark = static_cast<int32_t>((65536000 - int64_t(outroCountdown) * 32768) / kOutroMs);
  dark = std::clamp(dark, 0, 32768);
  const TextLight light = ScaledLight(kLightShade, 32768 - dark);
  ViewRecord view;
  View_CopyGlobalView(&view, display);
  view.drawList = &renderer;
  view.centreX = 140 * w / 256;
  view.centreY = 260 * h / 256;
  const uint8_t colour[4] = {light.red, light.green, light.blue, 0};
  View_SetAmbient(0, 0, 0);
  View_SetLight(FloatVector{-0.5774f, 0.5774f, -0.5774f}, colour);
  RenderView_Publish(view);
  CurrentViewState.camera = view.camera;
  Matrix turn = IdentityMatrix;
  turn.RotateX(0x1000);
  turn.RotateY(time * 4);
  DefaultValueSource source;
  source.item.placement = {{0, 0, 1000}, turn};
  source.item.shape = kEmblemShape;
  Model_DrawGraphic(view, source.item);
}

void LevelIntroScreen::DrawMarkers(Display* display, Renderer& renderer) {
  const uint8_t* graphic = Game_GetGraphic(kMarkerGraphic);
  if (!graphic || !Level_HasRecord()) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  const int32_t count = std::max(Level_GetDeathLimit(), 0);
  const TextLight base = LevelShadeLight(kLightShade);
  for (int32_t i = 0; i < count && time >= 2000 + 500 * i; ++i) {
    const int32_t sine = SineTable_Lookup(((time + 100 * i) * 50) & 0xFFFF);
    const auto pulse = [&](uint8_t c) { return static_cast<uint8_t>(c / 2 + (c / 4) * sine / 32768); };
    const int32_t cx = w * (35 + 10 * i) / 256, cy = 140 * h / 256;
    const int32_t sw = 10 * w / 256, sh = 14 * h / 256;
    ScreenQuad quad;
    ScreenQuad_Set(&quad, cx - sw / 2, cy - sh / 2, cx - sw / 2 + sw, cy - sh / 2 + sh,
                   TextLight{pulse(base.red), pulse(base.green), pulse(base.blue), 0});
    for (uint32_t& depth : quad.depth) depth = 0x4000;
    Renderer_CallQuadStretchedLit(renderer, quad, graphic, false);
  }
}

void LevelIntroScreen::Draw(void* argument) {
  auto* display = static_cast<Display*>(argument);
  if (waitingForFirstUpdate || !display) return;
  Game_BeginDraw(display);
  Renderer* renderer = display->GetRenderer();
  if (!renderer) return;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  RenderView& view = flow->view ? *flow->view : GameRenderView;
  view.camera = {{0, 0, 0}, IdentityMatrix};
  view.drawList = renderer;
  view.projectionScaleX = LayoutWidth;
  view.projectionScaleY = LayoutHeight;
  view.clipWidth = w;
  view.clipHeight = h;
  view.centreX = w / 2;
  view.centreY = h / 2;
  const RenderView saved = view;
  const auto begin = [&] {
    renderer->Reset();
    renderer->SetDepthScale(nullptr);
  };
  // The tilted map.
  begin();
  RadarMap_DrawPerspective(display, ScreenPoint{static_cast<int16_t>(-w / 8), static_cast<int16_t>(h / 2)}, 7 * w / 10,
                           static_cast<uint32_t>(time));
  renderer->Flush();
  // The map overview and the model.
  begin();
  if (Showing(insets[kInsetMap])) {
    DrawMapInset(display, *renderer);
    InsetView_Draw(&insets[kInsetMap], display, &saved);
  }
  if (Showing(insets[kInsetModel])) {
    DrawModelInset(display, *renderer);
    InsetView_Draw(&insets[kInsetModel], display, &saved);
  }
  renderer->Flush();
  // The camera's feed.
  begin();
  if (Showing(insets[kInsetFeed])) {
    DrawFeed(display, *renderer);
    InsetView_Draw(&insets[kInsetFeed], display, &saved);
  }
  renderer->Flush();
  // The player's panel and the briefing's text.
  begin();
  InsetView_Draw(&insets[kInsetPanel], display, &saved);
  renderer->Flush();
  if (player && FullyOpen(insets[kInsetPanel])) player->panels.Draw(display, &saved);
  if (Showing(insets[kInsetText])) {
    begin();
    InsetView_Draw(&insets[kInsetText], display, &saved);
    renderer->Flush();
    if (FullyOpen(insets[kInsetText])) briefingMenus.Draw(display, &saved, reinterpret_cast<uintptr_t>(this));
  }
  // The emblem.
  begin();
  DrawEmblem(display, *renderer);
  renderer->Flush();
  if (outroCountdown) {
    TextRecord record;
    const char* text = LevelText(kStartText);
    if (Game_Font0Text(&record, text, w / 2 - LevelTextWidth(text) / 2, h / 2, LevelShadeLight(kTextShade))) {
      record.flags = kTextReveal;
      record.wrapWidth = w;
      record.revealTime = kOutroMs - static_cast<int32_t>(outroCountdown);
      Font_DrawTextWrapped(*renderer, &record);
    }
    display->Unlock();
    return;
  }
  DrawMarkers(display, *renderer);
  display->Unlock();
}

DEFINE_MODULE(LevelIntroScreenModule, {Module_NoInit, Noop}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close}, {WorldModule_Open, WorldModule_Close})
