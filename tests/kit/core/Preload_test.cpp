/*
 * Drives overlay loading from start to finish against files built in a temporary folder. A test
 * describes the tree of overlays in data, writes the overlay files, and calls Open, which writes
 * preload.dat and opens the module; Load and SetVariants then change what is resident. Results are
 * read from the records in their slots, from the Log of loads and frees, and from the text of a
 * failing Status. After each test the fixture closes what is open and checks that no block is left
 * allocated and none was freed twice, so failure paths are covered as well.
 */
#include "kit/core/Preload.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "DataBuilder.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "platform/Fault.h"
#include "support/TestResources.h"
#include "support/TestSupport.h"

namespace {

namespace db = databuilder;
using db::OverlayNode;
using testresources::Log;
using testresources::RecordWord;

constexpr int kNumber = db::kNumber;
constexpr int kLevel = db::kLevel;

// The text is copied out of the local buffer, so it stays valid after the caller releases the
// status.
std::string Describe(Status s) {
  char text[400];
  Status_Describe(text, sizeof text, s);
  return text;
}

bool Contains(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Holds the temporary data folder, the installed resource types and the preload data that a test
// adjusts before it calls Open.
class PreloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = temp.Path().string();
    savedDirectory = AppDataDirectory;
    // This stores a bare pointer into folder, so folder must not change or go away until TearDown
    // has put the old directory back.
    AppDataDirectory = folder.c_str();
    // The expected messages of the bad-tree cases depend on these defaults: 16 Number slots, 4
    // Level slots, and 20 as the first overlay id out of range.
    data.slotCounts[kNumber] = 16;
    data.slotCounts[kLevel] = 4;
    data.textureMemorySize = 0x80000;
    data.overlayCount = 20;
  }
  void TearDown() override {
    // Closing comes first, since the checks below expect the overlays' blocks and the index to be
    // gone. After a failed open there is nothing to close.
    if (open) PreloadModule_Close();
    EXPECT_TRUE(testresources::LiveBlocks.empty()) << "blocks not freed";
    EXPECT_FALSE(Contains(Log, "free of an unknown block"));
    EXPECT_EQ(OverlayIndex, nullptr);
    AppDataDirectory = savedDirectory;
    // A fault that was injected but not reached must not strike the next test.
    platform::ClearFaults();
  }

  // An overlay file of Number words.
  void Numbers(int id, int variant, std::vector<uint32_t> words, int display = 0, int language = 0) {
    // Variant 0 is the base file, 1 depends on the display, 2 on the language and 3 on both.
    db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), id, variant, display, language), {db::WordSection(words)});
  }
  Status Open() {
    // The file is written anew on each call, so changes to data count only if they are made before
    // Open.
    db::WritePreload(temp.Path(), data);
    Status s = PreloadModule_Open();
    // Remembers whether TearDown has a module to close; a failed open leaves it false.
    open = s == nullptr;
    return s;
  }
  Status Load(int32_t id) {
    // Catch_Try turns a failure raised inside the load into a returned Status, which the caller
    // must release when it is not null.
    return Catch_Try([id] { Preload_LoadOverlay(id); });
  }
  Status SetVariants(int32_t display, int32_t language) {
    return Catch_Try([=] { Preload_SetVariants(display, language); });
  }
  // The id must belong to a leaf in the tree: ids that are not listed have a null entry, which
  // this would dereference.
  bool Loaded(int id) { return OverlayIndex[id]->loaded != 0; }

  testsupport::TempFolder temp;
  testresources::Installed types;
  std::string folder;
  const char* savedDirectory = nullptr;
  db::PreloadData data;
  bool open = false;
};

