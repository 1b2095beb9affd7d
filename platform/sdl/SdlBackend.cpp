#include "SdlBackend.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/Window.h"

namespace platform::sdl {

namespace {

// SDL shows a box from a process of its own and waits for it, deaf to
// signals. The game's boxes are shown by a helper process instead, forked
// before SDL opens the display (so it shares no connection to the X server
// and no thread with the game) and in a process group of its own: the game
// waits for its answer but kills it, box and all, when a termination signal
// arrives, and the helper and what SDL forks inside it die with the game
// through the parent death signal.
void DieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

struct BoxRequest {
  uint32_t kind = 0;
  int32_t count = 0;
  int32_t ids[3] = {};
  uint32_t flags[3] = {};
  uint32_t titleBytes = 0, textBytes = 0;
};

struct BoxAnswer {
  int32_t pressed = -1;
  char why[240] = {};
};

constinit pid_t Helper = -1;
constinit int HelperRequests = -1, HelperAnswers = -1;

// Moves all `size` bytes through a pipe, a part at a time, across
// interruptions; false when the other end is gone.
template <typename Bytes, typename Move>
bool MoveAll(int fd, Bytes* bytes, size_t size, Move move) {
  while (size > 0) {
    const ssize_t n = move(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const void* data, size_t size) {
  return MoveAll(fd, static_cast<const char*>(data), size,
                 [](int f, const char* b, size_t n) { return write(f, b, n); });
}

bool ReadAll(int fd, void* data, size_t size) {
  return MoveAll(fd, static_cast<char*>(data), size, [](int f, char* b, size_t n) { return read(f, b, n); });
}

[[noreturn]] void ServeBoxes(int requests, int answers) {
  for (;;) {
    BoxRequest request;
    if (!ReadAll(requests, &request, sizeof request) || request.count < 1 || request.count > 3 ||
        request.titleBytes > (1u << 20) || request.textBytes > (1u << 20)) {
      _exit(0);
    }
    std::string title(request.titleBytes, '\0'), text(request.textBytes, '\0');
    if (!ReadAll(requests, title.data(), title.size()) || !ReadAll(requests, text.data(), text.size())) _exit(0);
    SDL_MessageBoxButtonData buttons[3];
    for (int i = 0; i < request.count; ++i) {
      buttons[i].flags = request.flags[i];
      buttons[i].buttonid = request.ids[i];
      buttons[i].text = MessageBoxButtonName(request.ids[i]);
    }
    const SDL_MessageBoxData data{request.kind, nullptr, title.c_str(), text.c_str(), request.count, buttons, nullptr};
    BoxAnswer answer;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) == 0 && pressed >= 0) {
      answer.pressed = pressed;
    } else {
      std::snprintf(answer.why, sizeof answer.why, "%s", SDL_GetError());
    }
    if (!WriteAll(answers, &answer, sizeof answer)) _exit(0);
  }
}

// ZOLTARIC_NO_BOX=1: every box goes to standard error, as when none can be
// shown (tests that must never wait on one set it).
bool BoxesOff() {
  const char* value = std::getenv("ZOLTARIC_NO_BOX");
  return value && value[0] == '1';
}

void StartBoxHelper() {
  if (BoxesOff() || Unattended()) return;
  int requests[2], answers[2];
  if (pipe2(requests, O_CLOEXEC) != 0) return;
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(requests[0]);
    close(requests[1]);
    return;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    DieWithParent();
    if (getppid() != parent) _exit(0);
    pthread_atfork(nullptr, nullptr, DieWithParent);
    close(requests[1]);
    close(answers[0]);
    ServeBoxes(requests[0], answers[1]);
  }
  close(requests[0]);
  close(answers[1]);
  if (child < 0) {
    close(requests[1]);
    close(answers[0]);
    return;
  }
  setpgid(child, child);
  Helper = child;
  HelperRequests = requests[1];
  HelperAnswers = answers[0];
}

void StopBoxHelper() {
  if (Helper < 0) return;
  kill(-Helper, SIGKILL);
  kill(Helper, SIGKILL);
  while (waitpid(Helper, nullptr, 0) < 0 && errno == EINTR) {
  }
  close(HelperRequests);
  close(HelperAnswers);
  Helper = -1;
  HelperRequests = HelperAnswers = -1;
}

// The helper's answer; false (with the reason) when it gave none.
bool ShowByHelper(const BoxRequest& request, const std::string& title, const std::string& text, BoxAnswer& answer) {
  if (Helper < 0) {
    std::snprintf(answer.why, sizeof answer.why, "no process shows boxes");
    return false;
  }
  BoxRequest sent = request;
  sent.titleBytes = static_cast<uint32_t>(title.size());
  sent.textBytes = static_cast<uint32_t>(text.size());
  // A helper that went away must not end the game through SIGPIPE.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const bool sent_ok = WriteAll(HelperRequests, &sent, sizeof sent) &&
                       WriteAll(HelperRequests, title.data(), title.size()) &&
                       WriteAll(HelperRequests, text.data(), text.size());
  sigaction(SIGPIPE, &old, nullptr);
  if (!sent_ok) {
    StopBoxHelper();
    std::snprintf(answer.why, sizeof answer.why, "the process that shows boxes is gone");
    return false;
  }
  pollfd wait{HelperAnswers, POLLIN, 0};
  for (;;) {
    if (TerminationSignalReceived()) {
      StopBoxHelper();
      std::snprintf(answer.why, sizeof answer.why, "the game was asked to end");
      return false;
    }
    const int ready = poll(&wait, 1, 20);
    if (ready > 0) break;
    if (ready < 0 && errno != EINTR) break;
  }
  if (!ReadAll(HelperAnswers, &answer, sizeof answer)) {
    StopBoxHelper();
    std::snprintf(answer.why, sizeof answer.why, "the process that shows boxes ended without an answer");
    return false;
  }
  answer.why[sizeof answer.why - 1] = '\0';
  return answer.pressed >= 0;
}

}  // namespace

