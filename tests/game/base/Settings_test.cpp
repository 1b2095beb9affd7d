/*
 * Checks how the settings words, key bindings, player names and game path travel between memory
 * and the registry. A test usually saves or writes registry values, resets the state in memory,
 * loads again and compares; without the reset a check would only see what was still in memory.
 * Settings_Load raises status 0x1002 when a value is missing, so such loads run inside Catch_Try.
 * The bindings and the network session variables are globals, which the fixture sets up or saves
 * around a test.
 */
#include "game/base/Settings.h"
#include "game/frontend/SettingsMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/frontend/ControlsPage.h"
#include "game/shell/DisplaySetup.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "platform/Registry.h"
#include "platform/UserDirs.h"
#include "support/TestSupport.h"

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

class SettingsTest : public testsupport::TempFolderTest {
 protected:
  // The session flags start at 0x2044 so that a test can tell a complete load, which leaves 0x40,
  // from an incomplete one, which leaves them as they were.
  void SetUp() override {
    Settings_ResetForTest();
    savedKeys = PlayerKeyBindings;
    savedLevelKeys = LevelKeyBindings;
    savedButtons = JoystickBindings;
    NetSessionFlags = 0x2044;
    NetSessionActive = 0;
    NetOwnSlot = 1;
  }
  // Also called by hand between the cases of a table test, so it must leave a state from which
  // SetUp can run again.
  void TearDown() override {
    Settings_ResetForTest();
    NetSessionActive = 0;
    PlayerKeyBindings = savedKeys;
    LevelKeyBindings = savedLevelKeys;
    JoystickBindings = savedButtons;
  }
  // Button 1 carries the map control: the bindings key was written and read.
  static void GiveButtonOneTheMap() { JoystickBindings[0].descriptor = ControlNames[40].control; }
  static bool ButtonOneHasTheMap() { return JoystickBindings[0].descriptor == ControlNames[40].control; }

  // Copies of the global binding tables, because tests overwrite them and a load fills them from
  // the registry.
  std::array<ButtonBindingEntry, kPlayerKeyActions + 1> savedKeys;
  std::array<ButtonBindingEntry, kLevelKeyActions + 1> savedLevelKeys;
  std::array<ButtonBindingEntry, kJoystickButtons + 1> savedButtons;

  // Runs change on the stored text of a root and writes it back.
  template <class Change>
  static void EditRoot(RegistryRoot root, Change change) {
    const std::string path = platform::Registry_FilePath(root);
    std::string text;
    // A missing file leaves the text empty, so the change starts from a store without keys.
    if (std::ifstream in(path, std::ios::binary); in) text.assign(std::istreambuf_iterator<char>(in), {});
    platform::RegistryStore store = platform::Registry_Parse(text);
    change(store);
    // An output stream creates the file but not the folders above it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << platform::Registry_Format(store);
  }

  // Appends a new key and does not merge with one of the same name. Callers therefore start from a
  // root without that key, by a fresh folder or by removing the file first.
  static void SetValues(RegistryRoot root, const char* key, std::vector<platform::RegistryValue> values) {
    EditRoot(root, [&](platform::RegistryStore& store) { store.keys.push_back({key, std::move(values), {}}); });
  }

  static platform::RegistryValue Dword(const char* name, uint32_t v) { return {name, true, v, {}}; }
  // The flag false marks the value as text, and the number beside it is then 0.
  static platform::RegistryValue Text(const char* name, const char* v) { return {name, false, 0, v}; }
};

