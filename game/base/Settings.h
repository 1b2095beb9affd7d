// The settings store: the 34 words of user settings, kept in the registry by
// name; the player's names and initials, the game path, and the display
// device choice; and the menu actions that change settings at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kit/core/Status.h"

inline constexpr int kSettingsWordCount = 34;

enum SettingsWord : int {
  kSettingSoundFX = 0,
  kSettingMusic = 1,
  kSettingJoyStickEnabled = 2,
  kSettingResolution = 3,
  kSettingGameType = 4,
  kSettingTeam = 5,
  kSettingClass = 6,
  kSettingArena = 7,
  kSettingRespawn = 8,
  kSettingFriendlyFire = 9,
  kSettingRecharge = 10,
  kSettingShowNames = 11,
  kSettingWinningScore = 12,
  kSettingLandscapeDamage = 13,
  kSettingRenderer = 14,
  kSettingBilinearFiltering = 15,
  kSettingFullScreen = 16,
  kSettingColourDepth = 17,
  kSettingHandicap = 18,
  kSettingCatchup = 19,
  kSettingZBuffering = 20,
  kSettingSensitivity = 21,
  kSettingCamera = 22,
  kSettingTargetter = 23,
  kSettingHUD = 24,
  kSettingLanguage = 25,
  kSettingFirstPerson = 26,
  kSettingCameraSpeed = 27,
  kSettingDetailLevel = 28,
  kSettingUnkept29 = 29,
  kSettingPauseOnHints = 30,
  kSettingAutoAim = 31,
  kSettingDynamicLighting = 32,
  kSettingCheats = 33,
};

inline constexpr StatusCode kSettingsReadFailed = 0x1002;
inline constexpr StatusCode kSettingsWriteFailed = 0x1003;

inline constexpr const char* kSettingsKey = "Software\\Brennic\\Zoltaric";
inline constexpr const char* kSettingsBindingsKey = "Key Selections";
inline constexpr const char* kSettingsMachineKey = "Software\\Brennic\\Zoltaric\\1.0";

struct SettingsRegistryEntry {
  const char* name;
  uint32_t offset;  // bytes into the block
};
extern const SettingsRegistryEntry SettingsRegistryTable[kSettingsWordCount];
extern const std::array<uint32_t, kSettingsWordCount> SettingsDefaults;

uint32_t* Settings_Get();
// Signed view of a word, for the words that hold counts and indices.
inline int32_t& Settings_Word(int word) { return reinterpret_cast<int32_t*>(Settings_Get())[word]; }

// Raises 0x1003 on any registry failure.
void Settings_Save();
// Raises 0x1002 when the key is missing (nothing changed) or when any value
// or the bindings key could not be read (everything else is read first).
void Settings_Load();
// The Renderer value the settings file held before the load made a 0 a 1
// (the player's stored choice), or -1 when none was read.
extern int32_t StoredRendererChoice;

void Settings_LoadPlayerName(char* name, uint32_t nameSize, char* initials, uint32_t initialsSize);
void Settings_LoadNetPlayerName(char* name, uint32_t nameSize, char* initials, uint32_t initialsSize);
// Raise 0x1003 on a registry failure.
void Settings_SavePlayerName(const char* name, const char* initials);
void Settings_SaveNetPlayerName(const char* name, const char* initials);

// Ends in exactly one separator.
const char* Settings_GetGamePath();
void Settings_SaveGamePath();
// Forgets the cached path and names, so the next calls read the registry.
void Settings_ForgetCaches();

// The display devices, built on first use.
struct DisplayDeviceEntry {
  char description[128];
  int32_t identifier;
};
inline constexpr int kDisplayDeviceMax = 4;
extern DisplayDeviceEntry DisplayDeviceList[kDisplayDeviceMax];
extern int32_t DisplayDeviceCount;  // the index of the last entry: -1 with none
extern uint8_t DisplayDeviceListReady;
extern int32_t CurrentDisplayDeviceIndex;
void Settings_BuildDisplayDeviceList();

// The initials as the initials item draws them; always terminated.
const char* Settings_InitialsCache();

// Restores the defaults and forgets every cache, as at program start.
void Settings_ResetForTest();
