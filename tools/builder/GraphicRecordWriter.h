// Graphic records as the loader leaves them, for tests and benchmarks: the
// two variant bytes (the entry each variant draws, kNoTexture for none), two
// spare bytes, the 28-byte texture entries, then the bytes of the record's
// block that follow it (palettes, addressed from the record). The
// renderer's counterpart of PrimitiveRecordWriter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/Windows/Graph2D/Texture.h"

namespace databuilder {

class GraphicRecordWriter {
 public:
  GraphicRecordWriter& Variants(uint8_t first, uint8_t second) {
    variants_[0] = first;
    variants_[1] = second;
    return *this;
  }
  GraphicRecordWriter& Entry(const TextureEntry& entry) {
    entries_.push_back(entry);
    return *this;
  }
  // Where the bytes after `entries` entries start, from the record.
  static uint32_t TailOffset(size_t entries) { return 4 + uint32_t(sizeof(TextureEntry) * entries); }
  GraphicRecordWriter& Tail(const void* bytes, size_t count) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    tail_.insert(tail_.end(), b, b + count);
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> record(TailOffset(entries_.size()), 0);
    record[0] = variants_[0];
    record[1] = variants_[1];
    uint8_t* at = record.data() + 4;
    for (const TextureEntry& e : entries_) {
      std::memcpy(at, &e, sizeof e);
      at += sizeof e;
    }
    record.insert(record.end(), tail_.begin(), tail_.end());
    return record;
  }

 private:
  uint8_t variants_[2] = {0, kNoTexture};
  std::vector<TextureEntry> entries_;
  std::vector<uint8_t> tail_;
};

}  // namespace databuilder
