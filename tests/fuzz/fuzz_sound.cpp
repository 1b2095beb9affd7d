// Arbitrary SoundFX sections read by the game's loader, then every record
// played with arbitrary parameters, held and as one-shots, and mixed, also
// after the block is freed: each step ends in a status, never outside its
// bytes. Input: a record count, 16 bytes of parameters, then the section.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DataBuilder.h"
#include "FuzzSupport.h"
#include "game/resources/GameResources.h"
#include "kit/Windows/Sound/Sound.h"
#include "kit/core/App.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/Preload.h"
#include "kit/core/Resource.h"
#include "platform/Headless.h"

namespace db = databuilder;

namespace {

constexpr int kMaxRecords = 16;

const std::string& FolderFor(int count) {
  static std::string folders[kMaxRecords + 1];
  std::string& folder = folders[count];
  if (!folder.empty()) return folder;
  const std::filesystem::path path = FuzzFolder() / ("sound" + std::to_string(count));
  db::PreloadData data;
  data.textureMemorySize = 2048 * 4;
  data.overlayCount = 2;
  for (int t = 0; t < db::kTypeCount; ++t) data.slotCounts[t] = 4;
  data.slotCounts[db::kSoundFX] = kMaxRecords + 2;
  data.root = {db::OverlayNode::Exclusive(
      {db::OverlayNode::Leaf(0), db::OverlayNode::Leaf(1).Records(db::kBase, db::kSoundFX, uint16_t(count), 0)})};
  db::WritePreload(path, data);
  folder = path.string();
  return folder;
}

SoundSample* Sample(int32_t id) {
  return static_cast<SoundSample*>(const_cast<void*>(Resource_Entry(ResourceTable::SoundFX, id)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 17) return 0;
  const int count = 1 + data[0] % kMaxRecords;
  ByteReader params(data + 1, 16, kDataCorrupt, "fuzz");
  const SoundParams p{params.U32(), params.U32(), params.I32(), params.U32()};
  const std::string& folder = FolderFor(count);
  AppDataDirectory = folder.c_str();
  FuzzWrite(std::filesystem::path(folder) / "overlay" / "1.ovl", data + 17, size - 17);
  if (Status s = GameResources_Install()) {
    Status_Release(s);
    return 0;
  }
  Status s = PreloadModule_Open();
  if (!s) s = SoundVoicesModule_Open();
  if (!s) {
    Status_Release(Catch_Try([&] {
      Preload_LoadOverlay(1);
      SoundVoice* held[kMaxRecords] = {};
      for (int32_t id = 0; id < count; ++id) {
        SoundParams q = p;
        q.pitch ^= static_cast<uint32_t>(id) * 0x9E3779B9u;
        Status_Release(Sound_PlayVoice(&held[id], Sample(id), q, id & 1));
        Status_Release(Sound_ResumeVoice(held[id]));
        Status_Release(Sound_PlayOneShot(Sample(id), q));
      }
      Status_Release(Sound_SetMasterVolume(p.extra & 0xFFFF));
      platform::headless::PullAudio(512);
      Preload_LoadOverlay(0);  // the block goes; the voices play on
      platform::headless::PullAudio(512);
      for (SoundVoice* v : held) Sound_StopVoice(v);
    }));
    SoundVoicesModule_Close();
    PreloadModule_Close();
  }
  Status_Release(s);
  return 0;
}
