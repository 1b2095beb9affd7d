// Arbitrary bytes as a ZOLTARIC_INPUT script: the parser takes it or names
// the line it refuses; what it takes keeps its frames in order, its keys
// and kinds known and its shot files named.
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
    frame = a.frame;
    if (a.kind != ScriptedAction::Down && a.kind != ScriptedAction::Up && a.kind != ScriptedAction::Shot) std::abort();
    if (a.kind == ScriptedAction::Shot && a.file.empty()) std::abort();
  }
  return 0;
}
