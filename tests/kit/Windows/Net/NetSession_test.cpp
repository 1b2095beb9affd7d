// Sessions on the loopback hub: machines of the test's own, each a whole
// transport with its threads, hosting, joining, trading slots and packets.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/Windows/Net/NetMachine.h"
#include "platform/Clock.h"
#include "platform/Fault.h"
#include "platform/Headless.h"
#include "platform/NetHub.h"
#include "support/TestSupport.h"

namespace {

// Measures real time with steady_clock, so the limit still runs out in tests that hold the
// platform clock still.
bool WaitUntil(const std::function<bool()>& done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The pointer behind argument must be null at the start, or even the first block is freed.
// Returning null lets the listing go on, so the later blocks reach the branch that frees them.
Status TakeFirst(const char*, void* block, void* argument) {
  auto** out = static_cast<void**>(argument);
  if (*out) {
    Net_FreeEnumBlock(block);
  } else {
    *out = block;
  }
  return nullptr;
}

// A whole transport of its own, opened here and closed in the destructor. Unlike a session, a
// connection is not set up yet: Host and Join do that through Connect, and tests that need the
// state before it use the bare machine.
struct Machine {
  Machine() {
    NetMachineScope scope(m);
    Status s = Net_OpenMachine();
    EXPECT_EQ(s, nullptr);
    Status_Release(s);
  }
  ~Machine() {
    NetMachineScope scope(m);
    Net_CloseMachine();
  }

  // Lists connections and takes the first.
  void Connect() {
    NetMachineScope scope(m);
    void* connection = nullptr;
    ASSERT_STATUS(Net_EnumConnections(TakeFirst, &connection), 0);
    ASSERT_NE(connection, nullptr);
    // The block is read by this call, so it is freed only afterwards.
    ASSERT_STATUS(Net_InitializeConnection(connection), 0);
    Net_FreeEnumBlock(connection);
  }
  // Connect opens and leaves its own scope, so a second one is needed for the hosting call. The
  // caller owns the status returned.
  Status Host() {
    Connect();
    NetMachineScope scope(m);
    return Net_HostSession(nullptr);
  }
  // The first session listed, as a block (null when none).
  void* FindSession() {
    NetMachineScope scope(m);
    void* session = nullptr;
    Status s = Net_EnumSessions(TakeFirst, &session);
    EXPECT_EQ(s, nullptr);
    Status_Release(s);
    return session;
  }
  // Lists once without waiting, so a host must already be in session. The block is freed whatever
  // the outcome, and the status passes to the caller.
  Status Join() {
    Connect();
    void* session = FindSession();
    NetMachineScope scope(m);
    Status s = Net_JoinSession(nullptr, session);
    Net_FreeEnumBlock(session);
    return s;
  }
  // Entry 0 is left out: index 0 of the result is slot 1, index 1 is slot 2.
  std::vector<uint32_t> Slots() {
    NetMachineScope scope(m);
    uint32_t slots[17];
    Net_GetPlayerSlots(slots);
    return std::vector<uint32_t>(slots + 1, slots + 17);
  }
  std::string LastError() {
    NetMachineScope scope(m);
    char text[80];
    Net_GetLastErrorText(text, sizeof text);
    return text;
  }
  // The message is flushed at once so that it leaves in a packet of its own instead of waiting for
  // more. The sending itself happens on another thread, so callers must wait for its effect.
  void SendDefault(uint32_t value) {
    NetMachineScope scope(m);
    Net_SendMessage(1, 0, value);
    Net_FlushPacket(1);
  }
  // Received messages reach defaultValues only when dispatched, so a test has to call this before
  // it looks there.
  void Drain() {
    NetMachineScope scope(m);
    Net_DispatchReceived();
  }

  NetMachine m;
};

class SessionTest : public ::testing::Test {
 protected:
  // The hub and the faults are shared by the whole process. A session left by an earlier test
  // could be the first one listed and be joined by mistake.
  void SetUp() override {
    platform::hub::Reset();
    platform::ClearNetFaults();
  }
  // Machines are locals of the test bodies, so they are closed by the time the clock is released
  // and the hub emptied.
  void TearDown() override {
    platform::ClearNetFaults();
    platform::ClearFaults();
    platform::headless::ReleaseClock();
    platform::hub::Reset();
  }
};

// Walks through registration one tick at a time. With the clock held, the machines tick only when
// the test advances it, which makes the order of the slots certain.
TEST_F(SessionTest, SlotsGoInJoinOrderAndFreeOnDeparture) {
  platform::headless::SetManualClock(platform::MonotonicMilliseconds());
  Machine host, a, b, c;
  ASSERT_STATUS(host.Host(), 0);
  EXPECT_EQ(host.m.isHost.load(), 1u);
  ASSERT_STATUS(a.Join(), 0);
  EXPECT_EQ(a.m.isHost.load(), 0u);
  EXPECT_EQ(a.m.ownSlot.load(), 0);  // none until the host's table
  // b joins 500 ms after the other two, so its ticks fall between theirs. Counted from a start of
  // 0, a registers at 1000, b at 1500, and the host's tick at 2000 sends a table that holds both.
  platform::headless::AdvanceClock(500);
  ASSERT_STATUS(b.Join(), 0);
  const uint32_t hostId = host.m.ownPlayerId, aId = a.m.ownPlayerId, bId = b.m.ownPlayerId;
  EXPECT_NE(hostId, aId);
  EXPECT_NE(aId, bId);

  platform::headless::AdvanceClock(500);  // host and a tick: a registers
  ASSERT_TRUE(WaitUntil([&] { return host.Slots()[1] == aId; }));
  EXPECT_EQ(host.m.ownSlot.load(), 1);
  EXPECT_EQ(host.Slots()[0], hostId);
  platform::headless::AdvanceClock(500);  // b registers
  ASSERT_TRUE(WaitUntil([&] { return host.Slots()[2] == bId; }));
  platform::headless::AdvanceClock(500);  // the host broadcasts; a registers again, not twice
  ASSERT_TRUE(WaitUntil([&] { return a.m.ownSlot.load() == 2 && b.m.ownSlot.load() == 3; }));
  EXPECT_EQ(a.Slots(), host.Slots());
  EXPECT_EQ(host.Slots()[3], 0u);
  // The host has ticked at 1000 and at 2000; the steps at 500 and 1500 were not its own.
  EXPECT_EQ(host.m.keepAliveTicks.load(), 2u);

  // A packet from a to the others, with its slot.
  a.SendDefault(3);
  // Draining belongs inside the condition, because the packet may arrive at either machine after
  // any one pass.
  ASSERT_TRUE(WaitUntil([&] {
    host.Drain();
    b.Drain();
    return host.m.defaultValues.size() == 1 && b.m.defaultValues.size() == 1;
  }));
  EXPECT_EQ(host.m.defaultValues[0], 3u);

  {
    NetMachineScope scope(a.m);
    Net_CloseSession();
  }
  // A closed session puts the own slot back to 1, not to 0, which stands for a client still
  // waiting for its table.
  EXPECT_EQ(a.m.ownSlot.load(), 1);
  EXPECT_EQ(a.m.sessionActive.load(), 0u);
  // Slot 2 must be seen empty before c joins, so that c's registration finds it free.
  ASSERT_TRUE(WaitUntil([&] { return host.Slots()[1] == 0 && b.Slots()[1] == 0; }));
  ASSERT_STATUS(c.Join(), 0);
  platform::headless::AdvanceClock(1000);  // c registers into the free slot
  ASSERT_TRUE(WaitUntil([&] { return host.Slots()[1] == c.m.ownPlayerId.load(); }));
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitUntil([&] { return c.m.ownSlot.load() == 2; }));
}

// Machine 0 hosts, 1 to 15 fill the remaining places, and 16 is the one too many.
TEST_F(SessionTest, SixteenMachinesAgreeAndASeventeenthIsRefused) {
  std::vector<std::unique_ptr<Machine>> machines;
  for (int i = 0; i < 17; ++i) machines.push_back(std::make_unique<Machine>());
  ASSERT_STATUS(machines[0]->Host(), 0);
  for (int i = 1; i < 15; ++i) ASSERT_STATUS(machines[i]->Join(), 0);
  machines[16]->Connect();
  void* late = machines[16]->FindSession();  // listed while there is room
  ASSERT_NE(late, nullptr);
  ASSERT_STATUS(machines[15]->Join(), 0);
  {
    NetMachineScope scope(machines[16]->m);
    EXPECT_STATUS(Net_JoinSession(nullptr, late), 0x3901);
    Net_FreeEnumBlock(late);
  }
  EXPECT_EQ(machines[16]->LastError(), std::string(Net_ErrorText(platform::DPERR_NONEWPLAYERS)));
  // The refused machine holds no slot, so it must go before all the others are compared.
  machines.pop_back();
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto table = machines[0]->Slots();
        std::vector<bool> seen(17);
        for (auto& mc : machines) {
          // Slots run from 1 to 16, hence the 17 flags. A zero or repeated slot, a table unlike
          // the host's, or a table entry that is not this machine's id means the machines have not
          // settled yet, and the wait goes on.
          const uint8_t s = mc->m.ownSlot.load();
          if (s == 0 || seen[s] || mc->Slots() != table || table[s - 1] != mc->m.ownPlayerId.load()) return false;
          seen[s] = true;
        }
        return true;
      },
      60000));
}

