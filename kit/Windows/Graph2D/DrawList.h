// The draw-command list: deferred calls collected into one fixed buffer in
// nested sub-lists, each run either by descending sort key (equal keys in
// the order they were added) or in the order added.
//
// The buffer is counted in 16-byte units. Command records grow up from the
// start; the index of the open sub-lists grows down from the end. Addresses
// inside the buffer are kept as 32-bit offsets from its start, so the heads,
// index slots and sub-list headers keep their 16-byte sizes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/core/Module.h"
#include "kit/core/Status.h"

class DrawList;

// The operation behind a command: called on the object at list address +
// adjustment with the command's payload.
using DrawOperation = void (*)(DrawList* object, void* payload);
// Commands name their operation by a number from DrawList_RegisterOperation,
// so the reference fits the 16-byte head.
using DrawOperationId = uint32_t;

// Registering the same function again gives the same number.
DrawOperationId DrawList_RegisterOperation(DrawOperation operation);

struct DrawCommand {
  DrawOperationId function;
  int32_t thisAdjustment;
  uint32_t word0;  // stored, never read
  uint32_t word1;  // stored, never read
};
static_assert(sizeof(DrawCommand) == 16);

struct DrawSubList {
  uint8_t sorted;
  uint8_t unused[3];
  uint32_t indexBegin;  // buffer offsets
  uint32_t indexEnd;
  uint32_t parent;  // kNoParent, kRootParent or the buffer offset of the parent's header
  static constexpr uint32_t kNoParent = 0xFFFFFFFFu;
  static constexpr uint32_t kRootParent = 0xFFFFFFFEu;
};
static_assert(sizeof(DrawSubList) == 16);

// Statuses of the list.
inline constexpr StatusCode kDrawListFull = 0x301;
inline constexpr StatusCode kDrawListNoSubList = 0x302;

// The game's buffer sizes were laid out for 32-bit records. A record that
// carries a native pointer (sprites, images, textured primitives) grows by at
// most a quarter of its command's bytes here, so sizes grow by a quarter to
// hold the same number of commands.
constexpr uint32_t DrawList_ScaledBytes(uint32_t bytes) { return bytes + bytes / 4; }
inline constexpr uint32_t kRendererDrawListBytes = DrawList_ScaledBytes(20000);
inline constexpr uint32_t kGameDrawListBytes = DrawList_ScaledBytes(819200);

class DrawList {
 public:
  // Raises the out-of-memory status when the buffer cannot be had.
  explicit DrawList(uint32_t bufferBytes);
  virtual ~DrawList();
  DrawList(const DrawList&) = delete;
  DrawList& operator=(const DrawList&) = delete;

  virtual bool HasZBuffer();
  virtual bool IsZBufferEnabled();

  // A buffer of bytes rounded up to 16, empty; a buffer of that size already
  // is kept. When a new buffer cannot be had, raises out-of-memory and keeps
  // the old one.
  void SetBufferSize(uint32_t bytes);
  DrawSubList* Reset();

  // Returns the payload (units x 16 bytes) for the caller to fill. Raises
  // 0x301 when the buffer is full (the list is unchanged) and 0x302 after a
  // flush.
  void* Add(int32_t sortKey, DrawOperationId function, int32_t thisAdjustment, uint32_t word0, uint32_t word1,
            uint32_t units);
  DrawSubList* BeginSubList(int32_t sortKey, uint8_t sorted);
  // Raises 0x302 when no sub-list is open.
  void EndSubList();
  // Closes every open sub-list and runs the root. Once per Reset: a second
  // flush does nothing.
  void Flush();

  // The operation of a sub-list's command.
  static void RunSubList(DrawList* list, void* header);

  // For checks and tests.
  uint32_t BufferBytes() const { return bufferBytes_; }
  uint32_t FreeBytes() const { return indexTop_ - commandTop_; }
  bool IsFlushed() const { return current_ == nullptr; }
  // Commands and sub-lists queued since the list was made, over every Reset.
  uint64_t CommandsQueued() const { return commandsQueued_; }

 private:
  DrawSubList* SubListAt(uint32_t parent);
  uint32_t OffsetOf(const DrawSubList* list) const;
  void* Reserve(int32_t sortKey, DrawOperationId function, int32_t thisAdjustment, uint32_t word0, uint32_t word1,
                uint32_t units);
  void Run(const DrawSubList& list);
  void Open();

  DrawSubList* current_ = nullptr;
  uint8_t currentSorted_ = 1;
  DrawSubList root_{};
  uint32_t commandTop_ = 0;
  uint32_t indexTop_ = 0;
  uint8_t* buffer_ = nullptr;
  uint32_t bufferBytes_ = 0;
  bool ran_ = false;
  uint64_t commandsQueued_ = 0;
};

DECLARE_MODULE(DrawListModule);
