// The ENet provider's control and discovery messages, byte for byte, and
// what their readers refuse.
#include <gtest/gtest.h>

#include "enet/EnetWire.h"

namespace {

using namespace platform::enetwire;
using Bytes = std::vector<uint8_t>;

// Sixteen bytes counting up from `first`, so a byte's value tells which id it came from and where
// it stood: Guid(0x10) runs 0x10 to 0x1F and Guid(0x40) runs 0x40 to 0x4F, with no overlap.
platform::NetGuid Guid(uint8_t first) {
  platform::NetGuid g{};
  for (int i = 0; i < 16; ++i) g.bytes[i] = uint8_t(first + i);
  return g;
}

TEST(NetWire, ControlMessages) {
  const auto app = Guid(0x10), instance = Guid(0x40);
  const Bytes join = Join(app, instance);
  // Four header bytes and two ids of 16 each: the game's id starts at byte 4 and the session's at
  // byte 20.
  ASSERT_EQ(join.size(), 36u);
  EXPECT_EQ(Bytes(join.begin(), join.begin() + 6), (Bytes{1, 1, 0, 0, 0x10, 0x11}));
  EXPECT_EQ(join[20], 0x40);
  // Numbers go least significant byte first, so 0x11223344 is sent as 44 33 22 11.
  EXPECT_EQ(Accept(0x11223344, 0x55667788), (Bytes{2, 1, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
  EXPECT_EQ(Control(kRefuse, platform::DPERR_NONEWPLAYERS), (Bytes{3, 1, 0, 0, 0x4A, 0x01, 0x77, 0x88}));
  EXPECT_EQ(Control(kLeft, 7), (Bytes{4, 1, 0, 0, 7, 0, 0, 0}));

  EXPECT_EQ(CheckJoin(join.data(), join.size(), app, instance), JoinVerdict::Join);
  struct Case {
    const char* what;
    Bytes bytes;
    JoinVerdict verdict;
  };
  // Each copy is spoiled in one place: the version at byte 1, the first byte of the game's id, the
  // last byte of the session's id, the kind at byte 0, or a padding byte.
  Bytes version = join, otherGame = join, otherSession = join, kind = join, pad = join;
  version[1] = 2;
  otherGame[4] ^= 1;
  otherSession[35] ^= 1;
  kind[0] = 2;
  pad[2] = 1;
  Bytes longer = join;
  longer.push_back(0);
  // A join of the right shape for something else gets NoSession, while one whose kind, padding or
  // length is wrong is dropped.
  const Case cases[] = {{"wrong version", version, JoinVerdict::NoSession},
                        {"another game", otherGame, JoinVerdict::NoSession},
                        {"another session", otherSession, JoinVerdict::NoSession},
                        {"wrong kind", kind, JoinVerdict::Drop},
                        {"padding set", pad, JoinVerdict::Drop},
                        {"too long", longer, JoinVerdict::Drop},
                        {"too short", Bytes(join.begin(), join.end() - 1), JoinVerdict::Drop}};
  for (const Case& c : cases) EXPECT_EQ(CheckJoin(c.bytes.data(), c.bytes.size(), app, instance), c.verdict) << c.what;

  uint32_t client = 0, host = 0, id = 0;
  platform::Result refusal = 0;
  const Bytes accept = Accept(5, 6);
  EXPECT_EQ(ReadReply(accept.data(), accept.size(), &client, &host, &refusal), Reply::Accepted);
  EXPECT_EQ(client, 5u);
  EXPECT_EQ(host, 6u);
  const Bytes refuse = Control(kRefuse, platform::DPERR_NOSESSIONS);
  EXPECT_EQ(ReadReply(refuse.data(), refuse.size(), &client, &host, &refusal), Reply::Refused);
  EXPECT_EQ(refusal, platform::DPERR_NOSESSIONS);
  // A client id of 0 is never accepted, even in a message of the right length and kind.
  const Bytes zeroId = Accept(0, 6);
  EXPECT_EQ(ReadReply(zeroId.data(), zeroId.size(), &client, &host, &refusal), Reply::None);
  const Bytes left = Control(kLeft, 9);
  EXPECT_TRUE(ReadLeft(left.data(), left.size(), &id));
  EXPECT_EQ(id, 9u);
  // A refusal is as long as a leave message, 8 bytes, so only its kind byte tells them apart.
  EXPECT_FALSE(ReadLeft(refuse.data(), refuse.size(), &id));

  // A reply is read whole or not at all: one byte short or long is refused.
  for (const Bytes& message : {accept, refuse, left}) {
    for (const Bytes& b : {Bytes(message.begin(), message.end() - 1), [&] {
                             Bytes longer = message;
                             longer.push_back(0);
                             return longer;
                           }()}) {
      EXPECT_EQ(ReadReply(b.data(), b.size(), &client, &host, &refusal), Reply::None) << int(b[0]) << " " << b.size();
      EXPECT_FALSE(ReadLeft(b.data(), b.size(), &id)) << int(b[0]) << " " << b.size();
    }
  }
  // A client's packet from the host: a non-zero origin and 4 bytes at least.
  uint32_t origin = 0;
  const Bytes stamped{7, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_TRUE(ReadStamped(stamped.data(), stamped.size(), &origin));
  EXPECT_EQ(origin, 7u);
  // Seven bytes leave three after the 4-byte origin, one too few.
  EXPECT_FALSE(ReadStamped(stamped.data(), 7, &origin));
  const Bytes noOrigin{0, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_FALSE(ReadStamped(noOrigin.data(), noOrigin.size(), &origin));
}

TEST(NetWire, TheReaderGivesZerosPastTheEndAndSaysSo) {
  const uint8_t bytes[] = {1, 2, 3};
  platform::WireReader in(bytes, sizeof bytes);
  EXPECT_EQ(in.U16(), 0x0201u);
  EXPECT_TRUE(in.Ok());
  // A read that does not fit consumes nothing, so the offset stays at 2.
  EXPECT_EQ(in.U16(), 0u);  // one byte left: nothing is read of it
  EXPECT_FALSE(in.Ok());
  EXPECT_EQ(in.Offset(), 2u);
  EXPECT_FALSE(in.Whole());
}

TEST(NetWire, DiscoveryMessages) {
  const auto app = Guid(0x10), instance = Guid(0x40);
  const Bytes probe = Probe(app);
  ASSERT_EQ(probe.size(), 104u);
  EXPECT_EQ(Bytes(probe.begin(), probe.begin() + 5), (Bytes{1, 0, 1, 0, 0x10}));
  // Header and game id take the first 20 bytes; the other 84 are zeros that bring a probe to 104,
  // the length of an answer.
  EXPECT_EQ(Bytes(probe.begin() + 20, probe.end()), Bytes(84, 0));
  EXPECT_TRUE(IsProbe(probe.data(), probe.size(), app));
  EXPECT_FALSE(IsProbe(probe.data(), probe.size(), instance));
  EXPECT_FALSE(IsProbe(probe.data(), 103, app));

  const Bytes answer = Answer(app, {3, instance, 0x960B, 16, "Zed"});
  ASSERT_EQ(answer.size(), 104u);
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), (Bytes{1, 0, 2, 3}));
  // After the two ids come the port, low byte first, then the byte for 16, the name's length and
  // the name from byte 40.
  EXPECT_EQ(Bytes(answer.begin() + 36, answer.begin() + 43), (Bytes{0x0B, 0x96, 16, 3, 'Z', 'e', 'd'}));
  AnswerFields a{};
  ASSERT_TRUE(ReadAnswer(answer.data(), answer.size(), app, &a));
  EXPECT_EQ(a.name, "Zed");
  EXPECT_EQ(a.port, 0x960B);
  EXPECT_TRUE(a.instance == instance);
  Bytes nul = answer, tooLong = answer, noPort = answer, tooMany = answer;
  // Byte 41 is the second letter of the name, inside its stated length of 3.
  nul[41] = 0;
  // From byte 40 there are exactly 64 bytes left, so this length would still fit the message, yet
  // it is refused.
  tooLong[39] = 64;
  noPort[36] = noPort[37] = 0;
  tooMany[38] = 17;
  // The probe has the length of an answer, but its third byte is 1 where an answer has 2.
  for (const Bytes& bad : {nul, tooLong, noPort, tooMany, probe})
    EXPECT_FALSE(ReadAnswer(bad.data(), bad.size(), app, &a));
}

}  // namespace