// Overlays 1 and 2 share Number slot 5; 3 and 4 come together.
TEST_F(PreloadTest, StartLoadsTheRootAndExclusiveGroupsSwapOverlays) {
  data.displayVariant = 2;
  data.languageVariant = 1;
  // Records takes the file variant, the type, the number of records and the first slot. Overlay 0
  // therefore fills Number slots 0 and 1 from its base file.
  data.root = {OverlayNode::Leaf(0).Records(0, kNumber, 2, 0),
               OverlayNode::Exclusive(
                   {OverlayNode::Leaf(1).Records(0, kNumber, 1, 5), OverlayNode::Leaf(2).Records(0, kNumber, 1, 5)}),
               OverlayNode::Inclusive(
                   {OverlayNode::Leaf(3).Records(0, kNumber, 1, 6), OverlayNode::Leaf(4).Records(0, kNumber, 1, 7)})};
  Numbers(0, 0, {100, 101});
  Numbers(1, 0, {111});
  Numbers(2, 0, {222});
  Numbers(3, 0, {333});
  Numbers(4, 0, {444});
  ASSERT_STATUS(Open(), 0);
  EXPECT_EQ(testresources::TextureMemorySize, 0x80000u);
  EXPECT_EQ(OverlayDisplayVariant, 2);
  EXPECT_EQ(OverlayLanguageVariant, 1);
  EXPECT_EQ(RecordWord(kNumber, 0), 100u);
  EXPECT_EQ(RecordWord(kNumber, 1), 101u);
  EXPECT_EQ(RecordWord(kNumber, 5), 111u);
  EXPECT_EQ(RecordWord(kNumber, 6), 333u);
  EXPECT_EQ(RecordWord(kNumber, 7), 444u);
  // At the start an exclusive group loads its first child alone, while an inclusive group loads
  // both of its children.
  EXPECT_FALSE(Loaded(2));

  Log.clear();
  ASSERT_STATUS(Load(2), 0);
  // The old overlay is freed before the new one is read, which the two need because they share
  // slot 5. A load line reads overlay, file variant, type and record count.
  EXPECT_EQ(Log, (std::vector<std::string>{"free Number 1", "load 2:0 Number 1"}));
  EXPECT_EQ(RecordWord(kNumber, 5), 222u);
  EXPECT_FALSE(Loaded(1));
  EXPECT_TRUE(Loaded(2));

  Log.clear();
  ASSERT_STATUS(Load(2), 0);
  // Overlay 3 came in with its inclusive group at the start, so asking for it again reads nothing.
  ASSERT_STATUS(Load(3), 0);
  EXPECT_TRUE(Log.empty()) << "resident overlays are not read again";
}

TEST_F(PreloadTest, EnteringGroupsDisplacesAndBringsCompanions) {
  // Outer exclusive: 5 first; then an inclusive pair and an inner exclusive.
  data.root = {OverlayNode::Exclusive({OverlayNode::Leaf(5).Records(0, kNumber, 1, 0),
                                       OverlayNode::Inclusive({OverlayNode::Leaf(8).Records(0, kNumber, 1, 1),
                                                               OverlayNode::Leaf(9).Records(0, kNumber, 1, 2)}),
                                       OverlayNode::Exclusive({OverlayNode::Leaf(6).Records(0, kNumber, 1, 0),
                                                               OverlayNode::Leaf(7).Records(0, kNumber, 1, 0)})})};
  for (int id : {5, 6, 7, 8, 9}) Numbers(id, 0, {static_cast<uint32_t>(id)});
  ASSERT_STATUS(Open(), 0);
  EXPECT_TRUE(Loaded(5));
  EXPECT_FALSE(Loaded(8));

  // Asking for 9 pushes out 5, its rival in the outer group, and brings 8 along, since an
  // inclusive group comes as a whole.
  ASSERT_STATUS(Load(9), 0);
  EXPECT_FALSE(Loaded(5));
  EXPECT_TRUE(Loaded(8));
  EXPECT_TRUE(Loaded(9));
  // Group nodes carry a loaded mark of their own, not just the leaves.
  EXPECT_TRUE(OverlayIndex[9]->parent->loaded);
  // RecordWord gives 0xFFFFFFFF for an empty slot, so the test words must differ from that value.
  EXPECT_EQ(RecordWord(kNumber, 0), 0xFFFFFFFFu) << "overlay 5's slot is empty";

  // The inner exclusive group is entered through its second child only.
  ASSERT_STATUS(Load(7), 0);
  EXPECT_FALSE(Loaded(8));
  EXPECT_FALSE(Loaded(9));
  // Entering a group on the way to 7 must not first load 6, the child it would start with by
  // default. Both use slot 0, as does 5.
  EXPECT_FALSE(Loaded(6));
  EXPECT_TRUE(Loaded(7));
  EXPECT_TRUE(OverlayIndex[7]->parent->loaded);
  EXPECT_EQ(RecordWord(kNumber, 0), 7u);
  EXPECT_EQ(RecordWord(kNumber, 1), 0xFFFFFFFFu);
}

