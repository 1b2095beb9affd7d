#include "platform/Registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Fault.h"
#include "platform/File.h"
#include "platform/UserDirs.h"

namespace fs = std::filesystem;

namespace platform {

class RegistryKey {
 public:
  RegistryRoot root;
  std::string path;
};

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads a quoted text starting at at; returns false on any malformation.
bool ReadQuoted(std::string_view line, size_t& at, std::string* out) {
  if (at >= line.size() || line[at] != '"') return false;
  ++at;
  out->clear();
  while (at < line.size()) {
    const char c = line[at++];
    if (c == '"') return true;
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x20) return false;
      out->push_back(c);
      continue;
    }
    if (at >= line.size()) return false;
    const char e = line[at++];
    if (e == '\\' || e == '"') {
      out->push_back(e);
    } else if (e == 'x') {
      if (at + 2 > line.size()) return false;
      unsigned value = 0;
      for (int i = 0; i < 2; ++i) {
        const char h = line[at++];
        value <<= 4;
        if (h >= '0' && h <= '9')
          value |= static_cast<unsigned>(h - '0');
        else if (h >= 'a' && h <= 'f')
          value |= static_cast<unsigned>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F')
          value |= static_cast<unsigned>(h - 'A' + 10);
        else
          return false;
      }
      // A NUL would end the text early when read back: not a valid value.
      if (value == 0) return false;
      out->push_back(static_cast<char>(value));
    } else {
      return false;
    }
  }
  return false;
}

