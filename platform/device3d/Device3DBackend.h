// What a 3D-device backend fills: one table of operations, chosen per
// device by the device's backend. The common layer (Device3D.cpp) keeps the
// states, the scene and the target and checks the injected faults; a call
// that passes there goes on to the backend's operation, if it has one.
// With `records` set every call and its result is written to the log.
#pragma once

#include <string>

#include "platform/Device3D.h"
#include "platform/Video.h"

namespace platform {

struct Device3DOps {
  bool records;
  // Makes the backend's state for a new device, or returns null with the
  // result in *failure.
  void* (*Create)(Device3D& device, Surface* target, Result* failure);
  void (*Destroy)(Device3D& device);
  Result (*SetRenderState)(Device3D& device, uint32_t state, uint32_t value);
  Result (*SetLightState)(Device3D& device, uint32_t state, uint32_t value);
  Result (*EndScene)(Device3D& device);
  Result (*Draw)(Device3D& device, const TLVertex* vertices, uint32_t count);
  Result (*SetRenderTarget)(Device3D& device, Surface* target);
  // Clears the device's target to an ARGB colour and/or its depth to 1.0.
  Result (*Clear)(Device3D& device, uint32_t flags, uint32_t colour);
  // A texture's surface or palette changed, or the texture goes.
  void (*TextureChanged)(Texture3D& texture);
  void (*TextureReleased)(Texture3D& texture);
};

// The backends.
const Device3DOps& RecordingDevice3DOps();
const Device3DOps& GlDevice3DOps();
// Makes the process's GL context, once (again after ReleaseGlContext);
// false when there is none.
bool ProbeGlDevice3D();
// The GL_RENDERER of the process's context, making it if need be; empty
// when this machine has none.
std::string ProbeGlRenderer();
// Lets the process's context go, with what its driver started (a CPU
// rasteriser's threads); the next use makes it again.
void ReleaseGlContext();
const Device3DOps& Device3DOpsOf(Device3DBackend backend);

// Appends a line to the log when the table records.
void Device3DLog(const Device3DOps* ops, const std::string& line);
// A float as the log prints it: the shortest text that reads back exactly.
std::string LogFloat(float value);
std::string LogHex(uint32_t value);

}  // namespace platform
