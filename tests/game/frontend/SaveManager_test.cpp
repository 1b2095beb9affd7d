#include "game/frontend/SaveManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DataBuilder.h"
#include "SaveFileWriter.h"
#include "game/base/Settings.h"
#include "game/objects/WeaponBank.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "platform/Fault.h"
#include "platform/File.h"
#include "platform/Registry.h"
#include "support/HandTable.h"
#include "support/SampleWorld.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using databuilder::SaveFile;
using databuilder::SaveState;

// The save file in the settings' game folder, written and read whole.
struct SaveFileAccess {
  static fs::path SavePath() { return fs::path(Settings_GetGamePath()) / "Zolt.sav"; }
  static void WriteSave(const std::vector<uint8_t>& bytes) {
    fs::create_directories(SavePath().parent_path());
    databuilder::WriteBytes(SavePath(), bytes);
  }
  static std::vector<uint8_t> ReadSave() {
    std::ifstream in(SavePath(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
};

class SaveManagerTest : public testsupport::TempFolderTest, protected SaveFileAccess {
 protected:
  void SetUp() override {
    Settings_ResetForTest();
    world.MakeCurrent();
    list.count = kResourceTypeCount;
    for (int i = 0; i < kResourceTypeCount; ++i) {
      types[i].GrowSlots(300);
      list.types[i] = &types[i];
    }
    ResourceType_SetRegistry(&list);
    types[static_cast<int>(ResourceTable::Text)].slots[224 + 22] = const_cast<char*>("Sunken Yard");
  }
  void TearDown() override {
    platform::ClearFaults();
    ResourceType_SetRegistry(nullptr);
    World::ClearCurrent();
    Settings_ResetForTest();
  }

  // A manager with its list read.
  std::unique_ptr<SaveManager> Manager() {
    auto manager = std::make_unique<SaveManager>();
    EXPECT_EQ(manager->GetMediaState(false), kSaveMediaReady);
    return manager;
  }
  static std::vector<std::vector<uint8_t>> Slots(std::initializer_list<const char*> names) {
    std::vector<std::vector<uint8_t>> states;
    uint32_t n = 0;
    for (const char* name : names) states.push_back(SaveState(name, 22, 100 * ++n));
    return states;
  }

  World world;
  testsupport::HandTable types[kResourceTypeCount];
  ResourceTypeList list{};
};

TEST(SaveCrcTest, TheRegisterStartsAtZeroWithoutInversion) {
  const uint8_t zeros[124] = {};
  EXPECT_EQ(Save_Crc(zeros, sizeof zeros), 0u);
  EXPECT_EQ(Save_Crc(reinterpret_cast<const uint8_t*>("abc"), 3), 0xCA6598D0u);
  EXPECT_EQ(Save_Crc(reinterpret_cast<const uint8_t*>("\x01"), 1), 0x77073096u);
  // Against the builder's own table-driven form on a longer run.
  uint8_t bytes[124];
  for (int i = 0; i < 124; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 5);
  EXPECT_EQ(Save_Crc(bytes, sizeof bytes), databuilder::SaveCrc(bytes, sizeof bytes));
}

TEST(SaveCopyNameTest, DigitsCountUpAndLettersGetAOne) {
  const struct {
    const char* name;
    const char* copy;
  } cases[] = {
      {"RACER", "RACER1"},
      {"RACER1", "RACER2"},
      {"RACER8", "RACER9"},
      {"RACER9", "RACER91"},
      {"ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQ1"},
      {"ABCDEFGHIJKLMNOPQ5", "ABCDEFGHIJKLMNOPQ6"},
      {"ABCDEFGHIJKLMNOPQRSTUVW3", "ABCDEFGHIJKLMNOPQ4"},
      {"", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Save_CopyName(c.name), c.copy) << c.name;
}

TEST_F(SaveManagerTest, AFirstSaveWritesOneSlotEqualToTheHandMadeFile) {
  auto manager = Manager();
  EXPECT_EQ(manager->SlotCount(), 0);
  world.level.requestedLevel = 22;
  world.level.playTime = 4000;
  world.level.levelFlags[3] = 1;
  world.level.entryPoint = 0x0102;
  manager->SetPlayerName("RACER");
  EXPECT_EQ(manager->SelectedSlot(), 0);
  manager->CaptureState();
  manager->SaveSelectedSlot();
  const auto bytes = ReadSave();
  ASSERT_EQ(bytes.size(), 2304u);
  std::vector<uint8_t> rest(902, 0);
  rest[800 + 12] = 1;  // the flag word of level 3
  rest[900] = 0x02;    // the entry point
  rest[901] = 0x01;
  EXPECT_EQ(bytes, SaveFile({SaveState("RACER", 22, 4000, rest)}));
  EXPECT_EQ(manager->SlotCount(), 1);
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(SavePath().parent_path()))
    files += entry.path().filename() != "Zolt.sav" ? 0 : 1;
  EXPECT_EQ(files, 1);
  for (const auto& entry : fs::directory_iterator(SavePath().parent_path())) {
    EXPECT_EQ(entry.path().filename().string().find("Zolt.sav.new"), std::string::npos);
  }
}

TEST_F(SaveManagerTest, CaptureStartsFromZeroAndRestoreReadsTheLevelBack) {
  WriteSave(SaveFile({SaveState("LONGNAMEOFTHEOLDERSAVEGAME", 7, 9)}));
  auto manager = Manager();
  manager->ScanSlots(0, false);
  manager->SetPlayerName("AB");
  world.level.requestedLevel = 5;
  world.level.playTime = 77;
  manager->CaptureState();
  const uint8_t* buffer = manager->Buffer();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer)), "AB");
  for (uint32_t i = 3 + 910; i < kGameStateSize; ++i) ASSERT_EQ(buffer[i], 0) << i;

