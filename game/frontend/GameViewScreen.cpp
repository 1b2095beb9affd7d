/*
 * Draws the level as the player sees it and opens the team and class menus of network games. Draw
 * eases the projection scale, fills in the view record and calls DrawView, which layers backdrop,
 * world, bars, texts and head-up displays in that order. The menus use shared descriptors whose
 * counts are set just before opening; their handlers store the choice in the settings and close
 * the menu. The scales and the backdrop height are globals, so they outlive a single page.
 */
#include "game/frontend/GameViewScreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/base/DisplayHook.h"
#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/ScoreOverlay.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectManager.h"
#include "game/player/PlayerController.h"
#include "game/world/Camera.h"
#include "game/world/DemoMode.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/core/Resource.h"

// Zero means not yet set; Draw then starts from the layout size. Afterwards the zoom state carries
// over from one page object to the next.
constinit int32_t ViewScaleX = 0;
constinit int32_t ViewScaleY = 0;
constinit int32_t BackdropHeight = 0;

namespace {

constexpr uint32_t kLevelNewGame = 22;
constexpr int32_t kBarColour = 32, kCaptionText = 223, kTimeText = 275, kCountdownText = 276;
constexpr int16_t kBackdropShape = 278;
constexpr uint32_t kListFullStatus = 0x301;

int32_t ReadViewParam() {
  int32_t value = 0;
  // If the read throws, the value stays 0 and the page is still made.
  const Status s = Catch_Try([&] { value = Level_GetViewParam(); });
  Status_Release(s);
  return value;
}

GameViewScreen* CurrentViewScreen() { return Screen_NewestAs<GameViewScreen>(); }

// ---------------------------------------------------------------------------
// Team and class menus of network games

void TeamMenu_Choose(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  if (action != kMenuActionSelect) return;
  // The choice is stored before the player is looked up, so it is kept even when there is no local
  // player to respawn.
  Settings_Word(kSettingTeam) = static_cast<int32_t>(a);
  PlayerController* player = Player_GetLocal();
  if (!player) return;
  bool spawned = false;
  if (DynamicObject* current = player->GetCurrentObject()) {
    // Sides are numbered from 2 for team 0, so team 3 is side 5. A player already on the chosen
    // side keeps the current object.
    if (current->side != static_cast<int32_t>(a) + 2) {
      current->Destroy();
      player->Spawn(1);
      spawned = true;
    }
  } else {
    player->Spawn(1);
    spawned = true;
  }
  player->panels.PopMenu();
  // Without a respawn the waiting time is lifted and the menu can be opened again at once. After a
  // respawn the wait set by OnTeamMenuAction still runs.
  if (!spawned)
    if (GameViewScreen* screen = CurrentViewScreen()) screen->teamMenuReady = 0;
}

// File-wide storage keeps the text valid after ClassMenu_Choose returns; the next choice
// overwrites it.
char ClassLine[128];

void ClassMenu_Choose(Menu*, uintptr_t, int32_t action, uint32_t a, uintptr_t) {
  if (action != kMenuActionSelect) return;
  Settings_Word(kSettingClass) = static_cast<int32_t>(a);
  PlayerController* player = Player_GetLocal();
  if (!player) return;
  // Class names start at text 84, matching the texts of ClassItems: class 2 shows text 86. Unlike
  // a team change, a class change leaves the current object alone.
  std::snprintf(ClassLine, sizeof ClassLine, "%s %s", LevelText(120), LevelText(static_cast<int32_t>(a) + 84));
  player->panels.ShowText(ClassLine, false);
  player->panels.PopMenu();
  if (GameViewScreen* screen = CurrentViewScreen()) screen->classMenuReady = 0;
}

MenuItem TeamItems[9] = {
    {kItemLabel | kItemInLevel, MenuItem_DrawText, 57, 0, nullptr, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 58, 0, TeamMenu_Choose, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 59, 0, TeamMenu_Choose, 1, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 60, 0, TeamMenu_Choose, 2, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 61, 0, TeamMenu_Choose, 3, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 62, 0, TeamMenu_Choose, 4, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 63, 0, TeamMenu_Choose, 5, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 64, 0, TeamMenu_Choose, 6, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 65, 0, TeamMenu_Choose, 7, 0, 0, 0},
};
// Group 0 is the heading and group 1 the choices. The 8 rows are only a starting value, which
// OnTeamMenuAction replaces with the arena's team count.
MenuGroup TeamGroups[3] = {{1, 1, 1, 50, 100, 900, 100, 80, 0}, {kGroupAppear, 8, 8, 80, 200, 900, 800, 80, 0}, {}};
MenuDesc TeamDesc{TeamItems, 9, TeamGroups, 1, 0};
MenuItem ClassItems[6] = {
    {kItemLabel | kItemInLevel, MenuItem_DrawText, 83, 0, nullptr, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 84, 0, ClassMenu_Choose, 0, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 85, 0, ClassMenu_Choose, 1, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 86, 0, ClassMenu_Choose, 2, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 87, 0, ClassMenu_Choose, 3, 0, 0, 0},
    {kItemInLevel, MenuItem_DrawText, 88, 0, ClassMenu_Choose, 4, 0, 0, 0},
};
MenuGroup ClassGroups[3] = {{1, 1, 1, 50, 100, 900, 100, 80, 0}, {kGroupAppear, 5, 5, 80, 200, 900, 800, 80, 0}, {}};
MenuDesc ClassDesc{ClassItems, 6, ClassGroups, 1, 0};

}  // namespace

