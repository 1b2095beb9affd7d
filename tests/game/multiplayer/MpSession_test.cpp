// The session's own state: the header every game packet carries, the
// players' records, the text lists and their templates, the message lines
// and the session's short messages.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/multiplayer/MpPeerLimits.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/MpText.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Objtable.h"
#include "game/objects/SessionScores.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Net/NetMachine.h"
#include "platform/Clock.h"
#include "platform/Headless.h"
#include "platform/NetHub.h"
#include "support/NetEnum.h"
#include "support/RecordingPlayer.h"
#include "support/TestSupport.h"

namespace {

constexpr int32_t kLevel = 26;

bool HasWorld = true;
int32_t Running = kLevel;

class SessionStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings_ForgetCaches();
    ASSERT_STATUS(MultiplayerModule_Open(), 0);
    savedHooks = MpSession_Hooks;
    MpSession_Hooks = {+[] { return HasWorld; }, +[] { return Running; }};
    HasWorld = true;
    Running = kLevel;
    savedSettings.assign(Settings_Get(), Settings_Get() + kSettingsWordCount);
    NetOwnSlot = 1;
    NetIsHost = 0;
    MpState_Reset();
  }
  void TearDown() override {
    std::copy(savedSettings.begin(), savedSettings.end(), Settings_Get());
    MpSession_Hooks = savedHooks;
    std::memset(NetMachine::Process().playerSlots, 0, sizeof NetMachine::Process().playerSlots);
    MpState_Reset();
    MpText_FreeLists();
    MpHostLevel = 0;
    MpOptionFlag = 0;
    NetOwnSlot = 1;
    NetIsHost = 0;
    MultiplayerModule_Close();
    Settings_ForgetCaches();
  }

  // A header from slot 3 (id 0x33) as the transport hands it over.
  static SessionInfo From3(uint32_t serial = 1, int16_t level = kLevel) {
    SessionInfo h;
    h.senderSlot = 3;
    h.playerId = 0x33;
    h.serial = serial;
    h.level = level;
    h.options = 7;  // team 7
    return h;
  }
  struct Read {
    uint32_t consumed;
    uint32_t accept;
    const SessionInfo* context;
  };
  static Read Decode(const SessionInfo& h, uint32_t senderId, uint8_t senderSlot, uint32_t available = 16) {
    uint8_t bytes[16];
    SessionInfo_Write(h, bytes);
    void* context = nullptr;
    uint32_t accept = 7;
    const uint32_t consumed = SessionInfo_DecodeHook(bytes, available, senderId, senderSlot, &context, &accept);
    return {consumed, accept, static_cast<const SessionInfo*>(context)};
  }

  testsupport::TempFolder temp;
  MpSessionHooks savedHooks{};
  std::vector<uint32_t> savedSettings;
};

TEST_F(SessionStateTest, TheLocalHeaderGoesOnTheWireAsItsSixteenBytes) {
  NetOwnSlot = 4;
  NetOwnPlayerId = 0x01020304;
  NetIsHost = 1;
  // Teams 0-15 play for sides 2-17; no team (31) and the teams past the
  // sides (16-30) for side 1.
  for (const auto& [team, side] : {std::pair<uint32_t, uint32_t>{0, 2}, {3, 5}, {15, 17}, {16, 1}, {30, 1}, {31, 1}}) {
    MpSession_UpdateLocalInfo(0xABCD0000u | team, 22);
    EXPECT_EQ(MpPlayerTeam[4], side) << team;
  }
  uint8_t wire[16];
  ASSERT_EQ(SessionInfo_EncodeHook(wire), 16u);
  const uint8_t expected[16] = {31, 0, 0xCD, 0xAB, 4, 3, 2, 1, 6, 0, 0, 0, 22, 0, 4, 4};
  EXPECT_EQ(0, std::memcmp(wire, expected, 16));
  NetIsHost = 0;
  MpSession_UpdateLocalInfo(31, -1);
  ASSERT_EQ(SessionInfo_EncodeHook(wire), 16u);
  EXPECT_EQ(wire[12], 0xFF);
  EXPECT_EQ(wire[13], 0xFF);
  EXPECT_EQ(wire[15], 0);  // a client's host byte
  NetOwnPlayerId = 0;
}