TEST_F(SessionTest, NamesFallBack) {
  // The names are emptied before the host opens its session, since both the player and the session
  // take theirs then.
  platform::hub::SetNames("", "");
  Machine host, client;
  ASSERT_STATUS(host.Host(), 0);
  EXPECT_EQ(platform::hub::PlayerName(host.m.ownPlayerId), "unknown");
  client.Connect();
  std::string name;
  NetMachineScope scope(client.m);
  // The lambda captures nothing, so it converts to a plain callback; the string travels through
  // the argument pointer instead.
  ASSERT_STATUS(Net_EnumSessions(
                    [](const char* n, void* block, void* arg) -> Status {
                      *static_cast<std::string*>(arg) = n;
                      Net_FreeEnumBlock(block);
                      return nullptr;
                    },
                    &name),
                0);
  EXPECT_EQ(name, "Session");
}

TEST_F(SessionTest, FailuresAndTheirTexts) {
  Machine m;
  {
    NetMachineScope scope(m.m);
    // No connection was chosen yet, so the join fails before it looks at the null session.
    EXPECT_STATUS(Net_JoinSession(nullptr, nullptr), 0x3901);
  }
  EXPECT_EQ(m.LastError(), "No DirectPlay4A IF");
  {
    NetMachineScope scope(m.m);
    EXPECT_STATUS(Net_StartSession(nullptr), 0x3901);
    // A null connection is accepted with an empty status, yet it sets nothing up: the listing that
    // follows still fails.
    EXPECT_STATUS(Net_InitializeConnection(nullptr), 0);
    EXPECT_STATUS(Net_EnumSessions(TakeFirst, nullptr), 0x3901);
    EXPECT_EQ(Net_GetSendQueueBytes(), 0u);
  }
  EXPECT_EQ(m.LastError(), "Session not created?");

  // A failed host keeps the text; a failed join sets it.
  platform::InjectNetFault(platform::NetCall::OpenHost, 1, platform::DPERR_CANTCREATESESSION);
  EXPECT_STATUS(m.Host(), 0x3901);
  EXPECT_EQ(m.LastError(), "Session not created?");
  // A real host is needed here, so that m's join finds a session and gets as far as the injected
  // fault.
  Machine host;
  ASSERT_STATUS(host.Host(), 0);
  platform::InjectNetFault(platform::NetCall::OpenJoin, 1, platform::DPERR_NOSESSIONS);
  EXPECT_STATUS(m.Join(), 0x3901);
  // A provider error is kept as its code in hex, its name and a newline.
  EXPECT_EQ(m.LastError(), "0x887700dc: DPERR_NOSESSIONS\n");
  // The pending object stays: the page may try again.
  platform::InjectNetFault(platform::NetCall::GetCaps, 1, platform::DPERR_NOCAPS);
  EXPECT_STATUS(m.Join(), 0x3901);
  EXPECT_EQ(m.LastError(), "0x887700a0: DPERR_NOCAPS\n");
  // A queue query that fails counts as zero bytes waiting, even with a session running.
  platform::InjectNetFault(platform::NetCall::GetSendQueue, 1, platform::DPERR_GENERIC);
  NetMachineScope scope(host.m);
  EXPECT_EQ(Net_GetSendQueueBytes(), 0u);
}

