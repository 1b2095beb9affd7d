#include "game/frontend/SaveManager.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/base/Settings.h"
#include "game/player/PlayerController.h"
#include "game/world/LevelController.h"
#include "game/world/World.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Resource.h"
#include "platform/File.h"
#include "platform/UserDirs.h"

namespace {

namespace fs = std::filesystem;

const StaticStatus BadBlockStatus{kSaveBadBlock};
const StaticStatus EndOfListStatus{kSaveEndOfList};
const StaticStatus NoStateStatus{kSaveNoState};

// No save file reaches this (14 slots are 32256 bytes); a longer file is
// read up to it, so a hostile file costs no more memory than this.
constexpr size_t kSaveFileReadMax = 64 * kSaveSlotBytes;

// The fill after a block copy up to the next 128 bytes: never written for
// the 124-byte payloads, where payload and CRC make 128 exactly.
constexpr uint32_t BlockFill(uint32_t length) {
  const uint32_t fill = kSaveBlockBytes - (length + 4) % kSaveBlockBytes;
  return fill == kSaveBlockBytes ? 0 : fill;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void WriteBlockTwice(std::vector<uint8_t>& out, const uint8_t* payload, uint32_t length) {
  const uint32_t crc = Save_Crc(payload, length);
  for (int copy = 0; copy < 2; ++copy) {
    out.insert(out.end(), payload, payload + length);
    PutU32(out, crc);
    // The fill is the CRC table's first entries, little-endian.
    const z_crc_t* table = get_crc_table();
    for (uint32_t i = 0; i < BlockFill(length); ++i) {
      out.push_back(static_cast<uint8_t>(table[i / 4] >> (8 * (i % 4))));
    }
  }
}

// The length of a name that must end within the first `size` bytes, or -1.
int32_t BoundedLength(const uint8_t* text, size_t size) {
  const void* end = std::memchr(text, 0, size);
  return end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - text) : -1;
}

uint32_t GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

// The level a readable slot's state names: the word after its name.
uint32_t StateLevel(const uint8_t* state) {
  const int32_t length = BoundedLength(state, kSaveNameMax + 1);
  return length < 0 ? 0 : GetU32(state + length + 1);
}

// "slot 3 (RACER) names level 77, which the data does not hold"
std::string MissingLevelText(int32_t slot, const char* name, uint32_t level) {
  return "save slot " + std::to_string(slot + 1) + " (" + name + ") names level " + std::to_string(level) +
         ", which the data does not hold";
}

// How one slot of the file reads.
enum class SlotRead { Good, End, Damaged };

// One copy of a block at `at`: usable when it is all there and its CRC holds.
bool ReadCopy(const uint8_t* bytes, size_t size, size_t at, uint8_t* payload) {
  if (at + kSaveBlockPayload + 4 > size) return false;
  std::memcpy(payload, bytes + at, kSaveBlockPayload);
  return Save_Crc(payload, kSaveBlockPayload) == GetU32(bytes + at + kSaveBlockPayload);
}

// Decodes the slot stored in bytes (a whole slot, or what is left of the
// last one of a cut file) into state: each block from its first good copy.
SlotRead DecodeSlot(const uint8_t* bytes, size_t size, uint8_t* state) {
  for (uint32_t b = 0; b < kSaveBlocksPerSlot; ++b) {
    uint8_t* payload = state + kSaveBlockPayload * b;
    const size_t at = static_cast<size_t>(b) * 2 * kSaveBlockBytes;
    if (!ReadCopy(bytes, size, at, payload) && !ReadCopy(bytes, size, at + kSaveBlockBytes, payload)) {
      return SlotRead::Damaged;
    }
    if (b == 0 && payload[0] == 0) return SlotRead::End;
  }
  // The level and the play time follow a name that ends inside its room.
  return BoundedLength(state, kSaveNameMax + 1) < 0 ? SlotRead::Damaged : SlotRead::Good;
}

// The slots of a file: the list up to its end marker or the file's end,
// every slot in it readable or damaged; what follows the list.
struct SaveList {
  std::vector<SlotRead> reads;
  std::vector<std::vector<uint8_t>> states;  // the game state of each readable slot
  std::vector<std::vector<uint8_t>> stored;  // each slot's bytes as stored
  size_t end = 0;                            // bytes of the list in the file
  bool whole = true;                         // a rewrite keeps every byte
  int32_t Count() const { return static_cast<int32_t>(reads.size()); }
  int32_t Readable() const { return static_cast<int32_t>(std::count(reads.begin(), reads.end(), SlotRead::Good)); }
};

SaveList ParseSave(const std::vector<uint8_t>& file) {
  SaveList list;
  for (int32_t i = 0; i < kSaveSlotMax; ++i) {
    const size_t at = static_cast<size_t>(i) * kSaveSlotBytes;
    if (at >= file.size()) break;
    const size_t size = std::min<size_t>(kSaveSlotBytes, file.size() - at);
    std::vector<uint8_t> state(kGameStateSize, 0);
    const SlotRead read = DecodeSlot(file.data() + at, size, state.data());
    if (read == SlotRead::End) break;
    list.reads.push_back(read);
    list.states.push_back(read == SlotRead::Good ? std::move(state) : std::vector<uint8_t>());
    list.stored.emplace_back(file.begin() + static_cast<ptrdiff_t>(at),
                             file.begin() + static_cast<ptrdiff_t>(at + size));
    // A damaged slot cut short is filled out to a whole slot: its bytes
    // change, so the file is kept aside before the rewrite.
    if (read == SlotRead::Damaged && size < kSaveSlotBytes) list.whole = false;
    list.end = at + size;
  }
  // Behind the list only whole slots go back.
  if ((file.size() - list.end) % kSaveSlotBytes != 0) list.whole = false;
  return list;
}

struct FileCloser {
  void operator()(File* file) const { std::fclose(file); }
};

}  // namespace

