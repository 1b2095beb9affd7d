/*
 * Drives the save slot menu against real save files in a temporary folder, feeding it actions
 * directly and stepping its time by hand. Each test writes a save, opens the menu on a stack,
 * sends actions with a slot index, then checks the menu's state, the game flow's request or the
 * file. Choosing a row or answering a question sets a command with a delay, and later updates
 * carry it out, so time must be run before its effects can be checked.
 */
#include "game/frontend/SaveSlotMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DataBuilder.h"
#include "SaveFileWriter.h"
#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/GameFlow.h"
#include "game/frontend/LoadingScreen.h"
#include "game/frontend/SaveManager.h"
#include "game/shell/Game.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "platform/Fault.h"
#include "support/SoundData.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using databuilder::SaveFile;
using databuilder::SaveState;

class SaveSlotMenuTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    flow = new GameFlow(8000, 125000);
    CurrentGameFlow = flow;
    // The slots name levels 1 and 22: the data holds them.
    sounds = std::make_unique<testsupport::SoundData>(temp.Path(), testsupport::FrontEndSoundRecords(),
                                                      std::vector<std::pair<int16_t, std::string>>{},
                                                      std::vector<int>{1, 22});
    // The sound data is made before the voices open, and TearDown closes the voices before
    // releasing it.
    ASSERT_STATUS(SoundVoicesModule_Open(), 0);
    // The loading screen is global and a load sets this to 1, so it is cleared before each test.
    TheLoadingScreen.barsLook = 0;
  }
  void TearDown() override {
    // The menu stack goes first, while the game flow and modules still exist; a test that opened
    // no menu deletes null, which is harmless.
    delete stack;
    SoundVoicesModule_Close();
    sounds.reset();
    // Faults are global too: a test that stops early must not leave one to the next.
    platform::ClearFaults();
    CurrentGameFlow = nullptr;
    delete flow;
    ControlsModule_Close();
    TimerModule_Close();
    Settings_ResetForTest();
  }
  fs::path SavePath() const { return fs::path(Settings_GetGamePath()) / "Zolt.sav"; }
  void WriteSave(const std::vector<std::vector<uint8_t>>& states) {
    fs::create_directories(SavePath().parent_path());
    databuilder::WriteBytes(SavePath(), SaveFile(states));
  }
  // Whole slots: the division drops a partial one at the end.
  size_t SlotsInFile() const { return fs::file_size(SavePath()) / kSaveSlotBytes; }
  // The menu on a stack, drawn once and updated once, so its rows are built.
  SaveSlotMenu& Open(bool showMessage = false) {
    stack = new MenuStack(65535, 0, 0, 1024, 1024);
    SaveSlotMenu_Push(stack, showMessage);
    menu = static_cast<SaveSlotMenu*>(stack->Top());
    menu->Draw(nullptr, nullptr, nullptr, 0);
    menu->Animate(20000);
    return *menu;
  }
  // Updates of 20 ms for ms milliseconds, each after a draw as the stack
  // runs them.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 20) {
      menu->Draw(nullptr, nullptr, nullptr, 0);
      menu->Animate(20000);
    }
  }
  // The mode counts only while a change is pending, since a test may clear the flag and leave the
  // old mode behind.
  bool Requested(int32_t mode) const { return flow->changePending && flow->requestedMode == mode; }

  GameFlow* flow = nullptr;
  MenuStack* stack = nullptr;
  SaveSlotMenu* menu = nullptr;
  std::unique_ptr<testsupport::SoundData> sounds;
};

TEST_F(SaveSlotMenuTest, RowsAreTheTitleTheUsedSlotsAndEmptyOnes) {
  WriteSave({SaveState("RACER", 22, 60), SaveState("OPAL", 22, 120)});
  SaveSlotMenu& m = Open();
  ASSERT_EQ(m.itemsBuilt, 1);
  // One title row and 14 slot rows, so slot n is at items[n + 1].
  EXPECT_EQ(m.itemCount, 15u);
  EXPECT_EQ(m.selected, 1);
  EXPECT_EQ(m.items[0].flags, 0x0Du);
  EXPECT_EQ(m.items[1].action, m.items[2].action);
  EXPECT_NE(m.items[2].action, m.items[3].action);  // slot 2 is empty
  EXPECT_EQ(m.groups[1].itemCount, 14);
  EXPECT_EQ(m.groups[1].visibleRows, 9);
  EXPECT_EQ(m.groups[2].flags, 0);
}

