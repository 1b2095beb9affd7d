// CD music: one track of the CD-audio device at a time. The end of a track
// is found by time (its length when it starts); the game asks every frame
// whether it ended and plays it again, which loops it. A pause keeps the
// drive's position for the next play.
#pragma once

#include <cstdint>

#include "kit/core/Module.h"

inline constexpr StatusCode kCdMusicFailed = 0x2800;

struct CdMusic {
  uint32_t track;     // the low byte names the track wherever a position is formed
  uint32_t playFrom;  // TMSF: track | minutes << 8 | seconds << 16 | frames << 24
};

struct CdTrackRequest {
  uint32_t kind;  // not read
  uint32_t track;
};

// A device failure as a status: its number, when the device has no text for it.
class CdMusicStatus final : public HeapStatus {
 public:
  explicit CdMusicStatus(uint32_t error) : HeapStatus(kCdMusicFailed), error_(error) {}
  void Describe(char* buffer, size_t size) const override;
  uint32_t Error() const { return error_; }

 private:
  uint32_t error_;
};

Status CdMusic_Create(CdMusic** out, const CdTrackRequest& request);
Status CdMusic_Play(CdMusic* music);
Status CdMusic_Pause(CdMusic* music);
// Stops it when it is the current music still playing, then frees it.
void CdMusic_Destroy(CdMusic* music);
// Sets `level` (0..65535) on both channels of every CD-audio auxiliary device.
Status CdMusic_SetVolume(uint32_t level);
// The device's notification codes: 1, 4 and 8 end the track, 2 changes
// nothing; true when handled.
bool CdMusic_OnNotify(uint32_t code);
bool CdMusic_HasTrackEnded();
void CdMusic_ClearTrackEnded();

// The music started and believed to be playing, or null.
CdMusic* CdMusic_Current();

DECLARE_MODULE(CdMusicModule);
