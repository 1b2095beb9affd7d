// Arbitrary bytes as "preload.dat": the reader must reject them with a status
// or read them, never crash or write outside a block.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWrite(FuzzFolder() / "preload.dat", data, size);
  FuzzOpenAndClose(nullptr);
  return 0;
}
