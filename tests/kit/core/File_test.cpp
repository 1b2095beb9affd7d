#include "kit/core/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Fault.h"
#include "platform/File.h"
#include "platform/Headless.h"
#include "support/TestSupport.h"

namespace {

using testsupport::TempFolder;

std::string Describe(Status s) {
  char text[400];
  Status_Describe(text, sizeof text, s);
  return text;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

class FileTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearFaults(); }
  TempFolder temp;
};

TEST_F(FileTest, UnknownModesGiveTheConstantStatusAndOpenNothing) {
  for (int32_t mode : {3, -1, 0x100}) {
    File* file = nullptr;
    Status s = File_Open(&file, (temp.Path() / "x").c_str(), mode);
    EXPECT_EQ(Status_Code(s), 0x1000u) << mode;
    EXPECT_EQ(file, nullptr);
    Status_Release(s);
  }
  EXPECT_FALSE(std::filesystem::exists(temp.Path() / "x"));
}

TEST_F(FileTest, FailedOpenNamesTheFolderAndFile) {
  // Reading and updating need an existing file.
  for (int32_t mode : {0, 2}) {
    File* file = nullptr;
    const std::string name = temp.Path().string() + "\\missing.dat";
    Status s = File_Open(&file, name.c_str(), mode);
    ASSERT_EQ(Status_Code(s), 0x1001u);
    const std::string expected = "'" + (temp.Path() / "missing.dat").string() + "'";
    const std::string text = Describe(s);
    EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
    Status_Release(s);
  }
}

TEST_F(FileTest, WindowsNamesFindFilesWhateverTheirCase) {
  WriteText(temp.Path() / "Overlay" / "3D1.OVL", "abc");
  File* file = nullptr;
  const std::string name = temp.Path().string() + "\\overlay\\3d1.ovl";
  ASSERT_STATUS(File_Open(&file, name.c_str(), 0), 0);
  char buffer[3];
  EXPECT_STATUS(File_Read(buffer, file, 3), 0);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  std::fclose(file);
}

TEST_F(FileTest, WriteThenUpdateInPlace) {
  const std::string name = (temp.Path() / "out.bin").string();
  File* file = nullptr;
  ASSERT_STATUS(File_Open(&file, name.c_str(), 1), 0);
  EXPECT_STATUS(File_Write(file, "hello", 5), 0);
  std::fclose(file);
  ASSERT_STATUS(File_Open(&file, name.c_str(), 2), 0);
  EXPECT_STATUS(File_Write(file, "J", 1), 0);
  std::fclose(file);
  EXPECT_EQ(temp.ReadFile("out.bin"), "Jello");
}

TEST_F(FileTest, ShortReadsAndFailedWritesCarryTheirTexts) {
  WriteText(temp.Path() / "short.bin", "abcd");
  File* file = nullptr;
  ASSERT_STATUS(File_Open(&file, (temp.Path() / "short.bin").c_str(), 0), 0);
  char buffer[8];
  Status s = File_Read(buffer, file, 8);
  EXPECT_EQ(Status_Code(s), 0x1002u);
  EXPECT_EQ(Describe(s), "Status:0x00001002 'unexpected end of file'");
  Status_Release(s);

  std::rewind(file);
  platform::InjectFault(platform::FaultKind::FileRead, 1, EIO);
  s = File_Read(buffer, file, 2);
  EXPECT_EQ(Describe(s), std::string("Status:0x00001002 '") + std::strerror(EIO) + "'");
  Status_Release(s);
  std::fclose(file);

  ASSERT_STATUS(File_Open(&file, (temp.Path() / "w.bin").c_str(), 1), 0);
  platform::InjectFault(platform::FaultKind::FileWrite, 1, ENOSPC);
  s = File_Write(file, "x", 1);
  EXPECT_EQ(Describe(s), std::string("Status:0x00001003 '") + std::strerror(ENOSPC) + "'");
  Status_Release(s);
  std::fclose(file);
}

// A medium whose every read takes a set time on the hand-driven clock, and
// which records the size of each read.
struct Medium {
  uint64_t millisecondsPerRead = 0;
  std::vector<size_t> reads;
};

std::vector<uint32_t> Callbacks;
Status CallbackResult = nullptr;
Status RecordCallback(File*, uint32_t bytes, int32_t one) {
  EXPECT_EQ(one, 1);
  Callbacks.push_back(bytes);
  return CallbackResult;
}

struct ProgressCase {
  const char* name;
  uint32_t startChunk;
  uint64_t millisecondsPerRead;
  uint32_t count;
  std::vector<size_t> reads;
  std::vector<uint32_t> callbacks;
  uint32_t endChunk;
};

// Test names carry the case's name, not its bytes.
void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

