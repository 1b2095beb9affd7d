#include "game/frontend/SaveManager.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "game/base/Settings.h"
#include "game/player/PlayerController.h"
#include "game/world/World.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Catch.h"
#include "kit/core/File.h"
#include "kit/core/Resource.h"
#include "platform/File.h"

namespace {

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

// One copy: its payload is read and checked only with a destination;
// without one it is stepped over.
void ReadBlock(uint8_t* destination, ByteReader& in, uint32_t length) {
  const size_t start = in.Offset();
  uint32_t stored = 0;
  if (destination) {
    in.Bytes(destination, length);
    stored = in.U32();
  }
  in.Seek(start + length + 4 + BlockFill(length));
  if (destination && Save_Crc(destination, length) != stored) Status_Throw(&BadBlockStatus);
}

// The first good copy of a doubled block; the reader ends after both.
void ReadBlockPair(uint8_t* destination, ByteReader& in, uint32_t length) {
  bool good = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (good || !destination) {
      ReadBlock(nullptr, in, length);
      continue;
    }
    Status s = Catch_Try([&] { ReadBlock(destination, in, length); });
    if (!s) {
      good = true;
    } else if (s->Code() == kSaveBadBlock) {
      Status_Release(s);
    } else {
      Status_Throw(s);
    }
  }
  if (destination && !good) Status_Throw(&BadBlockStatus);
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

Status SaveManager::ReadFile(std::vector<uint8_t>* bytes) const {
  File* raw = nullptr;
  if (Status s = File_OpenInGamePath(&raw, gamePath.c_str(), kSaveFileName, 0)) return s;
  std::unique_ptr<File, FileCloser> file(raw);
  const uint64_t left = File_BytesLeft(raw);
  size_t size = left == UINT64_MAX ? kSaveFileReadMax : static_cast<size_t>(std::min<uint64_t>(left, kSaveFileReadMax));
  bytes->resize(size);
  return File_Read(bytes->data(), raw, static_cast<uint32_t>(size));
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
  entry.used = 1;
}

void SaveManager::ScanSlots(int32_t last, bool keepSelection) {
  std::vector<uint8_t> file;
  Status_Throw(ReadFile(&file));
  if (!keepSelection) selectedSlot = last;
  ByteReader in(file.data(), file.size(), kFileReadFailed, "Zolt.sav");
  int32_t read = 0;
  for (int32_t i = 0; i <= last && i < kSaveSlotMax; ++i) {
    Status s = Catch_Try([&] {
      for (uint32_t b = 0; b < kSaveBlocksPerSlot; ++b) {
        ReadBlockPair(buffer.get() + kSaveBlockPayload * b, in, kSaveBlockPayload);
        if (b == 0 && buffer[0] == 0) Status_Throw(&EndOfListStatus);
      }
      FillSlotEntry(i);
    });
    if (s) {
      slotCount = i;
      if (keepSelection) {
        Status_Release(s);
        break;
      }
      selectedSlot = i;
      Status_Throw(s);
    }
    ++read;
  }
  if (read > slotCount) slotCount = read;
}

int32_t SaveManager::RefreshSlotList(bool force) {
  if (listScanned && !force) return slotCount;
  Status s = Catch_Try([&] {
    for (int attempt = 0;; ++attempt) {
      File* raw = nullptr;
      Status open = File_OpenInGamePath(&raw, gamePath.c_str(), kSaveFileName, 0);
      if (!open) {
        std::fclose(raw);
        break;
      }
      if (attempt == 3) {
        slotCount = 0;
        Status_Throw(open);
      }
      Status_Release(open);
    }
    for (SaveSlotEntry& entry : slots) entry.used = 0;
    ScanSlots(kSaveSlotMax - 1, true);
  });
  Status_Release(s);
  mediaState = kSaveMediaReady;
  return slotCount;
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
  if (CurrentWorld) CurrentWorld->level.WriteState(buffer.get(), position, kGameStateSize - position);
  // The local player's block and its said-once set follow here; the
  // player controller of this build saves none.
  (void)Player_GetLocal();
}

void SaveManager::RestoreState() {
  if (!buffer) Status_Throw(&NoStateStatus);
  const uint32_t length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(buffer.get()), kSaveNameMax));
  std::memcpy(name, buffer.get(), length);
  name[length] = '\0';
  // A name of 31 characters without its zero is read as the game wrote it:
  // the blocks follow the 32 bytes.
  uint32_t position = length + 1;
  if (CurrentWorld) CurrentWorld->level.ReadState(buffer.get(), position, kGameStateSize - position);
  Settings_SavePlayerName(name, nullptr);
}

