// The transport's module as far as the object table needs it: its own
// initialiser gives this machine the owner number of single play, slot 1,
// before any object exists.
#include "kit/Windows/Net/Net.h"
#include "kit/core/Module.h"

namespace {
Status DirectPlay_Init() {
  NetOwnSlot = 1;
  return nullptr;
}
}  // namespace

DEFINE_MODULE(DirectPlayModule, {DirectPlay_Init, Noop})
