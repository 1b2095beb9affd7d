// The whole-game tests' ENet peer against a host of this process on the
// loopback address: it finds and joins the session, gets its slot, records
// the host's packets as they left, and what it sends reaches the host's
// transport byte for byte (a wrong slot byte is the host's to refuse).
#include "support/EnetTestPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "kit/Windows/Net/NetMachine.h"
#include "support/NetEnum.h"
#include "support/TestSupport.h"

namespace {

using testsupport::EnetTestPeer;
using testsupport::PeerPacket;

// The transport's test channel: a u32 serial header, and messages whose
// payload is {u32 length, u32 value, length - 8 bytes counting down}.
std::vector<uint8_t> TestMessagePacket(uint8_t slot, uint32_t value) {
  const uint32_t length = ((value * 7) % 128) + 8;
  std::vector<uint8_t> p = {0, 0, 1, slot, 9, 0, 0, 0, 0x80, uint8_t(length), uint8_t(length >> 8)};
  for (uint32_t v : {length, value}) {
    for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
  }
  for (uint32_t i = 8; i < length; ++i) p.push_back(uint8_t(length - i));
  p[0] = uint8_t(p.size());
  p[1] = uint8_t(p.size() >> 8);
  return p;
}

TEST(EnetTestPeer, JoinsRecordsTheHostsPacketsAndSendsItsOwnBytes) {
  const uint16_t discovery = testsupport::FreeUdpPort();
  ASSERT_NE(discovery, 0);
  EnetTestPeer peer(discovery);  // the process's provider: ENet on that port
  ASSERT_STREQ(platform::NetProviderName(), "enet");

  NetMachine host;
  NetMachineScope scope(host);
  ASSERT_STATUS(Net_OpenMachine(), 0);
  void* connection = nullptr;
  Status_Release(Net_EnumConnections(testsupport::TakeFirst, &connection));
  ASSERT_STATUS(Net_InitializeConnection(connection), 0);
  Net_FreeEnumBlock(connection);
  ASSERT_STATUS(Net_HostSession(nullptr), 0);

  ASSERT_TRUE(peer.Join(20000)) << peer.Error();
  EXPECT_EQ(peer.HostId(), host.ownPlayerId.load());
  EXPECT_NE(peer.Id(), 0u);
  EXPECT_NE(peer.Slot(), 0);

  // The host's own message, as its transport sent it.
  const auto hostPacket = [&](const PeerPacket& p) { return p.from == host.ownPlayerId.load(); };
  bool seen = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!seen && std::chrono::steady_clock::now() < end) {
    Net_SendMessage(1, 0, 5);
    Net_FlushPacket(1);
    seen = peer.WaitForPacket(hostPacket, 200);
  }
  ASSERT_TRUE(seen);
  const auto packets = peer.Packets();
  const PeerPacket& got = *std::find_if(packets.begin(), packets.end(), hostPacket);
  EXPECT_EQ(got.slot, host.ownSlot.load());
  const std::vector<uint8_t> expected = TestMessagePacket(got.slot, 5);
  ASSERT_EQ(got.bytes.size(), expected.size());
  // Past the host's serial, the bytes are the message's.
  EXPECT_TRUE(std::equal(expected.begin() + 8, expected.end(), got.bytes.begin() + 8));

  // The peer's bytes reach the host: with its own slot taken, with another
  // slot refused by the host's transport.
  ASSERT_TRUE(peer.SendRaw(TestMessagePacket(uint8_t(peer.Slot() % 16 + 1), 11)));
  ASSERT_TRUE(peer.SendRaw(TestMessagePacket(peer.Slot(), 12)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (host.defaultValues.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Net_DispatchReceived();
  }
  EXPECT_EQ(host.defaultValues, std::vector<uint32_t>{12});
  EXPECT_EQ(host.defaultBad, 0u);
  Net_CloseMachine();
}

TEST(EnetTestPeer, ReadsTheFieldsOfAnObjectUpdate) {
  // Handle, type, mask (sequence, flags, angles, zero spin, position), then
  // the fields in their order.
  const std::vector<uint8_t> record = {0x07, 0, 0x01, 0x08, 0x22, 0x40, 0xB3, 0x08,  // head
                                       5,    0, 0,    0,                             // sequence
                                       0,    0, 3,    2,                             // flags, life, side
                                       1,    2, 3,    4,                             // angles
                                       0x10, 0, 0xF0, 0xFF, 0x2C, 0x01};             // x 16, y -16, z 300
  testsupport::PeerObjectUpdate u;
  ASSERT_TRUE(testsupport::ReadObjectUpdate(record, u));
  EXPECT_EQ(u.handle, 0x08010007u);
  EXPECT_EQ(u.type, 0x4022);
  EXPECT_EQ(u.sequence, 5u);
  EXPECT_TRUE(u.hasSide);
  EXPECT_EQ(u.lifeState, 3);
  EXPECT_EQ(u.side, 2);
  EXPECT_TRUE(u.hasPosition);
  EXPECT_EQ(u.x, 16);
  EXPECT_EQ(u.y, -16);
  EXPECT_EQ(u.z, 300);
  // Cut anywhere inside the fields, the record is not read.
  for (size_t n = 0; n < record.size(); ++n) {
    EXPECT_FALSE(testsupport::ReadObjectUpdate(std::vector<uint8_t>(record.begin(), record.begin() + n), u)) << n;
  }
}

}  // namespace
