/*
 * Keeps the game's options as one block of 32-bit words and moves them, the player names and the
 * game path between memory and the registry. Settings_Load and Settings_Save both walk
 * SettingsRegistryTable, which ties a value name to a place in the block. Names, initials and path
 * are looked up under the user's key first, then the machine's, and cached; writes go to the
 * user's key alone. A failed write, or a load that misses a value, raises a status. A separate
 * one-time pass fills the list of display devices.
 */
#include "game/base/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/ControlBindings.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "platform/DisplayDevices.h"
#include "platform/Registry.h"
#include "platform/UserDirs.h"

using platform::RegistryKey;
using platform::RegistryRoot;

namespace {

// Static storage keeps the address handed to Status_Throw good while a raise is being handled.
constinit const StaticStatus ReadFailedStatus{kSettingsReadFailed};
constinit const StaticStatus WriteFailedStatus{kSettingsWriteFailed};

// One value per word, in word order. A word added without a value here would silently start as 0,
// because the array zero-fills its rest.
constexpr std::array<uint32_t, kSettingsWordCount> kDefaults = {
    7, 7, 0, 2, 1, 0, 0, 0, 1, 1, 0, 1, 10000, 0, 1, 1, 1, 0, 0, 16, 1, 10, 6, 1, 1, 0, 0, 0, 0, 15, 1, 1, 1, 0};

// The block starts as the defaults before anything runs.
constinit std::array<uint32_t, kSettingsWordCount> Settings = kDefaults;

// Used when the user's key opens but the lookup gives no name.
constexpr const char* kDefaultPlayerName = "Dorvish";
// Handed out when the user's key cannot be opened; it is never put in a cache.
constexpr const char* kNoPlayerName = "Novice";

char PlayerNameCache[128];
// Shared by both names, so it holds whatever the last registry lookup or fallback gave; 7
// characters and a terminator.
char InitialsCache[8];
char NetPlayerNameCache[128];
uint8_t PlayerNameCacheValid = 0;
uint8_t NetPlayerNameCacheValid = 0;

std::string GamePath;
bool GamePathCached = false;

// Closes a registry key when it goes out of scope, also on a raise.
struct KeyHolder {
  RegistryKey* key = nullptr;
  KeyHolder() = default;
  // A copy would close the same key twice.
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  ~KeyHolder() { platform::Registry_CloseKey(key); }
};

void CopyCut(char* out, uint32_t size, const char* text) {
  // With size 0 there is no room even for the terminator, and size - 1 would wrap to a huge count.
  if (size == 0) return;
  std::strncpy(out, text, size - 1);
  // strncpy adds no terminator when the text fills the space: size 4 turns "Dorvish" into "Dor".
  out[size - 1] = '\0';
}

void Clamp(int word, int32_t low, int32_t high) {
  // The word is compared as signed, so a stored 0xFFFFFFFF counts as -1 and becomes low, not high.
  int32_t& value = Settings_Word(word);
  value = std::clamp(value, low, high);
}

// A value that cannot be read leaves the buffer empty.
bool ReadString(RegistryKey* key, const char* name, char* buffer, uint32_t size) {
  buffer[0] = '\0';
  if (!key) return false;
  if (platform::Registry_QueryString(key, name, buffer, size) != platform::kOk) {
    // Cleared again in case the failed query had already written to the buffer.
    buffer[0] = '\0';
    return false;
  }
  return true;
}

// Reads the name and the shared initials into the caches, as the two name
// loaders do.
void LoadName(const char* valueName, char* cache, uint8_t* valid, char* name, uint32_t nameSize, char* initials,
              uint32_t initialsSize, bool isNetName) {
  CopyCut(name, nameSize, kNoPlayerName);
  if (*valid) {
    CopyCut(name, nameSize, cache);
    CopyCut(initials, initialsSize, InitialsCache);
  } else {
    KeyHolder user;
    // If this fails, nothing is cached and valid stays 0, so the next call tries the registry
    // again.
    if (platform::Registry_OpenKey(RegistryRoot::CurrentUser, kSettingsKey, &user.key) == platform::kOk) {
      KeyHolder machine;
      // Opened only when the user's key lacks a value; the name and the initials then share the
      // one handle.
      auto openMachine = [&] {
        if (!machine.key) platform::Registry_OpenKey(RegistryRoot::LocalMachine, kSettingsMachineKey, &machine.key);
        return machine.key;
      };
      // An empty string that reads successfully under the user's key does not fall through to the
      // machine's; it goes to the defaults below.
      if (!ReadString(user.key, valueName, cache, 128)) ReadString(openMachine(), valueName, cache, 128);
      if (cache[0] == '\0') {
        // The net name borrows the player name only if that cache already has text, so the result
        // depends on the player name being loaded first.
        if (isNetName && PlayerNameCache[0] != '\0')
          CopyCut(cache, 128, PlayerNameCache);
        else
          CopyCut(cache, 128, kDefaultPlayerName);
      }
      CopyCut(name, nameSize, cache);
      if (!ReadString(user.key, "Player Initials", InitialsCache, sizeof InitialsCache)) {
        ReadString(openMachine(), "Player Initials", InitialsCache, sizeof InitialsCache);
      }
      if (InitialsCache[0] == '\0') {
        // Slot 1 gives "1up".
        std::snprintf(InitialsCache, sizeof InitialsCache, "%dup", static_cast<int>(NetOwnSlot));
      }
      CopyCut(initials, initialsSize, InitialsCache);
      *valid = 1;
    }
  }
  if (nameSize) name[nameSize - 1] = '\0';
  // Without the user's key nothing was copied into initials, so this only bounds what the caller
  // passed in.
  if (initialsSize) initials[initialsSize - 1] = '\0';
}

void SaveName(const char* valueName, const char* name, const char* initials) {
  KeyHolder key;
  // The steps run in order and stop at the first failure, so the name may be stored when the
  // initials fail. Null initials leave the stored ones alone.
  if (platform::Registry_CreateKey(RegistryRoot::CurrentUser, kSettingsKey, &key.key) != platform::kOk ||
      platform::Registry_SetString(key.key, valueName, name) != platform::kOk ||
      (initials && platform::Registry_SetString(key.key, "Player Initials", initials) != platform::kOk)) {
    Status_Throw(&WriteFailedStatus);
  }
  // Both flags drop whichever name was saved, since the initials belong to both.
  PlayerNameCacheValid = 0;
  NetPlayerNameCacheValid = 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Offsets are in bytes, so users divide by 4 to index the block. The names are the stored format:
// renaming one orphans the value players already have. Two rows share kSettingGameType; on load
// the later one read wins.
constinit const SettingsRegistryEntry SettingsRegistryTable[kSettingsWordCount] = {
    {"SoundFX", 4 * kSettingSoundFX},
    {"Music", 4 * kSettingMusic},
    {"Game type", 4 * kSettingGameType},
    {"Resolution", 4 * kSettingResolution},
    {"Colour Depth", 4 * kSettingColourDepth},
    {"Renderer", 4 * kSettingRenderer},
    {"Bilinear Filtering", 4 * kSettingBilinearFiltering},
    {"Full Screen", 4 * kSettingFullScreen},
    {"Sensitivity", 4 * kSettingSensitivity},
    {"Camera", 4 * kSettingCamera},
    {"Targetter", 4 * kSettingTargetter},
    {"HUD", 4 * kSettingHUD},
    {"Language", 4 * kSettingLanguage},
    {"Detail Level", 4 * kSettingDetailLevel},
    {"First Person", 4 * kSettingFirstPerson},
    {"Game Type", 4 * kSettingGameType},
    {"Team", 4 * kSettingTeam},
    {"Class", 4 * kSettingClass},
    {"Respawn", 4 * kSettingRespawn},
    {"Recharge", 4 * kSettingRecharge},
    {"Friendly Fire", 4 * kSettingFriendlyFire},
    {"Show Names", 4 * kSettingShowNames},
    {"Landscape Damage", 4 * kSettingLandscapeDamage},
    {"Winning Score", 4 * kSettingWinningScore},
    {"Arena", 4 * kSettingArena},
    {"Pause On Hints", 4 * kSettingPauseOnHints},
    {"JoyStick Enabled", 4 * kSettingJoyStickEnabled},
    {"Camera Speed", 4 * kSettingCameraSpeed},
    {"Auto Aim", 4 * kSettingAutoAim},
    {"Handicap", 4 * kSettingHandicap},
    {"Catchup", 4 * kSettingCatchup},
    {"DynamicLighting", 4 * kSettingDynamicLighting},
    {"Cheats", 4 * kSettingCheats},
    {"Z Buffering", 4 * kSettingZBuffering},
};

constinit const std::array<uint32_t, kSettingsWordCount> SettingsDefaults = kDefaults;

constinit DisplayDeviceEntry DisplayDeviceList[kDisplayDeviceMax] = {};
// The last valid index rather than a count: three devices give 2, and -1 means none or not built
// yet.
constinit int32_t DisplayDeviceCount = -1;
constinit uint8_t DisplayDeviceListReady = 0;
constinit int32_t CurrentDisplayDeviceIndex = 0;
// The renderer value exactly as read, or -1 if none was read.
constinit int32_t StoredRendererChoice = -1;

// Points at the live block, so writing through it changes the settings at once.
uint32_t* Settings_Get() { return Settings.data(); }

void Settings_Save() {
  KeyHolder key;
  // Declared after key, so it closes before its parent.
  KeyHolder bindings;
  if (platform::Registry_CreateKey(RegistryRoot::CurrentUser, kSettingsKey, &key.key) != platform::kOk) {
    Status_Throw(&WriteFailedStatus);
  }
  for (const SettingsRegistryEntry& entry : SettingsRegistryTable) {
    // Values go out one by one; a failure here leaves the earlier rows already written.
    if (platform::Registry_SetDword(key.key, entry.name, Settings[entry.offset / 4]) != platform::kOk) {
      Status_Throw(&WriteFailedStatus);
    }
  }
  if (platform::Registry_CreateSubKey(key.key, kSettingsBindingsKey, &bindings.key) != platform::kOk) {
    Status_Throw(&WriteFailedStatus);
  }
  Controls_SaveBindings(bindings.key);
}

void Settings_Load() {
  KeyHolder key;
  if (platform::Registry_OpenKey(RegistryRoot::CurrentUser, kSettingsKey, &key.key) != platform::kOk) {
    // Raised before any setting has changed.
    Status_Throw(&ReadFailedStatus);
  }
  bool missing = false;

  char current[128];
  if (ReadString(key.key, "Current Display", current, sizeof current) && current[0] != '\0') {
    const auto devices = platform::EnumerateDisplayDevices();
    for (size_t i = 0; i < devices.size(); ++i) {
      // current holds at most 127 characters, so a longer description is compared by its first
      // 127. There is no early exit: of several devices with the same description, the last is
      // chosen. With no match, the current choice stands.
      if (devices[i].description.substr(0, 127) == current) {
        Display_DeviceChoice = devices[i].identifier;
        CurrentDisplayDeviceIndex = static_cast<int32_t>(i);
      }
    }
  }

  // A value that cannot be read keeps its word and does not stop the rest.
  for (const SettingsRegistryEntry& entry : SettingsRegistryTable) {
    uint32_t value = 0;
    if (platform::Registry_QueryDword(key.key, entry.name, &value) == platform::kOk) {
      Settings[entry.offset / 4] = value;
      // Recorded before the zero check below, so this can be 0 while the word itself becomes 1.
      if (entry.offset / 4 == kSettingRenderer) StoredRendererChoice = static_cast<int32_t>(value);
    } else {
      missing = true;
    }
  }
  // The words the game indexes or shifts by stay in the range it can use.
  Clamp(kSettingResolution, 0, 4);
  Clamp(kSettingSensitivity, 0, 15);
  Clamp(kSettingSoundFX, 0, 15);
  Clamp(kSettingMusic, 0, 15);
  if (Settings[kSettingRenderer] == 0) Settings[kSettingRenderer] = 1;

  KeyHolder bindings;
  if (platform::Registry_OpenSubKey(key.key, kSettingsBindingsKey, &bindings.key) == platform::kOk) {
    Controls_LoadBindings(bindings.key);
  } else {
    missing = true;
  }
  // Raised last, so the values that were read, the clamps and any bindings are already in place
  // for a caller that catches it.
  if (missing) Status_Throw(&ReadFailedStatus);
  NetSessionFlags = 0x40;
}

// Load this before the net name if that one should be able to fall back on it.
void Settings_LoadPlayerName(char* name, uint32_t nameSize, char* initials, uint32_t initialsSize) {
  LoadName("Player Name", PlayerNameCache, &PlayerNameCacheValid, name, nameSize, initials, initialsSize, false);
}

void Settings_LoadNetPlayerName(char* name, uint32_t nameSize, char* initials, uint32_t initialsSize) {
  LoadName("Net Player Name", NetPlayerNameCache, &NetPlayerNameCacheValid, name, nameSize, initials, initialsSize,
           true);
}

void Settings_SavePlayerName(const char* name, const char* initials) { SaveName("Player Name", name, initials); }

void Settings_SaveNetPlayerName(const char* name, const char* initials) { SaveName("Net Player Name", name, initials); }

// Empty until a name loader has filled it, and again after Settings_ForgetCaches.
const char* Settings_InitialsCache() { return InitialsCache; }

// The returned pointer belongs to GamePath and holds only until that string is changed or cleared.
const char* Settings_GetGamePath() {
  if (GamePathCached) return GamePath.c_str();
  char path[260];
  KeyHolder user;
  platform::Registry_OpenKey(RegistryRoot::CurrentUser, kSettingsKey, &user.key);
  if (ReadString(user.key, "Game Path", path, sizeof path) && path[0] != '\0') {
    // The stored path already ends in a separator after the first run: it
    // keeps exactly one.
    GamePath = path;
    char separator = '/';
    // Strips the whole run and keeps its leftmost character: "C:/Game//" becomes "C:/Game/". A
    // path without a separator gets '/'.
    while (!GamePath.empty() && IsSeparator(GamePath.back())) {
      separator = GamePath.back();
      GamePath.pop_back();
    }
    GamePath.push_back(separator);
    GamePathCached = true;
    return GamePath.c_str();
  }
  KeyHolder machine;
  platform::Registry_OpenKey(RegistryRoot::LocalMachine, kSettingsMachineKey, &machine.key);
  if (ReadString(machine.key, "Game Path", path, sizeof path) && path[0] != '\0') {
    GamePath = path;
  } else {
    // The user's data folder stands where the game's own folder was.
    GamePath = platform::DataDir().string() + "/";
  }
  // Must be set before the save, which does nothing while the flag is clear. If the save raises,
  // the next call still returns this path.
  GamePathCached = true;
  Settings_SaveGamePath();
  return GamePath.c_str();
}

void Settings_SaveGamePath() {
  // Keeps an empty, never looked-up path from overwriting the stored one.
  if (!GamePathCached) return;
  KeyHolder key;
  if (platform::Registry_CreateKey(RegistryRoot::CurrentUser, kSettingsKey, &key.key) != platform::kOk ||
      platform::Registry_SetString(key.key, "Game Path", GamePath.c_str()) != platform::kOk) {
    Status_Throw(&WriteFailedStatus);
  }
}

void Settings_ForgetCaches() {
  GamePath.clear();
  GamePathCached = false;
  PlayerNameCacheValid = 0;
  NetPlayerNameCacheValid = 0;
  // The texts are emptied as well as the flags, because the net name's fallback and
  // Settings_InitialsCache read them without checking a flag.
  PlayerNameCache[0] = NetPlayerNameCache[0] = InitialsCache[0] = '\0';
}

void Settings_BuildDisplayDeviceList() {
  if (DisplayDeviceListReady) return;
  const auto devices = platform::EnumerateDisplayDevices();
  int32_t count = 0;
  for (const auto& device : devices) {
    // Devices past the list's capacity are left out.
    if (count == kDisplayDeviceMax) break;
    CopyCut(DisplayDeviceList[count].description, sizeof DisplayDeviceList[count].description,
            device.description.c_str());
    DisplayDeviceList[count].identifier = device.identifier;
    ++count;
  }
  // Turns the count into the last index, so an empty enumeration gives -1.
  DisplayDeviceCount = count - 1;
  DisplayDeviceListReady = 1;
}

void Settings_ResetForTest() {
  Settings = kDefaults;
  StoredRendererChoice = -1;
  Settings_ForgetCaches();
  // The old entries stay in the list; clearing the flag makes the next build write over them.
  DisplayDeviceListReady = 0;
  DisplayDeviceCount = -1;
  CurrentDisplayDeviceIndex = 0;
  Display_DeviceChoice = -1;
}
