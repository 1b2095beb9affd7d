#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Fault.h"
#include "support/TestSupport.h"

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

class RegistryTest : public testsupport::TempFolderTest {
 protected:
  void TearDown() override { platform::ClearFaults(); }

  static void WriteRoot(RegistryRoot root, const std::string& text) {
    const std::filesystem::path file = platform::Registry_FilePath(root);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  static RegistryKey* Create(const char* path) {
    RegistryKey* key = nullptr;
    EXPECT_EQ(platform::Registry_CreateKey(RegistryRoot::CurrentUser, path, &key), platform::kOk);
    return key;
  }
};

TEST_F(RegistryTest, ValuesSurviveAReopenWithNamesInAnyCase) {
  RegistryKey* key = Create("Software\\Brennic\\Zoltaric");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(platform::Registry_SetDword(key, "Game type", 3), platform::kOk);
  EXPECT_EQ(platform::Registry_SetDword(key, "Game Type", 4), platform::kOk);
  EXPECT_EQ(platform::Registry_SetString(key, "Player Name", "Ann \"Quoted\" \\ back\ttab"), platform::kOk);
  EXPECT_EQ(platform::Registry_SetDword(key, "Top", 0xFFFFFFFFu), platform::kOk);
  platform::Registry_CloseKey(key);

  RegistryKey* again = nullptr;
  ASSERT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "software\\BRENNIC\\zoltaric", &again),
            platform::kOk);
  uint32_t value = 0;
  EXPECT_EQ(platform::Registry_QueryDword(again, "GAME TYPE", &value), platform::kOk);
  EXPECT_EQ(value, 4u);
  EXPECT_EQ(platform::Registry_QueryDword(again, "Top", &value), platform::kOk);
  EXPECT_EQ(value, 0xFFFFFFFFu);
  char text[64];
  EXPECT_EQ(platform::Registry_QueryString(again, "player name", text, sizeof text), platform::kOk);
  EXPECT_STREQ(text, "Ann \"Quoted\" \\ back\ttab");
  platform::Registry_CloseKey(again);

  // One value for both spellings, keeping the name it was made with, and no
  // temporary file left behind.
  const std::string file = temp.ReadFile("XDG_CONFIG_HOME/zoltaric/current-user.reg");
  EXPECT_EQ(file.find("Game Type"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Game type\"=dword:00000004"), std::string::npos) << file;
  EXPECT_EQ(file.rfind(platform::kRegistryHeader, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(platform::Registry_FilePath(RegistryRoot::CurrentUser) + ".new"));
}

TEST_F(RegistryTest, MissingKeysValuesAndKindsAreTold) {
  RegistryKey* key = nullptr;
  EXPECT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "Software\\None", &key), platform::kRegistryNotFound);
  EXPECT_EQ(key, nullptr);
  key = Create("Software\\Brennic\\Zoltaric");
  platform::Registry_SetString(key, "Name", "x");
  platform::Registry_SetDword(key, "Word", 1);
  uint32_t value = 0;
  char text[8];
  EXPECT_EQ(platform::Registry_QueryDword(key, "Absent", &value), platform::kRegistryNotFound);
  EXPECT_EQ(platform::Registry_QueryDword(key, "Name", &value), platform::kRegistryBadType);
  EXPECT_EQ(platform::Registry_QueryString(key, "Word", text, sizeof text), platform::kRegistryBadType);
  platform::Registry_CloseKey(key);
}

TEST_F(RegistryTest, LongStringsAreCutAndTerminated) {
  RegistryKey* key = Create("K");
  platform::Registry_SetString(key, "Initials", "ABCDEFGHIJ");
  char text[8];
  std::memset(text, 'z', sizeof text);
  uint32_t length = 0;
  EXPECT_EQ(platform::Registry_QueryString(key, "Initials", text, sizeof text, &length), platform::kOk);
  EXPECT_STREQ(text, "ABCDEFG");
  EXPECT_EQ(length, 10u);
  platform::Registry_CloseKey(key);
}

TEST_F(RegistryTest, SubKeysAreKeysOfTheirOwn) {
  RegistryKey* key = Create("Software\\Brennic\\Zoltaric");
  RegistryKey* sub = nullptr;
  EXPECT_EQ(platform::Registry_OpenSubKey(key, "Key Selections", &sub), platform::kRegistryNotFound);
  ASSERT_EQ(platform::Registry_CreateSubKey(key, "Key Selections", &sub), platform::kOk);
  EXPECT_EQ(platform::Registry_KeyPath(sub), "Software\\Brennic\\Zoltaric\\Key Selections");
  platform::Registry_SetDword(sub, "Fire", 57);
  uint32_t value = 0;
  EXPECT_EQ(platform::Registry_QueryDword(key, "Fire", &value), platform::kRegistryNotFound);
  platform::Registry_CloseKey(sub);
  platform::Registry_CloseKey(key);
}

