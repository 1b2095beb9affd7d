/*
 * Drives display set-up on the headless platform and checks what is left in force afterwards. A
 * test stores settings, makes a chosen number of opens fail, runs the set-up, a full-screen toggle
 * or a device step, then compares the stored settings, the display object and the count of open
 * displays. Records come from resource tables owned by the fixture, which must be registered
 * before set-up looks anything up. Tests that switch a live display first publish a hook through
 * MakeHook, since the toggle and the device step are given none.
 */
#include "game/shell/DisplaySetup.h"

#include <gtest/gtest.h>

#include <cstring>

#include "DataBuilder.h"

#include "game/base/InputBindings.h"
#include "game/base/Settings.h"
#include "game/frontend/Screen.h"
#include "game/frontend/SettingsMenu.h"
#include "game/shell/Game.h"
#include "game/world/World.h"
#include "kit/Windows/Graph2D/D3DRenderer.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "platform/DisplayDevices.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/Registry.h"
#include "platform/Window.h"
#include "support/HandTable.h"
#include "support/TestSupport.h"

namespace {

using HandType = testsupport::HandTable;

// The Graphic type reads its word of texture-memory size from the preload file.
class GraphicHandType final : public testsupport::HandTable {
 public:
  GraphicHandType() : HandTable("hand graphic") {}
  // The word is dropped but must still be consumed, or the next reader of the preload file would
  // start four bytes early. A failed read leaves through Status_Throw.
  void Preload(File* file) override {
    uint32_t size = 0;
    Status_Throw(File_Read(&size, file, 4));
  }
};

class DisplaySetupTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    // The flag outlives a single display set-up, so it is cleared here for the notice test to hold
    // in whatever order the tests run.
    DisplayFallbackNoticeShown = 0;
    ASSERT_EQ(platform::CreateAppWindow("Frame", 640, 480), platform::kOk);
    ASSERT_STATUS(DisplayModule_Open(), 0);
    list.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) {
      // 64 slots cover the highest slot the tests fill, which is 45.
      types[i].GrowSlots(64);
      list.types[i] = &types[i];
    }
    ResourceType_SetRegistry(&list);
    Settings_Word(kSettingRenderer) = 0;
  }
  // Undoes SetUp in reverse. The display closes before its hook is deleted, and the global pointer
  // is cleared so that it doesn't dangle. Tests that never call MakeHook leave hook null.
  void TearDown() override {
    if (hook) hook->CloseDisplay();
    delete hook;
    CurrentDisplayHook = nullptr;
    ResourceType_SetRegistry(nullptr);
    DisplayModule_Close();
    platform::DestroyAppWindow();
    platform::ClearFaults();
    platform::headless::ResetDisplayDevices();
    Settings_ResetForTest();
  }

  // Only the pointer is stored, so the record must outlive the set-up that reads it. It lands in
  // types[type], which is the registered table unless a test has put another in list.types.
  void SetRecord(int type, int n, const void* record) { types[type].slots[n] = const_cast<void*>(record); }

  // The next count opens fail with a driver failure.
  static void FailOpens(uint32_t count) {
    // Ordinals count from 1 for the next open, so a count of 0 injects nothing and the first
    // attempt succeeds.
    for (uint32_t n = 1; n <= count; ++n) platform::InjectFault(platform::FaultKind::DisplayOpen, n, 0xA06);
  }

  // From here the hook looks after the display: tests using it don't delete the display, while
  // those calling Game_SetupDisplay directly do.
  void MakeHook() {
    hook = new DisplayHook(Game_SetupDisplay());
    CurrentDisplayHook = hook;
  }

  HandType types[kResourceTypeCount];
  ResourceTypeList list{};
  DisplayHook* hook = nullptr;
};