TEST_F(SessionStateTest, AHeaderIsAcceptedOnlyFromTheSlotAndIdTheTransportChecked) {
  struct Case {
    const char* what;
    SessionInfo header;
    uint32_t senderId;
    uint8_t senderSlot;
    uint32_t available;
    bool world;
    uint32_t accept;
    uint32_t side;  // of slot 3 afterwards
  };
  SessionInfo slot0 = From3();
  slot0.senderSlot = 0;
  const Case cases[] = {
      {"as checked", From3(), 0x33, 3, 16, true, 1, 9},
      {"in another level: sides only", From3(1, 22), 0x33, 3, 16, true, 0, 9},
      {"another slot than the transport's", From3(), 0x33, 2, 16, true, 0, 0},
      {"another id than the sender's", From3(), 0x34, 3, 16, true, 0, 0},
      {"slot 0", slot0, 0x33, 0, 16, true, 0, 0},
      {"no world", From3(), 0x33, 3, 16, false, 0, 0},
      {"short", From3(), 0x33, 3, 15, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MpState_Reset();
    MpPlayerIds[3] = 0x33;
    HasWorld = c.world;
    const Read r = Decode(c.header, c.senderId, c.senderSlot, c.available);
    EXPECT_EQ(r.consumed, c.available < 16 ? c.available : 16u);
    EXPECT_EQ(r.accept, c.accept);
    EXPECT_EQ(MpPlayerTeam[3], c.side);
    EXPECT_EQ(MpPlayerSeen[3], c.accept);
    if (c.available == 16) {
      ASSERT_NE(r.context, nullptr);
      EXPECT_EQ(r.context->serial, c.header.serial);
      EXPECT_EQ(r.context->fromHost, 0);
    }
  }
  // An id this machine has not recorded for the slot (a new player not yet
  // announced) is refused too.
  MpState_Reset();
  MpPlayerIds[3] = 0x99;
  EXPECT_EQ(Decode(From3(), 0x33, 3).accept, 0u);
}

TEST_F(SessionStateTest, AnOlderSerialChangesNothing) {
  MpPlayerIds[3] = 0x33;
  ASSERT_EQ(Decode(From3(5), 0x33, 3).accept, 1u);
  SessionInfo older = From3(4);
  older.options = 2;                             // team 2
  EXPECT_EQ(Decode(older, 0x33, 3).accept, 1u);  // the packet still applies
  EXPECT_EQ(MpPlayerTeam[3], 9u);
  SessionInfo newer = From3(5);
  newer.options = 2;
  Decode(newer, 0x33, 3);
  EXPECT_EQ(MpPlayerTeam[3], 4u);
}

struct HubMachine {
  HubMachine() {
    NetMachineScope scope(m);
    EXPECT_STATUS(Net_OpenMachine(), 0);
  }
  ~HubMachine() {
    NetMachineScope scope(m);
    Net_CloseMachine();
  }
  Status Host() {
    NetMachineScope scope(m);
    void* connection = nullptr;
    EXPECT_STATUS(Net_EnumConnections(testsupport::TakeFirst, &connection), 0);
    if (Status s = Net_InitializeConnection(connection)) return s;
    Net_FreeEnumBlock(connection);
    return Net_HostSession(nullptr);
  }
  NetMachine m;
};

// The host's header carries the session's options; a client's header with
// its host byte set is still a client's, whose settings are its own.
TEST_F(SessionStateTest, TheOptionsAndLevelComeFromTheHostAlone) {
  platform::hub::Reset();
  HubMachine host;
  ASSERT_STATUS(host.Host(), 0);
  NetMachineScope scope(host.m);
  const uint32_t hostId = host.m.ownPlayerId.load();
  ASSERT_EQ(Net_GetHostId(), hostId);

  const uint32_t options =
      5u | 3u << 5 | 7u << 10 | 4u << 16 | 1u << 23 | 1u << 26 | 1u << 27 | 1u << 28 | 1u << 29 | 1u << 30;
  for (const bool fromHost : {false, true}) {
    SCOPED_TRACE(fromHost);
    MpState_Reset();
    for (int w : {kSettingCatchup, kSettingArena, kSettingGameType, kSettingRespawn, kSettingFriendlyFire,
                  kSettingRecharge, kSettingShowNames, kSettingLandscapeDamage}) {
      Settings_Word(w) = 0;
    }
    MpOptionFlag = 0;
    MpHostLevel = 0;
    SessionInfo h = From3(1, 22);  // the host in another level still sets it
    h.playerId = fromHost ? hostId : hostId + 100;
    h.options = options;
    h.hostSlot = 3;
    MpPlayerIds[3] = h.playerId;
    const Read r = Decode(h, h.playerId, 3);
    ASSERT_NE(r.context, nullptr);
    EXPECT_EQ(r.context->fromHost, fromHost ? 1 : 0);
    EXPECT_EQ(r.accept, 0u);
    EXPECT_EQ(MpPlayerTeam[3], 7u);
    EXPECT_EQ(Settings_Word(kSettingCatchup), fromHost ? 3 : 0);
    EXPECT_EQ(Settings_Word(kSettingArena), fromHost ? 7 : 0);
    EXPECT_EQ(Settings_Word(kSettingGameType), fromHost ? 4 : 0);
    EXPECT_EQ(MpOptionFlag, fromHost ? 1 : 0);
    for (int w :
         {kSettingRespawn, kSettingFriendlyFire, kSettingRecharge, kSettingShowNames, kSettingLandscapeDamage}) {
      EXPECT_EQ(Settings_Word(w), fromHost ? 1 : 0) << w;
    }
    EXPECT_EQ(MpHostLevel, fromHost ? 22 : 0);
  }
  Net_CloseSession();
  platform::hub::Reset();
}

TEST_F(SessionStateTest, TheSlotTableTellsWhoCameAndWhoLeft) {
  NetMachine& process = NetMachine::Process();
  // The departing player's ghost, made under its owner number.
  NetOwnSlot = 5;
  auto* ghost = new TimedDynamicObject;
  NetOwnSlot = 2;
  ASSERT_EQ(Handle_Owner(ghost->handle), 5u);

  process.playerSlots[2] = 0x22;
  process.playerSlots[5] = 0x55;
  MpScores[5].score = 40;
  EXPECT_FALSE(MpPlayers_AnnounceLocal());  // the first sight kills nothing
  EXPECT_EQ(MpPlayerIds[5], 0x55u);
  EXPECT_EQ(MpPlayerIds[2], 0x22u);
  EXPECT_EQ(MpPlayerSeen[5], 1);
  EXPECT_EQ(MpPlayerSeen[2], 0);  // its own
  EXPECT_EQ(MpPlayerPresent[2], 1);
  EXPECT_EQ(MpScores[5].score, 0);
  MpPlayerPresent[5] = 1;
  MpPlayerSeen[5] = 0;
  EXPECT_FALSE(MpPlayers_AnnounceLocal());  // nothing changed
  EXPECT_EQ(MpPlayerSeen[5], 0);

  // Slot 5 changes hands: the old player's objects go, the new one's name
  // is to be asked for.
  process.playerSlots[5] = 0x56;
  EXPECT_TRUE(MpPlayers_AnnounceLocal());
  EXPECT_EQ(ghost->flags & kFlagPresent, 0u);
  EXPECT_EQ(MpPlayerPresent[5], 0);
  EXPECT_EQ(MpPlayerSeen[5], 1);
  EXPECT_EQ(MpPlayerIds[5], 0x56u);
  delete ghost;

  // Without a slot nothing is tracked.
  NetOwnSlot = 0;
  process.playerSlots[6] = 0x66;
  EXPECT_FALSE(MpPlayers_AnnounceLocal());
  EXPECT_EQ(MpPlayerIds[6], 0u);
}

TEST_F(SessionStateTest, TheLocalNameComesOnceFromTheSettingsOrTheNameList) {
  const std::filesystem::path folder = Settings_GetGamePath();
  std::filesystem::create_directories(folder);
  Settings_SaveNetPlayerName("Settled", "SET");
  NetOwnSlot = 2;
  NetIsHost = 1;
  Settings_Word(kSettingWinningScore) = 100000;
  EXPECT_FALSE(MpPlayers_AnnounceLocal());
  EXPECT_STREQ(MpPlayerName[2], "Settled");
  EXPECT_STREQ(MpPlayerInitials[2], "SET");
  // The session's score has 16 bits: the highest setting is its highest.
  EXPECT_EQ(MpWinningScore, 65535);

  std::ofstream(folder / "Names.txt")
      << "# the network name, then the initials\n  A name much longer than fifteen\nABCDEFG\n";
  MpText_FreeLists();
  MpState_Reset();
  Settings_Word(kSettingWinningScore) = 1000;
  MpPlayers_AnnounceLocal();
  EXPECT_STREQ(MpPlayerName[2], "A name much lon");
  EXPECT_STREQ(MpPlayerInitials[2], "ABCDE");
  EXPECT_EQ(MpWinningScore, 1000);
}

TEST_F(SessionStateTest, TextFilesGiveTheirUsableLinesOrTheFallback) {
  const std::filesystem::path folder = Settings_GetGamePath();
  std::filesystem::create_directories(folder);
  std::string lines = "# a comment\n\n   \r\n\t@1 hit @2\r\n";
  lines += std::string(300, 'x') + "\n";
  for (int i = 0; i < 12; ++i) lines += "line " + std::to_string(i) + "\n";
  std::ofstream(folder / "kill.txt") << lines;
  std::ofstream(folder / "Die.txt") << "\n# only a comment\n   \n";
  EXPECT_EQ(MpText_LoadList(kMpTextKill), 10u);
  EXPECT_STREQ(MpText_Line(kMpTextKill, 0), "@1 hit @2");
  EXPECT_EQ(std::string(MpText_Line(kMpTextKill, 1)), std::string(256, 'x'));  // the rest of it is no line
  EXPECT_STREQ(MpText_Line(kMpTextKill, 2), "line 0");
  EXPECT_STREQ(MpText_Line(kMpTextKill, 9), "line 7");
  EXPECT_EQ(MpText_Line(kMpTextKill, 10), nullptr);
  // Nothing usable: the fallback, "null" without the Text records.
  EXPECT_EQ(MpText_LoadList(kMpTextDie), 1u);
  EXPECT_STREQ(MpText_Line(kMpTextDie, 0), "null");
  EXPECT_EQ(MpText_LoadList(kMpTextNames), 1u);
  EXPECT_STREQ(MpText_Line(kMpTextNames, 0), "");
  // A file past the cap is not read.
  std::ofstream(folder / "Host.txt") << std::string(kMpTextFileMaxBytes + 1, 'h');
  EXPECT_EQ(MpText_LoadList(kMpTextHost), 1u);
  EXPECT_STREQ(MpText_Line(kMpTextHost, 0), "");
  EXPECT_EQ(MpText_LoadList(99), 0u);
  EXPECT_EQ(MpText_Line(99, 0), nullptr);
}

TEST_F(SessionStateTest, NamesAreSubstitutedIntoTemplates) {
  std::strcpy(MpPlayerName[2], "Ann");
  MpPlayerPresent[2] = 1;
  std::strcpy(MpPlayerName[5], "Bo");  // not yet known
  struct Case {
    const char* text;
    uint32_t size;
    const char* out;
  };
  const Case cases[] = {
      {"@1 beat @2!", 64, "Ann beat a stranger!"},
      {"@2 then @1", 64, "a stranger then Ann"},
      {"ends in @", 64, "ends in "},
      {"@3 and @x", 64, "3 and x"},
      {"@@1", 64, "@1"},  // the second "@" is copied as it stands
      {"@1 beat @2!", 8, "Ann bea"},
      {"", 64, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    std::memset(out, '#', sizeof out);
    MpText_SubstituteNames(out, c.size, c.text, 2, 5, 0);
    EXPECT_STREQ(out, c.out) << c.text;
  }
  // A player number outside the slots has no name: its digit stays.
  char out[32];
  MpText_SubstituteNames(out, sizeof out, "@1/@2", 17, -1, 0);
  EXPECT_STREQ(out, "1/2");
  // Sides name themselves by Text record; without the records, the digits.
  MpText_SubstituteNames(out, sizeof out, "@1 won", 3, 0, 1);
  EXPECT_STREQ(out, "1 won");
  MpText_SubstituteNames(out, 0, "@1", 2, 2, 0);  // no room: nothing written
}

TEST_F(SessionStateTest, MessageLinesTakeTheFreeLineOrTheOldest) {
  MessageLine* first = MessageLine_Alloc();
  EXPECT_EQ(first, &MpMessageLines[0]);
  EXPECT_EQ(first->time, 7500000u);
  EXPECT_EQ(MessageLine_Alloc(), &MpMessageLines[1]);
  MpMessageLines[1].time = 0;
  EXPECT_EQ(MessageLine_Alloc(), &MpMessageLines[1]);
  EXPECT_EQ(MessageLine_Alloc(), &MpMessageLines[2]);
  EXPECT_EQ(MessageLine_Alloc(), &MpMessageLines[3]);
  // All in use: the line at the ring index, which moves on.
  MpMessageLines[0].time = 5;
  EXPECT_EQ(MessageLine_Alloc(), &MpMessageLines[0]);
  EXPECT_EQ(MpMessageLines[0].time, 7500000u);
  EXPECT_EQ(MpMessageLineIndex, 1u);
  EXPECT_EQ(MessageLine_Alloc(), &MpMessageLines[1]);
  EXPECT_EQ(MpMessageLineIndex, 2u);
}

// The names: a request names a slot, the answer carries the named player's
// initials and name, always ended on arrival.
TEST_F(SessionStateTest, PlayerInfoTravelsEndedAndForTheSendersSlot) {
  NetOwnSlot = 2;
  std::memcpy(MpPlayerInitials[2], "ABCDEF", 6);  // no terminator of its own
  std::memcpy(MpPlayerName[2], "0123456789abcdef", 16);
  uint8_t wire[40];
  EXPECT_EQ(MpMsg_EncodePlayerInfo(wire, 31, 0), -1);
  ASSERT_EQ(MpMsg_EncodePlayerInfo(wire, sizeof wire, 0), 32);
  EXPECT_EQ(0, std::memcmp(wire, "ABCDEF0123456789abcdef", 22));
  for (int i = 22; i < 32; ++i) EXPECT_EQ(wire[i], 0) << i;

  SessionInfo from7;
  from7.senderSlot = 7;
  EXPECT_EQ(MpMsg_DecodePlayerInfo(wire, 31, &from7), 31u);  // short: taken whole, nothing stored
  EXPECT_EQ(MpPlayerPresent[7], 0);
  EXPECT_EQ(MpMsg_DecodePlayerInfo(wire, 40, &from7), 32u);
  EXPECT_EQ(MpPlayerPresent[7], 1);
  EXPECT_STREQ(MpPlayerInitials[7], "ABCDE");
  EXPECT_STREQ(MpPlayerName[7], "0123456789abcde");
  SessionInfo from0;
  MpMsg_DecodePlayerInfo(wire, 32, &from0);
  EXPECT_EQ(MpPlayerPresent[0], 0);

  EXPECT_EQ(MpMsg_EncodePlayerInfoRequest(wire, 3, 9), -1);
  ASSERT_EQ(MpMsg_EncodePlayerInfoRequest(wire, 4, 9), 4);
  EXPECT_EQ(wire[0], 9);
  EXPECT_EQ(MpMsg_DecodePlayerInfoRequest(wire, 4, &from7), 4u);
  EXPECT_EQ(MpMsg_DecodePlayerInfoRequest(wire, 3, &from7), 3u);
}

TEST_F(SessionStateTest, TextLinesCarryTheirLengthAndStopAtTwoHundred) {
  static testsupport::RecordingPlayer player;
  const PlayerHooks saved = Player_Hooks;
  Player_Hooks.first = +[]() -> ObjectPlayer* { return &player; };
  auto& shown = player.texts;
  shown.clear();
  uint8_t wire[256];
  EXPECT_EQ(MpMsg_EncodeTextLine(wire, 64, 0), 0);  // no text: nothing
  for (const size_t length : {size_t{0}, size_t{5}, size_t{199}, size_t{200}, size_t{250}}) {
    SCOPED_TRACE(length);
    const std::string text(length, 't');
    const int32_t n = MpMsg_EncodeTextLine(wire, sizeof wire, reinterpret_cast<uintptr_t>(text.c_str()));
    const int32_t body = length >= 200 ? 200 : static_cast<int32_t>(length + 1);
    ASSERT_EQ(n, 1 + body);
    EXPECT_EQ(wire[0], body);
    EXPECT_EQ(MpMsg_EncodeTextLine(wire, n - 1, reinterpret_cast<uintptr_t>(text.c_str())), -1);
    MpMsg_EncodeTextLine(wire, sizeof wire, reinterpret_cast<uintptr_t>(text.c_str()));
    EXPECT_EQ(MpMsg_DecodeTextLine(wire, static_cast<uint32_t>(n) + 3, nullptr), static_cast<uint32_t>(n));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), std::make_pair(text.substr(0, 200), false));  // a message, not a hint
  }
  // A length past what arrived: nothing shown, the rest taken.
  shown.clear();
  wire[0] = 50;
  EXPECT_EQ(MpMsg_DecodeTextLine(wire, 20, nullptr), 20u);
  EXPECT_EQ(MpMsg_DecodeTextLine(wire, 0, nullptr), 0u);
  EXPECT_TRUE(shown.empty());
  Player_Hooks = saved;
}

