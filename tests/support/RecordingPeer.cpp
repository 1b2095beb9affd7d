/*
 * Reads the game channel's send ring in place of a send thread and keeps what it finds in one
 * process-wide log. Both accessors drain the ring before returning a live reference, so clearing
 * one vector leaves the other as it was. A drain that finds the channel not set up this way wires
 * it and reads nothing on that call.
 */
#include "support/RecordingPeer.h"

#include "game/multiplayer/NetMessages.h"
#include "kit/Windows/Net/NetMachine.h"

namespace testsupport {

namespace {

constexpr int32_t kRingPackets = 1024;  // no test sends more between two looks

struct Peer {
  std::vector<MpSent> messages;
  std::vector<std::vector<uint8_t>> packets;
};
Peer& ThePeer() {
  static Peer peer;
  return peer;
}

bool Wired(const NetMachine& m) {
  const NetChannel& c = m.channels[kGameNetChannelIndex];
  return c.decodeHeader == GameNetChannel.decodeHeader && c.typeCount == kNetMessageTypes && c.types &&
         c.types[1].encode == NetMessageTable[1].encode && m.sendRings[kGameNetChannelIndex].slotSize != 0 &&
         m.sendRings[kGameNetChannelIndex].count == uint32_t(kRingPackets);
}

// The own slot and the changed-slots word are carried across the channel setup, and the builder is
// emptied so no half-built packet follows.
void Wire(NetMachine& m) {
  const uint8_t slot = m.ownSlot.load();
  const uint32_t changed = m.slotsChanged.load();
  Net_SetupChannels(&GameNetChannel, &KitNetChannel, 512);
  m.ownSlot = slot;
  m.slotsChanged = changed;
  m.builders[kGameNetChannelIndex] = {};
  if (Status s = NetRing_Setup(m.sendRings[kGameNetChannelIndex], kRingPackets, int32_t(m.packetSize)))
    Status_Release(s);
}

// One packet: the transport's 4 bytes, the session header, then messages
// of a type byte (bit 7: a u16 length follows) and their payload.
void Take(Peer& peer, const uint8_t* p, uint32_t total) {
  peer.packets.emplace_back(p, p + total);
  uint32_t at = 4 + kSessionInfoBytes;
  while (at < total) {
    const uint8_t typeByte = p[at++];
    // Bytes 85 03 00 mean type 5 with three payload bytes, so the next message starts six bytes
    // on. Without bit 7 the length is unknown, and the rest stays only in packets.
    if (!(typeByte & 0x80) || at + 2 > total) break;  // this machine writes lengths
    const uint32_t length = uint32_t(p[at] | p[at + 1] << 8);
    at += 2;
    if (length > total - at) break;
    peer.messages.push_back({uint32_t(typeByte & 0x7F), std::vector<uint8_t>(p + at, p + at + length)});
    at += length;
  }
}

void Drain() {
  NetMachine& m = NetMachine::Process();
  if (!Wired(m)) {
    Wire(m);
    return;
  }
  // Messages still in the packet under construction would otherwise be missed.
  Net_FlushPacket(kGameNetChannelIndex);
  NetRing& ring = m.sendRings[kGameNetChannelIndex];
  Peer& peer = ThePeer();
  while (ring.read.load() != ring.write.load()) {
    const uint32_t index = ring.read.load();
    const uint8_t* p = ring.Slot(index);
    const uint32_t total = uint32_t(p[0] | p[1] << 8);
    if (total >= 4 + kSessionInfoBytes && total <= ring.slotSize) Take(peer, p, total);
    // Moves on only after Take has copied the bytes, and past a packet of bad size too; index 1023
    // wraps to 0.
    ring.read.store((index + 1) % ring.count);
  }
}

}  // namespace

std::vector<MpSent>& SentLog() {
  Drain();
  return ThePeer().messages;
}

std::vector<std::vector<uint8_t>>& SentPackets() {
  Drain();
  return ThePeer().packets;
}

}  // namespace testsupport
