#include "FuzzFiles.h"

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

std::string Key(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::absolute(path, ec).lexically_normal().string();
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

int Replace(const std::string& path, const std::string& text) {
  Held()[Key(path)] = text;
  return 0;
}

}  // namespace

void FuzzFiles_Install() {
  platform::SetReadOpener(Open);
  platform::SetFileReplacer(Replace);
}

void FuzzFiles_Put(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  Held()[Key(path)].assign(reinterpret_cast<const char*>(data), size);
}

std::string& FuzzFiles_Hold(const std::filesystem::path& path) { return Held()[Key(path)]; }

const std::string* FuzzFiles_Get(const std::filesystem::path& path) {
  const auto it = Held().find(Key(path));
  return it == Held().end() ? nullptr : &it->second;
}
