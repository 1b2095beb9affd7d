// The byte formats of the ENet provider: the control messages of a join and
// the discovery probe and answer. Every reader reads through the checked
// WireReader and takes a message only when it is read whole, to its last
// byte and no further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteCursor.h"
#include "platform/NetProvider.h"

namespace platform::enetwire {

inline constexpr size_t kDiscoverySize = 104;
inline constexpr uint8_t kVersion = 1;
enum : uint8_t { kJoin = 1, kAccept = 2, kRefuse = 3, kLeft = 4 };
enum : uint8_t { kProbe = 1, kAnswer = 2 };

inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The kind, version and pad word that begin every control message.
struct ControlHead {
  uint8_t kind, version;
  uint16_t pad;
  bool Is(uint8_t k) const { return kind == k && version == kVersion && pad == 0; }
};
inline ControlHead ReadHead(WireReader& in) {
  ControlHead h;
  h.kind = in.U8();
  h.version = in.U8();
  h.pad = in.U16();
  return h;
}

inline std::vector<uint8_t> Join(const NetGuid& application, const NetGuid& instance) {
  std::vector<uint8_t> m(36, 0);
  m[0] = kJoin;
  m[1] = kVersion;
  std::memcpy(&m[4], application.bytes, 16);
  std::memcpy(&m[20], instance.bytes, 16);
  return m;
}

inline std::vector<uint8_t> Accept(uint32_t client, uint32_t host) {
  std::vector<uint8_t> m(12, 0);
  m[0] = kAccept;
  m[1] = kVersion;
  Put32(&m[4], client);
  Put32(&m[8], host);
  return m;
}

// Refuse and Left: a kind and one u32.
inline std::vector<uint8_t> Control(uint8_t kind, uint32_t value) {
  std::vector<uint8_t> m(8, 0);
  m[0] = kind;
  m[1] = kVersion;
  Put32(&m[4], value);
  return m;
}

// What a host makes of a connection's first message.
enum class JoinVerdict { Drop, NoSession, Join };
inline JoinVerdict CheckJoin(const uint8_t* d, size_t n, const NetGuid& application, const NetGuid& instance) {
  WireReader in(d, n);
  const ControlHead head = ReadHead(in);
  NetGuid app{}, wanted{};
  in.Bytes(app.bytes, 16);
  in.Bytes(wanted.bytes, 16);
  if (!in.Whole() || head.kind != kJoin || head.pad != 0) return JoinVerdict::Drop;
  if (head.version != kVersion || app != application || wanted != instance) return JoinVerdict::NoSession;
  return JoinVerdict::Join;
}

// What a joining client makes of the host's answer.
enum class Reply { None, Accepted, Refused };
inline Reply ReadReply(const uint8_t* d, size_t n, uint32_t* client, uint32_t* host, Result* refusal) {
  WireReader in(d, n);
  const ControlHead head = ReadHead(in);
  if (head.Is(kAccept)) {
    const uint32_t c = in.U32(), h = in.U32();
    if (!in.Whole() || !c || !h) return Reply::None;
    *client = c;
    *host = h;
    return Reply::Accepted;
  }
  if (head.Is(kRefuse)) {
    const uint32_t r = in.U32();
    if (!in.Whole()) return Reply::None;
    *refusal = r ? r : DPERR_GENERIC;
    return Reply::Refused;
  }
  return Reply::None;
}

// A joined client's control message: a Left names the departed id (true);
// anything else ends the session (false).
inline bool ReadLeft(const uint8_t* d, size_t n, uint32_t* id) {
  WireReader in(d, n);
  const ControlHead head = ReadHead(in);
  const uint32_t departed = in.U32();
  if (!in.Whole() || !head.Is(kLeft) || departed == 0) return false;
  *id = departed;
  return true;
}

// A host's packet to a client: the id of the player it came from (never 0),
// then the packet; false when it is shorter than its id and 4 bytes.
inline bool ReadStamped(const uint8_t* d, size_t n, uint32_t* origin) {
  WireReader in(d, n);
  *origin = in.U32();
  return in.Has(4) && *origin != 0;
}

inline std::vector<uint8_t> Probe(const NetGuid& application) {
  std::vector<uint8_t> m(kDiscoverySize, 0);
  Put16(&m[0], kVersion);
  m[2] = kProbe;
  std::memcpy(&m[4], application.bytes, 16);
  return m;
}

// The version, kind and one byte that begin both discovery messages, and
// the application they are for.
struct DiscoveryHead {
  uint16_t version;
  uint8_t kind, players;
  NetGuid application;
};
inline DiscoveryHead ReadDiscoveryHead(WireReader& in) {
  DiscoveryHead h{};
  h.version = in.U16();
  h.kind = in.U8();
  h.players = in.U8();
  in.Bytes(h.application.bytes, 16);
  return h;
}

inline bool IsProbe(const uint8_t* d, size_t n, const NetGuid& application) {
  WireReader in(d, n);
  const DiscoveryHead head = ReadDiscoveryHead(in);
  in.Skip(kDiscoverySize - 20);
  return in.Whole() && head.version == kVersion && head.kind == kProbe && head.players == 0 &&
         head.application == application;
}

struct AnswerFields {
  uint8_t players;
  NetGuid instance;
  uint16_t port;
  uint8_t maxPlayers;
  std::string name;  // 0..63 bytes, no NUL
};

inline std::vector<uint8_t> Answer(const NetGuid& application, const AnswerFields& a) {
  std::vector<uint8_t> m(kDiscoverySize, 0);
  Put16(&m[0], kVersion);
  m[2] = kAnswer;
  m[3] = a.players;
  std::memcpy(&m[4], application.bytes, 16);
  std::memcpy(&m[20], a.instance.bytes, 16);
  Put16(&m[36], a.port);
  m[38] = a.maxPlayers;
  const size_t length = std::min<size_t>(a.name.size(), 63);
  m[39] = uint8_t(length);
  std::memcpy(&m[40], a.name.data(), length);
  return m;
}

inline bool ReadAnswer(const uint8_t* d, size_t n, const NetGuid& application, AnswerFields* out) {
  WireReader in(d, n);
  const DiscoveryHead head = ReadDiscoveryHead(in);
  NetGuid instance{};
  in.Bytes(instance.bytes, 16);
  const uint16_t port = in.U16();
  const uint8_t maxPlayers = in.U8(), length = in.U8();
  char name[64];
  in.Bytes(name, sizeof name);
  if (!in.Whole() || head.version != kVersion || head.kind != kAnswer || head.application != application) return false;
  if (length > 63 || maxPlayers == 0 || maxPlayers > 16 || port == 0 || std::memchr(name, 0, length)) return false;
  out->players = head.players;
  out->instance = instance;
  out->port = port;
  out->maxPlayers = maxPlayers;
  out->name.assign(name, length);
  return true;
}

}  // namespace platform::enetwire