void SaveManager::WriteSlots(SaveWriteMode mode) {
  writeFlag = 1;
  listScanned = 0;
  std::vector<uint8_t> file;
  std::vector<uint8_t> image;
  std::vector<uint8_t> tail;
  if (Status open = ReadFile(&file)) {
    // Only a file that is not there starts a new list: one that is there
    // but cannot be read now keeps its slots.
    std::error_code ec;
    const std::string mapped = platform::MapPath(savePath.c_str());
    if (!mapped.empty() && std::filesystem::exists(mapped, ec)) {
      listScanned = 1;
      Status_Throw(open);
    }
    if (selectedSlot > 0) selectedSlot = 0;
    Status_Release(open);
    GetMediaState(true);
    if (mode != kSaveOverwrite) return;  // no slot to copy or delete
    image.assign(kGameStateSize, 0);
  } else {
    if (mode != kSaveOverwrite && (selectedSlot < 0 || selectedSlot >= slotCount)) {
      listScanned = 1;
      return;
    }
    selectedSlot = std::clamp(selectedSlot, 0, slotCount);
    const bool newSlot = mode == kSaveCopy || (mode == kSaveOverwrite && selectedSlot == slotCount);
    if (newSlot && slotCount >= kSaveSlotMax) {
      // A 15th slot would be read by no scan and dropped by the next rewrite.
      writeFlag = 0;
      Status_Throw(Status_MakeText(kFileWriteFailed, (savePath + ": every slot is used").c_str()));
    }
    const int32_t slotsOut = slotCount + (mode == kSaveDelete ? -1 : newSlot ? 1 : 0);
    image.assign(static_cast<size_t>(slotsOut) * kGameStateSize, 0);
    ByteReader in(file.data(), file.size(), kFileReadFailed, "Zolt.sav");
    uint8_t* next = image.data();
    for (int32_t slot = 0; slot < slotCount; ++slot) {
      const bool skip = mode == kSaveDelete && slot == selectedSlot;
      for (uint32_t b = 0; b < kSaveBlocksPerSlot; ++b) {
        ReadBlockPair(skip ? nullptr : next, in, kSaveBlockPayload);
        if (!skip) next += kSaveBlockPayload;
      }
    }
    listScanned = 1;
    // The slots behind the list's end (a slot that could not be read, and
    // all after it) go back as they were, whole slots only.
    const size_t end = file.size() / kSaveSlotBytes * kSaveSlotBytes;
    const size_t from = static_cast<size_t>(slotCount) * kSaveSlotBytes;
    if (end > from)
      tail.assign(file.begin() + static_cast<ptrdiff_t>(from), file.begin() + static_cast<ptrdiff_t>(end));
  }

  if (mode == kSaveOverwrite) {
    std::memcpy(image.data() + static_cast<size_t>(kGameStateSize) * selectedSlot, buffer.get(), kGameStateSize);
  } else if (mode == kSaveCopy) {
    const uint8_t* source = image.data() + static_cast<size_t>(kGameStateSize) * selectedSlot;
    uint8_t* copy = image.data() + image.size() - kGameStateSize;
    const size_t sourceLength = strnlen(reinterpret_cast<const char*>(source), kSaveNameMax);
    const std::string copyName = Save_CopyName(reinterpret_cast<const char*>(source));
    std::memcpy(copy, copyName.c_str(), copyName.size() + 1);
    // What the source holds after its name, the rest zero.
    const size_t room = kGameStateSize - (copyName.size() + 1);
    const size_t held = kGameStateSize - (sourceLength + 1);
    std::memcpy(copy + copyName.size() + 1, source + sourceLength + 1, std::min(room, held));
  }

  std::vector<uint8_t> out;
  out.reserve(image.size() / kGameStateSize * kSaveSlotBytes + tail.size());
  for (size_t at = 0; at < image.size(); at += kSaveBlockPayload) {
    WriteBlockTwice(out, image.data() + at, kSaveBlockPayload);
  }
  out.insert(out.end(), tail.begin(), tail.end());
  if (Status s = SaveFile_Replace(gamePath.c_str(), kSaveFileName, out)) {
    if (s->Code() == kFileOpenFailed) writeFlag = 0;
    mediaState = kSaveMediaReady;
    Status_Throw(s);
  }
  if (mode == kSaveOverwrite && selectedSlot >= slotCount) slotCount = selectedSlot + 1;
}

void SaveManager::SaveSelectedSlot() {
  WriteSlots(kSaveOverwrite);
  if (selectedSlot >= 0 && selectedSlot < kSaveSlotMax) slots[selectedSlot].used = 0;
}

void SaveManager::CopySlot(int32_t slot) {
  selectedSlot = slot;
  WriteSlots(kSaveCopy);
  GetMediaState(true);
}

void SaveManager::DeleteSlot(int32_t slot) {
  selectedSlot = slot;
  WriteSlots(kSaveDelete);
  GetMediaState(true);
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
