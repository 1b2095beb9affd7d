// Files by the Windows-style names the kit builds.
#pragma once

#include <cstddef>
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

// Opens the mapped path with the stdio mode. The open never waits (a FIFO
// with no writer is not waited for) and only a regular file is opened:
// anything else fails with EINVAL. On failure returns null and
// stores the system error number in *error. `mapped` receives the mapped path
// (the name to show in messages). Fault kind FileOpen: the injected code is
// the error number.
std::FILE* OpenFile(const char* windowsPath, const char* mode, std::string* mapped, int* error);

// Reads or writes up to count bytes; returns the count done. When it is
// short, *error holds the system error number, or 0 at the end of the file.
// Fault kinds FileRead and FileWrite: nothing is transferred and the
// injected code is the error number.
size_t ReadFile(void* buffer, size_t count, std::FILE* file, int* error);
size_t WriteFile(const void* buffer, size_t count, std::FILE* file, int* error);

// Reads a whole regular file of at most maxBytes, opened as OpenFile opens
// (the read hook and fault kind FileReadWhole, as an open error, apply).
enum class WholeRead { Ok, Missing, NotRegular, TooLarge, Failed };
WholeRead ReadWholeFile(const std::string& path, size_t maxBytes, std::string* text, int* error);
// What a failed whole read means, for messages ("not a regular file", ...).
std::string WholeReadText(WholeRead result, int error);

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
// A file that only ever has one writer (a screenshot, a picture of a test)
// may go without the lock and its "NAME.lock" file: locked false.
int ReplaceFile(const std::string& path, const std::function<bool(std::string* text)>& compose,
                std::string* failure = nullptr, bool locked = true);

}  // namespace platform