uint32_t Save_Crc(const uint8_t* data, size_t size) {
  // zlib's register starts inverted and is inverted at the end: starting it
  // at all ones and inverting its result gives the register that starts at 0.
  return static_cast<uint32_t>(crc32(0xFFFFFFFFul, data, static_cast<uInt>(size)) ^ 0xFFFFFFFFul);
}

std::string Save_CopyName(const char* name) {
  std::string copy(name, strnlen(name, kSaveNameMax));
  const size_t length = copy.size();
  const char last = length ? copy.back() : '\0';
  if (last >= '0' && last <= '8') {
    const size_t at = std::min<size_t>(length - 1, kSaveCopyNameMax - 1);
    copy.resize(at);
    copy.push_back(static_cast<char>(last + 1));
  } else {
    copy.resize(std::min<size_t>(length, kSaveCopyNameMax - 1));
    copy.push_back('1');
  }
  return copy;
}

Status SaveFile_Replace(const char* gamePath, const char* name, const std::vector<uint8_t>& bytes) {
  const std::string target = platform::MapPath((std::string(gamePath ? gamePath : "") + name).c_str());
  if (target.empty()) return Status_MakeText(kFileOpenFailed, name);
  // Under the file's lock, a new file beside it, synced, renamed over it and
  // the folder synced; any failure leaves the old file as it was.
  std::string step;
  const int code = platform::ReplaceFile(
      target,
      [&bytes](std::string* text) {
        text->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
      },
      &step);
  if (!code) return nullptr;
  const std::string text = target + " (" + step + ": " + std::strerror(code) + ")";
  // Without its lock the file cannot be opened for writing at all.
  return Status_MakeText(step == "lock" ? kFileOpenFailed : kFileWriteFailed, text.c_str());
}

SaveManager::SaveManager()
    : buffer(new uint8_t[kGameStateSize]()),
      gamePath(Settings_GetGamePath()),
      savePath(std::string(gamePath) + kSaveFileName) {}

SaveManager::~SaveManager() = default;

