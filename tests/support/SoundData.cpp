/*
 * Writes a preload file and one overlay file into the folder, then opens the preload module on
 * them and loads overlay 1, so the records are resident once the constructor returns. The
 * destructor closes the module before it clears the data directory and removes the resource types.
 * Heard identifies playing voices by comparing their sample data with those resident records.
 */
#include "support/SoundData.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/resources/GameResources.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/App.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"

namespace db = databuilder;

namespace testsupport {

SoundData::SoundData(const std::filesystem::path& folder, const std::vector<db::SoundRecord>& sounds,
                     const std::vector<std::pair<int16_t, std::string>>& texts, const std::vector<int>& levels)
    : folder_(folder.string()) {
  EXPECT_EQ(GameResources_Install(), nullptr);
  db::PreloadData data;
  data.textureMemorySize = 2048 * 4;
  data.overlayCount = 2;
  db::OverlayNode leaf = db::OverlayNode::Leaf(1);
  for (int t = 0; t < db::kTypeCount; ++t) data.slotCounts[t] = 4;
  // Two slots stay empty past the last sound, which gives the scan in Heard a null to stop at: six
  // sounds fill 0 to 5 and it ends at 6.
  data.slotCounts[db::kSoundFX] = static_cast<uint16_t>(sounds.size() + 2);
  data.slotCounts[db::kText] = 1024;
  if (!sounds.empty()) leaf.Records(db::kBase, db::kSoundFX, static_cast<uint16_t>(sounds.size()), 0);
  std::vector<std::string> strings;
  std::vector<db::Range> ranges;
  for (size_t i = 0; i < texts.size(); ++i) {
    strings.push_back(texts[i].second);
    // Each text has its own range, so ids may have gaps: the text at index 2 with id 300 gives {2,
    // 298}, the second number being id minus index.
    ranges.push_back({static_cast<uint16_t>(i), static_cast<int16_t>(texts[i].first - int32_t(i))});
  }
  if (!texts.empty()) leaf.Ranges(db::kBase, db::kText, static_cast<uint16_t>(texts.size()), ranges);
  // Overlays 0 and 1 exclude each other, which is what lets Unload free the records by loading the
  // empty overlay 0.
  data.root = {db::OverlayNode::Exclusive({db::OverlayNode::Leaf(0), leaf})};
  for (const int level : levels) {
    data.root.push_back(db::OverlayNode::Leaf(level + 10));
    // The count is one more than the highest overlay: level 22 is overlay 32 and needs 33. It is
    // held in an int8_t, so levels must not exceed 116.
    data.overlayCount = static_cast<int8_t>(std::max<int>(data.overlayCount, level + 11));
  }
  db::WritePreload(folder, data);
  // Only the types with records have a section, in table order.
  std::vector<db::Bytes> sections;
  if (!texts.empty()) sections.push_back(db::TextSection(strings));
  if (!sounds.empty()) sections.push_back(db::SoundFXSection(sounds));
  db::WriteOverlayFile(db::OverlayFilePath(folder, 1, db::kBase, 0, 0), sections);
  // Points into folder_, so the destructor has to reset it before that string goes.
  AppDataDirectory = folder_.c_str();
  EXPECT_EQ(Status_Code(PreloadModule_Open()), 0u);
  Status s = Catch_Try([] { Preload_LoadOverlay(1); });
  EXPECT_EQ(Status_Code(s), 0u);
  Status_Release(s);
}

SoundData::~SoundData() {
  PreloadModule_Close();
  AppDataDirectory = "";
  GameResources_Remove();
}

std::vector<int32_t> SoundData::Heard() {
  std::vector<int32_t> ids;
  for (SoundVoice* v = Sound_FirstVoice(); v; v = v->next) {
    int32_t id = -1;
    // Variations are passed over. A voice whose data matches no resident record is reported as -1,
    // and if records share data the highest id wins.
    for (int32_t n = 0; SoundSample* s = Sample(n); ++n)
      if (s->kind != kSoundSampleVariation && s->data == v->sample.data) id = n;
    ids.push_back(id);
  }
  return ids;
}

void SoundData::Silence() { Sound_ReapVoices(true); }

SoundSample* SoundData::Sample(int32_t id) {
  return static_cast<SoundSample*>(const_cast<void*>(Resource_Entry(ResourceTable::SoundFX, id)));
}

void SoundData::Unload() {
  Status s = Catch_Try([] { Preload_LoadOverlay(0); });
  EXPECT_EQ(Status_Code(s), 0u);
  Status_Release(s);
}

std::vector<db::SoundRecord> FrontEndSoundRecords() {
  std::vector<db::SoundRecord> records(6);
  // Length and half period both grow with the id, so no two records match: id 2 has 240 samples
  // and a half period of 7.
  for (uint32_t i = 0; i < records.size(); ++i) records[i].samples = Square(200 + 20 * i, 8000, 5 + i);
  return records;
}

std::vector<int16_t> Square(uint32_t n, int16_t amplitude, uint32_t half) {
  std::vector<int16_t> out(n);
  // With half 10, samples 0 to 9 are positive and 10 to 19 negative; half must not be zero.
  for (uint32_t i = 0; i < n; ++i) out[i] = (i / half) % 2 ? static_cast<int16_t>(-amplitude) : amplitude;
  return out;
}

}  // namespace testsupport
