// Files by the Windows-style names the kit builds.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Maps a Windows-style path to a path of this system: '\' becomes '/'; a
// drive path such as "c:\x.txt" goes into the user's state folder; every part
// of the path that does not exist as written is looked up case-insensitively
// in its folder, so data copied from any source work. Returns an empty
// string for a path that would leave its root (a ".." part).
std::string MapPath(const char* windowsPath);

// Opens the mapped path with the stdio mode. On failure returns null and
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

}  // namespace platform
