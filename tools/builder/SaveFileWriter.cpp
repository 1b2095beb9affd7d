/*
 * Builds save files from the inside out: a player block goes into a game state, SaveSlot cuts the
 * state into checksummed blocks stored twice, and SaveFile joins the slots. DamageSaveBlock then
 * spoils one stored checksum in a finished file. Numbers are stored low byte first.
 */
#include "SaveFileWriter.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace databuilder {

namespace {

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Uses the reflected CRC-32 polynomial but starts at 0 and skips the final inversion, so zlib's
// crc32 gives other values. Empty or all-zero data yields 0.
uint32_t SaveCrc(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::vector<uint8_t> SavePlayerBlock(const SavePlayer& player) {
  std::vector<uint8_t> block(150 + 24, 0);
  // Id 10 sets bit 2 of byte 1. Items are stored at 0 and again at 150, where an id above 191
  // throws std::out_of_range. Hints below 96 stay clear of that second set.
  const auto setBit = [&](size_t at, uint32_t bit) { block.at(at + bit / 8) |= static_cast<uint8_t>(1u << (bit % 8)); };
  for (uint32_t id : player.items) {
    setBit(0, id);
    setBit(150, id);
  }
  for (uint32_t hint : player.seenHints) setBit(138, hint);
  Put32(&block[48], 1);
  Put32(&block[52], 0);
  Put32(&block[56], 8);
  for (int weapon = 0; weapon < 16; ++weapon) {
    const bool unlimited = weapon <= 3 || weapon == 6 || weapon == 7;
    Put32(&block[60 + 4 * weapon], unlimited ? 0xFFFFFFFFu : 0u);
  }
  return block;
}

std::vector<uint8_t> SaveState(const std::string& name, uint32_t level, uint32_t playTime,
                               const std::vector<uint8_t>& levelRest, const std::vector<uint8_t>& player) {
  std::vector<uint8_t> state(kSaveStateBytes, 0);
  if (name.size() > 31) throw std::invalid_argument("a saved name holds at most 31 characters");
  std::copy(name.begin(), name.end(), state.begin());
  // What follows the name moves with its length: after "Bob" the level is at 4 and the player
  // block at 914. A 31-character name leaves exactly 174 bytes for the player block.
  const size_t at = name.size() + 1;
  Put32(&state[at], level);
  Put32(&state[at + 4], playTime);
  std::copy_n(levelRest.begin(), std::min<size_t>(levelRest.size(), 902), state.begin() + static_cast<long>(at + 8));
  const size_t playerAt = at + 910;
  std::copy_n(player.begin(), std::min(player.size(), kSaveStateBytes - playerAt),
              state.begin() + static_cast<long>(playerAt));
  return state;
}

std::vector<uint8_t> SaveSlot(const std::vector<uint8_t>& state) {
  if (state.size() != kSaveStateBytes) throw std::invalid_argument("a game state is 1116 bytes");
  std::vector<uint8_t> slot;
  // Nine blocks of 124 bytes make up the 1116. Each copy is payload plus CRC, 128 bytes, and the
  // two lie side by side.
  for (uint32_t b = 0; b < 9; ++b) {
    const uint8_t* payload = state.data() + 124 * b;
    uint8_t crc[4];
    Put32(crc, SaveCrc(payload, 124));
    for (int copy = 0; copy < 2; ++copy) {
      slot.insert(slot.end(), payload, payload + 124);
      slot.insert(slot.end(), crc, crc + 4);
    }
  }
  return slot;
}

std::vector<uint8_t> SaveFile(const std::vector<std::vector<uint8_t>>& states) {
  std::vector<uint8_t> file;
  for (const auto& state : states) {
    const auto slot = SaveSlot(state);
    file.insert(file.end(), slot.begin(), slot.end());
  }
  return file;
}

void DamageSaveBlock(std::vector<uint8_t>& file, uint32_t slot, uint32_t block, uint32_t copy) {
  // Finds the CRC's first byte: slot 0, block 2, copy 1 gives 764. Keep block below 9 and copy at
  // 0 or 1, as only the file's end is checked.
  const size_t at = kSaveSlotFileBytes * slot + 256 * block + 128 * copy + 124;
  if (at >= file.size()) throw std::out_of_range("no such block");
  file[at] ^= 0x5A;
}

}  // namespace databuilder