TEST_F(SessionStateTest, SoundCuesAreTheirSizeAndCarryTheHighBytes) {
  const ShortVector at{0x1234, -0x100, 0x7F00};
  const NetSoundArgs cue{0x1FF, &at, 0x20000, 0x8000, 3};
  uint8_t wire[16];
  using Encode = int32_t (*)(uint8_t*, int32_t, uintptr_t);
  using Decode = uint32_t (*)(const uint8_t*, uint32_t, void*);
  const struct {
    Encode encode;
    Decode decode;
    int32_t size;
  } types[] = {{MpMsg_EncodeSoundCue, MpMsg_DecodeSoundCue, 4},
               {MpMsg_EncodeSoundCuePitch, MpMsg_DecodeSoundCuePitch, 8},
               {MpMsg_EncodeSoundCueVolume, MpMsg_DecodeSoundCueVolume, 8},
               {MpMsg_EncodeSoundCuePitchVolume, MpMsg_DecodeSoundCuePitchVolume, 12}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.size);
    EXPECT_EQ(t.encode(wire, t.size - 1, reinterpret_cast<uintptr_t>(&cue)), -1);
    ASSERT_EQ(t.encode(wire, sizeof wire, reinterpret_cast<uintptr_t>(&cue)), t.size);
    EXPECT_EQ(wire[0], 0xFF);
    EXPECT_EQ(wire[1], 0x12);
    EXPECT_EQ(wire[2], 0xFF);
    EXPECT_EQ(wire[3], 0x7F);
    // No SoundFX table here: the cue plays nothing and takes its size.
    EXPECT_EQ(t.decode(wire, 16, nullptr), static_cast<uint32_t>(t.size));
    EXPECT_EQ(t.decode(wire, static_cast<uint32_t>(t.size) - 1, nullptr), static_cast<uint32_t>(t.size) - 1);
  }
  EXPECT_EQ(MpMsg_EncodeSoundCuePitch(wire + 4, 16, reinterpret_cast<uintptr_t>(&cue)), 8);
}