  world.level.requestedLevel = 1;
  world.level.playTime = 0;
  manager->RestoreState();
  EXPECT_EQ(world.level.requestedLevel, 5u);
  EXPECT_EQ(world.level.playTime, 77u);
  char name[32] = {}, initials[6] = {};
  Settings_LoadPlayerName(name, sizeof name, initials, sizeof initials);
  EXPECT_STREQ(name, "AB");
}

// A damaged slot shows as damaged and every whole slot around it survives
// the next save: damaged files at each slot boundary and inside one. The
// rows read R (readable) or D (damaged); a file whose bytes the rewrite
// cannot all keep goes aside whole first.
TEST_F(SaveManagerTest, EveryWholeSlotSurvivesADamagedOne) {
  const auto good = Slots({"ONE", "TWO", "THREE"});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string rows;
    bool keptAside;
  };
  auto bothBad = SaveFile(good);
  databuilder::DamageSaveBlock(bothBad, 1, 4, 0);
  databuilder::DamageSaveBlock(bothBad, 1, 4, 1);
  auto firstBad = SaveFile(good);
  databuilder::DamageSaveBlock(firstBad, 2, 8, 0);
  auto secondBad = SaveFile(good);
  databuilder::DamageSaveBlock(secondBad, 0, 0, 1);
  const auto cutAt = [&](size_t size) {
    auto cut = SaveFile(good);
    cut.resize(size);
    return cut;
  };
  auto noTerminator = SaveFile({good[0], std::vector<uint8_t>(kGameStateSize, 'X'), good[2]});
  const Case cases[] = {
      {"whole", SaveFile(good), "RRR", false},
      {"both copies bad in slot 1", bothBad, "RDR", false},
      {"first copy bad", firstBad, "RRR", false},
      {"second copy bad", secondBad, "RRR", false},
      {"empty name", SaveFile({good[0], SaveState("", 22, 1), good[2]}), "R", false},
      {"cut at the end of slot 1", cutAt(2 * 2304), "RR", false},
      {"cut by one byte", cutAt(3 * 2304 - 1), "RRR", false},
      {"cut inside slot 2", cutAt(2 * 2304 + 1000), "RRD", true},
      {"cut inside the first slot", cutAt(700), "D", true},
      {"a name without its end", noTerminator, "RDR", false},
      {"larger than any list of slots", std::vector<uint8_t>(65 * 2304, 'X'), std::string(14, 'D'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(SavePath().parent_path());
    WriteSave(c.file);
    SaveManager manager;
    ASSERT_EQ(manager.RefreshSlotList(true), static_cast<int32_t>(c.rows.size()));
    std::string rows;
    for (int32_t s = 0; s < manager.SlotCount(); ++s) {
      const int32_t state = manager.GetSlotState(s);
      rows += state == kSlotReadable ? 'R' : state == kSlotUnreadable ? 'D' : '?';
      if (state == kSlotReadable) {
        EXPECT_STREQ(manager.Slot(s).text, s == 0 ? "ONE" : s == 1 ? "TWO" : "THREE");
      }
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(manager.GetSlotState(manager.SlotCount()), kSlotNone);

    // A new game saved after them: every slot is still there as it was.
    testing::internal::CaptureStderr();
    manager.SetPlayerName("NEW");
    manager.CaptureState();
    manager.SaveSelectedSlot();
    const std::string said = testing::internal::GetCapturedStderr();
    const bool unusable = c.rows.find('R') == std::string::npos;
    const std::string after = unusable ? "R" : c.rows + "R";
    ASSERT_EQ(manager.RefreshSlotList(true), static_cast<int32_t>(after.size()));
    std::string rowsAfter;
    for (int32_t s = 0; s < manager.SlotCount(); ++s) rowsAfter += manager.GetSlotState(s) == kSlotReadable ? 'R' : 'D';
    EXPECT_EQ(rowsAfter, after);
    EXPECT_STREQ(manager.Slot(manager.SlotCount() - 1).text, "NEW");
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(SavePath().parent_path())) {
      if (entry.path().filename().string().rfind("Zolt.sav.bad-", 0) == 0) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), c.keptAside ? 1u : 0u);
    if (c.keptAside) {
      std::ifstream in(aside[0], std::ios::binary);
      EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), c.file);
      EXPECT_NE(said.find(SavePath().string()), std::string::npos) << said;
      EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
    }
  }
}

