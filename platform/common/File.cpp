#include "platform/File.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/UserDirs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::function<void(size_t)>& ReadHook() {
  static std::function<void(size_t)> hook;
  return hook;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The entry of folder whose name matches part, as written when it exists,
// else the first that matches ignoring case, else part itself.
std::string FindPart(const fs::path& folder, const std::string& part) {
  std::error_code ec;
  if (fs::exists(folder / part, ec)) return part;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (SameIgnoringCase(name, part)) return name;
  }
  return part;
}

bool IsDrivePath(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

}  // namespace

std::string MapPath(const char* windowsPath) {
  std::string path = windowsPath ? windowsPath : "";
  fs::path result;
  size_t at = 0;
  if (IsDrivePath(path)) {
    result = StateDir();
    at = 3;
  } else if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
    result = "/";
    at = 1;
  }
  std::vector<std::string> parts;
  while (at <= path.size()) {
    size_t end = path.find_first_of("\\/", at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part == "..") return {};
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  if (parts.empty()) return result.string();
  for (const std::string& part : parts) result /= FindPart(result, part);
  return result.string();
}

std::FILE* OpenFile(const char* windowsPath, const char* mode, std::string* mapped, int* error) {
  const std::string path = MapPath(windowsPath);
  if (mapped) *mapped = path.empty() ? std::string(windowsPath ? windowsPath : "") : path;
  if (Result code = CheckFault(FaultKind::FileOpen)) {
    *error = static_cast<int>(code);
    return nullptr;
  }
  if (path.empty()) {
    *error = EACCES;
    return nullptr;
  }
  if (mode[0] == 'w' && windowsPath && IsDrivePath(windowsPath)) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) *error = errno ? errno : ENOENT;
  return file;
}

size_t ReadFile(void* buffer, size_t count, std::FILE* file, int* error) {
  *error = 0;
  if (ReadHook()) ReadHook()(count);
  if (Result code = CheckFault(FaultKind::FileRead)) {
    *error = static_cast<int>(code);
    return 0;
  }
  errno = 0;
  const size_t done = std::fread(buffer, 1, count, file);
  if (done < count && std::ferror(file)) *error = errno ? errno : EIO;
  return done;
}

size_t WriteFile(const void* buffer, size_t count, std::FILE* file, int* error) {
  *error = 0;
  if (Result code = CheckFault(FaultKind::FileWrite)) {
    *error = static_cast<int>(code);
    return 0;
  }
  errno = 0;
  const size_t done = std::fwrite(buffer, 1, count, file);
  if (done < count) *error = errno ? errno : EIO;
  return done;
}

namespace headless {

void SetFileReadHook(std::function<void(size_t count)> hook) { ReadHook() = std::move(hook); }

}  // namespace headless
}  // namespace platform
