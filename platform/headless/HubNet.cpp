// The in-process loopback hub: every provider object of the process is a
// machine, sessions and players live in one table under one lock, and a
// packet is copied into each recipient's queue, subject to the seeded
// network conditions.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "../common/NetBackend.h"
#include "platform/NetHub.h"

namespace platform {
namespace {

constexpr NetCaps kDefaultCaps{1044, 4};
const char kConnectionName[] = "Local network";
const uint8_t kConnectionData[] = {'h', 'u', 'b', 0};
const NetConnection kConnection{kConnectionName, kConnectionData, sizeof kConnectionData};

// A sender of 0 marks a system message, since player ids start above it. Release is counted in
// sends, not in time: a packet pushed at send 10 with a delay of 3 gets releaseAt 13 and can be
// taken after three more sends by anyone in the process.
struct HubMessage {
  uint32_t from;
  std::vector<uint8_t> bytes;
  uint64_t releaseAt;  // the hub's send count from which it may be taken
};

struct HubPlayer {
  uint32_t id;
  uint64_t session;
  // Borrowed, never freed here; it must stay valid until the player is removed, because a later
  // push may set it.
  Event* event;
  std::string name;
  std::deque<HubMessage> queue;
};

// Lives until its last member closes it, not until its last player leaves, so a lost session stays
// in the table and its players can still read their queues.
struct HubSession {
  uint64_t key;
  NetGuid instance;
  NetHostDescription description;
  std::vector<uint32_t> players;  // in the order they were created
  uint32_t hostPlayer = 0;
  uint32_t members = 0;  // objects that opened it
  bool lost = false;
};

class HubObject;

// The methods here take no lock: the caller must already hold the mutex. It is not recursive, so a
// function that holds it must not call another one that locks.
struct Hub {
  std::mutex mutex;
  std::map<uint64_t, HubSession> sessions;
  std::map<uint32_t, HubPlayer> players;
  uint64_t nextSession = 1;
  uint32_t nextPlayer = 0x00A10001;  // ids are never reused in a process
  hub::Conditions conditions;
  std::mt19937 random{1};
  uint64_t sends = 0;
  NetCaps caps = kDefaultCaps;
  std::string computer = "hub";
  std::string user = "player";
  uint64_t oversized = 0;
  std::vector<HubObject*> objects;

  // Keys start at 1, so an object whose session_ is 0 finds nothing here and counts as not
  // connected.
  HubSession* Session(uint64_t key) {
    auto it = sessions.find(key);
    return it == sessions.end() ? nullptr : &it->second;
  }

  void Push(HubPlayer& to, uint32_t from, const uint8_t* data, size_t size, uint64_t delay) {
    to.queue.push_back({from, std::vector<uint8_t>(data, data + size), sends + delay});
    // A delayed packet does not wake its receiver now; Send sets the event once the count reaches
    // releaseAt.
    if (delay == 0 && to.event) to.event->Set();
  }

  // The payload is type then id, each little-endian, so id 0x00A10001 travels as 01 00 A1 00.
  // System messages skip loss and delay, and can therefore overtake packets still held back.
  void PushSystem(HubPlayer& to, uint32_t type, uint32_t id) {
    const uint8_t bytes[8] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24),
                              uint8_t(id),   uint8_t(id >> 8),   uint8_t(id >> 16),   uint8_t(id >> 24)};
    Push(to, 0, bytes, sizeof bytes, 0);
  }

  // Removes a player and tells the others; a leaving host hands the session
  // on when it may migrate, else the session is lost for everyone.
  void RemovePlayer(uint32_t id) {
    auto it = players.find(id);
    if (it == players.end()) return;
    // Looked up before the erase, which destroys the entry that holds the session key.
    HubSession* s = Session(it->second.session);
    players.erase(it);
    if (!s) return;
    // The id must leave the list before the loop below: at() throws for an id that is no longer in
    // the player table.
    std::erase(s->players, id);
    for (uint32_t other : s->players) PushSystem(players.at(other), DPSYS_DESTROYPLAYERORGROUP, id);
    if (s->hostPlayer != id) return;
    s->hostPlayer = 0;
    if ((s->description.flags & DPSESSION_MIGRATEHOST) && !s->players.empty()) {
      // The list is in creation order, so the longest-standing remaining player becomes host.
      s->hostPlayer = s->players.front();
      PushSystem(players.at(s->hostPlayer), DPSYS_HOST, 0);
    } else {
      s->lost = true;
      for (uint32_t other : s->players) PushSystem(players.at(other), DPSYS_SESSIONLOST, 0);
    }
  }
};

