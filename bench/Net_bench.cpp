// The transport's hot paths: ring hand-over between two threads, packing
// sub-messages, and packets from a host to a client over the hub.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "kit/Windows/Net/NetMachine.h"
#include "platform/NetHub.h"

namespace {

// Makes a machine ready to send without hosting or joining: the channels, the send rings and the
// active flag are set by hand.
void Install(NetMachine& m) {
  NetMachineScope scope(m);
  Net_SetupChannels(&DefaultNetChannel, &KitNetChannel, 1024);
  for (NetRing& r : m.sendRings) Status_Release(NetRing_Setup(r, 4, 1024));
  m.sessionActive = 1;
}

// One packet per flush from this thread; another thread takes them.
void BM_RingPackets(benchmark::State& state) {
  NetMachine m;
  Install(m);
  NetMachineScope scope(m);
  std::atomic<bool> done{false};
  std::atomic<uint64_t> taken{0};
  NetRing& ring = m.sendRings[1];
  std::thread consumer([&] {
    // Relaxed order is enough for the flag, as no other data is published through it.
    while (!done.load(std::memory_order_relaxed)) {
      const uint32_t r = ring.read.load(std::memory_order_relaxed);
      // Equal indices mean an empty ring, so the thread spins. The acquire load makes the slot's
      // bytes visible once the sender has published the new write index with release order.
      if (r == ring.write.load(std::memory_order_acquire)) continue;
      benchmark::DoNotOptimize(ring.Slot(r)[0]);
      // Advances only after the slot has been read, and with release order, so the sender cannot
      // see the slot as free too early. In a ring of four, index 3 is followed by 0.
      ring.read.store((r + 1) % ring.count, std::memory_order_release);
      taken.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (auto _ : state) {
    Net_SendMessage(1, 0, 3);
    Net_FlushPacket(1);
  }
  // Must come before the join, or the consumer would never leave its loop. Packets still queued at
  // that moment may stay untaken, so the items processed can be fewer than the flushes reported
  // beside them.
  done = true;
  consumer.join();
  state.SetItemsProcessed(int64_t(taken.load()));
  state.counters["flushed"] = double(state.iterations());
}
// Wall-clock time, because by default the rates would rest on the CPU time of the benchmark's own
// thread, leaving out the consumer.
BENCHMARK(BM_RingPackets)->UseRealTime();

void BM_PackSubMessages(benchmark::State& state) {
  NetMachine m;
  Install(m);
  NetMachineScope scope(m);
  NetRing& ring = m.sendRings[1];
  uint32_t value = 0;
  for (auto _ : state) {
    // The argument cycles through 0 to 7, so the mix of sizes repeats every eight iterations.
    Net_SendMessage(1, 0, value++ & 7);  // 8..57-byte payloads
    ring.read.store(ring.write.load());  // nobody sends: keep the ring empty
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PackSubMessages);

// Keeps the first block offered and frees the later ones. The caller's pointer must start as null,
// since that is how the first is recognised, and the caller then frees the block it was given.
Status TakeFirst(const char*, void* block, void* argument) {
  auto** out = static_cast<void**>(argument);
  if (*out) {
    Net_FreeEnumBlock(block);
  } else {
    *out = block;
  }
  return nullptr;
}

// The connection block is needed until the connection is initialised, and is freed only
// afterwards.
void Connect(NetMachine& m) {
  NetMachineScope scope(m);
  Status_Release(Net_OpenMachine());
  void* c = nullptr;
  Status_Release(Net_EnumConnections(TakeFirst, &c));
  Status_Release(Net_InitializeConnection(c));
  Net_FreeEnumBlock(c);
}

// Host to client over the hub: state.range(0) messages a packet.
void BM_HubHostToClient(benchmark::State& state) {
  // The loopback hub, whatever the environment says; nothing leaves this
  // machine.
  setenv("ZOLTARIC_NET", "hub", 1);
  setenv("ZOLTARIC_NET_PROBE", "127.0.0.1", 1);
  platform::hub::Reset();
  NetMachine host, client;
  Connect(host);
  Connect(client);
  {
    // The host's session has to exist before the client enumerates, or there would be nothing to
    // join. The braces end each scope before the next machine's begins.
    NetMachineScope scope(host);
    Status_Release(Net_HostSession(nullptr));
  }
  {
    NetMachineScope scope(client);
    void* s = nullptr;
    Status_Release(Net_EnumSessions(TakeFirst, &s));
    Status_Release(Net_JoinSession(nullptr, s));
    Net_FreeEnumBlock(s);
  }
  // Both hold slots before packets count.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Slot 0 means none has been assigned yet. The deadline of ten seconds keeps a failed join from
  // hanging the run.
  while ((host.ownSlot.load() == 0 || client.ownSlot.load() == 0) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const int64_t perPacket = state.range(0);
  for (auto _ : state) {
    {
      NetMachineScope scope(host);
      for (int64_t i = 0; i < perPacket; ++i) Net_SendMessage(1, 0, 0);  // 8-byte payloads
      Net_FlushPacket(1);
    }
    // The host's scope has closed by now, so the dispatch works on the client. Both ends run in
    // turn on this thread, and both are timed.
    NetMachineScope scope(client);
    Net_DispatchReceived();
  }
  state.counters["flushes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Counts what reached the client, which can be set against flushes/s times the messages per
  // packet. It is read before the machines are closed below.
  state.counters["msgs received/s"] =
      benchmark::Counter(double(client.defaultValues.size()), benchmark::Counter::kIsRate);
  for (NetMachine* m : {&client, &host}) {
    NetMachineScope scope(*m);
    Net_CloseMachine();
  }
}
BENCHMARK(BM_HubHostToClient)->Arg(1)->Arg(40)->UseRealTime();

}  // namespace
