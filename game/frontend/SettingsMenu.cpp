/*
 * Carries out the options items that change a setting. A step writes the new number straight into
 * its settings word, or into the device index, and then the display, sound, music or camera is
 * made to follow. Display changes are tried by reopening the display inside Catch_Try: a non-null
 * Status is released here and an old value goes back, while a sound or music failure is thrown on
 * to the caller.
 */
#include "game/frontend/SettingsMenu.h"

#include <algorithm>

#include "game/base/DisplayHook.h"
#include "game/base/DisplaySetup.h"
#include "game/base/Menu.h"
#include "game/base/Settings.h"
#include "game/frontend/GameFlow.h"
#include "game/world/Camera.h"
#include "kit/Windows/CdMusic/CdMusic.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Net/Net.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/Catch.h"
#include "platform/Registry.h"

using platform::RegistryKey;
using platform::RegistryRoot;

namespace {

void WriteCurrentDisplay(const char* description) {
  RegistryKey* key = nullptr;
  if (platform::Registry_CreateKey(RegistryRoot::CurrentUser, kSettingsKey, &key) == platform::kOk) {
    platform::Registry_SetString(key, "Current Display", description);
  }
  platform::Registry_CloseKey(key);
}

void ReopenAt(int32_t resolution) {
  // Without a display hook nothing is reopened and no error arises, so the callers keep the new
  // setting.
  if (DisplayHook* hook = Game_GetDisplayHook()) Game_ReopenDisplay(hook, resolution);
}

// With no device at all there is no entry to choose.
void ClampDeviceIndex() {
  // DisplayDeviceCount serves as the highest index, so 2 allows 0 to 2. The inner max keeps the
  // range at 0 to 0 when it is negative, as clamp needs a low end that is not above the high end.
  CurrentDisplayDeviceIndex = std::clamp(CurrentDisplayDeviceIndex, 0, std::max(DisplayDeviceCount, 0));
}
}  // namespace

std::string Settings_DisplayDeviceText() {
  Settings_BuildDisplayDeviceList();
  ClampDeviceIndex();
  if (DisplayDeviceCount < 0) return {};
  std::string text(DisplayDeviceList[CurrentDisplayDeviceIndex].description);
  if (text.size() >= 25) {
    text.resize(25);
    text += "...";
  }
  return text;
}

void Settings_StepDisplayDevice(int32_t action) {
  Settings_BuildDisplayDeviceList();
  if (DisplayDeviceCount < 0) return;
  ClampDeviceIndex();
  // Taken after the clamp, so the way back is a valid entry too.
  const int32_t oldIndex = CurrentDisplayDeviceIndex;
  MenuItem_StepValue(nullptr, 0, action, static_cast<uint32_t>(DisplayDeviceCount),
                     reinterpret_cast<uintptr_t>(&CurrentDisplayDeviceIndex));
  ClampDeviceIndex();
  // The reopen is handed a resolution and no device, so the choice must be in place before it.
  Display_DeviceChoice = DisplayDeviceList[CurrentDisplayDeviceIndex].identifier;
  WriteCurrentDisplay(DisplayDeviceList[CurrentDisplayDeviceIndex].description);
  Status s = Catch_Try([] { ReopenAt(Settings_Word(kSettingResolution)); });
  if (!s) return;
  Status_Release(s);
  // The device that would not open is no choice: the old one is again.
  CurrentDisplayDeviceIndex = oldIndex;
  Display_DeviceChoice = DisplayDeviceList[oldIndex].identifier;
  WriteCurrentDisplay(DisplayDeviceList[oldIndex].description);
}

void Settings_StepResolution(int32_t action, int32_t maximum) {
  int32_t& resolution = Settings_Word(kSettingResolution);
  const int32_t old = resolution;
  MenuItem_StepValue(nullptr, 0, action, static_cast<uint32_t>(maximum), reinterpret_cast<uintptr_t>(&resolution));
  if (resolution == old) return;
  // Stepping down from 1 gives 0, which goes back to 1 without a reopen.
  if (resolution <= 0) {
    resolution = 1;
    return;
  }
  if (resolution >= 5) resolution = 4;
  const int32_t target = resolution;
  if (Status s = Catch_Try([target] { ReopenAt(target); })) {
    Status_Release(s);
    resolution = old;
  }
}

void Settings_StepDisplaySetting(int word, int32_t action, int32_t maximum) {
  int32_t& value = Settings_Word(word);
  const int32_t old = value;
  MenuItem_StepValue(nullptr, 0, action, static_cast<uint32_t>(maximum), reinterpret_cast<uintptr_t>(&value));
  if (value == old) return;
  if (Status s = Catch_Try([] { ReopenAt(Settings_Word(kSettingResolution)); })) {
    Status_Release(s);
    value = old;
  }
}

void Settings_StepSoundVolume(int32_t action, int32_t maximum) {
  MenuItem_StepValue(nullptr, 0, action, static_cast<uint32_t>(maximum),
                     reinterpret_cast<uintptr_t>(&Settings_Word(kSettingSoundFX)));
  // Repeating a 4-bit level in four hex digits spreads 0 to 15 over 0 to 65535: 8 becomes 0x8888,
  // or 34952.
  const uint32_t v = Settings_Get()[kSettingSoundFX];
  Status_Throw(Sound_SetMasterVolume(v + 16 * v + 256 * v + 4096 * v));
}

void Settings_StepMusicVolume(int32_t action, int32_t maximum) {
  MenuItem_StepValue(nullptr, 0, action, static_cast<uint32_t>(maximum),
                     reinterpret_cast<uintptr_t>(&Settings_Word(kSettingMusic)));
  if (GameFlow* flow = Game_GetFlow()) flow->world.ResumeMusic();
  // 65535 / 15 is exactly 4369, so level 8 gives 34952, the same scale as the sound effects.
  Status_Throw(CdMusic_SetVolume(Settings_Get()[kSettingMusic] * 65535u / 15u));
}

void Settings_StepCamera(int32_t action, int32_t maximum, int32_t* value) {
  MenuItem_StepValue(nullptr, 0, action, static_cast<uint32_t>(maximum), reinterpret_cast<uintptr_t>(value));
  Camera_ApplySettings();
}

void Settings_RestoreDefaults() {
  // Read before the defaults go in, as the resolution to return to if the reopen fails.
  const int32_t resolution = Settings_Word(kSettingResolution);
  if (NetSessionActive) {
    // Only this machine's words: the game rules and the cheats stay.
    auto copy = [](int first, int last) {
      for (int w = first; w <= last; ++w) Settings_Get()[w] = SettingsDefaults[w];
    };
    copy(0, 3);
    copy(14, 17);
    copy(20, 32);
  } else {
    // The copy below overwrites the whole table, so these two words are saved first and put back
    // after it.
    const uint32_t cheats = Settings_Get()[kSettingCheats];
    const uint32_t language = Settings_Get()[kSettingLanguage];
    std::copy(SettingsDefaults.begin(), SettingsDefaults.end(), Settings_Get());
    Settings_Get()[kSettingCheats] = cheats;
    Settings_Get()[kSettingLanguage] = language;
  }
  // A failed reopen brings back the resolution alone; the other words stay at their defaults.
  if (Status s = Catch_Try([] { ReopenAt(Settings_Word(kSettingResolution)); })) {
    Status_Release(s);
    Settings_Word(kSettingResolution) = resolution;
  }
}