Hub& TheHub() {
  // Never deleted, so objects destroyed late in process exit can still lock it.
  static Hub* hub = new Hub;
  return *hub;
}

class HubObject final : public NetObject {
 public:
  HubObject() {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    h.objects.push_back(this);
  }
  ~HubObject() override {
    // Close locks and unlocks the mutex itself, so it has to run before the guard below is taken;
    // the other order would deadlock.
    Close();
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    std::erase(h.objects, this);
  }

  Result EnumConnections(const NetGuid&, std::vector<NetConnectionEntry>& out) override {
    OfferConnection(kConnection, out);
    return DP_OK;
  }

  Result InitializeConnection(const void* data, size_t size) override {
    return AcceptConnection(kConnection, initialised_, data, size);
  }

  Result EnumSessions(const NetGuid& application, std::vector<NetSessionEntry>& out) override {
    if (!initialised_) return DPERR_UNINITIALIZED;
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    for (auto& [key, s] : h.sessions) {
      if (s.lost || !(s.description.application == application) || key == session_) continue;
      // Counts players, not members: an object that has joined without creating a player takes up
      // no place.
      if (s.players.size() >= s.description.maxPlayers) continue;
      out.push_back({s.description.name, s.instance});
    }
    return DP_OK;
  }

  Result OpenHost(const NetHostDescription& description) override {
    if (!initialised_) return DPERR_UNINITIALIZED;
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    // Read under the lock, because hub::Reset clears session_ through Orphan.
    if (session_) return DPERR_ALREADYINITIALIZED;
    const uint64_t key = h.nextSession++;
    HubSession& s = h.sessions[key];
    s.key = key;
    // The identifier follows from the key alone, its eight bytes used twice under a fixed mask, so
    // different keys give different identifiers. For key 1, byte 0 is 0x01 ^ 0x5A = 0x5B and byte
    // 8 is 0x01 ^ 0x62 = 0x63.
    for (int i = 0; i < 16; ++i) s.instance.bytes[i] = uint8_t(key >> (8 * (i % 8))) ^ uint8_t(0x5A + i);
    s.description = description;
    // A request for 0 players becomes 1, and one for 40 becomes 16.
    s.description.maxPlayers = std::clamp<uint32_t>(description.maxPlayers, 1, 16);
    s.members = 1;
    session_ = key;
    hosting_ = true;
    return DP_OK;
  }

  // Joining only adds a member. A full session can still be opened; the limit is enforced when
  // CreatePlayer is called.
  Result OpenJoin(const NetGuid& instance) override {
    if (!initialised_) return DPERR_UNINITIALIZED;
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    if (session_) return DPERR_ALREADYINITIALIZED;
    for (auto& [key, s] : h.sessions) {
      if (s.instance == instance && !s.lost) {
        ++s.members;
        session_ = key;
        hosting_ = false;
        return DP_OK;
      }
    }
    return DPERR_NOSESSIONS;
  }

