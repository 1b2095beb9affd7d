// A game process hosting over ENet (headless, ZOLTARIC_NET=enet, probes to
// 127.0.0.1 only, ports nobody holds), and a hostile player: the test's own
// peer joins the session and sends what no honest machine would (other
// slots' bytes, forged header ids and slots, messages naming the host's
// objects, reports in others' names, the host's own messages, lying lengths,
// random bytes), then floods the host for 10 s as fast as its transport
// takes packets. The host must play on: it exits 0 at its frame count, its
// vehicle's updates keep coming, its score table moves only by the peer's
// honest reports, and its resident memory stays within 16 MB of where it
// was before the flood.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "support/EnetTestPeer.h"
#include "tests/game/WholeGameWalk.h"

namespace {

using namespace wholegame;
using testsupport::EnetTestPeer;
using testsupport::PeerHeader;
using testsupport::PeerMessage;
using testsupport::PeerObjectUpdate;
using testsupport::PeerPacket;
using testsupport::PeerScore;
using testsupport::ReadScoreTable;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kUpdate = 1, kPlayerInfo = 30, kKillReport = 26, kHitReport = 27, kScoreTable = 28;

const std::string kSettings640 =
    "zoltaric registry 1\n[\"Software\\\\Brennic\\\\Zoltaric\"]\n\"Resolution\"=dword:00000001\n";

std::vector<uint8_t> U32s(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  }
  return out;
}
std::vector<uint8_t> Report(uint16_t first, uint8_t a, uint8_t b) {
  return {uint8_t(first), uint8_t(first >> 8), a, b};
}
std::vector<uint8_t> KillReport(uint16_t sequence, uint16_t killer) {
  return {uint8_t(sequence), uint8_t(sequence >> 8), uint8_t(killer), uint8_t(killer >> 8)};
}

// The running game's process: the one whose folder and program these are.
pid_t FindGame(const fs::path& folder) {
  std::error_code e;
  const fs::path program = fs::canonical(ZOLTARIC_EXECUTABLE, e);
  for (const auto& entry : fs::directory_iterator("/proc", e)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code ignored;
    if (fs::read_symlink(entry.path() / "cwd", ignored) == folder &&
        fs::read_symlink(entry.path() / "exe", ignored) == program)
      return pid_t(std::stol(name));
  }
  return 0;
}

// VmRSS of a process in kB; -1 when it is gone.
long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The host's run on a thread of its own, joined however the test ends.
struct HostThread {
  std::thread thread;
  GameRun run;
  ~HostThread() {
    if (thread.joinable()) thread.join();
  }
};