TEST_F(SaveSlotMenuTest, ALockedSlotOnlyPlaysItsSoundAndOthersLoadAfterASecond) {
  WriteSave({SaveState("RACER", 1, 60), SaveState("OPAL", 22, 120)});
  SaveSlotMenu& m = Open();
  m.OnSlotAction(kMenuActionSelect, 0);
  EXPECT_EQ(sounds->Heard(), std::vector<int32_t>{kLockedSlotSound});
  EXPECT_EQ(m.command, kSlotCommandNone);
  EXPECT_EQ(TheLoadingScreen.barsLook, 0);
  m.OnSlotAction(kMenuActionSelect, 1);
  EXPECT_EQ(m.command, kSlotCommandLoad);
  EXPECT_EQ(m.commandDelay, 1000);
  EXPECT_EQ(TheLoadingScreen.barsLook, 1);
  // 49 updates make 980 ms, 20 short of the delay; three more pass it.
  Run(980);
  EXPECT_FALSE(flow->changePending);
  Run(60);
  EXPECT_TRUE(Requested(kModeLevelStart));
  EXPECT_EQ(flow->saveManager->SelectedSlot(), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(flow->saveManager->Buffer()), "OPAL");
}

TEST_F(SaveSlotMenuTest, CopyAndDeleteAskFirstAndOnlyYesActs) {
  WriteSave({SaveState("RACER", 22, 60)});
  SaveSlotMenu& m = Open();
  // With -1 for the slot, left and right change the action word; while a question is up they move
  // its answer.
  m.OnSlotAction(kMenuActionRight, -1);
  EXPECT_EQ(m.action, kSlotActionCopy);
  m.OnSlotAction(kMenuActionSelect, 0);
  EXPECT_EQ(m.busy, 1);
  m.OnSlotAction(kMenuActionLeft, 0);   // yes
  m.OnSlotAction(kMenuActionRight, 0);  // no again
  m.OnSlotAction(kMenuActionSelect, 0);
  EXPECT_EQ(m.busy, 0);
  EXPECT_EQ(m.command, kSlotCommandNone);
  m.OnSlotAction(kMenuActionSelect, 0);
  m.OnSlotAction(kMenuActionKey6, 0);  // accept: yes
  EXPECT_EQ(m.command, kSlotCommandCopy);
  Run(40);
  EXPECT_EQ(SlotsInFile(), 2u);
  // The copy takes the first free slot and gets a digit after its name.
  EXPECT_STREQ(flow->saveManager->Slot(1).text, "RACER1");
  EXPECT_EQ(m.action, kSlotActionLoad);

  Run(40);  // the rows are built again
  // Left from load wraps round to delete.
  m.OnSlotAction(kMenuActionLeft, -1);
  EXPECT_EQ(m.action, kSlotActionDelete);
  m.OnSlotAction(kMenuActionSelect, 0);
  m.OnSlotAction(kMenuActionKey7, 0);  // cancel: no
  EXPECT_EQ(m.command, kSlotCommandNone);
  m.OnSlotAction(kMenuActionSelect, 0);
  m.OnSlotAction(kMenuActionLeft, 0);
  m.OnSlotAction(kMenuActionSelect, 0);
  Run(40);
  EXPECT_EQ(SlotsInFile(), 1u);
  // Deleting slot 0 moves the copy down from slot 1, leaving no gap.
  EXPECT_STREQ(flow->saveManager->Slot(0).text, "RACER1");
}

