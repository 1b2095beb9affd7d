// Message 37 (a pickup taken) of any bytes and length from any slot, on a
// host and on a client, with a world and a level pickup drawn and updated
// between messages, and without a world. Nothing may crash or read past the
// input; a message shorter than 4 bytes changes nothing, and a whole one
// marks at most the index it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "game/machines/Pickup.h"
#include "game/multiplayer/MpReceive.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"

namespace {

using fuzzinput::Input;

struct Setup {
  Setup() {
    ObjtableModule_Open();
    Objtable_Init(17, 256);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  Input in{data, size};
  const uint8_t mode = in.U8();
  NetSessionActive = (mode & 1) ? 1 : 0;
  NetIsHost = (mode & 2) ? 1 : 0;
  std::unique_ptr<World> world;
  if (mode & 4) {
    world = std::make_unique<World>();
    world->MakeCurrent();
  }
  Pickup* pickup = nullptr;
  if (world) {
    pickup = new Pickup;
    pickup->index = in.U8() % 130;
    pickup->kind = in.U8();
    pickup->SetInDrawList(true);
    pickup->SetInUpdateList(true);
  }
  while (in.left) {
    std::vector<uint8_t> message = in.Bytes(in.U8() % 8);
    const SessionInfo session{uint8_t(in.U8() % 18)};
    const int32_t n = int32_t(message.size());
    const uint32_t* before = nullptr;
    uint32_t was[4] = {};
    if (world && world->level.GetPickupSet(&before) == 16)
      for (int w = 0; w < 4; ++w) was[w] = before[w];
    const int32_t used = NetMsg_ReceivePickupTaken(message.data(), n, session);
    if (used < 0 || used > n) std::abort();
    if (world) {
      const uint32_t* after = nullptr;
      world->level.GetPickupSet(&after);
      const int64_t index = n >= 4 ? int64_t(int32_t(fuzzinput::LittleU32(message.data()))) : -1;
      for (int w = 0; w < 4; ++w) {
        uint32_t allowed = was[w];
        if (index >= 32 * w && index < 32 * (w + 1)) allowed |= 1u << (index & 31);
        if ((after[w] | allowed) != allowed || (after[w] & was[w]) != was[w]) std::abort();
      }
      if (pickup && (pickup->flags & kFlagInUpdateList)) pickup->Update(20000);
    }
  }
  world.reset();
  NetSessionActive = 0;
  NetIsHost = 0;
  return 0;
}
