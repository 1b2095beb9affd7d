// The recording device: it draws nothing; the common layer writes every
// call, its vertices and its result to the log, which tests compare as text.
#include "Device3DBackend.h"

namespace platform {

namespace {
void* Create(Device3D&, Surface*, Result*) {
  static int state;
  return &state;
}
}  // namespace

const Device3DOps& RecordingDevice3DOps() {
  static constexpr Device3DOps kOps{true,    Create,  nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr};
  return kOps;
}

}  // namespace platform
