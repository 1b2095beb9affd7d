#include "game/frontend/NameEntryPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/Common/DisplayHook.h"
#include "game/Common/Game.h"
#include "game/Common/GameFlow.h"
#include "game/Common/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/SaveManager.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Timer.h"
#include "support/TestSupport.h"

namespace {

class NameEntryPageTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    CurrentGameFlow = flow;
    DemoMode = 0;
    NetSessionActive = 0;
  }
  void TearDown() override {
    page.reset();
    CurrentGameFlow = nullptr;
    delete flow;
    delete hook;
    ControlsModule_Close();
    TimerModule_Close();
    DemoMode = 0;
    Settings_ResetForTest();
  }
  // The page of the mode; blank, its text and cursor start empty and at 0
  // instead of with the stored name.
  NameEntryPage& Open(int32_t mode, bool blank = true) {
    page.reset();
    flow->changePending = 0;
    flow->requestedMode = mode;
    page = std::make_unique<NameEntryPage>(flow, hook);
    if (blank) {
      page->editText[0] = '\0';
      page->cursor = 0;
    }
    return *page;
  }
  bool Requested(int32_t mode) const { return flow->changePending && flow->requestedMode == mode; }
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) {
      const char key[2] = {*c == ' ' ? '\0' : *c, '\0'};
      page->TypeKeyName(*c == ' ' ? "Space" : key);
    }
  }
  // Updates of 20 ms for ms milliseconds.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 20) page->Update(20000, 20000);
  }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  std::unique_ptr<NameEntryPage> page;
};

TEST_F(NameEntryPageTest, TheWheelWrapsInItsRowsAndTurns) {
  NameEntryPage& p = Open(kModeNameEntry);
  EXPECT_EQ(p.cursor, 0);
  p.OnLeft();
  EXPECT_EQ(p.cursor, 25);
  EXPECT_EQ(p.wheelTurn, -2520);
  p.OnRight();
  EXPECT_EQ(p.cursor, 0);
  EXPECT_EQ(p.wheelTurn, 0);
  p.OnUp();
  EXPECT_EQ(p.cursor, 52);
  p.OnDown();
  EXPECT_EQ(p.cursor, 0);
  p.cursor = 51;
  p.OnRight();
  EXPECT_EQ(p.cursor, 26);
  p.cursor = 26;
  p.OnLeft();
  EXPECT_EQ(p.cursor, 51);
  p.wheelTurn = 2520;
  p.Update(20000, 20000);
  EXPECT_EQ(p.wheelTurn, 2520 * 7 / 8);
  p.wheelTurn = -2520;
  p.Update(20000, 20000);
  EXPECT_EQ(p.wheelTurn, -2520 * 7 / 8);
}

TEST_F(NameEntryPageTest, TypingAndTheWheelKeepTheLimits) {
  struct Case {
    int32_t mode;
    const char* typed;
    const char* text;
  };
  const Case cases[] = {
      {kModeNameEntry, "RACER", "RACER"},
      {kModeNameEntry, "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQR"},
      {kModeNameEntry, "ABCDEFGHIJKLMNOPQR S", "ABCDEFGHIJKLMNOPQR"},
      {kModeNetNameEntry2, "ABCDEF", "ABCD"},
      {kModeNameEntry, "A B", "A B"},
  };
  for (const Case& c : cases) {
    NameEntryPage& p = Open(c.mode);
    Type(c.typed);
    EXPECT_STREQ(p.editText, c.text) << c.typed;
    EXPECT_EQ(p.cursor, kWheelOk);
  }
  NameEntryPage& p = Open(kModeNameEntry);
  p.TypeKeyName("Backspace");  // nothing to remove
  Type("AB");
  p.TypeKeyName("Delete");
  EXPECT_STREQ(p.editText, "A");
  p.TypeKeyName("Backspace");
  EXPECT_STREQ(p.editText, "");
  for (const char* other : {"Left Shift", "F1", "Enter", ""}) p.TypeKeyName(other);
  EXPECT_STREQ(p.editText, "");
  // The wheel: a letter, delete, then OK.
  p.cursor = 27;  // "b"
  p.OnSelect();
  p.cursor = 52;  // "1"
  p.OnSelect();
  EXPECT_STREQ(p.editText, "b1");
  p.cursor = kWheelDelete;
  p.OnSelect();
  EXPECT_STREQ(p.editText, "b");
}

