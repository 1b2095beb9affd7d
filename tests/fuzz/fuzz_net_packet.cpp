// Any bytes as a packet from a peer: the first byte picks the channel byte
// and the role, the next four the sender's id; the rest arrives as sent.
// Routing, the drain and every decoder must stay inside what arrived.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kit/Windows/Net/NetMachine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static NetMachine* machine = new NetMachine;
  NetMachine& m = *machine;
  NetMachineScope scope(m);
  static const bool installed = (Net_SetupChannels(&DefaultNetChannel, &KitNetChannel, 1024), true);
  (void)installed;
  m.hostFlag = data[0] & 1;
  m.playerSlots[0] = 0x100;
  m.playerSlots[2] = 0x200;  // a peer with a slot
  uint32_t sender;
  std::memcpy(&sender, data + 1, 4);
  const uint8_t* packet = data + 5;
  const size_t n = std::min<size_t>(size - 5, m.receiveRing.slotSize);
  if (n < 4 || !m.receiveRing.block) return 0;
  uint8_t* slot = m.receiveRing.Slot(m.receiveRing.write);
  std::memcpy(slot, packet, n);
  if (data[0] & 2) slot[2] = (data[0] >> 2) & 3;  // channel 0..3 whatever the bytes say
  Net_RouteReceived(m, sender, uint32_t(n));
  Net_DispatchReceived();
  Net_UnpackPacket(m.channels[1], packet, uint32_t(n), sender);
  m.defaultValues.clear();
  return 0;
}