TEST_F(SaveSlotMenuTest, FourteenSlotsPassOverCopy) {
  std::vector<std::vector<uint8_t>> states;
  for (int i = 0; i < 14; ++i) states.push_back(SaveState("P" + std::to_string(i), 22, 60));
  WriteSave(states);
  SaveSlotMenu& m = Open();
  // No slot is free to copy into, so one step from load lands on delete.
  m.CycleAction(1);
  EXPECT_EQ(m.action, kSlotActionDelete);
  m.CycleAction(-1);
  EXPECT_EQ(m.action, kSlotActionLoad);
  for (uint32_t i = 1; i < m.itemCount; ++i) EXPECT_EQ(m.items[i].action, m.items[1].action) << i;
}

TEST_F(SaveSlotMenuTest, InALevelTheRowChosenIsHandedBackByClosing) {
  WriteSave({SaveState("RACER", 22, 60), SaveState("OPAL", 22, 120)});
  flow->world.gameRunning = 1;
  SaveSlotMenu& m = Open();
  m.CycleAction(1);
  EXPECT_EQ(m.action, kSlotActionLoad);  // no action words in a level
  // Saving over a used slot asks first.
  m.OnSlotAction(kMenuActionSelect, 1);
  EXPECT_EQ(m.busy, 1);
  m.OnSlotAction(kMenuActionSelect, 1);  // the answer starts as no
  EXPECT_EQ(m.command, kSlotCommandNone);
  m.OnSlotAction(kMenuActionSelect, 1);
  m.OnSlotAction(kMenuActionKey6, 1);
  EXPECT_EQ(m.command, kSlotCommandSave);
  EXPECT_EQ(m.commandDelay, 1);
  // One 20 ms update outlasts the delay of 1.
  Run(20);
  EXPECT_EQ(flow->saveManager->SelectedSlot(), 1);
  EXPECT_EQ(stack->slidingIn, 0);

  // An empty row saves at the end without a question.
  stack->slidingIn = 1;
  m.OnEmptySlotChosen(2);
  EXPECT_EQ(m.busy, 0);
  EXPECT_EQ(m.command, kSlotCommandSave);
  EXPECT_EQ(m.commandSlot, 2);
}

TEST_F(SaveSlotMenuTest, AnEmptyRowStartsANewGameAndMessagesHoldTheRows) {
  WriteSave({SaveState("RACER", 22, 60), SaveState("OPAL", 22, 120)});
  SaveSlotMenu& m = Open(true);
  // The opening message runs first; the rows wait for it.
  EXPECT_EQ(m.itemsBuilt, 0);
  // With the 20 ms update in Open this makes 2000 ms, and the rows are still not built.
  Run(1980);
  EXPECT_EQ(m.itemsBuilt, 0);
  Run(60);
  EXPECT_EQ(m.itemsBuilt, 1);
  m.OnEmptySlotChosen(2);
  // The slot is selected at once, though the new game waits for its delay.
  EXPECT_EQ(flow->saveManager->SelectedSlot(), 2);
  EXPECT_EQ(m.command, kSlotCommandNewGame);
  Run(1020);
  EXPECT_TRUE(Requested(kModeNameEntry));
  EXPECT_EQ(m.skipDraw, 1);

  // A delete that cannot be written shows its message for two seconds.
  flow->changePending = 0;
  m.action = kSlotActionDelete;
  m.OnSlotAction(kMenuActionSelect, 0);
  m.OnSlotAction(kMenuActionKey6, 0);
  // The fault is set after the answer, because the file is written in the next update.
  platform::InjectFault(platform::FaultKind::FileWrite, 0, 28);
  Run(20);
  platform::ClearFaults();
  // The timer still holds its full time after the update that failed.
  EXPECT_EQ(m.timers[kDeleteFailed], kSlotMessageMs);
  EXPECT_EQ(SlotsInFile(), 2u);
  // This leaves 20 ms of the two seconds; the next two updates end it at exactly 0, not below.
  Run(1980);
  EXPECT_GT(m.timers[kDeleteFailed], 0);
  Run(40);
  EXPECT_EQ(m.timers[kDeleteFailed], 0);
}

}  // namespace
