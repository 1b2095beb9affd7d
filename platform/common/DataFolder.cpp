/*
 * Looks for the folder that holds the marker file and words the message for when there is none. A
 * folder named by the environment variable is the only one tried; otherwise the working directory
 * comes first, then two places relative to the executable. The search result also records what was
 * tried and what was rejected, and the message is built from that.
 */
#include "platform/DataFolder.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

namespace platform {
namespace {

constexpr const char* kMarker = "preload.dat";

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 may
    // be, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool HoldsData(const std::filesystem::path& folder, std::vector<std::filesystem::path>* notRegular) {
  std::error_code ec;
  // The exact name is tried first, so the folder is listed only when that fails.
  if (std::filesystem::is_regular_file(folder / kMarker, ec)) return true;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return false;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    if (!SameIgnoringCase(it->path().filename().string(), kMarker)) continue;
    if (it->is_regular_file(ec)) return true;
    // The name fits but it is, say, a directory. It is kept for the message, and the listing goes
    // on in case another spelling is a regular file.
    notRegular->push_back(it->path());
  }
  return false;
}

std::filesystem::path Normal(const std::filesystem::path& folder, const std::filesystem::path& base) {
  std::filesystem::path p = folder.is_absolute() ? folder : base / folder;
  p = p.lexically_normal();
  // "/a/b/" and "/a/b" are one folder.
  if (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p;
}

}  // namespace

DataFolderSearch FindDataFolder(const char* variable, const std::filesystem::path& workingDirectory,
                                const std::filesystem::path& executableFolder) {
  DataFolderSearch search;
  const auto attempt = [&search](const std::filesystem::path& folder) {
    search.tried.push_back(folder);
    if (!HoldsData(folder, &search.notRegular)) return false;
    search.found = folder;
    return true;
  };
  if (variable && variable[0]) {
    attempt(Normal(variable, workingDirectory));
    return search;
  }
  if (!workingDirectory.empty() && attempt(Normal(workingDirectory, "/"))) return search;
  if (executableFolder.empty()) return search;
  // An executable in /opt/z/bin gives /opt/z/share/zoltaric here.
  if (attempt(Normal(executableFolder / ".." / "share" / "zoltaric", "/"))) return search;
  attempt(Normal(executableFolder / ".." / "data", "/"));
  return search;
}

DataFolderSearch FindDataFolder() {
  std::error_code ec;
  const std::filesystem::path working = std::filesystem::current_path(ec);
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  // read_symlink resets ec, so this tests that call alone. A failed current_path shows as an empty
  // path instead, which the search skips.
  return FindDataFolder(std::getenv("ZOLTARIC_DATA"), working, ec ? std::filesystem::path() : executable.parent_path());
}

std::string DataFolderMissingText(const DataFolderSearch& search) {
  std::string text = "zoltaric: no game data (";
  text += kMarker;
  text += ") in ";
  for (size_t i = 0; i < search.tried.size(); ++i) {
    // Three folders read "A, B or C".
    if (i) text += i + 1 == search.tried.size() ? " or " : ", ";
    text += search.tried[i].string();
  }
  if (search.tried.empty()) text += "any folder";
  for (const std::filesystem::path& file : search.notRegular) text += " (" + file.string() + " is not a regular file)";
  text += "; set ZOLTARIC_DATA to the folder that holds it";
  return text;
}

}  // namespace platform