uint8_t Taken[128];
TEST_F(SessionStateTest, PickupStatesComeFromTheHostAndIndicesStayInTheSet) {
  const WorldServices saved = World_Services;
  std::memset(Taken, 0, sizeof Taken);
  World_Services.isPickupTaken = +[](int32_t i) { return i >= 0 && i < 128 && Taken[i] != 0; };
  World_Services.markPickupTaken = +[](int32_t i) {
    ASSERT_TRUE(i >= 0 && i < 128);
    Taken[i] = 1;
  };
  World_Services.clearPickupTaken = +[](int32_t i) {
    ASSERT_TRUE(i >= 0 && i < 128);
    Taken[i] = 0;
  };
  Taken[0] = Taken[9] = Taken[127] = 1;
  uint8_t wire[16];
  EXPECT_EQ(MpMsg_EncodePickupStates(wire, 15, 0), -1);
  ASSERT_EQ(MpMsg_EncodePickupStates(wire, 16, 0), 16);
  const uint8_t expected[16] = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(0, std::memcmp(wire, expected, 16));

  std::memset(Taken, 0, sizeof Taken);
  Taken[50] = 1;
  SessionInfo client, host;
  host.fromHost = 1;
  EXPECT_EQ(MpMsg_DecodePickupStates(wire, 16, &client), 16u);
  EXPECT_EQ(Taken[0] + Taken[9] + Taken[127], 0);
  EXPECT_EQ(MpMsg_DecodePickupStates(wire, 16, &host), 16u);
  EXPECT_EQ(Taken[0] + Taken[9] + Taken[127], 3);
  EXPECT_EQ(Taken[50], 0);
  EXPECT_EQ(MpMsg_DecodePickupStates(wire, 12, &host), 12u);

  // One taken: only indices of the set.
  for (const auto& [index, marked] :
       {std::pair<uint32_t, bool>{60, true}, {127, true}, {128, false}, {0xFFFFFFFF, false}}) {
    std::memset(Taken, 0, sizeof Taken);
    ASSERT_EQ(MpMsg_EncodePickupTaken(wire, 4, index), 4);
    EXPECT_EQ(MpMsg_DecodePickupTaken(wire, 4, &client), 4u);
    EXPECT_EQ(index < 128 && Taken[index] == 1, marked) << index;
  }
  // Without a world nothing is sent or changed.
  HasWorld = false;
  EXPECT_EQ(MpMsg_EncodePickupStates(wire, 16, 0), 0);
  std::memset(Taken, 0, sizeof Taken);
  MpMsg_EncodePickupTaken(wire, 4, 3);
  MpMsg_DecodePickupTaken(wire, 4, &client);
  EXPECT_EQ(Taken[3], 0);
  World_Services = saved;
}

