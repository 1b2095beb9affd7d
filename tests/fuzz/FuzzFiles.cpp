#include "FuzzFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/File.h"

namespace {

// Keyed by the path in its normal form; the readers' mapped paths and the
// targets' own meet there.
std::map<std::string, std::string>& Held() {
  static auto* held = new std::map<std::string, std::string>;
  return *held;
}

std::string Key(const std::string& text) {
  // Most paths are normal already: absolute, with no empty, "." or ".."
  // part. Those are their own key, without a pass over their parts.
  if (!text.empty() && text[0] == '/' && text.find("//") == std::string::npos && text.find("/.") == std::string::npos &&
      text.back() != '/') {
    return text;
  }
  std::error_code ec;
  return std::filesystem::absolute(text, ec).lexically_normal().string();
}

platform::WholeRead Open(const std::string& path, std::FILE** file, uint64_t* size, int* error) {
  const auto it = Held().find(Key(path));
  if (it == Held().end()) return platform::OpenDiskForReading(path, file, size, error);
  // fmemopen refuses an empty buffer: an empty file reads as /dev/null.
  std::string& bytes = it->second;
  *file = bytes.empty() ? std::fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
  if (!*file) {
    *error = errno ? errno : EIO;
    return platform::WholeRead::Failed;
  }
  *size = bytes.size();
  return platform::WholeRead::Ok;
}

// As a replace on the disk leaves a file at the path, an empty stand-in is
// put there when none is (a file kept aside was moved away): the name
// lookup then finds the file as written instead of listing its folder.
int Replace(const std::string& path, const std::string& text) {
  Held()[Key(path)] = text;
  if (access(path.c_str(), F_OK) != 0) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) std::fclose(f);
  }
  return 0;
}

}  // namespace

void FuzzFiles_Install() {
  platform::SetReadOpener(Open);
  platform::SetFileReplacer(Replace);
}

void FuzzFiles_Put(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  Held()[Key(path.native())].assign(reinterpret_cast<const char*>(data), size);
}

std::string& FuzzFiles_Hold(const std::filesystem::path& path) { return Held()[Key(path.native())]; }

const std::string* FuzzFiles_Get(const std::filesystem::path& path) {
  const auto it = Held().find(Key(path.native()));
  return it == Held().end() ? nullptr : &it->second;
}
