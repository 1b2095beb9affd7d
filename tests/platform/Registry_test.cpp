/*
 * Drives the registry, a store of keys and typed values kept in a text file for each root, and
 * then reads that file to see what really reached it. Opening or creating a key reads the file;
 * setting a value replaces it at once, unless changes are held between Registry_BeginChanges and
 * Registry_EndChanges. What a failed or odd read finds decides whether the next write merges with
 * the old text, sets the old file aside or writes nothing. Injected faults are shared by the whole
 * process, so they are armed just before the calls they should hit and cleared afterwards.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/Fault.h"
#include "support/TestSupport.h"

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;

class RegistryTest : public testsupport::TempFolderTest {
 protected:
  // An armed fault outlasts the test that set it, and a failed ASSERT returns before a test's own
  // ClearFaults, so it is cleared here as well.
  void TearDown() override { platform::ClearFaults(); }

  // Puts raw text in a root's file without the registry's own calls, which is how a test gets a
  // file the registry would not write itself. The folder is made first because a stream does not
  // create one, and the unnamed stream closes at the end of its statement, so the text is in the
  // file on return.
  static void WriteRoot(RegistryRoot root, const std::string& text) {
    const std::filesystem::path file = platform::Registry_FilePath(root);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Makes the key, or opens it if the file already has it, and leaves closing it to the caller.
  // The check is an EXPECT because ASSERT cannot be used in a function that returns a value; after
  // a failure the test goes on with whatever `key` holds.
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
  // This differs from the name above only in the case of one letter, so it replaces the 3 with 4
  // and makes no second value.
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
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the file begins with the header. The same test for a prefix is used further down.
  EXPECT_EQ(file.rfind(platform::kRegistryHeader, 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(platform::Registry_FilePath(RegistryRoot::CurrentUser) + ".new"));
}

TEST_F(RegistryTest, MissingKeysValuesAndKindsAreTold) {
  RegistryKey* key = nullptr;
  // A failed open leaves the caller's pointer null.
  EXPECT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "Software\\None", &key), platform::kRegistryNotFound);
  EXPECT_EQ(key, nullptr);
  key = Create("Software\\Brennic\\Zoltaric");
  platform::Registry_SetString(key, "Name", "x");
  platform::Registry_SetDword(key, "Word", 1);
  uint32_t value = 0;
  char text[8];
  EXPECT_EQ(platform::Registry_QueryDword(key, "Absent", &value), platform::kRegistryNotFound);
  // A value of the other kind is told apart from a missing one, and neither kind is converted.
  EXPECT_EQ(platform::Registry_QueryDword(key, "Name", &value), platform::kRegistryBadType);
  EXPECT_EQ(platform::Registry_QueryString(key, "Word", text, sizeof text), platform::kRegistryBadType);
  platform::Registry_CloseKey(key);
}

TEST_F(RegistryTest, LongStringsAreCutAndTerminated) {
  RegistryKey* key = Create("K");
  platform::Registry_SetString(key, "Initials", "ABCDEFGHIJ");
  char text[8];
  // Filled with letters first, so that a missing terminator would show in the comparison. Of the
  // 10 letters, 7 fit in the 8 bytes before the terminator, and `length` still reports 10, which
  // tells the caller that the string was cut.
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
  // Opening does not create, so this fails until the subkey has been made.
  EXPECT_EQ(platform::Registry_OpenSubKey(key, "Key Selections", &sub), platform::kRegistryNotFound);
  ASSERT_EQ(platform::Registry_CreateSubKey(key, "Key Selections", &sub), platform::kOk);
  EXPECT_EQ(platform::Registry_KeyPath(sub), "Software\\Brennic\\Zoltaric\\Key Selections");
  platform::Registry_SetDword(sub, "Fire", 57);
  uint32_t value = 0;
  // A value set in a subkey is not found through its parent.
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
  // Opening the key succeeded, but the key still refuses changes: the root decides, not the way
  // the key was reached.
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
    // Each line stands between the key's header and a good value, so one parse shows both whether
    // V was read and whether reading went on after it.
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
  // The key is there in the text, but the header names version 2, so none of it is read and the
  // open finds nothing.
  WriteRoot(RegistryRoot::CurrentUser, "zoltaric registry 2\n[\"K\"]\n\"V\"=dword:1\n");
  RegistryKey* key = nullptr;
  EXPECT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "K", &key), platform::kRegistryNotFound);
}

TEST_F(RegistryTest, FormatThenParseGivesTheSameStore) {
  platform::RegistryStore store;
  // The fields are the name, whether it is a number, the number and the text. This text holds a
  // line break, a control character and quotes, which must be escaped to stay on one line of the
  // file.
  store.keys.push_back({"A\\B", {{"x", true, 7, {}}, {"Name", false, 0, "line\nbreak \x7f \"q\""}}, {}});
  // A key without values must come back too.
  store.keys.push_back({"Empty", {}, {}});
  const platform::RegistryStore back = platform::Registry_Parse(platform::Registry_Format(store));
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_EQ(back.keys[0].path, "A\\B");
  ASSERT_EQ(back.keys[0].values.size(), 2u);
  EXPECT_EQ(back.keys[0].values[0].dword, 7u);
  EXPECT_EQ(back.keys[0].values[1].text, "line\nbreak \x7f \"q\"");
  EXPECT_EQ(back.keys[1].path, "Empty");
  // Lines kept as they stand come back the same however often they are
  // written, carriage returns and all.
  const std::string kept = platform::Registry_Format(
      platform::Registry_Parse("zoltaric registry 1\r\n#note\r\r\r\n[\"K\"]\r\n\"V\"=dword:1\r\r\nodd\r\n"));
  // Lines that were understood, the header and the key, are written anew with a plain line feed.
  // The V line ends in two carriage returns and so is not read as a value: it keeps its short
  // "dword:1", where a value would have come out as dword:00000001.
  EXPECT_EQ(kept, "zoltaric registry 1\n#note\r\r\r\n[\"K\"]\n\"V\"=dword:1\r\r\nodd\r\n");
  EXPECT_EQ(platform::Registry_Format(platform::Registry_Parse(kept)), kept);
}

TEST_F(RegistryTest, InjectedFaultsFailTheCall) {
  RegistryKey* key = Create("K");
  // Armed after the key is made, so the first call it can hit is the set below.
  platform::InjectFault(platform::FaultKind::Registry, 1, platform::kRegistryCannotWrite);
  EXPECT_EQ(platform::Registry_SetDword(key, "V", 1), platform::kRegistryCannotWrite);
  uint32_t value = 0;
  // The refused value is not left behind in memory either.
  EXPECT_EQ(platform::Registry_QueryDword(key, "V", &value), platform::kRegistryNotFound);
  platform::Registry_CloseKey(key);
}

// Reads the whole file as bytes, with no change to line ends. A file that cannot be opened gives
// an empty string.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists what lies beside `file` under its own name followed by ".bad-", the name a file gets when
// it is set aside. Only names are compared, so a link set aside is found as well, whatever it
// points at.
std::vector<std::filesystem::path> KeptAside(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    if (entry.path().filename().string().rfind(file.filename().string() + ".bad-", 0) == 0) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// A writer never discards what it could not read: a file that is not ours
// is kept aside whole before the new one is written; one that could not be
// read (a passing error, a mode the user cannot read) is read again under
// the lock and, while it still cannot be read, nothing is written; lines it
// cannot parse stay where they were and are named.
TEST_F(RegistryTest, AFileThatCannotBeReadSurvivesTheNextWrite) {
  // Merged: old and new values end up in the same file. SetAside: the old file gets another name
  // and a new one starts with only the new value. Untouched: the write is refused and the file
  // keeps every byte.
  enum Outcome { Merged, SetAside, Untouched };
  struct Case {
    const char* name;
    std::string text;
    uint32_t failingReads;  // the first reads fail (0: none; kEvery: all, the write's too)
    int error;
    Outcome outcome;
    std::string said;
  };
  constexpr uint32_t kEvery = UINT32_MAX;
  const std::string plain = "zoltaric registry 1\n[\"K\"]\n\"Old\"=dword:5\n";
  // Three lines here cannot be read: "hand typed", "[broken" and the Y line, which follows a
  // broken key header and so belongs to no key. The note starting with # is kept but not counted.
  const std::string edited =
      "zoltaric registry 1\n# the player's own note\n[\"K\"]\n\"Old\"=dword:5\nhand typed\n"
      "[broken\n\"Y\"=dword:1\n";
  const Case cases[] = {
      {"unreadable at the first read", plain, 1, EACCES, Merged, std::strerror(EACCES)},
      {"too many open files for a moment", plain, 2, EMFILE, Merged, std::strerror(EMFILE)},
      {"unreadable", plain, kEvery, EACCES, Untouched, std::strerror(EACCES)},
      {"read error", plain, kEvery, EIO, Untouched, std::strerror(EIO)},
      {"version 2", "zoltaric registry 2\n[\"K\"]\n\"Old\"=dword:5\n", 0, 0, SetAside, "of this version"},
      {"hand edited", edited, 0, 0, Merged, "has 3 line(s) that cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so none sees a file left by the one before. The file's path is asked
    // for only after this, since it depends on the folder.
    testsupport::TempFolder folder;
    const std::filesystem::path file = platform::Registry_FilePath(RegistryRoot::CurrentUser);
    WriteRoot(RegistryRoot::CurrentUser, c.text);
    if (c.failingReads == kEvery) {
      // A count of 0 makes every read fail. The other branch arms each failing read by its number:
      // with 2, reads 1 and 2 fail and the third gets through.
      platform::InjectFault(platform::FaultKind::FileReadWhole, 0, c.error);
    } else {
      for (uint32_t n = 1; n <= c.failingReads; ++n)
        platform::InjectFault(platform::FaultKind::FileReadWhole, n, c.error);
    }
    testing::internal::CaptureStderr();
    RegistryKey* key = nullptr;
    const platform::Result opened = platform::Registry_OpenKey(RegistryRoot::CurrentUser, "K", &key);
    // In these cases the open cannot see K, though the file's text has it, so the key has to be
    // created, and that is the write which must not lose the old text. The hand edited file opens
    // normally and skips this.
    if (c.failingReads != 0 || c.outcome == SetAside) {
      EXPECT_EQ(opened, platform::kRegistryNotFound);
      // Cleared so that the null check further down judges the create and not the open.
      key = nullptr;
      const platform::Result created = platform::Registry_CreateKey(RegistryRoot::CurrentUser, "K", &key);
      if (c.outcome == Untouched) {
        EXPECT_EQ(created, platform::kRegistryCannotWrite);
        EXPECT_EQ(platform::Registry_WriteFailure(),
                  file.string() + " (cannot be read: " + std::strerror(c.error) + ")");
      }
    }
    if (c.outcome != Untouched) {
      ASSERT_NE(key, nullptr);
      EXPECT_EQ(platform::Registry_SetDword(key, "New", 7), platform::kOk);
    }
    // Cleared before the checks, and before the next case reads its own file.
    platform::ClearFaults();
    platform::Registry_CloseKey(key);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file.string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    const auto aside = KeptAside(file);
    switch (c.outcome) {
      case SetAside:
        ASSERT_EQ(aside.size(), 1u) << said;
        EXPECT_EQ(ReadText(aside[0]), c.text);
        // The user is told the new name of the old file on stderr, and the debug log has it too.
        EXPECT_NE(said.find("it is kept as " + aside[0].string()), std::string::npos) << said;
        EXPECT_NE(folder.ReadFile("XDG_STATE_HOME/zoltaric/debug.log").find(aside[0].string()), std::string::npos);
        EXPECT_EQ(ReadText(file), "zoltaric registry 1\n[\"K\"]\n\"New\"=dword:00000007\n");
        break;
      case Untouched:
        EXPECT_TRUE(aside.empty());
        EXPECT_EQ(ReadText(file), c.text);
        break;
      case Merged:
        EXPECT_TRUE(aside.empty());
        if (c.text == edited) {
          // Old comes back in the eight-digit form and New goes right after it, ahead of the
          // unread lines. Those keep their places, and the Y line keeps its short number because
          // it was never taken for a value.
          EXPECT_EQ(ReadText(file),
                    "zoltaric registry 1\n# the player's own note\n[\"K\"]\n\"Old\"=dword:00000005\n"
                    "\"New\"=dword:00000007\nhand typed\n[broken\n\"Y\"=dword:1\n");
        } else {
          EXPECT_EQ(ReadText(file), "zoltaric registry 1\n[\"K\"]\n\"Old\"=dword:00000005\n\"New\"=dword:00000007\n");
        }
        break;
    }
  }
}

// A settings file linked into another folder (synced, kept with the user's
// other files) stays a link: the write replaces its target, in the target's
// folder. A link that points at no regular file is kept aside itself and
// what it points at is left alone.
TEST_F(RegistryTest, WritesGoThroughALinkToTheUsersFile) {
  const std::filesystem::path file = platform::Registry_FilePath(RegistryRoot::CurrentUser);
  // This folder lies next to the one with the settings file, which makes the relative link below
  // resolve: a link's target is looked up from the link's own folder, not from the working
  // directory.
  const std::filesystem::path kept = std::filesystem::path(file).parent_path().parent_path() / "kept" / "user.reg";
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::create_directories(kept.parent_path());
  std::ofstream(kept, std::ios::binary) << "zoltaric registry 1\n[\"K\"]\n\"Old\"=dword:5\n";
  std::filesystem::create_symlink("../kept/user.reg", file);
  RegistryKey* key = Create("K");
  EXPECT_EQ(platform::Registry_SetDword(key, "New", 7), platform::kOk);
  platform::Registry_CloseKey(key);
  // A rename onto the link's own path would have put a plain file here and left the user's file
  // with the old text.
  ASSERT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_EQ(std::filesystem::read_symlink(file), "../kept/user.reg");
  EXPECT_EQ(ReadText(kept), "zoltaric registry 1\n[\"K\"]\n\"Old\"=dword:00000005\n\"New\"=dword:00000007\n");
  EXPECT_TRUE(KeptAside(file).empty());

  // A link to a folder: the link goes aside, the folder keeps what it holds.
  std::filesystem::remove(file);
  const std::filesystem::path folder = kept.parent_path() / "folder";
  std::filesystem::create_directories(folder / "inside");
  std::filesystem::create_symlink(folder, file);
  testing::internal::CaptureStderr();
  key = Create("K");
  testing::internal::GetCapturedStderr();
  platform::Registry_CloseKey(key);
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
  // symlink_status does not follow a link, so this is true only if a real file now stands where
  // the link was.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
  const auto aside = KeptAside(file);
  ASSERT_EQ(aside.size(), 1u);
  // What was set aside is the link itself, still pointing at the folder.
  EXPECT_EQ(std::filesystem::read_symlink(aside[0]), folder);
}

// A settings link to nothing (into a folder that is not there, or to a file
// its folder lacks) is the user's: it is named as unusable once, kept as
// it is, and no write makes a settings file through it or in its place.
TEST_F(RegistryTest, ALinkToNothingIsKeptAndNothingIsWrittenThroughIt) {
  const std::filesystem::path file = platform::Registry_FilePath(RegistryRoot::CurrentUser);
  const std::filesystem::path there = file.parent_path().parent_path() / "there";
  std::filesystem::create_directories(there);
  // One target lacks its folder and the other lacks only the file. Opening the second for writing
  // would create it, so the test needs both.
  const std::filesystem::path targets[] = {file.parent_path().parent_path() / "gone" / "user.reg", there / "user.reg"};
  // One capture spans both rounds, so that naming the file again in the second would be seen.
  testing::internal::CaptureStderr();
  for (const std::filesystem::path& target : targets) {
    SCOPED_TRACE(target);
    // This removes the link of the round before, not what it points at.
    std::filesystem::remove_all(file.parent_path());
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(target, file);
    RegistryKey* key = nullptr;
    EXPECT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "K", &key), platform::kRegistryNotFound);
    EXPECT_EQ(platform::Registry_CreateKey(RegistryRoot::CurrentUser, "K", &key), platform::kRegistryCannotWrite);
    // Outside a held group the create fails at once, as above. Inside one, the create and the set
    // only change memory and succeed, and the failure comes out when EndChanges tries to write.
    platform::Registry_BeginChanges();
    EXPECT_EQ(platform::Registry_CreateKey(RegistryRoot::CurrentUser, "K", &key), platform::kOk);
    EXPECT_EQ(platform::Registry_SetDword(key, "V", 1), platform::kOk);
    platform::Registry_CloseKey(key);
    EXPECT_EQ(platform::Registry_EndChanges(), platform::kRegistryCannotWrite);
    EXPECT_EQ(platform::Registry_WriteFailure(), file.string() + " (a link to a file that is not there)");
    ASSERT_TRUE(std::filesystem::is_symlink(file));
    EXPECT_EQ(std::filesystem::read_symlink(file), target);
    EXPECT_TRUE(KeptAside(file).empty());
    // The link is the only entry, so the refused writes left no other file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string named = file.string() + " cannot be used (a link to a file that is not there)";
  EXPECT_NE(said.find(named), std::string::npos) << said;
  // The first and the last match are at the same place, so the message was given once.
  EXPECT_EQ(said.find(named), said.rfind(named)) << said;
  EXPECT_TRUE(std::filesystem::is_empty(there));
  EXPECT_FALSE(std::filesystem::exists(targets[0].parent_path()));
}

// Changes held for one replacement reach the file together or not at all.
TEST_F(RegistryTest, HeldChangesAreWrittenInOneReplacement) {
  RegistryKey* key = Create("K");
  ASSERT_EQ(platform::Registry_SetDword(key, "Before", 1), platform::kOk);
  const std::string before = ReadText(platform::Registry_FilePath(RegistryRoot::CurrentUser));
  // The failing round must come first: it leaves the file as it was, so `before` still holds for
  // the second round. After a successful round the comparison inside the loop would fail.
  for (const bool renameFails : {true, false}) {
    SCOPED_TRACE(renameFails ? "the rename fails" : "written");
    platform::Registry_BeginChanges();
    for (uint32_t n = 0; n < 50; ++n) {
      ASSERT_EQ(platform::Registry_SetDword(key, ("Value " + std::to_string(n)).c_str(), n), platform::kOk);
    }
    uint32_t seen = 0;
    EXPECT_EQ(platform::Registry_QueryDword(key, "Value 49", &seen), platform::kOk) << "held changes are seen";
    EXPECT_EQ(seen, 49u);
    // Nothing has reached the file yet, although the query above already sees the new values.
    EXPECT_EQ(ReadText(platform::Registry_FilePath(RegistryRoot::CurrentUser)), before);
    // One replacement: a second rename would not be reached by this fault.
    platform::InjectFault(platform::FaultKind::FileRename, renameFails ? 1 : 2, EIO);
    EXPECT_EQ(platform::Registry_EndChanges(), renameFails ? platform::kRegistryCannotWrite : platform::kOk);
    platform::ClearFaults();
    const platform::RegistryStore store =
        platform::Registry_Parse(ReadText(platform::Registry_FilePath(RegistryRoot::CurrentUser)));
    ASSERT_EQ(store.keys.size(), 1u);
    // After the failed rename only "Before" is in the file; after the good one it is there with
    // the 50 new values.
    EXPECT_EQ(store.keys[0].values.size(), renameFails ? 1u : 51u);
    if (renameFails) {
      EXPECT_NE(platform::Registry_WriteFailure().find("(rename: " + std::string(std::strerror(EIO)) + ")"),
                std::string::npos)
          << platform::Registry_WriteFailure();
    }
  }
  platform::Registry_CloseKey(key);
}

// Two processes writing the same file at once lose nothing of each other's.
TEST_F(RegistryTest, TwoWritersAtOnceLoseNoValue) {
  RegistryKey* key = Create("Shared");
  platform::Registry_CloseKey(key);
  // Runs in a child process and never returns. It leaves through _exit, which skips the exit
  // handlers and stream buffers copied from the test program, and the code tells which call
  // failed: 2 for opening the key, 3 for the set, 4 for the subkey.
  const auto writer = [](const char* name) {
    RegistryKey* mine = nullptr;
    if (platform::Registry_CreateKey(RegistryRoot::CurrentUser, "Shared", &mine) != platform::kOk) _exit(2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    uint32_t n = 0;
    // Three seconds, and at least one round of its subkeys on a slow disk.
    while (std::chrono::steady_clock::now() < end || n < 20) {
      ++n;
      if (platform::Registry_SetDword(mine, name, n) != platform::kOk) _exit(3);
      RegistryKey* own = nullptr;
      // The names go round from 0 to 19, so after 20 rounds each subkey has been made, and later
      // rounds open the same ones again.
      const std::string keyName = std::string(name) + " " + std::to_string(n % 20);
      if (platform::Registry_CreateSubKey(mine, keyName.c_str(), &own) != platform::kOk) _exit(4);
      platform::Registry_CloseKey(own);
    }
    platform::Registry_CloseKey(mine);
    _exit(0);
  };
  pid_t children[2];
  const char* names[2] = {"First", "Second"};
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    // Without the _exit in writer, a child would go on with this loop and fork children of its
    // own.
    if (children[i] == 0) writer(names[i]);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const platform::RegistryStore store =
      platform::Registry_Parse(ReadText(platform::Registry_FilePath(RegistryRoot::CurrentUser)));
  for (const char* name : names) {
    bool value = false;
    int subKeys = 0;
    for (const auto& k : store.keys) {
      if (k.path == "Shared")
        for (const auto& v : k.values) value |= v.name == name;
      // Adds 1 for each path that starts with this writer's name and a space. Exactly 20 means
      // that none was lost to the other process and none was written twice.
      subKeys += k.path.rfind(std::string("Shared\\") + name + " ", 0) == 0;
    }
    EXPECT_TRUE(value) << name;
    EXPECT_EQ(subKeys, 20) << name;
  }
  // No temporary file is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(platform::Registry_FilePath(RegistryRoot::CurrentUser)).parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// A FIFO or a link to a device in the place of the settings file ends the
// read at once with the file named; the settings start from the defaults.
TEST_F(RegistryTest, SpecialFilesAreRefusedAtOnceAndNamed) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
    testsupport::TempFolder folder;
    const std::filesystem::path file = platform::Registry_FilePath(RegistryRoot::CurrentUser);
    std::filesystem::create_directories(file.parent_path());
    // With no writer, a plain open of a FIFO for reading would wait forever, and /dev/zero never
    // comes to an end, so a read without a check of the file's kind would hang on either.
    if (fifo)
      ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    else
      std::filesystem::create_symlink("/dev/zero", file);
    testing::internal::CaptureStderr();
    RegistryKey* key = nullptr;
    EXPECT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "K", &key), platform::kRegistryNotFound);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file.string() + " cannot be used (not a regular file)"), std::string::npos) << said;
    // The next write keeps it aside and writes a settings file of its own.
    key = Create("K");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_EQ(KeptAside(file).size(), 1u);
    platform::Registry_CloseKey(key);
  }
}

TEST_F(RegistryTest, ALargeFileIsRefusedAndTheReplacementStepsFailCleanly) {
  // The line of 1,048,576 characters takes the whole text past one mebibyte.
  WriteRoot(RegistryRoot::CurrentUser, "zoltaric registry 1\n[\"K\"]\n" + std::string(1 << 20, '#') + "\n");
  testing::internal::CaptureStderr();
  RegistryKey* key = nullptr;
  EXPECT_EQ(platform::Registry_OpenKey(RegistryRoot::CurrentUser, "K", &key), platform::kRegistryNotFound);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("(too large)"), std::string::npos);
  // Removed so that the steps below start from a small file of their own.
  std::filesystem::remove(platform::Registry_FilePath(RegistryRoot::CurrentUser));
  key = Create("K");
  ASSERT_EQ(platform::Registry_SetDword(key, "V", 1), platform::kOk);
  // Each step of a replacement fails in turn: writing the new text, syncing it, and renaming it
  // into place.
  for (const platform::FaultKind kind :
       {platform::FaultKind::FileWrite, platform::FaultKind::FileSync, platform::FaultKind::FileRename}) {
    platform::InjectFault(kind, 1, EIO);
    EXPECT_EQ(platform::Registry_SetDword(key, "V", 2), platform::kRegistryCannotWrite);
    platform::ClearFaults();
    uint32_t value = 0;
    // The refused 2 must not be seen in memory either: the key still gives the 1 that was last
    // written.
    EXPECT_EQ(platform::Registry_QueryDword(key, "V", &value), platform::kOk);
    EXPECT_EQ(value, 1u);
  }
  platform::Registry_CloseKey(key);
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(platform::Registry_FilePath(RegistryRoot::CurrentUser)).parent_path())) {
    // A replacement that fails halfway also removes its temporary file.
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
