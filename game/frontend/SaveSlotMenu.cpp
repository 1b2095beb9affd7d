/*
 * Runs the menu that loads, copies, deletes or chooses a save slot through the SaveManager. Input
 * routines only record a command with a delay; Animate counts that delay down and RunCommand does
 * the work, so no file operation starts inside an input callback. The hold flag ties update and
 * drawing together: Animate stops while it is set, and Draw clears it at its end, so rows are
 * built only after a Draw. A failed step starts a message timer, which keeps setting hold until it
 * runs out, and the rows are then built afresh.
 */
#include "game/frontend/SaveSlotMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/LoadingScreen.h"
#include "game/frontend/SaveManager.h"
#include "game/frontend/Screen.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"
#include "game/world/World.h"
#include "kit/Windows/Display/Display.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Resource.h"
#include "kit/font/Font.h"

namespace {

constexpr int32_t kTitleText = 145, kInLevelTitleText = 144, kInLevelHelpText = 40, kLevelQuestionText = 202,
                  kQuestionText = 206, kEmptyText = 209, kYesText = 266, kNoText = 267;
// Indexed by the SaveSlotAction value, because DrawTitle compares the index with the action to
// highlight it; both orders must change together.
constexpr int32_t kActionTexts[3] = {205, 208, 207};  // load, copy, delete
// In SaveSlotMessage order, as for the timers: load, copy, opening, delete.
constexpr int32_t kMessageTexts[4] = {198, 200, 199, 201};
constexpr int32_t kChosenShade = 3, kOtherShade = 2;

// A missing text becomes "", so callers can pass it on or read its first character without a null
// test.
const char* Text(int32_t id) {
  const char* text = Menu_Text(id);
  return text ? text : "";
}

SaveSlotMenu* Owner(Menu* menu) { return static_cast<SaveSlotMenu*>(menu); }

void DrawTitleRoutine(Menu* menu, uintptr_t, Display* display, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t,
                      uintptr_t) {
  Owner(menu)->DrawTitle(display, renderer, box);
}
void DrawSlotRoutine(Menu* menu, uintptr_t, Display*, Renderer* renderer, ViewRecord*, TextBox* box, uint32_t slot,
                     uintptr_t) {
  Owner(menu)->DrawSlotRow(renderer, box, static_cast<int32_t>(slot));
}
void TitleActionRoutine(Menu* menu, uintptr_t, int32_t action, uint32_t, uintptr_t) {
  // The title row has no slot, so it passes -1 and forwards only left and right; a question can be
  // answered from here but not confirmed.
  if (action == kMenuActionLeft || action == kMenuActionRight) Owner(menu)->OnSlotAction(action, -1);
}
void SlotActionRoutine(Menu* menu, uintptr_t, int32_t action, uint32_t slot, uintptr_t) {
  Owner(menu)->OnSlotAction(action, static_cast<int32_t>(slot));
}
void EmptyActionRoutine(Menu* menu, uintptr_t, int32_t action, uint32_t slot, uintptr_t) {
  if (action == kMenuActionSelect) Owner(menu)->OnEmptySlotChosen(static_cast<int32_t>(slot));
}

// Packs a shade with its first byte lowest and drops the fourth: bytes 10, 20, 30 give 0x1E140A,
// which LightOf takes apart again. Without the record the result is mid grey.
uint32_t ShadeWord(int32_t id) {
  uint8_t bytes[4] = {128, 128, 128, 0};
  if (const void* record = Resource_Entry(ResourceTable::Shade, id)) std::memcpy(bytes, record, 4);
  return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16));
}

TextLight LightOf(uint32_t colour) {
  return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16), 0};
}

// A line of Font 0 from x; the pen's end.
int32_t DrawText(Renderer& renderer, const char* text, int32_t x, int32_t y, uint32_t colour, int32_t wrap = 0) {
  TextRecord record;
  // On failure the pen has not moved, so a caller that chains pieces draws the next one at the
  // same x.
  if (!Game_Font0Text(&record, text, x, y, LightOf(colour))) return x;
  record.wrapWidth = wrap;
  if (wrap > 0) {
    Font_DrawTextWrapped(renderer, &record);
  } else {
    Font_DrawText(renderer, &record);
  }
  return record.x;
}

int32_t TextWidth(const char* text) {
  const void* font = Resource_Entry(ResourceTable::Font, 0);
  return font ? Font_GetTextWidth(text, Font{static_cast<const uint8_t*>(font)}) : 0;
}

}  // namespace

