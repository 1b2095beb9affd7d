// The CD-audio front end: the device of the backend in use, with the
// injected faults.
#include "common/CdAudioBackend.h"
#include "platform/Audio.h"
#include "platform/Fault.h"

namespace platform {
namespace {

const CdAudioOps& Ops() {
  // Bound on the first call and kept for the whole run, so a device number goes back to the
  // backend that gave it out.
  static const CdAudioOps& ops = ActiveBackend() == Backend::Sdl ? sdl::CdAudioOpsTable() : headless::CdAudioOpsTable();
  return ops;
}

}  // namespace

Result CdOpen(uint32_t* device) {
  *device = 0;
  // Any result but 0 is a fault and returns before the backend is reached; the output was zeroed
  // first, so the caller reads 0 then.
  if (const Result f = CheckFault(FaultKind::CdOpen)) return f;
  return Ops().open(device);
}
// Has no fault check, so a device can still be closed while faults are injected.
Result CdClose(uint32_t device) { return Ops().close(device); }
Result CdSetTimeFormatTmsf(uint32_t device) {
  if (const Result f = CheckFault(FaultKind::CdSet)) return f;
  return Ops().setTmsf(device);
}
// Shares FaultKind::CdStatus with CdTrackType and CdTrackLength, so a fault of that kind can hit
// whichever of the three is called.
Result CdMediaPresent(uint32_t device, uint32_t* present) {
  *present = 0;
  if (const Result f = CheckFault(FaultKind::CdStatus)) return f;
  const Result r = Ops().mediaPresent(device, present);
  // Without the output there is nothing to play the music on: no media.
  if (r == kOk && *present && OpenAudio() != kOk) *present = 0;
  return r;
}
Result CdTrackType(uint32_t device, uint32_t track, uint32_t* type) {
  *type = 0;
  if (const Result f = CheckFault(FaultKind::CdStatus)) return f;
  return Ops().trackType(device, track, type);
}
Result CdTrackLength(uint32_t device, uint32_t track, uint32_t* mmss) {
  *mmss = 0;
  if (const Result f = CheckFault(FaultKind::CdStatus)) return f;
  return Ops().trackLength(device, track, mmss);
}
Result CdPlay(uint32_t device, uint32_t from, uint32_t toTrack) {
  if (const Result f = CheckFault(FaultKind::CdPlay)) return f;
  return Ops().play(device, from, toTrack);
}
Result CdStop(uint32_t device) {
  if (const Result f = CheckFault(FaultKind::CdStop)) return f;
  return Ops().stop(device);
}
Result CdSendString(const char* command, char* answer, uint32_t size) {
  // A size of 0 leaves answer untouched, so it may then have no room at all.
  if (size) answer[0] = '\0';
  if (const Result f = CheckFault(FaultKind::CdString)) return f;
  return Ops().sendString(command, answer, size);
}
bool CdErrorText(Result error, char* text, uint32_t size) {
  if (size) text[0] = '\0';
  return Ops().errorText(error, text, size);
}
uint32_t AuxDeviceCount() { return Ops().auxCount(); }
Result AuxGetTechnology(uint32_t device, uint32_t* technology) {
  *technology = 0;
  if (const Result f = CheckFault(FaultKind::AuxCaps)) return f;
  return Ops().auxTechnology(device, technology);
}
Result AuxSetVolume(uint32_t device, uint32_t volume) { return Ops().auxSetVolume(device, volume); }
uint64_t CalendarSeconds() { return Ops().calendarSeconds(); }

}  // namespace platform
