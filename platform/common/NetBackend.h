// The network provider's operations: each provider implements one NetObject
// kind and a factory; NetProvider.cpp chooses the factory once.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/NetProvider.h"

namespace platform {

class NetObject {
 public:
  virtual ~NetObject() = default;
  virtual Result EnumConnections(const NetGuid& application, std::vector<NetConnectionEntry>& out) = 0;
  virtual Result InitializeConnection(const void* data, size_t size) = 0;
  virtual Result EnumSessions(const NetGuid& application, std::vector<NetSessionEntry>& out) = 0;
  virtual Result OpenHost(const NetHostDescription& description) = 0;
  virtual Result OpenJoin(const NetGuid& instance) = 0;
  virtual Result CreatePlayer(const char* shortName, Event* event, uint32_t* id) = 0;
  virtual Result DestroyPlayer(uint32_t id) = 0;
  virtual Result DropPlayer(uint32_t id) = 0;
  virtual Result Close() = 0;
  virtual Result GetCaps(NetCaps& caps) = 0;
  virtual Result Send(uint32_t from, const void* data, size_t size) = 0;
  virtual Result Receive(uint32_t* from, void* buffer, uint32_t* size) = 0;
  virtual Result GetHost(uint32_t* hostId) = 0;
  virtual Result GetSendQueue(uint32_t from, uint32_t* bytes) = 0;
};

struct NetOps {
  const char* name;
  NetObject* (*create)();  // null when out of resources
  bool (*computerName)(std::string& out);
  bool (*userName)(std::string& out);
};

const NetOps& HubNetOps();
const NetOps* EnetNetOps();  // null when the build has no ENet

// A provider's one connection: the entry its EnumConnections offers, and the
// only data its InitializeConnection accepts, once.
struct NetConnection {
  const char* name;
  const uint8_t* data;
  size_t size;
};

inline void OfferConnection(const NetConnection& connection, std::vector<NetConnectionEntry>& out) {
  out.push_back({connection.name, std::vector<uint8_t>(connection.data, connection.data + connection.size)});
}

inline Result AcceptConnection(const NetConnection& connection, bool& initialised, const void* data, size_t size) {
  if (initialised) return DPERR_ALREADYINITIALIZED;
  if (!data || size != connection.size || std::memcmp(data, connection.data, size) != 0) return DPERR_INVALIDPARAMS;
  initialised = true;
  return DP_OK;
}

// The host's own names, for the real providers.
bool SystemComputerName(std::string& out);
bool SystemUserName(std::string& out);

}  // namespace platform
