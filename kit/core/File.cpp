#include "kit/core/File.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "kit/core/Timer.h"
#include "platform/File.h"
#include "platform/Run.h"

FileProgressFunction FileProgressCallback = nullptr;
uint32_t FileReadChunk = 8000;
uint64_t FileProgressLastTime = 0;
uint32_t FileProgressBytes = 0;

namespace {

const StaticStatus BadModeStatus{kFileBadMode};

// A text status keeps 255 characters; a long path keeps its end, where the
// file name is.
Status MakePathStatus(StatusCode code, const std::string& path) {
  constexpr size_t kKeep = 255;
  if (path.size() <= kKeep) return Status_MakeText(code, path.c_str());
  return Status_MakeText(code, ("..." + path.substr(path.size() - (kKeep - 3))).c_str());
}

// The path of a failed open and, unless the file is missing (the path then
// says it all), why it failed.
std::string Explained(const std::string& path, platform::WholeRead why, int error, uint64_t maxBytes) {
  if (why == platform::WholeRead::Missing) return path;
  return path + " (" + platform::WholeReadText(why, error, maxBytes == UINT64_MAX ? 0 : maxBytes) + ")";
}

Status ReadExactly(void* buffer, File* file, uint32_t count) {
  if (count == 0) return nullptr;
  int error = 0;
  if (platform::ReadFile(buffer, count, file, &error) == count) return nullptr;
  // At the end of the file the system has no error to tell.
  return Status_MakeText(kFileReadFailed, error ? std::strerror(error) : "unexpected end of file");
}

// A read while the progress callback is installed: a hand-driven clock
// takes the time a disk would.
Status ReadTimed(void* buffer, File* file, uint32_t count) {
  platform::AdvanceClockForLoadRead(count);
  return ReadExactly(buffer, file, count);
}

uint64_t Now() {
  uint64_t now = 0;
  Timer_GetMicroseconds(&now);
  return now;
}

// Between the chunks of a read with a callback: run the callback when 40 ms
// have passed, grow the chunk when the last one came quickly, shrink it when
// the callback came late.
Status CheckProgress(File* file) {
  const uint64_t dt = Now() - FileProgressLastTime;
  if (dt > 40000) {
    if (Status s = FileProgressCallback(file, FileProgressBytes, 1)) return s;
    FileProgressBytes = 0;
    FileProgressLastTime = Now();
  } else if (dt < 36000) {
    FileReadChunk += 1000;
  }
  if (dt > 44000 && FileReadChunk > 2000) FileReadChunk -= 1000;
  return nullptr;
}

}  // namespace

Status File_Open(File** out, const char* name, int32_t mode, uint64_t maxBytes) {
  static const char* const kModes[] = {"rb", "wb", "rb+"};
  if (mode < 0 || mode > 2) return &BadModeStatus;
  std::string mapped;
  int error = 0;
  platform::WholeRead why = platform::WholeRead::Failed;
  File* file = platform::OpenFile(name, kModes[mode], &mapped, &error, maxBytes, &why);
  if (!file) return MakePathStatus(kFileOpenFailed, Explained(mapped, why, error, maxBytes));
  *out = file;
  return nullptr;
}

Status File_OpenInGamePath(File** out, const char* gamePath, const char* name, int32_t mode, uint64_t maxBytes) {
  if (!gamePath || !*gamePath) return File_Open(out, name, mode, maxBytes);
  const std::string inGamePath = std::string(gamePath) + name;
  if (mode != 0) {
    const std::string folder = platform::MapPath(inGamePath.c_str());
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ec);
    return File_Open(out, inGamePath.c_str(), mode, maxBytes);
  }
  std::string first;
  int error = 0;
  platform::WholeRead why = platform::WholeRead::Failed;
  if (File* file = platform::OpenFile(inGamePath.c_str(), "rb", &first, &error, maxBytes, &why)) {
    *out = file;
    return nullptr;
  }
  if (why != platform::WholeRead::Missing) {
    return MakePathStatus(kFileOpenFailed, Explained(first, why, error, maxBytes));
  }
  std::string second;
  if (File* file = platform::OpenFile(name, "rb", &second, &error, maxBytes, &why)) {
    *out = file;
    return nullptr;
  }
  if (why != platform::WholeRead::Missing) {
    return MakePathStatus(kFileOpenFailed, Explained(second, why, error, maxBytes));
  }
  return MakePathStatus(kFileOpenFailed, first + " or " + second);
}

Status File_Read(void* buffer, File* file, uint32_t count) {
  if (!FileProgressCallback) return ReadExactly(buffer, file, count);
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (static_cast<uint64_t>(FileReadChunk) + done < count) {
    const uint32_t chunk = FileReadChunk;
    if (Status s = ReadTimed(bytes + done, file, chunk)) return s;
    done += chunk;
    FileProgressBytes += chunk;
    if (Status s = CheckProgress(file)) return s;
  }
  if (Status s = ReadTimed(bytes + done, file, count - done)) return s;
  FileProgressBytes += count - done;
  // Small reads count towards the next callback.
  if (FileProgressBytes <= FileReadChunk / 4) return nullptr;
  return CheckProgress(file);
}

Status File_Write(File* file, const void* buffer, uint32_t count) {
  if (count == 0) return nullptr;
  int error = 0;
  if (platform::WriteFile(buffer, count, file, &error) == count) return nullptr;
  return Status_MakeText(kFileWriteFailed, std::strerror(error ? error : EIO));
}

FileProgressFunction File_SetProgressCallback(FileProgressFunction callback) {
  FileProgressFunction old = FileProgressCallback;
  FileProgressCallback = callback;
  return old;
}

Status File_ResetProgressClock() {
  FileProgressLastTime = Now();
  return nullptr;
}

DEFINE_MODULE(FileModule, {File_ResetProgressClock, Noop});

uint64_t File_BytesLeft(File* file) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return UINT64_MAX;
  const long end = std::ftell(file);
  std::fseek(file, at, SEEK_SET);
  return end >= at ? static_cast<uint64_t>(end - at) : UINT64_MAX;
}