TEST_F(RegistryTest, TheMachineRootIsReadOnly) {
  WriteRoot(RegistryRoot::LocalMachine,
            "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\\\\1.0\"]\n\"Game Path\"=\"D:\\\\Games\\\\\"\n");
  RegistryKey* key = nullptr;
  EXPECT_EQ(platform::Registry_CreateKey(RegistryRoot::LocalMachine, "Software\\Other", &key),
            platform::kRegistryAccessDenied);
  ASSERT_EQ(platform::Registry_OpenKey(RegistryRoot::LocalMachine, "Software\\Brennic\\Zoltaric\\1.0", &key),
            platform::kOk);
  char text[32];
  EXPECT_EQ(platform::Registry_QueryString(key, "Game Path", text, sizeof text), platform::kOk);
  EXPECT_STREQ(text, "D:\\Games\\");
  EXPECT_EQ(platform::Registry_SetString(key, "Game Path", "x"), platform::kRegistryAccessDenied);
  platform::Registry_CloseKey(key);
}

TEST_F(RegistryTest, LinesThatCannotBeReadAreMissingValues) {
  struct Case {
    const char* line;
    bool present;
  };
  const Case cases[] = {
      {"\"V\"=dword:0000002a", true},
      {"\"V\"=dword:2A", true},
      {"\"V\"=dword:100000000", false},  // beyond 32 bits
      {"\"V\"=dword:", false},
      {"\"V\"=dword:-1", false},
      {"\"V\"=dword:12g", false},
      {"\"V\"=\"text\"", true},
      {"\"V\"=\"unterminated", false},
      {"\"V\"=\"bad \\q escape\"", false},
      {"\"V\"=\"nul \\x00 inside\"", false},
      {"\"V\"=\"trailing\" junk", false},
      {"V=dword:1", false},
      {"garbage", false},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("zoltaric registry 1\n[\"K\"]\n") + c.line + "\n\"After\"=dword:1\n";
    const platform::RegistryStore store = platform::Registry_Parse(text);
    ASSERT_EQ(store.keys.size(), 1u) << c.line;
    bool found = false;
    for (const auto& v : store.keys[0].values) found |= v.name == "V";
    EXPECT_EQ(found, c.present) << c.line;
    // A bad line never hides the lines after it.
    EXPECT_EQ(store.keys[0].values.back().name, "After") << c.line;
  }
}

TEST_F(RegistryTest, AnotherFormatVersionReadsAsEmpty) {
  WriteRoot(RegistryRoot::CurrentUser, "zoltaric registry 2\n[\"K\"]\n\"V\"=dword:1\n");
  RegistryKey* key = nullptr;
  EXPECT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "K", &key), platform::kRegistryNotFound);
}

TEST_F(RegistryTest, FormatThenParseGivesTheSameStore) {
  platform::RegistryStore store;
  store.keys.push_back({"A\\B", {{"x", true, 7, {}}, {"Name", false, 0, "line\nbreak \x7f \"q\""}}});
  store.keys.push_back({"Empty", {}});
  const platform::RegistryStore back = platform::Registry_Parse(platform::Registry_Format(store));
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_EQ(back.keys[0].path, "A\\B");
  ASSERT_EQ(back.keys[0].values.size(), 2u);
  EXPECT_EQ(back.keys[0].values[0].dword, 7u);
  EXPECT_EQ(back.keys[0].values[1].text, "line\nbreak \x7f \"q\"");
  EXPECT_EQ(back.keys[1].path, "Empty");
}

TEST_F(RegistryTest, InjectedFaultsFailTheCall) {
  RegistryKey* key = Create("K");
  platform::InjectFault(platform::FaultKind::Registry, 1, platform::kRegistryCannotWrite);
  EXPECT_EQ(platform::Registry_SetDword(key, "V", 1), platform::kRegistryCannotWrite);
  uint32_t value = 0;
  EXPECT_EQ(platform::Registry_QueryDword(key, "V", &value), platform::kRegistryNotFound);
  platform::Registry_CloseKey(key);
}

}  // namespace
