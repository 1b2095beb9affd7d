// The sample set's overlay tree: no two files that a level loads together
// fill the same slot of a type (the later file's records would hide the
// earlier one's, and unloading either would empty the slot under the
// other), and the level's captions and lines sit in the levels' shared
// overlay.
#include "SampleLevels.h"
#include "SampleExits.h"
#include "SampleLevelScreens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SampleSet.h"
#include "tests/tools/OverlaySlots.h"

namespace db = databuilder;

namespace {

// A leaf's place: at each depth the group (null for the root) and the child.
using Path = std::vector<std::pair<const db::OverlayNode*, size_t>>;

void Walk(const std::vector<db::OverlayNode>& children, const db::OverlayNode* group, Path& path,
          std::map<int, std::pair<Path, const db::OverlayNode*>>& leaves) {
  for (size_t i = 0; i < children.size(); ++i) {
    path.push_back({group, i});
    const db::OverlayNode& node = children[i];
    if (node.kind == db::OverlayNode::kLeaf)
      leaves[node.id] = {path, &node};
    else
      Walk(node.children, &node, path, leaves);
    path.pop_back();
  }
}

// Every leaf of the tree by its overlay id.
std::map<int, std::pair<Path, const db::OverlayNode*>> Leaves(const db::SampleSet& set) {
  std::map<int, std::pair<Path, const db::OverlayNode*>> leaves;
  Path path;
  Walk(set.preload.root, nullptr, path, leaves);
  return leaves;
}

// Two leaves load together unless they part in an exclusive group.
bool Together(const Path& a, const Path& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    return !a[i].first || a[i].first->kind != db::OverlayNode::kExclusive;
  }
  return true;
}

using overlaytest::Slots;

TEST(SampleLevelsTest, NoTwoFilesThatLoadTogetherFillTheSameSlot) {
  const db::SampleSet set = db::MakeSampleSet();
  std::map<int, std::pair<Path, const db::OverlayNode*>> leaves;
  Path path;
  Walk(set.preload.root, nullptr, path, leaves);
  ASSERT_TRUE(leaves.count(0) && leaves.count(48) && leaves.count(28) && leaves.count(32));
  // One display and one language variant are chosen for all files, so each
  // variant kind of a leaf stands for all of its files.
  struct File {
    int id, variant;
  };
  std::vector<File> files;
  for (const auto& [id, leaf] : leaves)
    for (int v = 0; v < 4; ++v) files.push_back({id, v});
  for (int type = 0; type < db::kTypeCount; ++type) {
    for (size_t i = 0; i < files.size(); ++i) {
      for (size_t j = i + 1; j < files.size(); ++j) {
        const File a = files[i], b = files[j];
        if (!Together(leaves.at(a.id).first, leaves.at(b.id).first)) continue;
        const std::vector<int32_t> first = Slots(*leaves.at(a.id).second, a.variant, type);
        const std::vector<int32_t> second = Slots(*leaves.at(b.id).second, b.variant, type);
        for (int32_t slot : first)
          EXPECT_EQ(std::count(second.begin(), second.end(), slot), 0)
              << "type " << type << " slot " << slot << ": overlay " << a.id << " variant " << a.variant
              << " and overlay " << b.id << " variant " << b.variant;
      }
    }
  }
}

TEST(SampleLevelsTest, TheLevelsCaptionsAndLinesAreTheSharedOverlaysAndStartPointsEachLevels) {
  const db::SampleSet set = db::MakeSampleSet();
  std::map<int, std::pair<Path, const db::OverlayNode*>> leaves;
  Path path;
  Walk(set.preload.root, nullptr, path, leaves);
  for (int32_t id : {223, 275, 276, 283}) {
    SCOPED_TRACE(id);
    std::vector<int> holders;
    for (const auto& [overlay, leaf] : leaves)
      for (int v = 0; v < 4; ++v) {
        const std::vector<int32_t> slots = Slots(*leaf.second, v, db::kText);
        if (std::count(slots.begin(), slots.end(), id)) holders.push_back(overlay);
      }
    EXPECT_EQ(holders, std::vector<int>{48});
  }
  // Each level brings its two start points; the kit none.
  for (int overlay : {0, 10, 11, 28, 32}) {
    SCOPED_TRACE(overlay);
    EXPECT_EQ(Slots(*leaves.at(overlay).second, db::kBase, db::kPosition).size(), overlay ? 4u : 0u);
  }
}

uint32_t WordAt(const db::Bytes& b, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v |= uint32_t(b.at(at + k)) << (8 * k);
  return v;
}

bool Fixed(const db::RelocatableBlock& r, size_t at) {
  return std::count(r.fixups.begin(), r.fixups.end(), static_cast<uint32_t>(at)) == 1;
}

