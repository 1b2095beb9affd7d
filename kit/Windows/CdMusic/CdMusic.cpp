/*
 * Plays one CD-audio track at a time through a device that is opened when needed and shared by
 * every music. CurrentMusic names the one believed to be playing, and CheckPlaying asks the drive
 * and drops it once the drive has stopped. A play that starts sets a deadline from the track's
 * length; the deadline or a device notification raises TrackEnded, which stays up until
 * CdMusic_ClearTrackEnded. The notification hook is in place from the module's init to its
 * shutdown.
 */
#include "kit/Windows/CdMusic/CdMusic.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/core/App.h"
#include "kit/core/Memory.h"
#include "platform/CdAudio.h"

namespace {

constinit CdMusic* CurrentMusic = nullptr;
constinit bool DeviceOpen = false;
constinit uint32_t DeviceId = 0;
constinit uint8_t CdUsable = 0;
constinit uint64_t EndTime = 0;  // calendar seconds, 0 = none
constinit uint8_t TrackEnded = 0;

// What is left when not even a plain status can be had.
constinit const StaticStatus CdMusicFailedStatus(kCdMusicFailed);

bool OutOfMemory(Status s) { return s == &OutOfMemoryStatus; }

// A device failure in the order of preference: its text, its number, the
// bare code.
Status DeviceStatus(platform::Result error) {
  // A later form is used when there is no text or the earlier one ran out of memory. The last is
  // static and needs no memory, so a failure can never come back as null, which means success.
  char text[128];
  if (platform::CdErrorText(error, text, sizeof text)) {
    char line[160];
    std::snprintf(line, sizeof line, "Music: MCI error <%s> encountered", text);
    Status s = Status_MakeText(kCdMusicFailed, line);
    if (!OutOfMemory(s)) return s;
  }
  Status s = Status_MakeHeap<CdMusicStatus>(error);
  if (!OutOfMemory(s)) return s;
  s = Status_Make(kCdMusicFailed);
  return OutOfMemory(s) ? &CdMusicFailedStatus : s;
}

Status Check(platform::Result r) { return r == platform::kOk ? nullptr : DeviceStatus(r); }

Status OpenDevice() {
  if (DeviceOpen) return nullptr;
  uint32_t id = 0;
  if (Status s = Check(platform::CdOpen(&id))) return s;
  DeviceId = id;
  // Positions are exchanged as track, minute, second and frame. If the device refuses that format
  // it is closed again, so DeviceOpen is set only for a device ready to use.
  if (Status s = Check(platform::CdSetTimeFormatTmsf(id))) {
    platform::CdClose(id);
    return s;
  }
  DeviceOpen = true;
  return nullptr;
}

void CloseDevice() {
  if (!DeviceOpen) return;
  platform::CdClose(DeviceId);
  DeviceOpen = false;
}

// The current music stops being current when the drive no longer plays.
Status CheckPlaying() {
  if (!CurrentMusic) return nullptr;
  if (Status s = OpenDevice()) return s;
  char answer[256];
  if (Status s = Check(platform::CdSendString("status cdaudio mode", answer, sizeof answer))) return s;
  // Any other mode counts as finished, and playFrom goes back to the track's start so that the
  // next play does not resume from an old pause.
  if (std::strcmp(answer, "playing") != 0) {
    CurrentMusic->playFrom = CurrentMusic->track & 0xFF;
    CurrentMusic = nullptr;
  }
  return nullptr;
}

// CurrentMusic is cleared only when the stop succeeds; on failure the device stays open and the
// music stays current.
Status StopCurrent() {
  if (Status s = OpenDevice()) return s;
  if (Status s = Check(platform::CdStop(DeviceId))) return s;
  CloseDevice();
  CurrentMusic = nullptr;
  return nullptr;
}

// Reads the number at a fixed offset, or 0 when the answer is too short: in "02:03:15:20" offset 3
// gives 3, as the parse ends at the colon.
uint32_t Field(const char* answer, size_t at) {
  return std::strlen(answer) > at ? static_cast<uint32_t>(std::strtoul(answer + at, nullptr, 10)) & 0xFF : 0;
}

// The seconds from a TMSF position to the end of its track.
uint32_t SecondsIn(uint32_t position) { return ((position >> 8) & 0xFF) * 60 + ((position >> 16) & 0xFF); }

int64_t NotifyHook(uint32_t code) { return CdMusic_OnNotify(code) ? 0 : -1; }

Status CdMusic_Init() {
  CurrentMusic = nullptr;
  EndTime = 0;
  TrackEnded = 0;
  App_SetMciNotifyHook(NotifyHook);
  return nullptr;
}

void CdMusic_Shutdown() {
  // Unhooked first, so stopping the drive below cannot call back into this module.
  App_SetMciNotifyHook(nullptr);
  if (CurrentMusic) {
    Status s = CheckPlaying();
    if (!s && CurrentMusic) s = StopCurrent();
    Status_Release(s);
  }
  CloseDevice();
  CurrentMusic = nullptr;
}

}  // namespace

void CdMusicStatus::Describe(char* buffer, size_t size) const {
  if (size == 0) return;
  std::snprintf(buffer, size, "Music: unknown MCI error number 0x%x encountered", error_);
}

