#include "kit/core/Module.h"

#include <cassert>
#include <cstdio>

#include "platform/UserDirs.h"

constinit int32_t ModuleNestingDepth = 0;

Status Module_NoInit() { return nullptr; }
Status Noop_ReturnZero() { return nullptr; }
void Noop() {}
void Noop_Void() {}
void Noop_Print(const char*, ...) {}
constinit DebugPrintHook DebugPrint = Noop_Print;

Status Module::Open() {
  if (referenceCount++ != 0) return nullptr;  // open, or opening further up (ends cycles)
  ++ModuleNestingDepth;

  int opened = 0;  // dependency entries 1..opened are open
  auto rollBack = [&] {
    for (int i = opened; i >= 1; --i) list[i].close();
    --ModuleNestingDepth;
    --referenceCount;
  };
  Status failure = nullptr;
  try {
    for (const ModuleEntry* e = list + 1; e->open != nullptr; ++e) {
      failure = e->open();
      if (failure) break;
      ++opened;
    }
    if (!failure) {
      failure = list[0].open();
      if (!failure) {
        --ModuleNestingDepth;
        return nullptr;
      }
    }
  } catch (...) {
    // A raised status rolls back as a returned one does, then goes on to
    // whoever catches it.
    rollBack();
    throw;
  }

  rollBack();
  if (ModuleNestingDepth == 0) Status_Report(failure);
  return failure;
}

void Module::Close() {
  if (referenceCount <= 0) {
    // A close without its open would take the count below 0, after which the
    // next open would skip the initialiser. Keep the module closed instead.
    char line[160];
    std::snprintf(line, sizeof line, "Module::Close of %s without a matching Module::Open", name ? name : "a module");
    std::fprintf(stderr, "%s\n", line);
    platform::AppendDebugLog(line);
    assert(!"unbalanced Module::Close");
    referenceCount = 0;
    return;
  }
  if (--referenceCount != 0) return;
  ++ModuleNestingDepth;
  int count = 0;
  while (list[count + 1].open != nullptr) ++count;
  list[0].close();
  for (int i = count; i >= 1; --i) list[i].close();
  --ModuleNestingDepth;
}
