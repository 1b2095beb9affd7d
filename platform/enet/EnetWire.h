// The byte formats of the ENet provider: the control messages of a join and
// the discovery probe and answer. Every reader checks the exact length
// before it reads a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
inline uint32_t Get16(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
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
  if (n != 36 || d[0] != kJoin || Get16(d + 2) != 0) return JoinVerdict::Drop;
  if (d[1] != kVersion || std::memcmp(d + 4, application.bytes, 16) != 0 ||
      std::memcmp(d + 20, instance.bytes, 16) != 0) {
    return JoinVerdict::NoSession;
  }
  return JoinVerdict::Join;
}

// What a joining client makes of the host's answer.
enum class Reply { None, Accepted, Refused };
inline Reply ReadReply(const uint8_t* d, size_t n, uint32_t* client, uint32_t* host, Result* refusal) {
  if (n == 12 && d[0] == kAccept && d[1] == kVersion && Get16(d + 2) == 0 && Get32(d + 4) && Get32(d + 8)) {
    *client = Get32(d + 4);
    *host = Get32(d + 8);
    return Reply::Accepted;
  }
  if (n == 8 && d[0] == kRefuse && d[1] == kVersion && Get16(d + 2) == 0) {
    *refusal = Get32(d + 4) ? Get32(d + 4) : DPERR_GENERIC;
    return Reply::Refused;
  }
  return Reply::None;
}

// A joined client's control message: a Left names the departed id (true);
// anything else ends the session (false).
inline bool ReadLeft(const uint8_t* d, size_t n, uint32_t* id) {
  if (n != 8 || d[0] != kLeft || d[1] != kVersion || Get16(d + 2) != 0 || Get32(d + 4) == 0) return false;
  *id = Get32(d + 4);
  return true;
}

inline std::vector<uint8_t> Probe(const NetGuid& application) {
  std::vector<uint8_t> m(kDiscoverySize, 0);
  Put16(&m[0], kVersion);
  m[2] = kProbe;
  std::memcpy(&m[4], application.bytes, 16);
  return m;
}

inline bool IsProbe(const uint8_t* d, size_t n, const NetGuid& application) {
  return n == kDiscoverySize && Get16(d) == kVersion && d[2] == kProbe && d[3] == 0 &&
         std::memcmp(d + 4, application.bytes, 16) == 0;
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
  if (n != kDiscoverySize || Get16(d) != kVersion || d[2] != kAnswer ||
      std::memcmp(d + 4, application.bytes, 16) != 0) {
    return false;
  }
  const uint8_t length = d[39];
  if (length > 63 || d[38] == 0 || d[38] > 16 || Get16(d + 36) == 0 || std::memchr(d + 40, 0, length)) return false;
  out->players = d[3];
  std::memcpy(out->instance.bytes, d + 20, 16);
  out->port = uint16_t(Get16(d + 36));
  out->maxPlayers = d[38];
  out->name.assign(reinterpret_cast<const char*>(d + 40), length);
  return true;
}

}  // namespace platform::enetwire