TEST_F(PreloadTest, VariantChangesReloadOnlyTheFilesThatDependOnThem) {
  data.root = {OverlayNode::Leaf(1)
                   .Records(0, kNumber, 1, 0)
                   .Records(1, kNumber, 1, 1)
                   .Records(2, kNumber, 1, 2)
                   .Records(3, kNumber, 1, 3),
               OverlayNode::Exclusive({OverlayNode::Leaf(2), OverlayNode::Leaf(3).Records(1, kNumber, 1, 4)})};
  Numbers(1, 0, {10});
  // The words spell out the variants they belong to: file 3 holds 300 + 10 * display + language,
  // so display 1 and language 1 give 311.
  for (int d = 0; d < 2; ++d) {
    Numbers(1, 1, {static_cast<uint32_t>(100 + d)}, d, 0);
    for (int l = 0; l < 2; ++l) {
      Numbers(1, 2, {static_cast<uint32_t>(200 + l)}, 0, l);
      Numbers(1, 3, {static_cast<uint32_t>(300 + 10 * d + l)}, d, l);
    }
  }
  ASSERT_STATUS(Open(), 0);
  EXPECT_EQ(RecordWord(kNumber, 3), 300u);

  Log.clear();
  // Setting the variants already in force must not touch a file.
  ASSERT_STATUS(SetVariants(0, 0), 0);
  EXPECT_TRUE(Log.empty());

  // A new language concerns files 2 and 3. Files 0 and 1 stay resident, and each affected file is
  // freed just before its replacement is read.
  ASSERT_STATUS(SetVariants(0, 1), 0);
  EXPECT_EQ(Log,
            (std::vector<std::string>{"free Number 1", "load 1:2 Number 1", "free Number 1", "load 1:3 Number 1"}));
  EXPECT_EQ(RecordWord(kNumber, 0), 10u);
  EXPECT_EQ(RecordWord(kNumber, 1), 100u);
  EXPECT_EQ(RecordWord(kNumber, 2), 201u);
  EXPECT_EQ(RecordWord(kNumber, 3), 301u);

  Log.clear();
  // Now the display changes and the language stays, so files 1 and 3 are read again and file 2 is
  // not.
  ASSERT_STATUS(SetVariants(1, 1), 0);
  EXPECT_EQ(Log,
            (std::vector<std::string>{"free Number 1", "load 1:1 Number 1", "free Number 1", "load 1:3 Number 1"}));
  EXPECT_EQ(RecordWord(kNumber, 1), 101u);
  EXPECT_EQ(RecordWord(kNumber, 3), 311u);
  // Overlay 3 was not resident: it reads its display file only when loaded.
  Numbers(3, 1, {41}, 1, 1);
  ASSERT_STATUS(Load(3), 0);
  EXPECT_EQ(RecordWord(kNumber, 4), 41u);
}

TEST_F(PreloadTest, LeavesWithoutRecordsOpenNoFile) {
  data.root = {OverlayNode::Leaf(0), OverlayNode::Leaf(1).Records(0, kNumber, 1, 0)};
  Numbers(1, 0, {7});
  ASSERT_STATUS(Open(), 0);  // no file for overlay 0 nor for any variant of 1
  EXPECT_EQ(Log, std::vector<std::string>{"load 1:0 Number 1"});
}

TEST_F(PreloadTest, OverlayFilesAreFoundWhateverTheirCase) {
  data.root = {OverlayNode::Leaf(1).Records(0, kNumber, 1, 0)};
  // The loader's own path is in lower case, overlay/1.ovl, so a plain lookup would miss this file
  // where names are case sensitive.
  db::WriteOverlayFile(temp.Path() / "OVERLAY" / "1.OVL", {db::WordSection({9})});
  ASSERT_STATUS(Open(), 0);
  EXPECT_EQ(RecordWord(kNumber, 0), 9u);
}

