// A record table whose slots a test, benchmark or fuzz target fills by hand:
// it loads nothing and frees nothing.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kit/core/Resource.h"

namespace testsupport {

class HandTable : public ResourceType {
 public:
  explicit HandTable(const char* name = "hand") : name_(name) {}
  const char* GetName() const override { return name_; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}

 private:
  const char* name_;
};

// A hand table that keeps the records it is given: Put makes the bytes
// record n, growing the slots to reach it.
class RecordTable : public HandTable {
 public:
  explicit RecordTable(const char* name = "hand") : HandTable(name) {}
  void Put(int32_t n, std::vector<uint8_t> bytes) {
    records[n] = std::move(bytes);
    if (uint32_t(n) >= slotCount) GrowSlots(n + 1);
    slots[n] = records[n].data();
  }
  std::map<int32_t, std::vector<uint8_t>> records;
};

}  // namespace testsupport
