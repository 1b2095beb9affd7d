// Any bytes as a discovery datagram: an accepted answer must say what its
// bytes say, and write back to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "enet/EnetWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::enetwire;
  platform::NetGuid app{};
  if (size >= 20) std::memcpy(app.bytes, data + 4, 16);
  (void)IsProbe(data, size, app);
  AnswerFields a{};
  if (!ReadAnswer(data, size, app, &a)) return 0;
  if (a.name.size() > 63 || a.maxPlayers == 0 || a.maxPlayers > 16 || a.port == 0) std::abort();
  const auto again = Answer(app, a);
  AnswerFields b{};
  if (!ReadAnswer(again.data(), again.size(), app, &b) || b.name != a.name || b.port != a.port ||
      !(b.instance == a.instance) || b.players != a.players) {
    std::abort();
  }
  return 0;
}