// A FIFO or a link to a device as an overlay file ends the load at once
// with the file named; a cut file names itself and the type being read.
TEST_F(PreloadTest, SpecialAndCutOverlayFilesAreNamed) {
  testsupport::CaptureReports reports;
  // Two records are expected, so the file cut short below still holds a whole first word.
  data.root = {OverlayNode::Leaf(1).Records(0, kNumber, 2, 0)};
  const std::filesystem::path file = temp.Path() / "overlay" / "1.ovl";
  struct Case {
    const char* name;
    StatusCode code;
    std::string suffix;
  };
  // Each message must end with its suffix, closing quote included, so nothing may follow the file
  // name or the type.
  const Case cases[] = {{"FIFO", 0x1001, file.string() + " (not a regular file)'"},
                        {"link to /dev/zero", 0x1001, file.string() + " (not a regular file)'"},
                        {"cut", kFileReadFailed, " in " + file.string() + " (Number)'"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(file.parent_path());
    // The previous case's file has to go first: mkfifo and create_symlink both fail on a name that
    // exists.
    std::filesystem::remove(file);
    if (c.code == kFileReadFailed) {
      Numbers(1, 0, {1, 2});
      const auto size = std::filesystem::file_size(file);
      // Losing three bytes leaves one byte of the second word, so the read ends in the middle of a
      // record.
      std::filesystem::resize_file(file, size - 3);
    } else if (std::string(c.name) == "FIFO") {
      // Opening a FIFO for reading with no writer would block, so the loader has to turn it down
      // before that.
      ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
    } else {
      // The device supplies zeros without end, so no short read would stop the loader here.
      std::filesystem::create_symlink("/dev/zero", file);
    }
    Status s = Open();
    ASSERT_EQ(Status_Code(s), c.code);
    const std::string text = Describe(s);
    Status_Release(s);
    // Guards the subtraction below, which would wrap round for a text shorter than the suffix.
    ASSERT_GE(text.size(), c.suffix.size());
    EXPECT_EQ(text.substr(text.size() - c.suffix.size()), c.suffix) << text;
  }
}

TEST_F(PreloadTest, SparseIdsAreHarmlessButCannotBeLoaded) {
  data.overlayCount = 10;
  data.root = {OverlayNode::Leaf(3).Records(0, kNumber, 1, 0)};
  Numbers(3, 0, {3});
  ASSERT_STATUS(Open(), 0);
  EXPECT_EQ(OverlayIndex[0], nullptr);
  // 0, 5 and 9 are within the count of 10 but have no leaf, 10 is the first id past it, and -1 and
  // 1000 are well outside. They are refused with the same code.
  for (int32_t id : {0, 5, 9, 10, -1, 1000}) {
    Status s = Load(id);
    EXPECT_EQ(Status_Code(s), kPreloadCorrupt) << id;
    EXPECT_NE(Describe(s).find("no overlay " + std::to_string(id)), std::string::npos);
    Status_Release(s);
  }
  EXPECT_TRUE(Loaded(3));
}

TEST_F(PreloadTest, SmallerSlotCountsLeaveTablesAsTheyAre) {
  data.slotCounts[kNumber] = 20;
  ASSERT_STATUS(Open(), 0);
  PreloadModule_Close();
  data.slotCounts[kNumber] = 5;
  ASSERT_STATUS(Open(), 0);
  // The second file asks for 5 slots, but a table that has reached 20 keeps its size.
  EXPECT_EQ(types.Type(kNumber).slotCount, 20u);
}

TEST_F(PreloadTest, MissingPreloadFileNamesTheFolderSearched) {
  testsupport::CaptureReports reports;
  // Calls the module directly, because the fixture's Open would write the very file that has to be
  // missing.
  Status s = PreloadModule_Open();
  ASSERT_EQ(Status_Code(s), 0x1001u);
  const std::string expected = (temp.Path() / "preload.dat").string() + "'";
  const std::string text = Describe(s);
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
  Status_Release(s);
  EXPECT_EQ(PreloadModule.referenceCount, 0);
}

TEST_F(PreloadTest, EveryTruncationIsAShortRead) {
  testsupport::CaptureReports reports;
  // A leaf with two ranges and a nested group make the cuts fall inside several kinds of entry.
  data.root = {OverlayNode::Leaf(1).Ranges(0, kNumber, 2, {{0, 0}, {1, 4}}),
               OverlayNode::Inclusive({OverlayNode::Leaf(2)})};
  const db::Bytes whole = db::EncodePreload(data);
  // Tries each shorter length from the empty file up to one byte less than the whole, so there is
  // no field boundary at which a cut file is taken for a complete one.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    db::WriteBytes(temp.Path() / "preload.dat", db::Bytes(whole.begin(), whole.begin() + cut));
    Status s = PreloadModule_Open();
    ASSERT_EQ(Status_Code(s), kFileReadFailed) << "cut at " << cut;
    EXPECT_EQ(Describe(s),
              "Status:0x00001002 'unexpected end of file in " + (temp.Path() / "preload.dat").string() + "'");
    Status_Release(s);
    // Stops at the first index left behind, since later rounds would start from that state.
    ASSERT_EQ(OverlayIndex, nullptr);
  }
}

// One way to damage the preload data: change is applied to a good tree, and says must appear in
// the resulting message. The name becomes part of the test's name, so it may hold only letters,
// digits and underscores.
struct BadTree {
  const char* name;
  std::function<void(db::PreloadData&)> change;
  const char* says;
};

