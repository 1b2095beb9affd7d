// The network provider: what the transport uses of a session service. One
// object per machine lists connections and sessions, hosts or joins one
// session, holds one local player and sends unreliable packets to all the
// other players. The provider is chosen once, by ZOLTARIC_NET ("hub", the
// in-process loopback hub, or "enet", UDP on the local network); without it
// the headless backend uses the hub and the real one ENet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Platform.h"

namespace platform {

// Result codes, with the values of the session service's public header.
inline constexpr Result DpErr(uint32_t code) { return 0x88770000u | code; }
inline constexpr Result DP_OK = 0;
inline constexpr Result DPERR_ALREADYINITIALIZED = DpErr(5);
inline constexpr Result DPERR_ACCESSDENIED = DpErr(10);
inline constexpr Result DPERR_ACTIVEPLAYERS = DpErr(20);
inline constexpr Result DPERR_BUFFERTOOSMALL = DpErr(30);
inline constexpr Result DPERR_CANTADDPLAYER = DpErr(40);
inline constexpr Result DPERR_CANTCREATEGROUP = DpErr(50);
inline constexpr Result DPERR_CANTCREATEPLAYER = DpErr(60);
inline constexpr Result DPERR_CANTCREATESESSION = DpErr(70);
inline constexpr Result DPERR_CAPSNOTAVAILABLEYET = DpErr(80);
inline constexpr Result DPERR_EXCEPTION = DpErr(90);
inline constexpr Result DPERR_GENERIC = 0x80004005u;
inline constexpr Result DPERR_INVALIDFLAGS = DpErr(120);
inline constexpr Result DPERR_INVALIDOBJECT = DpErr(130);
inline constexpr Result DPERR_INVALIDPARAMS = 0x80070057u;
inline constexpr Result DPERR_INVALIDPLAYER = DpErr(150);
inline constexpr Result DPERR_INVALIDGROUP = DpErr(155);
inline constexpr Result DPERR_NOCAPS = DpErr(160);
inline constexpr Result DPERR_NOCONNECTION = DpErr(170);
inline constexpr Result DPERR_OUTOFMEMORY = 0x8007000Eu;
inline constexpr Result DPERR_NOMESSAGES = DpErr(190);
inline constexpr Result DPERR_NONAMESERVERFOUND = DpErr(200);
inline constexpr Result DPERR_NOPLAYERS = DpErr(210);
inline constexpr Result DPERR_NOSESSIONS = DpErr(220);
inline constexpr Result DPERR_PENDING = 0x8000000Au;
inline constexpr Result DPERR_SENDTOOBIG = DpErr(230);
inline constexpr Result DPERR_TIMEOUT = DpErr(240);
inline constexpr Result DPERR_UNAVAILABLE = DpErr(250);
inline constexpr Result DPERR_UNSUPPORTED = 0x80004001u;
inline constexpr Result DPERR_BUSY = DpErr(270);
inline constexpr Result DPERR_USERCANCEL = DpErr(280);
inline constexpr Result DPERR_NOINTERFACE = 0x80004002u;
inline constexpr Result DPERR_CANNOTCREATESERVER = DpErr(290);
inline constexpr Result DPERR_PLAYERLOST = DpErr(300);
inline constexpr Result DPERR_SESSIONLOST = DpErr(310);
inline constexpr Result DPERR_UNINITIALIZED = DpErr(320);
inline constexpr Result DPERR_NONEWPLAYERS = DpErr(330);
inline constexpr Result DPERR_INVALIDPASSWORD = DpErr(340);
inline constexpr Result DPERR_CONNECTING = DpErr(350);
inline constexpr Result DPERR_CONNECTIONLOST = DpErr(360);
inline constexpr Result DPERR_UNKNOWNMESSAGE = DpErr(370);
inline constexpr Result DPERR_CANCELFAILED = DpErr(380);
inline constexpr Result DPERR_INVALIDPRIORITY = DpErr(390);
inline constexpr Result DPERR_BUFFERTOOLARGE = DpErr(1000);
inline constexpr Result DPERR_CANTCREATEPROCESS = DpErr(1010);
inline constexpr Result DPERR_APPNOTSTARTED = DpErr(1020);
inline constexpr Result DPERR_INVALIDINTERFACE = DpErr(1030);
inline constexpr Result DPERR_UNKNOWNAPPLICATION = DpErr(1050);
inline constexpr Result DPERR_NOTLOBBIED = DpErr(1070);
inline constexpr Result DPERR_AUTHENTICATIONFAILED = DpErr(2000);
inline constexpr Result DPERR_CANTLOADSSPI = DpErr(2010);
inline constexpr Result DPERR_ENCRYPTIONFAILED = DpErr(2020);
inline constexpr Result DPERR_SIGNFAILED = DpErr(2030);
inline constexpr Result DPERR_CANTLOADSECURITYPACKAGE = DpErr(2040);
inline constexpr Result DPERR_ENCRYPTIONNOTSUPPORTED = DpErr(2050);
inline constexpr Result DPERR_CANTLOADCAPI = DpErr(2060);
inline constexpr Result DPERR_NOTLOGGEDIN = DpErr(2070);
inline constexpr Result DPERR_LOGONDENIED = DpErr(2080);
inline constexpr Result CLASS_E_NOAGGREGATION = 0x80040110u;

// System messages, {u32 type, u32 player id}, received with sender id 0.
inline constexpr uint32_t DPSYS_CREATEPLAYERORGROUP = 0x0003;
inline constexpr uint32_t DPSYS_DESTROYPLAYERORGROUP = 0x0005;
inline constexpr uint32_t DPSYS_SESSIONLOST = 0x0031;
inline constexpr uint32_t DPSYS_HOST = 0x0101;

// Session flags the providers honour.
inline constexpr uint32_t DPSESSION_MIGRATEHOST = 0x0004;

struct NetGuid {
  uint8_t bytes[16];
  friend bool operator==(const NetGuid&, const NetGuid&) = default;
};

struct NetConnectionEntry {
  std::string shortName;
  std::vector<uint8_t> data;  // handed back to NetInitializeConnection
};

struct NetSessionEntry {
  std::string name;
  NetGuid instance;
};

struct NetHostDescription {
  uint32_t flags;
  NetGuid application;
  uint32_t maxPlayers;
  std::string name;
};

struct NetCaps {
  uint32_t maxBufferSize;  // the largest packet a send takes
  uint32_t headerLength;   // what the provider adds to each packet
};

// One provider object (the stand-in of a session-service object).
class NetObject;

// The provider's name ("hub" or "enet"), chosen on first use.
const char* NetProviderName();

Result NetCreate(NetObject** out);
// Closes what is open and frees the object; null is ignored.
void NetRelease(NetObject* object);
Result NetEnumConnections(NetObject* object, const NetGuid& application, std::vector<NetConnectionEntry>& out);
Result NetInitializeConnection(NetObject* object, const void* data, size_t size);
// Asynchronous: the sessions of the application known so far, that still
// take players; the list keeps itself fresh between calls.
Result NetEnumSessions(NetObject* object, const NetGuid& application, std::vector<NetSessionEntry>& out);
Result NetOpenHost(NetObject* object, const NetHostDescription& description);
Result NetOpenJoin(NetObject* object, const NetGuid& instance);
// The player's id is unique in the session and never 0; `event` is set
// whenever a message for the player arrives and must outlive the player.
Result NetCreatePlayer(NetObject* object, const char* shortName, Event* event, uint32_t* id);
Result NetDestroyPlayer(NetObject* object, uint32_t id);
// The host's alone: another player leaves the session, as a peer that
// breaks the protocol does; DPERR_INVALIDPLAYER when there is none such.
Result NetDropPlayer(NetObject* object, uint32_t id);
Result NetClose(NetObject* object);
Result NetGetCaps(NetObject* object, NetCaps& caps);
// Unreliable, to every other player of the session.
Result NetSend(NetObject* object, uint32_t from, const void* data, size_t size);
// The oldest waiting message: its sender's id (0 for a system message) and
// its bytes; *size is the buffer's size in, the message's out. A message
// larger than the buffer is dropped by the provider. DPERR_NOMESSAGES when
// none waits.
Result NetReceive(NetObject* object, uint32_t* from, void* buffer, uint32_t* size);
// The session's host player (it changes when the host leaves).
Result NetGetHost(NetObject* object, uint32_t* hostId);
// Bytes still queued for sending from the player.
Result NetGetSendQueue(NetObject* object, uint32_t from, uint32_t* bytes);
// No lobby launches this program: always DPERR_NOTLOBBIED.
Result NetLobbyConnectionSettings();

// The machine's and the user's names; false when they cannot be read.
bool NetComputerName(std::string& out);
bool NetUserName(std::string& out);

// Fault injection for the provider's calls (both providers): the n-th call
// (1 = the next; 0 = every call) of the kind fails with code.
enum class NetCall : uint32_t {
  Create,
  EnumConnections,
  InitializeConnection,
  EnumSessions,
  OpenHost,
  OpenJoin,
  CreatePlayer,
  GetCaps,
  Send,
  GetSendQueue,
  ComputerName,
  UserName,
  Count,
};
void InjectNetFault(NetCall call, uint32_t nthCall, Result code);
void ClearNetFaults();

}  // namespace platform