TEST_F(SessionTest, EnumerationBlocksAndCallbackStatus) {
  Machine host1, host2, m;
  ASSERT_STATUS(host1.Host(), 0);
  ASSERT_STATUS(host2.Host(), 0);
  m.Connect();
  NetMachineScope scope(m.m);
  int calls = 0;
  // Counts one call and returns a status that is not null. With two sessions on the hub the count
  // stays at 1, so such a status ends the listing, and the result of 0 shows that it is not handed
  // on to the caller.
  auto stopAtFirst = [](const char*, void* block, void* arg) -> Status {
    ++*static_cast<int*>(arg);
    Net_FreeEnumBlock(block);
    return Status_Make(0x1234);
  };
  ASSERT_STATUS(Net_EnumSessions(stopAtFirst, &calls), 0);
  EXPECT_EQ(calls, 1);
  auto count = [](const char*, void* block, void* arg) -> Status {
    ++*static_cast<int*>(arg);
    Net_FreeEnumBlock(block);
    return nullptr;
  };
  calls = 0;
  // The fault spoils one allocation, so one of the two sessions gets no block.
  platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
  ASSERT_STATUS(Net_EnumSessions(count, &calls), 0);
  EXPECT_EQ(calls, 1);  // the entry without a block is skipped
  // Listing connections closes a running session.
  {
    // This scope nests inside m's and makes host1 the current machine for the block; m is current
    // again after it.
    NetMachineScope hostScope(host1.m);
    EXPECT_EQ(host1.m.sessionActive.load(), 1u);
    ASSERT_STATUS(Net_EnumConnections(count, &calls), 0);
    EXPECT_EQ(host1.m.sessionActive.load(), 0u);
    EXPECT_EQ(host1.m.ownSlot.load(), 1);
  }
}

