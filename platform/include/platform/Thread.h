// Threads and manual-reset events, for the device threads. A manual-reset
// event stays set until it is reset, releasing every waiter meanwhile.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Platform.h"

namespace platform {

class ManualEvent {
 public:
  void Set();
  void Reset();
  // Waits until set, or for at most timeoutMs (negative: forever). True when
  // the event is set; it stays set.
  bool Wait(int64_t timeoutMs = -1);
  bool IsSet();
  // A thread is blocked in Wait and the event is not set.
  bool HasIdleWaiter();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
  int waiters_ = 0;
};

// Makes a manual-reset event, not set; kFail when it cannot be made
// (headless: fault EventCreate).
Result CreateManualEvent(std::unique_ptr<ManualEvent>& out);

// Starts a thread on body; kFail when it cannot be started (headless: fault
// ThreadCreate).
Result StartThread(std::thread& out, std::function<void()> body);

}  // namespace platform
