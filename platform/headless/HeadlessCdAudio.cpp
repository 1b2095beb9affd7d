// The headless CD device: a fake disc of scripted tracks, played on the
// platform clock (which tests drive by hand), or the music folder's tracks,
// whose sound a mix source adds to the output as the mix is pulled, at the
// level the CD-audio device's volume sets (as SDL2_mixer's music volume
// does in the SDL backend). Every command is recorded.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "../common/CdAudioBackend.h"
#include "../common/MusicFolder.h"
#include "TrackDecode.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/Headless.h"

namespace platform::headless {
namespace {

// The one device id Open hands out. The operations that take a device id ignore it, so nothing
// else depends on its value.
constexpr uint32_t kDeviceId = 1;

// Everything the fake device knows, guarded by the one mutex. The helpers that take a DiscState&
// expect the caller to hold it already; the table operations and the test functions lock it
// themselves. auxTechnologies and auxVolumes run in parallel, one entry per device, and must keep
// the same length because AuxVolume checks the one and then indexes the other.
struct DiscState {
  std::mutex mutex;
  FakeDisc disc;
  std::vector<uint32_t> auxTechnologies;
  std::vector<uint32_t> auxVolumes;
  std::map<Result, std::string> errorTexts;
  std::vector<std::string> calls;
  bool open = false;
  bool playing = false;
  // startMs is the platform clock's reading when the play began. fromMs and endMs are offsets:
  // into the whole disc for scripted tracks, into the single track for the music folder.
  uint64_t startMs = 0, fromMs = 0, endMs = 0;  // disc offsets of the play
  // The music folder's disc: the loaded track's sound, the frame the mix
  // plays next and the source that mixes it.
  bool folder = false;
  // The low byte of the track number whose sound is in s.sound, or 0 when none is loaded.
  uint32_t loaded = 0;
  std::vector<int16_t> sound;
  // Counted in frames, one sample for each channel, so the sample index is twice this.
  size_t next = 0;
  // 0 until the first folder play that succeeds has added the mix source; kept from then on, even
  // across ResetFakeDisc, so the mixer does not get a second one.
  uint32_t source = 0;
  int musicLevel = kMusicLevelFull;  // the last volume of a CD-audio device
};

// Allocated once and never freed, so a mix or a test that runs during static destruction still
// finds a live mutex.
DiscState& State() {
  static DiscState* state = new DiscState;
  return *state;
}

// The lock must be held. Formats that use fewer than two numbers leave the rest unread, and a line
// over 95 characters is cut.
void Record(DiscState& s, const char* format, uint32_t a = 0, uint32_t b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  s.calls.emplace_back(line);
}

// Widened to 64 bits before the multiplication. 3 minutes 20 seconds gives 200 seconds, or 200000
// ms.
uint64_t TrackMs(const FakeTrack& t) { return (uint64_t(t.minutes) * 60 + t.seconds) * 1000; }

// The disc offset of a track's start; track count + 1 is the disc's end.
uint64_t TrackStartMs(const DiscState& s, uint32_t track) {
  // Sums the lengths of the tracks before this one. With tracks of 2:00 and 3:00, track 2 starts
  // at 120000 and track 3, the disc's end, at 300000.
  uint64_t at = 0;
  for (uint32_t i = 1; i < track && i <= s.disc.tracks.size(); ++i) at += TrackMs(s.disc.tracks[i - 1]);
  return at;
}

// Track numbers count from 1, so callers index the list with track - 1 only after this has passed.
bool HasTrack(const DiscState& s, uint32_t track) {
  return s.disc.media && track >= 1 && track <= s.disc.tracks.size();
}

// The position is worked out from the clock when asked, not advanced by a thread. A play from
// 120000 begun at clock 5000 stands at 123000 when the clock reads 8000, and it is held at endMs
// once the play has run out. Meaningful only after a play has set startMs.
uint64_t PlayedTo(const DiscState& s) {
  const uint64_t now = MonotonicMilliseconds();
  const uint64_t at = s.fromMs + (now - s.startMs);
  return at < s.endMs ? at : s.endMs;
}

// s.playing stays true when a play runs out by itself; only the comparison with endMs tells that
// it has ended.
bool IsPlaying(const DiscState& s) { return s.playing && PlayedTo(s) < s.endMs; }

// The music folder's track in s.sound; false when it has none that decodes.
bool LoadFolderTrack(DiscState& s, uint32_t track) {
  // The track already loaded is reused without decoding it again. An empty sound never counts as
  // loaded.
  if (s.loaded == (track & 0xFF) && !s.sound.empty()) return true;
  // Forgotten before the search, so a track that fails to load leaves nothing of the previous one
  // behind.
  s.loaded = 0;
  s.sound.clear();
  const std::string path = FindMusicTrack(track);
  if (path.empty()) return false;
  if (const std::string why = DecodeTrack(path, &s.sound); !why.empty()) {
    std::fprintf(stderr, "zoltaric: the music track %s cannot play: %s\n", path.c_str(), why.c_str());
    // Drops whatever the decoder may have written before it failed.
    s.sound.clear();
    return false;
  }
  s.loaded = track & 0xFF;
  return true;
}

// Samples divided by channels give frames; the result is rounded down to whole milliseconds.
uint64_t FolderTrackMs(const DiscState& s) { return uint64_t(s.sound.size() / kAudioChannels) * 1000 / kAudioRate; }

// Adds the playing track's next frames to the mix.
void MixFolderTrack(int32_t* mix, uint32_t frames, void*) {
  // Runs when the mix is pulled and takes the disc's lock itself. The sound advances by the frames
  // asked for, while the position SendString reports follows the clock, so a test has to move both
  // to keep them in step.
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  if (!s.folder || !s.playing) return;
  const size_t total = s.sound.size() / kAudioChannels;
  const int32_t level = s.musicLevel;
  // At the end of the sound the loop stops and the rest of the block keeps what other sources put
  // there.
  for (uint32_t i = 0; i < frames && s.next < total; ++i, ++s.next) {
    // Samples are interleaved left and right. The product is formed in 32 bits before the
    // division, so a level below full still scales quiet samples in fine steps.
    mix[2 * i] += s.sound[2 * s.next] * level / kMusicLevelFull;
    mix[2 * i + 1] += s.sound[2 * s.next + 1] * level / kMusicLevelFull;
  }
}

Result Open(uint32_t* device) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  Record(s, "open");
  s.open = true;
  *device = kDeviceId;
  return kOk;
}

// Succeeds even when the device is not open. A decoded folder track stays loaded, so a later play
// of the same track need not decode it again.
Result Close(uint32_t) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  Record(s, "close");
  s.open = false;
  s.playing = false;
  return kOk;
}