TEST_F(SaveManagerTest, ADamagedCopyIsMendedByTheNextRewrite) {
  auto file = SaveFile(Slots({"ONE", "TWO"}));
  const auto whole = file;
  databuilder::DamageSaveBlock(file, 0, 3, 0);
  WriteSave(file);
  auto manager = Manager();
  ASSERT_EQ(manager->SlotCount(), 2);
  manager->ScanSlots(1, false);
  EXPECT_EQ(manager->SelectedSlot(), 1);
  manager->SaveSelectedSlot();  // the buffer holds slot 1: written back as it was
  EXPECT_EQ(ReadSave(), whole);
}

TEST_F(SaveManagerTest, ADamagedSlotGoesBackAsStoredAndCannotBeCopied) {
  auto file = SaveFile(Slots({"ONE", "TWO", "THREE", "FOUR"}));
  databuilder::DamageSaveBlock(file, 1, 2, 0);
  databuilder::DamageSaveBlock(file, 1, 2, 1);
  const std::vector<uint8_t> behind(file.begin() + 2304, file.end());
  WriteSave(file);
  auto manager = Manager();
  ASSERT_EQ(manager->SlotCount(), 4);
  EXPECT_STATUS(Catch_Try([&] { manager->CopySlot(1); }), kSaveBadBlock);
  EXPECT_EQ(ReadSave(), file);
  manager->DeleteSlot(0);
  EXPECT_EQ(ReadSave(), behind);
  EXPECT_EQ(manager->SlotCount(), 3);
  EXPECT_EQ(manager->GetSlotState(0), kSlotUnreadable);
  manager->DeleteSlot(0);  // the player may delete a damaged slot
  EXPECT_EQ(ReadSave(), std::vector<uint8_t>(behind.begin() + 2304, behind.end()));
}

// With no slot left that can be read, a delete still drops the one chosen
// and keeps the rest as stored; the file goes aside whole first.
TEST_F(SaveManagerTest, InAFileOfDamagedSlotsOnlyADeleteDropsTheOneChosen) {
  auto file = SaveFile(Slots({"ONE", "TWO", "THREE"}));
  for (int slot = 0; slot < 3; ++slot) {
    databuilder::DamageSaveBlock(file, slot, 0, 0);
    databuilder::DamageSaveBlock(file, slot, 0, 1);
  }
  WriteSave(file);
  auto manager = Manager();
  ASSERT_EQ(manager->SlotCount(), 3);
  testing::internal::CaptureStderr();
  manager->DeleteSlot(1);
  const std::string said = testing::internal::GetCapturedStderr();
  std::vector<uint8_t> rest(file.begin(), file.begin() + 2304);
  rest.insert(rest.end(), file.begin() + 2 * 2304, file.end());
  EXPECT_EQ(ReadSave(), rest);
  ASSERT_EQ(manager->RefreshSlotList(true), 2);
  EXPECT_EQ(manager->GetSlotState(0), kSlotUnreadable);
  EXPECT_EQ(manager->GetSlotState(1), kSlotUnreadable);
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(SavePath().parent_path())) {
    if (entry.path().filename().string().rfind("Zolt.sav.bad-", 0) == 0) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  std::ifstream in(aside[0], std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), file);
  EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
}

