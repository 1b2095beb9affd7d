/*
 * Records termination signals in flags that ordinary code polls, as a handler may do very little
 * itself.
 */
#include "platform/Window.h"

#include <csignal>

#include "WindowBackend.h"

namespace platform {
namespace {

volatile std::sig_atomic_t TerminationAsked = 0;
volatile std::sig_atomic_t TerminationSignal = 0;

extern "C" void OnTerminationSignal(int signal) {
  // Stored before the flag, so whoever sees the flag finds the number too.
  TerminationSignal = signal;
  TerminationAsked = 1;
}

}  // namespace

void CatchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int TerminationSignalReceived() { return TerminationSignal; }

bool TakeTerminationSignal() {
  if (!TerminationAsked) return false;
  // Only the request is cleared; the signal's number stays readable.
  TerminationAsked = 0;
  return true;
}

}  // namespace platform