namespace {
// The bytes of an open save file, which it closes.
Status ReadOpenSave(File* raw, std::vector<uint8_t>* bytes) {
  std::unique_ptr<File, FileCloser> file(raw);
  const uint64_t left = File_BytesLeft(raw);
  size_t size = left == UINT64_MAX ? kSaveFileReadMax : static_cast<size_t>(std::min<uint64_t>(left, kSaveFileReadMax));
  bytes->resize(size);
  return File_Read(bytes->data(), raw, static_cast<uint32_t>(size));
}
}  // namespace

Status SaveManager::ReadFile(std::vector<uint8_t>* bytes) const {
  File* raw = nullptr;
  if (Status s = File_OpenInGamePath(&raw, gamePath.c_str(), kSaveFileName, 0)) return s;
  return ReadOpenSave(raw, bytes);
}

void SaveManager::FillSlotEntry(int32_t slot) {
  // The level and the play time are the two words after the name, which
  // must end inside the name's room.
  const int32_t length = BoundedLength(buffer.get(), kSaveNameMax + 1);
  if (length < 0) Status_Throw(&BadBlockStatus);
  SaveSlotEntry& entry = slots[slot];
  std::memcpy(entry.text, buffer.get(), static_cast<size_t>(length) + 1);
  entry.level = GetU32(buffer.get() + length + 1);
  entry.playTime = GetU32(buffer.get() + length + 5);
  entry.state = kSlotReadable;
  entry.levelMissing = 0;
  entry.used = 1;
  if (!Level_IsInData(entry.level)) {
    entry.state = kSlotUnreadable;
    entry.levelMissing = 1;
    SayOnce("zoltaric: " + MissingLevelText(slot, entry.text, entry.level) + " (" + savePath +
            "); it is shown as damaged, not loaded, and kept as it is");
  }
}

void SaveManager::SayOnce(const std::string& text) {
  if (std::find(said.begin(), said.end(), text) != said.end()) return;
  said.push_back(text);
  std::fprintf(stderr, "%s\n", text.c_str());
  platform::AppendDebugLog(text.c_str());
}

void SaveManager::ScanSlots(int32_t last, bool keepSelection) {
  std::vector<uint8_t> file;
  Status_Throw(ReadFile(&file));
  ScanBytes(file, last, keepSelection);
}

void SaveManager::ScanBytes(const std::vector<uint8_t>& file, int32_t last, bool keepSelection) {
  if (!keepSelection) selectedSlot = last;
  const SaveList list = ParseSave(file);
  slotCount = list.Count();
  // A damaged slot shows as damaged; every slot after it is read as well.
  for (int32_t i = 0; i <= last && i < slotCount; ++i) {
    if (list.reads[i] == SlotRead::Good) {
      std::memcpy(buffer.get(), list.states[i].data(), kGameStateSize);
      FillSlotEntry(i);
    } else {
      slots[i] = SaveSlotEntry{};
      slots[i].state = kSlotUnreadable;
      slots[i].used = 1;
    }
  }
  if (keepSelection) return;
  if (last < 0 || last >= slotCount) {
    selectedSlot = slotCount;
    Status_Throw(&EndOfListStatus);
  }
  if (list.reads[last] != SlotRead::Good) Status_Throw(&BadBlockStatus);
  if (slots[last].levelMissing) {
    Status_Throw(Status_MakeText(kSaveBadBlock, MissingLevelText(last, slots[last].text, slots[last].level).c_str()));
  }
  std::memcpy(buffer.get(), list.states[last].data(), kGameStateSize);
}