// The periodic part runs past 100 ms only; it counts the own objects'
// update timers down by what passed, sends when one runs out (its timer
// restarted at its period plus the jitter), and asks ghosts whose resend
// time passed for a resend, 200 ticks on.
TEST_F(SessionStateTest, ThePeriodicStepPacesUpdatesAndResends) {
  NetOwnSlot = 1;
  auto* own = new TimedDynamicObject;
  own->updateInterval = 300000;
  own->updateCountdown = 150000;
  auto* still = new TimedDynamicObject;
  still->updateCountdown = 0;
  still->dirtyMask = 0x8000;  // never sent
  NetOwnSlot = 2;
  auto* ghost = new TimedDynamicObject;  // owner 2's
  NetOwnSlot = 1;
  ghost->resendTime = GameClock.ticks + 1;
  MpPlayerSeen[4] = 1;

  MpGame_ResetPacing();
  MpGame_Tick(60000);
  MpGame_Tick(40000);  // 100,000 exactly: not past it
  EXPECT_EQ(own->updateCountdown, 150000u);
  EXPECT_EQ(MpPlayerSeen[4], 1);
  MpGame_Tick(20000);  // 120,000: the periodic part, owner 2's round
  EXPECT_EQ(own->updateCountdown, 30000u);
  EXPECT_EQ(own->updateSequence, 0u);
  EXPECT_EQ(still->updateSequence, 0u);
  EXPECT_EQ(MpPlayerSeen[4], 0);
  EXPECT_EQ(ghost->resendTime, GameClock.ticks + 1);  // not yet passed
  for (int i = 0; i < 6; ++i) MpGame_Tick(20000);     // 120,000 again
  EXPECT_EQ(own->updateSequence, 1u);
  EXPECT_GE(own->updateCountdown, 300000u);
  EXPECT_LE(own->updateCountdown, 300000u + ((65535ull * 5000) >> 13));
  EXPECT_EQ(still->updateSequence, 0u);

  // The round reaches owner 2 again after the other owners' tables.
  ghost->resendTime = GameClock.ticks;
  for (int round = 0; round < 17; ++round) MpGame_Tick(120000);
  EXPECT_EQ(ghost->resendTime, GameClock.ticks + 200);
  delete ghost;
  delete still;
  delete own;
}

}  // namespace