class FileProgressTest : public ::testing::TestWithParam<ProgressCase> {
 protected:
  void SetUp() override {
    platform::headless::SetManualClock(1000000);
    File_ResetProgressClock();
    FileProgressBytes = 0;
    Callbacks.clear();
    CallbackResult = nullptr;
    File_SetProgressCallback(RecordCallback);
    std::string bytes(200000, 0);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    WriteText(temp.Path() / "medium.bin", bytes);
    ASSERT_STATUS(File_Open(&file, (temp.Path() / "medium.bin").c_str(), 0), 0);
    platform::headless::SetFileReadHook([this](size_t count) {
      medium.reads.push_back(count);
      platform::headless::AdvanceClock(medium.millisecondsPerRead);
    });
  }
  void TearDown() override {
    platform::headless::SetFileReadHook(nullptr);
    std::fclose(file);
    File_SetProgressCallback(nullptr);
    FileReadChunk = 8000;
    platform::headless::ReleaseClock();
  }
  TempFolder temp;
  Medium medium;
  File* file = nullptr;
};

TEST_P(FileProgressTest, ChunksAdaptToTheCallbackPace) {
  const ProgressCase& c = GetParam();
  FileReadChunk = c.startChunk;
  medium.millisecondsPerRead = c.millisecondsPerRead;
  std::vector<uint8_t> buffer(c.count);
  ASSERT_STATUS(File_Read(buffer.data(), file, c.count), 0);
  EXPECT_EQ(medium.reads, c.reads);
  EXPECT_EQ(Callbacks, c.callbacks);
  EXPECT_EQ(FileReadChunk, c.endChunk);
  for (uint32_t i = 0; i < c.count; ++i) ASSERT_EQ(buffer[i], i % 251) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, FileProgressTest,
    ::testing::Values(
        // Each chunk read quickly grows the next by 1000; the last check grows it again.
        ProgressCase{"Fast", 8000, 0, 100000, {8000, 9000, 10000, 11000, 12000, 13000, 14000, 15000, 8000}, {}, 17000},
        // No longer than the chunk: one read, then the check of the small-read rule.
        ProgressCase{"OneChunk", 8000, 0, 8000, {8000}, {}, 9000},
        // A quarter chunk or less counts towards the next callback and changes nothing.
        ProgressCase{"Small", 8000, 0, 1000, {1000}, {}, 8000},
        // Every chunk takes 50 ms: a callback after each, and the chunk shrinks.
        ProgressCase{"Slow", 8000, 50, 30000, {8000, 7000, 6000, 5000, 4000}, {8000, 7000, 6000, 5000, 4000}, 3000},
        // The chunk never shrinks below 2000.
        ProgressCase{"SlowFloor", 2000, 50, 5000, {2000, 2000, 1000}, {2000, 2000, 1000}, 2000},
        // 38 ms after the last callback: no change. Time counts from the last
        // callback, so the next chunk brings a late callback (76 ms) and a
        // smaller chunk; the remainder, 38 ms after it, changes nothing.
        ProgressCase{"Steady", 8000, 38, 20000, {8000, 8000, 4000}, {16000}, 7000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileProgressTest, CallbackStatusStopsTheReadAtOnce) {
  const StaticStatus stop{0x4242};
  CallbackResult = &stop;
  medium.millisecondsPerRead = 50;
  std::vector<uint8_t> buffer(30000);
  Status s = File_Read(buffer.data(), file, 30000);
  EXPECT_EQ(s, &stop);
  EXPECT_EQ(medium.reads, std::vector<size_t>{8000});
}

}  // namespace

namespace {

class GamePathFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::create_directories(temp.Path() / "data");
    std::filesystem::current_path(temp.Path() / "data");
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    platform::ClearFaults();
  }
  std::string ReadAll(const char* gamePath, const char* name, StatusCode* code) {
    File* file = nullptr;
    Status s = File_OpenInGamePath(&file, gamePath, name, 0);
    *code = Status_Code(s);
    if (s) {
      char text[300];
      Status_Describe(text, sizeof text, s);
      Status_Release(s);
      return text;
    }
    char buffer[32] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    return std::string(buffer, n);
  }
  TempFolder temp;
  std::filesystem::path old_;
};

TEST_F(GamePathFileTest, ReadsLookInTheGamePathThenInTheDataDirectory) {
  const std::string game = (temp.Path() / "game").string() + "/";
  WriteText(temp.Path() / "data" / "both.dat", "data");
  WriteText(temp.Path() / "game" / "both.dat", "game");
  WriteText(temp.Path() / "data" / "only.dat", "only data");
  StatusCode code = 0;
  EXPECT_EQ(ReadAll(game.c_str(), "both.dat", &code), "game");
  EXPECT_EQ(ReadAll(game.c_str(), "ONLY.DAT", &code), "only data");
  const std::string missing = ReadAll(game.c_str(), "none.dat", &code);
  EXPECT_EQ(code, kFileOpenFailed);
  EXPECT_NE(missing.find("game/none.dat"), std::string::npos) << missing;
  EXPECT_NE(missing.find(" or "), std::string::npos) << missing;
}

TEST_F(GamePathFileTest, WritesGoToTheGamePathAndMakeItsFolder) {
  const std::string game = (temp.Path() / "new" / "game").string() + "/";
  File* file = nullptr;
  ASSERT_STATUS(File_OpenInGamePath(&file, game.c_str(), "save.dat", 1), 0);
  std::fputs("slot", file);
  std::fclose(file);
  EXPECT_EQ(temp.ReadFile("new/game/save.dat"), "slot");
  EXPECT_FALSE(std::filesystem::exists(temp.Path() / "data" / "save.dat"));
}