  Result CreatePlayer(const char* shortName, Event* event, uint32_t* id) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    HubSession* s = h.Session(session_);
    if (!s) return DPERR_NOCONNECTION;
    if (s->lost) return DPERR_SESSIONLOST;
    if (player_) return DPERR_CANTCREATEPLAYER;
    if (s->players.size() >= s->description.maxPlayers) return DPERR_NONEWPLAYERS;
    const uint32_t newId = h.nextPlayer++;
    // Announced before the new id is listed, so the newcomer gets no message about itself.
    for (uint32_t other : s->players) h.PushSystem(h.players.at(other), DPSYS_CREATEPLAYERORGROUP, newId);
    h.players[newId] = HubPlayer{newId, session_, event, shortName ? shortName : "", {}};
    s->players.push_back(newId);
    // Only the object that opened the session as host can fill an empty host place; a joiner that
    // creates its player first leaves it at 0.
    if (hosting_ && !s->hostPlayer) s->hostPlayer = newId;
    player_ = newId;
    *id = newId;
    return DP_OK;
  }

  Result DestroyPlayer(uint32_t id) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    // player_ is 0 while there is no player, so an id of 0 needs its own test or it would match.
    if (!id || id != player_) return DPERR_INVALIDPLAYER;
    h.RemovePlayer(id);
    player_ = 0;
    return DP_OK;
  }

  Result DropPlayer(uint32_t id) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    HubSession* s = h.Session(session_);
    if (!hosting_ || !s || !id || id == player_ ||
        std::find(s->players.begin(), s->players.end(), id) == s->players.end())
      return DPERR_INVALIDPLAYER;
    h.RemovePlayer(id);
    return DP_OK;
  }

  Result Close() override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    // The player goes first, while the session still exists to notify the others and pass on the
    // host role. With nothing open, Close changes nothing and still answers DP_OK.
    if (player_) h.RemovePlayer(player_);
    player_ = 0;
    if (HubSession* s = h.Session(session_); s && --s->members == 0) h.sessions.erase(session_);
    session_ = 0;
    hosting_ = false;
    return DP_OK;
  }

  Result GetCaps(NetCaps& caps) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    if (!h.Session(session_)) return DPERR_NOCONNECTION;
    caps = h.caps;
    return DP_OK;
  }

  Result Send(uint32_t from, const void* data, size_t size) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    HubSession* s = h.Session(session_);
    if (!s) return DPERR_NOCONNECTION;
    if (!from || from != player_) return DPERR_INVALIDPLAYER;
    if (size > h.caps.maxBufferSize) return DPERR_SENDTOOBIG;
    // Raised once per accepted call, before the delays are added to it, even if no one receives
    // the packet.
    ++h.sends;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t other : s->players) {
      if (other == from) continue;
      // The draw is 0 to 99, so a loss of 25 drops draws 0 to 24 and 100 drops everything. The
      // sender still gets DP_OK. Nothing is drawn while loss is off, so the delays a seed yields
      // also depend on this setting.
      if (h.conditions.lossPercent && h.random() % 100 < h.conditions.lossPercent) continue;
      // Both ends are included: a maxDelay of 3 gives 0 to 3. Each recipient gets its own draw, so
      // packets may arrive in a different order at each.
      const uint64_t delay = h.conditions.maxDelay ? h.random() % (h.conditions.maxDelay + 1) : 0;
      h.Push(h.players.at(other), from, bytes, size, delay);
    }
    // Held-back packets that are due now wake their receivers.
    if (h.conditions.maxDelay) {
      // Goes through the players of every session because the send count is shared. Testing for
      // equality is enough, as the count rises by one at a time.
      for (auto& [id, p] : h.players) {
        for (const HubMessage& m : p.queue) {
          if (m.releaseAt == h.sends && m.releaseAt != 0 && p.event) {
            p.event->Set();
            break;
          }
        }
      }
    }
    return DP_OK;
  }

  // Takes the first message that is due, which need not be the front one. On entry size is the
  // buffer's capacity, on success the message's length; both outputs stay untouched when nothing
  // is due.
  Result Receive(uint32_t* from, void* buffer, uint32_t* size) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    auto it = h.players.find(player_);
    if (it == h.players.end()) return DPERR_NOMESSAGES;
    auto& queue = it->second.queue;
    for (auto m = queue.begin(); m != queue.end();) {
      if (m->releaseAt > h.sends) {
        ++m;
        continue;
      }
      // A message too big for the buffer is discarded and counted, and the search goes on to the
      // next.
      if (m->bytes.size() > *size) {
        ++h.oversized;
        m = queue.erase(m);
        continue;
      }
      *from = m->from;
      *size = static_cast<uint32_t>(m->bytes.size());
      if (!m->bytes.empty()) std::memcpy(buffer, m->bytes.data(), m->bytes.size());
      queue.erase(m);
      return DP_OK;
    }
    return DPERR_NOMESSAGES;
  }

  Result GetHost(uint32_t* hostId) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    HubSession* s = h.Session(session_);
    if (!s) return DPERR_NOCONNECTION;
    *hostId = s->hostPlayer;
    return DP_OK;
  }

  Result GetSendQueue(uint32_t from, uint32_t* bytes) override {
    Hub& h = TheHub();
    std::lock_guard guard(h.mutex);
    if (!from || from != player_) return DPERR_INVALIDPLAYER;
    // Sums per recipient: a 100-byte packet held back for three players counts as 300. Packets
    // that are due but unread are not included.
    uint64_t total = 0;
    for (auto& [id, p] : h.players) {
      for (const HubMessage& m : p.queue) {
        if (m.from == from && m.releaseAt > h.sends) total += m.bytes.size();
      }
    }
    *bytes = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    return DP_OK;
  }

  // Forgets the session without telling anyone (the hub was reset).
  void Orphan() {
    // Reset calls this with the hub's lock held, so it must not lock.
    session_ = 0;
    player_ = 0;
    hosting_ = false;
  }

 private:
  // Close and Orphan leave this alone, so the object can open another session without choosing its
  // connection again.
  bool initialised_ = false;
  bool hosting_ = false;
  uint64_t session_ = 0;
  uint32_t player_ = 0;
};

