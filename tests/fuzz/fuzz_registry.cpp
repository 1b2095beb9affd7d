// Arbitrary bytes as the text of a registry file: the reader must skip what
// it cannot read, and what it reads must come back the same once written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::RegistryStore store = platform::Registry_Parse(text);
  const std::string written = platform::Registry_Format(store);
  const platform::RegistryStore again = platform::Registry_Parse(written);
  if (platform::Registry_Format(again) != written) std::abort();
  return 0;
}