int32_t GameView_StepScale(int32_t scale, int32_t base, bool zoom, int16_t amount) {
  // Without zoom the scale falls by 80 a call until it is no longer above the base: with base 640,
  // 800 goes to 720, then 640, and stays there.
  if (!zoom) return scale > base ? scale - 80 : base;
  // The amount is a fraction of 32768 and the full range adds three times the base. With base 640
  // and amount 16384, e is 960 and the goal 1600. The result must fit 16 bits, which limits the
  // base.
  const auto e = static_cast<int16_t>((static_cast<int64_t>(amount) * base * 3) >> 15);
  // Each call covers a quarter of what is left, so 640 goes to 880 on the way to 1600. The
  // division drops fractions, so the approach ends up to 3 short of the goal.
  return scale - (scale - e - base) / 4;
}

GameViewScreen::GameViewScreen(GameFlow* flow_, DisplayHook* hook_) : Screen(flow_, hook_) {
  // Read once for each page made; DrawBackdrop uses this height in every frame.
  BackdropHeight = ReadViewParam();
}

void GameViewScreen::Present(void* argument) { Game_PresentAndClear(static_cast<Display*>(argument), kSkyColour); }

void GameViewScreen::Draw(void* argument) {
  auto* display = static_cast<Display*>(argument);
  Game_BeginDraw(display);
  if (!display) return;
  // The sky is the colour each frame is cleared to; the page before the
  // first frame left its own.
  if (!skyCleared) {
    Game_ClearFrame(display, kSkyColour);
    skyCleared = true;
  }
  Profile_Begin(16, 1);
  if (!ViewScaleX) ViewScaleX = LayoutWidth;
  if (!ViewScaleY) ViewScaleY = LayoutHeight;
  const bool zoom = flow->world.cameraViewFlag != 0;
  const int16_t amount = flow->world.viewRangeAdjustment;
  // Stepped once per drawn frame, so the zoom's pace follows the frame rate and not the clock.
  ViewScaleX = GameView_StepScale(ViewScaleX, LayoutWidth, zoom, amount);
  ViewScaleY = GameView_StepScale(ViewScaleY, LayoutHeight, zoom, amount);
  RenderView& view = flow->view ? *flow->view : GameRenderView;
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  view.projectionScaleX = ViewScaleX;
  view.projectionScaleY = ViewScaleY;
  view.clipWidth = w;
  view.clipHeight = h;
  view.centreX = w / 2;
  view.centreY = h / 2;
  // Left, top, width and height; DrawView turns the last two into right and bottom edges for the
  // clip rectangle.
  const int16_t rectangle[4] = {0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h)};
  DrawView(display, view, rectangle);
  if (NetSessionActive) DrawScoreOverlay(display);
  Profile_End(16, 1);
}

void GameViewScreen::DrawScoreOverlay(Display* display) {
  if (Renderer* renderer = display->GetRenderer()) ScoreOverlay_Draw(display, *renderer, scoresHeld != 0);
}

int32_t GameViewScreen::DrawScoreTable(Display* display, Renderer& renderer, int32_t compact, int32_t team, int32_t x,
                                       int32_t y, int32_t columnStep, int32_t rowStep) {
  return ScoreOverlay_DrawTable(display, renderer, compact != 0, team, x, y, columnStep, rowStep);
}