int32_t SaveManager::RefreshSlotList(bool force) {
  if (listScanned && !force) return slotCount;
  Status s = Catch_Try([&] {
    File* raw = nullptr;
    for (int attempt = 0;; ++attempt) {
      Status open = File_OpenInGamePath(&raw, gamePath.c_str(), kSaveFileName, 0);
      if (!open) break;
      if (attempt == 3) {
        slotCount = 0;
        // A file that is there but cannot be read lists no slot; say why.
        std::error_code ec;
        const std::string mapped = platform::MapPath(savePath.c_str());
        if (!mapped.empty() && fs::symlink_status(mapped, ec).type() != fs::file_type::not_found) {
          char text[400];
          Status_Describe(text, sizeof text, open);
          SayOnce(std::string("zoltaric: the save file cannot be used: ") + text +
                  "; no slot is read from it and nothing is written over it");
        }
        Status_Throw(open);
      }
      Status_Release(open);
    }
    // The list is read from the file the open found, not opened again.
    std::vector<uint8_t> file;
    Status read = ReadOpenSave(raw, &file);
    for (SaveSlotEntry& entry : slots) entry.used = 0;
    Status_Throw(read);
    ScanBytes(file, kSaveSlotMax - 1, true);
  });
  Status_Release(s);
  mediaState = kSaveMediaReady;
  return slotCount;
}

void SaveManager::ListBytes(const std::vector<uint8_t>& file) {
  for (SaveSlotEntry& entry : slots) entry.used = 0;
  Status_Release(Catch_Try([&] { ScanBytes(file, kSaveSlotMax - 1, true); }));
  mediaState = kSaveMediaReady;
}

// The file holds what the write put there: its rows are read from those
// bytes rather than from the file opened and read once more. A write that
// did not happen leaves the rows to be read from the file.
void SaveManager::RescanAfterWrite() {
  if (!wroteFile) {
    GetMediaState(true);
    return;
  }
  wroteFile = false;
  const std::vector<uint8_t> file = std::move(written);
  written.clear();
  ListBytes(file);
  listScanned = 1;
}

int32_t SaveManager::GetMediaState(bool rescan) {
  if (rescan) listScanned = 0;
  if (!listScanned) {
    RefreshSlotList(false);
    listScanned = 1;
  }
  return mediaState;
}

void SaveManager::SetPlayerName(const char* text) {
  std::snprintf(name, sizeof name, "%s", text ? text : "");
  GetMediaState(false);
  selectedSlot = slotCount;
}

void SaveManager::CaptureState() {
  // Nothing of the slot read last reaches the new save.
  std::memset(buffer.get(), 0, kGameStateSize);
  const uint32_t length = static_cast<uint32_t>(strnlen(name, kSaveNameMax));
  std::memcpy(buffer.get(), name, length);
  uint32_t position = length + 1;
  // Each part advances the position by what it wrote (or to its own size
  // when it did not fit); a part past the buffer gets no room.
  const auto room = [&position] { return position < kGameStateSize ? kGameStateSize - position : 0u; };
  if (CurrentWorld) CurrentWorld->level.WriteState(buffer.get(), position, room());
  if (PlayerController* player = Player_GetLocal()) player->WriteState(buffer.get(), position, room());
}

void SaveManager::RestoreState() {
  if (!buffer) Status_Throw(&NoStateStatus);
  const uint32_t length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(buffer.get()), kSaveNameMax));
  std::memcpy(name, buffer.get(), length);
  name[length] = '\0';
  // A name of 31 characters without its zero is read as the game wrote it:
  // the blocks follow the 32 bytes.
  uint32_t position = length + 1;
  const auto room = [&position] { return position < kGameStateSize ? kGameStateSize - position : 0u; };
  if (CurrentWorld) CurrentWorld->level.ReadState(buffer.get(), position, room());
  if (PlayerController* player = Player_GetLocal()) player->ReadState(buffer.get(), position, room());
  Settings_SavePlayerName(name, nullptr);
}