// GoogleTest finds this overload when it prints a parameter and shows the case's name instead of
// raw bytes.
void PrintTo(const BadTree& c, std::ostream* out) { *out << c.name; }

class PreloadBadTreeTest : public PreloadTest, public ::testing::WithParamInterface<BadTree> {};

TEST_P(PreloadBadTreeTest, IsRejectedWithNothingLeftBehind) {
  testsupport::CaptureReports reports;
  // Overlay 0 is sound and comes before the damage in cases that append a node, so a failure found
  // later has something to undo.
  data.root = {OverlayNode::Leaf(0).Records(0, kNumber, 1, 0)};
  Numbers(0, 0, {1});
  GetParam().change(data);
  Status s = Open();
  ASSERT_EQ(Status_Code(s), kPreloadCorrupt);
  const std::string text = Describe(s);
  EXPECT_NE(text.find("Preload resource file missing or corrupt: "), std::string::npos) << text;
  EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
  Status_Release(s);
  // The slot must be empty again whether overlay 0 had been loaded before the damage was found or
  // not.
  EXPECT_EQ(types.Type(kNumber).GetEntry(0), nullptr) << "the loaded overlay 0 was unloaded";
}

INSTANTIATE_TEST_SUITE_P(
    Trees, PreloadBadTreeTest,
    ::testing::Values(
        BadTree{"UnknownKind",
                [](auto& d) {
                  d.root.push_back(OverlayNode::Leaf(1));
                  // The node starts as a valid leaf and has just its kind overwritten, so nothing
                  // else in it can cause the error.
                  d.root.back().kind = 3;
                },
                "unknown overlay node kind 3"},
        BadTree{"IdAtCount", [](auto& d) { d.root.push_back(OverlayNode::Leaf(20)); }, "overlay id 20"},
        BadTree{"NegativeId", [](auto& d) { d.root.push_back(OverlayNode::Leaf(-2)); }, "overlay id -2"},
        BadTree{"TwiceListed", [](auto& d) { d.root.push_back(OverlayNode::Inclusive({OverlayNode::Leaf(0)})); },
                "overlay 0 listed twice"},
        BadTree{"NegativeOverlayCount", [](auto& d) { d.overlayCount = -1; }, "negative overlay count"},
        BadTree{"NegativeChildCount",
                [](auto& d) {
                  // 128 children read back as -128.
                  d.root.push_back(OverlayNode::Exclusive(std::vector<OverlayNode>(128, OverlayNode::Inclusive({}))));
                },
                "negative child count"},
        BadTree{"NoRange", [](auto& d) { d.root.push_back(OverlayNode::Leaf(1).Ranges(2, kNumber, 3, {})); },
                "overlay 1 (language) has Number records but no range"},
        BadTree{"NotAscending",
                [](auto& d) {
                  // The second and third ranges both start at record 4; equal starts are refused,
                  // not just falling ones.
                  d.root.push_back(OverlayNode::Leaf(1).Ranges(0, kNumber, 9, {{0, 0}, {4, 0}, {4, 8}}));
                },
                "Number ranges do not ascend"},
        BadTree{"PastTheSlots", [](auto& d) { d.root.push_back(OverlayNode::Leaf(1).Records(3, kLevel, 2, 3)); },
                "Level records 0 to 1 go outside the 4 slots"},
        BadTree{"BelowSlotZero",
                [](auto& d) {
                  // The first range places records 0 to 9 within the 16 slots. The second, from
                  // record 10 with -11, lands below slot 0, so both ends of the table are checked.
                  d.root.push_back(OverlayNode::Leaf(1).Ranges(1, kNumber, 12, {{0, 0}, {10, -11}}));
                },
                "Number records 10 to 11 go outside the 16 slots"},
        BadTree{"TooDeep",
                [](auto& d) {
                  OverlayNode node = OverlayNode::Leaf(1);
                  // Each pass wraps the node in one more group, which puts the leaf under 100 of
                  // them.
                  for (int i = 0; i < 100; ++i) node = OverlayNode::Inclusive({node});
                  d.root.push_back(node);
                },
                "nested deeper"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreloadTest, RangesThatPlaceNoRecordsAreNotChecked) {
  // The second range starts beyond the file's two records.
  data.root = {OverlayNode::Leaf(1).Ranges(0, kNumber, 2, {{0, 14}, {50, -1000}})};
  Numbers(1, 0, {1, 2});
  ASSERT_STATUS(Open(), 0);
  // Records 0 and 1 fill slots 14 and 15. The range from record 50 would land far outside the
  // table, but with two records in the file it places nothing and is not an error.
  EXPECT_EQ(RecordWord(kNumber, 15), 2u);
}

TEST_F(PreloadTest, RelocatableBlocksResolvePointerWords) {
  // Words: 0 -> offset 8 (fixed up), 4 -> offset 0 (fixed up: the block's
  // start), 8 -> 0 (not fixed up: no pointer), 12 -> 0x1234 (data).
  db::ByteWriter block;
  block.U32(8).U32(0).U32(0).U32(0x1234);
  data.root = {OverlayNode::Leaf(10).Records(0, kLevel, 2, 0)};
  // A section is given as the block's bytes, the offsets of its pointer words and the offsets of
  // its records. Record 1 at offset 8 therefore becomes start + 8 in the table.
  db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), 10, 0, 0, 0),
                       {db::RelocatableSection({block.Data(), {0, 4}, {0, 8}})});
  ASSERT_STATUS(Open(), 0);
  auto* start = static_cast<uint8_t*>(types.Type(kLevel).GetEntry(0));
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(types.Type(kLevel).GetEntry(1), start + 8);
  uint32_t words[4];
  std::memcpy(words, start, sizeof words);
  // A pointer word is resolved against the start of its block. Words 1 and 2 are both 0 in the
  // file; being listed as a fixup is what makes the first mean the block's start, while the other
  // stays null.
  EXPECT_EQ(RelocatableBlock_Pointer(start, words[0]), start + 8);
  EXPECT_EQ(RelocatableBlock_Pointer(start, words[1]), start);
  EXPECT_EQ(RelocatableBlock_Pointer(start, words[2]), nullptr);
  EXPECT_EQ(words[3], 0x1234u);
}

