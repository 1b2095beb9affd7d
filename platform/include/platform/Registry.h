// The registry: keys of DWORD and string values under two roots, the current
// user's (read and written) and the machine's (read only). Each root is one
// text file under the user's settings folder, starting with its format
// version. It is read once and kept parsed, and read again only when
// another program replaced it; every change rewrites it whole through one
// replacement (platform/File.h: a lock, a synced temporary file renamed into
// place) that first re-reads a file another writer changed, so neither a
// crash nor a second writer loses a setting. A file that cannot be used (not
// a regular file, over 1 MiB, unreadable, of another version) leaves the
// values missing and is named on standard error and in debug.log. Only a
// file that is positively not ours (of another version, not a regular file,
// over 1 MiB) is kept aside as "NAME.bad-<time>" before the next write; one
// that could not be read (EIO, EACCES, too many open files) is read again
// under the lock and, while it still cannot be read, nothing is written
// over it. A link is written through to its target. Lines that cannot be
// read are kept as they stand and named once. Key and value names ignore
// case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace platform {

// The result codes the callers branch on.
inline constexpr Result kRegistryNotFound = 2;        // no such key or value
inline constexpr Result kRegistryAccessDenied = 5;    // the machine root is read only
inline constexpr Result kRegistryBadType = 13;        // the value is of the other kind
inline constexpr Result kRegistryCannotWrite = 1013;  // the file could not be replaced

enum class RegistryRoot : uint32_t { CurrentUser, LocalMachine };

class RegistryKey;

// The path is relative to the root, with '\' between its parts. Open fails
// with kRegistryNotFound for a missing key; Create makes it (and refuses the
// machine root). Fault kind Registry: every call below may fail with the
// injected code.
Result Registry_OpenKey(RegistryRoot root, const char* path, RegistryKey** out);
Result Registry_CreateKey(RegistryRoot root, const char* path, RegistryKey** out);
// A subkey of an open key.
Result Registry_OpenSubKey(RegistryKey* key, const char* name, RegistryKey** out);
Result Registry_CreateSubKey(RegistryKey* key, const char* name, RegistryKey** out);
// The key's path from its root.
std::string Registry_KeyPath(const RegistryKey* key);
// Null does nothing.
void Registry_CloseKey(RegistryKey* key);

Result Registry_SetDword(RegistryKey* key, const char* name, uint32_t value);
Result Registry_SetString(RegistryKey* key, const char* name, const char* value);
Result Registry_QueryDword(RegistryKey* key, const char* name, uint32_t* out);
// Copies at most size - 1 bytes of the value and always terminates it
// (a size of 0 writes nothing). *length, when given, gets the stored length.
Result Registry_QueryString(RegistryKey* key, const char* name, char* buffer, uint32_t size,
                            uint32_t* length = nullptr);

// Changes to the user's root between Begin and End stay in memory (queries
// see them) and End writes them in one replacement, so a save of many values
// is one locked, synced rename and a kill never leaves half of them. Pairs
// nest: the outermost End writes. End gives kOk or kRegistryCannotWrite.
void Registry_BeginChanges();
Result Registry_EndChanges();
// Why the last write of the user's root failed, "PATH (REASON)"; empty
// after a write that succeeded.
std::string Registry_WriteFailure();

// The file of a root, for tests and tools.
std::string Registry_FilePath(RegistryRoot root);

// The text form. Lines that cannot be read, and numbers outside 32 bits, are
// not values (the value is simply missing) but are kept, in order, after the
// values of the key they follow (or before every key) and written back.
struct RegistryValue {
  std::string name;
  bool isDword = false;
  uint32_t dword = 0;
  std::string text;
};
struct RegistryKeyData {
  std::string path;
  std::vector<RegistryValue> values;
  std::vector<std::string> kept;
};
struct RegistryStore {
  std::vector<std::string> leading;
  std::vector<RegistryKeyData> keys;
  uint32_t unreadLines = 0;  // kept lines that are neither values nor comments
};
inline constexpr const char* kRegistryHeader = "zoltaric registry 1";
// False for a text of another format version (nothing is read).
bool Registry_Parse(std::string_view text, RegistryStore* store);
RegistryStore Registry_Parse(std::string_view text);
std::string Registry_Format(const RegistryStore& store);

}  // namespace platform