TEST_F(DisplaySetupTest, TheSearchGoesDownTheResolutionsThenTogglesFullScreen) {
  struct Case {
    int32_t resolution;
    uint32_t fullScreen;
    uint32_t failures;
    int32_t openedResolution;
    uint32_t openedFullScreen;
  };
  // With {3, 1, 7, 0, 0} the full-screen attempts at 3, 2, 1 and 0 fail, then the windowed ones at
  // 3, 2 and 1, and the eighth attempt opens 0 windowed. With -3 a single failure is enough to
  // reach the toggle, because the search starts at 0 and has nothing lower to try.
  const Case cases[] = {
      {3, 1, 0, 3, 1},  {3, 1, 3, 0, 1}, {3, 1, 4, 3, 0}, {3, 1, 7, 0, 0}, {7, 1, 0, 4, 1},  // a stored 7 starts at 4
      {2, 2, 3, 2, 0},                                                                       // a stored 2 toggles to 0
      {-3, 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    Settings_ResetForTest();
    Settings_Word(kSettingRenderer) = 0;
    Settings_Word(kSettingResolution) = c.resolution;
    Settings_Get()[kSettingFullScreen] = c.fullScreen;
    FailOpens(c.failures);
    Display* display = Game_SetupDisplay();
    // Faults are dropped between cases so that the next case counts its failures from its own
    // first open.
    platform::ClearFaults();
    ASSERT_TRUE(display->IsOpen());
    EXPECT_EQ(Settings_Word(kSettingResolution), c.openedResolution) << c.resolution << "/" << c.failures;
    EXPECT_EQ(Settings_Get()[kSettingFullScreen], c.openedFullScreen) << c.resolution << "/" << c.failures;
    EXPECT_EQ(display->settings.fullScreen, c.openedFullScreen);
    display->Close();
    delete display;
  }
  // Failed attempts must not have been counted as open either.
  EXPECT_EQ(OpenDisplayCount, 0);
}

TEST_F(DisplaySetupTest, TheOpenedModeComesFromItsRecordWithTheSettingsBytes) {
  // The 9s are fillers that no setting produces: one still present in the bytes checked below
  // would mean the stored setting had not been written over the copied record. The resolution
  // isn't stored here, so the reset value has to lead to slot 2.
  const DisplaySettings mode2{320, 200, 0, 16, 9, 9, 3, 9, 9, 9, 9};
  const int32_t layout[2] = {1600, 1200};
  SetRecord(5, 2, &mode2);
  SetRecord(2, 0, &layout[0]);
  SetRecord(2, 1, &layout[1]);
  Settings_Get()[kSettingBilinearFiltering] = 1;
  Settings_Get()[kSettingFullScreen] = 0;
  MakeHook();
  const DisplaySettings& s = hook->GetDisplay()->settings;
  EXPECT_EQ(s.width, 320u);
  EXPECT_EQ(s.height, 200u);
  EXPECT_EQ(s.bufferCount, 3);
  EXPECT_EQ(s.rendererKind, 0);
  EXPECT_EQ(s.bilinear, 1);
  EXPECT_EQ(s.fullScreen, 0);
  EXPECT_EQ(s.systemMemory, 1);
  EXPECT_EQ(LayoutWidth, 1600);
  EXPECT_EQ(LayoutHeight, 1200);
  // The stored sensitivity is in force from the start.
  EXPECT_EQ(InputSensitivity, static_cast<int32_t>((10u << 27) | 0x7FFFFFFu));
}

TEST_F(DisplaySetupTest, WithTheGlDeviceTheDisplayDrawsThroughTheThreeDRenderer) {
  Settings_Word(kSettingRenderer) = 1;
  // Created before the set-up so that a fallback notice would be caught; the list must stay empty.
  testsupport::ExpectMessageBoxes boxes;
  Display* display = Game_SetupDisplay();
  EXPECT_TRUE(boxes.Texts().empty());
  EXPECT_EQ(display->settings.rendererKind, 1);
  ASSERT_NE(display->GetRenderer(), nullptr);
  EXPECT_EQ(display->GetRenderer()->Table(), &D3DRendererTable);
  delete display;
}

TEST_F(DisplaySetupTest, WithoutThreeDHardwareTheNoticeShowsOnceAndSoftwareOpens) {
  platform::VideoDevice driver = platform::headless::DefaultVideoDriver();
  driver.devices.clear();
  platform::headless::SetVideoDrivers({driver});
  // The driver object is created anew after the swap, so that the set-up asks the driver that has
  // no devices.
  ASSERT_STATUS(DDCalls_Driver->Create(1, nullptr), 0);
  SetRecord(0, 44, "windowed notice");
  SetRecord(0, 45, "full-screen notice");
  Settings_Word(kSettingRenderer) = 1;
  Settings_Word(kSettingResolution) = 1;
  {
    testsupport::ExpectMessageBoxes boxes;
    Display* display = Game_SetupDisplay();
    // Full screen is on after the reset, so slot 45 is shown and not slot 44.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"full-screen notice"});
    EXPECT_EQ(display->settings.rendererKind, 0);
    // The fallback is written back to the settings, which is why the second half has to store 1
    // again before it can test the notice.
    EXPECT_EQ(Settings_Word(kSettingRenderer), 0);
    EXPECT_EQ(Settings_Word(kSettingResolution), 1);
    EXPECT_EQ(Settings_Get()[kSettingFullScreen], 1u);
    delete display;
  }
  // Later in the same run: no notice again.
  Settings_Word(kSettingRenderer) = 1;
  Display* again = Game_SetupDisplay();
  EXPECT_EQ(again->settings.rendererKind, 0);
  delete again;
  // TearDown resets the display devices but not the video drivers, so the changed driver is put
  // back here.
  platform::headless::ResetVideoDrivers();
}

TEST_F(DisplaySetupTest, WhenNothingOpensTheLastFailureIsRaisedAndTheSettingsStay) {
  Settings_Word(kSettingResolution) = 2;
  Settings_Get()[kSettingFullScreen] = 1;
  Settings_Get()[kSettingBilinearFiltering] = 0;
  // Ordinal 0 makes each open fail, unlike the numbered faults of FailOpens, so the search runs
  // out in both screen modes.
  platform::InjectFault(platform::FaultKind::DisplayOpen, 0, 0xA07);
  EXPECT_STATUS(Catch_Try([] { delete Game_SetupDisplay(); }), 0xA07);
  // The search has gone down to resolution 0 and toggled full screen by now; the stored values
  // must be back at 2 and 1.
  EXPECT_EQ(Settings_Word(kSettingResolution), 2);
  EXPECT_EQ(Settings_Get()[kSettingFullScreen], 1u);
  EXPECT_EQ(Settings_Get()[kSettingRenderer], 0u);
  EXPECT_EQ(Settings_Get()[kSettingBilinearFiltering], 0u);
  EXPECT_EQ(OpenDisplayCount, 0);
}

// The display opened, but the data of its display variant cannot be read:
// the set-up fails without leaving the display open behind it.
TEST_F(DisplaySetupTest, AVariantThatCannotBeReadLeavesNoDisplayOpen) {
  namespace db = databuilder;
  db::PreloadData data;
  data.slotCounts[db::kNumber] = 4;
  data.overlayCount = 1;
  data.root = {db::OverlayNode::Leaf(0).Records(db::kDisplayVariant, db::kNumber, 2, 0)};
  db::WritePreload(temp.Path(), data);
  for (int variant : {0, 2}) {
    db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), 0, db::kDisplayVariant, variant, 0),
                         {db::WordSection({640, 480})});
  }
  // The preload data holds a word for this type, so a table that reads it must stand at index 3
  // before the module opens.
  GraphicHandType graphic;
  graphic.GrowSlots(64);
  list.types[3] = &graphic;
  const std::string folder = temp.Path().string();
  const char* savedDirectory = AppDataDirectory;
  // Borrows the characters of folder, so the saved pointer goes back before folder is destroyed.
  AppDataDirectory = folder.c_str();
  ASSERT_STATUS(PreloadModule_Open(), 0);
  ASSERT_STATUS(Catch_Try([] { Preload_LoadOverlay(0); }), 0);

  Settings_Word(kSettingResolution) = 2;
  // Injected after the overlay is loaded, so that the first file open it counts falls inside the
  // set-up.
  platform::InjectFault(platform::FaultKind::FileOpen, 1, platform::kFail);
  Status s = Catch_Try([] { delete Game_SetupDisplay(); });
  EXPECT_NE(s, nullptr);
  Status_Release(s);
  EXPECT_EQ(OpenDisplayCount, 0);

  PreloadModule_Close();
  AppDataDirectory = savedDirectory;
  // graphic is a local, while list stays registered until TearDown.
  list.types[3] = &types[3];
}