TEST_F(SettingsTest, EveryKeptWordRoundTripsWithTheBindingsKey) {
  uint32_t* words = Settings_Get();
  // Values inside every word's range and unlike the defaults.
  uint32_t wanted[kSettingsWordCount];
  // A different number for each word, 100 for word 0, 101 for word 1 and so on, so that two words
  // stored under each other's names would show.
  for (int w = 0; w < kSettingsWordCount; ++w) wanted[w] = 100 + static_cast<uint32_t>(w);
  // These words index tables or have a small range; 100 and more would be clamped on reading and
  // would not come back as written.
  wanted[kSettingSoundFX] = 3;
  wanted[kSettingMusic] = 12;
  wanted[kSettingResolution] = 1;
  wanted[kSettingSensitivity] = 4;
  wanted[kSettingLanguage] = 5;
  std::copy(std::begin(wanted), std::end(wanted), words);
  GiveButtonOneTheMap();
  Settings_Save();

  Settings_ResetForTest();
  // Takes the map control off button 1 again, so that it can only return from the stored bindings.
  JoystickBindings = JoystickDefaults;
  Settings_Load();
  for (int w = 0; w < kSettingsWordCount; ++w) {
    // Word 29 is not kept: it starts at 15 again.
    EXPECT_EQ(words[w], w == kSettingUnkept29 ? 15u : wanted[w]) << "word " << w;
  }
  // A complete load clears the bits 0x2000 and 0x4 of 0x2044 and keeps 0x40.
  EXPECT_EQ(NetSessionFlags, 0x40u);
  EXPECT_TRUE(ButtonOneHasTheMap());
  platform::RegistryKey* key = nullptr;
  ASSERT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "Software\\Brennic\\Zoltaric\\Key Selections", &key),
            platform::kOk);
  char value[32];
  // Bindings are stored as the name of the control, and the buttons count from 1: table entry 0 is
  // Joystick1.
  EXPECT_EQ(platform::Registry_QueryString(key, "Joystick1", value, sizeof value), platform::kOk);
  EXPECT_STREQ(value, "Map");
  platform::Registry_CloseKey(key);
}

// The folder is empty, so there is no key to read. The load must report this and leave the words
// at their defaults, and the flags and bindings as they were.
TEST_F(SettingsTest, FirstRunRaisesAndChangesNothing) {
  EXPECT_STATUS(Catch_Try([] { Settings_Load(); }), 0x1002);
  EXPECT_TRUE(std::equal(SettingsDefaults.begin(), SettingsDefaults.end(), Settings_Get()));
  EXPECT_EQ(NetSessionFlags, 0x2044u);
  EXPECT_FALSE(ButtonOneHasTheMap());
}

// A missing value must not cut the load short. The words that fail keep their default of 7, the
// later words and the bindings are still read, and the status is raised all the same.
TEST_F(SettingsTest, AMissingValueStillReadsTheRestAndTheBindings) {
  Settings_Get()[kSettingZBuffering] = 0;
  Settings_Get()[kSettingMusic] = 2;
  GiveButtonOneTheMap();
  Settings_Save();
  JoystickBindings = JoystickDefaults;
  EditRoot(RegistryRoot::CurrentUser, [](platform::RegistryStore& store) {
    // The edit relies on the key with the words being the first one in the store that
    // Settings_Save wrote.
    auto& values = store.keys[0].values;
    std::erase_if(values, [](const platform::RegistryValue& v) { return v.name == "SoundFX"; });
    // A value that cannot be read counts as missing as well.
    for (auto& v : values) {
      if (v.name == "Music") v = Text("Music", "loud");
    }
  });
  Settings_ResetForTest();
  EXPECT_STATUS(Catch_Try([] { Settings_Load(); }), 0x1002);
  EXPECT_EQ(Settings_Get()[kSettingSoundFX], 7u);
  EXPECT_EQ(Settings_Get()[kSettingMusic], 7u);
  EXPECT_EQ(Settings_Get()[kSettingZBuffering], 0u);  // the last one is still read
  EXPECT_TRUE(ButtonOneHasTheMap());
  EXPECT_EQ(NetSessionFlags, 0x2044u);  // not a complete load
}

