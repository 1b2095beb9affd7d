// The front end's option items as a player reaches them, from the main
// menu: the sliders through the sound and CD layers, the resolution at its
// lowest, restoring the defaults, and the registry holding the changes once
// a menu is left.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/base/DisplayHook.h"
#include "game/base/Settings.h"
#include "game/frontend/FrontEnd.h"
#include "game/frontend/Screen.h"
#include "game/shell/Game.h"
#include "game/shell/GameFlow.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Controls.h"
#include "kit/core/Timer.h"
#include "platform/CdAudio.h"
#include "platform/DisplayDevices.h"
#include "platform/Headless.h"
#include "platform/Registry.h"
#include "platform/Window.h"
#include "support/FrontEndPage.h"
#include "support/TestResources.h"
#include "support/TestSupport.h"

namespace {

class FrontEndItemsTest : public testsupport::FrontEndPageTest<testsupport::TempFolderTest> {
 protected:
  void SetUp() override {
    OpenKit();
    platform::headless::SetAuxDevices({platform::kAuxCdAudio});
    OpenPage();
    CurrentGameFlow = flow;
    CurrentDisplayHook = hook;
    Arrive();
  }
  void TearDown() override {
    ClosePage();
    CurrentGameFlow = nullptr;
    CurrentDisplayHook = nullptr;
    CloseKit();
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

// What the body pass of the text drawing shows: each glyph is a Graphic of
// its own, so the quads name the codes drawn, in drawing order.
std::string DrawnText;
std::vector<std::vector<uint8_t>> GlyphGraphics;
void RecordGlyph(Renderer&, void* arguments) {
  const auto* rec = static_cast<const uint8_t*>(arguments);
  const PrimitiveLayout l = Primitive_Layout(kPrimTexLit, 4);
  uint32_t flags = 0;
  const uint8_t* graphic = nullptr;
  std::memcpy(&flags, rec + l.flags, 4);
  std::memcpy(&graphic, rec + l.colour, sizeof graphic);
  if (flags != 0) return;
  for (size_t c = 0; c < GlyphGraphics.size(); ++c) {
    if (graphic == GlyphGraphics[c].data()) DrawnText += static_cast<char>(c);
  }
}

// The display menu's device item cuts a long name to 25 characters and
// "..."; the players menu shows the network name and the initials beside
// Texts 122 and 123.
TEST_F(FrontEndItemsTest, TheDeviceItemCutsALongNameAndThePlayersItemsShowTheNames) {
  constexpr uint32_t kCodes = 128, kFirstGlyph = 1000;
  testresources::Installed resources;
  std::vector<uint8_t> font(64 + kCodes * 8 + kCodes * 4, 0);
  const uint32_t header[16] = {0, 1, kCodes, 0, 100, 1600, 0, 0, 0, 0, 0x7E, '?', 1, 1, 64, 64 + kCodes * 8};
  std::memcpy(font.data(), header, sizeof header);
  GlyphGraphics.assign(kCodes, std::vector<uint8_t>(4 + 28, 0));
  resources.Type(3).GrowSlots(kFirstGlyph + kCodes);
  for (uint32_t c = 0; c < kCodes; ++c) {
    const int16_t metrics[4] = {800, 0, 0, 0};
    std::memcpy(font.data() + 64 + 8 * c, metrics, 8);
    const uint32_t entry = kFirstGlyph + c;
    std::memcpy(font.data() + 64 + kCodes * 8 + 4 * c, &entry, 4);
    const TextureEntry t{0, 0, 0, 0, 0, 0, 24, 30, 0, 0};
    std::memcpy(GlyphGraphics[c].data() + 4, &t, sizeof t);
    resources.Type(3).slots[entry] = GlyphGraphics[c].data();
  }
  resources.Type(4).GrowSlots(1);
  resources.Type(4).slots[0] = font.data();
  std::vector<std::string> texts(400);
  texts[16] = "Device";
  texts[122] = "Network Name";
  texts[123] = "Initials";
  resources.Type(0).GrowSlots(400);
  for (size_t id = 0; id < texts.size(); ++id) {
    if (!texts[id].empty()) resources.Type(0).slots[id] = texts[id].data();
  }
  platform::headless::SetDisplayDevices({{"A display device whose name runs on", -1}});
  Settings_SaveNetPlayerName("Ravel", "RVL");

  ASSERT_EQ(platform::CreateAppWindow("Frame", 800, 600), platform::kOk);
  ASSERT_STATUS(DisplayModule_Open(), 0);
  Display display(DisplaySettings{800, 600, 0, 16, 0, 0, 2, 0, 0, 0, 0});
  ASSERT_STATUS(Catch_Try([&] { display.Open(); }), 0);
  RendererTable table = SoftwareRendererTable;
  table.slots[int(kSlotFirstQuad) + int(kPrimTexLit)] = RecordGlyph;
  display.GetRenderer()->SetTable(&table);
  // The game's draw list, which holds the stars.
  display.GetRenderer()->SetBufferSize(kGameDrawListBytes);
  // Frames as the game runs them, each drawn (a menu's title chooses its
  // camera view when drawn); the last one's texts, once the camera has
  // arrived and the menu has entered and revealed its texts.
  const auto frames = [&] {
    for (int i = 0; i < 250; ++i) {
      page->Update(20000, 20000);
      page->Draw(&display);
    }
    EXPECT_TRUE(State().arrived);
    DrawnText.clear();
    page->Draw(&display);
    return DrawnText;
  };
  OpenOptionsItem(1);
  // Each string twice: its shadow, then itself.
  const std::string device = frames();
  EXPECT_NE(device.find("DeviceDeviceA display device whose na...A display device whose na..."), std::string::npos)
      << device;
  Press(kMenuBack);
  frames();
  Press(kMenuDown, 4);  // "Sound", "Controls", "Language", "Players"
  Press(kMenuSelect);
  const std::string players = frames();
  EXPECT_NE(players.find("Network NameNetwork NameRavelRavel"), std::string::npos) << players;
  EXPECT_NE(players.find("InitialsInitialsRVLRVL"), std::string::npos) << players;
  display.Close();
  DisplayModule_Close();
  platform::DestroyAppWindow();
  platform::headless::ResetDisplayDevices();
}

}  // namespace
