// Arbitrary update payloads from arbitrary sender slots into the reader, on
// this machine's objects and on ghosts of two other owners. Nothing may
// crash or read past the payload; no object whose owner is not the sender
// may change, and nothing may be made but under the sender's number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzGameObjects.h"
#include "game/machines/ItemStation.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/ObjectUpdate.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPeer.h"

namespace {

// Template 0 a plain dynamic object, 1 an item station, whose ghosts read
// its class data.
fuzzsupport::GameObjectsSetup& Setup() {
  // Records for this machine's objects are logged: into a folder of the
  // run's own, not the user's.
  setenv("XDG_STATE_HOME", "/tmp/zoltaric-fuzz-object-update", 1);
  databuilder::ObjectTemplateData station = fuzzsupport::GameObjectsSetup::PlainTemplate();
  station.typeMinusOne = kItemStationType - 1;
  databuilder::ByteWriter stationData;
  stationData.U32(0).I16(0).I16(0).I16(-300).U16(0).U32(0);
  station.classData = stationData.Data();
  static fuzzsupport::GameObjectsSetup setup({fuzzsupport::GameObjectsSetup::PlainTemplate(), station});
  return setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::GameObjectsSetup& setup = Setup();
  (void)setup;
  if (size < 1) return 0;
  const uint8_t sender = data[0] % 18;
  fuzzsupport::GameObjectsWorld world;
  const uint8_t* p = data + 1;
  int32_t left = static_cast<int32_t>(size - 1);
  const SessionInfo session{sender};
  while (left > 0) {
    const int32_t used = ObjectUpdate_Read(p, left, session);
    if (used <= 0 || used > left) std::abort();
    p += used;
    left -= used;
  }
  // No other machine's object changed; whatever was made came under the
  // sender's number, as a ghost.
  world.Check(sender, false, false);
  testsupport::SentLog().clear();
  testsupport::SentPackets().clear();
  return 0;
}
