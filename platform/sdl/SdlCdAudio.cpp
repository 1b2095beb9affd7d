// The SDL CD device: ripped track files (MusicFolder.h) played as
// SDL2_mixer's music on the one output. The "disc" is
// present when a music folder exists (and the output opens); track 2 is
// audio when its file exists. Opening the device loads nothing: a play
// loads its track; the stop and the close free it. The CD-audio auxiliary
// device is SDL2_mixer's music volume.
//
// A track reaches the mixer through the one read open (only a regular
// file, never waiting on a FIFO, under kTrackMaxBytes), its header checked
// first (TrackHeader.h). The mixer opens and measures it on a loader
// thread, since a damaged file (a huge zero tail a decoder scans for its
// last page) or a slow disk can make that long; the main thread waits for
// it kLoadWaitMs at most, as long as a sound track takes, and otherwise
// takes the result at a later status query or frame: a play asked for
// meanwhile starts then (the drive is "playing" while it seeks), and the
// length is not known to the caller. Each load and each wait of the main
// thread on the mixer (a start, a seek) reads at most kLoadBudgetBytes of
// the track, so that a decoder that scans for ever ends; playing reads it
// on the mixer's thread, as it plays. The music calls that the mixer's
// callback meets (a play, a halt, a free) run on the main thread only. A
// track that cannot play says why, naming the file.
#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../common/CdAudioBackend.h"
#include "../common/MusicFolder.h"
#include "../common/TrackHeader.h"
#include "SdlBackend.h"
#include "platform/File.h"
#include "platform/UserDirs.h"

namespace platform::sdl {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kDeviceId = 1;
// A whole disc as one WAV is 800 MB.
constexpr uint64_t kTrackMaxBytes = 1ull << 30;
constexpr int64_t kLoadBudgetBytes = 64 << 20;
constexpr int kLoadWaitMs = 100;
int LoadWaitMs = kLoadWaitMs;

// A track's stream for the mixer: the file the read open gave, no further
// than its size then; `left` bytes may be read while a load or the main
// thread waits, -1 while it plays; no more at all once its load is given
// up (`cancelled`, the loader's while it runs).
struct TrackStream {
  std::FILE* file;
  int64_t size;
  std::atomic<int64_t> left{-1};
  const std::atomic<bool>* cancelled = nullptr;
};

TrackStream* Stream(SDL_RWops* rw) { return static_cast<TrackStream*>(rw->hidden.unknown.data1); }

Sint64 StreamSize(SDL_RWops* rw) { return Stream(rw)->size; }

// Once a wait's budget is spent, reads and seeks fail (errno EIO), as on a
// damaged disc: a decoder that took an empty read for the end could scan
// for a page for ever.
bool Spent(const TrackStream* s) {
  if (s->left.load() != 0 && !(s->cancelled && s->cancelled->load())) return false;
  errno = EIO;
  return true;
}

Sint64 StreamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  if (Spent(Stream(rw))) return SDL_SetError("the track is longer to read than a load may take");
  std::FILE* f = Stream(rw)->file;
  const int from = whence == RW_SEEK_SET ? SEEK_SET : whence == RW_SEEK_CUR ? SEEK_CUR : SEEK_END;
  if (from == SEEK_END) {
    offset += Stream(rw)->size;
    if (fseeko(f, offset, SEEK_SET) != 0) return SDL_SetError("cannot seek in the track");
  } else if (fseeko(f, offset, from) != 0) {
    return SDL_SetError("cannot seek in the track");
  }
  return ftello(f);
}

size_t StreamRead(SDL_RWops* rw, void* out, size_t size, size_t count) {
  TrackStream* s = Stream(rw);
  if (size == 0 || count == 0 || Spent(s)) return 0;
  const int64_t at = ftello(s->file);
  if (at < 0 || at >= s->size) return 0;
  uint64_t want = count > SIZE_MAX / size ? SIZE_MAX : size * count;
  want = std::min<uint64_t>(want, uint64_t(s->size - at));
  const int64_t left = s->left.load();
  if (left >= 0) want = std::min<uint64_t>(want, uint64_t(left));
  const size_t got = std::fread(out, 1, size_t(want), s->file);
  if (left >= 0) s->left.fetch_sub(int64_t(got));
  return got / size;
}

size_t StreamWrite(SDL_RWops*, const void*, size_t, size_t) { return 0; }

int StreamClose(SDL_RWops* rw) {
  if (!rw) return 0;
  TrackStream* s = Stream(rw);
  std::fclose(s->file);
  delete s;
  SDL_FreeRW(rw);
  return 0;
}

TrackStream* CurrentStream = nullptr;