TEST_F(SaveManagerTest, CopyDeleteAndAppendRewriteTheWholeFile) {
  const auto states = Slots({"RACER", "RACER9", "ZED"});
  WriteSave(SaveFile(states));
  auto manager = Manager();
  manager->CopySlot(1);
  auto copy = states[1];
  copy[6] = '1';  // RACER91 and its zero over the old zero and the level word's first byte
  copy[7] = 0;
  std::memmove(copy.data() + 8, states[1].data() + 7, kGameStateSize - 8);
  EXPECT_EQ(ReadSave(), SaveFile({states[0], states[1], states[2], copy}));
  EXPECT_EQ(manager->SlotCount(), 4);
  EXPECT_STREQ(manager->Slot(3).text, "RACER91");
  EXPECT_EQ(manager->Slot(3).level, 22u);

  manager->DeleteSlot(0);
  EXPECT_EQ(ReadSave(), SaveFile({states[1], states[2], copy}));
  // Copy and delete of a slot not in the list change nothing.
  manager->CopySlot(3);
  manager->DeleteSlot(7);
  EXPECT_EQ(ReadSave(), SaveFile({states[1], states[2], copy}));

  manager->DeleteSlot(0);
  manager->DeleteSlot(0);
  manager->DeleteSlot(0);
  EXPECT_EQ(fs::file_size(SavePath()), 0u);
  EXPECT_EQ(manager->SlotCount(), 0);
}

TEST_F(SaveManagerTest, FourteenSlotsRefuseAFifteenth) {
  std::vector<std::vector<uint8_t>> states;
  for (int i = 0; i < 14; ++i) states.push_back(SaveState("P" + std::to_string(i), 22, 60));
  WriteSave(SaveFile(states));
  auto manager = Manager();
  ASSERT_EQ(manager->SlotCount(), 14);
  manager->SetPlayerName("NEW");
  EXPECT_EQ(manager->SelectedSlot(), 14);
  manager->CaptureState();
  EXPECT_STATUS(Catch_Try([&] { manager->SaveSelectedSlot(); }), kFileWriteFailed);
  EXPECT_EQ(manager->writeFlag, 0);
  EXPECT_STATUS(Catch_Try([&] { manager->CopySlot(0); }), kFileWriteFailed);
  EXPECT_EQ(ReadSave(), SaveFile(states));
}

