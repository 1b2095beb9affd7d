// The session's own state: the header every game packet carries, the
// players' records, the text lists and their templates, the message lines
// and the session's short messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/base/GameClock.h"
#include "game/base/Settings.h"
#include "game/multiplayer/MpSession.h"
#include "game/multiplayer/MpText.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectPlayer.h"
#include "game/objects/Objtable.h"
#include "game/objects/SessionScores.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Net/NetMachine.h"
#include "platform/Clock.h"
#include "platform/Headless.h"
#include "platform/NetHub.h"
#include "support/NetEnum.h"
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

std::vector<std::string> Shown;
class ShowingPlayer : public ObjectPlayer {
 public:
  DynamicObject* GetCurrentObject() override { return nullptr; }
  DynamicObject* PrepareFrame(int32_t) override { return nullptr; }
  int32_t ReadControls(int32_t, DynamicObject*) override { return 0; }
  void DrawOverlay(void*, RenderView*) override {}
  void ShowHintOnce(int32_t, bool) override {}
  bool GiveItem(uint32_t, int32_t) override { return false; }
  bool HasItem(uint32_t) const override { return false; }
  void ShowText(const char* text, bool hint) override {
    EXPECT_FALSE(hint);
    Shown.emplace_back(text);
  }
};

TEST_F(SessionStateTest, TextLinesCarryTheirLengthAndStopAtTwoHundred) {
  static ShowingPlayer player;
  const PlayerHooks saved = Player_Hooks;
  Player_Hooks.first = +[]() -> ObjectPlayer* { return &player; };
  Shown.clear();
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
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.back(), text.substr(0, 200));
  }
  // A length past what arrived: nothing shown, the rest taken.
  Shown.clear();
  wire[0] = 50;
  EXPECT_EQ(MpMsg_DecodeTextLine(wire, 20, nullptr), 20u);
  EXPECT_EQ(MpMsg_DecodeTextLine(wire, 0, nullptr), 0u);
  EXPECT_TRUE(Shown.empty());
  Player_Hooks = saved;
}

TEST_F(SessionStateTest, SoundCuesAreTheirSizeAndCarryTheHighBytes) {
  const ShortVector at{0x1234, -0x100, 0x7F00};
  const MpSoundCueArgs cue{0x1FF, &at, 0x20000, 0x8000, 3};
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