// Bounds what the mixer reads on the main thread while it lives.
struct MainThreadWait {
  explicit MainThreadWait(TrackStream* s) : stream(s) {
    if (stream) stream->left = kLoadBudgetBytes;
  }
  ~MainThreadWait() {
    if (stream) stream->left = -1;
  }
  TrackStream* stream;
};

Mix_Music* Music = nullptr;
uint32_t MusicTrack = 0;
double MusicSeconds = -1;  // as the load measured it; < 0 unknown
bool DeviceOpen = false;

// A track's load on the loader thread, an SDL thread so that SDL frees
// what it keeps for the thread (its error text) when it ends. The thread
// writes the results and then `done`; the main thread reads them after
// joining it, and waits for it until `waitUntil` at most.
struct TrackLoad {
  std::string path;
  uint32_t track = 0;
  TrackStream* stream = nullptr;
  SDL_RWops* rw = nullptr;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
  Mix_Music* music = nullptr;
  double seconds = -1;
  std::string error;
  SDL_Thread* thread = nullptr;
  std::chrono::steady_clock::time_point waitUntil;
};
std::unique_ptr<TrackLoad> Loading;
// A play asked for while its track loads: it starts when the load ends.
bool PlayPending = false;
uint32_t PendingFrom = 0;

// A track that cannot play: its file and why, for the error text.
Result Refuse(const std::string& path, const std::string& why) {
  SDL_SetError("%s: %s", fs::path(path).filename().c_str(), why.c_str());
  return kCdErrorHardware;
}

// What a finished load leaves: the track's music and length, or the reason
// it cannot play as the error text (kCdErrorHardware).
Result TakeLoad() {
  SDL_WaitThread(Loading->thread, nullptr);
  std::unique_ptr<TrackLoad> load = std::move(Loading);
  if (!load->music) return Refuse(load->path, load->error);
  load->stream->cancelled = nullptr;
  Music = load->music;
  CurrentStream = load->stream;
  MusicTrack = load->track;
  MusicSeconds = load->seconds;
  return kOk;
}

void FreeMusic() {
  PlayPending = false;
  if (Loading) {
    // Its reads fail from now on: the mixer gives up at its next one.
    Loading->cancelled = true;
    (void)TakeLoad();
  }
  if (!Music) return;
  Mix_HaltMusic();
  Mix_FreeMusic(Music);  // closes its stream
  Music = nullptr;
  CurrentStream = nullptr;
  MusicTrack = 0;
  MusicSeconds = -1;
}

int LoadOnThread(void* data) {
  auto* load = static_cast<TrackLoad*>(data);
  load->stream->left = kLoadBudgetBytes;
  load->music = Mix_LoadMUS_RW(load->rw, 1);
  if (!load->music) {
    load->error = Mix_GetError();  // this thread's; the failed load freed the stream
  } else {
    load->stream->left = kLoadBudgetBytes;
    load->seconds = Mix_MusicDuration(load->music);
    load->stream->left = -1;
  }
  load->done = true;
  return 0;
}

// Waits for the load until its time to be waited for is up and takes it
// if it ended; kLoadPending while it goes on.
constexpr Result kLoadPending = ~Result(0);
Result AwaitLoad() {
  while (!Loading->done && std::chrono::steady_clock::now() < Loading->waitUntil)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Loading->done ? TakeLoad() : kLoadPending;
}

// Starts the load of a track (the file's checks here, the mixer's on the
// loader thread) and waits for it kLoadWaitMs at most.
Result Load(uint32_t track) {
  if (Music && MusicTrack == (track & 0xFF)) return kOk;
  if (Loading && Loading->track == (track & 0xFF)) return AwaitLoad();
  FreeMusic();
  const std::string path = FindMusicTrack(track);
  if (path.empty()) return kCdErrorFileNotFound;
  ReadOpen open = OpenForReading(path, kTrackMaxBytes);
  if (open.result != WholeRead::Ok) return Refuse(path, WholeReadText(open.result, open.error, kTrackMaxBytes));
  std::string head(size_t(std::min<uint64_t>(open.size, kTrackHeaderBytes)), '\0');
  const size_t got = std::fread(head.data(), 1, head.size(), open.file);
  std::string why = got == head.size() ? CheckTrackHeader(reinterpret_cast<const uint8_t*>(head.data()), got)
                                       : "it could not be read";
  if (why.empty() && std::fseek(open.file, 0, SEEK_SET) != 0) why = "it could not be read";
  if (!why.empty()) {
    std::fclose(open.file);
    return Refuse(path, why);
  }
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    std::fclose(open.file);
    return kCdErrorHardware;
  }
  auto load = std::make_unique<TrackLoad>();
  auto* stream = new TrackStream{open.file, int64_t(open.size)};
  stream->cancelled = &load->cancelled;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = StreamSize;
  rw->seek = StreamSeek;
  rw->read = StreamRead;
  rw->write = StreamWrite;
  rw->close = StreamClose;
  rw->hidden.unknown.data1 = stream;
  load->path = path;
  load->track = track & 0xFF;
  load->stream = stream;
  load->rw = rw;
  load->waitUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(LoadWaitMs);
  load->thread = SDL_CreateThread(LoadOnThread, "track loader", load.get());
  if (!load->thread) {
    const std::string why = SDL_GetError();
    SDL_RWclose(rw);
    return Refuse(path, why);
  }
  Loading = std::move(load);
  return AwaitLoad();
}

