// The transport without threads: packet bytes as built and as read back,
// ring limits and error texts, on a machine of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kit/Windows/Net/NetMachine.h"
#include "platform/Fault.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A machine with its channels and send rings set up as a session start
// does, without a provider or threads.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(&DefaultNetChannel); }

  void Install(const NetChannel* game, int32_t packetSize = 512) {
    Net_SetupChannels(game, &KitNetChannel, packetSize);
    for (NetRing& r : machine.sendRings) ASSERT_STATUS(NetRing_Setup(r, 4, int32_t(machine.packetSize)), 0);
    machine.builders[0] = machine.builders[1] = {};
    machine.sessionActive = 1;
  }

  // The packets waiting in a channel's send ring, oldest first; taken.
  std::vector<Bytes> Sent(int channel) {
    std::vector<Bytes> out;
    NetRing& r = machine.sendRings[channel];
    while (r.read != r.write) {
      const uint8_t* p = r.Slot(r.read);
      out.emplace_back(p, p + (p[0] | (p[1] << 8)));
      r.read = (r.read + 1) % r.count;
    }
    return out;
  }

  NetMachine machine;
  NetMachineScope scope{machine};
};

Bytes DefaultPayload(uint32_t value) {
  const uint32_t l = ((value * 7) % 128) + 8;
  Bytes b{uint8_t(l), 0, 0, 0, uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  for (uint32_t i = 8; i < l; ++i) b.push_back(uint8_t(l - i));
  return b;
}

TEST_F(TransportTest, DefaultChannelPacketBytes) {
  machine.ownSlot = 2;
  Net_SendMessage(1, 0, 3);
  Net_FlushPacket(1);
  Bytes expected{0x28, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00, 0x80, 0x1D, 0x00};
  const Bytes payload = DefaultPayload(3);
  expected.insert(expected.end(), payload.begin(), payload.end());
  ASSERT_EQ(expected.size(), 40u);
  EXPECT_EQ(expected[19], 0x15);
  EXPECT_EQ(Sent(1), std::vector<Bytes>{expected});
}

TEST_F(TransportTest, SlotMessagesOfClientAndHost) {
  machine.playerSlots[0] = 0x44332211;
  machine.ownSlot = 0;
  Net_SendMessage(0, 0, 0);
  Net_FlushPacket(0);
  EXPECT_EQ(Sent(0), (std::vector<Bytes>{{0x0F, 0, 0, 0, 0x80, 0x08, 0x00, 0x01, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}}));
  machine.hostFlag = 1;
  machine.playerSlots[1] = 0x44332211;
  Net_SendMessage(0, 0, 0);
  Net_FlushPacket(0);
  const auto sent = Sent(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 0x4Fu);
  EXPECT_EQ(sent[0][0], 0x4F);
  EXPECT_EQ(sent[0][7], 17);
  EXPECT_EQ(sent[0][15], 0x11);  // slot 1
}

// A channel whose encoder returns the argument's low bits as its length
// (with the high bit: -1), filling the payload with the argument's byte.
int32_t EncodeSized(uint8_t* buffer, int32_t room, uintptr_t argument) {
  if (argument & 0x10000) return -1;
  const int32_t n = int32_t(argument & 0xFFFF);
  if (n > 0 && n <= room) std::memset(buffer, int(argument >> 24), size_t(n));
  return n;
}
uint32_t HeaderCount = 0;
uint32_t EncodeCountingHeader(uint8_t* buffer) {
  buffer[0] = uint8_t(++HeaderCount);
  return 1;
}
std::vector<std::pair<uint32_t, Bytes>> Decoded;
uint32_t ShortConsumes = 2;
uint32_t DecodeRecord(const uint8_t* payload, uint32_t available, void*) {
  Decoded.push_back({available, Bytes(payload, payload + std::min(available, 8u))});
  return available;
}
uint32_t DecodeShort(const uint8_t* payload, uint32_t available, void*) {
  Decoded.push_back({0, Bytes(payload, payload + std::min(available, ShortConsumes))});
  return ShortConsumes;
}
uint32_t DecodeWrong(const uint8_t*, uint32_t available, void*) { return available ? available - 1 : 1; }
uint32_t HookAccept = 1;
uint32_t HookCalls = 0;
uint32_t DecodeHook(const uint8_t*, uint32_t available, uint32_t, uint8_t, void** context, uint32_t* accept) {
  ++HookCalls;
  *context = nullptr;
  *accept = HookAccept;
  return available >= 1 ? 1 : 0;
}
const NetMessageEntry kTestTable[] = {
    {DecodeRecord, EncodeSized, 0, 0}, {DecodeShort, EncodeSized, 1, 0}, {DecodeWrong, EncodeSized, 2, 0}};
const NetChannel kTestChannel{DecodeHook, EncodeCountingHeader, 0, 3, kTestTable};

class ChannelTest : public TransportTest {
 protected:
  void SetUp() override {
    Install(&kTestChannel);
    HeaderCount = 0;
    HookCalls = 0;
    HookAccept = 1;
    ShortConsumes = 2;
    Decoded.clear();
  }
};

TEST_F(ChannelTest, EncoderResultsThatSendNothing) {
  machine.tables[1][0].sizeHint = 0;
  Install(&kTestChannel);
  EXPECT_EQ(machine.channels[1].types[0].sizeHint, 4u);  // hints below 4 are raised
  for (uintptr_t argument : {uintptr_t(0), uintptr_t(0x10000), uintptr_t(513)}) {
    Net_SendMessage(1, 0, argument);
  }
  Net_SendMessage(1, 3, 5);  // past the count
  Net_FlushPacket(1);
  EXPECT_TRUE(Sent(1).empty());  // not even a type byte: the flush sends nothing
  machine.sessionActive = 0;
  Net_SendMessage(1, 0, 5);
  machine.sessionActive = 1;
  Net_FlushPacket(1);
  EXPECT_TRUE(Sent(1).empty());
}

TEST_F(ChannelTest, FullPacketLeavesWithEarlierMessages) {
  // 512-byte packets: 4 + 1 header; two messages of 200 (203 each) fit, a
  // third flushes them.
  for (int i = 0; i < 3; ++i) Net_SendMessage(1, 0, 200 | (uintptr_t(i + 1) << 24));
  auto sent = Sent(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].size(), 5u + 2 * 203);
  EXPECT_EQ(sent[0][0] | (sent[0][1] << 8), int(sent[0].size()));
  Net_FlushPacket(1);
  sent = Sent(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][4], 2);  // the second packet's header was encoded when it began
  EXPECT_EQ(sent[0][5], 0x80);
  EXPECT_EQ(sent[0][8], 3);
  // A message that fits no empty packet is dropped and counted.
  Net_SendMessage(1, 0, 512);
  Net_FlushPacket(1);
  EXPECT_TRUE(Sent(1).empty());
  EXPECT_EQ(machine.oversizeDropped, 1u);
}

