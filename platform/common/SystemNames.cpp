// The machine's and the user's names, as the real network provider reports
// them.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "NetBackend.h"

namespace platform {

bool SystemComputerName(std::string& out) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return false;
  out = name;
  return true;
}

bool SystemUserName(std::string& out) {
  if (const char* user = std::getenv("USER"); user && *user) {
    out = user;
    return true;
  }
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) {
    out = pw->pw_name;
    return true;
  }
  return false;
}

}  // namespace platform