TEST_F(SessionTest, EventFailureAndSystemMessages) {
  {
    // A plain NetMachine, because the constructor of Machine expects opening to succeed.
    NetMachine bare;
    NetMachineScope scope(bare);
    platform::InjectFault(platform::FaultKind::MemoryAlloc, 1, platform::kFail);
    EXPECT_STATUS(Net_OpenMachine(), 0x3903);
    platform::ClearFaults();
    // Closing has to cope with a machine whose opening failed partway.
    Net_CloseMachine();
  }
  {
    Machine host, client;
    ASSERT_STATUS(host.Host(), 0);
    ASSERT_STATUS(client.Join(), 0);
    const uint32_t id = client.m.ownPlayerId;
    platform::hub::PostSystemMessage(id, platform::DPSYS_HOST, 0);
    ASSERT_TRUE(WaitUntil([&] { return client.m.becameHost.load() == 1; }));
    EXPECT_EQ(client.m.isHost.load(), 1u);
    EXPECT_EQ(client.m.slotsChanged.load(), 1u);
    platform::hub::PostRaw(id, 0, {0x31, 0, 0});  // too short: ignored
    // Larger than a ring slot: the provider drops it, and what follows comes.
    platform::hub::PostRaw(id, host.m.ownPlayerId, std::vector<uint8_t>(1100, 1));
    platform::hub::PostSystemMessage(id, platform::DPSYS_SESSIONLOST, 0);
    // The loss was posted after the short packet and the oversized one, so seeing it proves that
    // neither stopped the receiving side.
    ASSERT_TRUE(WaitUntil([&] { return client.m.sessionLost.load() == 1; }));
    // Only the 1100-byte packet counts as oversized; the 3-byte one is dropped elsewhere.
    EXPECT_EQ(platform::hub::OversizedDropped(), 1u);
  }
  // The host leaving a session that migrates makes the client host.
  Machine host2, client2;
  ASSERT_STATUS(host2.Host(), 0);
  ASSERT_STATUS(client2.Join(), 0);
  {
    NetMachineScope scope(host2.m);
    Net_CloseSession();
  }
  ASSERT_TRUE(WaitUntil([&] { return client2.m.becameHost.load() == 1; }));
}