namespace {

// Once a player has won a game of players, the host taunts every 3 s with
// a host line other than the first, both names the winner's; with one line
// only it never does.
TEST_F(SessionStateTest, TheHostTauntsWithItsOtherLinesOnceAPlayerHasWon) {
  const std::filesystem::path folder = Settings_GetGamePath();
  std::filesystem::create_directories(folder);
  NetIsHost = 1;
  std::strcpy(MpPlayerName[3], "Cy");
  MpPlayerPresent[3] = 1;
  const auto taunts = [](uint32_t ticks) {
    MpMessageLines_Clear();
    GameClock.ticks = ticks;
    MpGame_Tick(120000);
    uint32_t lines = 0;
    for (const MessageLine& line : MpMessageLines) lines += line.time != 0;
    return lines;
  };
  for (const bool several : {false, true}) {
    SCOPED_TRACE(several);
    std::ofstream(folder / "Host.txt") << (several ? "Welcome\n@1 wins\nHail @2\n" : "Welcome\n");
    MpText_LoadList(kMpTextHost);
    MpGame_ResetPacing();
    MpGameOver = 1;
    MpTeamGame = 0;
    MpWinner = 3;
    EXPECT_EQ(taunts(150), several ? 1u : 0u);
    if (several) {
      const std::string text = MpMessageLines[0].text;
      EXPECT_TRUE(text == "Cy wins" || text == "Hail Cy") << text;
    }
    EXPECT_EQ(taunts(299), 0u);  // the same 3 s
    EXPECT_EQ(taunts(300), several ? 1u : 0u);
    MpTeamGame = 1;  // a team's win is not taunted
    EXPECT_EQ(taunts(450), 0u);
  }
  MpGameOver = 0;
  GameClock.ticks = 0;
}

}  // namespace

namespace {

// Each draw takes 100 ms off every line; the lines drawn start at the ring
// index (moved past spent ones) and stop at the first with 100 ms or less.
TEST_F(SessionStateTest, EachDrawRunsTheLinesDownAndShowsTheLiveRun) {
  MpMessageLines[0].time = 0;
  MpMessageLines[1].time = 200001;
  MpMessageLines[2].time = 7500000;
  MpMessageLines[3].time = 150000;
  const MessageLine* shown[4];
  ASSERT_EQ(MpMessageLines_Advance(shown), 2u);  // from 1 (0 is spent); 3 has 50,000 left
  EXPECT_EQ(MpMessageLineIndex, 1u);
  EXPECT_EQ(shown[0], &MpMessageLines[1]);
  EXPECT_EQ(shown[1], &MpMessageLines[2]);
  EXPECT_EQ(MpMessageLines[1].time, 100001u);
  EXPECT_EQ(MpMessageLines[2].time, 7400000u);
  EXPECT_EQ(MpMessageLines[3].time, 50000u);
  EXPECT_EQ(MpMessageLines[0].time, 0u);
  // Line 1 has 1 µs left: not drawn, and the run stops there.
  EXPECT_EQ(MpMessageLines_Advance(shown), 0u);
  EXPECT_EQ(MpMessageLines[3].time, 0u);
  ASSERT_EQ(MpMessageLines_Advance(shown), 1u);
  EXPECT_EQ(MpMessageLineIndex, 2u);
  EXPECT_EQ(shown[0], &MpMessageLines[2]);
  EXPECT_EQ(MpMessageLines[2].time, 7200000u);
  MpMessageLines_Clear();
  EXPECT_EQ(MpMessageLines_Advance(shown), 0u);
}

}  // namespace

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The raw peer's side: what arrived (headers and sub-messages), and the
// header it writes (its own slot and id unless told to claim another).
struct PeerLog {
  std::vector<std::vector<uint8_t>> headers;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> messages;
  uint32_t serial = 0;
  uint8_t claimedSlot = 0;  // 0: its own
};
PeerLog Peer;

uint32_t PeerHeaderIn(const uint8_t* bytes, uint32_t available, uint32_t, uint8_t, void**, uint32_t* accept) {
  *accept = available >= 16;
  if (*accept) Peer.headers.emplace_back(bytes, bytes + 16);
  return 16;
}
uint32_t PeerHeaderOut(uint8_t* buffer) {
  NetMachine& m = Net_CurrentMachine();
  SessionInfo h;
  h.senderSlot = Peer.claimedSlot ? Peer.claimedSlot : m.ownSlot.load();
  h.playerId = m.ownPlayerId.load();
  h.serial = ++Peer.serial;
  h.level = kLevel;
  h.options = 4;  // team 4
  SessionInfo_Write(h, buffer);
  return 16;
}
template <uint32_t T>
uint32_t PeerRecord(const uint8_t* payload, uint32_t available, void*) {
  Peer.messages.emplace_back(T, std::vector<uint8_t>(payload, payload + available));
  return available;
}
int32_t PeerInfo(uint8_t* buffer, int32_t room, uintptr_t) {
  if (room < 32) return -1;
  std::memset(buffer, 0, 32);
  std::memcpy(buffer, "PEER", 4);
  std::memcpy(buffer + 6, Peer.claimedSlot ? "Forger" : "Peer name", Peer.claimedSlot ? 6 : 9);
  return 32;
}
uint32_t TakeAll(const uint8_t*, uint32_t available, void*) { return available; }
int32_t Nothing(uint8_t*, int32_t, uintptr_t) { return 0; }

