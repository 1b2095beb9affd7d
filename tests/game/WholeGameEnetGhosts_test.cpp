// Three players over ENet on 127.0.0.1: a host and an honest client (two
// game processes, headless, each scripted to stand at its start in Arena 7)
// and a hostile player, the test's own peer, which joins their session and
// sends records of 1,023 player vehicles of its own, all at the host's
// vehicle, round after round. Each machine makes one of them at most and
// refuses the rest; the host drops the peer that keeps at it. Neither
// honest machine stalls: a fourth player, a quiet observer, gets their
// packets as often through the attack and after it as before (within
// 100 ms more than the longest gap before it); their
// vehicles stay where they stood, their scores at nothing, and once the
// peer is gone no vehicle but theirs is listed on either.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/game/WholeGameEnetPair.h"

namespace {

using namespace wholegame;
using testsupport::PeerMessage;
using testsupport::PeerObjectUpdate;
using testsupport::PeerPacket;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kUpdate = 1;
constexpr uint16_t kVehicleType = 0x4000;  // template 0, the player's vehicle
constexpr int kGhosts = 1023;

// A vehicle record of the peer's slot at table slot `at`, with the player
// bit, placed at (x, y, z).
std::vector<uint8_t> GhostVehicle(uint8_t owner, uint32_t at, int16_t x, int16_t y, int16_t z) {
  const uint32_t h = uint32_t(owner) << 27 | 1u << 26 | at << 16 | 7;
  std::vector<uint8_t> r;
  for (int i = 0; i < 4; ++i) r.push_back(uint8_t(h >> (8 * i)));
  r.insert(r.end(), {uint8_t(kVehicleType), uint8_t(kVehicleType >> 8), 0x80, 0});
  for (int16_t c : {x, y, z}) r.insert(r.end(), {uint8_t(c), uint8_t(uint16_t(c) >> 8)});
  return r;
}

// The longest time between two packets of the sender within [from, to).
double LongestGapMs(const std::vector<PeerPacket>& packets, uint32_t sender, Clock::time_point from,
                    Clock::time_point to) {
  std::optional<Clock::time_point> last;
  double longest = 0;
  for (const PeerPacket& p : packets) {
    if (p.from != sender || p.at < from || p.at >= to) continue;
    if (last) longest = std::max(longest, std::chrono::duration<double, std::milli>(p.at - *last).count());
    last = p.at;
  }
  return longest;
}

TEST(WholeGameEnetGhostsTest, AHostileThirdPlayerMakesNoGhostVehicles) {
  // The host: Arena 7 as team 0, then it stands until its frame count.
  Walk host = ToTheSessionList();
  host.State(600, "host-on-its-way");
  HostArena7AsTeam0(host);
  host.State(2000, "host-end");
  // The client: the host's session, the first class, team 1; it stands.
  Walk client = ToTheSessionList();
  client.Press(900, "Down").Press(930, "Enter");
  client.WaitForLevel(940, 26);
  client.State(1, "client-in-level");
  client.Press(52, "Enter").Press(80, "Down").Press(90, "Enter");
  client.State(1500, "client-end");

  testsupport::TempFolder temp;
  const uint16_t discoveryPort = testsupport::FreeUdpPort();
  ASSERT_NE(discoveryPort, 0);
  testsupport::EnetTestPeer peer(discoveryPort), observer(discoveryPort);
  // Each machine runs on well past the other's end state: the frames go by
  // the real clock, and a machine slowed by the flood takes its end state
  // later than the frame counts alone say; a machine gone by then would be
  // missing from the other's list.
  EnetSide hostSide{"host", &host, "Ardent", 4100, "host-on-its-way"};
  EnetSide clientSide{"client", &client, "Brindle", 3500, "client-in-level"};

  bool joined = false, sawBoth = false;
  uint32_t hostId = 0, clientId = 0;
  PeerObjectUpdate hostVehicle, clientVehicle;
  Clock::time_point attackFrom, attackTo, watchFrom;
  size_t rounds = 0;
  bool dropped = false;
  const auto attack = [&] {
    joined = observer.Join(30000) && peer.Join(30000);
    if (!joined) return;
    hostId = peer.HostId();
    const uint8_t own = peer.Slot();
    // Both vehicles' updates, standing in level 26.
    const auto vehicleOf = [&](const PeerPacket& p, int slot) -> std::optional<PeerObjectUpdate> {
      if (p.header.level != 26 || p.header.senderSlot != slot) return std::nullopt;
      for (const PeerMessage& m : p.messages) {
        PeerObjectUpdate u;
        if (m.type == kUpdate && testsupport::ReadObjectUpdate(m.payload, u) && u.type == kVehicleType &&
            u.hasPosition && int(u.handle >> 27) == slot)
          return u;
      }
      return std::nullopt;
    };
    sawBoth = peer.WaitForPacket(
        [&](const PeerPacket& p) {
          if (const auto v = vehicleOf(p, 1)) hostVehicle = *v, hostId = p.from;
          if (const auto v = vehicleOf(p, 2)) clientVehicle = *v, clientId = p.from;
          return hostVehicle.handle && clientVehicle.handle && p.from != 0;
        },
        60000);
    if (!sawBoth) return;
    // Five seconds of the game as it is, then the attack for ten.
    watchFrom = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    attackFrom = Clock::now();
    const auto end = attackFrom + std::chrono::seconds(10);
    while (Clock::now() < end && !dropped) {
      for (int at = 1; at <= kGhosts;) {
        std::vector<PeerMessage> messages;
        for (; at <= kGhosts && messages.size() < 50; ++at)
          messages.push_back({kUpdate, GhostVehicle(own, uint32_t(at), hostVehicle.x, hostVehicle.y, hostVehicle.z)});
        while (!peer.Send(26, messages, 31) && Clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ++rounds;
      // Dropped: the host's packets stop coming.
      dropped = !peer.WaitForPacket([&](const PeerPacket& p) { return p.from == hostId; }, 1500);
    }
    // The rest of the ten seconds: what the honest machines do once the
    // peer is gone.
    std::this_thread::sleep_until(end);
    attackTo = Clock::now();
  };
  const bool ready = RunEnetPair(temp.Path(), hostSide, clientSide, discoveryPort, attack);
  ASSERT_TRUE(ready) << hostSide.run.output << clientSide.run.output;
  ASSERT_TRUE(joined) << observer.Error() << peer.Error();
  ASSERT_TRUE(sawBoth);
  for (const EnetSide* side : {&hostSide, &clientSide}) {
    SCOPED_TRACE(side->name);
    EXPECT_EQ(side->run.exitCode, 0) << side->run.output;
  }
  EXPECT_TRUE(dropped) << rounds << " rounds";

  // No stall: the honest machines' packets reach the observer as often
  // through the attack as before it.
  const std::vector<PeerPacket> packets = observer.Packets();
  for (uint32_t sender : {hostId, clientId}) {
    SCOPED_TRACE(sender == hostId ? "host" : "client");
    const double before = LongestGapMs(packets, sender, watchFrom, attackFrom);
    const double during = LongestGapMs(packets, sender, attackFrom, attackTo);
    std::printf("longest gap between packets: %.0f ms before the attack, %.0f ms during it (%zu rounds)\n", before,
                during, rounds);
    EXPECT_GT(before, 0);
    EXPECT_LT(during, before + 100);
  }

  // Each machine at its end: its own vehicle and the other's where they
  // stood, no score, and no vehicle of the peer's slot.
  const auto hostEnd = ReadStateFile(hostSide.Folder(temp.Path()), "host-end");
  const auto clientEnd = ReadStateFile(clientSide.Folder(temp.Path()), "client-end");
  for (const auto* state : {&hostEnd, &clientEnd}) {
    SCOPED_TRACE(state == &hostEnd ? "host" : "client");
    ASSERT_TRUE(state->count("vehicles"));
    const auto vehicles = StateVehicles(*state);
    EXPECT_EQ(vehicles.size(), 2u) << state->at("vehicles");
    ASSERT_TRUE(vehicles.count(1) && vehicles.count(2)) << state->at("vehicles");
    EXPECT_LT(std::abs(vehicles.at(1).x - hostVehicle.x) + std::abs(vehicles.at(1).z - hostVehicle.z), 300)
        << state->at("vehicles");
    EXPECT_LT(std::abs(vehicles.at(2).x - clientVehicle.x) + std::abs(vehicles.at(2).z - clientVehicle.z), 300)
        << state->at("vehicles");
    EXPECT_EQ(state->count("score") ? state->at("score") : "", "0 0 0");
  }
}

}  // namespace