TEST_F(DisplaySetupTest, AFailedFullScreenToggleReopensTheOldDisplay) {
  MakeHook();
  Display* old = hook->GetDisplay();
  const uint32_t fullScreen = Settings_Get()[kSettingFullScreen];
  // Exactly one failure: the new display fails to open, and the reopening of the old one is the
  // next open, which must succeed.
  FailOpens(1);
  Game_ToggleFullScreen(0, 1, 0);
  EXPECT_EQ(hook->GetDisplay(), old);
  EXPECT_TRUE(old->IsOpen());
  EXPECT_EQ(OpenDisplayCount, 1);
  EXPECT_EQ(Settings_Get()[kSettingFullScreen], fullScreen);

  Game_ToggleFullScreen(0, 1, 0);
  // The fault is used up, so this press goes through and a new object replaces the old one. old is
  // only compared from here on, not read.
  EXPECT_NE(hook->GetDisplay(), old);
  EXPECT_EQ(hook->GetDisplay()->settings.fullScreen, fullScreen ? 0 : 1);
  EXPECT_EQ(OpenDisplayCount, 1);
  Game_ToggleFullScreen(0, 0, 0);  // release does nothing
  EXPECT_EQ(Settings_Get()[kSettingFullScreen], fullScreen ? 0u : 1u);
}