TEST_F(SaveManagerTest, AFailedReplacementLeavesTheOldFileByteForByte) {
  const auto before = SaveFile(Slots({"ONE", "TWO"}));
  for (platform::FaultKind kind :
       {platform::FaultKind::FileWrite, platform::FaultKind::FileSync, platform::FaultKind::FileRename}) {
    WriteSave(before);
    auto manager = Manager();
    manager->SetPlayerName("THREE");
    manager->CaptureState();
    platform::InjectFault(kind, 1, 28);
    EXPECT_STATUS(Catch_Try([&] { manager->SaveSelectedSlot(); }), kFileWriteFailed);
    platform::ClearFaults();
    EXPECT_EQ(manager->writeFlag, 1);
    EXPECT_EQ(ReadSave(), before);
    for (const auto& entry : fs::directory_iterator(SavePath().parent_path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
  // A game path where no file can be made: the write flag goes.
  WriteSave(before);
  auto manager = Manager();
  fs::remove_all(SavePath().parent_path());
  databuilder::WriteBytes(SavePath().parent_path(), {});  // a file where the folder was
  manager->SetPlayerName("THREE");
  EXPECT_STATUS(Catch_Try([&] { manager->SaveSelectedSlot(); }), kFileOpenFailed);
  EXPECT_EQ(manager->writeFlag, 0);
  fs::remove(SavePath().parent_path());
}

TEST_F(SaveManagerTest, FourFailedOpensReadAsAnEmptyListAndAFileThereIsNotOverwritten) {
  WriteSave(SaveFile(Slots({"ONE"})));
  SaveManager manager;
  // A file of the game path that cannot be opened is not looked for in the
  // data folder: each try is one open.
  for (uint32_t n = 1; n <= 4; ++n) platform::InjectFault(platform::FaultKind::FileOpen, n, 13);
  EXPECT_EQ(manager.RefreshSlotList(true), 0);
  platform::ClearFaults();
  for (uint32_t n = 1; n <= 3; ++n) platform::InjectFault(platform::FaultKind::FileOpen, n, 13);
  EXPECT_EQ(manager.RefreshSlotList(true), 1);  // the fourth try opens
  platform::ClearFaults();

  // A file that is there but cannot be read now is not replaced by a new list.
  platform::InjectFault(platform::FaultKind::FileOpen, 1, 13);
  platform::InjectFault(platform::FaultKind::FileOpen, 2, 13);
  EXPECT_STATUS(Catch_Try([&] { manager.SaveSelectedSlot(); }), kFileOpenFailed);
  EXPECT_EQ(ReadSave(), SaveFile(Slots({"ONE"})));
}

// A save file that is there but cannot be read is never taken for missing:
// the data folder's sample saves are not listed in its place, and no save,
// copy or delete writes over it; the refusal names the file and why.
TEST_F(SaveManagerTest, AFileThereButUnreadableIsNeverReplacedByTheSamples) {
  testsupport::HangGuard guard;
  const fs::path data = temp.Path() / "data";
  fs::create_directories(data);
  databuilder::WriteBytes(data / "Zolt.sav", SaveFile(Slots({"RACER", "OPAL"})));
  platform::SetDataFolder(data.string());
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
    fs::file_type type;  // what stays in the file's place
  };
  const fs::path file = SavePath();
  const fs::path elsewhere = temp.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  const Case cases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, "not a regular file", fs::file_type::fifo},
      {"folder", [&] { fs::create_directories(file / "x"); }, "not a regular file", fs::file_type::directory},
      {"link loop", [&] { fs::create_symlink(file, file); }, std::strerror(ELOOP), fs::file_type::symlink},
      // Links to nothing: into a folder that is not there (not mounted, say)
      // and into one that is; neither is followed to make the file.
      {"link into a missing folder", [&] { fs::create_symlink(temp.Path() / "gone" / "Zolt.sav", file); },
       "a link to a file that is not there", fs::file_type::symlink},
      {"link to a missing file", [&] { fs::create_symlink(elsewhere / "Zolt.sav", file); },
       "a link to a file that is not there", fs::file_type::symlink},
      {"unreadable",
       [&] {
         WriteSave(SaveFile(Slots({"USERONE", "USERTWO"})));
         platform::InjectFault(platform::FaultKind::FileOpen, 0, EACCES);
       },
       std::strerror(EACCES), fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    c.make();
    SaveManager manager;
    EXPECT_EQ(manager.RefreshSlotList(true), 0);
    manager.SetPlayerName("NEW");
    manager.CaptureState();
    Status s = Catch_Try([&] { manager.SaveSelectedSlot(); });
    ASSERT_EQ(Status_Code(s), kFileOpenFailed);
    char text[400];
    Status_Describe(text, sizeof text, s);
    Status_Release(s);
    EXPECT_NE(std::string(text).find(file.string() + " (" + c.reason + ")"), std::string::npos) << text;
    EXPECT_STATUS(Catch_Try([&] { manager.DeleteSlot(0); }), kFileOpenFailed);
    platform::ClearFaults();
    EXPECT_EQ(fs::symlink_status(file).type(), c.type);
    if (c.type == fs::file_type::regular) {
      EXPECT_EQ(ReadSave(), SaveFile(Slots({"USERONE", "USERTWO"})));
    }
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(temp.Path() / "gone"));
  platform::SetDataFolder("");
}

// A save file linked into another folder stays a link; its target is
// replaced in its own folder.
TEST_F(SaveManagerTest, ASaveGoesThroughALinkToTheUsersFile) {
  const fs::path kept = temp.Path() / "kept" / "saves.bin";
  fs::create_directories(kept.parent_path());
  databuilder::WriteBytes(kept, SaveFile(Slots({"ONE"})));
  fs::create_directories(SavePath().parent_path());
  fs::create_symlink(kept, SavePath());
  auto manager = Manager();
  manager->SetPlayerName("TWO");
  manager->CaptureState();
  manager->SaveSelectedSlot();
  ASSERT_TRUE(fs::is_symlink(SavePath()));
  EXPECT_EQ(manager->SlotCount(), 2);
  std::ifstream in(kept, std::ios::binary);
  const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes.size(), 2u * 2304);
  EXPECT_EQ(bytes, ReadSave());
}

TEST_F(SaveManagerTest, RowsShowNameLevelAndTimeAndLevelOneIsLocked) {
  WriteSave(SaveFile({SaveState("RACER", 22, 3599), SaveState("OPAL", 1, 360000), SaveState("X", 90000, 61)}));
  auto manager = Manager();
  char text[80];
  EXPECT_EQ(manager->FormatSlotText(text, sizeof text, 0), kSlotReadable);
  EXPECT_STREQ(text, "1. RACER - Sunken Yard 00:59");
  manager->FormatSlotText(text, sizeof text, 1);
  EXPECT_STREQ(text, "2. OPAL -  100:00");
  manager->FormatSlotText(text, sizeof text, 2);
  EXPECT_STREQ(text, "3. X -  00:01");
  char small[8];
  manager->FormatSlotText(small, sizeof small, 0);
  EXPECT_STREQ(small, "1. RACE");
  EXPECT_EQ(manager->FormatSlotText(text, sizeof text, 3), kSlotNone);
  EXPECT_FALSE(manager->IsSlotLocked(0));
  EXPECT_TRUE(manager->IsSlotLocked(1));
  EXPECT_FALSE(manager->IsSlotLocked(-1));
}