// The briefing follows the level's objects: its count at byte 40, its table
// at 44 a pointer word, each 16-byte step's argument a pointer word to its
// record (none for the kinds without one), every record inside the block.
TEST(SampleLevelsTest, TheLevelRecordHoldsTheBriefingsStepsAndTheirArgumentRecords) {
  struct Case {
    db::BriefingStep step;
    uint32_t kind;
    db::Bytes record;
  };
  const Case cases[] = {
      {db::BriefingText(30, 0x1234, 1, 0), 0, {0x34, 0x12, 1, 0}},
      {db::BriefingWord(5, 1, 8), 1, {8, 0, 0, 0}},
      {db::BriefingModel(7, 81, -2, 3, 400, -100, 0x1020),
       2,
       {81, 0, 0xFE, 0xFF, 3, 0, 0x90, 1, 0x9C, 0xFF, 0x20, 0x10}},
      {db::BriefingWord(5, 3, 2), 3, {2, 0, 0, 0}},
      {db::BriefingWord(5, 6, 1), 6, {1, 0, 0, 0}},
      {db::BriefingPlain(25, 7), 7, {}},
      {db::BriefingFly(60, 0x01020304, -90, 60, 0xABCD, 1, 0), 8, {4, 3, 2, 1, 0xA6, 0xFF, 60, 0, 0xCD, 0xAB, 1, 0}},
      {db::BriefingPlain(10, 9), 9, {}},
      {db::BriefingZoom(0, 0x8001), 10, {1, 0x80}},
  };
  db::LevelData level;
  level.deathLimit = 3;
  level.lightSteps = {56};
  level.objects = {{2, 100, 0, 200, {0, 0, 0}, {{8, db::PropertyU16(300)}}}};
  for (const Case& c : cases) level.briefing.push_back(c.step);
  // A second record after it keeps its own briefing apart.
  db::LevelData second;
  second.briefing = {db::BriefingText(1, 7)};
  const db::RelocatableBlock r = db::LevelBlock({level, second});
  const db::Bytes& b = r.block;
  ASSERT_EQ(r.entries.size(), 2u);
  EXPECT_EQ(WordAt(b, 36), 3u);
  ASSERT_EQ(WordAt(b, 40), std::size(cases));
  ASSERT_TRUE(Fixed(r, 44));
  const uint32_t table = WordAt(b, 44);
  EXPECT_EQ(table % 4, 0u);
  EXPECT_GT(table, WordAt(b, 60));  // after the objects
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const size_t step = table + 16 * i;
    EXPECT_EQ(WordAt(b, step), cases[i].step.duration);
    EXPECT_EQ(WordAt(b, step + 4), cases[i].kind);
    EXPECT_EQ(WordAt(b, step + 8), 0u);
    const uint32_t argument = WordAt(b, step + 12);
    if (cases[i].record.empty()) {
      EXPECT_EQ(argument, 0u);
      EXPECT_FALSE(Fixed(r, step + 12));
      continue;
    }
    ASSERT_TRUE(Fixed(r, step + 12));
    EXPECT_EQ(argument % 4, 0u);
    ASSERT_LE(argument + cases[i].record.size(), r.entries[1]);
    EXPECT_EQ(db::Bytes(b.begin() + argument, b.begin() + argument + cases[i].record.size()), cases[i].record);
  }
  const size_t at = r.entries[1];
  EXPECT_EQ(WordAt(b, at + 40), 1u);
  ASSERT_TRUE(Fixed(r, at + 44));
  const uint32_t other = WordAt(b, at + 44);
  EXPECT_GT(other, at);
  EXPECT_EQ(b.at(WordAt(b, other + 12)), 7);
  // A level without a briefing leaves both words 0.
  const db::RelocatableBlock none = db::LevelBlock({db::LevelData{}});
  EXPECT_EQ(WordAt(none.block, 40), 0u);
  EXPECT_EQ(WordAt(none.block, 44), 0u);
  EXPECT_FALSE(Fixed(none, 44));
}

// The level screens' texts sit in every language file of the kit, so each
// level shows them whatever overlays it loads; the congratulation is a
// format of exactly one string conversion.
TEST(SampleLevelsTest, TheKitsLanguageFilesHoldTheLevelScreensTexts) {
  const db::SampleSet set = db::MakeSampleSet();
  const auto leaves = Leaves(set);
  const std::vector<int32_t> kit = Slots(*leaves.at(0).second, db::kLanguageVariant, db::kText);
  std::vector<int32_t> wanted = {37, 38, 46, 151, 166, 282, 874, 284, 285, 286, 343, 344, 345, 347, 358};
  for (int32_t id = 787; id <= 799; ++id) wanted.push_back(id);
  for (int32_t id = 803; id <= 864; ++id) wanted.push_back(id);
  for (int32_t id : wanted) EXPECT_EQ(std::count(kit.begin(), kit.end(), id), 1) << id;
  // What other pieces put there stays.
  for (int32_t id : {199, 354, 779}) EXPECT_EQ(std::count(kit.begin(), kit.end(), id), 1) << id;
  int headings = 0;
  for (const auto& [id, text] : db::SampleLevelScreenTexts()) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(text.empty());
    const size_t percent = text.find('%');
    if (id == 816) {
      ASSERT_NE(percent, std::string::npos);
      EXPECT_EQ(text.compare(percent, 2, "%s"), 0);
      EXPECT_EQ(text.find('%', percent + 1), std::string::npos);
    } else {
      EXPECT_EQ(percent, std::string::npos) << text;
    }
    headings += db::SampleCreditsHeading(id);
  }
  EXPECT_EQ(headings, 27);
}