NetObject* CreateHubObject() { return new HubObject; }

bool HubComputerName(std::string& out) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  out = h.computer;
  return !out.empty();
}

bool HubUserName(std::string& out) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  out = h.user;
  return !out.empty();
}

}  // namespace

const NetOps& HubNetOps() {
  static constexpr NetOps ops{"hub", CreateHubObject, HubComputerName, HubUserName};
  return ops;
}

namespace hub {

// Reseeding makes a run repeatable: the same seed and the same sends lose and delay the same
// packets. Packets already queued keep their release point.
void SetConditions(const Conditions& conditions) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  h.conditions = conditions;
  h.random.seed(conditions.seed);
}

void DeliverAll() {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  for (auto& [id, p] : h.players) {
    bool any = false;
    for (HubMessage& m : p.queue) {
      // No send count is below 0, so everything becomes due, and is then read in queue order.
      m.releaseAt = 0;
      any = true;
    }
    if (any && p.event) p.event->Set();
  }
}

void SetCaps(const NetCaps& caps) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  h.caps = caps;
}

void SetNames(const std::string& computer, const std::string& user) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  h.computer = computer;
  h.user = user;
}

void PostSystemMessage(uint32_t playerId, uint32_t type, uint32_t id) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  if (auto it = h.players.find(playerId); it != h.players.end()) h.PushSystem(it->second, type, id);
}

// Bypasses the size limit, loss and delay, and does not check the sender id. An unknown recipient
// is ignored.
void PostRaw(uint32_t playerId, uint32_t from, const std::vector<uint8_t>& bytes) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  if (auto it = h.players.find(playerId); it != h.players.end()) {
    h.Push(it->second, from, bytes.data(), bytes.size(), 0);
  }
}

void Reset() {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  // Objects must forget their keys before the tables are emptied. The session, player and send
  // counters keep running, so old ids never come back.
  for (HubObject* o : h.objects) o->Orphan();
  h.sessions.clear();
  h.players.clear();
  h.conditions = {};
  h.random.seed(1);
  h.caps = kDefaultCaps;
  h.computer = "hub";
  h.user = "player";
  h.oversized = 0;
}

std::string PlayerName(uint32_t playerId) {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  auto it = h.players.find(playerId);
  // An unknown player and one without a name both give an empty string.
  return it == h.players.end() ? std::string() : it->second.name;
}

uint64_t OversizedDropped() {
  Hub& h = TheHub();
  std::lock_guard guard(h.mutex);
  return h.oversized;
}

}  // namespace hub
}  // namespace platform
