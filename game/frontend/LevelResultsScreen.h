// The screen of mode 8, after a level is left through an exit: the level's
// statistics on three pages that open one after another beside the tilted
// map, the grade added once to the player's rank points, saving into the
// selected slot (or one the player picks), then the next level's intro. At
// the end of the campaign (level 1 requested next) it rolls the credits
// instead and continuing returns to the front end. Level 22 and the attract
// mode pass it at once.
#pragma once

#include <cstdint>

#include "game/base/InputBindings.h"
#include "game/base/Menu.h"
#include "game/frontend/Screen.h"

class InsetView;

inline constexpr int32_t kCreditsRows = 143;
// The row that holds the congratulation line.
inline constexpr int32_t kCreditsCongratulationRow = 10;

// One row of the credits: a Text record (id non-zero), else a plain string;
// a row with neither is a blank line. The congratulation row's string is
// the screen's own buffer.
struct CreditsRow {
  int16_t textId;
  const char* string;
  uint8_t heading;
};
extern const CreditsRow CreditsTable[kCreditsRows];

class LevelResultsScreen final : public Screen {
 public:
  // Raises the binding set's status when it cannot be built.
  LevelResultsScreen(GameFlow* flow, DisplayHook* hook);
  ~LevelResultsScreen() override;

  void Update(int32_t step, int32_t elapsed) override;
  void Draw(void* argument) override;
  void Present(void* argument) override;
  int32_t GetKind() const override;
  bool ServesMode(int32_t mode) const override { return mode == 8; }
  void HandleInput() override;
  void OnSelect() override;
  void OnUp() override;
  void OnDown() override;
  void OnLeft() override;
  void OnRight() override;

  // The player's actions, each on its press.
  void OnContinueAction();
  void OnSaveAction();
  void OpenSlotMenu();
  void Back();
  void Continue();

  // The level score of page 1 from the deaths and the mission statistics.
  int32_t ComputeScore() const;
  // 0 for a negative score, else the hundreds up to 3.
  static int32_t GradeOf(int32_t score) { return score < 0 ? 0 : score / 100 < 3 ? score / 100 : 3; }
  // The rank line's Text: one rank per 3 points, 853 to 864.
  static int32_t RankText(int32_t rankPoints);
  // The credits' scroll in pixels at the screen's age on a display h high.
  static int32_t CreditsScroll(int32_t height, int32_t age);
  // The credits row's colour scale (0..256) at y on a display h high.
  static int32_t CreditsFade(int32_t height, int32_t y);

  uint32_t saveCountdown = 0;  // ms; 0 idle, 1001 saves at once
  uint8_t saved = 0;
  uint8_t saveFailed = 0;
  uint8_t showAllPages = 0;
  uint8_t pagesCreated = 0;
  uint8_t statisticsComplete = 0;
  uint8_t campaignFinished = 0;
  uint8_t savedThisFrame = 0;
  uint8_t slotMenuOpen = 0;
  uint8_t mediaChanged = 0;
  int32_t mediaState = 3;
  MenuStack stack{65535, 0, 0, 1024, 1024};
  InsetView* pages[3] = {};
  int32_t grade = -1;
  int32_t levelScore = 0;
  uint16_t deathCount = 0;
  uint32_t exitCountdown = 0;  // ms; 0 not leaving
  uint32_t pageClock = 0;      // ms
  uint8_t inputLock = 0;
  char congratulation[128] = {};
  BindingSet bindings{};

 private:
  // The slot menu slides in, with its opening message when asked; the
  // save starts afresh.
  void PushSlotMenu(bool message);
  void MakePage(int index);
  void DrawModels(Display* display);
  void DrawPageOne(Renderer& renderer, int32_t w, int32_t h);
  void DrawPageTwo(Renderer& renderer, int32_t w, int32_t h);
  void DrawCredits(Renderer& renderer, int32_t w, int32_t h);
  void DrawSaveLine(Renderer& renderer, int32_t w, int32_t h);
};

// What the Text record 779 says before its number, as the results' time
// line shows it: the text formatted with 0, cut before its first '0'.
void LevelResults_TimePrefix(char* out, uint32_t size, const char* format);