// Level 19 ends the campaign: its briefing runs every kind of step in about
// 40 s over texts its own overlay holds and objects its record holds, and
// its gate, straight ahead of the start, leads to level 1.
TEST(SampleLevelsTest, FarShoreBriefsEveryStepKindOverItsOwnTextsAndEndsTheCampaign) {
  const db::SampleSet set = db::MakeSampleSet();
  const auto leaves = Leaves(set);
  ASSERT_TRUE(leaves.count(29));
  const std::vector<int32_t> texts = Slots(*leaves.at(29).second, db::kBase, db::kText);
  for (int32_t id = 896; id <= 899; ++id) EXPECT_EQ(std::count(texts.begin(), texts.end(), id), 1) << id;
  const auto file = std::find_if(set.files.begin(), set.files.end(),
                                 [](const db::SampleFile& f) { return f.id == 29 && f.variant == db::kBase; });
  ASSERT_NE(file, set.files.end());
  // The name, then the texts at the slots the leaf gives them.
  const db::TextList& own = db::SampleFarShoreTextList();
  EXPECT_EQ(texts.size(), own.size() + 1);
  EXPECT_EQ(file->sections.front(), db::TextSection([&] {
              std::vector<std::string> strings = {"Far Shore"};
              for (const auto& [id, text] : own) strings.push_back(text);
              return strings;
            }()));
  for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(texts[i + 1], own[i].first);

  db::LevelData ground;
  ground.timeLimit = 60000;
  ground.objects = {{2, 0, 0, 0, {0, 0, 0}, {}}};
  const db::LevelData level = db::SampleFarShoreLevel(ground);
  EXPECT_EQ(level.timeLimit, 0u);
  EXPECT_EQ(level.deathLimit, 3);
  const auto gate = std::find_if(level.objects.begin(), level.objects.end(),
                                 [](const db::LevelObject& o) { return o.templateId == db::kSampleGateTemplate; });
  ASSERT_NE(gate, level.objects.end());
  EXPECT_EQ(gate->x - db::kSampleOutpostStart.x, 800);
  EXPECT_EQ(gate->z, db::kSampleOutpostStart.z);
  EXPECT_EQ(db::kSampleOutpostStart.heading, 90);  // along +x, as level 22's gate stands
  for (const db::LevelProperty& p : gate->properties) {
    if (p.key == 22) {
      EXPECT_EQ(p.value, db::Bytes{1});  // leads to level 1
    }
    if (p.key == 23) {
      EXPECT_EQ(p.value, db::Bytes{1});  // completion mark 1
    }
  }
  EXPECT_GE(level.objects.size(), 3u);

  std::set<uint32_t> kinds;
  uint32_t tenths = 0;
  int32_t shown = -1;
  std::vector<int32_t> lines;
  std::array<double, 2> at = {0, 0};
  for (const db::BriefingStep& step : level.briefing) {
    kinds.insert(step.kind);
    tenths += step.duration;
    const db::Bytes& a = step.argument;
    switch (step.kind) {
      case 0:
        ASSERT_EQ(a.size(), 4u);
        shown = (a[2] || a[3]) ? shown + 1 : a[0] | a[1] << 8;
        lines.push_back(shown);
        break;
      case 8: {
        ASSERT_EQ(a.size(), 12u);
        const uint32_t link = a[0] | a[1] << 8 | a[2] << 16 | uint32_t(a[3]) << 24;
        ASSERT_GE(link, 1u);
        ASSERT_LE(link, level.objects.size());
        const db::LevelObject& target = level.objects[link - 1];
        // Each flight (the camera starts at the origin) is long enough for
        // the feed to go dead on the way.
        EXPECT_GT(std::hypot(target.x - at[0], target.z - at[1]), 1000.0);
        at = {double(target.x), double(target.z)};
        break;
      }
      case 2:
      case 10:
        EXPECT_EQ(a.size(), step.kind == 2 ? 12u : 2u);
        break;
      case 7:
      case 9:
        EXPECT_TRUE(a.empty());
        break;
      default:
        EXPECT_EQ(a.size(), 4u);
    }
  }
  for (uint32_t kind = 0; kind <= 10; ++kind) EXPECT_EQ(kinds.count(kind), 1u) << kind;
  EXPECT_GE(tenths, 350u);
  EXPECT_LE(tenths, 450u);
  ASSERT_EQ(lines.size(), 4u);
  for (int32_t id : lines) EXPECT_EQ(std::count(texts.begin(), texts.end(), id), 1) << id;
  // The last fly ends at the gate.
  const auto last = std::find_if(level.briefing.rbegin(), level.briefing.rend(),
                                 [](const db::BriefingStep& s) { return s.kind == 8; });
  ASSERT_NE(last, level.briefing.rend());
  EXPECT_EQ(&level.objects.at(last->argument[0] - 1u), &*gate);
}

}  // namespace
