// The CD-audio device the music player drives, with the commands it sends
// and the answers it reads: positions in track/minute/second/frame form
// (TMSF: track in bits 0-7, minutes 8-15, seconds 16-23, frames of 1/75 s
// 24-31), track lengths as minutes | seconds << 8. Failures are device
// error numbers (non-zero); CdErrorText gives their text where there is one.
// The auxiliary devices carry the volume of the CD-audio kind.
//
// sdl: the device is the loaded track file ("music/trackNN" + ".ogg",
// ".flac", ".mp3" or ".wav"), played as SDL2_mixer's music on the one
// output. headless: a fake disc (Headless.h).
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace platform {

inline constexpr uint32_t kCdTrackAudio = 0x440;
inline constexpr uint32_t kCdTrackOther = 0x441;
inline constexpr uint32_t kAuxCdAudio = 1;  // technology of a CD-audio auxiliary device

// Device error numbers the backends answer.
inline constexpr Result kCdErrorHardware = 262;
inline constexpr Result kCdErrorFileNotFound = 275;
inline constexpr Result kCdErrorOutOfRange = 282;
inline constexpr Result kCdErrorNotOpen = 261;

Result CdOpen(uint32_t* device);  // fault CdOpen
Result CdClose(uint32_t device);
Result CdSetTimeFormatTmsf(uint32_t device);                            // fault CdSet
Result CdMediaPresent(uint32_t device, uint32_t* present);              // fault CdStatus
Result CdTrackType(uint32_t device, uint32_t track, uint32_t* type);    // fault CdStatus
Result CdTrackLength(uint32_t device, uint32_t track, uint32_t* mmss);  // fault CdStatus
// Plays from a TMSF position up to the start of track `toTrack`.
Result CdPlay(uint32_t device, uint32_t from, uint32_t toTrack);  // fault CdPlay
Result CdStop(uint32_t device);                                   // fault CdStop
// The two string commands the player sends: "status cdaudio mode" (answers
// "playing", "stopped", ...) and "status cdaudio position" ("tt:mm:ss:ff").
// Fault CdString.
Result CdSendString(const char* command, char* answer, uint32_t size);
// False when the error number has no text.
bool CdErrorText(Result error, char* text, uint32_t size);

uint32_t AuxDeviceCount();
Result AuxGetTechnology(uint32_t device, uint32_t* technology);  // fault AuxCaps
// Left channel in the low word, right in the high word, 0..65535 each.
Result AuxSetVolume(uint32_t device, uint32_t volume);

// Calendar time in whole seconds (headless: the platform clock's).
uint64_t CalendarSeconds();

}  // namespace platform