SaveSlotMenu::SaveSlotMenu(SaveManager* manager_) : Menu(nullptr), manager(manager_) {}

SaveSlotMenu::~SaveSlotMenu() = default;

bool SaveSlotMenu::InLevel() { return CurrentWorld && CurrentWorld->gameRunning; }

void SaveSlotMenu::BuildItems() {
  // Asks for a rescan only on the first build, or after a failed command has cleared rescanned;
  // other rebuilds use the state already known.
  manager->GetMediaState(!rescanned);
  rescanned = 1;
  // Bounded because the rows live in a fixed array of 15, the title and 14 slots.
  const int32_t count = std::min(manager->RefreshSlotList(false), kSaveSlotMax);
  slotItems[0] = {0x0D, DrawTitleRoutine, kTitleText, 0, TitleActionRoutine, 0, 0, 0, 0};
  for (int32_t s = 0; s < kSaveSlotMax; ++s) {
    const uint32_t slot = static_cast<uint32_t>(s);
    // Rows past the last slot look alike to the draw routine but get the action routine of empty
    // rows. With 3 slots, rows 0 to 2 act on a slot and rows 3 to 13 are empty.
    slotItems[1 + s] = s < count ? MenuItem{5, DrawSlotRoutine, slot, 0, SlotActionRoutine, slot, 0, 0, 0}
                                 : MenuItem{5, DrawSlotRoutine, slot, 0, EmptyActionRoutine, slot, 0, 0, 0};
  }
  slotGroups[0] = {2, 1, 1, 80, 360, 840, 200, 45, 0};
  slotGroups[1] = {2, static_cast<uint8_t>(kSaveSlotMax), 9, 80, 440, 840, 420, 45, 0};
  slotGroups[2] = {};
  items = slotItems;
  itemCount = 1 + kSaveSlotMax;
  groups = slotGroups;
  selected = 1;
  scroll = 0;
  busy = 0;
  itemsBuilt = 1;
}

void SaveSlotMenu::Animate(uint32_t dt) {
  // The timers and command delays count milliseconds, so dt is divided down first; the remainder
  // is dropped.
  const int32_t ms = static_cast<int32_t>(dt / 1000);
  for (int32_t& timer : timers) {
    if (timer <= 0) continue;
    hold = 1;
    if (timer > ms) {
      timer -= ms;
      // Only the first running timer counts down. One that ends here lets the loop go on to the
      // next, but hold is already set, so the rows still wait for a Draw and another update.
      return;
    }
    timer = 0;
  }
  if (hold) return;
  bool built = false;
  if (!itemsBuilt) {
    BuildItems();
    // What was pressed to get here does not act on the rows.
    if (GameFlow* flow = Game_GetFlow()) {
      if (flow->gameScreens.head.next != &flow->gameScreens.tail) {
        static_cast<Screen*>(flow->gameScreens.head.next->owner)->inputFlags &= ~0xFFFFu;
      }
    }
    ControlEvents_Flush();
    built = true;
  }
  Menu::Animate(dt);
  if (built) Layout();
  if (command == kSlotCommandNone) return;
  // A delay runs out when a step is longer than what is left: with 16 ms steps, 1000 falls to 8
  // after 62 updates and the command runs on the 63rd.
  if (commandDelay >= ms) {
    commandDelay -= ms;
    return;
  }
  RunCommand();
}

void SaveSlotMenu::RunCommand() {
  GameFlow* flow = Game_GetFlow();
  switch (command) {
    case kSlotCommandLoad:
      if (Status s = Catch_Try([&] {
            if (commandSlot < manager->SlotCount()) {
              // Reads every slot up to the chosen one, so the buffer ends holding the chosen game
              // before the level start is requested.
              manager->ScanSlots(commandSlot, false);
              if (flow) flow->RequestMode(kModeLevelStart);
            } else {
              // The list no longer has this slot, so the rows are built again instead.
              itemsBuilt = 0;
            }
          })) {
        Status_Release(s);
        // After a failure the list cannot be relied on: the next build rescans the media, once the
        // message has had its time.
        itemsBuilt = 0;
        rescanned = 0;
        timers[kLoadFailed] = kSlotMessageMs;
      }
      hold = 1;
      break;
    case kSlotCommandNewGame:
      if (flow) flow->RequestMode(kModeNameEntry);
      skipDraw = 1;
      break;
    case kSlotCommandDelete:
    case kSlotCommandCopy: {
      const bool deleting = command == kSlotCommandDelete;
      Status s = Catch_Try([&] {
        if (deleting) {
          manager->DeleteSlot(commandSlot);
        } else {
          manager->CopySlot(commandSlot);
        }
      });
      // A copy or delete changes the slot rows whether or not it succeeds, so they are rebuilt,
      // and the action returns to load so that a second press cannot repeat it.
      itemsBuilt = 0;
      action = kSlotActionLoad;
      if (s) {
        Status_Release(s);
        rescanned = 0;
        timers[deleting ? kDeleteFailed : kCopyFailed] = kSlotMessageMs;
      }
      hold = 1;
      break;
    }
    case kSlotCommandSave:
      // Nothing is written here; the selection is the result, and sliding the owner out hands it
      // back.
      manager->SelectSlot(commandSlot);
      if (owner) owner->SlideOut();
      break;
    default:
      break;
  }
  // Cleared after success and failure alike, so a command runs once and input can start another.
  command = kSlotCommandNone;
  commandDelay = 0;
}