TEST_F(SaveManagerTest, LoadingASlotSelectsItAndAFailedLoadRaises) {
  auto file = SaveFile(Slots({"ONE", "TWO", "THREE"}));
  databuilder::DamageSaveBlock(file, 2, 0, 0);
  databuilder::DamageSaveBlock(file, 2, 0, 1);
  WriteSave(file);
  auto manager = Manager();
  manager->ScanSlots(1, false);
  EXPECT_EQ(manager->SelectedSlot(), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(manager->Buffer()), "TWO");
  EXPECT_STATUS(Catch_Try([&] { manager->ScanSlots(2, false); }), kSaveBadBlock);
  EXPECT_EQ(manager->SelectedSlot(), 2);
  EXPECT_EQ(manager->SlotCount(), 3);
  EXPECT_STATUS(Catch_Try([&] { manager->ScanSlots(3, false); }), kSaveEndOfList);
}

}  // namespace

// The player's block and its said-once items follow the level's in a save.
class SavedPlayerTest : public SaveManagerTest {
 protected:
  void SetUp() override {
    SaveManagerTest::SetUp();
    player = new PlayerController(&world.objects);
  }
  void TearDown() override {
    delete player;
    SaveManagerTest::TearDown();
  }
  PlayerController* player = nullptr;
};

TEST_F(SavedPlayerTest, LoadingRacerGivesItsItemsAndHints) {
  databuilder::SavePlayer racer;
  racer.items = {1, 4, 50, 152};
  racer.seenHints = {0, 1, 4, 46};
  WriteSave(SaveFile({SaveState("RACER", 22, 5025, {}, databuilder::SavePlayerBlock(racer))}));
  auto manager = Manager();
  manager->ScanSlots(0, false);
  manager->RestoreState();
  EXPECT_STREQ(manager->Name(), "RACER");
  EXPECT_EQ(world.level.requestedLevel, 22u);
  for (uint32_t id = 1; id < 192; ++id) {
    const bool held = id == 1 || id == 4 || id == 50 || id == 152;
    EXPECT_EQ(player->HasItem(id), held) << id;
  }
  for (int32_t hint = 0; hint < 96; ++hint)
    EXPECT_EQ(player->HasSeenHint(hint), hint == 0 || hint == 1 || hint == 4 || hint == 46) << hint;
  EXPECT_TRUE(player->SaidOnce().Contains(152));
  EXPECT_EQ(player->rememberedForm, 1u);
  EXPECT_EQ(player->rememberedSecondary, 8u);
  EXPECT_EQ(player->ammunition[0], -1);
  EXPECT_EQ(player->ammunition[4], 0);
}

TEST_F(SavedPlayerTest, SaveLoadSaveGivesTheSameBytes) {
  // Every field of the block set to something of its own.
  player->SetItemBit(3);
  player->SetItemBit(191);
  player->counter1 = -7;
  player->deaths = 2;
  player->resultWord = 0xBEEF;
  player->counters[0] = 11, player->counters[1] = 12, player->counters[2] = 30;
  player->charge = 3;
  player->rememberedForm = 4, player->rememberedPrimary = 2, player->rememberedSecondary = 12;
  for (int i = 0; i < 16; ++i) player->ammunition[i] = i * 3 - 1;
  for (int i = 0; i < 8; ++i) player->options[i] = static_cast<int8_t>(i * 10 - 20);
  player->carried[0] = 2, player->carried[2] = 40;
  player->ShowHintOnce(95, true);
  player->SaidOnce().Add(160);
  auto manager = Manager();
  manager->SetPlayerName("Saver");
  world.level.requestedLevel = 9;
  manager->CaptureState();
  const std::vector<uint8_t> first(manager->Buffer(), manager->Buffer() + kGameStateSize);
  // The player's block sits after the name and the level's block.
  const uint8_t* block = first.data() + 6 + 910;
  EXPECT_EQ(block[0] & 8, 8);  // item 3
  EXPECT_EQ(block[23], 0x80);  // item 191
  EXPECT_EQ(block[30] | block[31] << 8, 0xBEEF);
  EXPECT_EQ(block[138 + 11], 0x80);  // hint 95

  delete player;
  player = new PlayerController(&world.objects);
  manager->RestoreState();
  EXPECT_EQ(player->counters[2], 30);
  EXPECT_EQ(player->options[0], -20);
  EXPECT_TRUE(player->SaidOnce().Contains(160));
  manager->CaptureState();
  EXPECT_EQ(std::vector<uint8_t>(manager->Buffer(), manager->Buffer() + kGameStateSize), first);
}