template <size_t... I>
constexpr std::array<NetMessageEntry, 45> PeerTable(std::index_sequence<I...>) {
  return {NetMessageEntry{PeerRecord<I>,
                          I == 29   ? MpMsg_EncodePlayerInfoRequest
                          : I == 30 ? PeerInfo
                          : I == 31 ? MpMsg_EncodeTextLine
                          : I == 37 ? MpMsg_EncodePickupTaken
                                    : Nothing,
                          I, 4}...};
}
constexpr std::array<NetMessageEntry, 45> kPeerTable = PeerTable(std::make_index_sequence<45>());
const NetChannel PeerChannel{PeerHeaderIn, PeerHeaderOut, 0, 45, kPeerTable.data()};

// The session's side: its header hooks and its messages 29-37.
template <size_t... I>
constexpr std::array<NetMessageEntry, 45> SessionTable(std::index_sequence<I...>) {
  constexpr NetMessageEntry own[] = {
      {MpMsg_DecodePlayerInfoRequest, MpMsg_EncodePlayerInfoRequest, 29, 4},
      {MpMsg_DecodePlayerInfo, MpMsg_EncodePlayerInfo, 30, 32},
      {MpMsg_DecodeTextLine, MpMsg_EncodeTextLine, 31, 64},
      {MpMsg_DecodeSoundCue, MpMsg_EncodeSoundCue, 32, 4},
      {MpMsg_DecodeSoundCuePitch, MpMsg_EncodeSoundCuePitch, 33, 8},
      {MpMsg_DecodeSoundCueVolume, MpMsg_EncodeSoundCueVolume, 34, 12},
      {MpMsg_DecodeSoundCuePitchVolume, MpMsg_EncodeSoundCuePitchVolume, 35, 16},
      {MpMsg_DecodePickupStates, MpMsg_EncodePickupStates, 36, 32},
      {MpMsg_DecodePickupTaken, MpMsg_EncodePickupTaken, 37, 4},
  };
  return {(I >= 29 && I <= 37 ? own[I - 29] : NetMessageEntry{TakeAll, Nothing, I, 4})...};
}
constexpr std::array<NetMessageEntry, 45> kSessionTable = SessionTable(std::make_index_sequence<45>());
const NetChannel SessionChannel{SessionInfo_DecodeHook, SessionInfo_EncodeHook, 0, 45, kSessionTable.data()};

// This process hosts on the hub with the session's hooks and messages; a
// raw peer joins, and keep-alive ticks give the host slot 1 and the peer
// slot 2 (false when they do not come).
bool HostWithPeer(NetMachine& peer) {
  platform::hub::Reset();
  platform::headless::SetManualClock(platform::MonotonicMilliseconds());
  Peer = {};
  const auto connect = [] {
    void* connection = nullptr;
    if (Net_EnumConnections(testsupport::TakeFirst, &connection) || !connection) return false;
    const bool ok = Net_InitializeConnection(connection) == nullptr;
    Net_FreeEnumBlock(connection);
    return ok;
  };
  {
    NetMachineScope scope(peer);
    if (Net_OpenMachine()) return false;
  }
  if (!connect() || Net_HostSession(&SessionChannel)) return false;
  {
    NetMachineScope scope(peer);
    void* session = nullptr;
    if (!connect() || Net_EnumSessions(testsupport::TakeFirst, &session) || !session) return false;
    const bool joined = Net_JoinSession(&PeerChannel, session) == nullptr;
    Net_FreeEnumBlock(session);
    if (!joined) return false;
  }
  for (int i = 0; i < 5 && !(NetOwnSlot.load() == 1 && peer.ownSlot.load() == 2); ++i) {
    platform::headless::AdvanceClock(1000);
    WaitFor([&] { return NetOwnSlot.load() == 1 && peer.ownSlot.load() == 2; }, 500);
  }
  return NetOwnSlot.load() == 1 && peer.ownSlot.load() == 2;
}

void CloseHubPair(NetMachine& peer) {
  {
    NetMachineScope scope(peer);
    Net_CloseMachine();
  }
  Net_CloseSession();
  platform::headless::ReleaseClock();
  platform::hub::Reset();
}