TEST(WholeGameEnetHostileTest, AHostPlaysOnThroughAHostilePeerAndAFlood) {
  // The host's walk, as the two-process run's: the host row, Arena 7,
  // "Winning Score" 1000, Start; on level 26 the first class and team 0.
  // Then it stands at its start until its frame count.
  Walk host = ToTheSessionList();
  HostArena7AsTeam0(host);
  host.State(1800, "host-end");

  testsupport::TempFolder temp;
  const uint16_t discovery = testsupport::FreeUdpPort(), session = testsupport::FreeUdpPort();
  ASSERT_NE(discovery, 0);
  const fs::path home = temp.Path() / "host";
  fs::create_directories(home / "config/zoltaric");
  std::ofstream(home / "config/zoltaric/current-user.reg") << kSettings640;
  std::ofstream(temp.Path() / "host.txt") << host.Text();
  // About 36 s of level 26 at the least (each pass takes at least 20 ms).
  const std::vector<std::string> variables = {
      "ZOLTARIC_PLATFORM=headless", "ZOLTARIC_DATA=" ZOLTARIC_SAMPLE_DATA, "ZOLTARIC_NO_3D=1",
      // The sanitizer keeps up to 256 MB of freed memory out of use to catch
      // late uses; a few MB catch them as well here, and leave the resident
      // size the game's own.
      "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=4", "ZOLTARIC_NET=enet",
      "ZOLTARIC_NET_PORT=" + std::to_string(discovery) + "," + std::to_string(session), "ZOLTARIC_NET_PROBE=127.0.0.1",
      "ZOLTARIC_FRAMES=3300", "ZOLTARIC_INPUT=" + (temp.Path() / "host.txt").string()};
  const auto start = Clock::now();
  HostThread game;
  game.thread = std::thread([&] { game.run = RunGame(ZOLTARIC_EXECUTABLE, home, home, variables); });

  EnetTestPeer peer(discovery);
  ASSERT_TRUE(peer.Join(120000)) << peer.Error();
  const uint32_t hostId = peer.HostId();
  const uint8_t own = peer.Slot();
  ASSERT_NE(hostId, 0u);
  const auto fromHost = [&](const PeerPacket& p) { return p.from == hostId; };

  // The host in level 26, its vehicle's updates coming.
  const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  ASSERT_TRUE(peer.WaitForPacket([&](const PeerPacket& p) { return fromHost(p) && p.header.level == 26; }, 90000));
  const int16_t level = 26;
  std::printf("the host in level 26 at %.1f s\n", seconds());
  // A type-1 record of the host's vehicle (its one object of a template,
  // side 2) in a packet.
  const auto vehicleIn = [&](const PeerPacket& p) -> std::optional<PeerObjectUpdate> {
    if (!fromHost(p) || p.header.level != level) return std::nullopt;
    for (const PeerMessage& m : p.messages) {
      PeerObjectUpdate u;
      if (m.type == kUpdate && testsupport::ReadObjectUpdate(m.payload, u) && u.type >= 0x4000 && u.hasSide &&
          u.side == 2 && u.hasPosition)
        return u;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(peer.WaitForPacket([&](const PeerPacket& p) { return vehicleIn(p).has_value(); }, 30000));
  std::set<uint32_t> hostHandles;
  PeerObjectUpdate vehicle;
  for (const PeerPacket& p : peer.Packets()) {
    if (const auto v = vehicleIn(p)) vehicle = *v;
    for (const PeerMessage& m : p.messages) {
      PeerObjectUpdate u;
      if (fromHost(p) && m.type == kUpdate && testsupport::ReadObjectUpdate(m.payload, u)) hostHandles.insert(u.handle);
    }
  }
  const uint32_t V = vehicle.handle;
  ASSERT_EQ(V >> 27, 1u) << std::hex << V;  // the host's own slot
  std::printf("joined in slot %d; the host's vehicle %08x and %zu objects at %.1f s\n", own, V, hostHandles.size(),
              seconds());

  // The host's last score table, and a wait for one that shows what is
  // wanted.
  const auto latestScores = [&] {
    std::map<int, PeerScore> scores;
    for (const PeerPacket& p : peer.Packets()) {
      for (const PeerMessage& m : p.messages) {
        if (fromHost(p) && m.type == kScoreTable) scores = ReadScoreTable(m.payload);
      }
    }
    return scores;
  };
  const auto scoreOf = [&](int slot) {
    const auto scores = latestScores();
    return scores.count(slot) ? scores.at(slot) : PeerScore{-1, -1, -1};
  };
  const auto tableShows = [&](const std::map<int, PeerScore>& wanted, int ms) {
    return peer.WaitForPacket(
        [&](const PeerPacket& p) {
          for (const PeerMessage& m : p.messages) {
            if (fromHost(p) && m.type == kScoreTable && ReadScoreTable(m.payload) == wanted) return true;
          }
          return false;
        },
        ms);
  };
  const auto send = [&](const std::vector<PeerMessage>& messages) { EXPECT_TRUE(peer.Send(level, messages, 1)); };

  // A death by the host, reported as a client does: again until the
  // host's table counts it (the host counts a sequence once).
  const auto reportDeath = [&](uint16_t sequence, const std::map<int, PeerScore>& counted) {
    for (int i = 0; i < 40; ++i) {
      send({{kKillReport, KillReport(sequence, 1)}});
      if (tableShows(counted, 250)) return true;
    }
    return false;
  };

  // The peer's name, until the host's table lists it.
  std::vector<uint8_t> info(32, 0);
  std::copy_n("EVL", 3, info.begin());
  std::copy_n("Hostile", 7, info.begin() + 6);
  bool listed = false;
  for (int i = 0; i < 20 && !listed; ++i) {
    send({{kPlayerInfo, info}});
    listed = tableShows({{1, {}}, {own, {}}}, 500);
  }
  ASSERT_TRUE(listed) << latestScores().size();

  // The peer's honest reports: a hit of 10 by the host (level scores: 10),
  // then its death by the host (the host ahead: 200). A hit is sent once.
  send({{kHitReport, Report(10, own, 1)}});
  ASSERT_TRUE(tableShows({{1, {0, 0, 10}}, {own, {}}}, 5000));
  const std::map<int, PeerScore> honest = {{1, {1, 0, 210}}, {own, {0, 1, 0}}};
  ASSERT_TRUE(reportDeath(1, honest));
  uint32_t hostOptions = 0;
  for (const PeerPacket& p : peer.Packets()) {
    if (fromHost(p)) hostOptions = p.header.options;
  }

  // The hostile packets. A hit report in the peer's own name that would
  // move 50 points to the host rides in each packet that a check must
  // refuse whole: if any got through, the table shows it.
  std::vector<std::vector<uint8_t>> hostile;
  const PeerMessage canary{kHitReport, Report(50, own, 1)};
  const auto packet = [&](uint8_t slot, const PeerHeader& h, std::vector<PeerMessage> messages) {
    hostile.push_back(testsupport::GamePacket(slot, h, messages));
  };
  // Other slots' bytes: the transport's slot byte of another player, of
  // none, of no slot there is.
  for (uint8_t slot : {0, 1, 3, 16, 17, 255}) packet(slot, peer.OwnHeader(level, 1), {canary});
  // Forged headers: the host's id and slot, other ids and slots, another
  // level; each on the peer's true slot byte and on the one it claims.
  const std::function<void(PeerHeader&)> forgeries[] = {
      [&](PeerHeader& h) { h.playerId = hostId, h.senderSlot = 1, h.hostSlot = 1; },
      [&](PeerHeader& h) { h.playerId = hostId; },
      [&](PeerHeader& h) { h.playerId = 0; },
      [&](PeerHeader& h) { h.playerId = peer.Id() + 1; },
      [&](PeerHeader& h) { h.senderSlot = 1; },
      [&](PeerHeader& h) { h.senderSlot = 3; },
      [&](PeerHeader& h) { h.senderSlot = 0; },
      [&](PeerHeader& h) { h.senderSlot = 17; },
      [&](PeerHeader& h) { h.level = 25; },
  };
  for (const auto& forge : forgeries) {
    PeerHeader h = peer.OwnHeader(level, 1);
    forge(h);
    packet(own, h, {canary});
    packet(h.senderSlot, h, {canary});
  }
  // The peer's own header claiming to host: the host's settings stay.
  PeerHeader claimsHost = peer.OwnHeader(level, 1);
  claimsHost.hostSlot = own;
  claimsHost.options = 0x7FFFFFE1;
  packet(own, claimsHost, {});
  // Messages 2-20, 24 and 25 naming the host's objects, in the peer's
  // own name; each refused, the host's vehicle lives on.
  std::vector<PeerMessage> naming;
  for (uint32_t h : hostHandles) {
    for (uint32_t type : {2, 3, 4, 5, 6, 7, 20, 25}) naming.push_back({type, U32s({h})});
    for (uint32_t type : {8, 9, 10, 11, 13, 14, 15, 16, 17}) {
      naming.push_back({type, U32s({h, V})});
      naming.push_back({type, U32s({V, h})});
    }
    naming.push_back({12, U32s({h, V, 2})});
    naming.push_back({12, U32s({h, V, 3})});
    naming.push_back({18, U32s({0xFFFF, V, h})});
    std::vector<uint8_t> blast = U32s({h});
    for (int16_t c : {vehicle.x, vehicle.y, vehicle.z}) blast.insert(blast.end(), {uint8_t(c), uint8_t(c >> 8)});
    blast.insert(blast.end(), 10, 0xFF);
    naming.push_back({19, blast});
    std::vector<uint8_t> effect(16, 0);
    const std::vector<uint8_t> owner = U32s({h});
    effect.insert(effect.end(), owner.begin(), owner.end());
    naming.push_back({24, effect});
  }
  for (size_t i = 0; i < naming.size(); i += 20) {
    packet(own, peer.OwnHeader(level, 1),
           std::vector<PeerMessage>(naming.begin() + long(i), naming.begin() + long(std::min(i + 20, naming.size()))));
  }
  // Reports in others' names, the honest death again, the host's own
  // messages: 26-28, 36, 38-42, 22.
  std::vector<uint8_t> table(16, 0);
  table[12] = uint8_t(1 << (own - 1));
  table.insert(table.end(), {0, 0, 0, 0, 0x0F, 0x27});
  packet(own, peer.OwnHeader(level, 1),
         {{kKillReport, KillReport(1, 1)},
          {kHitReport, Report(100, 1, own)},
          {kHitReport, Report(100, 3, own)},
          {kScoreTable, table},
          {36, std::vector<uint8_t>(16, 0xFF)},
          {38, {2, 1, 1}},
          {39, {0, 1}},
          {40, {0, 1}},
          {41, {1, 0, 0, 1}},
          {42, std::vector<uint8_t>(40, 0xFF)},
          {22, U32s({0, 0x40404040})}});
  // Lying lengths: the packet's length past its bytes, below its own
  // transport bytes, cutting the header; a message running past the packet;
  // a type past the table; a short-form message.
  {
    std::vector<uint8_t> p = testsupport::GamePacket(own, peer.OwnHeader(level, 1), {canary});
    p[0] = uint8_t(p.size() + 10);
    hostile.push_back(p);
    p[0] = 2;
    hostile.push_back(p);
    p[0] = 12;
    hostile.push_back(p);
    hostile.push_back({uint8_t(p.size()), 0, 1});
    std::vector<uint8_t> past = testsupport::GamePacket(own, peer.OwnHeader(level, 1), {});
    past.insert(past.end(), {0x9B, 0xFF, 0x00, 10, 0, own, 1});
    past[0] = uint8_t(past.size());
    hostile.push_back(past);
    // A type past the table stops the packet.
    packet(own, peer.OwnHeader(level, 1), {{127, {1, 2, 3, 4}}, canary});
    packet(own, peer.OwnHeader(level, 1), {{45, {1, 2, 3, 4}}, canary});
    // Short payloads: each message refused or cut, the packet read on.
    packet(own, peer.OwnHeader(level, 1),
           {{kHitReport, {10, 0}},
            {kScoreTable, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
            {kKillReport, {9}}});
    packet(own, peer.OwnHeader(level, 1), {{31, {200, 'a', 'b'}}, {kUpdate, U32s({V, 0xFFFF0000})}});
  }
  // Random bytes: whole packets, and messages of random types (none whose
  // honest form moves a score or hurts) with random payloads, some naming
  // the host's objects, under the peer's own header.
  std::mt19937 random(57);
  const std::vector<uint32_t> handles(hostHandles.begin(), hostHandles.end());
  const auto randomPacket = [&] {
    std::vector<uint8_t> p(1 + random() % 1024);
    for (uint8_t& b : p) b = uint8_t(random());
    if (random() % 2) return p;
    std::vector<PeerMessage> messages;
    for (int n = 1 + int(random() % 12); n > 0; --n) {
      uint32_t type;
      do {
        type = random() % 45;
      } while (type == 1 || type == 18 || type == 19 || type == 24 || type == 26 || type == 27);
      std::vector<uint8_t> payload(random() % 48);
      for (uint8_t& b : payload) b = uint8_t(random());
      for (size_t at = 0; at + 4 <= payload.size() && at < 12; at += 4) {
        if (random() % 2) {
          const std::vector<uint8_t> h = U32s({handles[random() % handles.size()]});
          std::copy(h.begin(), h.end(), payload.begin() + long(at));
        }
      }
      messages.push_back({type, payload});
    }
    return testsupport::GamePacket(own, peer.OwnHeader(level, 1), messages);
  };
  for (int i = 0; i < 400; ++i) hostile.push_back(randomPacket());

  const pid_t pid = FindGame(home);
  ASSERT_NE(pid, 0);
  for (const auto& p : hostile) {
    EXPECT_TRUE(peer.SendRaw(p));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Once, an update of the host's own vehicle from the peer, far away: the
  // owner keeps its vehicle where it is (the host logs such an update).
  std::vector<uint8_t> moved = U32s({V});
  moved.insert(moved.end(), {uint8_t(vehicle.type), uint8_t(vehicle.type >> 8), 0x80, 0, 0x30, 0x75, 0, 0, 0x30, 0x75});
  send({{kUpdate, moved}});
  std::printf("%zu hostile packets sent at %.1f s\n", hostile.size() + 1, seconds());
  // Two of the host's tables later, nothing has moved.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(tableShows(honest, 3000)) << scoreOf(1).score;

  // The flood: for 10 s, hostile and random packets as fast as the peer's
  // transport queue takes them.
  const long before = ResidentKb(pid);
  ASSERT_GT(before, 0);
  long most = before;
  size_t sent = 0, refused = 0;
  const auto floodEnd = Clock::now() + std::chrono::seconds(10);
  auto nextLook = Clock::now();
  for (size_t i = 0; Clock::now() < floodEnd; ++i) {
    const std::vector<uint8_t> p = i % 4 ? hostile[i % hostile.size()] : randomPacket();
    if (peer.SendRaw(p)) {
      ++sent;
    } else {
      ++refused;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (Clock::now() >= nextLook) {
      most = std::max(most, ResidentKb(pid));
      nextLook += std::chrono::milliseconds(100);
    }
  }
  std::printf("flood: %zu packets sent (%zu refused by the full queue) by %.1f s\n", sent, refused, seconds());
  const auto floodOver = Clock::now();

  // The host's vehicle goes on: new updates of the same vehicle, alive.
  uint32_t lastSequence = 0;
  for (const PeerPacket& p : peer.Packets()) {
    if (const auto v = vehicleIn(p); v && p.at < floodOver && v->handle == V) lastSequence = v->sequence;
  }
  int updates = 0;
  peer.WaitForPacket(
      [&](const PeerPacket& p) {
        const auto v = vehicleIn(p);
        if (v && v->handle == V && v->sequence > lastSequence && v->lifeState == vehicle.lifeState) ++updates;
        return updates >= 5;
      },
      10000);
  EXPECT_GE(updates, 5);
  PeerObjectUpdate standing;
  for (const PeerPacket& p : peer.Packets()) {
    if (const auto v = vehicleIn(p); v && v->handle == V) standing = *v;
  }
  EXPECT_LT(std::abs(standing.x - vehicle.x) + std::abs(standing.z - vehicle.z), 300)
      << standing.x << " " << standing.z;
  // Every other object of the host is there still, its updates coming.
  std::set<uint32_t> unseen = hostHandles;
  peer.WaitForPacket(
      [&](const PeerPacket& p) {
        for (const PeerMessage& m : p.messages) {
          PeerObjectUpdate u;
          if (fromHost(p) && m.type == kUpdate && testsupport::ReadObjectUpdate(m.payload, u)) unseen.erase(u.handle);
        }
        return unseen.empty();
      },
      10000);
  EXPECT_TRUE(unseen.empty()) << std::hex << *unseen.begin();
  // Nothing of the flood moved the table; the host's settings are its own.
  EXPECT_TRUE(tableShows(honest, 5000)) << scoreOf(1).score << " " << scoreOf(own).deaths;
  uint32_t optionsAfter = 0;
  for (const PeerPacket& p : peer.Packets()) {
    if (fromHost(p)) optionsAfter = p.header.options;
  }
  EXPECT_EQ(optionsAfter, hostOptions);
  for (int i = 0; i < 20; ++i) {
    most = std::max(most, ResidentKb(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::printf("resident: %ld kB before the flood, at most %ld kB after\n", before, most);
  EXPECT_LE(most - before, 16 * 1024);

  // The peer's next honest death still counts.
  EXPECT_TRUE(reportDeath(2, {{1, {2, 0, 410}}, {own, {0, 2, 0}}}));
  std::printf("checks done at %.1f s\n", seconds());

  game.thread.join();
  EXPECT_EQ(game.run.exitCode, 0) << game.run.output;
  const auto end = ReadStateFile(home / "data/zoltaric", "host-end");
  EXPECT_EQ(end.count("session") ? end.at("session") : "", "1 1 1");
  EXPECT_EQ(end.count("score") ? end.at("score") : "", "2 0 410");
  EXPECT_EQ(StateNumber(end, "life"), vehicle.lifeState);
}

}  // namespace
