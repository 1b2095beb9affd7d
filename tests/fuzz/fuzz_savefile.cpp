// Any bytes as "Zolt.sav": the slot list, every row's text, a scan and a
// restore of one slot, then a copy, a delete and a save, all in a game path
// of the target's own. Nothing is read out of bounds, and a rewrite gives
// back every whole slot behind the end of the list byte for byte. Built
// with ZOLTARIC_FUZZ_SLOT, the input is one slot among whole sample slots:
// its first byte says how many (0 to 3) come before it and after it, the
// rest is the slot, cut or grown to what the input gives.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzSampleSet.h"
#include "SaveFileWriter.h"
#include "game/base/Settings.h"
#include "game/frontend/SaveManager.h"
#include "game/world/World.h"
#include "kit/core/Catch.h"

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  const std::string* held = FuzzFiles_Get(path);
  return held ? std::vector<uint8_t>(held->begin(), held->end()) : std::vector<uint8_t>{};
}

template <class Block>
void Guarded(Block&& block) {
  Status_Release(Catch_Try(block));
}

#ifdef ZOLTARIC_FUZZ_SLOT
// The file around the input's slot: up to 3 whole slots before and after.
std::vector<uint8_t> AroundSlot(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> whole = databuilder::SaveFile({databuilder::SaveState("RACER", 22, 5025)});
  if (size == 0) return {};
  std::vector<uint8_t> file;
  for (int i = 0; i < (data[0] & 3); ++i) file.insert(file.end(), whole.begin(), whole.end());
  file.insert(file.end(), data + 1, data + size);
  for (int i = 0; i < (data[0] >> 2 & 3); ++i) file.insert(file.end(), whole.begin(), whole.end());
  return file;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
#ifdef ZOLTARIC_FUZZ_SLOT
  const std::vector<uint8_t> around = AroundSlot(input, inputSize);
  const uint8_t* data = around.data();
  const size_t size = around.size();
#else
  const uint8_t* data = input;
  const size_t size = inputSize;
#endif
  static const bool ready = [] {
    FuzzUseUserFolders();
    return true;
  }();
  (void)ready;
  static World world;
  world.MakeCurrent();
  const std::filesystem::path file = std::filesystem::path(Settings_GetGamePath()) / "Zolt.sav";
  // An empty stand-in on the disk: the file is there for the save manager,
  // and the name lookup finds it at once instead of listing its folder at
  // every open; its bytes are held in memory. A damaged file is kept aside
  // on the disk, where the rewrite that follows puts a stand-in again (the
  // held files' replace does): what was kept aside goes after each write.
  static const std::string folder = [&] {
    std::filesystem::create_directories(file.parent_path());
    return file.parent_path().string();
  }();
  const auto standIn = [&] {
    if (DIR* dir = opendir(folder.c_str())) {
      while (const dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, "Zolt.sav.bad-", 13) == 0) unlinkat(dirfd(dir), entry->d_name, 0);
      closedir(dir);
    }
    if (access(file.c_str(), F_OK) == 0) return;
    if (std::fclose(std::fopen(file.c_str(), "wb")) != 0) std::abort();
  };
  standIn();
  FuzzWrite(file, data, size);

  SaveManager manager;
  const int32_t listed = manager.RefreshSlotList(true);
  if (listed < 0 || listed > kSaveSlotMax) std::abort();
  char text[64];
  for (int32_t slot = -1; slot <= kSaveSlotMax; ++slot) manager.FormatSlotText(text, sizeof text, slot);
  // Each scan reads and parses the whole file: one slot's, chosen by the
  // input's last byte, is restored.
  if (listed > 0) {
    Guarded([&] {
      manager.ScanSlots(data[size - 1] % listed, false);
      manager.RestoreState();
    });
  }

  // The slots behind the list's end, whole ones only.
  const size_t whole = std::min<size_t>(size, 64 * kSaveSlotBytes) / kSaveSlotBytes * kSaveSlotBytes;
  const size_t from = static_cast<size_t>(listed) * kSaveSlotBytes;
  const std::vector<uint8_t> tail(data + std::min(from, whole), data + whole);
  if (listed > 0) {
    Guarded([&] { manager.DeleteSlot(0); });
    standIn();
    const std::vector<uint8_t> after = ReadAll(file);
    if (after.size() != (static_cast<size_t>(listed) - 1) * kSaveSlotBytes + tail.size()) std::abort();
    if (!std::equal(tail.begin(), tail.end(), after.end() - static_cast<ptrdiff_t>(tail.size()))) std::abort();
    Guarded([&] { manager.CopySlot(0); });
    standIn();
  }
  Guarded([&] {
    manager.SetPlayerName("FUZZ");
    manager.CaptureState();
    manager.SaveSelectedSlot();
  });
  return 0;
}
