// The capture zones from the network: messages 38 to 41 of any bytes,
// length and sender, into a host or a client with 0, 1 or 3 zones and two
// players present, then 50 updates with the local vehicle driving about.
// Nothing may crash or read past the input; every decoder consumes at most
// what it was given, or exactly its message's length; an owner, claimant or
// scorer past player 16 changes nothing, nor does a message from the wrong
// side of the session; the scores stay in the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "game/objects/CaptureZone.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectUpdate.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPlayer.h"

namespace {

using fuzzinput::Input;

struct Setup {
  Setup() {
    ObjtableModule_Open();
    Objtable_Init(17, 256);
    NetSessionActive = 1;
    testsupport::RecordingPlayer_FillHooks();
  }
};

using Decoder = uint32_t (*)(const uint8_t*, uint32_t, void*);
constexpr Decoder kDecoders[4] = {CaptureZone_DecodeOwners, CaptureZone_DecodeState, CaptureZone_DecodeRelease,
                                  CaptureZone_DecodeOwner};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 3) return 0;
  Input in{data, size};
  const bool host = in.U8() & 1;
  NetIsHost = host;
  NetOwnSlot = host ? 1 : 2;
  for (auto& p : MpPlayerPresent) p = 0;
  MpPlayerPresent[1] = MpPlayerPresent[2] = 1;
  for (auto& e : MpScores) e = {};
  MpGameOver = 0;
  auto world = std::make_unique<World>();
  world->MakeCurrent();
  testsupport::RecordingPlayer player;
  DynamicObject vehicle;
  player.vehicle = &vehicle;
  testsupport::RecordingPlayer_Current() = &player;
  std::vector<std::unique_ptr<CaptureZone>> zones;
  static constexpr int kCounts[3] = {0, 1, 3};
  const int count = kCounts[in.U8() % 3];
  for (int i = 0; i < count; ++i) {
    auto* z = new CaptureZone;
    z->scale = 500;
    z->position = {int16_t(i * 2000), 0, 0};
    zones.emplace_back(z);
  }
  const uint32_t before = uint32_t(CaptureZoneCount);
  while (in.left) {
    const uint8_t op = in.U8();
    if (op >= 0xF0) {
      // The vehicle moves, or a player leaves or comes back.
      if (op & 1)
        vehicle.position = {int16_t(in.U8() * 32 - 4096), 0, int16_t(in.U8() * 32 - 4096)};
      else
        MpPlayerPresent[1 + in.U8() % 16] ^= 1;
      for (auto& z : zones) z->Update(20000);
      continue;
    }
    // A message of any bytes cut to any length, from the host's slot, the
    // client's or another.
    const Decoder decode = kDecoders[op % 4];
    const uint8_t from = in.U8();
    SessionInfo session{uint8_t(from % 18), uint8_t(from & 0x80 ? from % 18 : 0)};
    const std::vector<uint8_t> payload = in.Bytes(in.U8() % 24);
    std::vector<uint8_t> owners;
    for (auto& z : zones) owners.push_back(z->owner);
    const uint32_t taken = decode(payload.data(), uint32_t(payload.size()), &session);
    if (taken > payload.size()) std::abort();
    const bool fromHost = session.hostSlot != 0 && session.senderSlot == session.hostSlot;
    for (size_t i = 0; i < zones.size(); ++i) {
      const uint8_t now = zones[i]->owner;
      if (now > 16) std::abort();
      if (now == owners[i]) continue;
      // Only the host's owner table on a client, or a claim on the host in
      // the claimant's own name, gives a zone away.
      const bool table = !host && op % 4 == 0 && fromHost;
      const bool claim = host && op % 4 == 1 && now == session.senderSlot;
      if (!table && !claim) std::abort();
    }
  }
  for (int i = 0; i < 50; ++i)
    for (auto& z : zones) {
      vehicle.position.z = int16_t(vehicle.position.z + 40);
      z->Update(20000);
      if (z->owner > 16 || z->progress < 0 || z->progress > 65535) std::abort();
    }
  uint8_t table[256];
  const int32_t length = CaptureZone_EncodeOwners(table, int32_t(sizeof table), 0);
  if (length != int32_t(zones.size()) + 1) std::abort();
  zones.clear();
  if (uint32_t(CaptureZoneCount) != before - uint32_t(count)) std::abort();
  // Every notice names a kind and players the score table holds.
  for (const auto& [state, a, b] : player.notices)
    if (state < 0 || state > 2 || a < 0 || a > 16 || b < 0 || b > 16) std::abort();
  testsupport::RecordingPlayer_Current() = nullptr;
  return 0;
}