TEST_F(ChannelTest, ClosePacketEncodesTheHeaderAnew) {
  Net_SendMessage(1, 0, 4);
  Net_ClosePacket(1);
  Net_ClosePacket(1);  // nothing begun: nothing sent
  Net_SendMessage(1, 0, 4);
  Net_FlushPacket(1);
  const auto sent = Sent(1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][4], 1);
  EXPECT_EQ(sent[1][4], 2);
  // A flush begins the next packet: its header is taken then.
  Net_FlushPacket(1);
  Net_SendMessage(1, 0, 4);
  Net_FlushPacket(1);
  EXPECT_EQ(Sent(1).at(0)[4], 3);
}

TEST_F(ChannelTest, FullSendRingOverwritesItsNewestPacket) {
  for (int i = 1; i <= 5; ++i) {
    Net_SendMessage(1, 0, 1 | (uintptr_t(i) << 24));
    Net_FlushPacket(1);
  }
  const auto sent = Sent(1);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0][8], 1);
  EXPECT_EQ(sent[1][8], 2);
  EXPECT_EQ(sent[2][8], 3);
  // The fifth packet lies in the write slot, over the fourth.
  EXPECT_EQ(machine.sendRings[1].Slot(machine.sendRings[1].write)[8], 5);
}

Bytes Packet(uint8_t channel, uint8_t slot, Bytes body) {
  Bytes p{0, 0, channel, slot};
  p.insert(p.end(), body.begin(), body.end());
  p[0] = uint8_t(p.size());
  p[1] = uint8_t(p.size() >> 8);
  return p;
}

TEST_F(ChannelTest, UnpackLongAndShortForms) {
  struct Case {
    const char* what;
    Bytes body;
    size_t decoded;
  };
  const Case cases[] = {
      {"long then short then long", {9, 0x80, 2, 0, 0xA, 0xB, 0x01, 0xC, 0xD, 0x80, 1, 0, 0xE}, 3},
      {"bad type keeps the earlier", {9, 0x80, 1, 0, 0xA, 0x05, 0x80, 1, 0, 0xE}, 1},
      {"consumed other than the length stops", {9, 0x82, 2, 0, 1, 2, 0x80, 1, 0, 0xE}, 0},
      {"length past the packet stops", {9, 0x80, 9, 0, 1}, 0},
      {"header alone", {9}, 0},
  };
  for (const Case& c : cases) {
    Decoded.clear();
    HookCalls = 0;
    const Bytes p = Packet(1, 0, c.body);
    Net_UnpackPacket(machine.channels[1], p.data(), uint32_t(p.size()), 7);
    EXPECT_EQ(HookCalls, 1u) << c.what;
    EXPECT_EQ(Decoded.size(), c.decoded) << c.what;
  }
  Decoded.clear();
  const Bytes p = Packet(1, 0, cases[0].body);
  Net_UnpackPacket(machine.channels[1], p.data(), uint32_t(p.size()), 7);
  ASSERT_EQ(Decoded.size(), 3u);
  EXPECT_EQ(Decoded[0].second, (Bytes{0xA, 0xB}));
  EXPECT_EQ(Decoded[1].second, (Bytes{0xC, 0xD}));  // the short form: its decoder says where it ends
  EXPECT_EQ(Decoded[2].second, (Bytes{0xE}));
}