TEST_F(SessionTest, PeersCannotForgeTables) {
  platform::headless::SetManualClock(platform::MonotonicMilliseconds());
  Machine host, a, b;
  ASSERT_STATUS(host.Host(), 0);
  ASSERT_STATUS(a.Join(), 0);
  ASSERT_STATUS(b.Join(), 0);
  const uint32_t aId = a.m.ownPlayerId, bId = b.m.ownPlayerId;
  // Builds a slot packet: 7 header bytes, a 32-bit count, then the ids, low byte first. Byte 5
  // holds the length of count and ids, byte 0 that of the whole packet. One id gives 8 and 15;
  // seventeen give 72 and 79.
  auto slotPacket = [](std::vector<uint32_t> ids) {
    std::vector<uint8_t> p{0, 0, 0, 0, 0x80, uint8_t(4 + 4 * ids.size()), 0};
    auto put = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
    };
    put(uint32_t(ids.size()));
    for (uint32_t v : ids) put(v);
    p[0] = uint8_t(p.size());
    return p;
  };
  // a registers b's id, and offers a table of its own: neither is taken.
  platform::hub::PostRaw(host.m.ownPlayerId, aId, slotPacket({bId}));
  std::vector<uint32_t> forged(17, aId);
  platform::hub::PostRaw(b.m.ownPlayerId, aId, slotPacket(forged));
  // An entry count whose bytes would wrap in 32 bits.
  auto wrap = slotPacket({});
  // The count becomes 0x40000000. Four bytes for each entry come to 2^32, which is 0 in 32 bits,
  // so the sum would match the 4 bytes that byte 5 announces.
  wrap[7] = 0, wrap[8] = 0, wrap[9] = 0, wrap[10] = 0x40;
  platform::hub::PostRaw(b.m.ownPlayerId, host.m.ownPlayerId, wrap);
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitUntil([&] { return host.Slots()[1] != 0 && host.Slots()[2] != 0; }));
  EXPECT_EQ(b.m.ownSlot.load(), 0);
  for (uint32_t s : b.Slots()) EXPECT_NE(s, aId);
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitUntil([&] { return a.m.ownSlot.load() != 0 && b.m.ownSlot.load() != 0; }));
  // Both clients register on the same tick, so which of them comes first is open; only a shared
  // slot would be wrong.
  EXPECT_NE(a.m.ownSlot.load(), b.m.ownSlot.load());
}

TEST_F(SessionTest, AFailedSendLeavesItsText) {
  Machine host, client;
  ASSERT_STATUS(host.Host(), 0);
  ASSERT_STATUS(client.Join(), 0);
  platform::InjectNetFault(platform::NetCall::Send, 1, platform::DPERR_SENDTOOBIG);
  // The call returns before the send thread meets the fault, so the text is waited for.
  host.SendDefault(3);
  EXPECT_TRUE(WaitUntil([&] { return host.LastError() == "0x887700e6: DPERR_SENDTOOBIG\n"; }));
}

TEST_F(SessionTest, PacketSizeFollowsTheCaps) {
  struct Case {
    platform::NetCaps caps;
    uint32_t size;
  };
  // The sizes fit the first number less the second less 16, held between 512 and 1024. 1044 - 4 -
  // 16 gives 1024 and 800 - 40 - 16 gives 744, while 300 is raised to 512 and 4000 is cut to 1024.
  for (const Case& c : {Case{{1044, 4}, 1024}, Case{{300, 0}, 512}, Case{{4000, 20}, 1024}, Case{{800, 40}, 744}}) {
    // The caps must be in place before the machine hosts, so each case starts with a fresh
    // machine.
    platform::hub::SetCaps(c.caps);
    Machine m;
    ASSERT_STATUS(m.Host(), 0);
    NetMachineScope scope(m.m);
    EXPECT_EQ(Net_GetPacketSize(), c.size) << c.caps.maxBufferSize;
    Net_CloseSession();
  }
}

