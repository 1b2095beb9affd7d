// Sixteen machines of one process in an ENet session on the loopback
// address: the host's table reaches everyone, and a seventeenth player is
// refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/Windows/Net/NetMachine.h"
#include "support/TestSupport.h"

namespace {

// Polls until done holds or ms have passed. The condition is tested before the clock, so one that
// already holds succeeds even with ms at 0.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Binds to port 0 so that the kernel picks a port, reads the number back with getsockname, and
// closes the socket so that the provider can bind that port itself.
uint16_t FreePort(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Enumeration callback: argument points at a void* that must start out null. The first block is
// kept there for the caller to free, and later ones are freed here.
Status TakeFirst(const char*, void* block, void* argument) {
  auto** out = static_cast<void**>(argument);
  if (*out) {
    Net_FreeEnumBlock(block);
  } else {
    *out = block;
  }
  return nullptr;
}

// One machine with a connection already chosen. Each method opens a NetMachineScope on m first, so
// that the Net_ calls inside it act on this machine and not on another of the seventeen.
struct Machine {
  Machine() {
    NetMachineScope scope(m);
    Status_Release(Net_OpenMachine());
    void* c = nullptr;
    Status_Release(Net_EnumConnections(TakeFirst, &c));
    Status_Release(Net_InitializeConnection(c));
    Net_FreeEnumBlock(c);
  }
  ~Machine() {
    NetMachineScope scope(m);
    Net_CloseMachine();
  }
  // Repeats the listing for up to 5 s, since an answer has to come back over a socket. The caller
  // owns the block returned; null means that no session was seen.
  void* Find() {
    NetMachineScope scope(m);
    void* session = nullptr;
    WaitUntil(
        [&] {
          Status_Release(Net_EnumSessions(TakeFirst, &session));
          return session != nullptr;
        },
        5000);
    return session;
  }
  // Uses up the session block whether the join succeeds or fails, so a block from Find serves for
  // one Join.
  Status Join(void* session) {
    NetMachineScope scope(m);
    Status s = Net_JoinSession(nullptr, session);
    Net_FreeEnumBlock(session);
    return s;
  }
  // Drops entry 0 of the 17, so slot n is found at index n - 1 of the result.
  std::vector<uint32_t> Slots() {
    NetMachineScope scope(m);
    uint32_t slots[17];
    Net_GetPlayerSlots(slots);
    return std::vector<uint32_t>(slots + 1, slots + 17);
  }
  NetMachine m;
};

TEST(EnetMachines, SixteenAgreeAndASeventeenthIsRefused) {
  // This process's provider is ENet, on ports of its own.
  setenv("ZOLTARIC_NET", "enet", 1);
  // The provider's settings must be in the environment before the first machine opens.
  const std::string ports = std::to_string(FreePort(SOCK_DGRAM)) + "," + std::to_string(FreePort(SOCK_DGRAM));
  setenv("ZOLTARIC_NET_PORT", ports.c_str(), 1);
  ASSERT_STREQ(platform::NetProviderName(), "enet");

  std::vector<std::unique_ptr<Machine>> machines;
  for (int i = 0; i < 17; ++i) machines.push_back(std::make_unique<Machine>());
  {
    NetMachineScope scope(machines[0]->m);
    ASSERT_STATUS(Net_HostSession(nullptr), 0);
  }
  // The host and machines 1 to 14 make fifteen players, which leaves one place.
  for (int i = 1; i < 15; ++i) {
    void* session = machines[i]->Find();
    ASSERT_NE(session, nullptr) << i;
    ASSERT_STATUS(machines[i]->Join(session), 0) << i;
  }
  // Machine 16 lists the session while a place is free; machine 15 then takes that place, so the
  // refusal comes from the join and not from an empty listing.
  void* late = machines[16]->Find();
  ASSERT_NE(late, nullptr);
  void* last = machines[15]->Find();
  ASSERT_NE(last, nullptr);
  ASSERT_STATUS(machines[15]->Join(last), 0);
  EXPECT_STATUS(machines[16]->Join(late), 0x3901);
  {
    NetMachineScope scope(machines[16]->m);
    char text[80];
    Net_GetLastErrorText(text, sizeof text);
    EXPECT_STREQ(text, Net_ErrorText(platform::DPERR_NONEWPLAYERS));
  }
  // The refused machine never gets a slot and would keep the check below from coming true.
  machines.pop_back();
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto table = machines[0]->Slots();
        std::vector<bool> seen(17);
        for (auto& mc : machines) {
          // Agreement means a slot of its own for each machine, the same table as the host's, and
          // the machine's player id at that slot.
          const uint8_t s = mc->m.ownSlot.load();
          if (s == 0 || seen[s] || mc->Slots() != table || table[s - 1] != mc->m.ownPlayerId.load()) return false;
          seen[s] = true;
        }
        return true;
      },
      30000));
  // A client that leaves frees its slot at the host and at the others.
  const uint32_t leaving = machines[5]->m.ownPlayerId;
  const uint8_t freed = machines[5]->m.ownSlot;
  // Erasing runs the destructor, which closes the machine, so its id and slot are copied out
  // beforehand.
  machines.erase(machines.begin() + 5);
  EXPECT_TRUE(
      WaitUntil([&] { return machines[0]->Slots()[freed - 1] == 0 && machines[1]->Slots()[freed - 1] == 0; }, 10000))
      << leaving;
}

}  // namespace