void SaveManager::WriteSlots(SaveWriteMode mode) {
  writeFlag = 1;
  listScanned = 0;
  wroteFile = false;
  std::vector<uint8_t> file;
  std::error_code ec;
  const std::string mapped = platform::MapPath(savePath.c_str());
  // Only a file that is not there at all starts a new list: one that is
  // there but cannot be read now (unreadable, not a regular file, a link
  // loop) is never written over.
  const bool there = mapped.empty() || fs::symlink_status(mapped, ec).type() != fs::file_type::not_found;
  // A regular file larger than any list of slots is not a save file of
  // ours: it goes aside whole rather than being cut to what is read of it.
  const bool oversized =
      !mapped.empty() && fs::is_regular_file(mapped, ec) && fs::file_size(mapped, ec) > kSaveFileReadMax;
  if (oversized) {
    file.clear();
  } else if (Status open = ReadFile(&file)) {
    if (there) {
      listScanned = 1;
      Status_Throw(open);
    }
    Status_Release(open);
    file.clear();
  }
  SaveList list = ParseSave(file);
  // A file of the game path with no slot that can be read is not a list to
  // keep writing into: it goes aside whole, and a save starts a new list.
  // Its damaged slots are still the player's to delete one by one.
  const bool unusable = oversized || (there && list.Count() > 0 && list.Readable() == 0);
  const bool keepAside = there && (unusable || !list.whole);
  const bool restart = oversized || (unusable && mode == kSaveOverwrite);
  if (restart) list = SaveList{};
  slotCount = list.Count();
  if (slotCount == 0 && selectedSlot > 0) selectedSlot = 0;
  if (mode != kSaveOverwrite && (selectedSlot < 0 || selectedSlot >= slotCount)) {
    listScanned = 1;
    if (slotCount == 0) GetMediaState(true);
    return;  // no slot to copy or delete
  }
  selectedSlot = std::clamp(selectedSlot, 0, slotCount);
  const bool newSlot = mode == kSaveCopy || (mode == kSaveOverwrite && selectedSlot == slotCount);
  if (newSlot && slotCount >= kSaveSlotMax) {
    // A 15th slot would be read by no scan and dropped by the next rewrite.
    writeFlag = 0;
    listScanned = 1;
    Status_Throw(Status_MakeText(kFileWriteFailed, (savePath + ": every slot is used").c_str()));
  }
  if (mode == kSaveCopy && list.reads[selectedSlot] != SlotRead::Good) {
    listScanned = 1;
    Status_Throw(&BadBlockStatus);
  }
  // A whole slot of a level the data does not hold is kept as it is.
  if (mode != kSaveDelete && selectedSlot < slotCount && list.reads[selectedSlot] == SlotRead::Good) {
    const uint8_t* state = list.states[selectedSlot].data();
    const uint32_t level = StateLevel(state);
    if (!Level_IsInData(level)) {
      listScanned = 1;
      const std::string text = MissingLevelText(selectedSlot, reinterpret_cast<const char*>(state), level) + " (" +
                               savePath + "): it is not " + (mode == kSaveCopy ? "copied" : "saved over");
      Status_Throw(Status_MakeText(mode == kSaveCopy ? kSaveBadBlock : kFileWriteFailed, text.c_str()));
    }
  }

  // Readable slots are written afresh (a damaged copy is mended); damaged
  // ones go back as they were stored, filled out to a whole slot.
  std::vector<uint8_t> out;
  const auto writeState = [&out](const uint8_t* state) {
    for (uint32_t at = 0; at < kGameStateSize; at += kSaveBlockPayload)
      WriteBlockTwice(out, state + at, kSaveBlockPayload);
  };
  for (int32_t slot = 0; slot < slotCount; ++slot) {
    if (mode == kSaveDelete && slot == selectedSlot) continue;
    if (mode == kSaveOverwrite && slot == selectedSlot) {
      writeState(buffer.get());
    } else if (list.reads[slot] == SlotRead::Good) {
      writeState(list.states[slot].data());
    } else {
      // Filled with ones, whose CRC words never hold: zeros would read as
      // blocks of zeros with their CRC.
      out.insert(out.end(), list.stored[slot].begin(), list.stored[slot].end());
      out.resize(out.size() + (kSaveSlotBytes - list.stored[slot].size()), 0xFF);
    }
  }
  if (mode == kSaveOverwrite && selectedSlot == slotCount) writeState(buffer.get());
  if (mode == kSaveCopy) {
    const uint8_t* source = list.states[selectedSlot].data();
    std::vector<uint8_t> copy(kGameStateSize, 0);
    const size_t sourceLength = strnlen(reinterpret_cast<const char*>(source), kSaveNameMax);
    const std::string copyName = Save_CopyName(reinterpret_cast<const char*>(source));
    std::memcpy(copy.data(), copyName.c_str(), copyName.size() + 1);
    // What the source holds after its name, the rest zero.
    const size_t room = kGameStateSize - (copyName.size() + 1);
    const size_t held = kGameStateSize - (sourceLength + 1);
    std::memcpy(copy.data() + copyName.size() + 1, source + sourceLength + 1, std::min(room, held));
    writeState(copy.data());
  }
  // The slots behind the list's end go back as they were, whole slots only.
  if (!restart && file.size() > list.end) {
    const size_t tail = (file.size() - list.end) / kSaveSlotBytes * kSaveSlotBytes;
    out.insert(out.end(), file.begin() + static_cast<ptrdiff_t>(list.end),
               file.begin() + static_cast<ptrdiff_t>(list.end + tail));
  }
  listScanned = 1;
  if (keepAside) {
    int error = 0;
    const std::string aside = platform::KeepFileAside(mapped, &error);
    if (aside.empty()) {
      mediaState = kSaveMediaReady;
      Status_Throw(Status_MakeText(kFileWriteFailed,
                                   (mapped + " (cannot be kept aside: " + std::strerror(error) + ")").c_str()));
    }
    const std::string text = "zoltaric: the save file " + mapped + " could not be used whole (" +
                             (oversized  ? std::string("larger than any list of slots")
                              : unusable ? std::string("no slot can be read")
                                         : std::string("damaged or cut short")) +
                             "); it is kept as " + aside;
    std::fprintf(stderr, "%s\n", text.c_str());
    platform::AppendDebugLog(text.c_str());
  }
  if (Status s = SaveFile_Replace(gamePath.c_str(), kSaveFileName, out)) {
    if (s->Code() == kFileOpenFailed) writeFlag = 0;
    mediaState = kSaveMediaReady;
    Status_Throw(s);
  }
  slotCount += (newSlot ? 1 : 0) - (mode == kSaveDelete ? 1 : 0);
  // The rows are read again from the file written.
  for (SaveSlotEntry& entry : slots) entry.used = 0;
  written = std::move(out);
  wroteFile = true;
}