// Only recorded: Play and SendString use track, minute, second and frame whether or not this was
// called.
Result SetTmsf(uint32_t) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  Record(s, "set tmsf");
  return s.open ? kOk : kCdErrorNotOpen;
}

Result MediaPresent(uint32_t, uint32_t* present) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  Record(s, "status media");
  // On an error the caller's output is left unwritten, as in the other queries.
  if (!s.open) return kCdErrorNotOpen;
  *present = (s.folder ? HasMusicFolder() : s.disc.media) ? 1 : 0;
  return kOk;
}

Result TrackType(uint32_t, uint32_t track, uint32_t* type) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  Record(s, "status type %u", track);
  if (!s.open) return kCdErrorNotOpen;
  // In the folder a number without a file is reported as a track of the other type, not as out of
  // range.
  if (s.folder) {
    *type = FindMusicTrack(track).empty() ? kCdTrackOther : kCdTrackAudio;
    return kOk;
  }
  if (!HasTrack(s, track)) return kCdErrorOutOfRange;
  *type = s.disc.tracks[track - 1].audio ? kCdTrackAudio : kCdTrackOther;
  return kOk;
}

Result TrackLength(uint32_t, uint32_t track, uint32_t* mmss) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  Record(s, "status length %u", track);
  if (!s.open) return kCdErrorNotOpen;
  if (s.folder) {
    // A folder track has to be decoded to learn its length, so the first query for it costs a full
    // decode.
    if (!LoadFolderTrack(s, track)) return kCdErrorFileNotFound;
    // Minutes go in the low byte and seconds in the next: 200 seconds is 3:20, packed as 0x1403.
    const uint64_t seconds = FolderTrackMs(s) / 1000;
    *mmss = uint32_t(seconds / 60 & 0xFF) | uint32_t(seconds % 60) << 8;
    return kOk;
  }
  if (!HasTrack(s, track)) return kCdErrorOutOfRange;
  const FakeTrack& t = s.disc.tracks[track - 1];
  *mmss = (t.minutes & 0xFF) | (t.seconds & 0xFF) << 8;
  return kOk;
}

