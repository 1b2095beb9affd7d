// The game channel's hot paths: a packet of one message family taken apart
// by the transport and applied through the message table (updates onto 64
// ghosts, damage, effects, the score table, text lines), and messages of
// the busiest senders packed through Net_SendMessage.
#include <benchmark/benchmark.h>

#include <vector>

#include "HandWorld.h"
#include "game/landscape/Damage.h"
#include "game/multiplayer/NetMessages.h"
#include "game/objects/DynamicObject.h"
#include "kit/Windows/Net/NetMachine.h"

namespace {

SessionInfo Header;

uint32_t TakeHeader(const uint8_t*, uint32_t available, uint32_t, uint8_t, void** context, uint32_t* accept) {
  *context = &Header;
  *accept = 1;
  return available < kSessionInfoBytes ? available : kSessionInfoBytes;
}

// A world with 64 ghosts of slot 2 and one object of this machine (slot 1),
// the game channel installed on the process's machine.
struct Session : benchsupport::HandWorld {
  Session() {
    Objtable_Init(17, 256);
    NetMachine& m = NetMachine::Process();
    Net_SetupChannels(&GameNetChannel, &KitNetChannel, 512);
    Status_Release(NetRing_Setup(m.sendRings[kGameNetChannelIndex], 4, 512));
    m.sessionActive = 1;
    NetOwnSlot = 2;
    for (int i = 0; i < 64; ++i) {
      auto* o = new DynamicObject;
      o->position = {int16_t(100 * i), 0, 0};
      o->velocity = {10, 0, int16_t(i)};
      ghosts.push_back(o);
    }
    NetOwnSlot = 1;
    for (DynamicObject* o : ghosts) o->flags |= kFlagGhost;
    own = new DynamicObject;
    own->damageProfile = DefaultDamageProfile;
    Header = {};
    Header.senderSlot = 2;
    channel = GameNetChannel;
    channel.decodeHeader = TakeHeader;
  }
  ~Session() {
    NetMachine::Process().sessionActive = 0;
    NetOwnSlot = 1;
  }
  // A packet of the messages, each with its length, behind the header.
  static std::vector<uint8_t> Packet(uint32_t type, const std::vector<std::vector<uint8_t>>& payloads) {
    std::vector<uint8_t> p(4 + kSessionInfoBytes, 0);
    p[2] = 1;
    p[3] = 2;
    for (const auto& payload : payloads) {
      p.push_back(uint8_t(0x80 | type));
      p.push_back(uint8_t(payload.size()));
      p.push_back(uint8_t(payload.size() >> 8));
      p.insert(p.end(), payload.begin(), payload.end());
    }
    p[0] = uint8_t(p.size());
    p[1] = uint8_t(p.size() >> 8);
    return p;
  }
  void Unpack(benchmark::State& state, const std::vector<std::vector<uint8_t>>& payloads, uint32_t type) {
    // As many as one packet of 1024 bytes holds.
    std::vector<std::vector<std::vector<uint8_t>>> packets(1);
    uint32_t bytes = 4 + kSessionInfoBytes;
    for (const auto& p : payloads) {
      if (bytes + 3 + p.size() > 1024) {
        packets.emplace_back();
        bytes = 4 + kSessionInfoBytes;
      }
      packets.back().push_back(p);
      bytes += 3 + uint32_t(p.size());
    }
    std::vector<std::vector<uint8_t>> built;
    for (const auto& p : packets) built.push_back(Packet(type, p));
    for (auto _ : state)
      for (const auto& p : built) Net_UnpackPacket(channel, p.data(), uint32_t(p.size()), 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(payloads.size()));
  }

  std::vector<DynamicObject*> ghosts;
  DynamicObject* own = nullptr;
  NetChannel channel{};
};

std::vector<uint8_t> Le32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  return out;
}

void BM_UnpackUpdatesOnto64Ghosts(benchmark::State& state) {
  Session s;
  std::vector<std::vector<uint8_t>> records;
  for (DynamicObject* o : s.ghosts) {
    o->dirtyMask = 0x1 | 0x10 | 0x40 | 0x80;
    std::vector<uint8_t> r(64);
    r.resize(size_t(o->WriteUpdate(r.data(), 64)));
    records.push_back(r);
  }
  s.Unpack(state, records, kNetMsgObjectUpdate);
}
BENCHMARK(BM_UnpackUpdatesOnto64Ghosts);

void BM_UnpackDamage(benchmark::State& state) {
  Session s;
  const uint32_t attacker = s.ghosts[0]->handle;
  std::vector<std::vector<uint8_t>> hits(64, Le32({0x00010001, s.own->handle, attacker}));
  s.Unpack(state, hits, kNetMsgObjectDamage);
}
BENCHMARK(BM_UnpackDamage);

void BM_UnpackEffects(benchmark::State& state) {
  Session s;
  // Family 2: the kinds every machine makes its own, so the pool stays as
  // it is and the table's path is what is timed.
  std::vector<std::vector<uint8_t>> effects(64, Le32({0, 0, 0, 2u << 16}));
  s.Unpack(state, effects, kNetMsgEffectSpawn);
}
BENCHMARK(BM_UnpackEffects);

void BM_UnpackScoreTables(benchmark::State& state) {
  Session s;
  Header.hostSlot = Header.fromHost = 2;
  std::vector<std::vector<uint8_t>> tables(8, std::vector<uint8_t>(48, 0));
  s.Unpack(state, tables, 28);
  Header = {};
}
BENCHMARK(BM_UnpackScoreTables);

void BM_UnpackTextLines(benchmark::State& state) {
  Session s;
  std::vector<uint8_t> line = {12};
  for (char c : std::string("Player 2 won")) line.push_back(uint8_t(c));
  std::vector<std::vector<uint8_t>> lines(16, line);
  s.Unpack(state, lines, 31);
}
BENCHMARK(BM_UnpackTextLines);

// Into the packet under construction; nobody sends, so the ring is kept
// empty.
template <typename Make>
void Send(benchmark::State& state, uint32_t type, Make argument) {
  NetRing& ring = NetMachine::Process().sendRings[kGameNetChannelIndex];
  for (auto _ : state) {
    Net_SendMessage(kGameChannel, type, argument());
    ring.read.store(ring.write.load());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_SendUpdate(benchmark::State& state) {
  Session s;
  s.own->dirtyMask = 0x1 | 0x10 | 0x40 | 0x80;
  Send(state, kNetMsgObjectUpdate, [&] { return reinterpret_cast<uintptr_t>(s.own); });
}
BENCHMARK(BM_SendUpdate);

void BM_SendDamage(benchmark::State& state) {
  Session s;
  const DamageRecord damage{10, 1, 0};
  const NetDamageArgs args{&damage, s.ghosts[3]->handle, s.own->handle};
  Send(state, kNetMsgObjectDamage, [&] { return reinterpret_cast<uintptr_t>(&args); });
}
BENCHMARK(BM_SendDamage);

void BM_SendScoreTable(benchmark::State& state) {
  Session s;
  Send(state, 28, [] { return uintptr_t{0}; });
}
BENCHMARK(BM_SendScoreTable);

}  // namespace