// The clamped words are treated as signed: 0xFFFFFFFF is -1 and reads as 0, not as the upper
// limit. Resolution ends at 4; sensitivity, sound and music end at 15. The renderer has a lower
// limit of 1, and 5 passes unchanged.
TEST_F(SettingsTest, WordsTheGameIndexesByAreClampedAfterReading) {
  struct Case {
    const char* name;
    uint32_t stored;
    int word;
    uint32_t read;
  };
  const Case cases[] = {
      {"Resolution", 7, kSettingResolution, 4},
      {"Resolution", 0xFFFFFFFFu, kSettingResolution, 0},
      {"Resolution", 3, kSettingResolution, 3},
      {"Sensitivity", 16, kSettingSensitivity, 15},
      {"Sensitivity", 0x80000000u, kSettingSensitivity, 0},
      {"SoundFX", 99, kSettingSoundFX, 15},
      {"Music", 0xFFFFFFFFu, kSettingMusic, 0},
      {"Music", 15, kSettingMusic, 15},
      {"Renderer", 0, kSettingRenderer, 1},
      {"Renderer", 5, kSettingRenderer, 5},
      // Read as stored: their readers handle every value.
      {"Language", 9, kSettingLanguage, 9},
      {"Camera Speed", 1000, kSettingCameraSpeed, 1000},
      {"Detail Level", 0xFFFFFFFFu, kSettingDetailLevel, 0xFFFFFFFFu},
  };
  // Writes a complete set first. With a value missing, Settings_Load would raise, and the loop
  // does not catch that.
  Settings_Save();
  for (const Case& c : cases) {
    RegistryKey* key = nullptr;
    ASSERT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, kSettingsKey, &key), platform::kOk);
    platform::Registry_SetDword(key, c.name, c.stored);
    platform::Registry_CloseKey(key);
    Settings_ResetForTest();
    Settings_Load();
    EXPECT_EQ(Settings_Get()[c.word], c.read) << c.name << " " << c.stored;
    // Puts the defaults back into the registry, so that the value of this case does not reach the
    // next one.
    Settings_ResetForTest();
    Settings_Save();
  }
}

// Variant 5 is still accepted, 6 is not, and a word with its top bit set must not turn into a
// negative index.
TEST_F(SettingsTest, LanguageVariantFallsBackToTheFirstLanguage) {
  const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {5, 5}, {6, 0}, {0xFFFFFFFFu, 0}};
  for (auto [language, variant] : cases) {
    Settings_Get()[kSettingLanguage] = language;
    EXPECT_EQ(Game_LanguageVariant(), variant) << language;
  }
}

// Without the key the name gets a default but the initials are not written at all, so a caller
// must fill that buffer beforehand.
TEST_F(SettingsTest, PlayerNameWithoutTheUsersKeyIsNovice) {
  char name[16];
  char initials[8] = "keep";
  Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Novice");
  EXPECT_STREQ(initials, "keep");
}

// Each value is looked up on its own: the user's key, then the machine's, then a default. An empty
// name counts as missing, and the default initials carry the slot number, as in 3up for slot 3.
// Unlike in the test before, the user's key exists in every case, even when it holds no values.
TEST_F(SettingsTest, NamesFallBackToTheMachineKeyThenToTheDefaults) {
  struct Case {
    std::vector<platform::RegistryValue> user;
    std::vector<platform::RegistryValue> machine;
    uint8_t slot;
    const char* name;
    const char* initials;
  };
  const Case cases[] = {
      {{Text("Player Name", "")}, {}, 1, "Dorvish", "1up"},
      {{}, {Text("Player Name", "Mach"), Text("Player Initials", "MC")}, 2, "Mach", "MC"},
      {{Text("Player Name", "Ann"), Text("Player Initials", "AB")}, {Text("Player Initials", "MC")}, 1, "Ann", "AB"},
      // Eight or more bytes of initials are cut so the cache stays terminated.
      {{Text("Player Name", "Ann"), Text("Player Initials", "ABCDEFGHIJ")}, {}, 1, "Ann", "ABCDEFG"},
      {{Text("Player Name", "A name longer than the output")}, {}, 3, "A name longer t", "3up"},
  };
  for (const Case& c : cases) {
    // Forgets the names cached by the previous case, which would otherwise answer in place of the
    // registry.
    TearDown();
    SetUp();
    std::filesystem::remove(platform::Registry_FilePath(RegistryRoot::CurrentUser));
    std::filesystem::remove(platform::Registry_FilePath(RegistryRoot::LocalMachine));
    SetValues(RegistryRoot::CurrentUser, kSettingsKey, c.user);
    SetValues(RegistryRoot::LocalMachine, kSettingsMachineKey, c.machine);
    // Must come after SetUp, which sets the slot to 1.
    NetOwnSlot = c.slot;
    char name[16];
    char initials[8];
    // Both outputs are cut to their buffers: 15 characters of the name and 7 of the initials, each
    // with its terminator.
    Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(initials, c.initials) << c.name;
    EXPECT_STREQ(Settings_InitialsCache(), c.initials);
  }
}

