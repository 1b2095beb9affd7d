// The object messages (2 to 7, 18, 19, 21, 22) from any sender slot, as the
// host or a client, into their decoders in the capture arena with this
// machine's level objects and the ghosts of two other owners. Nothing may read past the payload or report
// more than it had; no third machine's object may change or die; nothing
// may be made but the sender's; 50 frames then run on what they left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzCaptureArena.h"
#include "game/multiplayer/NetMessages.h"
#include "support/RecordingPeer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CaptureArena arena;
  if (size < 2) return 0;
  constexpr uint32_t kTypes[] = {2, 3, 4, 5, 6, 7, 18, 19, 21, 22};
  const uint8_t sender = data[0] % 18;
  const bool host = data[0] & 0x80;
  const uint32_t type = kTypes[data[1] % 10];
  arena.Start(data[1] & 0x80);
  SessionInfo session;
  session.senderSlot = sender;
  session.hostSlot = host ? sender : 0;
  session.fromHost = host;
  // The payload in a block of its own size, so that a read past it is seen.
  std::vector<uint8_t> payload(data + 2, data + size);
  const uint8_t* p = payload.data();
  uint32_t left = uint32_t(payload.size());
  while (left > 0) {
    const uint32_t used = NetMessageTable[type].decode(p, left, &session);
    if (used == 0 || used > left) break;
    p += used;
    left -= used;
  }
  arena.Check(sender, type == 18 || type == 19, type == 19);
  arena.Frames(50);
  arena.Finish();
  NetIsHost = 0;
  testsupport::SentLog().clear();
  testsupport::SentPackets().clear();
  return 0;
}
