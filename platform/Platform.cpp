/*
 * Picks the display backend once per process from the environment and settles what hangs on that
 * choice: why no display could be opened, how many frames a run may last, and how a message box
 * gets its answer. The first call that needs the backend may start SDL; if that fails, the run
 * falls back to headless and the reason stays in a shared string for MissingDisplay.
 */
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Headless.h"
#include "platform/MessageBox.h"
#include "sdl/SdlBackend.h"

namespace platform {
namespace {

// Why SDL could not be used, once it was asked for and failed.
std::string& NoDisplayReason() {
  static auto* reason = new std::string;
  return *reason;
}

Backend ChooseBackend() {
  const char* wanted = std::getenv("ZOLTARIC_PLATFORM");
  if (wanted && std::strcmp(wanted, "headless") == 0) return Backend::Headless;
  if (wanted && wanted[0] && std::strcmp(wanted, "sdl") != 0) {
    std::fprintf(stderr, "zoltaric: unknown ZOLTARIC_PLATFORM '%s' (sdl or headless); using sdl\n", wanted);
  }
  std::string why;
  if (!sdl::Start(why)) {
    // Whoever started the program decides whether a run nobody sees is
    // wanted (MissingDisplay); what goes on until then runs headless.
    NoDisplayReason() = "zoltaric: no display: SDL cannot open one (" + why +
                        "). Start the game where DISPLAY names an X server (or under xvfb-run), or set "
                        "ZOLTARIC_PLATFORM=headless to run without a window.";
    return Backend::Headless;
  }
  return Backend::Sdl;
}

}  // namespace

Backend ActiveBackend() {
  // The initialiser runs once, even with several threads calling, so SDL is started at most once
  // and later changes to the variable have no effect.
  static const Backend backend = ChooseBackend();
  return backend;
}

std::string MissingDisplay() {
  // The reason is only written while choosing, so the choice is forced first.
  ActiveBackend();
  return NoDisplayReason();
}

int64_t FramesLimit() {
  const char* v = std::getenv("ZOLTARIC_FRAMES");
  if (!v || !v[0]) return -1;
  char* end = nullptr;
  const long long n = std::strtoll(v, &end, 10);
  // -1 stands for no limit: "0" gives 0, while "12x" stops at the x and gives -1.
  return (end && *end == '\0' && n >= 0) ? n : -1;
}

bool FramesLimitValid(std::string* why) {
  const char* v = std::getenv("ZOLTARIC_FRAMES");
  if (!v || !v[0] || FramesLimit() >= 0) return true;
  *why = std::string("zoltaric: ZOLTARIC_FRAMES must be a number of frames, 0 or more, not '") + v + "'";
  return false;
}

bool Unattended() { return FramesLimit() >= 0; }

int ShowMessageBox(const std::string& title, const std::string& text, uint32_t flags) {
  if (ActiveBackend() == Backend::Headless) return headless::HeadlessMessageBox(title, text, flags);
  // With a frame limit set nobody is expected to press a button, so the default answer is logged
  // and returned.
  if (Unattended()) {
    const int answer = MessageBoxDefaultAnswer(flags);
    std::fprintf(stderr, "[message box] %s: %s [%s]\n", title.c_str(), text.c_str(), MessageBoxButtonName(answer));
    return answer;
  }
  return sdl::ShowMessageBox(title, text, flags);
}

}  // namespace platform
