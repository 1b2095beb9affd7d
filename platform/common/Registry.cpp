#include "platform/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Fault.h"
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
        if (h >= '0' && h <= '9') value |= static_cast<unsigned>(h - '0');
        else if (h >= 'a' && h <= 'f') value |= static_cast<unsigned>(h - 'a' + 10);
        else if (h >= 'A' && h <= 'F') value |= static_cast<unsigned>(h - 'A' + 10);
        else return false;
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
    if (h >= '0' && h <= '9') value |= static_cast<uint32_t>(h - '0');
    else if (h >= 'a' && h <= 'f') value |= static_cast<uint32_t>(h - 'a' + 10);
    else if (h >= 'A' && h <= 'F') value |= static_cast<uint32_t>(h - 'A' + 10);
    else return false;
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

RegistryStore Load(RegistryRoot root) {
  std::ifstream in(Registry_FilePath(root), std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return Registry_Parse(text.str());
}

Result Store(RegistryRoot root, const RegistryStore& store) {
  const fs::path file = Registry_FilePath(root);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string text = Registry_Format(store);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      out.close();
      fs::remove(temporary, ec);
      return kRegistryCannotWrite;
    }
  }
  fs::rename(temporary, file, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return kRegistryCannotWrite;
  }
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
  RegistryStore store = Load(root);
  if (!FindKey(store, path)) {
    if (!create) return kRegistryNotFound;
    if (root == RegistryRoot::LocalMachine) return kRegistryAccessDenied;
    store.keys.push_back({path, {}});
    if (Result code = Store(root, store)) return code;
  }
  *out = new RegistryKey{root, path};
  return kOk;
}

// Runs change on the value of the key's stored data and writes the store.
template <class Change>
Result Modify(RegistryKey* key, Change change) {
  if (!key) return kRegistryNotFound;
  if (Result code = CheckFault(FaultKind::Registry)) return code;
  if (key->root == RegistryRoot::LocalMachine) return kRegistryAccessDenied;
  RegistryStore store = Load(key->root);
  RegistryKeyData* data = FindKey(store, key->path);
  if (!data) {
    // Deleted behind our back: the open handle keeps the key alive.
    store.keys.push_back({key->path, {}});
    data = &store.keys.back();
  }
  change(*data);
  return Store(key->root, store);
}

Result Query(RegistryKey* key, const char* name, RegistryValue* out) {
  if (!key) return kRegistryNotFound;
  if (Result code = CheckFault(FaultKind::Registry)) return code;
  RegistryStore store = Load(key->root);
  RegistryKeyData* data = FindKey(store, key->path);
  if (!data) return kRegistryNotFound;
  RegistryValue* value = FindValue(*data, name ? name : "");
  if (!value) return kRegistryNotFound;
  *out = *value;
  return kOk;
}

}  // namespace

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
  return Modify(key, [&](RegistryKeyData& data) {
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
  return Modify(key, [&](RegistryKeyData& data) {
    RegistryValue* v = FindValue(data, name);
    if (!v) {
      data.values.push_back({name, false, 0, value ? value : ""});
    } else {
      v->isDword = false;
      v->dword = 0;
      v->text = value ? value : "";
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

RegistryStore Registry_Parse(std::string_view text) {
  RegistryStore store;
  size_t at = 0;
  bool first = true;
  RegistryKeyData* current = nullptr;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      // Another format version is not ours to guess at: nothing is read.
      if (line != kRegistryHeader) return {};
      first = false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    size_t p = 0;
    std::string name;
    if (line[0] == '[') {
      p = 1;
      current = nullptr;
      if (!ReadQuoted(line, p, &name) || p + 1 != line.size() || line[p] != ']' || name.empty()) continue;
      current = FindKey(store, name);
      if (!current) {
        store.keys.push_back({name, {}});
        current = &store.keys.back();
      }
      continue;
    }
    if (!current || !ReadQuoted(line, p, &name) || p >= line.size() || line[p] != '=') continue;
    ++p;
    RegistryValue value;
    value.name = name;
    const std::string_view rest = line.substr(p);
    if (rest.substr(0, 6) == "dword:") {
      if (!ParseDword(rest.substr(6), &value.dword)) continue;
      value.isDword = true;
    } else {
      size_t q = p;
      if (!ReadQuoted(line, q, &value.text) || q != line.size()) continue;
    }
    // The later line of a repeated name wins, as a later write would.
    if (RegistryValue* old = FindValue(*current, name)) *old = value;
    else current->values.push_back(std::move(value));
  }
  return store;
}

std::string Registry_Format(const RegistryStore& store) {
  std::string out = kRegistryHeader;
  out.push_back('\n');
  static const char kHex[] = "0123456789abcdef";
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
  }
  return out;
}

}  // namespace platform