TEST_F(PreloadTest, RelocatableBlockWithoutFixupsStillPlacesItsRecords) {
  db::ByteWriter block;
  block.U32(1).U32(2).U32(3);
  data.root = {OverlayNode::Leaf(10).Records(0, db::kCreature, 3, 0)};
  data.slotCounts[db::kCreature] = 3;
  db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), 10, 0, 0, 0),
                       {db::RelocatableSection({block.Data(), {}, {8, 4, 0}})});
  ASSERT_STATUS(Open(), 0);
  // The record offsets run backwards, 8, 4, 0, so slot 0 gets the last word. Records are placed by
  // their offsets, not by their order in the block.
  EXPECT_EQ(RecordWord(db::kCreature, 0), 3u);
  EXPECT_EQ(RecordWord(db::kCreature, 1), 2u);
  EXPECT_EQ(RecordWord(db::kCreature, 2), 1u);
}

// A damaged relocatable block, with the code and the part of the message that loading it must
// give.
struct BadBlock {
  const char* name;
  db::RelocatableBlock block;
  StatusCode code;
  const char* says;
};

void PrintTo(const BadBlock& c, std::ostream* out) { *out << c.name; }

class PreloadBadBlockTest : public PreloadTest, public ::testing::WithParamInterface<BadBlock> {};

// Overlay 10 holds Number records and then a Level block; a bad block fails
// the load after the Number section was registered.
TEST_P(PreloadBadBlockTest, FailsTheLoadAndRollsItBack) {
  // Overlay 1 has no records and comes first in the exclusive group, so Open succeeds without
  // reading overlay 10 and the bad block is met in Load.
  data.root = {OverlayNode::Exclusive(
      {OverlayNode::Leaf(1), OverlayNode::Leaf(10).Records(0, kNumber, 1, 0).Records(0, kLevel, 1, 0)})};
  const db::Bytes numbers = db::WordSection({77});
  db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), 10, 0, 0, 0),
                       {numbers, db::RelocatableSection(GetParam().block)});
  ASSERT_STATUS(Open(), 0);
  Status s = Load(10);
  ASSERT_EQ(Status_Code(s), GetParam().code);
  EXPECT_NE(Describe(s).find(GetParam().says), std::string::npos) << Describe(s);
  Status_Release(s);
  EXPECT_FALSE(Loaded(10));
  // The Number section was good and already registered, yet it has to be taken out along with the
  // bad one.
  EXPECT_EQ(types.Type(kNumber).GetEntry(0), nullptr);
  EXPECT_EQ(types.Type(kLevel).GetEntry(0), nullptr);
  EXPECT_TRUE(testresources::LiveBlocks.empty());
  // The failed load must leave none of its own words in use in Catch.
  EXPECT_EQ(Catch_UsedWords(), kCatchTryFrameWords);

  // Mended, the overlay loads in full.
  db::ByteWriter good;
  good.U32(0).U32(5);
  db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), 10, 0, 0, 0),
                       {numbers, db::RelocatableSection({good.Data(), {0}, {4}})});
  // Loading the same overlay again shows that the failure left no mark that would block or confuse
  // a retry.
  ASSERT_STATUS(Load(10), 0);
  EXPECT_EQ(RecordWord(kNumber, 0), 77u);
  EXPECT_EQ(RecordWord(kLevel, 0), 5u);
}

