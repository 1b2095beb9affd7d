// The SDL CD device: ripped track files played as SDL2_mixer's music on the
// one output. Track n is "music/trackNN" with ".ogg", ".flac", ".mp3" or
// ".wav", looked up in that order, case-insensitively, first in the game
// path (the user's data folder), then in the data directory. The "disc" is
// present when a music folder exists (and the output opens); track 2 is
// audio when its file exists. Opening the device loads nothing: a play
// loads its track; the stop and the close free it. The CD-audio auxiliary
// device is SDL2_mixer's music volume. Mix_* run on the main thread only.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/CdAudioBackend.h"
#include "SdlBackend.h"
#include "platform/File.h"
#include "platform/UserDirs.h"

namespace platform::sdl {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDeviceId = 1;

Mix_Music* Music = nullptr;
uint32_t MusicTrack = 0;
bool DeviceOpen = false;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// The entry of folder named `name` ignoring case, or empty.
fs::path Entry(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (SameIgnoringCase(it->path().filename().string(), name)) return it->path();
  }
  return {};
}

// "music/<name>" under root, matched ignoring case; empty when absent.
fs::path FindIn(const fs::path& root, const std::string& name) {
  if (root.empty()) return {};
  const fs::path music = Entry(root, "music");
  if (music.empty() || name.empty()) return music;
  return Entry(music, name);
}

// Where the music folder is looked for, in order: the game path (the
// user's data folder), then the data folder the game found.
std::vector<fs::path> MusicRoots() {
  std::vector<fs::path> roots{DataDir()};
  const std::string data = DataFolder();
  roots.push_back(data.empty() ? fs::current_path() : fs::path(data));
  return roots;
}

std::string FindTrack(uint32_t track) {
  static const char* const kExtensions[] = {".ogg", ".flac", ".mp3", ".wav"};
  char name[32];
  for (const fs::path& root : MusicRoots()) {
    for (const char* ext : kExtensions) {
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

void FreeMusic() {
  if (!Music) return;
  Mix_HaltMusic();
  Mix_FreeMusic(Music);
  Music = nullptr;
  MusicTrack = 0;
}

Result Load(uint32_t track) {
  if (Music && MusicTrack == (track & 0xFF)) return kOk;
  FreeMusic();
  const std::string path = FindTrack(track);
  if (path.empty()) return kCdErrorFileNotFound;
  Music = Mix_LoadMUS(path.c_str());
  if (!Music) return kCdErrorHardware;
  MusicTrack = track & 0xFF;
  return kOk;
}

Result Open(uint32_t* device) {
  DeviceOpen = true;
  *device = kDeviceId;
  return kOk;
}

Result Close(uint32_t) {
  FreeMusic();
  DeviceOpen = false;
  return kOk;
}

Result SetTmsf(uint32_t) { return DeviceOpen ? kOk : kCdErrorNotOpen; }

Result MediaPresent(uint32_t, uint32_t* present) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  *present = HasMusicFolder() ? 1 : 0;
  return kOk;
}

Result TrackType(uint32_t, uint32_t track, uint32_t* type) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  *type = FindTrack(track).empty() ? kCdTrackOther : kCdTrackAudio;
  return kOk;
}

Result TrackLength(uint32_t, uint32_t track, uint32_t* mmss) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  if (const Result r = Load(track)) return r;
  const double duration = Mix_MusicDuration(Music);
  if (duration < 0) return kCdErrorHardware;
  const uint32_t seconds = static_cast<uint32_t>(duration);
  *mmss = (seconds / 60 & 0xFF) | (seconds % 60) << 8;
  return kOk;
}

Result Play(uint32_t, uint32_t from, uint32_t) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  if (const Result r = Load(from & 0xFF)) return r;
  if (Mix_PlayMusic(Music, 0) != 0) return kCdErrorHardware;
  const double at = ((from >> 8) & 0xFF) * 60.0 + ((from >> 16) & 0xFF) + ((from >> 24) & 0xFF) / 75.0;
  if (at > 0) Mix_SetMusicPosition(at);
  return kOk;
}

Result Stop(uint32_t) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  FreeMusic();
  return kOk;
}

Result SendString(const char* command, char* answer, uint32_t size) {
  if (std::strcmp(command, "status cdaudio mode") == 0) {
    const bool playing = Music && Mix_PlayingMusic() && !Mix_PausedMusic();
    std::snprintf(answer, size, "%s", playing ? "playing" : "stopped");
    return kOk;
  }
  if (std::strcmp(command, "status cdaudio position") == 0) {
    const double at = Music ? Mix_GetMusicPosition(Music) : 0.0;
    const uint32_t whole = at > 0 ? static_cast<uint32_t>(at) : 0;
    const uint32_t frames = at > 0 ? static_cast<uint32_t>((at - whole) * 75) : 0;
    std::snprintf(answer, size, "%02u:%02u:%02u:%02u", MusicTrack ? MusicTrack : 1, whole / 60 % 100, whole % 60,
                  frames % 75);
    return kOk;
  }
  return kCdErrorHardware;
}

bool ErrorText(Result error, char* text, uint32_t size) {
  const char* what = nullptr;
  switch (error) {
    case kCdErrorFileNotFound:
      what = "The track file was not found in the music folder.";
      break;
    case kCdErrorHardware:
      what = Mix_GetError();
      break;
    case kCdErrorNotOpen:
      what = "The CD-audio device is not open.";
      break;
    default:
      break;
  }
  if (!what || !what[0] || size == 0) return false;
  std::snprintf(text, size, "%s", what);
  return true;
}

uint32_t AuxCount() { return 1; }

Result AuxTechnology(uint32_t device, uint32_t* technology) {
  if (device != 0) return kCdErrorOutOfRange;
  *technology = kAuxCdAudio;
  return kOk;
}

Result AuxVolume(uint32_t device, uint32_t volume) {
  if (device != 0) return kCdErrorOutOfRange;
  Mix_VolumeMusic(static_cast<int>((volume & 0xFFFF) * 128 / 65535));
  return kOk;
}

uint64_t Calendar() { return static_cast<uint64_t>(std::time(nullptr)); }

constexpr CdAudioOps Table{Open, Close,      SetTmsf,   MediaPresent, TrackType,     TrackLength, Play,
                           Stop, SendString, ErrorText, AuxCount,     AuxTechnology, AuxVolume,   Calendar};

}  // namespace

const CdAudioOps& CdAudioOpsTable() { return Table; }

void ReleaseMusic() { FreeMusic(); }

int MusicVolume() { return Mix_VolumeMusic(-1); }

}  // namespace platform::sdl
