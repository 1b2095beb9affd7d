#include "platform/Window.h"

#include <csignal>

#include "WindowBackend.h"

namespace platform {
namespace {

volatile std::sig_atomic_t TerminationAsked = 0;

extern "C" void OnTerminationSignal(int) { TerminationAsked = 1; }

}  // namespace

void CatchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TakeTerminationSignal() {
  if (!TerminationAsked) return false;
  TerminationAsked = 0;
  return true;
}

}  // namespace platform
