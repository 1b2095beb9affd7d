#include "game/frontend/FrontEnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/base/DisplayHook.h"
#include "game/base/DisplaySetup.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/InputBindings.h"
#include "game/base/InsetView.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/frontend/ControlsPage.h"
#include "game/frontend/FrontEndScene.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/SaveSlotMenu.h"
#include "game/frontend/Screen.h"
#include "game/frontend/Screens.h"
#include "game/frontend/SessionPages.h"
#include "game/frontend/SettingsMenu.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "kit/core/TaskLoop.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

constinit uint8_t FrontEndShown = 0;

namespace {

using namespace FrontEndScene;

constexpr int32_t kBackgroundColour = 32;
constexpr int32_t kDrawListFull = 0x301;
// The mode that starts a game, or the attract mode while DemoMode is set.
constexpr int32_t kModeStartGame = 9;

struct CameraView {
  IntVector position, lookAt;
};
constexpr CameraView kViews[10] = {
    {{0, 0, -7000}, {0, 0, 0}},
    {{1000, 0, -2000}, {-100, 0, 0}},
    {{-2200, 800, -1800}, {750, 800, -600}},
    {{2400, -200, -4000}, {300, -600, 0}},
    {{2400, -1000, 1000}, {1600, -700, 4000}},
    {{2600, 1400, -3200}, {600, 1100, 0}},
    {{2500, -1300, -4000}, {0, -500, 0}},
    {{1000, -500, 1000}, {1000, -300, 4000}},
    {{2600, 1400, -3200}, {600, 1100, 0}},
    {{1000, 0, -2000}, {-3000, 0, -2000}},
};

// ---------------------------------------------------------------------------
// Input bindings.

void FlagControl(uint32_t owner, int32_t value, uint32_t flag);
void YesControl(uint32_t owner, int32_t value, uint64_t) { FlagControl(owner, value, kFrontEndYes); }
void NoControl(uint32_t owner, int32_t value, uint64_t) { FlagControl(owner, value, kFrontEndNo); }
void AttractControl(uint32_t owner, int32_t value, uint64_t) { FlagControl(owner, value, kFrontEndAttract); }
void QuitControl(uint32_t, int32_t value, uint64_t) {
  if (value) App_RequestQuit();
}

constinit const ControlDescriptor Select{ScreenControl_Select, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Up{ScreenControl_Up, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Down{ScreenControl_Down, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Left{ScreenControl_Left, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Right{ScreenControl_Right, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Back{ScreenControl_Cancel, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Yes{YesControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor No{NoControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Attract{AttractControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor Quit{QuitControl, kControlPostTimeStamp, 0};
constinit const ControlDescriptor FullScreen{Game_ToggleFullScreen, kControlPostTimeStamp, 0};

constexpr uint8_t kAlt = kLeftAltKey;
constinit const ButtonBindingEntry Keys[] = {
    {&Select, {{0x39}}, {}},
    {&Select, {{0x1C}}, {{kAlt}}},
    {&Up, {{0xC8}}, {}},
    {&Down, {{0xD0}}, {}},
    {&Left, {{0xCB}}, {}},
    {&Right, {{0xCD}}, {}},
    {&Back, {{0x01}}, {{kAlt}}},
    {&Back, {{0x22}}, {}},
    {&Yes, {{0x15}}, {}},
    {&Yes, {{0x18}}, {}},
    {&Yes, {{0x24}}, {}},
    {&Yes, {{0x1F}}, {}},
    {&No, {{0x31}}, {}},
    {&Attract, {{0x1E}}, {}},
    {&FullScreen, {{kAlt, 0x1C}}, {}},
    {&Quit, {{kAlt, 0x01}}, {}},
    {&NothingControl, {{kAlt, 0x3B}}, {}},
    {},
};

constexpr std::array<ButtonBindingEntry, 17> ButtonTable() {
  std::array<ButtonBindingEntry, 17> t{};
  for (int j = 0; j < 16; ++j) t[j] = ButtonBindingEntry{&Select, {{static_cast<uint8_t>(j + 1)}}, {}};
  return t;
}
constinit const std::array<ButtonBindingEntry, 17> Buttons = ButtonTable();

// Device types 6 to 9 as the data gives them.
constinit const ButtonBindingEntry PadButtons[] = {
    {&Select, {{15}}, {}}, {&Select, {{4}}, {}}, {&Back, {{13}}, {}}, {&Up, {{5}}, {}},
    {&Down, {{7}}, {}},    {&Left, {{8}}, {}},   {&Right, {{6}}, {}}, {},
};

constexpr BindingTable FrontEndTable() {
  BindingTable t{};
  t.buttons[kInputKeyboard] = Keys;
  t.buttons[kInputJoystick] = Buttons.data();
  t.axes[kInputJoystick] = MenuAxisBindings;
  for (int type = 6; type <= 9; ++type) t.buttons[type] = PadButtons;
  return t;
}
constinit const BindingTable Bindings = FrontEndTable();

// ---------------------------------------------------------------------------
// Menus.

class FrontEndScreen;
// The front end's screen while one lives: the menus' extra word names it
// only then (the in-level options show the same tree with the level's).
constinit FrontEndScreen* LiveFrontEndScreen = nullptr;
FrontEndScreen* ScreenOf(uintptr_t extra);

void DrawTextRight(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a, uintptr_t);
void DrawFirstItem(Menu*, uintptr_t, Display*, Renderer*, ViewRecord*, TextBox*, uint32_t a, uintptr_t);
void OnPlay(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t);
void OnOptions(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t b);
void QuitMenu_OnNo(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t);
void QuitMenu_OnYes(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t);
void OnRestoreDefaults(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  if (action == kMenuActionSelect) Settings_RestoreDefaults();
}

// A setting word with Text id + 1 + value on the right, stepped by left and
// right (and select, wrapping).
void StepWord(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t b) {
  MenuItem_StepValue(nullptr, 0, action, a, reinterpret_cast<uintptr_t>(&Settings_Word(static_cast<int>(b))));
}
void StepDisplayWord(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t b) {
  Settings_StepDisplaySetting(static_cast<int>(b), action, static_cast<int32_t>(a));
}
void StepResolution(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  Settings_StepResolution(action, static_cast<int32_t>(a));
}
void StepDevice(Menu*, uintptr_t, int32_t action, uint32_t, uintptr_t) { Settings_StepDisplayDevice(action); }
void StepSound(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  Settings_StepSoundVolume(action, static_cast<int32_t>(a));
}
void StepMusic(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  Settings_StepMusicVolume(action, static_cast<int32_t>(a));
}
void DrawDevice(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a, uintptr_t) {
  const std::string text = Settings_DisplayDeviceText();
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a)), text.c_str());
}
void DrawNetName(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a, uintptr_t) {
  char name[64] = {}, initials[8] = {};
  Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a)), name);
}
void DrawInitials(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a, uintptr_t) {
  TextBox_Draw(renderer, box, Menu_Text(static_cast<int32_t>(a)), Settings_InitialsCache());
}

constexpr uint32_t kShown = kItemInFrontEnd;
constexpr uint32_t kTitle = kItemInFrontEnd | kItemLabel;

MenuItem Text(uint32_t text, MenuActionRoutine action = nullptr, uint32_t a = 0, uintptr_t b = 0) {
  return MenuItem{kShown, MenuItem_DrawText, text, 0, action, a, b, 0, 0};
}
MenuItem Title(uint32_t text, uint32_t view) {
  return MenuItem{kTitle, DrawTitleRight, text, view, nullptr, 0, 0, 0, 0};
}
MenuItem Word(uint32_t text, int word, uint32_t maximum, MenuActionRoutine step = StepWord) {
  return MenuItem{kShown,
                  MenuItem_DrawTextPair,
                  text,
                  reinterpret_cast<uintptr_t>(&Settings_Word(word)),
                  step,
                  maximum,
                  static_cast<uintptr_t>(word),
                  0,
                  0};
}
MenuItem Slider(uint32_t text, int word, MenuActionRoutine step) {
  return MenuItem{kShown,
                  MenuItem_DrawSliderOrOff,
                  text | (15u << 16),
                  reinterpret_cast<uintptr_t>(&Settings_Word(word)),
                  step,
                  15,
                  0,
                  0,
                  0};
}
MenuItem ModeItem(uint32_t text, int32_t mode) {
  return MenuItem{kShown, MenuItem_DrawText, text, 0, MenuItem_SetMode, static_cast<uint32_t>(mode), 0, 0, 0};
}

void TitleAndList(MenuGroup g[3], int16_t x, int16_t y, int16_t listX, int16_t listY, int16_t width,
                  uint16_t rowHeight) {
  g[0] = MenuGroup{kGroupAppear, 1, 1, x, y, width, static_cast<int16_t>(rowHeight), rowHeight, 0};
  g[1] = MenuGroup{kGroupAppear, 13, 13, listX, listY, width, static_cast<int16_t>(13 * rowHeight), rowHeight, 0};
  g[2] = MenuGroup{};
}

struct Tree {
  MenuItem main[3];
  MenuGroup mainGroups[2];
  MenuItem quit[3];
  MenuGroup quitGroups[2];
  MenuItem options[8];
  MenuGroup optionsGroups[3];
  MenuItem display[14];
  MenuGroup displayGroups[3];
  MenuItem sound[4];
  MenuGroup soundGroups[3];
  MenuItem controls[5];
  MenuGroup controlsGroups[3];
  MenuItem players[4];
  MenuGroup playersGroups[3];
  MenuDesc mainDesc, quitDesc, optionsDesc, displayDesc, soundDesc, controlsDesc, playersDesc;
};

void BuildTree(Tree* t) {
  {
    t->main[0] = MenuItem{kShown, DrawFirstItem, 204, 0, OnPlay, 0, 0, 0, 0};
    t->main[1] =
        MenuItem{kShown, DrawTextRight, 158, 0, OnOptions, 0, reinterpret_cast<uintptr_t>(&t->optionsDesc), 0, 0};
    t->main[2] = MenuItem{kShown, DrawTextRight, 210, 0, FrontEnd_OpenConnectionList, 0, 0, 0, 0};
    t->mainGroups[0] = MenuGroup{kGroupAppear, 3, 3, 500, 640, 450, 150, 50, 0};
    t->mainDesc = MenuDesc{t->main, 3, t->mainGroups, 0, 0};

    t->quit[0] = MenuItem{kTitle, DrawTitleRight, 265, 0xFFFF, nullptr, 0, 0, 0, 0};
    t->quit[1] = MenuItem{kShown, DrawTextRight, 267, 0, QuitMenu_OnNo, 0, 0, 0, 0};
    t->quit[2] = MenuItem{kShown, DrawTextRight, 266, 0, QuitMenu_OnYes, 0, 0, 0, 0};
    t->quitGroups[0] = MenuGroup{kGroupAppear, 3, 3, 500, 640, 450, 150, 50, 0};
    t->quitDesc = MenuDesc{t->quit, 3, t->quitGroups, 1, 0};

    t->options[0] = Title(158, 2);
    t->options[1] = Text(161, MenuItem_OpenMenu, 0, reinterpret_cast<uintptr_t>(&t->displayDesc));
    t->options[2] = Text(162, MenuItem_OpenMenu, 0, reinterpret_cast<uintptr_t>(&t->soundDesc));
    t->options[3] = Text(163, MenuItem_OpenMenu, 0, reinterpret_cast<uintptr_t>(&t->controlsDesc));
    t->options[4] = ModeItem(164, kModeLanguage);
    t->options[5] = Text(49, MenuItem_OpenMenu, 0, reinterpret_cast<uintptr_t>(&t->playersDesc));
    t->options[6] = Text(195, OnRestoreDefaults);
    t->options[7] = Text(369, MenuItem_Back);
    TitleAndList(t->optionsGroups, 600, 450, 600, 550, 400, 45);
    t->optionsDesc = MenuDesc{t->options, 8, t->optionsGroups, 1, 0};

    t->display[0] = Title(161, 6);
    t->display[1] = Word(171, kSettingHUD, 1);
    t->display[2] = MenuItem{kShown, DrawDevice, 16, 0, StepDevice, 0, 0, 0, 0};
    t->display[3] = Word(6, kSettingResolution, 4, StepResolution);
    t->display[4] = Word(19, kSettingColourDepth, 2, StepDisplayWord);
    t->display[5] = Word(23, kSettingBilinearFiltering, 1, StepDisplayWord);
    t->display[6] = Word(41, kSettingZBuffering, 1);
    t->display[7] = Word(13, kSettingFullScreen, 1, StepDisplayWord);
    t->display[8] = Word(182, kSettingDetailLevel, 1);
    t->display[9] = Word(175, kSettingFirstPerson, 1);
    t->display[10] = Word(179, kSettingCameraSpeed, 1);
    t->display[11] = Word(191, kSettingDynamicLighting, 1);
    t->display[12] = Word(185, kSettingPauseOnHints, 1);
    t->display[13] = Text(369, MenuItem_Back);
    TitleAndList(t->displayGroups, 60, 200, 60, 300, 630, 45);
    t->displayDesc = MenuDesc{t->display, 14, t->displayGroups, 1, 0};

    t->sound[0] = Title(162, 5);
    t->sound[1] = Slider(140, kSettingSoundFX, StepSound);
    t->sound[2] = Slider(142, kSettingMusic, StepMusic);
    t->sound[3] = Text(369, MenuItem_Back);
    TitleAndList(t->soundGroups, 100, 100, 100, 200, 500, 45);
    t->soundDesc = MenuDesc{t->sound, 4, t->soundGroups, 1, 0};

    t->controls[0] = Title(163, 7);
    t->controls[1] = Word(188, kSettingAutoAim, 1);
    t->controls[2] = Word(26, kSettingJoyStickEnabled, 2);
    t->controls[3] = ModeItem(900, kModeControls);
    t->controls[4] = Text(369, MenuItem_Back);
    TitleAndList(t->controlsGroups, 400, 600, 400, 700, 540, 45);
    t->controlsDesc = MenuDesc{t->controls, 5, t->controlsGroups, 1, 0};

    t->players[0] = Title(49, 8);
    t->players[1] = MenuItem{kShown, DrawNetName, 122, 0, MenuItem_SetMode, kModeNetNameEntry, 0, 0, 0};
    t->players[2] = MenuItem{kShown, DrawInitials, 123, 0, MenuItem_SetMode, kModeNetNameEntry2, 0, 0, 0};
    t->players[3] = Text(369, MenuItem_Back);
    TitleAndList(t->playersGroups, 100, 300, 100, 400, 650, 50);
    t->playersDesc = MenuDesc{t->players, 4, t->playersGroups, 1, 0};
  }
}

Tree& Menus() {
  static Tree* tree = [] {
    auto* t = new Tree{};
    BuildTree(t);
    return t;
  }();
  return *tree;
}

// The options as a level shows them in the player's menu panel: every item
// shown in a level but the language choice, the controls page and the
// players menu (their pages end the level), each page as the pause menu
// lays it out, its title drawn as the pause menu's is (a level has no
// camera views to choose).
Tree& LevelMenus() {
  static Tree* tree = [] {
    auto* t = new Tree{};
    BuildTree(t);
    const auto show = [](MenuItem* items, int count) {
      for (int i = 0; i < count; ++i) items[i].flags |= kItemInLevel;
    };
    show(t->options, 8);
    show(t->display, 14);
    show(t->sound, 4);
    show(t->controls, 5);
    t->options[4].flags &= ~kItemInLevel;
    t->options[5].flags &= ~kItemInLevel;
    t->controls[3].flags &= ~kItemInLevel;
    for (MenuItem* title : {&t->options[0], &t->display[0], &t->sound[0], &t->controls[0]}) {
      title->draw = MenuItem_DrawText;
      title->drawB = 0;
    }
    for (MenuGroup* g : {t->optionsGroups, t->displayGroups, t->soundGroups, t->controlsGroups}) {
      g[0] = MenuGroup{kGroupPresent, 1, 1, 50, 100, 900, 100, 80, 0};
      g[1] = MenuGroup{kGroupAppear, 13, 9, 80, 200, 900, 800, 80, 0};
      g[2] = MenuGroup{};
    }
    return t;
  }();
  return *tree;
}

// ---------------------------------------------------------------------------

uint32_t ShadeColour(int32_t id) {
  const void* shade = Resource_Entry(ResourceTable::Shade, id);
  if (!shade) return 0x808080;
  uint8_t b[4];
  std::memcpy(b, shade, 4);
  return b[0] | (b[1] << 8) | (b[2] << 16);
}

class FrontEndScreen final : public Screen {
 public:
  FrontEndScreen(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_), stack(65535, 0, 0, 1024, 1024) {
    position = target = Scaled({-1200, 0, 7000});
    lookAt = targetLookAt = Scaled({2000, 0, 5000});
    time = 0;
    SetCameraView(0);
    LiveFrontEndScreen = this;
    if (FrontEndShown) {
      position = target;
      lookAt = targetLookAt;
    }
    flow->world.PauseMusic();
    if (OverlayIndex && 47 < OverlayCount && OverlayIndex[47]) Preload_LoadOverlay(47);
    flow->world.PlayMusic();
    Menu_SetColours(ShadeColour(3), ShadeColour(2), ShadeColour(2));
    if (Status s = InputBindings_Build(&set, Bindings, Owner())) {
      InputBindings_Release(&set);
      Status_Throw(s);
    }
    InputBindings_Attach(&map, set);
    SetControlMap(&map);
    stack.Push(new Menu(&Menus().mainDesc));
    Settings_Save();
    Status_Throw(GameClock_Reset());
    const uint8_t grey[4] = {128, 128, 128, 0};
    Game_SetCurrentShade(grey);
  }
  ~FrontEndScreen() override {
    if (LiveFrontEndScreen == this) LiveFrontEndScreen = nullptr;
    SetControlMap(nullptr);
    InputBindings_Release(&set);
    FrontEndShown = 1;
  }

  int32_t GetKind() const override { return kScreenFrontEnd; }
  bool ServesMode(int32_t mode) const override { return mode == kModeFrontEnd; }

  void SetCameraView(uint32_t view) {
    if (view >= 10) return;
    target = Scaled(kViews[view].position);
    targetLookAt = Scaled(kViews[view].lookAt);
    currentView = view;
    if (view == 9) departure = 1;
  }

  bool Arrived() const {
    return std::abs(position.x - target.x) <= 100 && std::abs(position.y - target.y) <= 100 &&
           std::abs(position.z - target.z) <= 100;
  }

  void Update(int32_t step, int32_t elapsed) override {
    Status_Throw(GameClock_Advance(static_cast<uint32_t>(step)));
    Screen::Update(step, elapsed);
    flow->world.UpdateMusic();
    const uint32_t ms = static_cast<uint32_t>(step) / 1000;
    if (departure) departure += ms;
    if (Arrived()) {
      stack.Update(static_cast<uint32_t>(step));
    } else if (Menu* top = stack.Top()) {
      top->Layout();
    }
    if (openSaveSlots) {
      SaveSlotMenu_Push(&stack);
      openSaveSlots = 0;
    }
    if (stack.Depth() == 1) {
      idle += ms;
      if (idle > kFrontEndIdleMs) {
        DemoMode = 1;
        flow->RequestMode(kModeStartGame);
      } else {
        DemoMode = 0;
      }
    } else {
      idle = 0;
    }
    int32_t kPosition = 150, kLook = 120;
    if (FrontEndShown) {
      kPosition = hurry ? 2000 : 400;
      kLook = hurry ? 1400 : 250;
    }
    FrontEnd_StepCamera(position, target, velocity, kPosition, static_cast<uint32_t>(step));
    FrontEnd_StepCamera(lookAt, targetLookAt, lookVelocity, kLook, static_cast<uint32_t>(step));
  }

  void Draw(void* argument) override {
    auto* display = static_cast<Display*>(argument);
    Game_BeginDraw(display);
    Renderer* renderer = display ? display->GetRenderer() : nullptr;
    if (!renderer) return;
    const Status s = Catch_Try([&] {
      renderer->SetDepthScale(nullptr);
      display->CheckRestore();
      DrawScene(display, renderer);
      DrawOverlay(display, renderer);
      renderer->Flush();
      if (Arrived()) {
        stack.Draw(display, flow->view, reinterpret_cast<uintptr_t>(this));
        FrontEndShown = 1;
        hurry = 0;
      }
      display->Unlock();
    });
    // A full draw list drops the rest of the frame.
    if (s && s->Code() != kDrawListFull) Status_Throw(s);
    Status_Release(s);
    // The menus' font and colour stay resident.
    Resource_Entry(ResourceTable::Font, 0);
    Resource_Entry(ResourceTable::Shade, 3);
  }

  // The stars, then each model in a pass of its own, through a copy of the
  // global view at twice its projection scale.
  void DrawScene(Display* display, Renderer* renderer) {
    View_SetAmbient(10, 6, 5);
    const uint8_t sun[4] = {255, 210, 170, 0};
    View_SetLight(FloatVector{-2365.0f / 4096.0f, 2365.0f / 4096.0f, -0.5774f}, sun);
    ViewRecord view;
    View_CopyGlobalView(&view, display);
    view.drawList = flow->view && flow->view->drawList ? flow->view->drawList : renderer;
    view.projectionScaleX *= 2;
    view.projectionScaleY *= 2;
    RenderView_Publish(view);
    // The scene spans more than the world's 16-bit wrap.
    CurrentViewState.wrapShift = 0;
    DrawList* list = view.drawList;
    list->Reset();
    const Matrix camera = CameraMatrix(position, lookAt);
    PlaceCamera(view, position, camera);
    View_SetObjectPosition(0, 0, 0);
    DrawStars(list, static_cast<uint32_t>(std::max(time, 0)), departure);
    list->Flush();
    SceneValueSource source;
    for (int k = 0; k < 9; ++k) {
      const SceneObject& object = kSceneObjects[k];
      PlaceCamera(view, k == 0 ? kSkyCamera : position, camera);
      const ModelDrawItem item{
          &source, {Scaled(object.position), SceneOrientation(object, GameClock.ticks)}, object.graphic};
      list->Reset();
      Model_DrawGraphic(view, item);
      list->Flush();
      if (k == 0) renderer->SetDepthScale(nullptr);
    }
  }

  // The frame: two corner pieces at the bottom, scaled with the display,
  // and a strip of four panels between them, scaled down on displays
  // narrower than 800.
  void DrawOverlay(Display* display, Renderer* renderer) {
    const int32_t W = static_cast<int32_t>(display->GetWidth()), H = static_cast<int32_t>(display->GetHeight());
    const int32_t m = W / 40, n = H / 40;
    uint8_t light[4] = {255, 255, 255, 0};
    if (const void* shade = Resource_Entry(ResourceTable::Shade, kFrameShade)) std::memcpy(light, shade, 4);
    const auto corner = [&](int16_t id) {
      ImageSize size = FrameImage(id);
      size.width = size.width * W / 640;
      size.height = size.height * H / 480;
      return size;
    };
    const auto panel = [&](int16_t id) {
      ImageSize size = FrameImage(id);
      if (W < 800) {
        size.width = size.width * W / 800;
        size.height = size.height * H / 600;
      }
      return size;
    };
    const ImageSize right = corner(1806), left = corner(1807);
    const ImageSize strip[4] = {panel(1808), panel(1809), panel(1810), panel(1811)};
    const int32_t top = H - n - strip[1].height;
    const int32_t stripX[4] = {W / 2 - 2 * strip[1].width, W / 2 - strip[1].width, W / 2, W / 2 + strip[2].width};
    // The scene's passes flushed the list: the frame takes a fresh one,
    // which the frame's own flush draws.
    renderer->Reset();
    const auto quad = [&](const ImageSize& image, int32_t x, int32_t y) {
      if (!image.graphic) return;
      const auto x0 = static_cast<int16_t>(x), y0 = static_cast<int16_t>(y);
      const auto x1 = static_cast<int16_t>(x + image.width), y1 = static_cast<int16_t>(y + image.height);
      PrimitiveRecordWriter record(kPrimTexLit, 4);
      record.Graphic(image.graphic)
          .Light(0, light[0], light[1], light[2], light[3])
          .Vertex(0, x0, y0, kFrameCornerLight)
          .Vertex(1, x1, y0, kFrameCornerLight)
          .Vertex(2, x1, y1, kFrameCornerLight)
          .Vertex(3, x0, y1, kFrameCornerLight);
      AddQuad(renderer, 0, record, kPrimTexLit);
    };
    quad(left, m, H - n - left.height);
    quad(right, W - m - right.width, H - n - right.height);
    for (int k = 0; k < 4; ++k) quad(strip[k], stripX[k], top);
  }
  void Present(void* argument) override { Game_PresentAndClear(static_cast<Display*>(argument), kBackgroundColour); }

  void HandleInput() override {
    Screen::HandleInput();
    if (inputFlags & kFrontEndYes) Forward(kMenuActionKey6, 0, false);
    if (inputFlags & kFrontEndNo) Forward(kMenuActionKey7, 0, false);
    if (inputFlags & kFrontEndAttract) idle = kFrontEndIdleMs + 1;
  }
  void OnSelect() override { Forward(kMenuActionSelect, 5, true); }
  void OnUp() override { Forward(kMenuActionUp, 2, true); }
  void OnDown() override { Forward(kMenuActionDown, 2, true); }
  void OnLeft() override { Forward(kMenuActionLeft, 3, true); }
  void OnRight() override { Forward(kMenuActionRight, 3, true); }
  void OnBack() override {
    idle = 0;
    if (!Arrived()) {
      if (FrontEndShown) hurry = 1;
      return;
    }
    Menu* top = stack.Top();
    if (top && top->busy) {
      top->busy = 0;
      return;
    }
    Settings_Save();
    // Back on the quit menu returns to the main menu.
    const bool onQuit = top && top->items == Menus().quit;
    stack.Pop(1);
    if (stack.Depth() == 0) stack.Push(new Menu(onQuit ? &Menus().mainDesc : &Menus().quitDesc));
  }

  void ReplaceTop(const MenuDesc* desc) { stack.ReplaceTop(new Menu(desc)); }

  MenuStack stack;
  BindingSet set{};
  uint8_t hurry = 0;
  uint32_t departure = 0;
  uint8_t openSaveSlots = 0;
  uint32_t currentView = 0;
  uint32_t idle = 0;
  IntVector position{}, target{}, velocity{}, lookAt{}, targetLookAt{}, lookVelocity{};

 private:
  // Navigation waits for the camera; yes and no do not.
  void Forward(int32_t action, int32_t sound, bool navigation) {
    idle = 0;
    if (navigation && !Arrived()) {
      if (FrontEndShown) hurry = 1;
      return;
    }
    stack.HandleInput(action, reinterpret_cast<uintptr_t>(this));
    if (sound) Game_PlayFrontEndSound(sound);
  }
};

FrontEndScreen* Current() {
  DisplayHook* hook = Game_GetDisplayHook();
  if (!hook || !hook->screen) return nullptr;
  auto* screen = dynamic_cast<FrontEndScreen*>(static_cast<ScreenBase*>(hook->screen));
  return screen;
}

// The front end's screen the menu's extra word names; none when the tree is
// shown by another screen (the in-level options, whose extra is the level's).
FrontEndScreen* ScreenOf(uintptr_t extra) {
  return extra && reinterpret_cast<uintptr_t>(LiveFrontEndScreen) == extra ? LiveFrontEndScreen : nullptr;
}

void DrawTextRight(Menu*, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a, uintptr_t) {
  const char* text = Menu_Text(static_cast<int32_t>(a));
  TextBox_Draw(renderer, box, nullptr, text);
}

}  // namespace

void DrawTitleRight(Menu*, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t a,
                    uintptr_t b) {
  FrontEndScreen* screen = ScreenOf(extra);
  if (screen && b < 10 && screen->currentView != b) screen->SetCameraView(static_cast<uint32_t>(b));
  TextBox shifted = *box;
  if (display) shifted.x = static_cast<int16_t>(box->x - static_cast<int32_t>(display->GetWidth()) * 2 / 100);
  TextBox_Draw(renderer, &shifted, nullptr, Menu_Text(static_cast<int32_t>(a)));
  box->y = shifted.y;
}

namespace {

void DrawFirstItem(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord* view, TextBox* box,
                   uint32_t a, uintptr_t b) {
  FrontEndScreen* screen = ScreenOf(extra);
  if (screen && screen->currentView != 0) screen->SetCameraView(0);
  DrawTextRight(menu, extra, display, renderer, view, box, a, b);
}

void OnPlay(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  FrontEndScreen* screen = ScreenOf(extra);
  if (action == kMenuActionSelect && screen) screen->openSaveSlots = 1;
}

void OnOptions(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b) {
  if (action != kMenuActionSelect) return;
  if (FrontEndScreen* screen = ScreenOf(extra)) screen->SetCameraView(2);
  MenuItem_OpenMenu(menu, extra, action, a, b);
}

void QuitMenu_OnNo(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  FrontEndScreen* screen = ScreenOf(extra);
  if (!screen) return;
  if (action == kMenuActionSelect || action == kMenuActionKey7) screen->ReplaceTop(&Menus().mainDesc);
  if (action == kMenuActionKey6) App_RequestQuit();
}

void QuitMenu_OnYes(Menu*, uintptr_t extra, int32_t action, uint32_t, uintptr_t) {
  if (action == kMenuActionSelect || action == kMenuActionKey6) App_RequestQuit();
  FrontEndScreen* screen = ScreenOf(extra);
  if (action == kMenuActionKey7 && screen) screen->ReplaceTop(&Menus().mainDesc);
}

void FlagControl(uint32_t owner, int32_t value, uint32_t flag) {
  GameFlow* flow = Game_GetFlow();
  if (!flow) return;
  for (TaskListNode* n = flow->gameScreens.head.next; n && n != &flow->gameScreens.tail; n = n->next) {
    auto* screen = static_cast<Screen*>(n->owner);
    if (screen && screen->Owner() == owner) {
      if (value) {
        screen->PressInput(flag);
      } else {
        screen->ReleaseInput(flag);
      }
      return;
    }
  }
}

Status FrontEnd_Init() {
  DemoMode = 0;
  return nullptr;
}

}  // namespace

void FrontEnd_SetCameraView(uint32_t view) {
  if (FrontEndScreen* screen = Current()) screen->SetCameraView(view);
}

Screen* FrontEndScreen_Create(GameFlow* flow, DisplayHook* hook) { return new FrontEndScreen(flow, hook); }

bool FrontEnd_GetState(Screen* screen, FrontEndState* out) {
  auto* page = dynamic_cast<FrontEndScreen*>(screen);
  if (!page) return false;
  Menu* top = page->stack.Top();
  *out = {page->Arrived(),   page->hurry,         page->idle,
          page->currentView, page->stack.Depth(), top && top->itemCount ? top->items[0].drawA : 0};
  return true;
}

DEFINE_MODULE(FrontEndModule, {FrontEnd_Init, Noop}, {TaskLoopModule_Open, TaskLoopModule_Close},
              {GameClockModule_Open, GameClockModule_Close})

const MenuDesc* FrontEnd_LevelOptionsMenu() { return &LevelMenus().optionsDesc; }