TEST_F(NameEntryPageTest, HiddenNamesSetTheirBitsAndOnlyExactly) {
  const struct {
    const char* text;
    uint32_t bits;
  } cases[] = {
      {"STURDY NOW", 0x02},  {"PASS ON THE WALNUT", 0x01}, {"QUOTH LARK BY MOON", 0x04},
      {"WE ARE CALM", 0x20}, {"MY COPPERSMITHS", 0x40},    {"OPAL MINTERS", 0x80},
      {"sturdy now", 0},     {"STURDY  NOW", 0},           {"STURDY NOW ", 0},
  };
  for (const auto& c : cases) {
    Settings_Get()[kSettingCheats] = 0;
    NameEntryPage& p = Open(kModeNameEntry);
    std::snprintf(p.editText, sizeof p.editText, "%s", c.text);
    p.ConfirmName();
    EXPECT_EQ(Settings_Get()[kSettingCheats], c.bits) << c.text;
    if (c.bits) {
      EXPECT_STREQ(p.editText, "");
      EXPECT_EQ(p.acceptedTimer, 1000);
      EXPECT_EQ(p.leaveTimer, 0);
    } else {
      EXPECT_EQ(p.leaveTimer, 1000) << c.text;
    }
  }
  // Several in a row, the page staying.
  Settings_Get()[kSettingCheats] = 0;
  NameEntryPage& p = Open(kModeNameEntry);
  Type("WE ARE CALM");
  p.OnOk();
  Type("OPAL MINTERS");
  p.OnOk();
  EXPECT_EQ(Settings_Get()[kSettingCheats], 0xA0u);
  Run(1000);
  EXPECT_EQ(p.acceptedTimer, 0);
  EXPECT_FALSE(flow->changePending);
}

TEST_F(NameEntryPageTest, ANewGameNamesItsSlotAndStartsTheLevel) {
  NameEntryPage& p = Open(kModeNameEntry);
  Type("RACER");
  p.ConfirmName();
  Run(980);
  EXPECT_FALSE(flow->changePending);
  Run(40);
  EXPECT_TRUE(Requested(kModeLevelStart));
  char name[32] = {}, initials[6] = {};
  Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "RACER");
  EXPECT_STREQ(flow->saveManager->Name(), "RACER");
  EXPECT_EQ(flow->saveManager->SelectedSlot(), flow->saveManager->SlotCount());
  EXPECT_STREQ(reinterpret_cast<const char*>(flow->saveManager->Buffer()), "RACER");
}

TEST_F(NameEntryPageTest, NetworkNameAndInitialsGoBackToTheFrontEnd) {
  Settings_SaveNetPlayerName("NETTER", "NT");
  NameEntryPage& net = Open(kModeNetNameEntry, false);
  EXPECT_STREQ(net.editText, "NETTER");
  EXPECT_EQ(net.cursor, kWheelOk);
  net.editText[0] = '\0';
  net.ConfirmName();
  EXPECT_EQ(net.leaveTimer, 1);
  net.Update(20000, 20000);
  EXPECT_TRUE(Requested(kModeFrontEnd));
  char name[32] = {}, initials[6] = {};
  Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Dorvish");
  EXPECT_STREQ(initials, "NT");

  NameEntryPage& short_ = Open(kModeNetNameEntry2, false);
  EXPECT_STREQ(short_.editText, "NT");
  short_.editText[0] = '\0';
  short_.StoreName();
  EXPECT_TRUE(Requested(kModeFrontEnd));
  Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Dorvish");
  // The initials keep what their readers hold.
  EXPECT_STREQ(initials, "Dorvi");
}

TEST_F(NameEntryPageTest, AFailedSaveWaitsForSelectRetryOrCancel) {
  NameEntryPage& p = Open(kModeNameEntry);
  p.saveFailed = 1;
  p.OnOk();
  EXPECT_EQ(p.leaveTimer, 0);
  p.OnSelect();
  EXPECT_TRUE(Requested(kModeLevelStart));
  flow->changePending = 0;
  p.OnBack();
  EXPECT_TRUE(Requested(kModeFrontEnd));
  flow->changePending = 0;
  p.OnRetry();  // stores again: this time it holds
  EXPECT_EQ(p.saveFailed, 0);
  EXPECT_TRUE(Requested(kModeLevelStart));
}

TEST_F(NameEntryPageTest, TheAttractModePassesStraightThrough) {
  Settings_SavePlayerName("OPAL", "OP");
  NameEntryPage& p = Open(kModeNameEntry, false);
  EXPECT_EQ(p.cursor, kWheelOk);
  DemoMode = 1;
  p.Update(20000, 20000);
  EXPECT_TRUE(Requested(kModeLevelStart));
  EXPECT_STREQ(flow->saveManager->Name(), "OPAL");
}

}  // namespace