TEST_F(DisplaySetupTest, AFailedDeviceChangeKeepsTheOldDeviceEverywhere) {
  platform::headless::SetDisplayDevices({{"Primary Display Driver", -1}, {"Second Card", 7}});
  MakeHook();
  // Reads the name back from the registry, not from memory, so a choice stored too early would
  // show. A key that doesn't open gives an empty string.
  auto storedDevice = [] {
    platform::RegistryKey* key = nullptr;
    char text[128] = "";
    if (platform::Registry_OpenKey(platform::RegistryRoot::CurrentUser, kSettingsKey, &key) == platform::kOk) {
      platform::Registry_QueryString(key, "Current Display", text, sizeof text);
    }
    platform::Registry_CloseKey(key);
    return std::string(text);
  };
  FailOpens(1);
  Settings_StepDisplayDevice(3);
  // The index is the place in the list, while the choice is the device's own number: index 0 goes
  // with -1 and index 1 with 7.
  EXPECT_EQ(CurrentDisplayDeviceIndex, 0);
  EXPECT_EQ(Display_DeviceChoice, -1);
  EXPECT_EQ(storedDevice(), "Primary Display Driver");
  EXPECT_TRUE(hook->GetDisplay()->IsOpen());
  EXPECT_EQ(hook->GetDisplay()->openedDevice, -1);

  Settings_StepDisplayDevice(3);
  EXPECT_EQ(CurrentDisplayDeviceIndex, 1);
  EXPECT_EQ(Display_DeviceChoice, 7);
  EXPECT_EQ(storedDevice(), "Second Card");
  EXPECT_EQ(hook->GetDisplay()->openedDevice, 7);
}