void SaveSlotMenu::CycleAction(int32_t step) {
  if (busy || InLevel()) return;
  // Adding 3 keeps the remainder positive: from load (0) a step of -1 gives 2, delete.
  action = (action + step + 3) % 3;
  // With all 14 slots used a copy has no room, so the step is taken again in the same direction:
  // from load, right lands on delete and left from delete lands on load.
  if (action == kSlotActionCopy && manager->SlotCount() >= kSaveSlotMax) action = (action + step + 3) % 3;
}

void SaveSlotMenu::OnSlotAction(int32_t menuAction, int32_t slot) {
  if (!busy) {
    if (menuAction == kMenuActionLeft) {
      CycleAction(-1);
    } else if (menuAction == kMenuActionRight) {
      CycleAction(1);
    } else if (menuAction == kMenuActionSelect && slot >= 0) {
      // Copy and delete ask first, with "no" as the starting answer. Loading in the front end asks
      // nothing, while in a level the same action means saving over the slot and does ask. A
      // locked slot is refused for both.
      if (action != kSlotActionLoad) {
        busy = 1;
        answer = 0;
      } else if (manager->IsSlotLocked(slot)) {
        Game_PlayFrontEndSound(kLockedSlotSound);
      } else if (command == kSlotCommandNone) {
        if (InLevel()) {
          busy = 1;
          answer = 0;
        } else {
          command = kSlotCommandLoad;
          // The wait leaves time for the camera move; Draw leaves the rows out while a command is
          // pending, so DrawTitle does not set its own view over this one.
          commandDelay = 1000;
          commandSlot = slot;
          TheLoadingScreen.barsLook = 1;
          FrontEnd_SetCameraView(9);
        }
      }
    }
    return;
  }
  // From here a question is pending. Left and right only move the answer, select confirms it, and
  // the two keys answer yes or no at once.
  bool close = false, yes = false;
  switch (menuAction) {
    case kMenuActionLeft:
      answer = 1;
      break;
    case kMenuActionRight:
      answer = 0;
      break;
    case kMenuActionSelect:
      close = true, yes = answer != 0;
      break;
    case kMenuActionKey6:
      close = true, yes = true;
      break;
    case kMenuActionKey7:
      close = true, yes = false;
      break;
    default:
      break;
  }
  if (!close) return;
  busy = 0;
  if (!yes || slot < 0) return;
  commandSlot = slot;
  // A yes to the load action's question chooses the slot to save into.
  if (action == kSlotActionLoad) {
    command = kSlotCommandSave;
    commandDelay = 1;
  } else {
    command = action == kSlotActionCopy ? kSlotCommandCopy : kSlotCommandDelete;
    commandDelay = 0;
  }
}

void SaveSlotMenu::OnEmptySlotChosen(int32_t) {
  if (command != kSlotCommandNone) return;
  if (InLevel()) {
    command = kSlotCommandSave;
    commandDelay = 1;
    // Whichever empty row was chosen, the new game goes right after the last slot: with 3 slots,
    // picking row 9 still gives slot 3. The list so never has gaps.
    commandSlot = manager->SlotCount();
    return;
  }
  manager->SelectSlot(manager->SlotCount());
  command = kSlotCommandNewGame;
  commandDelay = 1000;
  TheLoadingScreen.barsLook = 1;
  FrontEnd_SetCameraView(9);
}