// The game names its data files without a folder: once the data folder is
// named they are found there, whatever the working folder.
TEST_F(GamePathFileTest, RelativeNamesLieInTheNamedDataFolder) {
  WriteText(temp.Path() / "data" / "Title.avi", "movie");
  std::filesystem::create_directories(temp.Path() / "elsewhere");
  std::filesystem::current_path(temp.Path() / "elsewhere");
  const std::string game = (temp.Path() / "game").string() + "/";
  StatusCode code = 0;
  ReadAll(game.c_str(), "Title.avi", &code);
  EXPECT_EQ(code, kFileOpenFailed) << "not before the folder is named";
  platform::SetDataFolder((temp.Path() / "data").string());
  EXPECT_EQ(ReadAll(game.c_str(), "title.avi", &code), "movie");
  EXPECT_EQ(platform::MapPath("TITLE.AVI"), (temp.Path() / "data" / "Title.avi").string());
  EXPECT_EQ(platform::MapPath("c:\\x.txt").find((temp.Path() / "data").string()), std::string::npos);
  platform::SetDataFolder("");
}

// Whatever stands in the place of a file, a read open ends at once with the
// file named and why; a file of the game path that is there but cannot be
// read is never taken for missing, so the data folder's file of that name is
// not served in its place.
TEST_F(GamePathFileTest, FilesThatCannotBeReadAreNamedWithTheReasonAndNotReplaced) {
  testsupport::HangGuard guard;
  const std::filesystem::path game = temp.Path() / "game";
  const std::filesystem::path file = game / "Zolt.sav";
  WriteText(temp.Path() / "data" / "Zolt.sav", "sample");
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string reason;
  };
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, "not a regular file"},
      {"folder", [&] { std::filesystem::create_directories(file); }, "not a regular file"},
      {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); }, "not a regular file"},
      {"link loop", [&] { std::filesystem::create_symlink(file, file); }, std::strerror(ELOOP)},
      {"over the cap", [&] { WriteText(file, std::string(101, 'x')); }, "larger than 100 bytes"},
      {"unreadable",
       [&] {
         WriteText(file, "user");
         platform::InjectFault(platform::FaultKind::FileOpen, 1, EACCES);
       },
       std::strerror(EACCES)},
      {"read error",
       [&] {
         WriteText(file, "user");
         platform::InjectFault(platform::FaultKind::FileOpen, 1, EIO);
       },
       std::strerror(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game);
    c.make();
    File* opened = nullptr;
    Status s = File_OpenInGamePath(&opened, (game.string() + "/").c_str(), "Zolt.sav", 0, 100);
    platform::ClearFaults();
    ASSERT_EQ(Status_Code(s), kFileOpenFailed);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(Describe(s), "Status:0x00001001 '" + file.string() + " (" + c.reason + ")'");
    Status_Release(s);
    // The kit's plain open says the same.
    if (std::string(c.name) != "unreadable" && std::string(c.name) != "read error") {
      s = File_Open(&opened, file.c_str(), 0, 100);
      EXPECT_EQ(Describe(s), "Status:0x00001001 '" + file.string() + " (" + c.reason + ")'");
      Status_Release(s);
    }
  }
  // Only a file that is not there is looked for in the data folder.
  std::filesystem::remove_all(game);
  StatusCode code = 0;
  EXPECT_EQ(ReadAll((game.string() + "/").c_str(), "Zolt.sav", &code), "sample");
}

// Every read open goes through the one opener: one that serves files from
// memory runs the same readers without a disk, with the readers' caps; none
// restores the disk.
TEST_F(GamePathFileTest, AnInstalledOpenerServesEveryReadOpen) {
  static const std::string held = "in memory";
  const platform::ReadOpener memory = [](const std::string& path, std::FILE** out, uint64_t* size, int* error) {
    if (path.find("held.dat") == std::string::npos) return platform::OpenDiskForReading(path, out, size, error);
    *out = fmemopen(const_cast<char*>(held.data()), held.size(), "rb");
    *size = held.size();
    return platform::WholeRead::Ok;
  };
  WriteText(temp.Path() / "data" / "disk.dat", "on disk");
  platform::SetReadOpener(memory);
  StatusCode code = 0;
  EXPECT_EQ(ReadAll(nullptr, "held.dat", &code), "in memory");
  EXPECT_EQ(ReadAll(nullptr, "disk.dat", &code), "on disk");
  File* file = nullptr;
  Status s = File_Open(&file, "held.dat", 0, 4);
  EXPECT_NE(Describe(s).find("held.dat (larger than 4 bytes)"), std::string::npos) << Describe(s);
  Status_Release(s);
  std::string text;
  int error = 0;
  EXPECT_EQ(platform::ReadWholeFile("held.dat", 100, &text, &error), platform::WholeRead::Ok);
  EXPECT_EQ(text, "in memory");
  platform::SetReadOpener(nullptr);
  ReadAll(nullptr, "held.dat", &code);
  EXPECT_EQ(code, kFileOpenFailed);
}

}  // namespace
