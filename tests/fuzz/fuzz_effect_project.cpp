// Arbitrary text as an effect project, read by its parser alone: it is
// refused with a reason, or every effect it gives keeps the format's
// limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/EffectProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<EffectProjectEntry> effects;
  std::string why;
  if (!ParseEffectProject(text, &effects, &why)) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (size > kEffectProjectMaxBytes || effects.size() > kEffectProjectMaxEffects) std::abort();
  std::set<std::string> names;
  for (const EffectProjectEntry& e : effects) {
    if (e.name.empty() || e.name.size() > kEffectProjectMaxName || e.name.find(' ') != std::string::npos) std::abort();
    if (!names.insert(e.name).second || e.primitives.size() > kEffectProjectMaxPrimitives) std::abort();
  }
  return 0;
}
