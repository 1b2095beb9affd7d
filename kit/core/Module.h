// Modules: every source module owns one descriptor naming its own
// initialiser and shut-down and the modules it depends on. Opening a module
// opens its dependencies first, depth first, and runs its own initialiser
// last; closing runs its own shut-down first, then closes the dependencies in
// reverse order. A reference count makes only the first open initialise and
// only the last close shut down.
#pragma once

#include <cstdint>

#include "kit/core/Status.h"

struct ModuleEntry {
  Status (*open)();
  void (*close)();
};

struct Module {
  int32_t referenceCount;
  // Entry 0: own initialiser and shut-down (never null); then the
  // dependencies in opening order; then a {nullptr, nullptr} terminator.
  const ModuleEntry* list;
  const char* name;  // for diagnostics

  // Null on success. A failed first open closes what it opened and leaves the
  // module closed; the outermost open reports the failure. The caller owns
  // the returned status.
  Status Open();
  // Matches one earlier successful Open.
  void Close();
};

// How many first opens and last closes are in progress on the call stack.
extern int32_t ModuleNestingDepth;

// The shared empty members: own entries of modules without an initialiser
// or shut-down, and the placeholder dependency {Noop_ReturnZero, Noop_Void}.
Status Module_NoInit();
Status Noop_ReturnZero();
void Noop();
void Noop_Void();
// The debug print hook: a format and its arguments; it points at an empty
// function and prints nothing.
using DebugPrintHook = void (*)(const char* format, ...);
void Noop_Print(const char* format, ...);
extern DebugPrintHook DebugPrint;

// Defines the descriptor `Name` and its wrappers `Name_Open` and
// `Name_Close`. The arguments are the entries: own entry first, then the
// dependencies; the terminator is added.
#define DEFINE_MODULE(Name, ...)                                             \
  namespace {                                                                \
  constexpr ModuleEntry Name##Entries[] = {__VA_ARGS__, {nullptr, nullptr}}; \
  }                                                                          \
  constinit Module Name{0, Name##Entries, #Name};                            \
  Status Name##_Open() { return Name.Open(); }                               \
  void Name##_Close() { Name.Close(); }

// Declares what DEFINE_MODULE defines, for headers.
#define DECLARE_MODULE(Name) \
  extern Module Name;        \
  Status Name##_Open();      \
  void Name##_Close()
