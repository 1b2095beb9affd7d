#include "kit/Windows/Graph2D/DrawList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/core/Catch.h"
#include "kit/core/Memory.h"

namespace {

constinit const StaticStatus DrawListFullStatus{kDrawListFull};
constinit const StaticStatus DrawListNoSubListStatus{kDrawListNoSubList};

constexpr uint32_t kMaxOperations = 1024;
constinit DrawOperation Operations[kMaxOperations] = {DrawList::RunSubList};
constinit uint32_t OperationCount = 1;
constexpr DrawOperationId kRunSubListId = 0;

// An entry of a sorted sub-list's index: the key slot, and above it the
// command slot.
struct SortedEntry {
  int32_t key;
  uint32_t unused0[3];
  uint32_t command;
  uint32_t unused1[3];
};
static_assert(sizeof(SortedEntry) == 32);

// Orders words by their high 32 bits, equal ones keeping their order (the
// entries lie latest first, so that puts the later of equal keys first).
// Long runs sort by the key's bytes, lowest first, skipping a byte that
// every word shares; short ones by insertion.
void SortByKey(std::vector<uint64_t>& words) {
  const size_t n = words.size();
  if (n < 64) {
    for (size_t i = 1; i < n; ++i) {
      const uint64_t w = words[i];
      size_t k = i;
      for (; k > 0 && (words[k - 1] >> 32) > (w >> 32); --k) words[k] = words[k - 1];
      words[k] = w;
    }
    return;
  }
  thread_local std::vector<uint64_t> spare;
  spare.resize(n);
  uint32_t counts[4][256] = {};
  for (const uint64_t w : words)
    for (int b = 0; b < 4; ++b) ++counts[b][(w >> (32 + 8 * b)) & 0xFF];
  uint64_t* from = words.data();
  uint64_t* to = spare.data();
  for (int b = 0; b < 4; ++b) {
    uint32_t* c = counts[b];
    if (c[(from[0] >> (32 + 8 * b)) & 0xFF] == n) continue;
    uint32_t at = 0;
    for (int k = 0; k < 256; ++k) {
      const uint32_t here = c[k];
      c[k] = at;
      at += here;
    }
    for (size_t i = 0; i < n; ++i) {
      const uint64_t w = from[i];
      to[c[(w >> (32 + 8 * b)) & 0xFF]++] = w;
    }
    std::swap(from, to);
  }
  if (from != words.data()) std::memcpy(words.data(), from, n * sizeof(uint64_t));
}

uint32_t RoundUp16(uint32_t bytes) {
  const uint64_t rounded = (uint64_t(bytes) + 15) & ~uint64_t(15);
  return rounded > 0xFFFFFFF0u ? 0xFFFFFFF0u : static_cast<uint32_t>(rounded);
}

uint8_t* AllocBuffer(uint32_t bytes) {
  void* block = nullptr;
  Status_Throw(Memory_Alloc(&block, bytes));
  return static_cast<uint8_t*>(block);
}

}  // namespace

DrawOperationId DrawList_RegisterOperation(DrawOperation operation) {
  for (uint32_t i = 0; i < OperationCount; ++i)
    if (Operations[i] == operation) return i;
  if (OperationCount == kMaxOperations) {
    std::fprintf(stderr, "FATAL ERROR: more than %u draw operations\n", kMaxOperations);
    std::abort();
  }
  Operations[OperationCount] = operation;
  return OperationCount++;
}

DrawList::DrawList(uint32_t bufferBytes) {
  const uint32_t bytes = RoundUp16(bufferBytes);
  buffer_ = AllocBuffer(bytes);
  bufferBytes_ = bytes;
  Open();
}

DrawList::~DrawList() { Memory_Free(buffer_); }

bool DrawList::HasZBuffer() { return false; }
bool DrawList::IsZBufferEnabled() { return false; }

void DrawList::Open() {
  commandTop_ = 0;
  indexTop_ = bufferBytes_;
  root_ = DrawSubList{};
  root_.sorted = 1;
  root_.parent = DrawSubList::kNoParent;
  root_.indexEnd = indexTop_;
  current_ = &root_;
  currentSorted_ = 1;
  ran_ = false;
}

void DrawList::SetBufferSize(uint32_t bytes) {
  const uint32_t rounded = RoundUp16(bytes);
  if (buffer_ && rounded == bufferBytes_) {
    Open();
    return;
  }
  uint8_t* fresh = AllocBuffer(rounded);
  Memory_Free(buffer_);
  buffer_ = fresh;
  bufferBytes_ = rounded;
  Open();
}

DrawSubList* DrawList::Reset() {
  Open();
  return &root_;
}

DrawSubList* DrawList::SubListAt(uint32_t parent) {
  if (parent == DrawSubList::kNoParent) return nullptr;
  if (parent == DrawSubList::kRootParent) return &root_;
  return reinterpret_cast<DrawSubList*>(buffer_ + parent);
}

uint32_t DrawList::OffsetOf(const DrawSubList* list) const {
  if (list == &root_) return DrawSubList::kRootParent;
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(list) - buffer_);
}

