#include <cstdlib>

#include "kit/resources/ResourceLoaders.h"

ModuleResourceType::ModuleResourceType(Status (*open)(), void (*close)()) : close_(close) {
  // The outermost open has reported the failure already; nothing can run
  // without the module, so the program ends here, before its entry.
  if (Status s = open()) {
    Status_Release(s);
    std::exit(1);
  }
}

ModuleResourceType::~ModuleResourceType() { close_(); }
