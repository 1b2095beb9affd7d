// Whole game packets of every message type, from any sender slot and as
// the host or not, through the transport's unpacking and the game's table,
// into the capture arena running with two other owners' ghosts. The header
// is the input's (as a header hook kept it); the sub-messages follow as the
// input lays them out. Nothing may read past the packet; no third machine's
// object may change or die; nothing may be made but the sender's; 50 frames
// of the world then run on what they left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzCaptureArena.h"
#include "game/multiplayer/NetMessages.h"
#include "kit/Windows/Net/NetMachine.h"
#include "support/RecordingPeer.h"

namespace {

SessionInfo Header;

uint32_t TakeHeader(const uint8_t* bytes, uint32_t available, uint32_t, uint8_t, void** context, uint32_t* accept) {
  *accept = 0;
  if (available < kSessionInfoBytes) return available;
  const uint8_t slot = Header.senderSlot;
  const uint8_t fromHost = Header.fromHost;
  Header = SessionInfo_Read(bytes);
  // The transport's checked slot, as the real hook keeps it.
  Header.senderSlot = slot;
  Header.fromHost = fromHost;
  *context = &Header;
  *accept = 1;
  return kSessionInfoBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CaptureArena arena;
  if (size < 2) return 0;
  const uint8_t sender = data[0] % 18;
  Header = {};
  Header.senderSlot = sender;
  Header.fromHost = data[0] & 0x80 ? 1 : 0;
  arena.Start(data[1] & 1);
  NetChannel channel = GameNetChannel;
  channel.decodeHeader = TakeHeader;
  // The packet: its length word, channel and slot, then the input.
  std::vector<uint8_t> packet = {0, 0, 1, sender};
  packet.insert(packet.end(), data + 2, data + size);
  if (packet.size() > 1024) packet.resize(1024);
  packet[0] = uint8_t(packet.size());
  packet[1] = uint8_t(packet.size() >> 8);
  Net_UnpackPacket(channel, packet.data(), uint32_t(packet.size()), 0);
  arena.Check(sender, true, true);
  arena.Frames(50);
  arena.Finish();
  NetIsHost = 0;
  testsupport::SentLog().clear();
  testsupport::SentPackets().clear();
  return 0;
}