void GameViewScreen::DrawBackdrop(Display*, RenderView& view) {
  if (flow->world.noBackdrop || !view.drawList) return;
  if (!Resource_Entry(ResourceTable::Shape, kBackdropShape)) return;
  DefaultValueSource source;
  // The backdrop moves with the camera in x and z, so flying towards it never brings it closer.
  // Its height stays fixed, so climbing and diving still shift it.
  source.item.placement.position = {view.camera.position.x, BackdropHeight, view.camera.position.z};
  source.item.shape = kBackdropShape;
  Model_DrawGraphic(view, source.item);
}

void GameViewScreen::DrawView(Display* display, RenderView& view, const int16_t rectangle[4]) {
  Renderer* renderer = display ? display->GetRenderer() : nullptr;
  if (!renderer) return;
  World& world = flow->world;
  renderer->Reset();
  renderer->SetDepthScale(nullptr);
  // DrawBackdrop and the model drawing queue into the view's list, so it has to be set before
  // either runs.
  view.drawList = renderer;
  const Status drawn = Catch_Try([&] {
    world.SetupView(view);
    DrawBackdrop(display, view);
    // The backdrop is drawn on its own, under everything else.
    renderer->Flush();
    renderer->SetDepthScale(nullptr);
    renderer->Reset();
    world.RenderView(view, renderer);
  });
  if (drawn) {
    // A full list only cuts the scene short: what was queued is still drawn and the frame goes on.
    // Every other failure is passed to the caller.
    if (Status_Code(drawn) != kListFullStatus) Status_Throw(drawn);
    Status_Release(drawn);
  }
  display->CheckRestore();
  Profile_Begin(25, 1);
  renderer->SetClipRect(rectangle[0], rectangle[1], static_cast<int16_t>(rectangle[0] + rectangle[2]),
                        static_cast<int16_t>(rectangle[1] + rectangle[3]));
  // Draws the queued world before the bars and texts, which would otherwise end up beneath it.
  renderer->Flush();
  renderer->SetDepthScale(nullptr);
  renderer->Reset();
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  if (world.level.loadedLevel == kLevelNewGame) {
    const uint32_t colour = LevelColour(kBarColour);
    // The bars cover the view at the nearest depth but write none: with a
    // z-buffer, the head-up display drawn over them later would fail the
    // depth test where they lie.
    const uint32_t zEnable = renderer->zEnable, zWrite = renderer->zWrite;
    renderer->SetZMode(zEnable, 0);
    // One eighth of the height at the top and one at the bottom: for a height of 480, rows 0 to 60
    // and 420 to 480.
    for (const auto& [top, bottom] : {std::pair{0, h / 8}, std::pair{7 * h / 8, h}}) {
      PrimitiveRecordWriter quad(kPrimFlat, 4);
      quad.Colour(colour)
          .Vertex(0, 0, static_cast<int16_t>(top), 64)
          .Vertex(1, static_cast<int16_t>(w), static_cast<int16_t>(top), 64)
          .Vertex(2, static_cast<int16_t>(w), static_cast<int16_t>(bottom), 64)
          .Vertex(3, 0, static_cast<int16_t>(bottom), 64);
      quad.Draw(*renderer);
    }
    // The z mode is renderer state, so the saved write setting must return before anything else is
    // drawn.
    renderer->SetZMode(zEnable, zWrite);
    // The caption stays away until time passes 2000 and is then revealed at half the pace of time:
    // at 3000 the reveal time is 500.
    const int32_t fade = std::max(0, time / 2 - 1000);
    TextRecord record;
    if (fade > 0 && Game_Font0Text(&record, LevelText(kCaptionText), 0, 15 * h / 16, LevelShadeLight(0))) {
      record.x = (w - Font_GetTextWidth(record.text, record.font)) / 2;
      record.wrapWidth = w;
      record.flags = kTextReveal;
      record.revealTime = fade;
      Font_DrawTextWrapped(*renderer, &record);
    }
  }
  Profile_End(25, 1);
  char line[128];
  // Zero time left shows no line at all.
  if (const uint32_t left = Level_GetTimeLeft()) {
    std::snprintf(line, sizeof line, "%s: %d", LevelText(kTimeText), static_cast<int>(left));
    LevelDrawText(*renderer, line, 10, 40, LevelShadeLight(0), false);
  }
  PlayerController* local = Player_GetLocal();
  // An open menu of the local player hides the countdown and the objective line. With no local
  // player both may show.
  if (!local || !local->panels.menuOpen) {
    const LevelController& level = world.level;
    const int32_t v = level.countdownHidden ? 0 : level.countdown;
    if (v && !DemoMode) {
      // The countdown is in millionths of the unit shown. For 12345678, m is 12345 and the line
      // reads 12.3; further digits are cut off, not rounded.
      const int32_t m = v / 1000;
      std::snprintf(line, sizeof line, "%s: %d.%d", LevelText(kCountdownText), m / 1000, (m / 100) % 10);
      GameViewScreen_DrawCentredText(display, *renderer, line, 0, false);
    }
    if (level.objectiveCount) {
      std::snprintf(line, sizeof line, "%s: %d", LevelText(level.objectiveCaption), level.objectiveCount);
      GameViewScreen_DrawCentredText(display, *renderer, line, 0, true);
    }
  }
  Profile_Begin(26, 1);
  ObjectManager& objects = world.objects;
  DynamicObject* camera = GameObject_FromHandle(objects.camera);
  Camera* cam = camera ? camera->AsCamera() : nullptr;
  // The setting counts only while the active camera is in its first-person state; otherwise the
  // displays get 0. Only its low byte is passed on.
  const int32_t firstPerson = cam && cam->state == kCameraFirstPerson ? Settings_Word(kSettingFirstPerson) & 0xFF : 0;
  for (ObjectListNode* n = objects.players.First(); n; n = ObjectList_Next(n)) {
    auto* player = static_cast<PlayerController*>(n->owner);
    // Each player's current object is asked to draw, not just the local player's; players without
    // an object are skipped. The list must stay intact during the call, as the next node is read
    // from this one afterwards.
    if (DynamicObject* o = player->GetCurrentObject()) o->DrawHud(display, &view, firstPerson);
  }
  // What the head-up pass queued (the speaker insets, the item viewer's
  // model) is drawn before the frame is handed over.
  renderer->Flush();
  display->Unlock();
  Profile_End(26, 1);
}

