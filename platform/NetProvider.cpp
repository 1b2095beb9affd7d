/*
 * Passes network calls to a NetObject made by the provider chosen on first use. Most calls go
 * through Check first, which counts them by kind and may return an injected error in place of the
 * real call. Outputs are reset before that, so a failed call leaves no old values behind. The
 * counters and injections are shared by all objects and guarded by one mutex, which is released
 * before the provider is called.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/NetBackend.h"
#include "platform/Platform.h"

namespace platform {
namespace {

// Per kind of call, the number made so far and the errors waiting to be returned.
struct NetFaults {
  std::mutex mutex;
  uint64_t calls[static_cast<size_t>(NetCall::Count)] = {};
  struct Injection {
    // Counted from the start of the run, not from the injection.
    uint64_t atCall;  // 0: every call
    Result code;
  };
  std::vector<Injection> injections[static_cast<size_t>(NetCall::Count)];
};

NetFaults& Faults() {
  static NetFaults* faults = new NetFaults;
  return *faults;
}

// Counts the call, then returns the first injection in the list that matches. One with atCall 0
// stays and hits again; a numbered one is used up.
Result Check(NetCall call) {
  NetFaults& f = Faults();
  std::lock_guard guard(f.mutex);
  const size_t k = static_cast<size_t>(call);
  const uint64_t n = ++f.calls[k];
  auto& list = f.injections[k];
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->atCall == 0) return it->code;
    if (it->atCall == n) {
      // Copied out because erase destroys the entry.
      const Result code = it->code;
      list.erase(it);
      return code;
    }
  }
  return kOk;
}

const NetOps& Chosen() {
  static const NetOps* ops = [] {
    const char* env = std::getenv("ZOLTARIC_NET");
    const NetOps* enet = EnetNetOps();
    if (env && std::strcmp(env, "hub") == 0) return &HubNetOps();
    // A request for enet in a build without it goes on to the message below and ends with the hub.
    if (env && std::strcmp(env, "enet") == 0 && enet) return enet;
    if (env && *env) {
      std::fprintf(stderr, "ZOLTARIC_NET=%s is not a network provider of this build; using the hub\n", env);
      return &HubNetOps();
    }
    // Reached when the variable is unset or empty: the hub for the headless backend or a build
    // without enet, otherwise enet.
    return (ActiveBackend() == Backend::Headless || !enet) ? &HubNetOps() : enet;
  }();
  return *ops;
}

}  // namespace

void InjectNetFault(NetCall call, uint32_t nthCall, Result code) {
  NetFaults& f = Faults();
  std::lock_guard guard(f.mutex);
  const size_t k = static_cast<size_t>(call);
  // With 5 calls made, nthCall 2 is stored as 7, the second call from now; nthCall 0 stays 0 and
  // hits every call.
  f.injections[k].push_back({nthCall == 0 ? 0 : f.calls[k] + nthCall, code});
}

void ClearNetFaults() {
  NetFaults& f = Faults();
  std::lock_guard guard(f.mutex);
  // The call counts stay, which does no harm as new injections are placed relative to them.
  for (auto& list : f.injections) list.clear();
}

const char* NetProviderName() { return Chosen().name; }

Result NetCreate(NetObject** out) {
  *out = nullptr;
  if (Result r = Check(NetCall::Create)) return r;
  *out = Chosen().create();
  // A provider that returns null is reported as out of memory.
  return *out ? DP_OK : DPERR_OUTOFMEMORY;
}

// Closes before deleting, so the caller need not call NetClose first. The pointer is invalid
// afterwards.
void NetRelease(NetObject* object) {
  if (!object) return;
  object->Close();
  delete object;
}

Result NetEnumConnections(NetObject* object, const NetGuid& application, std::vector<NetConnectionEntry>& out) {
  out.clear();
  if (Result r = Check(NetCall::EnumConnections)) return r;
  return object->EnumConnections(application, out);
}

Result NetInitializeConnection(NetObject* object, const void* data, size_t size) {
  if (Result r = Check(NetCall::InitializeConnection)) return r;
  return object->InitializeConnection(data, size);
}

Result NetEnumSessions(NetObject* object, const NetGuid& application, std::vector<NetSessionEntry>& out) {
  out.clear();
  if (Result r = Check(NetCall::EnumSessions)) return r;
  return object->EnumSessions(application, out);
}

Result NetOpenHost(NetObject* object, const NetHostDescription& description) {
  if (Result r = Check(NetCall::OpenHost)) return r;
  return object->OpenHost(description);
}

Result NetOpenJoin(NetObject* object, const NetGuid& instance) {
  if (Result r = Check(NetCall::OpenJoin)) return r;
  return object->OpenJoin(instance);
}

Result NetCreatePlayer(NetObject* object, const char* shortName, Event* event, uint32_t* id) {
  *id = 0;
  if (Result r = Check(NetCall::CreatePlayer)) return r;
  return object->CreatePlayer(shortName, event, id);
}

// This call and the next two skip Check, so they are not counted and no fault can be injected into
// them; NetReceive and NetGetHost do the same.
Result NetDestroyPlayer(NetObject* object, uint32_t id) { return object->DestroyPlayer(id); }
Result NetDropPlayer(NetObject* object, uint32_t id) { return object->DropPlayer(id); }
Result NetClose(NetObject* object) { return object->Close(); }

Result NetGetCaps(NetObject* object, NetCaps& caps) {
  caps = {};
  if (Result r = Check(NetCall::GetCaps)) return r;
  return object->GetCaps(caps);
}

Result NetSend(NetObject* object, uint32_t from, const void* data, size_t size) {
  if (Result r = Check(NetCall::Send)) return r;
  return object->Send(from, data, size);
}

Result NetReceive(NetObject* object, uint32_t* from, void* buffer, uint32_t* size) {
  return object->Receive(from, buffer, size);
}

Result NetGetHost(NetObject* object, uint32_t* hostId) {
  *hostId = 0;
  // Null is answered here with an error, and *hostId is 0 by then.
  return object ? object->GetHost(hostId) : DPERR_INVALIDOBJECT;
}

Result NetGetSendQueue(NetObject* object, uint32_t from, uint32_t* bytes) {
  *bytes = 0;
  if (Result r = Check(NetCall::GetSendQueue)) return r;
  return object->GetSendQueue(from, bytes);
}

Result NetLobbyConnectionSettings() { return DPERR_NOTLOBBIED; }

bool NetComputerName(std::string& out) {
  out.clear();
  // The result is a bool, so the injected code itself is lost and out stays empty.
  if (Check(NetCall::ComputerName)) return false;
  return Chosen().computerName(out);
}

bool NetUserName(std::string& out) {
  out.clear();
  if (Check(NetCall::UserName)) return false;
  return Chosen().userName(out);
}

}  // namespace platform

#ifndef ZOLTARIC_HAVE_ENET
namespace platform {
// This build carries only the loopback hub.
const NetOps* EnetNetOps() { return nullptr; }
}  // namespace platform
#endif