void WriteQuoted(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

bool ParseDword(std::string_view text, uint32_t* out) {
  if (text.empty() || text.size() > 8) return false;
  uint32_t value = 0;
  for (char h : text) {
    value <<= 4;
    if (h >= '0' && h <= '9')
      value |= static_cast<uint32_t>(h - '0');
    else if (h >= 'a' && h <= 'f')
      value |= static_cast<uint32_t>(h - 'a' + 10);
    else if (h >= 'A' && h <= 'F')
      value |= static_cast<uint32_t>(h - 'A' + 10);
    else
      return false;
  }
  *out = value;
  return true;
}

RegistryKeyData* FindKey(RegistryStore& store, std::string_view path) {
  for (RegistryKeyData& key : store.keys) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

RegistryValue* FindValue(RegistryKeyData& key, std::string_view name) {
  for (RegistryValue& value : key.values) {
    if (SameName(value.name, name)) return &value;
  }
  return nullptr;
}

const char* RootFileName(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? "current-user.reg" : "local-machine.reg";
}

// The settings file is small; anything larger is not one of ours.
constexpr size_t kRegistryFileLimit = 1 << 20;

// The identity of the file as last read: a write by anyone renames a new
// file into place, so the inode and times tell a changed file.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
  mode_t mode = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  FileStamp stamp;
  if (::stat(path.c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.mode = info.st_mode;
  return stamp;
}

// A root's file as last read, parsed. `unreadable` says why a file that is
// there could not be used (and is to be kept aside before the next write).
struct RootCache {
  bool loaded = false;
  std::string path;
  FileStamp stamp;
  RegistryStore store;
  WholeRead read = WholeRead::Missing;
  std::string unreadable;
  std::string said;  // the last word said about this file, said once
};

// The changes of the user's root held for one replacement (Registry_BeginChanges).
struct PendingChanges {
  int depth = 0;
  std::vector<std::function<void(RegistryStore&)>> changes;
};

PendingChanges& Pending() {
  static auto* pending = new PendingChanges;
  return *pending;
}

std::string& WriteFailure() {
  static auto* failure = new std::string;
  return *failure;
}

std::mutex& CacheMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

RootCache& CacheOf(RegistryRoot root) {
  static auto* caches = new RootCache[2];
  return caches[root == RegistryRoot::CurrentUser ? 0 : 1];
}

void Say(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  AppendDebugLog(text.c_str());
}

// Says a word about the file once, however often it is read again.
void SayOnce(RootCache& cache, const std::string& text) {
  if (cache.said == text) return;
  cache.said = text;
  Say(text);
}

// The root's store, read again only when the file changed since, or when it
// could not be read last time (the error may have passed), or when asked.
// While changes are held for one replacement the store in memory is theirs.
RootCache& Load(RegistryRoot root, bool again = false) {
  RootCache& cache = CacheOf(root);
  const std::string path = Registry_FilePath(root);
  if (cache.loaded && cache.path == path && root == RegistryRoot::CurrentUser && Pending().depth > 0) return cache;
  const FileStamp stamp = StampOf(path);
  if (!again && cache.loaded && cache.path == path && cache.stamp == stamp && stamp.exists &&
      cache.read != WholeRead::Failed) {
    return cache;
  }
  std::string said = cache.path == path ? std::move(cache.said) : std::string();
  cache = RootCache{};
  cache.loaded = true;
  cache.path = path;
  cache.stamp = stamp;
  cache.said = std::move(said);
  std::string text;
  int error = 0;
  cache.read = ReadWholeFile(path, kRegistryFileLimit, &text, &error);
  if (cache.read == WholeRead::Missing) return cache;
  if (cache.read == WholeRead::Ok) {
    if (Registry_Parse(text, &cache.store)) {
      if (cache.store.unreadLines) {
        SayOnce(cache, "zoltaric: the settings file " + path + " has " + std::to_string(cache.store.unreadLines) +
                           " line(s) that cannot be read; they are kept as they stand");
      }
      return cache;
    }
    cache.unreadable = "not a settings file of this version";
  } else {
    cache.unreadable = WholeReadText(cache.read, error);
  }
  cache.store = {};
  // Said once for each file met; its values are missing until it is replaced.
  SayOnce(cache, "zoltaric: the settings file " + path + " cannot be used (" + cache.unreadable +
                     "); the settings start from their defaults" +
                     (cache.read == WholeRead::DanglingLink ? " and are saved nowhere while the link stays" : ""));
  return cache;
}

// Moves a file that is not ours out of the way, keeping it whole.
bool KeepAside(const std::string& path, const std::string& why) {
  int error = 0;
  const std::string aside = KeepFileAside(path, &error);
  if (aside.empty()) return false;
  Say("zoltaric: the settings file " + path + " could not be used (" + why + "); it is kept as " + aside +
      " and a new one is written");
  return true;
}

// Writes the root through one replacement: under the lock the file is read
// again when another writer changed it, change applies to that store, and
// the cache takes the store written.
// A file that could not be read is read again this often under the lock,
// this far apart, before the write gives up on it.
constexpr int kReadTries = 3;
constexpr auto kReadRetryPause = std::chrono::milliseconds(20);

template <class Change>
Result Store(RegistryRoot root, Change change) {
  const std::string path = Registry_FilePath(root);
  PendingChanges& pending = Pending();
  if (root == RegistryRoot::CurrentUser && pending.depth > 0) {
    // Held for the one replacement at the end; queries see it meanwhile.
    change(Load(root).store);
    pending.changes.emplace_back(change);
    return kOk;
  }
  // A link to nothing is the user's (a folder not mounted, say): it is not
  // kept aside, and no settings file is made in its place or through it.
  if (const RootCache& current = Load(root); current.read == WholeRead::DanglingLink) {
    WriteFailure() = path + " (" + current.unreadable + ")";
    return kRegistryCannotWrite;
  }
  RegistryStore written;
  bool keptAside = true;
  std::string refused;
  std::string step;
  const int error = ReplaceFile(
      path,
      [&](std::string* text) {
        const RootCache* current = &Load(root);
        // An error reading the file may pass (a busy disk, too many open
        // files); what cannot be read is never written over.
        for (int attempt = 1; current->read == WholeRead::Failed && attempt < kReadTries; ++attempt) {
          std::this_thread::sleep_for(kReadRetryPause);
          current = &Load(root, true);
        }
        if (current->read == WholeRead::Failed) {
          refused = current->unreadable;
          return false;
        }
        written = current->store;
        if (!current->unreadable.empty()) {
          keptAside = KeepAside(path, current->unreadable);
          if (!keptAside) return false;
        }
        change(written);
        *text = Registry_Format(written);
        return true;
      },
      &step);
  if (error || !keptAside || !refused.empty()) {
    WriteFailure() = path + " (" +
                     (!refused.empty() ? "cannot be read: " + refused
                      : error          ? step + ": " + std::strerror(error)
                                       : std::string("cannot be kept aside")) +
                     ")";
    return kRegistryCannotWrite;
  }
  WriteFailure().clear();
  RootCache& cache = CacheOf(root);
  cache.loaded = true;
  cache.path = path;
  cache.stamp = StampOf(path);
  cache.store = std::move(written);
  cache.unreadable.clear();
  return kOk;
}

std::string Join(std::string_view path, std::string_view name) {
  std::string joined(path);
  if (!joined.empty()) joined.push_back('\\');
  joined += name;
  return joined;
}

Result OpenPath(RegistryRoot root, const std::string& path, bool create, RegistryKey** out) {
  *out = nullptr;
  if (Result code = CheckFault(FaultKind::Registry)) return code;
  if (path.empty()) return kRegistryNotFound;
  std::lock_guard guard(CacheMutex());
  RegistryStore& known = Load(root).store;
  if (!FindKey(known, path)) {
    if (!create) return kRegistryNotFound;
    if (root == RegistryRoot::LocalMachine) return kRegistryAccessDenied;
    const Result code = Store(root, [path](RegistryStore& store) {
      if (!FindKey(store, path)) store.keys.push_back({path, {}, {}});
    });
    if (code) return code;
  }
  *out = new RegistryKey{root, path};
  return kOk;
}

// Runs change on the value of the key's stored data and writes the store.
// The change owns what it holds: a held change runs again at the write.
template <class Change>
Result Modify(RegistryKey* key, Change change) {
  if (!key) return kRegistryNotFound;
  if (Result code = CheckFault(FaultKind::Registry)) return code;
  if (key->root == RegistryRoot::LocalMachine) return kRegistryAccessDenied;
  std::lock_guard guard(CacheMutex());
  return Store(key->root, [path = key->path, change](RegistryStore& store) {
    RegistryKeyData* data = FindKey(store, path);
    if (!data) {
      // Deleted behind our back: the open handle keeps the key alive.
      store.keys.push_back({path, {}, {}});
      data = &store.keys.back();
    }
    change(*data);
  });
}

Result Query(RegistryKey* key, const char* name, RegistryValue* out) {
  if (!key) return kRegistryNotFound;
  if (Result code = CheckFault(FaultKind::Registry)) return code;
  std::lock_guard guard(CacheMutex());
  RegistryStore& store = Load(key->root).store;
  RegistryKeyData* data = FindKey(store, key->path);
  if (!data) return kRegistryNotFound;
  RegistryValue* value = FindValue(*data, name ? name : "");
  if (!value) return kRegistryNotFound;
  *out = *value;
  return kOk;
}

}  // namespace

void Registry_BeginChanges() {
  std::lock_guard guard(CacheMutex());
  Load(RegistryRoot::CurrentUser);
  ++Pending().depth;
}

Result Registry_EndChanges() {
  std::lock_guard guard(CacheMutex());
  PendingChanges& pending = Pending();
  if (pending.depth == 0 || --pending.depth > 0) return kOk;
  std::vector<std::function<void(RegistryStore&)>> changes = std::move(pending.changes);
  pending.changes.clear();
  if (changes.empty()) return kOk;
  // The store in memory holds the changes already; under the lock the file
  // is read again only when another writer replaced it, and the changes run
  // again on what it holds.
  return Store(RegistryRoot::CurrentUser, [&changes](RegistryStore& store) {
    for (const auto& change : changes) change(store);
  });
}

std::string Registry_WriteFailure() {
  std::lock_guard guard(CacheMutex());
  return WriteFailure();
}

std::string Registry_FilePath(RegistryRoot root) { return (ConfigDir() / RootFileName(root)).string(); }

Result Registry_OpenKey(RegistryRoot root, const char* path, RegistryKey** out) {
  return OpenPath(root, path ? path : "", false, out);
}

Result Registry_CreateKey(RegistryRoot root, const char* path, RegistryKey** out) {
  return OpenPath(root, path ? path : "", true, out);
}

Result Registry_OpenSubKey(RegistryKey* key, const char* name, RegistryKey** out) {
  *out = nullptr;
  if (!key) return kRegistryNotFound;
  return OpenPath(key->root, Join(key->path, name ? name : ""), false, out);
}

Result Registry_CreateSubKey(RegistryKey* key, const char* name, RegistryKey** out) {
  *out = nullptr;
  if (!key) return kRegistryNotFound;
  return OpenPath(key->root, Join(key->path, name ? name : ""), true, out);
}

void Registry_CloseKey(RegistryKey* key) { delete key; }

std::string Registry_KeyPath(const RegistryKey* key) { return key ? key->path : std::string(); }

Result Registry_SetDword(RegistryKey* key, const char* name, uint32_t value) {
  return Modify(key, [name = std::string(name ? name : ""), value](RegistryKeyData& data) {
    RegistryValue* v = FindValue(data, name);
    if (!v) {
      data.values.push_back({name, true, value, {}});
    } else {
      v->isDword = true;
      v->dword = value;
      v->text.clear();
    }
  });
}

Result Registry_SetString(RegistryKey* key, const char* name, const char* value) {
  return Modify(key,
                [name = std::string(name ? name : ""), value = std::string(value ? value : "")](RegistryKeyData& data) {
                  RegistryValue* v = FindValue(data, name);
                  if (!v) {
                    data.values.push_back({name, false, 0, value});
                  } else {
                    v->isDword = false;
                    v->dword = 0;
                    v->text = value;
                  }
                });
}

Result Registry_QueryDword(RegistryKey* key, const char* name, uint32_t* out) {
  RegistryValue value;
  if (Result code = Query(key, name, &value)) return code;
  if (!value.isDword) return kRegistryBadType;
  *out = value.dword;
  return kOk;
}

Result Registry_QueryString(RegistryKey* key, const char* name, char* buffer, uint32_t size, uint32_t* length) {
  RegistryValue value;
  if (Result code = Query(key, name, &value)) return code;
  if (value.isDword) return kRegistryBadType;
  if (length) *length = static_cast<uint32_t>(value.text.size());
  if (size == 0) return kOk;
  const size_t n = std::min<size_t>(value.text.size(), size - 1);
  std::memcpy(buffer, value.text.data(), n);
  buffer[n] = '\0';
  return kOk;
}

bool Registry_Parse(std::string_view text, RegistryStore* out) {
  RegistryStore store;
  size_t at = 0;
  bool first = true;
  RegistryKeyData* current = nullptr;
  // Lines that are not read are kept where they stand: after the values of
  // the last key read before them, or before every key.
  size_t keepWith = SIZE_MAX;
  const auto keep = [&](std::string_view line) {
    if (keepWith == SIZE_MAX)
      store.leading.emplace_back(line);
    else
      store.keys[keepWith].kept.emplace_back(line);
  };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    // A kept line is kept as it stands, its carriage return too.
    const std::string_view raw = text.substr(at, end - at);
    std::string_view line = raw;
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Every line kept below but a comment is one that could not be read.
    if (!first && !line.empty() && line[0] != '#') ++store.unreadLines;
    if (first) {
      // Another format version is not ours to guess at: nothing is read.
      if (line != kRegistryHeader) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line[0] == '#') {
      keep(raw);
      continue;
    }
    size_t p = 0;
    std::string name;
    if (line[0] == '[') {
      p = 1;
      current = nullptr;
      if (!ReadQuoted(line, p, &name) || p + 1 != line.size() || line[p] != ']' || name.empty()) {
        keep(raw);
        continue;
      }
      --store.unreadLines;
      current = FindKey(store, name);
      if (!current) {
        store.keys.push_back({name, {}, {}});
        current = &store.keys.back();
      }
      keepWith = static_cast<size_t>(current - store.keys.data());
      continue;
    }
    if (!current || !ReadQuoted(line, p, &name) || p >= line.size() || line[p] != '=') {
      keep(raw);
      continue;
    }
    ++p;
    RegistryValue value;
    value.name = name;
    const std::string_view rest = line.substr(p);
    if (rest.substr(0, 6) == "dword:") {
      if (!ParseDword(rest.substr(6), &value.dword)) {
        keep(raw);
        continue;
      }
      value.isDword = true;
    } else {
      size_t q = p;
      if (!ReadQuoted(line, q, &value.text) || q != line.size()) {
        keep(raw);
        continue;
      }
    }
    --store.unreadLines;
    // The later line of a repeated name wins, as a later write would.
    if (RegistryValue* old = FindValue(*current, name))
      *old = value;
    else
      current->values.push_back(std::move(value));
  }
  // An empty text is an empty store of no version; a header alone is ours.
  if (first && !text.empty()) return false;
  *out = std::move(store);
  return true;
}

RegistryStore Registry_Parse(std::string_view text) {
  RegistryStore store;
  Registry_Parse(text, &store);
  return store;
}

std::string Registry_Format(const RegistryStore& store) {
  std::string out = kRegistryHeader;
  out.push_back('\n');
  static const char kHex[] = "0123456789abcdef";
  for (const std::string& line : store.leading) out += line + "\n";
  for (const RegistryKeyData& key : store.keys) {
    out.push_back('[');
    WriteQuoted(out, key.path);
    out += "]\n";
    for (const RegistryValue& value : key.values) {
      WriteQuoted(out, value.name);
      out.push_back('=');
      if (value.isDword) {
        out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(value.dword >> shift) & 15]);
      } else {
        WriteQuoted(out, value.text);
      }
      out.push_back('\n');
    }
    for (const std::string& line : key.kept) out += line + "\n";
  }
  return out;
}

}  // namespace platform