bool Start(std::string& why) {
  // Termination signals are the platform's own (they close the window).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  StartBoxHelper();
  // A display that is named may still not answer at once (an X server busy
  // with many clients refuses or drops a connection): it gets a few more
  // tries over about three seconds before the game counts it as missing.
  // A driver chosen by hand is taken at its word.
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0];
  };
  const int tries = (named("DISPLAY") || named("WAYLAND_DISPLAY")) && !named("SDL_VIDEODRIVER") ? 5 : 1;
  for (int attempt = 0; attempt < tries; ++attempt) {
    if (attempt > 0) SDL_Delay(200u << (attempt - 1));
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      why = SDL_GetError();
      continue;
    }
    // SDL falls back to drivers that draw nowhere: for a person that is no
    // display at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      why = std::string("only SDL's ") + driver + " video driver, which shows nothing";
      if (named("DISPLAY") && tries > 1)
        why += std::string("; the X server at DISPLAY=") + std::getenv("DISPLAY") + " did not answer";
      SDL_Quit();
      continue;
    }
    std::atexit(SDL_Quit);
    std::atexit(StopBoxHelper);
    return true;
  }
  StopBoxHelper();
  return false;
}

int ShowMessageBox(const std::string& title, const std::string& text, uint32_t flags) {
  BoxRequest request;
  int answers[3];
  request.count = MessageBoxButtons(flags, answers);
  const int defaultAnswer = MessageBoxDefaultAnswer(flags);
  for (int i = 0; i < request.count; ++i) {
    if (answers[i] == defaultAnswer) request.flags[i] |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (answers[i] == kAnswerCancel || request.count == 1) request.flags[i] |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    request.ids[i] = answers[i];
  }
  request.kind = SDL_MESSAGEBOX_INFORMATION;
  switch (flags & 0xF0) {
    case kBoxIconError:
      request.kind = SDL_MESSAGEBOX_ERROR;
      break;
    case kBoxIconWarning:
      request.kind = SDL_MESSAGEBOX_WARNING;
      break;
    default:
      break;
  }
  BoxAnswer answer;
  if (BoxesOff()) {
    std::snprintf(answer.why, sizeof answer.why, "ZOLTARIC_NO_BOX is set");
  } else if (TerminationSignalReceived()) {
    std::snprintf(answer.why, sizeof answer.why, "the game was asked to end");
  } else if (ShowByHelper(request, title, text, answer)) {
    return answer.pressed;
  }
  // A box that cannot be shown is not lost: its text and the answer taken go
  // to standard error, as an unattended run's do.
  std::fprintf(stderr, "[message box] %s: %s [%s] (no box could be shown: %s)\n", title.c_str(), text.c_str(),
               MessageBoxButtonName(defaultAnswer), answer.why);
  return defaultAnswer;
}

}  // namespace platform::sdl
