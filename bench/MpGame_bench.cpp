// The session's per-frame step on the loopback hub through the game's own
// channel: this machine among 16 players (15 peers, 20 ghosts of each), with
// 64 moving objects of its own, as the host and as a client. A frame's step
// mostly flushes; the periodic part (past 100 ms) sends the host's tables,
// the own objects' updates and a resend round, and is measured apart. Bytes
// and packets (begun) are counted as the channel's hooks write them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/NetMessages.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/Objtable.h"
#include "kit/Windows/Net/NetMachine.h"
#include "platform/NetHub.h"
#include "support/NetEnum.h"

namespace {

uint64_t Packets = 0;
uint64_t Bytes = 0;

// The game channel as the session has it, its header hooks and every
// type's encoder and decoder, each encoder counted on its way: a message
// the transport takes (1..512 bytes) costs its 3 bytes of type and length
// besides; a packet begun, its 4 bytes and the session header.
uint32_t CountedHeader(uint8_t* buffer) {
  const uint32_t header = GameNetChannel.encodeHeader(buffer);
  ++Packets;
  Bytes += 4 + header;
  return header;
}
template <size_t Type>
int32_t CountedEncode(uint8_t* buffer, int32_t room, uintptr_t argument) {
  const int32_t length = NetMessageTable[Type].encode(buffer, room, argument);
  if (length > 0 && length <= 512) Bytes += 3 + uint32_t(length);
  return length;
}

struct CountedChannel {
  NetMessageEntry table[kNetMessageTypes];
  NetChannel channel = GameNetChannel;
  CountedChannel() { Fill(std::make_index_sequence<kNetMessageTypes>{}); }
  template <size_t... Type>
  void Fill(std::index_sequence<Type...>) {
    ((table[Type] = NetMessageTable[Type], table[Type].encode = table[Type].encode ? CountedEncode<Type> : nullptr),
     ...);
    channel.encodeHeader = CountedHeader;
    channel.types = table;
  }
};

using testsupport::TakeFirst;

// The process's machine is opened by the transport's module; the peers'
// by this.
void Connect(NetMachine& m) {
  NetMachineScope scope(m);
  if (&m != &NetMachine::Process()) Status_Release(Net_OpenMachine());
  void* c = nullptr;
  Status_Release(Net_EnumConnections(TakeFirst, &c));
  Status_Release(Net_InitializeConnection(c));
  Net_FreeEnumBlock(c);
}

void Join(NetMachine& m, const NetChannel* channel) {
  Connect(m);
  NetMachineScope scope(m);
  void* s = nullptr;
  Status_Release(Net_EnumSessions(TakeFirst, &s));
  Status_Release(Net_JoinSession(channel, s));
  Net_FreeEnumBlock(s);
}

struct Session {
  CountedChannel channel;
  std::vector<std::unique_ptr<NetMachine>> peers;
  std::vector<std::unique_ptr<DynamicObject>> objects;

  explicit Session(bool host) {
    setenv("ZOLTARIC_NET", "hub", 1);
    platform::hub::Reset();
    Status_Release(MultiplayerModule_Open());
    NetMachine& self = NetMachine::Process();
    if (host) {
      Connect(self);
      Status_Release(Net_HostSession(&channel.channel));
    }
    for (int i = 0; i < 15; ++i) {
      peers.push_back(std::make_unique<NetMachine>());
      if (!host && i == 0) {
        Connect(*peers[0]);
        NetMachineScope scope(*peers[0]);
        Status_Release(Net_HostSession(&channel.channel));
      } else {
        Join(*peers.back(), &channel.channel);
      }
    }
    if (!host) Join(self, &channel.channel);
    // The slot the keep-alive would give: the step needs one, not the wait.
    const uint8_t own = host ? 1 : 2;
    NetOwnSlot = own;
    MpState_Reset();
    for (uint32_t s = 1; s <= 16; ++s) {
      NetOwnSlot = uint8_t(s);
      for (int i = 0; i < (s == own ? 64 : 20); ++i) {
        auto* o = new TimedDynamicObject;
        if (s != own) o->flags |= kFlagGhost;
        // Moving objects: angles, velocity and position in every record.
        o->velocity = {int16_t(10 + i), 0, 5};
        o->dirtyMask = 0x10 | 0x40 | 0x80;
        objects.emplace_back(o);
      }
      MpPlayerPresent[s] = 1;
    }
    NetOwnSlot = own;
  }
  ~Session() {
    objects.clear();
    for (auto& p : peers) {
      NetMachineScope scope(*p);
      Net_CloseMachine();
    }
    Net_CloseSession();
    MultiplayerModule_Close();
    platform::hub::Reset();
  }
};

void Run(benchmark::State& state, uint32_t dt) {
  Session session(state.range(0) != 0);
  Packets = Bytes = 0;
  for (auto _ : state) MpGame_Tick(dt);
  state.counters["bytes/s"] = benchmark::Counter(double(Bytes), benchmark::Counter::kIsRate);
  state.counters["packets/s"] = benchmark::Counter(double(Packets), benchmark::Counter::kIsRate);
  state.counters["bytes/tick"] = double(Bytes) / double(state.iterations());
}

// A frame of 20 ms: the periodic part every sixth call.
void BM_MpGameTickFrame(benchmark::State& state) { Run(state, 20000); }
BENCHMARK(BM_MpGameTickFrame)->ArgName("host")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Every call past 100 ms: the periodic part alone.
void BM_MpGameTickPeriodic(benchmark::State& state) { Run(state, 120000); }
BENCHMARK(BM_MpGameTickPeriodic)->ArgName("host")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
