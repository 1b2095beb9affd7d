// The level intro of mode 3: the level's briefing, a script of the Level
// record played while a camera flies over the level and five insets open
// and close round a tilted map (the map overview following the camera, the
// camera's feed with its interference, a turning model, the briefing text
// and the player's panel menu). The player replays it, reads its closing
// lines or starts the level; starting fades in a caption over 2 s and then
// asks for mode 4. Levels without a script, levels whose flags say the
// briefing is not wanted and the attract mode go to mode 4 at once.
#pragma once

#include <cstdint>

#include "game/base/InputBindings.h"
#include "game/base/InsetView.h"
#include "game/base/Menu.h"
#include "game/frontend/Screen.h"

class PlayerController;
class Renderer;

// A step's argument record: where it starts in the Level block and how many
// bytes of the block follow it (0 when the step names none, or names one
// outside the block).
struct BriefingArgument {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

// One 16-byte step of the Level record's briefing table.
struct BriefingStep {
  uint32_t duration = 0;  // tenths of a second
  uint32_t kind = 7;      // 0..10; others do nothing
  BriefingArgument argument;
};

// The loaded level's briefing: the step count (Level record byte 40) and
// the step table (byte 44, a pointer word of the Level block, 0 for none).
// A table that does not lie inside the block gives no steps.
struct Briefing {
  uint32_t count = 0;
  const uint8_t* block = nullptr;
  uint32_t blockSize = 0;
  uint32_t table = 0;  // offset of step 0 in the block
  // Step i (below count); a step or an argument outside the block does
  // nothing (kind 7, no argument).
  BriefingStep Step(uint32_t i) const;
};
Briefing Briefing_Read();

// A line of the briefing or the closing lines: a text menu whose select
// with a text id names the line's Text record, that reveals twice as fast
// as other menus and never scrolls.
class IntroTextMenu final : public Menu {
 public:
  // lines 1 (the briefing's line) or 4 (the closing lines).
  explicit IntroTextMenu(uint32_t lines);

  // Action 1 with a text id: the receiving line shows that Text record.
  void HandleInput(int32_t action, uintptr_t extra) override;
  void Animate(uint32_t dt) override;

  MenuItem lines[4]{};
  MenuGroup layout[2]{};
  uint32_t receiving = 0;
};

inline constexpr int kIntroInsets = 5;
enum IntroInset : int { kInsetMap = 0, kInsetFeed = 1, kInsetModel = 2, kInsetText = 3, kInsetPanel = 4 };

class LevelIntroScreen final : public Screen {
 public:
  // Raises what the page base and the bindings raise.
  LevelIntroScreen(GameFlow* flow, DisplayHook* hook);
  ~LevelIntroScreen() override;

  void Update(int32_t step, int32_t elapsed) override;
  void Draw(void* argument) override;
  void Present(void* argument) override;
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode == 3; }
  void OnSelect() override;
  void OnUp() override;
  void OnDown() override;

  // One animation step of dt microseconds.
  void Animate(int32_t dt);
  void NextStep();
  void Replay();
  void ShowClosing();
  void Skip();
  void StartLevel();

  // The briefing runs its script (false without steps, for skipped
  // briefings and in the attract mode).
  bool BriefingWanted() const;

  uint8_t subSteps = 1;
  uint8_t waitingForFirstUpdate = 1;
  uint8_t scriptRunning = 0;
  uint8_t closingShown = 0;
  uint8_t closingNudged = 0;
  uint8_t musicStarted = 0;
  uint8_t levelStarted = 0;
  PlayerController* player = nullptr;
  uint32_t outroCountdown = 0;  // ms; 0: no outro
  uint32_t stepElapsed = 0;     // ms
  Briefing briefing;
  int32_t stepIndex = -1;
  InsetView insets[kIntroInsets];
  // The fly camera.
  int16_t cameraX = 0, cameraY = 0, cameraZ = 0;
  int16_t targetX = 0, targetZ = 0;
  uint16_t zoom = 0, zoomTarget = 0;
  uint8_t hover = 0;
  BriefingArgument fly;  // the fly record; none while bytes is null
  int32_t heading = 0, targetHeading = 0;
  // The camera feed.
  uint32_t interference = 0;  // µs
  uint32_t quiet = 0;         // µs
  uint8_t feedOff = 0;
  // The model inset.
  BriefingArgument model;
  uint32_t modelClock = 0;  // ms
  uint16_t textId = 0;
  MenuStack briefingMenus{65535, 100, 640, 740, 1100};
  IntroTextMenu* closingMenu = nullptr;  // on the stack while the closing lines show
  BindingSet bindings{};

 private:
  // The outro's and the opening's lengths, and the text and light shades,
  // which the screen and its drawing share.
  static constexpr int32_t kOutroMs = 2000, kOpeningMs = 1000;
  static constexpr int32_t kTextShade = 4, kLightShade = 5;
  // Whether an inset shows (opening, open or closing), and whether it is
  // open and stays so.
  static bool Showing(const InsetView& inset) { return inset.state != 0 || inset.targetState != 0; }
  static bool FullyOpen(const InsetView& inset) { return inset.state == 2 && inset.targetState == 2; }

  void FlyCamera(int32_t dt);
  void Interference(int32_t dt);
  void Phases(uint32_t ms);
  void Turn(int32_t dt);
  void ApplyStep(const BriefingStep& step);
  void SetInset(int inset, uint32_t flags);
  void CloseInset(int inset);
  void DrawMapInset(Display* display, Renderer& renderer);
  void DrawModelInset(Display* display, Renderer& renderer);
  void DrawFeed(Display* display, Renderer& renderer);
  void DrawEmblem(Display* display, Renderer& renderer);
  void DrawMarkers(Display* display, Renderer& renderer);
};

// The inset's transition done, in percent: 0 to 100 while opening or closing.
int32_t IntroInset_Progress(const InsetView& inset);
// Rows one pixel high at random heights of the rectangle (every row for -1),
// each filled left to right with Graphics 191 to 194 at random, some of them
// mirrored.
void LevelIntro_DrawStatic(Renderer& renderer, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t rows);
// The menu routines of the intro's panel menu and lines.
void LevelIntro_Replay(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void LevelIntro_ShowClosing(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void LevelIntro_Skip(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void LevelIntro_LineAction(Menu* menu, uintptr_t extra, int32_t action, uint32_t a, uintptr_t b);
void LevelIntro_DrawLine(Menu* menu, uintptr_t extra, Display* display, Renderer* renderer, ViewRecord* view,
                         TextBox* box, uint32_t a, uintptr_t b);
