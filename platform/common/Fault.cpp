/*
 * Counts the calls of each FaultKind and makes chosen ones fail: InjectFault queues entries, and
 * CheckFault counts a call and returns a matching entry's code, else kOk.
 */
#include "platform/Fault.h"

#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Injection {
  uint64_t atCall;  // 0: every call
  Result code;
};

struct FaultTable {
  std::mutex mutex;
  uint64_t calls[static_cast<size_t>(FaultKind::Count)] = {};
  std::vector<Injection> injections[static_cast<size_t>(FaultKind::Count)];
};

FaultTable& Table() {
  static FaultTable* table = new FaultTable;
  return *table;
}

}  // namespace

void InjectFault(FaultKind kind, uint32_t nthCall, Result code) {
  FaultTable& t = Table();
  std::lock_guard guard(t.mutex);
  const size_t k = static_cast<size_t>(kind);
  // nthCall counts from now: after 5 calls, nthCall 2 stores 7, so the second call from here
  // fails.
  t.injections[k].push_back({nthCall == 0 ? 0 : t.calls[k] + nthCall, code});
}

void ClearFaults() {
  FaultTable& t = Table();
  std::lock_guard guard(t.mutex);
  for (auto& list : t.injections) list.clear();
}

Result CheckFault(FaultKind kind) {
  FaultTable& t = Table();
  std::lock_guard guard(t.mutex);
  const size_t k = static_cast<size_t>(kind);
  const uint64_t call = ++t.calls[k];
  auto& list = t.injections[k];
  for (auto it = list.begin(); it != list.end(); ++it) {
    // An every-call entry is not used up, and it hides the entries queued after it.
    if (it->atCall == 0) return it->code;
    if (it->atCall == call) {
      const Result code = it->code;
      list.erase(it);
      return code;
    }
  }
  return kOk;
}

}  // namespace platform