void SaveManager::SaveSelectedSlot() {
  WriteSlots(kSaveOverwrite);
  wroteFile = false;
  written = {};
  if (selectedSlot >= 0 && selectedSlot < kSaveSlotMax) slots[selectedSlot].used = 0;
}

void SaveManager::CopySlot(int32_t slot) {
  selectedSlot = slot;
  WriteSlots(kSaveCopy);
  RescanAfterWrite();
}

void SaveManager::DeleteSlot(int32_t slot) {
  selectedSlot = slot;
  WriteSlots(kSaveDelete);
  RescanAfterWrite();
}

int32_t SaveManager::GetSlotState(int32_t slot) {
  if (slot < 0 || slot >= slotCount || slot >= kSaveSlotMax) return kSlotNone;
  SaveSlotEntry& entry = slots[slot];
  if (!entry.used) {
    Status_Release(Catch_Try([&] { ScanSlots(slot, true); }));
    if (!entry.used) entry.state = kSlotUnreadable;
  }
  return entry.state;
}

int32_t SaveManager::FormatSlotText(char* text, size_t size, int32_t slot) {
  const int32_t state = GetSlotState(slot);
  if (state != kSlotReadable) return state;
  const SaveSlotEntry& entry = slots[slot];
  const char* level = nullptr;
  if (entry.level <= static_cast<uint32_t>(INT32_MAX - kSaveLevelNameText)) {
    level = static_cast<const char*>(
        Resource_Entry(ResourceTable::Text, static_cast<int32_t>(entry.level) + kSaveLevelNameText));
  }
  std::snprintf(text, size, "%d. %s - %s %02u:%02u", slot + 1, entry.text, level ? level : "", entry.playTime / 3600,
                (entry.playTime / 60) % 60);
  return state;
}

bool SaveManager::IsSlotLocked(int32_t slot) const {
  return slot >= 0 && slot < kSaveSlotMax && slots[slot].level == 1;
}
