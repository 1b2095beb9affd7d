// Message 42, the race's standings, of any bytes and length from any sender
// slot, on the host and on a client, with a race manager (its ring of
// markers and the local vehicle on it) and without one; then 20 updates of
// the manager. The decoder reads nothing past the message (each is its own
// allocation of its exact length), never consumes more than it was given,
// changes nothing unless a client hears it whole from the host's slot, and
// the updates afterwards stay inside the manager's records and grid.
//
// Input: a byte of choices (bit 0 the host, bit 1 a manager, bit 2 the
// sender is the host), the sender slot, then the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/machines/Race.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Objtable.h"
#include "game/resources/GameResources.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "support/RacePlayer.h"

namespace {

// The manager's template as a block of its own: 1 lap, its grid after it.
struct Template {
  Template() {
    bytes.assign(20 + 64, 0);
    bytes[0] = uint8_t(kRaceManagerType - 1);
    bytes[2] = bytes[3] = 0xFF;
    bytes[4] = 3;
    bytes[8] = 1;
    bytes[16] = 21;
    for (uint8_t i = 0; i < 16; ++i) bytes[20 + 4 * i] = i;
    GameResources_KeepRecordBlock(bytes.data(), uint32_t(bytes.size()));
  }
  std::vector<uint8_t> bytes;
};

using testsupport::RacePlayer;

bool Same(const RaceRecord& a, const RaceRecord& b) {
  return a.gridSlot == b.gridSlot && a.rank == b.rank && a.bestLap == b.bestLap && a.lapTime == b.lapTime &&
         a.raceTime == b.raceTime && a.vehicle == b.vehicle && a.lastMarker == b.lastMarker &&
         a.nextMarker == b.nextMarker && a.nearest == b.nearest && a.laps == b.laps && a.progress == b.progress &&
         a.raceFlags == b.raceFlags;
}

struct Setup {
  Setup() {
    ObjtableModule_Open();
    Objtable_Init(17, 256);
    testsupport::RacePlayer_FillHooks();
  }
  Template manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 2) return 0;
  const uint8_t choices = data[0];
  const auto sender = uint8_t(data[1] % 18);
  NetSessionActive = 1;
  NetIsHost = choices & 1;
  NetOwnSlot = 2;
  auto world = std::make_unique<World>();
  world->MakeCurrent();
  RacePlayer player;
  testsupport::RacePlayer_Current() = &player;
  RaceManager* race = nullptr;
  if (choices & 2) {
    race = new RaceManager;
    const int16_t at[3] = {0, 0, 0};
    const uint16_t graphic = kNoGraphic;
    ByteReader template_(setup.manager.bytes.data() + 4, setup.manager.bytes.size() - 4, 0x1103, "Creature");
    race->LoadTemplate({at, nullptr, &graphic, -1}, template_);
    for (uint32_t i = 1; i <= 3; ++i) {
      auto* m = new CourseMarker;
      m->index = i;
      m->nextIndex = i % 3 + 1;
      m->halfWidth = 300;
      m->depth = 200;
      m->position = {int16_t(2000 * i), 0, 0};
    }
    player.vehicle = new DynamicObject;
    race->TrackPlayer(player.vehicle);
  }
  RaceRecord before[17];
  uint16_t stateBefore = 0;
  if (race) {
    std::copy(std::begin(race->records), std::end(race->records), before);
    stateBefore = race->startState;
  }
  const size_t n = size - 2;
  std::unique_ptr<uint8_t[]> message(new uint8_t[n ? n : 1]);
  if (n) std::memcpy(message.get(), data + 2, n);
  SessionInfo session{sender, uint8_t((choices & 4) ? sender : 0)};
  const uint32_t used = MpRace_DecodeStandings(message.get(), uint32_t(n), &session);
  if (used > n) std::abort();
  const bool taken = race && !NetIsHost && session.hostSlot == sender && sender != 0 && sender != NetOwnSlot;
  if (race && !taken) {
    if (race->startState != stateBefore) std::abort();
    for (int i = 0; i < 17; ++i)
      if (!Same(race->records[i], before[i])) std::abort();
  }
  if (race) {
    for (const RaceRecord& r : race->records)
      if (r.gridSlot > 15) std::abort();
    for (int frame = 0; frame < 20; ++frame) race->Update(frame % 2 ? 50000 : 300000);
    uint8_t out[512];
    const int32_t length = MpRace_EncodeStandings(out, int32_t(sizeof out), 0);
    if (length > int32_t(sizeof out)) std::abort();
  }
  testsupport::RacePlayer_Current() = nullptr;
  world.reset();
  NetSessionActive = 0;
  NetIsHost = 0;
  return 0;
}
