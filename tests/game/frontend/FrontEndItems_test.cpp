// The front end's option items as a player reaches them, from the main
// menu: the sliders through the sound and CD layers, the resolution at its
// lowest, restoring the defaults, and the registry holding the changes once
// a menu is left.
#include <gtest/gtest.h>

#include <vector>

#include "game/Common/DisplayHook.h"
#include "game/Common/Game.h"
#include "game/Common/GameFlow.h"
#include "game/Common/Screen.h"
#include "game/Common/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/App.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "platform/CdAudio.h"
#include "platform/Headless.h"
#include "platform/Registry.h"
#include "platform/Window.h"
#include "support/TestSupport.h"

namespace {

class FrontEndItemsTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    App_Reset();
    ASSERT_STATUS(TimerModule_Open(), 0);
    ASSERT_STATUS(ControlsModule_Open(), 0);
    FrontEndShown = 0;
    platform::headless::SetAuxDevices({platform::kAuxCdAudio});
    hook = new DisplayHook(nullptr);
    flow = new GameFlow(8000, 125000);
    flow->currentMode = kModeFrontEnd;
    CurrentGameFlow = flow;
    CurrentDisplayHook = hook;
    page = FrontEndScreen_Create(flow, hook);
    Arrive();
  }
  void TearDown() override {
    delete page;
    CurrentGameFlow = nullptr;
    CurrentDisplayHook = nullptr;
    hook->CloseDisplay();
    delete flow;
    delete hook;
    ControlsModule_Close();
    TimerModule_Close();
    FrontEndShown = 0;
    App_Reset();
  }
  FrontEndState State() {
    FrontEndState s{};
    EXPECT_TRUE(FrontEnd_GetState(page, &s));
    return s;
  }
  void Press(uint32_t flag, int times = 1) {
    for (int i = 0; i < times; ++i) {
      page->PressInput(flag);
      page->ReleaseInput(flag);
    }
  }
  void Arrive() {
    for (int i = 0; i < 3000 && !State().arrived; ++i) page->Update(20000, 20000);
    ASSERT_TRUE(State().arrived);
  }
  // Main menu, "Options", then the option menu's item k (1 "Display", 2
  // "Sound", 6 "Restore Defaults") chosen.
  void OpenOptionsItem(int k) {
    Press(kMenuDown);
    Press(kMenuSelect);
    Arrive();
    ASSERT_EQ(State().topFirstText, 158u);
    Press(kMenuDown, k - 1);
    Press(kMenuSelect);
    Arrive();
  }
  static uint32_t Stored(const char* name) {
    platform::RegistryKey* key = nullptr;
    uint32_t value = 0xFFFFFFFFu;
    if (platform::Registry_OpenKey(platform::RegistryRoot::CurrentUser, kSettingsKey, &key) != platform::kOk)
      return value;
    platform::Registry_QueryDword(key, name, &value);
    platform::Registry_CloseKey(key);
    return value;
  }

  DisplayHook* hook = nullptr;
  GameFlow* flow = nullptr;
  Screen* page = nullptr;
};

TEST_F(FrontEndItemsTest, TheSlidersSetTheSoundAndCdVolumesAndTheRegistryKeepsThem) {
  OpenOptionsItem(2);
  ASSERT_EQ(State().topFirstText, 162u);
  ASSERT_EQ(Settings_Word(kSettingSoundFX), 7);
  Press(kMenuRight);  // "SoundFX" 8
  EXPECT_EQ(Settings_Word(kSettingSoundFX), 8);
  EXPECT_EQ(SoundMasterVolume, 0x8888u);
  Press(kMenuDown);
  Press(kMenuRight);  // "Music" 8, then back to 7
  EXPECT_EQ(platform::headless::AuxVolumes(), (std::vector<uint32_t>{0x88888888u}));
  Press(kMenuLeft);
  EXPECT_EQ(Settings_Word(kSettingMusic), 7);
  EXPECT_EQ(platform::headless::AuxVolumes(), (std::vector<uint32_t>{30583u * 0x10001u}));
  // Leaving the menu saves the settings.
  EXPECT_EQ(Stored("SoundFX"), 7u);
  Press(kMenuBack);
  EXPECT_EQ(Stored("SoundFX"), 8u);
  EXPECT_EQ(Stored("Music"), 7u);
}

TEST_F(FrontEndItemsTest, ResolutionAtItsLowestStaysWithoutReopeningTheDisplay) {
  ASSERT_EQ(platform::CreateAppWindow("Frame", 640, 480), platform::kOk);
  ASSERT_STATUS(DisplayModule_Open(), 0);
  Settings_Word(kSettingRenderer) = 0;
  Settings_Word(kSettingResolution) = 1;
  OpenOptionsItem(1);
  ASSERT_EQ(State().topFirstText, 161u);
  Press(kMenuDown, 2);  // "HUD", the device, "Resolution"
  Press(kMenuLeft);
  EXPECT_EQ(Settings_Word(kSettingResolution), 1);
  EXPECT_EQ(hook->GetDisplay(), nullptr);
  // One step up opens the display at the next mode.
  Press(kMenuRight);
  EXPECT_EQ(Settings_Word(kSettingResolution), 2);
  ASSERT_NE(hook->GetDisplay(), nullptr);
  Press(kMenuBack);
  EXPECT_EQ(Stored("Resolution"), 2u);
  hook->CloseDisplay();
  DisplayModule_Close();
  platform::DestroyAppWindow();
}

TEST_F(FrontEndItemsTest, RestoreDefaultsPutsTheSettingsBackAndLeavingSavesThem) {
  Settings_Word(kSettingSoundFX) = 12;
  Settings_Word(kSettingHUD) = 0;
  Settings_Word(kSettingLanguage) = 3;
  OpenOptionsItem(6);  // "Restore Defaults" acts in place
  EXPECT_EQ(State().topFirstText, 158u);
  EXPECT_EQ(Settings_Word(kSettingSoundFX), 7);
  EXPECT_EQ(Settings_Word(kSettingHUD), 1);
  EXPECT_EQ(Settings_Word(kSettingLanguage), 3);  // the language stays
  Press(kMenuBack);
  EXPECT_EQ(State().depth, 1u);
  EXPECT_EQ(Stored("SoundFX"), 7u);
  EXPECT_EQ(Stored("HUD"), 1u);
}

}  // namespace
