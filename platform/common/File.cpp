/*
 * Maps Windows-style names onto the host's file system and opens, reads, writes and replaces files
 * there. Plain reads go through OpenReading, which calls the installed opener or
 * OpenDiskForReading and then applies the size cap; the other modes go through OpenRegular. Both
 * disk routes share OpenRegularDescriptor, which turns away what is not a regular file.
 * ReplaceFile takes the new text from a callback and swaps it in by rename, normally under a lock
 * file. CheckFault can inject a failure at many of these steps, and its code is passed on as an
 * error number.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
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

// The entry of folder whose name matches part, as written when it exists,
// else the first that matches ignoring case, else part itself.
std::string FindPart(const fs::path& folder, const std::string& part) {
  std::error_code ec;
  if (fs::exists(folder / part, ec)) return part;
  // An empty folder has to be spelled "." for the iterator. A folder that cannot be listed sets
  // ec, which ends the loop and leaves part as given.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (SameNameIgnoringCase(name, part)) return name;
  }
  return part;
}

// The data folder relative names are looked up in; empty: the working folder.
std::string& DataFolderRoot() {
  static std::string root;
  return root;
}

// The separator is required: "C:\save" is a drive path, "C:save" is not.
bool IsDrivePath(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

// Opens without waiting and only a regular file: a FIFO, a device or a
// folder in the place of a file must neither hang nor feed the game forever.
int OpenRegularDescriptor(const std::string& path, int flags, int* error) {
  errno = 0;
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = errno ? errno : ENOENT;
    // A FIFO opened for writing with no reader, or a device with no driver:
    // neither is a regular file.
    if (*error == ENXIO) *error = EINVAL;
    return -1;
  }
  struct stat info {};
  // Tested on the descriptor, not on the path, so the answer holds for the file that was opened
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *error = EINVAL;
    return -1;
  }
  // Reads of a regular file do not block; the flag only mattered for the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegular(const std::string& path, const char* mode, int* error) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (mode[0]) {
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    case 'r':
      if (plus) {
        // Without O_CREAT and O_TRUNC, "r+" needs an existing file and keeps its content.
        flags = O_RDWR;
        break;
      }
      [[fallthrough]];  // reads go through the one read open
    default:
      *error = EINVAL;
      return nullptr;
  }
  const int fd = OpenRegularDescriptor(path, flags, error);
  if (fd < 0) return nullptr;
  // On success the stream owns fd and fclose closes it; only after a failure is it closed here.
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) {
    *error = errno ? errno : EIO;
    ::close(fd);
  }
  return file;
}

std::atomic<ReadOpener>& Opener() {
  static std::atomic<ReadOpener> opener{nullptr};
  return opener;
}

// The read open without its fault injection: through the installed opener,
// then the cap.
ReadOpen OpenReading(const std::string& path, uint64_t maxBytes) {
  ReadOpen open;
  open.path = path;
  // Loaded once, so a SetReadOpener on another thread cannot change it between the test and the
  // call.
  const ReadOpener opener = Opener().load();
  open.result = (opener ? opener : OpenDiskForReading)(path, &open.file, &open.size, &open.error);
  if (open.result != WholeRead::Ok) {
    // Whatever a failed opener left in file is dropped: callers get a null stream with every
    // result but Ok.
    open.file = nullptr;
    return open;
  }
  // The cap itself is allowed: with maxBytes 100, a file of 100 bytes opens and one of 101 is
  // TooLarge.
  if (open.size > maxBytes) {
    std::fclose(open.file);
    open.file = nullptr;
    open.result = WholeRead::TooLarge;
  }
  return open;
}

// The error number OpenFile reports for a failed read open.
int ErrorOf(const ReadOpen& open) {
  switch (open.result) {
    case WholeRead::Ok:
      return 0;
    case WholeRead::Missing:
    case WholeRead::DanglingLink:
      return ENOENT;
    case WholeRead::NotRegular:
      return EINVAL;
    case WholeRead::TooLarge:
      return EFBIG;
    case WholeRead::Failed:
      break;
  }
  // A failure without a number becomes EIO, so that it cannot pass for success.
  return open.error ? open.error : EIO;
}

}  // namespace

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Picks one of three roots: "C:\a\b" goes below StateDir() with the drive dropped, "\a" below "/",
// and any other name below the data folder. Null is treated as "". Empty parts and "." vanish,
// while a ".." anywhere gives an empty string, which OpenFile reports as EACCES.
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
  } else {
    result = DataFolderRoot();
  }
  std::vector<std::string> parts;
  // For "a\b", at 0 yields "a", at 2 yields "b", and at 4 is past the size of 3 and ends the loop.
  // When at equals the size, the part is empty and is skipped.
  while (at <= path.size()) {
    size_t end = path.find_first_of("\\/", at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (part == "..") return {};
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  if (parts.empty()) return result.string();
  // A path that exists as written is its own mapping, each part as written:
  // one look-up in the place of one for each part.
  std::string written = result.string();
  for (const std::string& part : parts) {
    if (!written.empty() && written.back() != '/') written += '/';
    written += part;
  }
  struct stat info {};
  if (::stat(written.c_str(), &info) == 0) return written;
  // Each part is looked up in the folder the parts before it resolved to, so "Save\GAME.DAT" can
  // find "save/game.dat". A part without a match stays as given, which lets a file that does not
  // exist yet be created under that name.
  for (const std::string& part : parts) result /= FindPart(result, part);
  return result.string();
}

void SetDataFolder(const std::string& folder) { DataFolderRoot() = folder; }

std::string DataFolder() { return DataFolderRoot(); }

WholeRead OpenDiskForReading(const std::string& path, std::FILE** file, uint64_t* size, int* error) {
  *file = nullptr;
  *size = 0;
  *error = 0;
  const int fd = OpenRegularDescriptor(path, O_RDONLY, error);
  if (fd < 0) {
    // The open gives ENOENT both for an absent name and for a link whose target is absent;
    // IsDanglingLink tells them apart.
    if (*error == ENOENT) return IsDanglingLink(path) ? WholeRead::DanglingLink : WholeRead::Missing;
    // EINVAL is how OpenRegularDescriptor reports something other than a regular file. The result
    // already says so, and ErrorOf turns it back into EINVAL for OpenFile.
    if (*error == EINVAL) {
      *error = 0;
      return WholeRead::NotRegular;
    }
    return WholeRead::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    *error = errno ? errno : EIO;
    ::close(fd);
    return WholeRead::Failed;
  }
  *file = ::fdopen(fd, "rb");
  if (!*file) {
    *error = errno ? errno : EIO;
    ::close(fd);
    return WholeRead::Failed;
  }
  *size = static_cast<uint64_t>(info.st_size);
  return WholeRead::Ok;
}

void SetReadOpener(ReadOpener opener) { Opener().store(opener); }

ReadOpen OpenForReading(const std::string& path, uint64_t maxBytes) {
  // Checked here and in OpenFile, not in OpenReading, so ReadWholeFile, which has a check of its
  // own, does not use up a FileOpen fault.
  if (Result code = CheckFault(FaultKind::FileOpen)) {
    ReadOpen open;
    open.path = path;
    open.error = static_cast<int>(code);
    open.result = open.error == ENOENT ? WholeRead::Missing : WholeRead::Failed;
    return open;
  }
  return OpenReading(path, maxBytes);
}

std::string ReadOpen::Describe(uint64_t maxBytes) const {
  return path + " (" + WholeReadText(result, error, maxBytes) + ")";
}

// Success is told by the returned stream: a write or append open that succeeds leaves *error
// untouched, while a plain read sets it to 0. maxBytes and the installed opener apply to plain
// reads only, not to "r+".
std::FILE* OpenFile(const char* windowsPath, const char* mode, std::string* mapped, int* error, uint64_t maxBytes,
                    WholeRead* result) {
  const std::string path = MapPath(windowsPath);
  if (mapped) *mapped = path.empty() ? std::string(windowsPath ? windowsPath : "") : path;
  const auto failed = [&](int code, WholeRead why) -> std::FILE* {
    *error = code;
    if (result) *result = why;
    return nullptr;
  };
  if (Result code = CheckFault(FaultKind::FileOpen)) {
    return failed(static_cast<int>(code), code == ENOENT ? WholeRead::Missing : WholeRead::Failed);
  }
  if (path.empty()) return failed(EACCES, WholeRead::Failed);
  if (mode[0] == 'r' && !std::strchr(mode, '+')) {
    ReadOpen open = OpenReading(path, maxBytes);
    if (result) *result = open.result;
    *error = ErrorOf(open);
    return open.file;
  }
  // Only "w" on a drive path makes missing folders, and they lie below StateDir(). A failure to
  // make them is not reported here; the open below then fails.
  if (mode[0] == 'w' && windowsPath && IsDrivePath(windowsPath)) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
  }
  std::FILE* file = OpenRegular(path, mode, error);
  if (result) {
    *result = file               ? WholeRead::Ok
              : *error == ENOENT ? WholeRead::Missing
              : *error == EINVAL ? WholeRead::NotRegular
                                 : WholeRead::Failed;
  }
  return file;
}

// Takes a host path as it is: no MapPath, no fault check and no folders made.
std::FILE* OpenForAppending(const std::string& path, int* error) { return OpenRegular(path, "a", error); }

size_t ReadFile(void* buffer, size_t count, std::FILE* file, int* error) {
  *error = 0;
  // The hook gets the count asked for, before it is known whether the read fails or comes up
  // short.
  if (ReadHook()) ReadHook()(count);
  if (Result code = CheckFault(FaultKind::FileRead)) {
    *error = static_cast<int>(code);
    return 0;
  }
  errno = 0;
  const size_t done = std::fread(buffer, 1, count, file);
  // A short count at the end of the file is no error; ferror tells the two apart. errno was
  // cleared first so that an old value is not reported.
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
  // Unlike a short read, a short write is a failure. A full count may still sit in the stream's
  // buffer, so it does not prove that the data reached the disk.
  if (done < count) *error = errno ? errno : EIO;
  return done;
}

// *text is empty after every result but Ok, even when part of the file had been read.
WholeRead ReadWholeFile(const std::string& path, size_t maxBytes, std::string* text, int* error) {
  text->clear();
  *error = 0;
  if (Result code = CheckFault(FaultKind::FileReadWhole)) {
    *error = static_cast<int>(code);
    return WholeRead::Failed;
  }
  ReadOpen open = OpenReading(path, maxBytes);
  if (open.result != WholeRead::Ok) {
    *error = open.error;
    return open.result;
  }
  struct Closer {
    std::FILE* file;
    ~Closer() { std::fclose(file); }
  } closer{open.file};
  if (ReadHook()) ReadHook()(static_cast<size_t>(open.size));
  // One byte more than the size: a file that grew meanwhile is still bounded.
  text->resize(static_cast<size_t>(open.size) + 1);
  size_t done = 0;
  // With a size and cap of 10 the buffer holds 11 bytes. An unchanged file gives 10, and then a
  // read of 0 ends the loop; one that grew fills all 11 and is TooLarge.
  while (done < text->size()) {
    errno = 0;
    const size_t n = std::fread(text->data() + done, 1, text->size() - done, open.file);
    done += n;
    if (n > 0) continue;
    if (std::ferror(open.file)) {
      if (errno == EINTR) {
        // The stream keeps its error flag until it is cleared; left set, a later end of file would
        // be taken for a failure.
        std::clearerr(open.file);
        continue;
      }
      *error = errno ? errno : EIO;
      text->clear();
      return WholeRead::Failed;
    }
    break;
  }
  if (done > maxBytes) {
    text->clear();
    return WholeRead::TooLarge;
  }
  // Drops the spare byte, and more if the file shrank after it was opened.
  text->resize(done);
  return WholeRead::Ok;
}

std::string WholeReadText(WholeRead result, int error, uint64_t maxBytes) {
  switch (result) {
    case WholeRead::Ok:
      return "read";
    case WholeRead::Missing:
      return "missing";
    case WholeRead::NotRegular:
      return "not a regular file";
    case WholeRead::TooLarge:
      return maxBytes ? "larger than " + std::to_string(maxBytes) + " bytes" : "too large";
    case WholeRead::DanglingLink:
      return "a link to a file that is not there";
    case WholeRead::Failed:
      break;
  }
  return error ? std::strerror(error) : "cannot be read";
}

namespace {

constexpr const char* kTemporaryMark = ".tmp-";

// Makes a rename in the folder durable: syncing a file does not cover the folder entry that names
// it. Returns 0 or the error number.
int SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// What is left of writes that did not finish: no other writer holds the lock.
void RemoveLeftovers(const fs::path& file) {
  const std::string prefix = file.filename().string() + kTemporaryMark;
  std::error_code ec;
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // For "a.cfg" the prefix is "a.cfg.tmp-", so "a.cfg" and "a.cfg.lock" stay.
    if (name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code removeError;
      fs::remove(it->path(), removeError);
    }
  }
}

int WriteAll(int fd, const std::string& text) {
  if (Result code = CheckFault(FaultKind::FileWrite)) return static_cast<int>(code);
  size_t done = 0;
  // A write may take only part of the text, so the next one starts where it stopped; EINTR means
  // nothing was taken and the same range is tried again.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string ResolveLinks(const std::string& path) {
  fs::path at(path);
  // As many links as the system itself follows; a loop stays where it is.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(at, ec);
    if (!fs::is_symlink(status)) {
      // Only a regular file is written through the link: a link to a
      // device, a FIFO, a folder or nothing is the user's file itself, never
      // what it points at.
      if (fs::is_regular_file(status)) return at.string();
      break;
    }
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) break;
    // A relative target counts from the link's own folder: "/a/link" to "../b/f" gives
    // "/a/../b/f", then "/b/f".
    at = target.is_absolute() ? target : at.parent_path() / target;
    at = at.lexically_normal();
  }
  // A name that does not exist yet, a loop and a link to something other than a regular file all
  // end here. For such a link, ReplaceFile's rename then replaces the link and leaves its target
  // alone.
  return path;
}

bool IsDanglingLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  // lstat looked at the link itself, stat follows it. Only ENOENT counts, so a target that is
  // merely out of reach for lack of rights is not dangling.
  return ::stat(path.c_str(), &info) != 0 && errno == ENOENT;
}

std::string KeepFileAside(const std::string& file, int* error) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char mark[32];
  std::strftime(mark, sizeof mark, "%Y%m%dT%H%M%SZ", &utc);
  std::string aside = file + ".bad-" + mark;
  std::error_code ec;
  // If the name with the UTC time is taken, "-1", "-2" and so on are tried. symlink_status does
  // not follow links, so a dangling link counts as taken too; rename would overwrite it.
  for (int n = 1; fs::exists(fs::symlink_status(aside, ec)) && n < 1000; ++n) {
    aside = file + ".bad-" + mark + "-" + std::to_string(n);
  }
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    *error = errno ? errno : EIO;
    return {};
  }
  *error = 0;
  return aside;
}

namespace {
std::atomic<FileReplacer>& Replacer() {
  static std::atomic<FileReplacer> replacer{nullptr};
  return replacer;
}
}  // namespace

void SetFileReplacer(FileReplacer replacer) { Replacer().store(replacer); }

// Returns 0 or an error number, with the failed step in *failure. With locked false, /dev/null
// stands in for the lock file and leftovers are still removed, so the caller must then be the only
// writer.
int ReplaceFile(const std::string& linkPath, const std::function<bool(std::string* text)>& compose,
                std::string* failure, bool locked) {
  // An installed replacer does the whole job: no link check, lock or temporary file comes before
  // it.
  if (const FileReplacer replacer = Replacer().load()) {
    std::string text;
    if (!compose(&text)) return 0;
    const int code = replacer(linkPath, text);
    if (code && failure) *failure = "write";
    return code;
  }
  const auto fail = [failure](const char* step, int code) {
    if (failure) *failure = step;
    return code ? code : EIO;
  };
  // The user's link to a file that is not there (on a folder not mounted,
  // say) stays as it is, and nothing is made where it points.
  if (IsDanglingLink(linkPath)) return fail("link", ENOENT);
  const std::string path = ResolveLinks(linkPath);
  const fs::path file(path);
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // The lock is a file of its own because the rename puts a new file at path, and a lock held on
  // the old one would not stop the next writer. It is named after the resolved path, so writers
  // that come through a link share it.
  const std::string lockPath = path + ".lock";
  const int lock = locked ? ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644)
                          : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (lock < 0) return fail("lock", errno);
  while (locked && ::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      const int code = errno;
      ::close(lock);
      return fail("lock", code);
    }
  }
  // Held until return, so cleanup, compose, write and rename form one step for other writers that
  // take the lock. The lock file itself is left in place.
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing lets go of the lock
  } unlock{lock};
  RemoveLeftovers(file);
  std::string text;
  // Called under the lock, so text built from the current content cannot be overtaken by another
  // locking writer. False leaves the file as it is and counts as success.
  if (!compose(&text)) return 0;
  // Made beside the target because rename works only within one file system. mkostemp replaces the
  // X's with a unique ending and creates the file with mode 0600, hence the fchmod.
  std::string temporary = path + kTemporaryMark + std::to_string(::getpid()) + "-XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail("write", errno);
  const auto drop = [&](const char* step, int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(step, code);
  };
  ::fchmod(fd, 0644);
  if (int code = WriteAll(fd, text)) return drop("write", code);
  if (Result code = CheckFault(FaultKind::FileSync)) return drop("sync", static_cast<int>(code));
  // The text has to be on disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (::fsync(fd) != 0) return drop("sync", errno);
  // Does not use drop, which would close fd a second time; by then the number may belong to
  // another thread's file.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return fail("write", code);
  }
  int code = static_cast<int>(CheckFault(FaultKind::FileRename));
  // The rename is atomic: whoever opens path gets the old content or the new, never a mixture.
  if (!code && ::rename(temporary.c_str(), path.c_str()) != 0) code = errno ? errno : EIO;
  if (code) {
    ::unlink(temporary.c_str());
    return fail("rename", code);
  }
  // The new file is already in place here; this failure means only that the rename may not survive
  // a crash.
  if (int synced = SyncFolder(file.parent_path())) return fail("sync", synced);
  return 0;
}

namespace headless {

void SetFileReadHook(std::function<void(size_t count)> hook) { ReadHook() = std::move(hook); }

}  // namespace headless
}  // namespace platform
