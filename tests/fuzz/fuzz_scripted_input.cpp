// Arbitrary bytes as a ZOLTARIC_INPUT script: the parser takes it or names
// the line it refuses; what it takes keeps its frames in order (counted
// again from each wait), its keys and kinds known, its shot and state files
// named and its waits on a level that can exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/frontend/ScriptedInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptedAction> actions;
  std::string error;
  if (!ScriptedInput_Parse(text, &actions, &error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  uint64_t frame = 0;
  for (const ScriptedAction& a : actions) {
    if (a.frame < frame) std::abort();
    frame = a.kind == ScriptedAction::Wait ? 0 : a.frame;
    switch (a.kind) {
      case ScriptedAction::Down:
      case ScriptedAction::Up:
        if (a.key == 0) std::abort();
        break;
      case ScriptedAction::Shot:
      case ScriptedAction::State:
        if (a.file.empty()) std::abort();
        break;
      case ScriptedAction::Wait:
        if (a.level < 1 || a.level > 65535) std::abort();
        break;
      default:
        std::abort();
    }
  }
  return 0;
}