Status CdMusic_Create(CdMusic** out, const CdTrackRequest& request) {
  *out = nullptr;
  void* p = nullptr;
  if (Status s = Memory_Alloc(&p, sizeof(CdMusic))) return s;
  auto* music = static_cast<CdMusic*>(p);
  music->track = request.track;
  music->playFrom = request.track & 0xFF;
  *out = music;
  return nullptr;
}

Status CdMusic_Play(CdMusic* music) {
  // Tested afresh on every play. Failures while testing are released, and without a usable disc
  // the play returns success having done nothing.
  CdUsable = 0;
  if (Status s = OpenDevice()) {
    Status_Release(s);
  } else {
    uint32_t present = 0;
    if (Status s2 = Check(platform::CdMediaPresent(DeviceId, &present))) {
      Status_Release(s2);
    } else {
      CdUsable = present != 0;
      uint32_t type = 0;
      // Track 2 is the one tested, whatever track was asked for. If its type cannot be read, the
      // result of the media test stands.
      if (Status s3 = Check(platform::CdTrackType(DeviceId, 2, &type))) {
        Status_Release(s3);
      } else if (type != platform::kCdTrackAudio) {
        CdUsable = 0;
      }
    }
  }
  if (!CdUsable) return nullptr;
  if (Status s = CheckPlaying()) return s;
  // A music still playing is left to run, so repeated calls do not restart it.
  if (CurrentMusic == music) return nullptr;
  if (Status s = OpenDevice()) return s;
  uint32_t lengthSeconds = 3600;
  uint32_t mmss = 0;
  if (platform::CdTrackLength(DeviceId, music->track, &mmss) == platform::kOk) {
    const uint32_t trackSeconds = (mmss & 0xFF) * 60 + ((mmss >> 8) & 0xFF);
    // A play resuming after a pause runs only the rest of the track.
    const uint32_t done = SecondsIn(music->playFrom);
    // Two seconds are added as a margin. A track of 3:20 resumed at 1:05 gives 200 - 65 + 2 = 137.
    lengthSeconds = (trackSeconds > done ? trackSeconds - done : 0) + 2;
  }
  if (Status s = Check(platform::CdPlay(DeviceId, music->playFrom, (music->track + 1) & 0xFF))) return s;
  CurrentMusic = music;
  // Asks the drive whether it really started. If not, CheckPlaying has cleared CurrentMusic and
  // the track is reported as ended at once.
  if (Status s = CheckPlaying()) return s;
  if (CurrentMusic == music) {
    EndTime = platform::CalendarSeconds() + lengthSeconds;
  } else {
    TrackEnded = 1;
  }
  return nullptr;
}

Status CdMusic_Pause(CdMusic* music) {
  if (Status s = CheckPlaying()) return s;
  if (CurrentMusic != music) return nullptr;
  if (Status s = OpenDevice()) return s;
  char answer[256];
  if (Status s = Check(platform::CdSendString("status cdaudio position", answer, sizeof answer))) return s;
  // Packs the position as CdMusic_Play needs it: "03:01:30:00" becomes 0x001E0103. It must be read
  // before StopCurrent, which closes the device.
  music->playFrom = Field(answer, 0) | Field(answer, 3) << 8 | Field(answer, 6) << 16 | Field(answer, 9) << 24;
  return StopCurrent();
}

void CdMusic_Destroy(CdMusic* music) {
  if (!music) return;
  Status s = CheckPlaying();
  if (!s && CurrentMusic == music) s = StopCurrent();
  Status_Release(s);
  // A music that could not be stopped is not left current once freed.
  if (CurrentMusic == music) CurrentMusic = nullptr;
  Status_Release(Memory_Free(music));
}

Status CdMusic_SetVolume(uint32_t level) {
  // The level fills both halves of the word, one for each channel: 0x8000 becomes 0x80008000.
  level &= 0xFFFF;
  const uint32_t count = platform::AuxDeviceCount();
  for (uint32_t device = 0; device < count; ++device) {
    uint32_t technology = 0;
    if (platform::AuxGetTechnology(device, &technology) == platform::kOk && technology == platform::kAuxCdAudio) {
      platform::AuxSetVolume(device, level | level << 16);
    }
  }
  return nullptr;
}

bool CdMusic_OnNotify(uint32_t code) {
  switch (code) {
    case 1:
    case 4:
    case 8:
      TrackEnded = 1;
      return true;
    case 2:
      return true;
    default:
      return false;
  }
}

bool CdMusic_HasTrackEnded() {
  // The deadline is cleared as it fires, so it does not raise the flag again after
  // CdMusic_ClearTrackEnded.
  if (EndTime != 0 && platform::CalendarSeconds() > EndTime) {
    EndTime = 0;
    TrackEnded = 1;
  }
  return TrackEnded != 0;
}

void CdMusic_ClearTrackEnded() { TrackEnded = 0; }

CdMusic* CdMusic_Current() { return CurrentMusic; }

DEFINE_MODULE(CdMusicModule, {CdMusic_Init, CdMusic_Shutdown}, {MemoryModule_Open, MemoryModule_Close})