// A folder track plays by itself: its offsets are the track's own.
Result PlayFolderTrack(DiscState& s, uint32_t track, uint64_t within) {
  // The caller holds the lock and has split the start offset from the track number.
  if (!LoadFolderTrack(s, track)) return kCdErrorFileNotFound;
  s.fromMs = within;
  s.endMs = FolderTrackMs(s);
  // Turns the start offset into a frame, so the sound begins where the clock's position does: 2000
  // ms in is frame 2 * kAudioRate.
  s.next = size_t(within * kAudioRate / 1000);
  s.startMs = MonotonicMilliseconds();
  // A start at or past the track's end still returns kOk but plays nothing.
  s.playing = s.fromMs < s.endMs;
  return kOk;
}

Result Play(uint32_t, uint32_t from, uint32_t toTrack) {
  DiscState& s = State();
  // A unique_lock because the folder path has to let go of the mutex before it calls the mixer.
  std::unique_lock guard(s.mutex);
  Record(s, "play 0x%08x to %u", from, toTrack);
  if (!s.open) return kCdErrorNotOpen;
  // The start is packed from the low byte up as track, minute, second and frame, with 75 frames to
  // the second. 0x0F0A0102 is track 2 at 1:10 and frame 15, so within is 70000 + 200 = 70200 ms.
  const uint32_t track = from & 0xFF;
  const uint64_t within =
      (uint64_t((from >> 8) & 0xFF) * 60 + ((from >> 16) & 0xFF)) * 1000 + ((from >> 24) & 0xFF) * 1000 / 75;
  if (s.folder) {
    const Result r = PlayFolderTrack(s, track, within);
    // Read while the lock is still held. A play that failed adds no source.
    const bool needsSource = r == kOk && s.source == 0;
    guard.unlock();
    // The mixer calls the source under its own lock, which is never taken
    // while the disc's is held.
    if (needsSource) {
      const uint32_t source = AddAudioSource(MixFolderTrack, nullptr);
      guard.lock();
      s.source = source;
    }
    return r;
  }
  // A data track cannot be played and gets the same error as a track that does not exist.
  if (!HasTrack(s, track) || !s.disc.tracks[track - 1].audio) return kCdErrorOutOfRange;
  s.fromMs = TrackStartMs(s, track) + within;
  const uint32_t last = static_cast<uint32_t>(s.disc.tracks.size()) + 1;
  // The play ends where toTrack begins, so toTrack itself is not heard. On a disc of three tracks,
  // 3 stops after track 2, 4 plays to the end, and 0 or anything above 4 also plays to the end.
  s.endMs = TrackStartMs(s, toTrack >= 1 && toTrack <= last ? toTrack : last);
  s.startMs = MonotonicMilliseconds();
  s.playing = s.fromMs < s.endMs;
  return kOk;
}

Result Stop(uint32_t) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  Record(s, "stop");
  if (!s.open) return kCdErrorNotOpen;
  // The start and end offsets stay, but with playing false the position reads as 0 from here on.
  s.playing = false;
  return kOk;
}

// Knows two commands, matched exactly, and answers them whether or not the device is open. Other
// commands are recorded, fail and leave the answer untouched.
Result SendString(const char* command, char* answer, uint32_t size) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  s.calls.push_back(std::string("string ") + command);
  if (std::strcmp(command, "status cdaudio mode") == 0) {
    const bool media = s.folder ? HasMusicFolder() : s.disc.media;
    // Without media the mode is "open", whatever the play state.
    std::snprintf(answer, size, "%s", !media ? "open" : IsPlaying(s) ? "playing" : "stopped");
    return kOk;
  }
  if (std::strcmp(command, "status cdaudio position") == 0) {
    // After a stop the position is 0; after a play that ran out it is the end, because playing is
    // still set.
    const uint64_t at = s.playing ? PlayedTo(s) : 0;
    if (s.folder) {
      // The offset is already within the track, so only the loaded track's number is put in front,
      // or 1 when none is loaded.
      const uint64_t seconds = at / 1000;
      std::snprintf(answer, size, "%02u:%02u:%02u:%02u", s.loaded ? s.loaded : 1, unsigned(seconds / 60 % 100),
                    unsigned(seconds % 60), unsigned(at % 1000 * 75 / 1000));
      return kOk;
    }
    // Walks to the last track that starts at or before the position; the disc's end counts as the
    // last track. With tracks of 2:00 and 3:00, 125500 ms is 5500 ms into track 2 and reads
    // 02:00:05:37.
    uint32_t track = 1;
    while (track < s.disc.tracks.size() && TrackStartMs(s, track + 1) <= at) ++track;
    const uint64_t within = at - TrackStartMs(s, track);
    const uint64_t seconds = within / 1000;
    std::snprintf(answer, size, "%02u:%02u:%02u:%02u", track, unsigned(seconds / 60 % 100), unsigned(seconds % 60),
                  unsigned(within % 1000 * 75 / 1000));
    return kOk;
  }
  return kCdErrorHardware;
}

