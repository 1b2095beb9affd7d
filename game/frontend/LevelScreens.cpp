#include "game/frontend/LevelScreens.h"

#include <array>
#include <new>

#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/LevelDraw.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/frontend/ControlsPage.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/Screens.h"
#include "game/landscape/Landscape.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "game/world/Camera.h"
#include "game/world/DemoMode.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/core/InputDevice.h"

namespace {

constexpr uint8_t kEsc = 0x01, kTab = 0x0F, kEnter = 0x1C, kLeftShift = 0x2A, kLeftAlt = 0x38, kU = 0x16, kF3 = 0x3D,
                  kN = 0x31, kUp = 0xC8, kDown = 0xD0, kLeft = 0xCB, kRight = 0xCD;
constexpr uint32_t kLevelNewGame = 22, kLevelAfterNewGame = 18;
constexpr int32_t kNoInputText = 268;

Screen* Current() { return Screen_Newest(); }
GameViewScreen* CurrentView() { return Screen_NewestAs<GameViewScreen>(); }

template <void (GameViewScreen::*Action)(int32_t)>
void ActionControl(uint32_t, int32_t value, uint64_t) {
  if (GameViewScreen* screen = CurrentView()) (screen->*Action)(value);
}
void BackControl(uint32_t, int32_t value, uint64_t) {
  if (!value) return;
  if (GameViewScreen* screen = CurrentView()) screen->OnBackAction();
}
template <uint32_t Flag>
void InputControl(uint32_t, int32_t value, uint64_t) {
  Screen* screen = Current();
  if (!screen) return;
  if (value)
    screen->PressInput(Flag);
  else
    screen->ReleaseInput(Flag);
}

// The actions the controls page names, on whichever key or button the
// player gave them: the current view screen's operations.
void ActOnLevelAction(int32_t action, int32_t value) {
  GameViewScreen* screen = CurrentView();
  if (!screen) return;
  switch (action) {
    case kLevelActionMap:
      screen->OnMapAction(value);
      break;
    case kLevelActionTeam:
      screen->OnTeamMenuAction(value);
      break;
    case kLevelActionClass:
      screen->OnClassMenuAction(value);
      break;
    case kLevelActionScores:
      screen->OnScoresAction(value);
      break;
    case kLevelActionPause:
      // In a running level it pauses, also in level 22, where the back key
      // leads on to level 18; paused, it resumes.
      if (!value) break;
      if (auto* level = dynamic_cast<LevelScreen*>(screen))
        level->OnPauseAction();
      else
        screen->OnBackAction();
      break;
    case kLevelActionView:
      screen->OnViewAction(value);
      break;
    case kLevelActionHud:
      screen->OnHudAction(value);
      break;
    case kLevelActionQuit:
      screen->OnQuitAction(value);
      break;
    default:
      break;
  }
}

constexpr const ControlDescriptor* Named(LevelAction action) { return &LevelActionDescriptors[action]; }

constinit const ControlDescriptor SkipDescriptor{ActionControl<&GameViewScreen::OnSkipLevelAction>,
                                                 kControlPostTimeStamp, 0};
constinit const ControlDescriptor DetailDescriptor{ActionControl<&GameViewScreen::OnDetailAction>,
                                                   kControlPostTimeStamp, 0};
constinit const ControlDescriptor BackDescriptor{BackControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor SelectDescriptor{InputControl<kMenuSelect>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor UpDescriptor{InputControl<kMenuUp>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor DownDescriptor{InputControl<kMenuDown>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor LeftDescriptor{InputControl<kMenuLeft>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor RightDescriptor{InputControl<kMenuRight>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor CancelDescriptor{InputControl<kMenuBack>, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreenDescriptor{Game_ToggleFullScreen, kControlPostTimeStamp, 0};

constexpr auto Press = Screen_Press;
constexpr auto Both = Screen_Both;
constexpr auto Without = Screen_Without;

// The keys of the team and class menus, the scores, the map, the pause and
// the view are the player's, in the level table the controls page edits.
constinit const ButtonBindingEntry LevelKeys[] = {
    Press(Named(kLevelActionHud), kU),
    Both(Named(kLevelActionQuit), kEsc, kLeftShift),
    Both(&DetailDescriptor, kF3, kLeftAlt),
    Without(&BackDescriptor, kEsc, kLeftShift),
    Both(&SkipDescriptor, kN, kLeftAlt),
    Both(&FullScreenDescriptor, kLeftAlt, kEnter),
    {},
};
constinit const ButtonBindingEntry LevelPad[] = {
    Both(Named(kLevelActionQuit), 4, 1),
    Both(Named(kLevelActionMap), 1, 12),
    Without(&BackDescriptor, 4, 1),
    Both(Named(kLevelActionView), 11, 12),
    {},
};
constinit const ButtonBindingEntry PauseKeys[] = {
    Without(&CancelDescriptor, kEsc, kLeftShift),
    Press(&CancelDescriptor, kTab),
    Both(&BackDescriptor, kEsc, kLeftShift),
    Press(&UpDescriptor, kUp),
    Press(&DownDescriptor, kDown),
    Press(&LeftDescriptor, kLeft),
    Press(&RightDescriptor, kRight),
    Without(&SelectDescriptor, kEnter, kLeftAlt),
    Both(&FullScreenDescriptor, kLeftAlt, kEnter),
    {},
};
constinit const ButtonBindingEntry PausePad[] = {
    Both(Named(kLevelActionQuit), 4, 1),
    Without(&BackDescriptor, 4, 1),
    Press(&CancelDescriptor, 13),
    Press(&UpDescriptor, 5),
    Press(&DownDescriptor, 7),
    Press(&LeftDescriptor, 8),
    Press(&RightDescriptor, 6),
    Press(&SelectDescriptor, 15),
    {},
};
constinit const JoystickButtonTable PauseJoystick = Screen_JoystickButtons(&SelectDescriptor);

constinit const BindingTable LevelBindings = Screen_BindingTable(LevelKeys, nullptr, LevelPad);
constinit const BindingTable PauseBindings = Screen_BindingTable(PauseKeys, PauseJoystick.data(), PausePad);

// The level table's keys, with the level screen as owner.
constexpr BindingTable LevelActionTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = LevelKeyBindings.data();
  return t;
}
constinit const BindingTable LevelActionBindings = LevelActionTable();

BindingTable PlayerTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = PlayerKeyBindings.data();
  t.buttons[kInputJoystick] = JoystickBindings.data();
  // Joystick axes 0..2 drive the player's three axis controls.
  t.axes[kInputJoystick] = PlayerAxisBindings;
  return t;
}

void Bind(Screen& page, BindingSet* set, const BindingTable& table) {
  if (Status s = InputBindings_Build(set, table, page.Owner())) {
    InputBindings_Release(set);
    Status_Throw(s);
  }
  InputBindings_Attach(&page.map, *set);
}

uint32_t LoadedLevel(const GameFlow* flow) { return flow->world.level.loadedLevel; }

PlayerPanels* LocalPanels() {
  PlayerController* player = Player_GetLocal();
  return player ? &player->panels : nullptr;
}

// The pause menu: closing it in any way returns to the mode it paused.
class PauseMenu final : public Menu {
 public:
  PauseMenu(const MenuDesc* desc, int32_t resumeMode) : Menu(desc), resumeMode(resumeMode) {}
  ~PauseMenu() override {
    if (GameFlow* flow = Game_GetFlow()) flow->RequestMode(resumeMode == kModeLevelPaused ? kModeLevel : resumeMode);
  }
  int32_t resumeMode;
};

MenuItem QuitItems[3] = {
    {kItemLabel | kItemInLevel, MenuItem_DrawText, 265, 0, nullptr, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 267, 0, MenuItem_Back, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 266, 0, PauseMenu_Quit, 0, 0, 0, 0},
};
MenuGroup QuitGroups[3] = {
    {kGroupPresent, 1, 1, 50, 100, 900, 100, 80, 0}, {kGroupAppear, 2, 2, 80, 200, 900, 400, 80, 0}, {}};
MenuDesc QuitDesc{QuitItems, 3, QuitGroups, 1, 0};
MenuItem PauseItems[4] = {
    {kItemLabel | kItemInLevel, MenuItem_DrawText, 258, 0, nullptr, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 260, 0, PauseMenu_Resume, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 158, 0, MenuItem_OpenMenu, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 262, 0, MenuItem_OpenMenu, 0, reinterpret_cast<uintptr_t>(&QuitDesc), 0, 0},
};
MenuGroup PauseGroups[3] = {
    {kGroupPresent, 1, 1, 50, 100, 900, 100, 80, 0}, {kGroupAppear, 3, 3, 80, 200, 900, 400, 80, 0}, {}};
MenuDesc PauseDesc{PauseItems, 4, PauseGroups, 1, 0};

}  // namespace

void PauseMenu_Resume(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect) return;
  if (auto* screen = dynamic_cast<GameViewScreen*>(reinterpret_cast<Screen*>(extra))) screen->OnBackAction();
}

void PauseMenu_Quit(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action != kMenuActionSelect) return;
  if (auto* screen = dynamic_cast<GameViewScreen*>(reinterpret_cast<Screen*>(extra))) screen->OnQuitAction(1);
}

// ---------------------------------------------------------------------------
// The level screen

LevelScreen::LevelScreen(GameFlow* flow_, DisplayHook* hook_) : GameViewScreen(flow_, hook_) {
  LevelAction_Hooks = {ActOnLevelAction};
  Bind(*this, &bindings, LevelBindings);
  Bind(*this, &actionBindings, LevelActionBindings);
  // The screen works without the player's controls when they cannot be had.
  if (Status s = InputBindings_Build(&playerBindings, PlayerTable(), kPlayerControlOwner)) {
    Status_Release(s);
    InputBindings_Release(&playerBindings);
  } else {
    InputBindings_Attach(&map, playerBindings);
  }
  SetControlMap(&map);
  Landscape_SetDetail(Settings_Word(kSettingDetailLevel) != 0);
}

LevelScreen::~LevelScreen() {
  InputBindings_Release(&bindings);
  InputBindings_Release(&actionBindings);
  InputBindings_Release(&playerBindings);
}

int32_t LevelScreen::GetKind() const { return kScreenLevel; }

void LevelScreen::Update(int32_t step, int32_t elapsed) {
  if (InputBindings_CountIdle() == 0)
    flow->RequestMode(kModePause);
  else if (InputBindings_CountIdleMain() == 0)
    Settings_Word(kSettingJoyStickEnabled) = 0;
  else if (Settings_Word(kSettingJoyStickEnabled) == 0)
    Settings_Word(kSettingJoyStickEnabled) = 1;
  Screen::Update(step, elapsed);
}

void LevelScreen::Deactivate() {
  if (NetSessionActive || LoadedLevel(flow) == kLevelNewGame || DemoMode) return;
  flow->world.PauseMusic();
  flow->RequestMode(kModePause);
}

void LevelScreen::OnUp() {
  if (PlayerPanels* p = LocalPanels()) p->HandleInput(kMenuActionUp, reinterpret_cast<uintptr_t>(p));
}
void LevelScreen::OnDown() {
  if (PlayerPanels* p = LocalPanels()) p->HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(p));
}
void LevelScreen::OnLeft() {
  if (PlayerPanels* p = LocalPanels()) p->HandleInput(kMenuActionLeft, reinterpret_cast<uintptr_t>(p));
}
void LevelScreen::OnRight() {
  if (PlayerPanels* p = LocalPanels()) p->HandleInput(kMenuActionRight, reinterpret_cast<uintptr_t>(p));
}

void LevelScreen::OnMapAction(int32_t pressed) {
  if (pressed && LoadedLevel(flow) != kLevelNewGame && !NetSessionActive) flow->RequestMode(kModeMap);
}

void LevelScreen::OnViewAction(int32_t pressed) {
  if (!pressed) return;
  Settings_Word(kSettingFirstPerson) = Settings_Word(kSettingFirstPerson) > 0 ? 0 : 1;
  Camera_ApplySettings();
}

void LevelScreen::OnHudAction(int32_t pressed) {
  if (pressed) Settings_Word(kSettingHUD) = !Settings_Word(kSettingHUD);
}

void LevelScreen::OnSkipLevelAction(int32_t pressed) {
  if (pressed) flow->world.CompleteLevel(LoadedLevel(flow) % 33 + 1, 1, nullptr);
}

void LevelScreen::OnDetailAction(int32_t pressed) {
  if (!pressed) return;
  Settings_Word(kSettingDetailLevel) = Settings_Word(kSettingDetailLevel) ? 0 : 1;
  Landscape_SetDetail(Settings_Word(kSettingDetailLevel));
}

void LevelScreen::OnBackAction() {
  if (DemoMode) {
    DemoMode = 0;
    flow->RequestMode(kModeFrontEnd);
  }
  if (LoadedLevel(flow) == kLevelNewGame) {
    flow->world.CompleteLevel(kLevelAfterNewGame, 1, nullptr);
    return;
  }
  OnPauseAction();
}

void LevelScreen::OnPauseAction() {
  if (DemoMode) {
    DemoMode = 0;
    flow->RequestMode(kModeFrontEnd);
  }
  PlayerPanels* panels = LocalPanels();
  if (panels && panels->menuOpen) {
    panels->CloseMenu();
    return;
  }
  flow->RequestMode(kModePause);
}

// ---------------------------------------------------------------------------
// The pause screen

PauseScreen::PauseScreen(GameFlow* flow_, DisplayHook* hook_) : GameViewScreen(flow_, hook_) {
  LevelAction_Hooks = {ActOnLevelAction};
  Bind(*this, &bindings, PauseBindings);
  // Of the level table only the pause key, which resumes: the others wait
  // for the level.
  for (const ButtonBindingEntry& entry : LevelKeyBindings)
    if (entry.descriptor == Named(kLevelActionPause)) pauseKey[0] = entry;
  BindingTable pauseTable{};
  pauseTable.buttons[kInputKeyboard] = pauseKey;
  Bind(*this, &actionBindings, pauseTable);
  SetControlMap(&map);
  PauseItems[2].actionB = reinterpret_cast<uintptr_t>(FrontEnd_LevelOptionsMenu());
  if (PlayerPanels* panels = LocalPanels())
    panels->OpenMenu(0, new (std::nothrow) PauseMenu(&PauseDesc, flow->currentMode));
}

PauseScreen::~PauseScreen() {
  if (PlayerPanels* panels = LocalPanels()) panels->CloseMenu();
  InputBindings_Release(&bindings);
  InputBindings_Release(&actionBindings);
}

int32_t PauseScreen::GetKind() const { return kScreenPause; }

void PauseScreen::Draw(void* argument) {
  auto* display = static_cast<Display*>(argument);
  GameViewScreen::Draw(argument);
  if (!display || InputBindings_CountIdle() != 0) return;
  Renderer* renderer = display->GetRenderer();
  if (!renderer) return;
  const char* text = LevelText(kNoInputText);
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  LevelDrawText(*renderer, text, (w - LevelTextWidth(text)) / 2, h / 2, LevelShadeLight(0), false);
}

void PauseScreen::OnSelect() {
  if (PlayerPanels* panels = LocalPanels())
    panels->HandleInput(kMenuActionSelect, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void PauseScreen::OnUp() {
  if (PlayerPanels* panels = LocalPanels())
    panels->HandleInput(kMenuActionUp, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void PauseScreen::OnDown() {
  if (PlayerPanels* panels = LocalPanels())
    panels->HandleInput(kMenuActionDown, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void PauseScreen::OnLeft() {
  if (PlayerPanels* panels = LocalPanels())
    panels->HandleInput(kMenuActionLeft, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void PauseScreen::OnRight() {
  if (PlayerPanels* panels = LocalPanels())
    panels->HandleInput(kMenuActionRight, reinterpret_cast<uintptr_t>(static_cast<Screen*>(this)));
}
void PauseScreen::OnBack() {
  if (PlayerPanels* panels = LocalPanels()) panels->PopMenu();
}
void PauseScreen::OnBackAction() {
  if (PlayerPanels* panels = LocalPanels()) panels->CloseMenu();
}
