/*
 * Looks up ripped music files by listing directories and comparing names without case, so it also
 * works where file names are case-sensitive. Both public functions walk the same roots in the same
 * order and share one lookup.
 */
#include "MusicFolder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/File.h"
#include "platform/UserDirs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The entry of folder named `name` ignoring case, or empty.
fs::path Entry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // The error_code overloads don't throw: a missing or unreadable folder ends the loop and counts
  // as no match.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameNameIgnoringCase(it->path().filename().string(), name)) return it->path();
  }
  return {};
}

// "music/<name>" under root, matched ignoring case; empty when absent.
fs::path FindIn(const fs::path& root, const std::string& name) {
  if (root.empty()) return {};
  const fs::path music = Entry(root, "music");
  // An empty name asks for the music folder itself, which HasMusicFolder relies on.
  if (music.empty() || name.empty()) return music;
  return Entry(music, name);
}

std::vector<fs::path> MusicRoots() {
  std::vector<fs::path> roots{DataDir()};
  const std::string data = DataFolder();
  std::error_code ec;
  roots.push_back(data.empty() ? fs::current_path(ec) : fs::path(data));
  return roots;
}

}  // namespace

std::string FindMusicTrack(uint32_t track) {
  static const char* const kExtensions[] = {".ogg", ".flac", ".mp3", ".wav"};
  char name[32];
  // Roots are the outer loop, so a .wav in the first root beats an .ogg in the second.
  for (const fs::path& root : MusicRoots()) {
    for (const char* ext : kExtensions) {
      // Only the low byte counts: 2 and 258 both give "track02".
      std::snprintf(name, sizeof name, "track%02u%s", track & 0xFF, ext);
      const fs::path path = FindIn(root, name);
      if (!path.empty()) return path.string();
    }
  }
  return {};
}

bool HasMusicFolder() {
  std::error_code ec;
  for (const fs::path& root : MusicRoots()) {
    const fs::path path = FindIn(root, "");
    if (!path.empty() && fs::is_directory(path, ec)) return true;
  }
  return false;
}

}  // namespace platform