TEST_F(DisplaySetupTest, DeviceListsOfEveryLength) {
  struct Case {
    std::vector<platform::DisplayDeviceInfo> devices;
    int32_t count;
    std::string text;
  };
  // count is the last valid index, not the length: no device gives -1 and one gives 0. Five
  // devices give 3, as the list stops at four. A name of 25 characters gets dots after it, one of
  // 24 doesn't.
  const Case cases[] = {
      {{}, -1, ""},
      {{{"Exactly twenty-five chars", -1}}, 0, "Exactly twenty-five chars..."},
      {{{"Twenty-four characters..", -1}}, 0, "Twenty-four characters.."},
      {{{"a", -1}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}}, 3, "a"},
  };
  for (const Case& c : cases) {
    Settings_ResetForTest();
    platform::headless::SetDisplayDevices(c.devices);
    // Beyond the end of each list, so the text call has to bring it back to the last entry: with
    // five devices that is "d".
    CurrentDisplayDeviceIndex = 9;
    EXPECT_EQ(Settings_DisplayDeviceText(), c.count >= 0 ? std::string(c.count == 3 ? "d" : c.text) : "");
    EXPECT_EQ(DisplayDeviceCount, c.count);
    // With no device a step changes nothing and touches no display.
    Settings_StepDisplayDevice(3);
    EXPECT_LE(CurrentDisplayDeviceIndex, std::max(c.count, 0));
  }
}

TEST_F(DisplaySetupTest, DisplayVariants) {
  // Values outside 0 to 4 give variant 2, whereas the search in the set-up takes 7 as 4 and -3 as
  // 0.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 2}, {-1, 2}};
  for (auto [resolution, variant] : cases) EXPECT_EQ(Game_DisplayVariant(resolution), variant) << resolution;
}

TEST_F(DisplaySetupTest, PresentAndClearTakesTheColourRecordOrBlack) {
  MakeHook();
  Display* display = hook->GetDisplay();
  // The 16-bit pixel 0xF800 stands in both halves of the word, so the row can be read as 16-bit
  // values.
  const uint32_t colour = 0xF800F800u;
  SetRecord(7, 3, &colour);
  World world;
  world.MakeCurrent();
  struct Case {
    int32_t id;
    uint8_t black;
    uint16_t pixel;
  };
  const Case cases[] = {{3, 0, 0xF800}, {3, 1, 0}, {9, 0, 0}};
  for (const Case& c : cases) {
    // The black flag wins over a colour record that exists; id 9 has no record and gives black
    // without it.
    world.visionActive = c.black;
    Game_PresentAndClear(display, c.id);
    DDCalls_Lock(display->device);
    const uint16_t* row = reinterpret_cast<const uint16_t*>(display->device->frameBuffer);
    EXPECT_EQ(row[0], c.pixel) << c.id << " " << int(c.black);
    DDCalls_Unlock(display->device);
  }
  // world is a local, so it must not stay current after the test.
  World::ClearCurrent();
}

TEST_F(DisplaySetupTest, BeginDrawHandsTheRendererToTheGameView) {
  MakeHook();
  Renderer* renderer = hook->GetDisplay()->GetRenderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->BufferBytes(), kGameDrawListBytes);
  Game_BeginDraw(hook->GetDisplay());
  EXPECT_EQ(GameRenderView.drawList, renderer);
  EXPECT_EQ(renderer->BufferBytes(), kGameDrawListBytes);
  // The view is global and the renderer goes with the display in TearDown.
  GameRenderView.drawList = nullptr;
}

// Every display the game opens, the first, a reopened one and an old one
// opened again after a failed switch, carries the game's draw list size.
TEST_F(DisplaySetupTest, EveryOpenedDisplayHasTheGameDrawListSize) {
  MakeHook();
  Display* old = hook->GetDisplay();
  FailOpens(1);
  Game_ToggleFullScreen(0, 1, 0);
  ASSERT_EQ(hook->GetDisplay(), old);
  EXPECT_EQ(old->GetRenderer()->BufferBytes(), kGameDrawListBytes);
  Game_ToggleFullScreen(0, 1, 0);
  ASSERT_NE(hook->GetDisplay(), old);
  EXPECT_EQ(hook->GetDisplay()->GetRenderer()->BufferBytes(), kGameDrawListBytes);
}

}  // namespace