void GameViewScreen::OnQuitAction(int32_t pressed) {
  if (pressed) flow->RequestMode(kModeFrontEnd);
}

void GameViewScreen::OnTeamMenuAction(int32_t pressed) {
  const int32_t type = Settings_Word(kSettingGameType);
  PlayerController* player = Player_GetLocal();
  // Opens on a press only, in a net session of type 0 or 4, with a local player and once the wait
  // is over.
  if (!pressed || !NetSessionActive || teamMenuReady > GameClock.ticks || (type != 0 && type != 4) || !player) return;
  // TeamItems holds eight choices after its heading, so a larger count would run past the array.
  // The lower bound keeps at least one row.
  const auto n = static_cast<uint8_t>(
      std::clamp<uint32_t>(Arena_GetScoreParam(static_cast<uint32_t>(Settings_Word(kSettingArena))), 1, 8));
  // The extra item is the heading, which the group counts below leave out: 4 teams give 5 items
  // and 4 rows.
  TeamDesc.itemCount = n + 1u;
  TeamGroups[1].itemCount = n;
  TeamGroups[1].visibleRows = n;
  player->panels.PopMenu();
  player->panels.OpenMenu(0, new (std::nothrow) Menu(&TeamDesc));
  // 250 ticks are 5 seconds at 50 Hz, during which a repeated press does nothing.
  teamMenuReady = GameClock.ticks + 250;
}

void GameViewScreen::OnClassMenuAction(int32_t pressed) {
  PlayerController* player = Player_GetLocal();
  if (!NetSessionActive || classMenuReady > GameClock.ticks || !pressed || Settings_Word(kSettingGameType) != 0 ||
      !player)
    return;
  // One is added for the heading, so 3 classes give 4 items and 3 rows. With a single class there
  // is nothing to choose and no menu opens.
  const uint32_t n = Arena_GetVehicleClass(static_cast<uint32_t>(Settings_Word(kSettingArena))) + 1;
  if (n <= 2) return;
  // The cap of 6 is the size of ClassItems: the heading and five classes.
  const auto count = static_cast<uint8_t>(std::min<uint32_t>(n, 6));
  ClassDesc.itemCount = count;
  ClassGroups[1].itemCount = static_cast<uint8_t>(count - 1);
  ClassGroups[1].visibleRows = static_cast<uint8_t>(count - 1);
  player->panels.OpenMenu(0, new (std::nothrow) Menu(&ClassDesc));
  classMenuReady = GameClock.ticks + 250;
}

void GameViewScreen_DrawCentredText(Display* display, Renderer& renderer, const char* text, int32_t, bool lower) {
  const auto w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
  // The lower line sits at 14 percent of the height and the other at a tenth, so at height 480
  // they start at 67 and 48 and can show together.
  LevelDrawText(renderer, text, (w - LevelTextWidth(text)) / 2, lower ? 14 * h / 100 : h / 10, LevelShadeLight(0),
                false);
}
