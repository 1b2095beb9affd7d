// The transport: channels, packets, rings and the send, receive and
// keep-alive threads. Packets are built in place in the send rings' slots
// and received in place into the receive ring's slots; every byte from a
// peer is read through ByteReader after its length has been checked.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/Windows/Net/NetMachine.h"
#include "kit/core/ByteReader.h"
#include "kit/core/Memory.h"

constinit std::atomic<uint32_t> NetSessionActive{0};
constinit std::atomic<uint32_t> NetIsHost{0};
constinit std::atomic<uint8_t> NetOwnSlot{1};
constinit uint32_t NetSessionFlags = 0x2044;
constinit std::atomic<uint32_t> NetBecameHost{0};
constinit std::atomic<uint32_t> NetSessionLost{0};
constinit std::atomic<uint32_t> NetSlotsChanged{0};
constinit std::atomic<uint32_t> NetOwnPlayerId{0};
constinit std::atomic<uint32_t> NetKeepAliveTicks{0};

namespace {

constexpr StatusCode kBadRing = 0x3902;
constexpr StatusCode kPeerData = 0x3904;  // never raised: every read is checked first
// The largest payload of one message, and the size of the buffer it is encoded into.
constexpr int32_t kRoom = 512;

// Null stands for the process's machine, so a thread that sets nothing works on that one.
thread_local NetMachine* CurrentMachine = nullptr;
// Message decoders are not passed the sender, so Net_UnpackPacket leaves it here for
// DecodeSlotTable.
thread_local uint32_t UnpackSender = 0;  // the sender of the packet being unpacked

// Low byte first whatever the processor's byte order; bits above the lowest 16 are lost.
void WriteU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Binds the flags to the machine's own set, so a simulated machine leaves the process's globals
// alone.
NetMachine::NetMachine()
    : sessionActive(own_.sessionActive),
      isHost(own_.isHost),
      ownSlot(own_.ownSlot),
      becameHost(own_.becameHost),
      sessionLost(own_.sessionLost),
      slotsChanged(own_.slotsChanged),
      ownPlayerId(own_.ownPlayerId),
      keepAliveTicks(own_.keepAliveTicks) {}

// Binds the flags to the globals, so that code reading those sees the process's machine.
NetMachine::NetMachine(ProcessTag)
    : sessionActive(NetSessionActive),
      isHost(NetIsHost),
      ownSlot(NetOwnSlot),
      becameHost(NetBecameHost),
      sessionLost(NetSessionLost),
      slotsChanged(NetSlotsChanged),
      ownPlayerId(NetOwnPlayerId),
      keepAliveTicks(NetKeepAliveTicks) {}

NetMachine::~NetMachine() {
  // Net_CloseSession works on the current machine, which may be another one when this destructor
  // runs.
  NetMachineScope scope(*this);
  Net_CloseSession();
  NetRing_Free(receiveRing);
  NetRing_Free(sendRings[0]);
  NetRing_Free(sendRings[1]);
}

NetMachine& NetMachine::Process() {
  static NetMachine* machine = new NetMachine(ProcessTag{});  // outlives every static user
  return *machine;
}

NetMachine& Net_CurrentMachine() { return CurrentMachine ? *CurrentMachine : NetMachine::Process(); }
void Net_SetCurrentMachine(NetMachine* machine) { CurrentMachine = machine; }

// Remembers the thread's former machine, null included, so scopes can be nested.
NetMachineScope::NetMachineScope(NetMachine& machine) : previous_(CurrentMachine) { CurrentMachine = &machine; }
NetMachineScope::~NetMachineScope() { CurrentMachine = previous_; }

// ---------------------------------------------------------------- rings

void NetRing_Free(NetRing& ring) {
  // No thread may be using the ring: the indices are reset without ordering. Equal indices make it
  // read as empty, and slot size 0 tells the sending and receiving code that there is no memory.
  Memory_Free(ring.block);
  ring.block = nullptr;
  ring.slotSize = 0;
  ring.read.store(0, std::memory_order_relaxed);
  ring.write.store(0, std::memory_order_relaxed);
}

Status NetRing_Setup(NetRing& ring, int32_t count, int32_t slotSize) {
  // Tested before anything is freed, so bad arguments leave the ring as it was.
  if (count < 2 || slotSize < 0) return Status_Make(kBadRing);
  NetRing_Free(ring);
  ring.count = uint32_t(count);
  ring.sizes.assign(ring.count, 0);
  ring.senders.assign(ring.count, 0);
  void* block = nullptr;
  // On failure the ring already has its count and equal indices, so it still reads as empty rather
  // than undefined.
  if (Status s = Memory_Alloc(&block, size_t(count) * size_t(slotSize))) return s;
  ring.block = static_cast<uint8_t*>(block);
  ring.slotSize = block ? uint32_t(slotSize) : 0;
  return nullptr;
}

namespace {

bool RingEmpty(const NetRing& ring) {
  // Consumer side. The acquire pairs with the release in RingAdvanceWrite: once the new index is
  // seen, the slot's bytes are visible too.
  return ring.read.load(std::memory_order_relaxed) == ring.write.load(std::memory_order_acquire);
}

// Producer side: refused when the ring is full.
bool RingAdvanceWrite(NetRing& ring) {
  const uint32_t w = ring.write.load(std::memory_order_relaxed);
  // With 4 slots and write at 3, next is (3 + 1) % 4 = 0. If read is still 0 the ring is full with
  // slots 0 to 2 waiting, because making both indices equal would look empty.
  const uint32_t next = (w + 1) % ring.count;
  // Pairs with the release in RingAdvanceRead, so a slot is written again only after the consumer
  // has finished with it.
  if (next == ring.read.load(std::memory_order_acquire)) return false;
  ring.write.store(next, std::memory_order_release);
  return true;
}

// Consumer side, for a ring known not to be empty. The release gives the slot back to the
// producer, so its bytes must not be read afterwards.
void RingAdvanceRead(NetRing& ring) {
  const uint32_t r = ring.read.load(std::memory_order_relaxed);
  ring.read.store((r + 1) % ring.count, std::memory_order_release);
}

}  // namespace

// ---------------------------------------------------------------- errors

namespace {

struct ErrorName {
  uint32_t code;
  const char* name;
};

// Code and text come from the same identifier and so cannot drift apart.
#define NET_ERROR(name) \
  { platform::name, #name }
constexpr ErrorName kErrorNames[] = {
    {0, "DP_OK"},
    NET_ERROR(DPERR_ACCESSDENIED),
    NET_ERROR(DPERR_ACTIVEPLAYERS),
    NET_ERROR(DPERR_ALREADYINITIALIZED),
    NET_ERROR(DPERR_APPNOTSTARTED),
    NET_ERROR(DPERR_AUTHENTICATIONFAILED),
    NET_ERROR(DPERR_BUFFERTOOLARGE),
    NET_ERROR(DPERR_BUFFERTOOSMALL),
    NET_ERROR(DPERR_BUSY),
    NET_ERROR(DPERR_CANCELFAILED),
    NET_ERROR(DPERR_CANNOTCREATESERVER),
    NET_ERROR(DPERR_CANTADDPLAYER),
    NET_ERROR(DPERR_CANTCREATEGROUP),
    NET_ERROR(DPERR_CANTCREATEPLAYER),
    NET_ERROR(DPERR_CANTCREATEPROCESS),
    NET_ERROR(DPERR_CANTCREATESESSION),
    NET_ERROR(DPERR_CANTLOADCAPI),
    NET_ERROR(DPERR_CANTLOADSECURITYPACKAGE),
    NET_ERROR(DPERR_CANTLOADSSPI),
    NET_ERROR(DPERR_CAPSNOTAVAILABLEYET),
    NET_ERROR(DPERR_CONNECTING),
    NET_ERROR(DPERR_CONNECTIONLOST),
    NET_ERROR(DPERR_ENCRYPTIONFAILED),
    NET_ERROR(DPERR_ENCRYPTIONNOTSUPPORTED),
    NET_ERROR(DPERR_EXCEPTION),
    NET_ERROR(DPERR_GENERIC),
    NET_ERROR(DPERR_INVALIDFLAGS),
    NET_ERROR(DPERR_INVALIDGROUP),
    NET_ERROR(DPERR_INVALIDINTERFACE),
    NET_ERROR(DPERR_INVALIDOBJECT),
    NET_ERROR(DPERR_INVALIDPARAMS),
    NET_ERROR(DPERR_INVALIDPASSWORD),
    NET_ERROR(DPERR_INVALIDPLAYER),
    NET_ERROR(DPERR_INVALIDPRIORITY),
    NET_ERROR(DPERR_LOGONDENIED),
    NET_ERROR(DPERR_NOCAPS),
    NET_ERROR(DPERR_NOCONNECTION),
    NET_ERROR(DPERR_NOINTERFACE),
    NET_ERROR(DPERR_NOMESSAGES),
    NET_ERROR(DPERR_NONAMESERVERFOUND),
    NET_ERROR(DPERR_NONEWPLAYERS),
    NET_ERROR(DPERR_NOPLAYERS),
    NET_ERROR(DPERR_NOSESSIONS),
    NET_ERROR(DPERR_NOTLOBBIED),
    NET_ERROR(DPERR_NOTLOGGEDIN),
    NET_ERROR(DPERR_OUTOFMEMORY),
    NET_ERROR(DPERR_PENDING),
    NET_ERROR(DPERR_PLAYERLOST),
    NET_ERROR(DPERR_SENDTOOBIG),
    NET_ERROR(DPERR_SESSIONLOST),
    NET_ERROR(DPERR_SIGNFAILED),
    NET_ERROR(DPERR_TIMEOUT),
    NET_ERROR(DPERR_UNAVAILABLE),
    NET_ERROR(DPERR_UNINITIALIZED),
    NET_ERROR(DPERR_UNKNOWNAPPLICATION),
    NET_ERROR(DPERR_UNKNOWNMESSAGE),
    NET_ERROR(DPERR_UNSUPPORTED),
    NET_ERROR(DPERR_USERCANCEL),
    NET_ERROR(CLASS_E_NOAGGREGATION),
};
#undef NET_ERROR

}  // namespace

// Searches the table from the front and falls back to "unknown" for a code that is not listed. The
// pointer stays good until the same thread calls again.
const char* Net_ErrorText(uint32_t result) {
  // Each thread writes its own buffer, so the send thread's failures never
  // tear the main thread's text.
  thread_local char buffer[80];
  const char* name = "unknown";
  for (const ErrorName& e : kErrorNames) {
    if (e.code == result) {
      name = e.name;
      break;
    }
  }
  // The width of 8 counts the 0x prefix, so code 5 prints as 0x000005. Zero gets no prefix and
  // prints as 00000000.
  std::snprintf(buffer, sizeof buffer, "%#08x: %s\n", result, name);
  return buffer;
}

// The send thread writes this text while other threads may read it, hence the lock; the caller
// must not hold the slot mutex already. Text beyond 79 characters is cut.
void Net_SetLastErrorText(NetMachine& m, const char* text) {
  std::lock_guard guard(m.slotMutex);
  std::snprintf(m.lastError, sizeof m.lastError, "%s", text);
}

void Net_GetLastErrorText(char* out, size_t size) {
  NetMachine& m = Net_CurrentMachine();
  // With no bytes there is not even room for the terminator.
  if (size == 0) return;
  std::lock_guard guard(m.slotMutex);
  std::snprintf(out, size, "%s", m.lastError);
}

// ---------------------------------------------------------------- channels

void Net_SetupChannels(const NetChannel* gameChannel, const NetChannel* kitChannel, int32_t packetSize) {
  NetMachine& m = Net_CurrentMachine();
  // The upper bound equals the receive ring's slot size, so a full packet from a peer with the
  // same limits fits a slot.
  m.packetSize = uint32_t(std::clamp(packetSize, 512, 1024));
  // Slot 0 means none assigned yet; the keep-alive tick sees it and takes or requests a slot.
  m.ownSlot = 0;
  m.slotsChanged = 1;
  // Up to 63 packets can wait. Without memory the receive thread reads into a buffer of its own
  // and still handles system messages.
  if (Status s = NetRing_Setup(m.receiveRing, 64, 1024)) Status_Release(s);
  // Fixes the channel numbers: 0 is the kit's, 1 the game's.
  const NetChannel* given[2] = {kitChannel, gameChannel};
  for (int c = 0; c < 2; ++c) {
    m.channels[c] = given[c] ? *given[c] : NetChannel{};
    m.tables[c].clear();
    if (m.channels[c].types) {
      // The machine works on its own copy of the table, because the size hints are changed below
      // and the caller's table is const.
      m.tables[c].assign(m.channels[c].types, m.channels[c].types + m.channels[c].typeCount);
    } else {
      // A count of 0 makes both sending and unpacking refuse every type, so the missing table is
      // not touched.
      m.channels[c].typeCount = 0;
    }
    for (NetMessageEntry& e : m.tables[c]) e.sizeHint = std::max<uint32_t>(e.sizeHint, 4);
    // Taken after the copy, since filling the vector may move its storage.
    m.channels[c].types = m.tables[c].data();
  }
}

uint32_t Net_GetPacketSize() { return Net_CurrentMachine().packetSize; }

void Net_GetPlayerSlots(uint32_t slots[17]) {
  NetMachine& m = Net_CurrentMachine();
  std::lock_guard guard(m.slotMutex);
  std::memcpy(slots, m.playerSlots, sizeof m.playerSlots);
}

uint8_t Net_SlotOf(NetMachine& m, uint32_t playerId) {
  // Free entries hold 0, so looking up id 0 would find a free slot instead of a player.
  if (playerId == 0) return 0;
  std::lock_guard guard(m.slotMutex);
  // Entry 0 is this machine's own id and not a slot, so the search begins at 1.
  for (uint8_t s = 1; s <= 16; ++s) {
    if (m.playerSlots[s] == playerId) return s;
  }
  return 0;
}

uint32_t Net_GetSendQueueBytes() {
  NetMachine& m = Net_CurrentMachine();
  if (!m.object) return 0;
  uint32_t bytes = 0;
  if (platform::NetGetSendQueue(m.object, m.playerId, &bytes) != platform::DP_OK) return 0;
  return bytes;
}

uint32_t Net_GetHostId() {
  NetMachine& m = Net_CurrentMachine();
  uint32_t host = 0;
  if (!m.object || platform::NetGetHost(m.object, &host) != platform::DP_OK) return 0;
  return host;
}

void Net_DropPlayer(uint32_t playerId) {
  NetMachine& m = Net_CurrentMachine();
  if (m.object && m.isHost && playerId) platform::NetDropPlayer(m.object, playerId);
}

// ---------------------------------------------------------------- sending

namespace {

// The channel's packet under construction, begun when there is none; null
// when the send ring has no slot memory.
NetPacketBuilder* CurrentPacket(NetMachine& m, int32_t channel) {
  NetPacketBuilder& b = m.builders[channel];
  if (b.start) return &b;
  NetRing& ring = m.sendRings[channel];
  if (ring.slotSize == 0 || !ring.block) return nullptr;
  // The packet is built where it will be sent from. The send thread does not look at this slot
  // until RingAdvanceWrite moves the index past it.
  uint8_t* p = ring.Slot(ring.write.load(std::memory_order_relaxed));
  // The four leading bytes are the total length, the channel and the sender's slot. The length is
  // not known yet and is filled in by FlushPacket.
  WriteU16(p, 0);
  p[2] = uint8_t(channel);
  p[3] = m.ownSlot.load();
  int32_t header = 0;
  if (m.channels[channel].encodeHeader) header = int32_t(m.channels[channel].encodeHeader(p + 4));
  b.start = p;
  b.capacity = int32_t(ring.slotSize);
  // For the test channel, whose header is 4 bytes, used starts at 8, and a 512-byte slot has 504
  // left.
  b.used = 4 + header;
  b.remaining = b.capacity - b.used;
  b.position = p + b.used;
  b.subMessages = 0;
  return &b;
}

void FlushPacket(NetMachine& m, int32_t channel) {
  // With no packet begun this starts one, which runs the header hook. Having no messages it is not
  // sent, and stays open for the next message.
  NetPacketBuilder* b = CurrentPacket(m, channel);
  if (!b || b->subMessages == 0 || b->used == 0) return;
  WriteU16(b->start, uint32_t(b->used));
  // A full ring refuses the packet: it stays in the write slot and the next
  // packet begun writes over it.
  RingAdvanceWrite(m.sendRings[channel]);
  // Wakes the send thread, which then empties both rings.
  if (m.sendEvent) m.sendEvent->Set();
  // The next message begins a packet at the ring's current write slot.
  b->start = nullptr;
}

}  // namespace

void Net_SendMessage(int32_t channel, uint32_t type, uintptr_t argument) {
  NetMachine& m = Net_CurrentMachine();
  // Outside a session, or with a channel or type out of range, the message is dropped silently.
  // The channel is tested before it is used as an index.
  if (!m.sessionActive.load() || channel < 0 || channel >= 2 || type >= m.channels[channel].typeCount) return;
  uint8_t scratch[kRoom];
  // Encoded beside the packet first, because its length decides whether the packet must be
  // flushed, and a refusal must leave the packet untouched.
  const int32_t length = m.channels[channel].types[type].encode(scratch, kRoom, argument);
  // Only 1..512 is a payload; a refusal (-1) or an overlong result is not.
  if (length <= 0 || length > kRoom) return;
  // The 3 bytes are the type byte and the 16-bit length.
  const int32_t size = length + 3;
  NetPacketBuilder* b = CurrentPacket(m, channel);
  if (!b) return;
  // With 100 bytes left, a payload of 98 needs 101, so the packet goes out and the message starts
  // a new one.
  if (int16_t(size) > int16_t(b->remaining)) {
    FlushPacket(m, channel);
    b = CurrentPacket(m, channel);
    if (!b) return;
    // An empty 512-byte packet without a channel header has 508 bytes left, so a payload of 510,
    // needing 513, is counted and dropped.
    if (size > b->remaining) {
      ++m.oversizeDropped;  // fits no empty packet
      return;
    }
  }
  // The high bit says that a length follows. It leaves seven bits for the type, so a channel's
  // types must stay below 128.
  b->position[0] = uint8_t(type | 0x80);
  WriteU16(b->position + 1, uint32_t(length));
  std::memcpy(b->position + 3, scratch, size_t(length));
  // used and remaining move together, so their sum stays the packet's capacity.
  b->used += size;
  b->remaining -= size;
  b->position += size;
  ++b->subMessages;
}

void Net_FlushPacket(int32_t channel) {
  if (channel < 0 || channel >= 2) return;
  FlushPacket(Net_CurrentMachine(), channel);
}

// Sends a packet that has messages and gives up one that has none. Net_FlushPacket would keep the
// empty one, with the header and slot it was begun with.
void Net_ClosePacket(int32_t channel) {
  if (channel < 0 || channel >= 2) return;
  NetMachine& m = Net_CurrentMachine();
  if (m.builders[channel].start && m.builders[channel].subMessages) FlushPacket(m, channel);
  m.builders[channel].start = nullptr;
}

void Net_SendThread(NetMachine* m) {
  Net_SetCurrentMachine(m);
  // Result 0 is the send event; the stop event ends the loop.
  while (platform::Event::WaitEither(*m->sendEvent, *m->sendStop) == 0) {
    bool sent;
    // One signal may stand for several packets, so the rings are visited until both are empty.
    // Taking one packet per ring in turn keeps a busy channel from holding up the other.
    do {
      sent = false;
      for (NetRing& ring : m->sendRings) {
        if (ring.count == 0 || RingEmpty(ring)) continue;
        const uint8_t* p = ring.Slot(ring.read.load(std::memory_order_relaxed));
        const uint32_t total = uint32_t(p[0] | (p[1] << 8));
        // A failed send is recorded as the last error and not repeated: the slot is given back
        // either way.
        if (platform::Result r = platform::NetSend(m->object, m->playerId, p, total)) {
          Net_SetLastErrorText(*m, Net_ErrorText(r));
        }
        RingAdvanceRead(ring);
        sent = true;
      }
    } while (sent);
  }
}

// ---------------------------------------------------------------- receiving

void Net_UnpackPacket(const NetChannel& channel, const uint8_t* packet, uint32_t received, uint32_t senderId) {
  ByteReader in(packet, received, kPeerData, "Network packet");
  if (!in.Has(4)) return;
  const uint32_t total = in.U16();
  if (total < 4 || total > received) return;  // a length that lies about the packet
  in = ByteReader(packet, total, kPeerData, "Network packet");
  // The reader now ends at the packet's stated length, so bytes received beyond it are ignored.
  // Length and channel are passed over, as the caller has already picked the channel.
  in.Skip(2);
  in.U8();
  const uint8_t slot = in.U8();
  void* context = nullptr;
  uint32_t accept = 1;
  if (channel.decodeHeader) {
    const uint32_t header =
        channel.decodeHeader(in.Here(), uint32_t(in.Remaining()), senderId, slot, &context, &accept);
    // A refused packet, or a header said to be longer than the packet, is dropped before any
    // message is decoded.
    if (!accept || header > in.Remaining()) return;
    in.Skip(header);
  }
  UnpackSender = senderId;
  while (!in.AtEnd()) {
    const uint8_t typeByte = in.U8();
    const bool longForm = typeByte & 0x80;
    // A short message carries no length: its decoder is offered all the rest, and the count it
    // returns decides where the next message begins.
    uint32_t available = uint32_t(in.Remaining());
    if (longForm) {
      if (!in.Has(2)) break;
      const uint32_t length = in.U16();
      if (length > in.Remaining()) break;
      available = length;
    }
    const uint32_t type = typeByte & 0x7F;
    if (type >= channel.typeCount || !channel.types[type].decode) break;
    const uint32_t consumed = channel.types[type].decode(in.Here(), available, context);
    // A long message must be consumed exactly. On a mismatch the rest of the packet is dropped,
    // since the next boundary is unknown, but messages decoded before it have taken effect.
    if (consumed > available || (longForm && consumed != available)) break;
    in.Skip(consumed);
  }
  // Each break above leads here, so no sender is left behind for a later call.
  UnpackSender = 0;
}

// Handles what the provider sends under sender id 0, on the receive thread.
void Net_HandleSystemMessage(NetMachine& m, const uint8_t* message, uint32_t size) {
  ByteReader in(message, size, kPeerData, "System message");
  if (!in.Has(4)) return;
  switch (in.U32()) {
    case platform::DPSYS_SESSIONLOST:
      m.sessionLost = 1;
      break;
    case platform::DPSYS_HOST:
      // From now on this machine's keep-alive ticks give out slots and send the table.
      m.hostFlag = 1;
      m.isHost = 1;
      m.becameHost = 1;
      m.slotsChanged = 1;
      break;
    case platform::DPSYS_DESTROYPLAYERORGROUP: {
      if (!in.Has(4)) return;
      const uint32_t id = in.U32();
      // Id 0 would match the first free entry.
      if (id == 0) return;
      std::lock_guard guard(m.slotMutex);
      // Entry 0, the machine's own id, is left alone.
      for (int s = 1; s <= 16; ++s) {
        if (m.playerSlots[s] == id) {
          m.playerSlots[s] = 0;
          break;
        }
      }
      break;
    }
    default:
      break;
  }
}

void Net_RouteReceived(NetMachine& m, uint32_t senderId, uint32_t size) {
  NetRing& ring = m.receiveRing;
  // Net_ReceiveThread has already received the packet into this write slot, and has checked that
  // its four leading bytes are there.
  const uint32_t index = ring.write.load(std::memory_order_relaxed);
  const uint8_t* p = ring.Slot(index);
  const uint8_t channel = p[2];
  if (channel >= 2) return;
  // Decoded here at once. The write index does not move, so the next packet reuses the slot.
  if (m.channels[channel].dispatch) {
    Net_UnpackPacket(m.channels[channel], p, size, senderId);
    return;
  }
  // Size and sender are stored before the index moves, because that move publishes them to the
  // dispatching thread along with the bytes.
  ring.sizes[index] = size;
  ring.senders[index] = senderId;
  RingAdvanceWrite(ring);  // full: the newest packet is written over
}

void Net_ReceiveThread(NetMachine* m) {
  Net_SetCurrentMachine(m);
  uint8_t scratch[1024];  // when the ring has no memory: messages are read and lost
  while (platform::Event::WaitEither(*m->playerEvent, *m->receiveStop) == 0) {
    // One signal may cover several messages, so it reads until the provider returns anything but
    // success.
    for (;;) {
      NetRing& ring = m->receiveRing;
      const bool inRing = ring.slotSize != 0 && ring.block;
      uint8_t* slot = inRing ? ring.Slot(ring.write.load(std::memory_order_relaxed)) : scratch;
      uint32_t size = inRing ? ring.slotSize : sizeof scratch;
      uint32_t from = 0;
      if (platform::NetReceive(m->object, &from, slot, &size) != platform::DP_OK) break;
      // Too short for a packet's leading bytes or a system message's type.
      if (size < 4) continue;
      if (from == 0) {
        Net_HandleSystemMessage(*m, slot, size);
      } else if (inRing) {
        Net_RouteReceived(*m, from, size);
      }
    }
  }
}

void Net_DispatchReceived() {
  NetMachine& m = Net_CurrentMachine();
  NetRing& ring = m.receiveRing;
  // Before the first setup the ring has no slots, and advancing would divide by zero.
  if (ring.count == 0) return;
  // Only the packets waiting now: a flood that refills the ring waits for
  // the next frame.
  const uint32_t end = ring.write.load(std::memory_order_acquire);
  while (ring.read.load(std::memory_order_relaxed) != end) {
    const uint32_t index = ring.read.load(std::memory_order_relaxed);
    const uint8_t* p = ring.Slot(index);
    const uint8_t channel = p[2];
    const uint32_t sender = ring.senders[index];
    // A packet must carry the slot its sender holds (0 while it has none).
    if (channel < 2 && p[3] == Net_SlotOf(m, sender)) {
      Net_UnpackPacket(m.channels[channel], p, ring.sizes[index], sender);
    }
    // Refused packets give their slot back as well, or the loop would not reach its end.
    RingAdvanceRead(ring);
  }
}

// ---------------------------------------------------------------- slots

namespace {

int32_t EncodeSlotTable(uint8_t* buffer, int32_t room, uintptr_t) {
  NetMachine& m = Net_CurrentMachine();
  // The host sends its whole table, 4 + 4 * 17 = 72 bytes. A client sends its own id alone, 8
  // bytes, which serves as its registration.
  const uint32_t n = m.hostFlag ? 17 : 1;
  if (room < int32_t(4 + 4 * n)) return -1;
  WriteU32(buffer, n);
  std::lock_guard guard(m.slotMutex);
  for (uint32_t i = 0; i < n; ++i) WriteU32(buffer + 4 + 4 * i, m.playerSlots[i]);
  return int32_t(4 + 4 * n);
}

uint32_t DecodeSlotTable(const uint8_t* payload, uint32_t available, void*) {
  NetMachine& m = Net_CurrentMachine();
  const uint32_t sender = UnpackSender;
  ByteReader in(payload, available, kPeerData, "Slot table");
  if (!in.Has(4)) return available + 1;
  const uint64_t n = in.U32();
  // In 32 bits a count of 0xFFFFFFFF would wrap the size round to 0 and pass the test; in 64 bits
  // it is refused.
  const uint64_t bytes = 4 + 4 * n;
  if (n > 17 || bytes > available) return available + 1;
  if (m.hostFlag) {
    // A client registers itself only: the id must be its sender's.
    if (n < 1) return available + 1;
    const uint32_t id = in.U32();
    // The message is consumed but ignored, so the messages after it in the packet are still read.
    if (id != sender || id == 0) return uint32_t(bytes);
    std::lock_guard guard(m.slotMutex);
    for (int s = 1; s <= 16; ++s) {
      // A client repeats its registration until it has a slot, so an id already in the table must
      // not get a second one.
      if (m.playerSlots[s] == id) return uint32_t(bytes);
    }
    // The lowest free slot is taken. When all 16 are held the registration has no effect.
    for (int s = 1; s <= 16; ++s) {
      if (m.playerSlots[s] == 0) {
        m.playerSlots[s] = id;
        // Makes the next keep-alive tick send out the table.
        ++m.registrations;
        break;
      }
    }
    return uint32_t(bytes);
  }
  if (n <= 1) return uint32_t(bytes);  // another client's registration
  // Tables come from the session's host only.
  uint32_t host = 0;
  if (platform::NetGetHost(m.object, &host) != platform::DP_OK || host != sender) return uint32_t(bytes);
  in.U32();  // the host's own id
  std::lock_guard guard(m.slotMutex);
  const uint32_t own = m.playerSlots[0];
  for (uint32_t s = 1; s < n; ++s) {
    const uint32_t id = in.U32();
    m.playerSlots[s] = id;
    if (id == own && own != 0 && s != m.ownSlot.load()) {
      // With no slot yet and the own id in entry 3, the slot becomes 3. If slot 2 was held and the
      // id turns up in entry 3, it falls back to 0 and the keep-alive tick registers again.
      m.ownSlot = m.ownSlot.load() == 0 ? uint8_t(s) : uint8_t(0);
      m.slotsChanged = 1;
    }
  }
  return uint32_t(bytes);
}

constexpr NetMessageEntry kKitTable[] = {{DecodeSlotTable, EncodeSlotTable, 0, 8}};

// The test channel: a serial header and one self-checking message type.
uint32_t EncodeDefaultHeader(uint8_t* buffer) {
  NetMachine& m = Net_CurrentMachine();
  // Counted up before it is written, so a machine's first packet carries 1.
  WriteU32(buffer, ++m.defaultSerial);
  return 4;
}

uint32_t DecodeDefaultHeader(const uint8_t* bytes, uint32_t available, uint32_t, uint8_t, void** context,
                             uint32_t* accept) {
  NetMachine& m = Net_CurrentMachine();
  ByteReader in(bytes, available, kPeerData, "Test packet");
  if (!in.Has(4)) {
    *accept = 0;
    return 0;
  }
  m.receivedSerial = in.U32();
  *context = &m.receivedSerial;
  *accept = 1;
  return 4;
}

int32_t EncodeDefault(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const uint32_t value = uint32_t(argument);
  // The length follows from the value and lies between 8 and 135, so the receiver can check it:
  // value 20 gives 140 % 128 + 8 = 20.
  const uint32_t length = ((value * 7) % 128) + 8;
  if (room < int32_t(length)) return -1;
  WriteU32(buffer, length);
  WriteU32(buffer + 4, value);
  // The filler counts down to 1 at the last byte; at length 20, byte 8 is 12.
  for (uint32_t i = 8; i < length; ++i) buffer[i] = uint8_t(length - i);
  return int32_t(length);
}

uint32_t DecodeDefault(const uint8_t* payload, uint32_t available, void*) {
  NetMachine& m = Net_CurrentMachine();
  ByteReader in(payload, available, kPeerData, "Test message");
  if (!in.Has(8)) return available + 1;
  const uint32_t length = in.U32();
  const uint32_t value = in.U32();
  // A length that cannot be right stops the packet, whereas a wrong length for the value or a
  // wrong filler byte is counted as bad and the message is consumed.
  if (length < 8 || length > available) return available + 1;
  bool good = length == ((value * 7) % 128) + 8;
  for (uint32_t i = 8; good && i < length; ++i) good = in.U8() == uint8_t(length - i);
  if (good) {
    m.defaultValues.push_back(value);
  } else {
    ++m.defaultBad;
  }
  return length;
}

constexpr NetMessageEntry kDefaultTable[] = {{DecodeDefault, EncodeDefault, 0, 16}};

}  // namespace

const NetChannel KitNetChannel{nullptr, nullptr, 1, 1, kKitTable};
const NetChannel DefaultNetChannel{DecodeDefaultHeader, EncodeDefaultHeader, 0, 1, kDefaultTable};

// ---------------------------------------------------------------- keep-alive

void Net_KeepAliveTick(NetMachine& m) {
  // Runs on the timer's thread, where the send path would otherwise find the process's machine.
  NetMachineScope scope(m);
  if (!m.sessionActive.load() || !m.object) return;
  ++m.keepAliveTicks;
  if (m.hostFlag) {
    bool broadcast;
    {
      std::lock_guard guard(m.slotMutex);
      // A host has nobody to register with, so it gives itself a slot. An entry it already holds,
      // for instance from before it became host, is preferred to the first free one; in an empty
      // table it gets slot 1. In a full table the slot stays 0 and the next tick tries again.
      if (m.ownSlot.load() == 0) {
        uint8_t slot = 0;
        for (uint8_t s = 1; s <= 16 && !slot; ++s) {
          if (m.playerSlots[s] == m.playerSlots[0]) slot = s;
        }
        for (uint8_t s = 1; s <= 16 && !slot; ++s) {
          if (m.playerSlots[s] == 0) {
            m.playerSlots[s] = m.playerSlots[0];
            slot = s;
          }
        }
        m.ownSlot = slot;
        m.slotsChanged = 1;
      }
      // Sent after a new registration, or else on the twelfth tick since the last table: eleven
      // quiet ones raise the count from 0 to 11.
      broadcast = m.registrations != 0 || m.quietTicks > 10;
      if (broadcast) {
        m.quietTicks = 0;
        m.registrations = 0;
      } else {
        ++m.quietTicks;
      }
    }
    // Called after the lock's scope has ended, because EncodeSlotTable takes the same mutex and
    // would block on it.
    if (broadcast) Net_SendMessage(0, 0, 0);
  } else if (m.ownSlot.load() == 0) {
    // Repeated on every tick until the host's table names this machine's slot, so a lost
    // registration is made good.
    Net_SendMessage(0, 0, 0);
  }
  // Sends the message now instead of waiting for the packet to fill. On a tick without one, an
  // empty packet is not sent.
  FlushPacket(m, 0);
}