void SaveSlotMenu::Draw(Display* display, Renderer* renderer, ViewRecord* view, uintptr_t extra) {
  if (!hold && command == kSlotCommandNone && manager->GetMediaState(false) != 0) {
    if (skipDraw) {
      skipDraw = 0;
    } else {
      Menu::Draw(display, renderer, view, extra);
    }
  }
  for (int m = 0; m < 4; ++m) {
    if (timers[m] <= 0) continue;
    if (display && renderer) {
      const uint32_t a = ShadeWord(kChosenShade), b = ShadeWord(kOtherShade);
      // The timer's remainder blends the two shades: at 2000 ms the phase is 0 and the text has
      // the chosen shade, at 1900 ms the phase is 300 and it is three quarters of the way to the
      // other.
      const int32_t phase = timers[m] % 400;
      uint32_t colour = 0;
      for (int c = 0; c < 3; ++c) {
        const int32_t ca = (a >> (8 * c)) & 0xFF, cb = (b >> (8 * c)) & 0xFF;
        colour |= static_cast<uint32_t>(ca + (cb - ca) * phase / 400) << (8 * c);
      }
      const int32_t w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
      const char* text = Text(kMessageTexts[m]);
      // The width is capped at the display's, so a long line starts at x 0 and wraps rather than
      // starting off the left edge.
      DrawText(*renderer, text, (w - std::min(TextWidth(text), w)) / 2, h * 69 / 100, colour, w);
    }
    break;
  }
  // Releases Animate for its next call; while a timer runs, Animate sets hold again before the
  // next Draw.
  hold = 0;
}

void SaveSlotMenu::DrawTitle(Display* display, Renderer* renderer, TextBox* box) {
  FrontEnd_SetCameraView(1);
  if (!renderer) return;
  const int32_t rowHeight = box->height;
  if (InLevel()) {
    DrawText(*renderer, Text(kInLevelTitleText), box->x, box->y, ShadeWord(kChosenShade));
  } else {
    for (int k = 0; k < 3; ++k) {
      DrawText(*renderer, Text(kActionTexts[k]), box->x + box->width * k / 3, box->y,
               ShadeWord(k == action ? kChosenShade : kOtherShade));
    }
  }
  if (busy) {
    const int32_t y = box->y + rowHeight * 7 / 32;
    int32_t x =
        DrawText(*renderer, Text(InLevel() ? kLevelQuestionText : kQuestionText), box->x, y, ShadeWord(kChosenShade));
    // Only the first byte of each word is shown, as in "(Y/N)"; each piece starts where the
    // previous one ended.
    const char yes[2] = {Text(kYesText)[0], '\0'};
    const char no[2] = {Text(kNoText)[0], '\0'};
    x = DrawText(*renderer, " (", x, y, ShadeWord(kOtherShade));
    x = DrawText(*renderer, yes, x, y, ShadeWord(answer ? kChosenShade : kOtherShade));
    x = DrawText(*renderer, "/", x, y, ShadeWord(kOtherShade));
    x = DrawText(*renderer, no, x, y, ShadeWord(answer ? kOtherShade : kChosenShade));
    DrawText(*renderer, ")", x, y, ShadeWord(kOtherShade));
  }
  if (InLevel() && display) {
    const int32_t w = static_cast<int32_t>(display->GetWidth()), h = static_cast<int32_t>(display->GetHeight());
    DrawText(*renderer, Text(kInLevelHelpText), w / 10, h * 7 / 8, ShadeWord(kOtherShade), w * 8 / 10);
  }
}

void SaveSlotMenu::DrawSlotRow(Renderer* renderer, TextBox* box, int32_t slot) {
  char text[96];
  // The state is tested first, so text is formatted only for a readable slot, and is overwritten
  // below if formatting reports another state.
  if (!(manager->GetSlotState(slot) == kSlotReadable &&
        manager->FormatSlotText(text, sizeof text, slot) == kSlotReadable)) {
    // Item 0 is the title, so slot s is item s + 1. Selecting a row without a readable game puts
    // the action back to load.
    if (slot + 1 == selected) action = kSlotActionLoad;
    std::snprintf(text, sizeof text, "%d. %s", slot + 1, Text(kEmptyText));
  }
  TextBox_Draw(renderer, box, text, nullptr);
}

void SaveSlotMenu_Push(MenuStack* stack, bool showMessage) {
  GameFlow* flow = Game_GetFlow();
  // The menu uses its manager without a null test, so none is pushed unless there is one.
  if (!stack || !flow || !flow->saveManager) return;
  auto* menu = new SaveSlotMenu(flow->saveManager);
  if (showMessage) menu->timers[kOpeningMessage] = kSlotMessageMs;
  stack->Push(menu);
}