TEST_F(SavedPlayerTest, TheBlockNeedsItsRoom) {
  std::vector<uint8_t> buffer(400, 0xAA);
  // Room 150 is not enough to save: nothing written, the offset says 150.
  uint32_t offset = 17;
  EXPECT_FALSE(player->WriteState(buffer.data(), offset, 150));
  EXPECT_EQ(offset, 150u);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xAA; }));
  // 151 holds the block but not the said-once set behind it.
  offset = 0;
  EXPECT_TRUE(player->WriteState(buffer.data(), offset, 151));
  EXPECT_EQ(buffer[48], 1);  // the remembered form
  EXPECT_TRUE(std::all_of(buffer.begin() + 150, buffer.end(), [](uint8_t b) { return b == 0xAA; }));
  // Reading from fewer than 150 bytes changes nothing.
  std::vector<uint8_t> ones(400, 0xFF);
  offset = 3;
  EXPECT_FALSE(player->ReadState(ones.data(), offset, 149));
  EXPECT_EQ(offset, 3u);
  EXPECT_FALSE(player->HasItem(5));
  EXPECT_EQ(player->counter1, 0);
}

TEST_F(SavedPlayerTest, AThirtyOneCharacterNameKeepsTheSaidOnceSet) {
  player->SaidOnce().Add(170);
  auto manager = Manager();
  const std::string name(31, 'N');
  manager->SetPlayerName(name.c_str());
  manager->CaptureState();
  const uint8_t* set = manager->Buffer() + 32 + 910 + 150;
  EXPECT_EQ(set[170 / 8], 1 << (170 % 8));
  delete player;
  player = new PlayerController(&world.objects);
  player->SaidOnce().Clear();
  manager->RestoreState();
  EXPECT_TRUE(player->SaidOnce().Contains(170));
}

namespace {

// Saved games on the sample set: its preload says which levels the data
// holds.
class SampleSaveTest : public testsupport::SampleWorldTest, protected SaveFileAccess {
 protected:
  void SetUp() override {
    SampleWorldTest::SetUp();
    Settings_ResetForTest();
  }
  void TearDown() override {
    Settings_ResetForTest();
    SampleWorldTest::TearDown();
  }
};

// A saved game whose CRCs hold, made as the game writes one, but whose
// player's block holds what the game never writes: counters and remembered
// weapons outside their ranges, and counter 1, the charge and two weapons'
// rounds at the ends of an i32. Restored into level 22 as a load from the
// slot list restores it, then played.
TEST_F(SampleSaveTest, ACraftedPlayersBlockLoadsInRangeAndTheSumsItFeedsHold) {
  std::vector<uint8_t> block = databuilder::SavePlayerBlock({{1, 4, 14, 50, 152, 160, 168}, {}});
  const auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) block[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(24, INT32_MAX);    // counter 1
  put(32, 0x80000000u);  // counters 2, 3, 4
  put(36, INT32_MAX);
  put(40, 31);
  put(44, INT32_MAX);    // the charge
  put(52, 0x7FFFFFFFu);  // the remembered primary and secondary weapons
  put(56, 0x80000000u);
  put(60 + 4 * 4, INT32_MAX);     // weapon 4's rounds
  put(60 + 4 * 10, 0x80000000u);  // weapon 10's
  WriteSave(SaveFile({SaveState("CRAFTED", 22, 60, {}, block)}));

  PlayerController* player = new PlayerController(&world->objects);
  ASSERT_STATUS(Catch_Try([&] { world->level.StartLevel(); }), 0);
  SaveManager manager;
  ASSERT_STATUS(Catch_Try([&] {
                  manager.ScanSlots(0, false);
                  manager.RestoreState();
                }),
                0);
  EXPECT_EQ(player->counters[0], 0);
  EXPECT_EQ(player->counters[1], kPlayerCounterMax);
  EXPECT_EQ(player->counters[2], kPlayerCounterMax);
  EXPECT_EQ(player->rememberedPrimary, 0u);
  EXPECT_EQ(player->rememberedSecondary, 8u);
  EXPECT_EQ(player->counter1, INT32_MAX);
  EXPECT_EQ(player->charge, INT32_MAX);

  // The spawn selects the remembered weapons and the level runs.
  ASSERT_STATUS(Catch_Try([&] {
                  player->Spawn(true);
                  for (int frame = 0; frame < 10; ++frame) world->Tick(20000, 20000);
                }),
                0);
  DynamicObject* current = player->GetCurrentObject();
  PlayerVehicle* vehicle = current ? current->AsPlayerVehicle() : nullptr;
  ASSERT_NE(vehicle, nullptr);
  WeaponBank* bank = vehicle->GetWeaponBank();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->currentPrimary, 0);
  EXPECT_EQ(bank->currentExtra, 8);
  // Weapon 4 is held to its 8 rounds; weapon 10's stand as stored.
  EXPECT_EQ(player->GetLoadoutEntry(4), 8);

