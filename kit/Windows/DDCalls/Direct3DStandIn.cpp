// No driver offers a 3D-hardware device here, so no display that wants one
// gets this far; one that does is refused as unsupported. No scene is ever
// begun; the flag is where a device keeps it.
#include "kit/Windows/DDCalls/DDCalls.h"

constinit int32_t Direct3DDisplayCount = 0;
constinit uint8_t DDCalls_InScene = 0;

Status DDCalls_OpenDirect3D(platform::Surface*, uint8_t, uint8_t) {
  return DDCalls_MakeStatus(platform::kUnsupported, __FILE__, __LINE__);
}

void DDCalls_CloseDirect3D() {}

void DDCalls_EndScene() { DDCalls_InScene = 0; }