// False when no text was scripted for the code or there is no room for one; a text that is too
// long is cut to fit and ended with a null.
bool ErrorText(Result error, char* text, uint32_t size) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  const auto it = s.errorTexts.find(error);
  if (it == s.errorTexts.end() || size == 0) return false;
  std::snprintf(text, size, "%s", it->second.c_str());
  return true;
}

uint32_t AuxCount() {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  return static_cast<uint32_t>(s.auxTechnologies.size());
}

Result AuxTechnology(uint32_t device, uint32_t* technology) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  if (device >= s.auxTechnologies.size()) return kCdErrorOutOfRange;
  *technology = s.auxTechnologies[device];
  return kOk;
}

Result AuxVolume(uint32_t device, uint32_t volume) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  // Recorded before the range check, so a call for a device that does not exist shows up too.
  Record(s, "aux %u volume 0x%08x", device, volume);
  if (device >= s.auxVolumes.size()) return kCdErrorOutOfRange;
  s.auxVolumes[device] = volume;
  // Only a CD-audio device changes the level of the folder's music; with several of them the last
  // one set decides.
  if (s.auxTechnologies[device] == kAuxCdAudio) s.musicLevel = MusicLevel(volume);
  return kOk;
}

// Whole seconds of the same platform clock that times the plays, so a test that drives the clock
// drives this as well.
uint64_t Calendar() { return MonotonicMilliseconds() / 1000; }

constexpr CdAudioOps Table{Open, Close,      SetTmsf,   MediaPresent, TrackType,     TrackLength, Play,
                           Stop, SendString, ErrorText, AuxCount,     AuxTechnology, AuxVolume,   Calendar};

}  // namespace

const CdAudioOps& CdAudioOpsTable() { return Table; }

void SetFakeDisc(FakeDisc disc) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  // The new disc's offsets have nothing to do with the old play, so playing is cleared below. The
  // device stays open if it was.
  s.disc = std::move(disc);
  s.playing = false;
}

void SetAuxDevices(std::vector<uint32_t> technologies) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  // The size has to be read before the move below empties the list. The volumes start at 0 here,
  // yet the music level starts at full until a volume is set.
  s.auxVolumes.assign(technologies.size(), 0);
  s.auxTechnologies = std::move(technologies);
  s.musicLevel = kMusicLevelFull;
}

std::vector<uint32_t> AuxVolumes() {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  return s.auxVolumes;
}

void SetCdErrorText(Result error, std::string text) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  s.errorTexts[error] = std::move(text);
}

std::vector<std::string> TakeCdCalls() {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  // Hands over the recorded calls and leaves an empty list, so each call is seen once.
  return std::exchange(s.calls, {});
}

bool CdDeviceOpen() {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  return s.open;
}

// Switches between the scripted disc and the music folder, ending the play and dropping the
// decoded sound. Switching the folder off leaves the aux devices as they are.
void UseMusicFolderDisc(bool use) {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  s.folder = use;
  s.playing = false;
  s.loaded = 0;
  s.sound.clear();
  // The folder's disc has the SDL device's one CD-audio device, at full
  // volume until the game sets it.
  if (use) {
    s.auxTechnologies = {kAuxCdAudio};
    s.auxVolumes = {0xFFFFFFFFu};
    s.musicLevel = kMusicLevelFull;
  }
}

// Puts everything back except the mix source, which stays registered and adds nothing while folder
// is false. The next frame needs no reset because each folder play sets it.
void ResetFakeDisc() {
  DiscState& s = State();
  std::lock_guard guard(s.mutex);
  s.disc = FakeDisc{};
  s.auxTechnologies.clear();
  s.auxVolumes.clear();
  s.errorTexts.clear();
  s.calls.clear();
  s.open = false;
  s.playing = false;
  s.folder = false;
  s.loaded = 0;
  s.sound.clear();
  s.musicLevel = kMusicLevelFull;
}

}  // namespace platform::headless
