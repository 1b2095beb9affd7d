// The menu of the save slots: in the front end it loads a game, starts a new
// one on an empty row, or copies or deletes a slot; in a level it chooses
// the slot to save into and hands it back by closing its stack. A message
// of a failed step shows for two seconds and freezes the rows meanwhile.
#pragma once

#include <cstdint>

#include "game/base/Menu.h"

class SaveManager;

enum SaveSlotCommand : int32_t {
  kSlotCommandNone = 0,
  kSlotCommandLoad = 1,
  kSlotCommandNewGame = 2,
  kSlotCommandDelete = 3,
  kSlotCommandCopy = 4,
  kSlotCommandSave = 6,
};
enum SaveSlotAction : int32_t { kSlotActionLoad = 0, kSlotActionCopy = 1, kSlotActionDelete = 2 };
enum SaveSlotMessage : int32_t { kLoadFailed = 0, kCopyFailed = 1, kOpeningMessage = 2, kDeleteFailed = 3 };

inline constexpr int32_t kSlotMessageMs = 2000;
inline constexpr int32_t kLockedSlotSound = 4;

class SaveSlotMenu final : public Menu {
 public:
  explicit SaveSlotMenu(SaveManager* manager);
  ~SaveSlotMenu() override;

  // The menu's update: timers, the item build, the commands.
  void Animate(uint32_t dt) override;
  void Draw(Display* display, Renderer* renderer, ViewRecord* view, uintptr_t extra) override;

  void BuildItems();
  void OnSlotAction(int32_t action, int32_t slot);
  void OnEmptySlotChosen(int32_t slot);
  void CycleAction(int32_t step);
  void DrawTitle(Display* display, Renderer* renderer, TextBox* box);
  void DrawSlotRow(Renderer* renderer, TextBox* box, int32_t slot);
  // In a level: the World's game is in progress.
  static bool InLevel();

  SaveManager* manager;
  uint8_t answer = 0;  // 1 yes, 0 no, while busy (a question pending)
  uint8_t hold = 1;
  uint8_t itemsBuilt = 0;
  uint8_t skipDraw = 0;
  int32_t timers[4] = {};  // ms, in SaveSlotMessage order
  int32_t action = kSlotActionLoad;
  int32_t commandDelay = 0;
  int32_t command = kSlotCommandNone;
  int32_t commandSlot = 0;
  uint8_t rescanned = 0;

 private:
  void RunCommand();
  MenuItem slotItems[15] = {};
  MenuGroup slotGroups[3] = {};
};

// Pushes the slot menu; with the flag the opening message shows first.
void SaveSlotMenu_Push(MenuStack* stack, bool showMessage = false);
