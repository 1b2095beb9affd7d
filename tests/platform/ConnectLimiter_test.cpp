// The host's limit on connects by where they come from, on a clock driven
// by hand: a socket's and an address's bursts and rates, the places they
// hold unjoined, and sources that never make another forgotten.
#include <gtest/gtest.h>

#include "enet/EnetSession.h"

namespace {

using namespace platform::enetsession;

constexpr uint32_t kFlood = 0x0200007F, kHonest = 0x0100007F;  // 127.0.0.2, 127.0.0.1

// How many of n connects, one every `stepMs` from t, the limiter admits
// (nothing joins, no place is held).
int Admitted(ConnectLimiter& limiter, uint32_t address, uint16_t port, uint64_t& t, int n, uint64_t stepMs) {
  int admitted = 0;
  for (int i = 0; i < n; ++i, t += stepMs) admitted += limiter.Admit(address, port, t, 0, 0);
  return admitted;
}

TEST(ConnectLimiterTest, OneSocketHasItsBurstThenItsRate) {
  ConnectLimiter limiter;
  uint64_t t = 1000;
  // 256 a second from one socket for two seconds: the burst, then one a
  // second.
  EXPECT_EQ(Admitted(limiter, kFlood, 5000, t, 512, 4), int(kSocketConnectBurst + 2 * kSocketConnectsPerSecond));
  // Another socket of the same address, and another address, have theirs.
  EXPECT_TRUE(limiter.Admit(kFlood, 5001, t, 0, 0));
  EXPECT_TRUE(limiter.Admit(kHonest, 5000, t, 0, 0));
  // A quiet second gives one back.
  t += 1000;
  EXPECT_EQ(Admitted(limiter, kFlood, 5000, t, 4, 1), 1);
}

TEST(ConnectLimiterTest, FreshSocketsOfOneAddressHaveTheAddresssBurstThenItsRate) {
  ConnectLimiter limiter;
  uint64_t t = 1000;
  int admitted = 0;
  // 256 a second, each from a socket of its own, for two seconds.
  for (uint16_t port = 1; port <= 512; ++port, t += 4) admitted += limiter.Admit(kFlood, port, t, 0, 0);
  EXPECT_EQ(admitted, int(kAddressConnectBurst + 2 * kAddressConnectsPerSecond));
  EXPECT_TRUE(limiter.Admit(kHonest, 40000, t, 0, 0));
}

TEST(ConnectLimiterTest, PlacesHeldUnjoinedStopTheirSource) {
  const struct {
    uint32_t socketUnjoined, addressUnjoined;
    bool admitted;
  } cases[] = {
      {0, 0, true},
      {kSocketUnjoined - 1, 0, true},
      {kSocketUnjoined, 0, false},
      {0, kAddressUnjoined - 1, true},
      {0, kAddressUnjoined, false},
  };
  for (const auto& c : cases) {
    ConnectLimiter limiter;
    EXPECT_EQ(limiter.Admit(kFlood, 1, 1000, c.socketUnjoined, c.addressUnjoined), c.admitted)
        << c.socketUnjoined << " " << c.addressUnjoined;
  }
  // A refusal takes nothing: the burst is all there afterwards.
  ConnectLimiter limiter;
  EXPECT_FALSE(limiter.Admit(kFlood, 1, 1000, kSocketUnjoined, 0));
  uint64_t t = 1000;
  EXPECT_EQ(Admitted(limiter, kFlood, 1, t, 8, 0), int(kSocketConnectBurst));
}

TEST(ConnectLimiterTest, ManySocketsDoNotMakeAnAddressForgotten) {
  ConnectLimiter limiter;
  uint64_t t = 1000;
  // The address's burst spent, then connects from far more sockets than
  // the limiter remembers, within one millisecond each: none gets in.
  for (uint16_t port = 1; port <= kAddressConnectBurst; ++port) ASSERT_TRUE(limiter.Admit(kFlood, port, t, 0, 0));
  int admitted = 0;
  for (uint32_t port = 100; port < 100 + 4 * kConnectSockets; ++port)
    admitted += limiter.Admit(kFlood, uint16_t(port), t, 0, 0);
  EXPECT_EQ(admitted, 0);
  // A clock that steps back gives nothing.
  EXPECT_FALSE(limiter.Admit(kFlood, 7, t - 500, 0, 0));
}

TEST(ConnectLimiterTest, AFullTableOfAddressesForgetsTheQuietNotTheFlood) {
  ConnectLimiter limiter;
  uint64_t t = 1000;
  // The flood's address spends its burst, then keeps trying from fresh
  // sockets while as many other addresses as the table holds connect once
  // each, 64 a second, among them: every other one gets in, and the flood
  // only its address's rate over that time, since its tries keep it
  // remembered however many others come.
  for (uint16_t port = 1; port <= kAddressConnectBurst; ++port) ASSERT_TRUE(limiter.Admit(kFlood, port, t, 0, 0));
  constexpr uint64_t kStepMs = 1000 / 64;
  int others = 0, flood = 0;
  for (uint32_t i = 0; i < kConnectAddresses; ++i) {
    t += kStepMs;
    others += limiter.Admit(0x0A000000 + i, 1000, t, 0, 0);
    flood += limiter.Admit(kFlood, uint16_t(100 + i), t, 0, 0);
  }
  EXPECT_EQ(others, int(kConnectAddresses));
  EXPECT_EQ(flood, int(kConnectAddresses * kStepMs * kAddressConnectsPerSecond / 1000));
  // One address more than the table holds: one heard of long ago makes
  // room for it, and the flood is still spent.
  EXPECT_TRUE(limiter.Admit(0x0B000000, 1000, t, 0, 0));
  EXPECT_FALSE(limiter.Admit(kFlood, 7000, t, 0, 0));
}

}  // namespace