// Starts the loaded track at a TMSF position, the main thread waiting on
// the mixer for a bounded read.
Result StartPlay(uint32_t from) {
  MainThreadWait wait(CurrentStream);
  if (Mix_PlayMusic(Music, 0) != 0) return kCdErrorHardware;
  const double at = ((from >> 8) & 0xFF) * 60.0 + ((from >> 16) & 0xFF) + ((from >> 24) & 0xFF) / 75.0;
  if (at > 0) Mix_SetMusicPosition(at);
  return kOk;
}

// On the main thread, at each status query and frame: a load that ended
// is taken, and a play asked for meanwhile starts or says why it cannot.
void PollLoad() {
  if (!Loading || !Loading->done) return;
  const std::string path = Loading->path;
  Result r = TakeLoad();
  if (!PlayPending) return;
  PlayPending = false;
  if (r == kOk) r = StartPlay(PendingFrom);
  if (r == kOk) return;
  const std::string text = "zoltaric: the music track " + path + " cannot play: " + Mix_GetError();
  std::fprintf(stderr, "%s\n", text.c_str());
  AppendDebugLog(text.c_str());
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
  *type = FindMusicTrack(track).empty() ? kCdTrackOther : kCdTrackAudio;
  return kOk;
}

Result TrackLength(uint32_t, uint32_t track, uint32_t* mmss) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  const Result r = Load(track);
  if (r == kLoadPending) {
    SDL_SetError("%s: still loading", fs::path(Loading->path).filename().c_str());
    return kCdErrorHardware;
  }
  if (r) return r;
  if (MusicSeconds < 0) return kCdErrorHardware;
  const uint32_t seconds = static_cast<uint32_t>(MusicSeconds);
  *mmss = (seconds / 60 & 0xFF) | (seconds % 60) << 8;
  return kOk;
}

Result Play(uint32_t, uint32_t from, uint32_t) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  const Result r = Load(from & 0xFF);
  if (r == kLoadPending) {
    PlayPending = true;
    PendingFrom = from;
    return kOk;
  }
  if (r) return r;
  return StartPlay(from);
}

Result Stop(uint32_t) {
  if (!DeviceOpen) return kCdErrorNotOpen;
  FreeMusic();
  return kOk;
}

Result SendString(const char* command, char* answer, uint32_t size) {
  PollLoad();
  if (std::strcmp(command, "status cdaudio mode") == 0) {
    const bool playing = PlayPending || (Music && Mix_PlayingMusic() && !Mix_PausedMusic());
    std::snprintf(answer, size, "%s", playing ? "playing" : "stopped");
    return kOk;
  }
  if (std::strcmp(command, "status cdaudio position") == 0) {
    const double at = Music && !PlayPending ? Mix_GetMusicPosition(Music) : 0.0;
    const uint32_t whole = at > 0 ? static_cast<uint32_t>(at) : 0;
    const uint32_t frames = at > 0 ? static_cast<uint32_t>((at - whole) * 75) : 0;
    std::snprintf(answer, size, "%02u:%02u:%02u:%02u",
                  PlayPending  ? Loading->track
                  : MusicTrack ? MusicTrack
                               : 1,
                  whole / 60 % 100, whole % 60, frames % 75);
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
  Mix_VolumeMusic(MusicLevel(volume));
  return kOk;
}

uint64_t Calendar() { return static_cast<uint64_t>(std::time(nullptr)); }

constexpr CdAudioOps Table{Open, Close,      SetTmsf,   MediaPresent, TrackType,     TrackLength, Play,
                           Stop, SendString, ErrorText, AuxCount,     AuxTechnology, AuxVolume,   Calendar};

}  // namespace

const CdAudioOps& CdAudioOpsTable() { return Table; }

void ReleaseMusic() { FreeMusic(); }

void PollMusic() { PollLoad(); }

bool MusicLoading() { return Loading != nullptr; }

void SetMusicLoadWait(int ms) { LoadWaitMs = ms < 0 ? kLoadWaitMs : ms; }

int MusicVolume() { return Mix_VolumeMusic(-1); }

}  // namespace platform::sdl
