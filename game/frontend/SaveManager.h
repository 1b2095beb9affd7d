// The save-game slots and the save file "Zolt.sav" in the game path: up to
// 14 slots of 2304 bytes, each the 1116-byte game state cut into nine blocks
// of 124 bytes, every block stored twice with its CRC so that one damaged
// copy is survived. Every change rewrites the file whole from an image in
// memory and replaces the old file in one step, so a failed write loses
// nothing. The game flow owns the one manager; every failure is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/core/Status.h"

inline constexpr StatusCode kSaveBadBlock = 0x8700;   // a block copy's CRC is wrong; from the pair: both are
inline constexpr StatusCode kSaveEndOfList = 0x8702;  // a slot with an empty name
inline constexpr StatusCode kSaveNoState = 0x8703;    // no game-state buffer

inline constexpr int32_t kSaveSlotMax = 14;
inline constexpr uint32_t kGameStateSize = 1116;
inline constexpr uint32_t kSaveBlockPayload = 124;
inline constexpr uint32_t kSaveBlocksPerSlot = 9;
inline constexpr uint32_t kSaveBlockBytes = 128;
inline constexpr uint32_t kSaveSlotBytes = 2 * kSaveBlockBytes * kSaveBlocksPerSlot;  // 2304
inline constexpr uint32_t kSaveNameMax = 31;
inline constexpr uint32_t kSaveCopyNameMax = 18;
inline constexpr int32_t kSaveLevelNameText = 224;  // + level number
inline constexpr const char* kSaveFileName = "Zolt.sav";

enum SaveWriteMode : int32_t { kSaveOverwrite = 0, kSaveCopy = 1, kSaveDelete = 2 };
enum SaveMediaState : int32_t { kSaveMediaNone = 0, kSaveMediaReady = 3 };
enum SaveSlotState : int32_t { kSlotNone = 2, kSlotReadable = 3, kSlotUnreadable = 4 };

struct SaveSlotEntry {
  uint8_t used = 0;  // filled from the file since that slot was last written
  int32_t state = 0;
  // Whole, but its level is not in the data: shown as damaged, never
  // loaded, copied or saved over (the data may hold the level again).
  uint8_t levelMissing = 0;
  char text[32] = {};  // the slot's player name
  uint32_t level = 0;
  uint32_t playTime = 0;  // seconds
};

// The reflected CRC-32 of polynomial 0xEDB88320 with the register starting
// at 0 and no final inversion: 124 zero bytes give 0, "abc" 0xCA6598D0.
uint32_t Save_Crc(const uint8_t* data, size_t size);
// The copy's name: a last digit 0 to 8 counts up, anything else gets a "1";
// never more than 18 characters.
std::string Save_CopyName(const char* name);

class SaveManager {
 public:
  SaveManager();
  ~SaveManager();
  SaveManager(const SaveManager&) = delete;
  SaveManager& operator=(const SaveManager&) = delete;

  // The buffer from zero: the name, then the level's block and the local
  // player's, each where it fits.
  void CaptureState();
  // The buffer into the manager's name, the level and the local player;
  // the name is stored as "Player Name".
  void RestoreState();
  bool IsMediaChanged() const { return false; }
  int32_t GetMediaState(bool rescan);
  // The slot count; a missing file reads as an empty list.
  int32_t RefreshSlotList(bool force);
  // Names a new game and selects a new slot at the end.
  void SetPlayerName(const char* name);
  void SaveSelectedSlot();
  void CopySlot(int32_t slot);
  void DeleteSlot(int32_t slot);
  // Reads slots 0..last into the buffer: it ends holding the last one read.
  void ScanSlots(int32_t last, bool keepSelection);
  int32_t GetSlotState(int32_t slot);
  // "%d. %s - %s %02d:%02d" into the buffer; returns the slot's state.
  int32_t FormatSlotText(char* text, size_t size, int32_t slot);
  bool IsSlotLocked(int32_t slot) const;
  void WriteSlots(SaveWriteMode mode);

  const char* Name() const { return name; }
  uint8_t* Buffer() { return buffer.get(); }
  int32_t SlotCount() const { return slotCount; }
  int32_t SelectedSlot() const { return selectedSlot; }
  void SelectSlot(int32_t slot) { selectedSlot = slot; }
  const SaveSlotEntry& Slot(int32_t slot) const { return slots[slot]; }
  const std::string& SavePath() const { return savePath; }

  uint8_t writeFlag = 0;

 private:
  // The file's bytes (cut at a bound no save file reaches).
  Status ReadFile(std::vector<uint8_t>* bytes) const;
  // ScanSlots over the file's bytes, read already.
  void ScanBytes(const std::vector<uint8_t>& file, int32_t last, bool keepSelection);
  // The rows read again from the file's bytes; the media ready.
  void ListBytes(const std::vector<uint8_t>& file);
  // After a copy or a delete, the rows read again.
  void RescanAfterWrite();
  void FillSlotEntry(int32_t slot);
  // Says the line on standard error and in the debug log, once a manager.
  void SayOnce(const std::string& text);

  char name[kSaveNameMax + 1] = {};
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t listScanned = 0;
  int32_t slotCount = 0;
  int32_t selectedSlot = 0;
  std::string gamePath;  // ends in a separator
  std::string savePath;
  SaveSlotEntry slots[kSaveSlotMax];
  int32_t mediaState = kSaveMediaNone;
  // What the last WriteSlots put in the file, when it wrote one.
  std::vector<uint8_t> written;
  bool wroteFile = false;
  std::vector<std::string> said;
};

// Replaces the file of the game path with the bytes whole (the platform's
// locked, synced replacement): the old file stays byte for byte when any
// step fails. 0x1001 when the file cannot be locked for writing, 0x1003
// when the new file cannot be written, synced or put in place.
Status SaveFile_Replace(const char* gamePath, const char* name, const std::vector<uint8_t>& bytes);