// Loading fills a cache that later loads answer from, so a registry value changed behind it goes
// unseen. Saving a name drops the cache, and the next load finds Bob.
TEST_F(SettingsTest, NameCachesAreKeptUntilANameIsSaved) {
  SetValues(RegistryRoot::CurrentUser, kSettingsKey, {Text("Player Name", "Ann"), Text("Player Initials", "AN")});
  char name[32];
  char initials[8];
  Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  // The network name is read on its own; empty, it takes the player's name.
  Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Ann");

  RegistryKey* key = nullptr;
  platform::Registry_OpenKey(RegistryRoot::CurrentUser, kSettingsKey, &key);
  platform::Registry_SetString(key, "Player Name", "Bob");
  platform::Registry_CloseKey(key);
  Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Ann");  // cached

  Settings_SaveNetPlayerName("Net", "NT");
  Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Bob");
  // The initials are shared by the player name and the network name, so those saved with the
  // network name come back here.
  EXPECT_STREQ(initials, "NT");
  Settings_LoadNetPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "Net");
}

// A path without a separator gets a slash; of several at the end one stays, in the style it was
// written in. An empty user value falls through to the machine's key, and with neither the data
// folder is used.
TEST_F(SettingsTest, GamePathEndsInExactlyOneSeparator) {
  struct Case {
    std::vector<platform::RegistryValue> user;
    std::vector<platform::RegistryValue> machine;
    std::string path;
  };
  const std::string data = platform::DataDir().string() + "/";
  const Case cases[] = {
      {{Text("Game Path", "C:\\Games\\Zoltaric")}, {}, "C:\\Games\\Zoltaric/"},
      {{Text("Game Path", "C:\\Games\\Zoltaric\\\\")}, {}, "C:\\Games\\Zoltaric\\"},
      {{Text("Game Path", "/srv/z//")}, {}, "/srv/z/"},
      {{Text("Game Path", "")}, {Text("Game Path", "D:\\Z\\")}, "D:\\Z\\"},
      {{}, {}, data},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(platform::Registry_FilePath(RegistryRoot::CurrentUser));
    std::filesystem::remove(platform::Registry_FilePath(RegistryRoot::LocalMachine));
    SetValues(RegistryRoot::CurrentUser, kSettingsKey, c.user);
    SetValues(RegistryRoot::LocalMachine, kSettingsMachineKey, c.machine);
    // Every later run reads back what the first one kept.
    for (int run = 0; run < 3; ++run) {
      // Without this the path would come from the cache, and the runs would not show that a saved
      // path reads back without growing another separator.
      Settings_ForgetCaches();
      EXPECT_EQ(Settings_GetGamePath(), c.path) << "run " << run;
      Settings_SaveGamePath();
    }
  }
}

// During a session the winning score and game type stay at 500 and 3, while the language returns
// to 0. Outside a session it is the other way round: score and type go to 10000 and 1, and
// language 4 stays. The cheats are kept in both cases and the sound volume always returns to 7.
TEST_F(SettingsTest, RestoringDefaultsKeepsWhatTheSessionShares) {
  struct Case {
    uint32_t session;
    uint32_t winningScore, gameType, language, cheats, soundFx;
  };
  const Case cases[] = {
      {1, 500, 3, 0, 6, 7},
      {0, 10000, 1, 4, 6, 7},
  };
  for (const Case& c : cases) {
    Settings_ResetForTest();
    NetSessionActive = c.session;
    uint32_t* w = Settings_Get();
    w[kSettingWinningScore] = 500;
    w[kSettingGameType] = 3;
    w[kSettingLanguage] = 4;
    w[kSettingCheats] = 6;
    w[kSettingSoundFX] = 1;
    Settings_RestoreDefaults();
    EXPECT_EQ(w[kSettingWinningScore], c.winningScore) << c.session;
    EXPECT_EQ(w[kSettingGameType], c.gameType) << c.session;
    EXPECT_EQ(w[kSettingLanguage], c.language) << c.session;
    EXPECT_EQ(w[kSettingCheats], c.cheats) << c.session;
    EXPECT_EQ(w[kSettingSoundFX], c.soundFx) << c.session;
  }
}

}  // namespace
