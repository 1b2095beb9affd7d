// Any bytes as an ENet control message, as a host and as a client reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "enet/EnetWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::enetwire;
  platform::NetGuid app{}, instance{};
  if (size >= 36) {
    std::memcpy(app.bytes, data + 4, 16);
    std::memcpy(instance.bytes, data + 20, 16);
  }
  const JoinVerdict v = CheckJoin(data, size, app, instance);
  if (v == JoinVerdict::Join && Join(app, instance) != std::vector<uint8_t>(data, data + size)) std::abort();
  uint32_t client = 0, host = 0, id = 0;
  platform::Result refusal = 0;
  if (ReadReply(data, size, &client, &host, &refusal) == Reply::Accepted && (client == 0 || host == 0)) std::abort();
  if (ReadLeft(data, size, &id) && id == 0) std::abort();
  return 0;
}