TEST_F(ChannelTest, UnpackRefusals) {
  const Bytes good = Packet(1, 0, {9, 0x80, 1, 0, 0xE});
  HookAccept = 0;
  Net_UnpackPacket(machine.channels[1], good.data(), uint32_t(good.size()), 7);
  EXPECT_TRUE(Decoded.empty());  // the hook refused the whole packet
  HookAccept = 1;
  Bytes lying = good;
  lying[0] = 200;  // more than arrived
  Net_UnpackPacket(machine.channels[1], lying.data(), uint32_t(lying.size()), 7);
  lying[0] = 3;  // less than its own head
  Net_UnpackPacket(machine.channels[1], lying.data(), uint32_t(lying.size()), 7);
  Net_UnpackPacket(machine.channels[1], good.data(), 3, 7);
  EXPECT_TRUE(Decoded.empty());
}

// Puts bytes into the receive ring's write slot as the receive thread does.
void Receive(NetMachine& m, const Bytes& p, uint32_t sender) {
  std::memcpy(m.receiveRing.Slot(m.receiveRing.write), p.data(), p.size());
  Net_RouteReceived(m, sender, uint32_t(p.size()));
}

TEST_F(ChannelTest, DrainChecksChannelAndSenderSlot) {
  machine.playerSlots[3] = 77;
  Receive(machine, Packet(2, 3, {9, 0x80, 1, 0, 0x1}), 77);  // channel 2: dropped
  Receive(machine, Packet(1, 2, {9, 0x80, 1, 0, 0x2}), 77);  // 77 holds slot 3, not 2
  Receive(machine, Packet(1, 0, {9, 0x80, 1, 0, 0x3}), 78);  // 78 holds none: 0 is right
  Receive(machine, Packet(1, 3, {9, 0x80, 1, 0, 0x4}), 77);
  Net_DispatchReceived();
  ASSERT_EQ(Decoded.size(), 2u);
  EXPECT_EQ(Decoded[0].second, Bytes{0x3});
  EXPECT_EQ(Decoded[1].second, Bytes{0x4});
}

TEST_F(ChannelTest, FullReceiveRingLosesTheNewest) {
  for (int i = 0; i < 70; ++i) Receive(machine, Packet(1, 0, {9, 0x80, 1, 0, uint8_t(i)}), 5);
  Net_DispatchReceived();
  ASSERT_EQ(Decoded.size(), 63u);
  EXPECT_EQ(Decoded.back().second, Bytes{62});
}

TEST(NetErrorText, NamesAndUnknown) {
  EXPECT_STREQ(Net_ErrorText(0), "00000000: DP_OK\n");
  EXPECT_STREQ(Net_ErrorText(platform::DPERR_NOSESSIONS), "0x887700dc: DPERR_NOSESSIONS\n");
  EXPECT_STREQ(Net_ErrorText(platform::DPERR_INVALIDPARAMS), "0x80070057: DPERR_INVALIDPARAMS\n");
  EXPECT_STREQ(Net_ErrorText(platform::CLASS_E_NOAGGREGATION), "0x80040110: CLASS_E_NOAGGREGATION\n");
  EXPECT_STREQ(Net_ErrorText(0x12345), "0x012345: unknown\n");
  char text[80];
  NetMachine m;
  NetMachineScope scope(m);
  Net_GetLastErrorText(text, sizeof text);
  EXPECT_STREQ(text, "No Error");
}

TEST(NetRing, SetupLimitsAndLostMemory) {
  NetRing ring;
  EXPECT_STATUS(NetRing_Setup(ring, 1, 16), 0x3902);
  EXPECT_STATUS(NetRing_Setup(ring, 4, -1), 0x3902);
  NetMachine m;
  NetMachineScope scope(m);
  EXPECT_EQ(Net_GetPacketSize(), 512u);  // before any session
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  Net_SetupChannels(&DefaultNetChannel, &KitNetChannel, 4000);
  platform::ClearFaults();
  EXPECT_EQ(Net_GetPacketSize(), 1024u);
  EXPECT_EQ(m.receiveRing.slotSize, 0u);
  EXPECT_EQ(m.ownSlot.load(), 0);
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  EXPECT_STATUS(NetRing_Setup(m.sendRings[1], 4, 512), 0x100);
  platform::ClearFaults();
  m.sessionActive = 1;
  Net_SendMessage(1, 0, 3);  // no slot memory: lost, no crash
  Net_FlushPacket(1);
  Net_DispatchReceived();
  EXPECT_EQ(m.sendRings[1].slotSize, 0u);
}

}  // namespace
