#include "platform/Window.h"

#include <atomic>
#include <csignal>

#include "WindowBackend.h"

namespace platform {
namespace {

std::atomic<KeyboardFeed> Keyboard{nullptr};
std::atomic<MouseFeed> Mouse{nullptr};
volatile std::sig_atomic_t TerminationAsked = 0;

extern "C" void OnTerminationSignal(int) { TerminationAsked = 1; }

}  // namespace

void SetKeyboardFeed(KeyboardFeed feed) { Keyboard.store(feed); }
void SetMouseFeed(MouseFeed feed) { Mouse.store(feed); }
KeyboardFeed CurrentKeyboardFeed() { return Keyboard.load(); }
MouseFeed CurrentMouseFeed() { return Mouse.load(); }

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