void* DrawList::Reserve(int32_t sortKey, DrawOperationId function, int32_t thisAdjustment, uint32_t word0,
                        uint32_t word1, uint32_t units) {
  if (!current_) Status_Throw(&DrawListNoSubListStatus);
  const uint32_t indexBytes = currentSorted_ ? 32 : 16;
  const uint64_t recordBytes = (uint64_t(units) + 1) * 16;
  if (uint64_t(indexTop_ - commandTop_) < recordBytes + indexBytes) Status_Throw(&DrawListFullStatus);

  const uint32_t record = commandTop_;
  indexTop_ -= indexBytes;
  uint8_t* slot = buffer_ + indexTop_;
  if (currentSorted_) {
    std::memcpy(slot, &sortKey, 4);
    slot += 16;
  }
  std::memcpy(slot, &record, 4);
  commandTop_ += static_cast<uint32_t>(recordBytes);
  ++commandsQueued_;

  DrawCommand* command = reinterpret_cast<DrawCommand*>(buffer_ + record);
  command->function = function;
  command->thisAdjustment = thisAdjustment;
  command->word0 = word0;
  command->word1 = word1;
  return buffer_ + record + 16;
}

void* DrawList::Add(int32_t sortKey, DrawOperationId function, int32_t thisAdjustment, uint32_t word0, uint32_t word1,
                    uint32_t units) {
  return Reserve(sortKey, function, thisAdjustment, word0, word1, units);
}

DrawSubList* DrawList::BeginSubList(int32_t sortKey, uint8_t sorted) {
  DrawSubList* parent = current_;
  auto* header = static_cast<DrawSubList*>(Reserve(sortKey, kRunSubListId, 0, 0, 0, 1));
  *header = DrawSubList{};
  header->sorted = sorted ? 1 : 0;
  header->parent = OffsetOf(parent);
  header->indexEnd = indexTop_;
  current_ = header;
  currentSorted_ = header->sorted;
  return header;
}

void DrawList::EndSubList() {
  DrawSubList* list = current_;
  if (!list) Status_Throw(&DrawListNoSubListStatus);
  const uint32_t openedAt = list->indexEnd;
  const uint32_t begin = commandTop_;
  if (list->sorted) {
    // Sort the entries where they lie, then pack their command offsets into
    // one slot each at the command top. The packed run starts at or below
    // the entries and each slot is written only after its entry was read, so
    // the packing never overwrites an entry that is still to come, even when
    // the last add left no gap at all.
    const uint32_t count = (openedAt - indexTop_) / 32;
    const auto* entries = reinterpret_cast<const SortedEntry*>(buffer_ + indexTop_);
    // Lowest first: smaller key, or the later of equal keys; the run goes
    // from the highest slot down. Each entry becomes one 64-bit word, the
    // key with its sign bit flipped above the command; every entry is read
    // before the first slot is written.
    thread_local std::vector<uint64_t> order;
    order.resize(count);
    for (uint32_t i = 0; i < count; ++i)
      order[i] = uint64_t(uint32_t(entries[i].key) ^ 0x80000000u) << 32 | entries[i].command;
    SortByKey(order);
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t command = uint32_t(order[i]);
      std::memcpy(buffer_ + commandTop_, &command, 4);
      commandTop_ += 16;
    }
  } else {
    const uint32_t bytes = openedAt - indexTop_;
    std::memmove(buffer_ + commandTop_, buffer_ + indexTop_, bytes);
    commandTop_ += bytes;
  }
  list->indexBegin = begin;
  list->indexEnd = commandTop_;
  indexTop_ = openedAt;
  current_ = SubListAt(list->parent);
  if (current_) currentSorted_ = current_->sorted;
}

void DrawList::Flush() {
  if (ran_) return;
  while (current_) EndSubList();
  ran_ = true;
  Run(root_);
}

void DrawList::Run(const DrawSubList& list) {
  // After a sort the commands lie at random places in the buffer: fetch the
  // one eight entries ahead while this one draws, every line of it (a
  // primitive's record, its head and payload, spans up to three).
  constexpr uint32_t kAhead = 8 * 16;
  constexpr uint32_t kRecordBytes = 128;
  for (uint32_t slot = list.indexEnd; slot > list.indexBegin;) {
    slot -= 16;
    if (slot >= list.indexBegin + kAhead) {
      uint32_t ahead;
      std::memcpy(&ahead, buffer_ + slot - kAhead, 4);
      if (bufferBytes_ >= kRecordBytes && ahead <= bufferBytes_ - kRecordBytes) {
        __builtin_prefetch(buffer_ + ahead);
        __builtin_prefetch(buffer_ + ahead + 64);
        __builtin_prefetch(buffer_ + ahead + kRecordBytes - 1);
      }
    }
    uint32_t record;
    std::memcpy(&record, buffer_ + slot, 4);
    const DrawCommand* command = reinterpret_cast<const DrawCommand*>(buffer_ + record);
    DrawList* object = reinterpret_cast<DrawList*>(reinterpret_cast<uint8_t*>(this) + command->thisAdjustment);
    Operations[command->function](object, buffer_ + record + 16);
  }
}

void DrawList::RunSubList(DrawList* list, void* header) { list->Run(*static_cast<const DrawSubList*>(header)); }

DEFINE_MODULE(DrawListModule, {Module_NoInit, Noop}, {MemoryModule_Open, MemoryModule_Close},
              {CatchModule_Open, CatchModule_Close});
