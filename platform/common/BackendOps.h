// How a device family reaches its backends. Every family (window, video,
// input, audio, CD music, haptics, network, 3D device) has the same form:
//
//   // platform/common/AudioBackend.h, private to the platform
//   struct AudioOps {
//     Result (*Open)(const AudioFormat& format);
//     void (*Close)();
//     ...
//   };
//   namespace headless { extern const AudioOps kAudioOps; }  // platform/headless/
//   namespace sdl { extern const AudioOps kAudioOps; }       // platform/sdl/
//   const AudioOps& AudioBackend();  // the table in use
//
// Each backend fills its table in its own folder. The table in use is chosen
// once, where the family's backend is chosen: from the platform's backend
// (ChosenOps below) for the families that follow it, per device for the 3D
// device, from ZOLTARIC_NET for the network. The public header
// platform/include/platform/<Family>.h holds free functions in namespace
// platform that call through the table; no call branches on the backend.
#pragma once

#include "platform/Platform.h"

namespace platform {

// The table of the platform's backend, for a family that follows it. The
// caller keeps the answer in a function-local static, so the choice is made
// on first use and once.
template <class Ops>
const Ops& ChosenOps(const Ops& headless, const Ops& sdl) {
  return ActiveBackend() == Backend::Sdl ? sdl : headless;
}

}  // namespace platform
