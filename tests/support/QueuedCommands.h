// Draw commands as the game's drawing code queues them, for the tests that
// hold them against lists worked out by hand: each command's sort key,
// renderer slot and record; and the software renderer's table with its
// slot 1 (whether the Z buffer is on) answering what the test chooses.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"

namespace testsupport {

struct QueuedCommand {
  int32_t key;
  int slot;
  std::vector<uint8_t> record;
};

// A triangle's or a quad's command, its record as long as its kind has it.
inline QueuedCommand MakeQueuedCommand(int32_t key, int slot, const uint8_t* record) {
  const int n = slot >= kSlotFirstQuad ? 4 : 3;
  const PrimitiveLayout l = Primitive_Layout(slot - (n == 4 ? kSlotFirstQuad : kSlotFirstTriangle), n);
  return {key, slot, std::vector<uint8_t>(record, record + l.size)};
}

// What the drawing code's tap was shown since the test last cleared it.
inline std::vector<QueuedCommand> QueuedCommands;
inline void CollectCommand(int32_t key, int slot, const uint8_t* record) {
  QueuedCommands.push_back(MakeQueuedCommand(key, slot, record));
}

// The value of a record at a byte offset.
template <class T>
T At(const std::vector<uint8_t>& record, uint32_t offset) {
  T v;
  std::memcpy(&v, record.data() + offset, sizeof v);
  return v;
}

// What slot 1 of ZBufferAnswerTable answers.
inline bool ZBufferAnswerOn = false;
inline const RendererTable& ZBufferAnswerTable() {
  static const RendererTable table = [] {
    RendererTable t = SoftwareRendererTable;
    t.slots[kSlotIsZBufferEnabled] =
        +[](Renderer&, void* arguments) { static_cast<ZBufferAnswer*>(arguments)->answer = ZBufferAnswerOn; };
    return t;
  }();
  return table;
}

}  // namespace testsupport
