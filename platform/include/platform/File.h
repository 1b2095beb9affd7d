// Files by the Windows-style names the kit builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// Maps a Windows-style path to a path of this system: '\' becomes '/'; a
// drive path such as "c:\x.txt" goes into the user's state folder; every part
// of the path that does not exist as written is looked up case-insensitively
// in its folder, so data copied from any source work. Returns an empty
// string for a path that would leave its root (a ".." part). A relative path
// lies in the game's data folder once SetDataFolder named it, as the game's
// own names ("Title.avi", "ZoltFF.ifr") expect, wherever it was started from.
std::string MapPath(const char* windowsPath);
// Names the data folder of relative paths (set once at start, before any
// other thread runs); empty: the working folder.
void SetDataFolder(const std::string& folder);
// The folder SetDataFolder named (empty: the working folder).
std::string DataFolder();
// Whether two names of a folder's entries match as MapPath matches them:
// ignoring ASCII case.
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// Why a file of the user or of the data could not be opened for reading.
// DanglingLink: a symbolic link is there, but what it points at is not; it
// is the user's (a folder not mounted, a file moved) and is never taken
// for a missing file, written through or replaced.
enum class WholeRead { Ok, Missing, NotRegular, TooLarge, Failed, DanglingLink };
// What a failed open or whole read means, for messages ("not a regular
// file", "larger than 64 KB", the system's error text).
std::string WholeReadText(WholeRead result, int error, uint64_t maxBytes = 0);

// A file opened for reading: the stream at its start and its size in bytes.
struct ReadOpen {
  std::FILE* file = nullptr;  // null unless result is Ok; the caller closes it
  uint64_t size = 0;
  WholeRead result = WholeRead::Failed;
  int error = 0;     // the system error number when result is Failed or Missing
  std::string path;  // the path opened: the name to show in messages
  // "PATH (REASON)" for a failed open.
  std::string Describe(uint64_t maxBytes = 0) const;
};

// The one way a file of the user or of the data is opened for reading
// (data, overlays, saves, settings, movies, music, effect projects, scripted
// input). Only a regular file is opened, and the open never waits: a FIFO
// with no writer, a device or a folder in the place of a file fails as
// NotRegular. A file larger than maxBytes, the cap each reader states beside
// its call, fails as TooLarge before anything is read; a reader still reads
// no more than it expects, since a file can grow once open. Missing is the
// system's ENOENT only: every other failure (EACCES, EIO, ELOOP, EMFILE) is
// Failed, so a caller can tell a file that is not there from one it could
// not read. A symbolic link to nothing fails as DanglingLink, not Missing.
// Fault kind FileOpen: the injected code is the error number (ENOENT gives
// Missing).
ReadOpen OpenForReading(const std::string& path, uint64_t maxBytes);

// Every read open goes through one opener: the disk's by default. A test or
// fuzz build installs its own (files held in memory, say, as fmemopen
// streams) to run the same readers without a disk; null restores the disk.
// The opener gives the stream at offset 0 and its size, or the result and
// the error number of the failure; OpenForReading applies the cap and the
// fault injection around it.
using ReadOpener = WholeRead (*)(const std::string& path, std::FILE** file, uint64_t* size, int* error);
void SetReadOpener(ReadOpener opener);
// The disk's opener, for an installed opener that passes some paths on.
WholeRead OpenDiskForReading(const std::string& path, std::FILE** file, uint64_t* size, int* error);

// Opens the mapped path with the stdio mode. A read ("rb") goes through
// OpenForReading with the cap; the other modes open only a regular file and
// never wait either (anything else fails with EINVAL). On failure returns
// null and stores the system error number in *error (EINVAL: not a regular
// file, EFBIG: over the cap); *result, when given, says why. `mapped`
// receives the mapped path (the name to show in messages). Fault kind
// FileOpen: the injected code is the error number.
std::FILE* OpenFile(const char* windowsPath, const char* mode, std::string* mapped, int* error,
                    uint64_t maxBytes = UINT64_MAX, WholeRead* result = nullptr);

// Opens a log of the user's (a mapped path) for appending, made when
// missing: only a regular file, and never waiting for a FIFO in its place
// (EINVAL). No fault injection: a log line must not take a test's fault.
std::FILE* OpenForAppending(const std::string& path, int* error);

// Reads or writes up to count bytes; returns the count done. When it is
// short, *error holds the system error number, or 0 at the end of the file.
// Fault kinds FileRead and FileWrite: nothing is transferred and the
// injected code is the error number.
size_t ReadFile(void* buffer, size_t count, std::FILE* file, int* error);
size_t WriteFile(const void* buffer, size_t count, std::FILE* file, int* error);

// Reads a whole regular file of at most maxBytes, opened by OpenForReading
// (the read hook and fault kind FileReadWhole, as an open error, apply).
WholeRead ReadWholeFile(const std::string& path, size_t maxBytes, std::string* text, int* error);

// Replaces a file of the user's whole, so that neither a second writer nor a
// crash loses what it held. Under an advisory lock (flock on "NAME.lock"
// beside it) held from compose to rename: left-over temporary files of
// earlier writes are removed, compose makes the new contents (it may re-read
// the file: no other writer is inside), they go to a temporary file of a
// unique name in the same folder, which is synced, renamed over the file,
// and the folder is synced. compose returning false writes nothing. Returns
// 0 or the system error number, and the step that failed in *failure. Fault
// kinds FileWrite, FileSync and FileRename: the injected code is the error
// number.
// A path that is a symbolic link to a regular file (see ResolveLinks) is
// replaced in the link's target (the temporary file, the lock and the rename
// in the target's folder), so a user's file linked into another folder stays
// linked. A link to nothing is neither written through nor replaced: the
// result is ENOENT, step "link", before anything is made.
// A file that only ever has one writer (a screenshot, a picture of a test)
// may go without the lock and its "NAME.lock" file: locked false.
int ReplaceFile(const std::string& path, const std::function<bool(std::string* text)>& compose,
                std::string* failure = nullptr, bool locked = true);
// Beside the read opener, a fuzz build may take every whole replace into
// memory: the replacer gets the composed contents and returns 0 or an error
// number; null restores the disk.
using FileReplacer = int (*)(const std::string& path, const std::string& text);
void SetFileReplacer(FileReplacer replacer);

// The file a path names once its symbolic links are followed (a link into a
// folder of synced or kept files, say): a regular file. Else (no link, a
// link to a device, a FIFO, a folder, to nothing, a loop) the path itself.
std::string ResolveLinks(const std::string& path);
// Whether the path is a symbolic link whose target (through every further
// link) is not there.
bool IsDanglingLink(const std::string& path);

// Moves a file of the user's that is not one of ours out of the way, whole,
// as "PATH.bad-<UTC time>" beside it. A link is moved itself: what it points
// at is never renamed.
// Returns the new name, or empty with the system error number in *error.
std::string KeepFileAside(const std::string& path, int* error);

}  // namespace platform
