// "Zolt.sav" as the game writes it, for tests and the sample set: slots of
// nine 124-byte blocks of the 1116-byte game state, each block twice with
// its CRC (reflected 0xEDB88320, register from 0, no final inversion).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace databuilder {

inline constexpr uint32_t kSaveStateBytes = 1116;
inline constexpr uint32_t kSaveSlotFileBytes = 2304;

// The player's part of a saved game: the items held and the hints seen;
// the remembered vehicle is the first form with its first weapons (1, 0,
// 8), the guns unlimited (-1) and the other weapons empty.
struct SavePlayer {
  std::vector<uint32_t> items;
  std::vector<uint32_t> seenHints;
};
// Its 150-byte block and the 24 bytes of the items said once (the same
// items).
std::vector<uint8_t> SavePlayerBlock(const SavePlayer& player);

// The game state of a slot: the name and its zero, then the level block's
// requested level and play time; the rest of the level block as given
// (zero when short); then the player's block when given; the remaining
// bytes zero.
std::vector<uint8_t> SaveState(const std::string& name, uint32_t level, uint32_t playTime,
                               const std::vector<uint8_t>& levelRest = {}, const std::vector<uint8_t>& player = {});
uint32_t SaveCrc(const uint8_t* data, size_t size);
// One slot of the file (2304 bytes) from a 1116-byte state.
std::vector<uint8_t> SaveSlot(const std::vector<uint8_t>& state);
// The file of the slots in order.
std::vector<uint8_t> SaveFile(const std::vector<std::vector<uint8_t>>& states);
// Damages one copy (0 first, 1 second) of block b of slot s: its CRC no
// longer matches.
void DamageSaveBlock(std::vector<uint8_t>& file, uint32_t slot, uint32_t block, uint32_t copy);

}  // namespace databuilder
