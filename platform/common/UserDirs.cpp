/*
 * Finds the user's directories for settings, data and state from the environment, and appends
 * lines to a debug log in the state directory.
 */
#include "platform/UserDirs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "platform/File.h"

namespace platform {
namespace {

std::filesystem::path XdgDir(const char* variable, const char* fallbackUnderHome) {
  // Only an absolute path is accepted; an unset, empty or relative value falls back to the home
  // directory, or to /tmp when HOME is missing or empty.
  if (const char* v = std::getenv(variable); v && v[0] == '/') {
    return std::filesystem::path(v) / "zoltaric";
  }
  const char* home = std::getenv("HOME");
  std::filesystem::path base = (home && home[0]) ? std::filesystem::path(home) : std::filesystem::path("/tmp");
  return base / fallbackUnderHome / "zoltaric";
}

}  // namespace

std::filesystem::path ConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path DataDir() { return XdgDir("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path StateDir() { return XdgDir("XDG_STATE_HOME", ".local/state"); }

// The mutex keeps lines from different threads apart and also guards the flag for the single
// warning.
void AppendDebugLog(const char* line) {
  static std::mutex mutex;
  std::lock_guard guard(mutex);
  const std::filesystem::path dir = StateDir();
  std::error_code ec;
  // The error is not looked at here, because a missing directory shows when the file is opened.
  std::filesystem::create_directories(dir, ec);
  // A log is appended to, not replaced: each line is one whole write.
  int error = 0;
  FILE* f = OpenForAppending(dir / "debug.log", &error);
  if (!f) {
    // Said once: the log cannot be kept, and the user should know.
    static bool said = false;
    if (!said) {
      said = true;
      std::fprintf(stderr, "zoltaric: cannot write %s (%s); the log is not kept\n", (dir / "debug.log").c_str(),
                   error == EINVAL ? "not a regular file" : std::strerror(error));
    }
    return;
  }
  std::fputs(line, f);
  const size_t n = std::char_traits<char>::length(line);
  if (n == 0 || line[n - 1] != '\n') std::fputc('\n', f);
  std::fclose(f);
}

}  // namespace platform
