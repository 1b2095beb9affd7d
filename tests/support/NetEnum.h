// The enumeration callback the network tests, the peer program and the
// benchmarks share: it keeps the first block it is handed and frees the rest.
#pragma once

#include "kit/Windows/Net/Net.h"

namespace testsupport {

// `argument` is a void** that starts null and ends holding the first block
// (the caller frees it with Net_FreeEnumBlock).
inline Status TakeFirst(const char*, void* block, void* argument) {
  auto** out = static_cast<void**>(argument);
  if (*out) {
    Net_FreeEnumBlock(block);
  } else {
    *out = block;
  }
  return nullptr;
}

}  // namespace testsupport