  // What is given on top of them stays at the ends.
  player->GiveItem(3, 32767);
  EXPECT_EQ(player->charge, INT32_MAX);
  player->GiveItem(7, 0);
  EXPECT_EQ(player->counter1, INT32_MAX);
  player->GiveItem(169, -32768);
  EXPECT_EQ(player->ammunition[9], -32768);
  player->GiveItem(26, -32768);
  EXPECT_EQ(player->ammunition[10], INT32_MIN);
  EXPECT_TRUE(player->TrySpend(INT32_MIN, 0, 0, 0));
  EXPECT_EQ(player->counter1, INT32_MAX);
}

}  // namespace

namespace {

// A slot that names a level the data does not hold (past the arenas, or
// one whose overlay the preload lacks) is shown as damaged and said once,
// naming the slot and the level; it is not loaded, copied or saved over,
// and stays byte for byte through the saves of the others.
TEST_F(SampleSaveTest, ASlotOfALevelTheDataLacksIsDamagedKeptAndTheOthersPlay) {
  std::vector<uint32_t> missing = {87, UINT32_MAX};
  for (uint32_t level = 0; level <= uint32_t(kLastArenaLevel); ++level)
    if (!Level_IsInData(level)) {
      missing.push_back(level);
      break;
    }
  ASSERT_TRUE(Level_IsInData(22));
  for (const uint32_t level : missing) {
    SCOPED_TRACE(level);
    const std::vector<uint8_t> file =
        SaveFile({SaveState("ONE", 22, 60), SaveState("LOST", level, 120), SaveState("THREE", 22, 180)});
    WriteSave(file);
    SaveManager manager;
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.RefreshSlotList(true), 3);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string named =
        "save slot 2 (LOST) names level " + std::to_string(level) + ", which the data does not hold";
    EXPECT_NE(said.find(named), std::string::npos) << said;
    EXPECT_EQ(manager.GetSlotState(0), kSlotReadable);
    EXPECT_EQ(manager.GetSlotState(1), kSlotUnreadable);
    EXPECT_EQ(manager.GetSlotState(2), kSlotReadable);
    char text[200];
    EXPECT_EQ(manager.FormatSlotText(text, sizeof text, 1), kSlotUnreadable);

    // Not loaded: the load names the slot and the level.
    Status s = Catch_Try([&] { manager.ScanSlots(1, false); });
    ASSERT_EQ(Status_Code(s), kSaveBadBlock);
    Status_Describe(text, sizeof text, s);
    Status_Release(s);
    EXPECT_NE(std::string(text).find("save slot 2 (LOST) names level"), std::string::npos) << text;
    // Neither copied nor saved over.
    EXPECT_STATUS(Catch_Try([&] { manager.CopySlot(1); }), kSaveBadBlock);
    manager.SelectSlot(1);
    EXPECT_STATUS(Catch_Try([&] { manager.SaveSelectedSlot(); }), kFileWriteFailed);
    EXPECT_EQ(ReadSave(), file);

    // The others load and are saved over; the lost slot goes back as it was.
    ASSERT_STATUS(Catch_Try([&] { manager.ScanSlots(2, false); }), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(manager.Buffer()), "THREE");
    manager.SetPlayerName("NEW");
    manager.SelectSlot(0);
    manager.CaptureState();
    ASSERT_STATUS(Catch_Try([&] { manager.SaveSelectedSlot(); }), 0);
    const std::vector<uint8_t> after = ReadSave();
    ASSERT_EQ(after.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin() + kSaveSlotBytes, file.end(), after.begin() + kSaveSlotBytes));
    EXPECT_STREQ(reinterpret_cast<const char*>(after.data()), "NEW");
  }
}

}  // namespace
