// A registry of 16 test resource types standing in for the game's own, with
// the real section layouts: types 13 and 14 read relocatable blocks, type 3
// reads the Graphic preload section (the texture-memory size), the others
// read a sized block of 4-byte records. Every load and free is logged.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kit/core/Resource.h"

namespace testresources {

// "load 3:1 Text 2" (selector id:variant, type name, count), "free ...".
extern std::vector<std::string> Log;
// The size read by type 3's preload section.
extern uint32_t TextureMemorySize;
// Blocks handed out by loads and not yet freed.
extern std::set<void*> LiveBlocks;

// Replaces the registry with fresh types (empty slot arrays) and clears the
// log; the destructor of Installed drops them.
class Installed {
 public:
  Installed();
  ~Installed();
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
  ResourceType& Type(int index);
};

// The next load of the type registers its records, then raises 0x1103.
void FailAfterRegistering(int type);

// The record of the type at slot, as the 32-bit word it holds; the sized
// types' records are words of their block, the relocatable ones the first
// word of the record.
uint32_t RecordWord(int type, int32_t slot);

}  // namespace testresources
