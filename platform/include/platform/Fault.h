// Fault injection: any interface can be told to fail with code X on the n-th
// call of its kind. Tests use it to reach the failure paths.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace platform {

enum class FaultKind : uint32_t {
  MemoryAlloc,
  TimerCaps,
  TimerSchedule,
  FileOpen,
  FileRead,
  FileWrite,
  SurfaceLock,
  SurfaceRestore,
  WindowCreate,
  // The video layer: drivers, modes and surfaces.
  VideoDriverCreate,
  VideoDriverEnum,
  VideoDirect3DQuery,
  VideoCaps,
  VideoDeviceEnum,
  VideoCooperativeLevel,
  VideoModeEnum,
  VideoModeGet,
  VideoModeSet,
  VideoSurfaceCreate,
  VideoClipperCreate,
  SurfaceAttach,
  SurfaceEnumAttached,
  SurfaceDescribe,
  SurfaceBlit,
  SurfaceFlip,
  Registry,
  DisplayOpen,
  SoundDevice,
  // Threads and manual-reset events.
  EventCreate,
  ThreadCreate,
  // The input devices: what a device thread calls, in its order, and the
  // joystick queries.
  InputCreate,
  InputEnum,
  InputCreateDevice,
  InputDataFormat,
  InputNotification,
  InputAcquire,
  InputState,
  InputCaps,
  JoystickPosition,
  JoystickCaps,
  // The sound device and its buffers: making a buffer or a duplicate, a
  // buffer's memory lost (checked at each status read, which then reports
  // it lost), starting a play, reading the status.
  SoundBufferCreate,
  SoundBufferLoss,
  SoundBufferPlay,
  SoundBufferStatus,
  // The audio output, the CD device and its auxiliary devices.
  AudioOpen,
  CdOpen,
  CdSet,
  CdStatus,
  CdPlay,
  CdStop,
  CdString,
  AuxCaps,
  // Force-feedback devices and effect projects.
  HapticsDevices,
  HapticsStart,
  HapticsStop,
  // Movies: an allocation of the decoder; a rewind.
  MovieAlloc,
  MovieSeek,
  // The 3D device and the objects made on it.
  Device3DCreate,
  Device3DCaps,
  Device3DViewport,
  Device3DMaterial,
  Device3DTextureFormats,
  Device3DRenderState,
  Device3DLightState,
  Device3DScene,
  Device3DDraw,
  Device3DTarget,
  Device3DTexture,
  Device3DPalette,
  Device3DClear,
  VideoMemory,
  // Whole-file reads and replacements of the user's files.
  FileReadWhole,
  FileSync,
  FileRename,
  Count,
};

// From now on, the n-th call (1 = the next) of kind fails with code.
// A count of 0 makes every further call fail.
void InjectFault(FaultKind kind, uint32_t nthCall, Result code);
void ClearFaults();

// Called by an interface at each call of its kind: the injected code when
// this call is the one to fail, else 0. Thread-safe.
Result CheckFault(FaultKind kind);

}  // namespace platform