// A client that is moved to another slot holds none until the next table;
// a quiet host sends its table on every twelfth tick.
TEST_F(SessionTest, AMovedClientWaitsForTheNextTable) {
  platform::headless::SetManualClock(platform::MonotonicMilliseconds());
  Machine host, a;
  ASSERT_STATUS(host.Host(), 0);
  ASSERT_STATUS(a.Join(), 0);
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitUntil([&] { return host.Slots()[1] != 0; }));
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitUntil([&] { return a.m.ownSlot.load() == 2; }));
  const uint32_t hostId = host.m.ownPlayerId, aId = a.m.ownPlayerId;
  // A full table as the host would send it: 7 header bytes and 72 of content, which is the count
  // of 17 and as many ids. The host fills entries 0 and 1, a stands at the given slot, and the
  // rest are zero.
  auto table = [&](uint32_t at) {
    std::vector<uint8_t> p{0, 0, 0, 0, 0x80, 72, 0, 17, 0, 0, 0};
    for (uint32_t s = 0; s < 17; ++s) {
      const uint32_t v = s == 0 || s == 1 ? hostId : s == at ? aId : 0;
      for (int i = 0; i < 4; ++i) p.push_back(uint8_t(v >> (8 * i)));
    }
    p[0] = uint8_t(p.size());
    return p;
  };
  // a holds slot 2, so the first table that puts it at 3 only takes its slot away; the same table
  // sent again gives it 3.
  platform::hub::PostRaw(aId, hostId, table(3));
  ASSERT_TRUE(WaitUntil([&] { return a.m.ownSlot.load() == 0; }));
  platform::hub::PostRaw(aId, hostId, table(3));
  ASSERT_TRUE(WaitUntil([&] { return a.m.ownSlot.load() == 3; }));
  // a still holds slot 3 by that table; the host's own says 2. Quiet ticks
  // send nothing until the twelfth after the last broadcast.
  a.m.slotsChanged = 0;
  for (int tick = 0; tick < 11; ++tick) platform::headless::AdvanceClock(1000);
  // Real time for a table sent too early to arrive, which would have cleared the slot before the
  // check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(a.m.ownSlot.load(), 3);
  platform::headless::AdvanceClock(1000);
  // The twelfth tick brings the host's own table with a at slot 2. That is a move again, so a
  // holds no slot, and slotsChanged, cleared above, is set once more.
  ASSERT_TRUE(WaitUntil([&] { return a.m.ownSlot.load() == 0; }));
  EXPECT_EQ(a.m.slotsChanged.load(), 1u);
}

TEST_F(SessionTest, LossDelayAndReorderingNeverMisread) {
  platform::headless::SetManualClock(platform::MonotonicMilliseconds());
  Machine host, client;
  ASSERT_STATUS(host.Host(), 0);
  ASSERT_STATUS(client.Join(), 0);
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitUntil([&] { return host.Slots()[1] == client.m.ownPlayerId.load(); }));
  platform::headless::AdvanceClock(1000);
  ASSERT_TRUE(WaitUntil([&] { return client.m.ownSlot.load() == 2; }));
  // Set only after both slots are settled, so that no registration or table is lost on the way.
  platform::hub::SetConditions({25, 4, 7});
  for (uint32_t v = 0; v < 300; ++v) {
    {
      NetMachineScope scope(client.m);
      Net_SendMessage(1, 0, v);
      // Three messages share a packet: 0, 1 and 2 leave together when v is 2, then 3 to 5, and so
      // on for 100 packets.
      if (v % 3 == 2) Net_FlushPacket(1);
    }
    // A short rest every 30 values lets the send thread keep up with the loop.
    if (v % 30 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  {
    NetMachineScope scope(client.m);
    Net_FlushPacket(1);
  }
  // Let the send thread finish, then release what the hub held back.
  ASSERT_TRUE(WaitUntil([&] { return client.m.sendRings[1].read.load() == client.m.sendRings[1].write.load(); }));
  platform::hub::DeliverAll();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  host.Drain();
  EXPECT_EQ(host.m.defaultBad, 0u);
  EXPECT_GT(host.m.defaultValues.size(), 0u);
  // Fewer than 300 shows that packets really were lost; without that the test would prove nothing
  // about loss.
  EXPECT_LT(host.m.defaultValues.size(), 300u);
  // A value outside 0 to 299 was never sent and could only come from misread bytes.
  for (uint32_t v : host.m.defaultValues) EXPECT_LT(v, 300u);
}

}  // namespace