// Over the hub: a raw peer asks for the host's name and gives its own. A
// packet whose header claims another slot than the one the transport
// checked is dropped whole.
TEST_F(SessionStateTest, OnTheHubNamesTravelUnderCheckedHeaders) {
  NetMachine peer;
  ASSERT_TRUE(HostWithPeer(peer));

  MpState_Reset();
  Settings_SaveNetPlayerName("Hoster", "HST");
  MpPlayers_AnnounceLocal();
  EXPECT_EQ(MpPlayerIds[2], peer.ownPlayerId.load());
  MpSession_UpdateLocalInfo(31, kLevel);

  const auto peerSends = [&](uint8_t claimed) {
    NetMachineScope scope(peer);
    Peer.claimedSlot = claimed;
    Net_SendMessage(1, 29, 1);
    Net_SendMessage(1, 30, 0);
    Net_FlushPacket(1);
    Net_ClosePacket(1);
  };
  peerSends(0);
  ASSERT_TRUE(WaitFor([&] {
    Net_DispatchReceived();
    return MpPlayerPresent[2] != 0;
  }));
  EXPECT_STREQ(MpPlayerName[2], "Peer name");
  EXPECT_STREQ(MpPlayerInitials[2], "PEER");
  EXPECT_EQ(MpPlayerTeam[2], 6u);
  // The host answers the request with its own name under its header.
  Net_FlushPacket(1);
  ASSERT_TRUE(WaitFor([&] {
    NetMachineScope scope(peer);
    Net_DispatchReceived();
    for (const auto& [type, payload] : Peer.messages)
      if (type == 30) return true;
    return false;
  }));
  ASSERT_FALSE(Peer.headers.empty());
  const std::vector<uint8_t>& header = Peer.headers.back();
  EXPECT_EQ(header[14], 1);  // the host's slot
  EXPECT_EQ(header[15], 1);  // and it hosts
  EXPECT_EQ(header[12] | header[13] << 8, kLevel);
  EXPECT_EQ(uint32_t(header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24), NetOwnPlayerId.load());
  for (const auto& [type, payload] : Peer.messages) {
    if (type != 30) continue;
    ASSERT_EQ(payload.size(), 32u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data()), 3), "HST");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data() + 6)), "Hoster");
  }

  // A text line and a pickup from the peer apply on the host; the host's
  // pickup set reaches the peer byte for byte.
  static testsupport::RecordingPlayer player;
  player.texts.clear();
  const PlayerHooks savedPlayer = Player_Hooks;
  const WorldServices savedWorld = World_Services;
  Player_Hooks.first = +[]() -> ObjectPlayer* { return &player; };
  std::memset(Taken, 0, sizeof Taken);
  World_Services.isPickupTaken = +[](int32_t i) { return i >= 0 && i < 128 && Taken[i] != 0; };
  World_Services.markPickupTaken = +[](int32_t i) { Taken[i] = 1; };
  {
    NetMachineScope scope(peer);
    Net_SendMessage(1, 31, reinterpret_cast<uintptr_t>("Hello host"));
    Net_SendMessage(1, 37, 9);
    Net_FlushPacket(1);
    Net_ClosePacket(1);
  }
  ASSERT_TRUE(WaitFor([&] {
    Net_DispatchReceived();
    return !player.texts.empty() && Taken[9] == 1;
  }));
  EXPECT_EQ(player.texts[0], std::make_pair(std::string("Hello host"), false));
  Taken[100] = 1;
  Net_SendMessage(1, 36, 0);
  Net_FlushPacket(1);
  std::vector<uint8_t> states;
  ASSERT_TRUE(WaitFor([&] {
    NetMachineScope scope(peer);
    Net_DispatchReceived();
    for (const auto& [type, payload] : Peer.messages)
      if (type == 36) states = payload;
    return !states.empty();
  }));
  std::vector<uint8_t> expected(16, 0);
  expected[1] = 0x02;   // 9
  expected[12] = 0x10;  // 100
  EXPECT_EQ(states, expected);
  Player_Hooks = savedPlayer;
  World_Services = savedWorld;

  // The peer claims slot 3: the transport's check drops it, or the header
  // hook refuses it; either way nothing of it applies.
  MpPlayerIds[3] = peer.ownPlayerId.load();
  peerSends(3);
  peerSends(0);  // an honest packet after it: its name again
  MpPlayerPresent[2] = 0;
  ASSERT_TRUE(WaitFor([&] {
    Net_DispatchReceived();
    return MpPlayerPresent[2] != 0;
  }));
  EXPECT_EQ(MpPlayerPresent[3], 0);
  EXPECT_STREQ(MpPlayerName[2], "Peer name");

  CloseHubPair(peer);
}

// Over the hub: a client that keeps sending what its caps refuse is dropped
// from the session by the host (the hub takes it out and the host's slot
// table frees its slot). A client machine, which hosts nothing, drops no
// one for the same refusals.
TEST_F(SessionStateTest, OnTheHubAPeerPastItsCapsIsDroppedByTheHost) {
  NetMachine peer;
  ASSERT_TRUE(HostWithPeer(peer));
  MpState_Reset();
  MpPlayers_AnnounceLocal();
  const uint32_t peerId = peer.ownPlayerId.load();
  ASSERT_EQ(MpPlayerIds[2], peerId);
  const auto slots = [] {
    uint32_t s[17];
    Net_GetPlayerSlots(s);
    return std::vector<uint32_t>(s + 1, s + 17);
  };
  ASSERT_EQ(slots()[1], peerId);
  // Level objects from a client are refused, each a strike.
  const auto refuse = [](uint32_t times) {
    for (uint32_t i = 0; i < times; ++i) PeerLimits_MayCreate(2, false, 2u << 27 | 1u << 16 | 7, 5, GameClock.ticks);
  };
  PeerLimits_Reset();
  NetIsHost = 0;
  refuse(kPeerRefusalsToDrop + 1);
  EXPECT_TRUE(PeerLimits_IsBad(2));
  NetIsHost = 1;
  PeerLimits_ResetSlot(2);
  refuse(kPeerRefusalsToDrop);
  EXPECT_FALSE(PeerLimits_IsBad(2));
  EXPECT_EQ(slots()[1], peerId);
  refuse(1);
  ASSERT_TRUE(PeerLimits_IsBad(2));
  ASSERT_TRUE(WaitFor([&] { return slots()[1] == 0; }));
  PeerLimits_Reset();
  CloseHubPair(peer);
}

}  // namespace