db::Bytes Words(std::vector<uint32_t> words) {
  db::ByteWriter w;
  for (uint32_t word : words) w.U32(word);
  return w.Data();
}

// The bounds are tight for a block of 8 bytes: a four-byte word at 5 would run to 9, a pointer or
// record at 8 lies just past the end, and words at 0 and 2 share two bytes.
INSTANTIATE_TEST_SUITE_P(
    Blocks, PreloadBadBlockTest,
    ::testing::Values(
        BadBlock{
            "FixupPastTheBlock", {Words({0, 0}), {5}, {0}}, kDataCorrupt, "pointer word at 5 outside a block of 8"},
        BadBlock{"FixupInAnEmptyBlock", {{}, {0}, {0}}, kDataCorrupt, "pointer word at 0 outside a block of 0"},
        BadBlock{"ValuePastTheBlock", {Words({8, 0}), {0}, {0}}, kDataCorrupt, "points to 8, outside a block of 8"},
        BadBlock{"OverlappingFixups", {Words({0, 0}), {0, 2}, {0}}, kDataCorrupt, "pointer words overlap at 2"},
        BadBlock{"EntryPastTheBlock", {Words({0, 0}), {}, {8}}, kDataCorrupt, "record 0 at 8, outside a block of 8"},
        BadBlock{"SizePastTheFile", {Words({0x100000, 0}), {}, {}}, kFileReadFailed, "unexpected end of file"},
        BadBlock{
            "FixupCountPastTheFile", {Words({0xFFFFFFF0u, 0}), {}, {}}, kFileReadFailed, "unexpected end of file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PreloadTest, FailedLoadsLeaveNoRecordIntoFreedMemory) {
  // The empty overlay 1 is resident at first, so overlay 2 is read only when the test asks for it.
  // Its base file has a Number and a Level section, its display file one more Number record.
  data.root = {OverlayNode::Exclusive(
      {OverlayNode::Leaf(1),
       OverlayNode::Leaf(2).Records(0, kNumber, 2, 0).Records(0, kLevel, 1, 0).Records(1, kNumber, 1, 2)})};
  db::ByteWriter level;
  level.U32(9);
  db::WriteOverlayFile(db::OverlayFilePath(temp.Path(), 2, 0, 0, 0),
                       {db::WordSection({1, 2}), db::RelocatableSection({level.Data(), {}, {0}})});
  ASSERT_STATUS(Open(), 0);

  // The display file is missing: the base file's sections are taken back.
  Status s = Load(2);
  EXPECT_EQ(Status_Code(s), 0x1001u);
  EXPECT_NE(Describe(s).find("2d0.ovl"), std::string::npos) << Describe(s);
  Status_Release(s);
  EXPECT_FALSE(Loaded(2));
  for (int slot : {0, 1}) EXPECT_EQ(types.Type(kNumber).GetEntry(slot), nullptr);
  EXPECT_EQ(types.Type(kLevel).GetEntry(0), nullptr);

  // A loader that fails after registering: its records go too.
  Numbers(2, 1, {3});
  testresources::FailAfterRegistering(kLevel);
  s = Load(2);
  EXPECT_EQ(Status_Code(s), kDataCorrupt);
  Status_Release(s);
  EXPECT_EQ(types.Type(kNumber).GetEntry(0), nullptr);
  EXPECT_EQ(types.Type(kLevel).GetEntry(0), nullptr);

  // Out of memory for the Level block.
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 2, 1);
  s = Load(2);
  EXPECT_EQ(Status_Code(s), 0x100u);
  Status_Release(s);
  EXPECT_EQ(types.Type(kNumber).GetEntry(0), nullptr);

  // After three failures of different kinds the overlay loads in full, so each of them left a
  // state from which loading can start again.
  ASSERT_STATUS(Load(2), 0);
  EXPECT_EQ(RecordWord(kNumber, 1), 2u);
  EXPECT_EQ(RecordWord(kLevel, 0), 9u);
  EXPECT_EQ(RecordWord(kNumber, 2), 3u);
}

TEST_F(PreloadTest, FailedVariantReloadFreesNothingTwice) {
  data.root = {OverlayNode::Leaf(1).Records(0, kNumber, 1, 0).Records(1, kNumber, 1, 1)};
  Numbers(1, 0, {10});
  Numbers(1, 1, {100}, 0, 0);
  Numbers(1, 1, {101}, 1, 0);
  ASSERT_STATUS(Open(), 0);

  // The read error strikes while the file for display 1 replaces the one for display 0.
  platform::InjectFault(platform::FaultKind::FileRead, 1, EIO);
  Status s = SetVariants(1, 0);
  EXPECT_EQ(Status_Code(s), kFileReadFailed);
  Status_Release(s);
  // The old display record is gone and no new one took its place, while the base file's record in
  // slot 0 is untouched.
  EXPECT_EQ(types.Type(kNumber).GetEntry(1), nullptr);
  EXPECT_EQ(RecordWord(kNumber, 0), 10u);

  Numbers(1, 1, {102}, 2, 0);
  // The retry finds the display file's slot already empty and must not free the old block again;
  // TearDown looks for such a free in the Log.
  ASSERT_STATUS(SetVariants(2, 0), 0);
  EXPECT_EQ(RecordWord(kNumber, 1), 102u);
}

// Overlay 1's display file for display variant 1 is missing. The change still
// brings every other file to the new variants, so that a retry with another
// display variant and the same language leaves no old language file behind.
TEST_F(PreloadTest, FailedVariantChangeStillReloadsTheOtherFiles) {
  data.root = {OverlayNode::Leaf(1).Records(1, kNumber, 1, 0).Records(2, kNumber, 1, 1),
               OverlayNode::Leaf(2).Records(1, kNumber, 1, 2).Records(2, kNumber, 1, 3).Records(3, kNumber, 1, 4)};
  // Display 1 is left out for overlay 1 on purpose. The words encode file and variant: 110 + d and
  // 210 + d for display, 120 + l and 220 + l for language, and 2300 + 10 * d + l for both.
  for (int d : {0, 2}) Numbers(1, 1, {static_cast<uint32_t>(110 + d)}, d, 0);
  for (int d : {0, 1, 2}) Numbers(2, 1, {static_cast<uint32_t>(210 + d)}, d, 0);
  for (int l : {0, 1}) {
    Numbers(1, 2, {static_cast<uint32_t>(120 + l)}, 0, l);
    Numbers(2, 2, {static_cast<uint32_t>(220 + l)}, 0, l);
    for (int d : {0, 1, 2}) Numbers(2, 3, {static_cast<uint32_t>(2300 + 10 * d + l)}, d, l);
  }
  ASSERT_STATUS(Open(), 0);

  // Both variants change at once, and the missing file belongs to the first overlay, so the
  // remaining four files come up after the failure.
  Status s = SetVariants(1, 1);
  EXPECT_EQ(Status_Code(s), 0x1001u);
  EXPECT_NE(Describe(s).find("1d1.ovl"), std::string::npos) << Describe(s);
  Status_Release(s);
  // The slot of the missing file is empty instead of still showing the old display's 110.
  EXPECT_EQ(RecordWord(kNumber, 0), 0xFFFFFFFFu);
  EXPECT_EQ(RecordWord(kNumber, 1), 121u);
  EXPECT_EQ(RecordWord(kNumber, 2), 211u);
  EXPECT_EQ(RecordWord(kNumber, 3), 221u);
  EXPECT_EQ(RecordWord(kNumber, 4), 2311u);
  EXPECT_EQ(Catch_UsedWords(), kCatchTryFrameWords);

  // The language is already 1 here, so the language files are not due for a reload. Slots 1 and 3
  // are right only because the failed change had brought them to 121 and 221.
  ASSERT_STATUS(SetVariants(2, 1), 0);
  EXPECT_EQ(RecordWord(kNumber, 0), 112u);
  EXPECT_EQ(RecordWord(kNumber, 1), 121u);
  EXPECT_EQ(RecordWord(kNumber, 2), 212u);
  EXPECT_EQ(RecordWord(kNumber, 3), 221u);
  EXPECT_EQ(RecordWord(kNumber, 4), 2321u);
}

}  // namespace
