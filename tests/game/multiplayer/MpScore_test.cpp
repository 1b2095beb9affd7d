/*
 * Checks multiplayer scoring from the awarding of points to the messages that carry scores between
 * machines. Kills and hits change the per-slot scores and the team counters until a winner freezes
 * them. A client reports its deaths and hits to the host, and the host answers with a score table
 * that the client decodes. All of this state is global, so the fixture rebuilds it around each
 * test, and one process plays both ends by switching role between encoding and decoding.
 */
#include "game/multiplayer/MpScore.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/base/Settings.h"
#include "game/objects/SessionState.h"
#include "game/objects/Side.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPeer.h"

namespace {

// A session's scores on the host (slot 1) or a client (slot 2), with the
// sides made and players 1 to 4 present, every one of no team.
class MpScoreTest : public ::testing::Test {
 protected:
  MpScoreTest() {
    Settings_ResetForTest();
    Settings_Word(kSettingGameType) = 0;
    Sides_Destroy();
    EXPECT_EQ(Sides_Create(), nullptr);
    MpScores_Reset();
    for (uint32_t s = 0; s < 17; ++s) {
      MpPlayerPresent[s] = s >= 1 && s <= 4;
      MpPlayerTeam[s] = 1;
    }
    Host(true);
  }
  ~MpScoreTest() override {
    MpScores_Reset();
    for (uint32_t s = 0; s < 17; ++s) MpPlayerPresent[s] = 0, MpPlayerTeam[s] = 0;
    Sides_Destroy();
    Settings_ResetForTest();
    NetIsHost = 0;
    NetOwnSlot = 1;
  }
  // Switching role keeps the scores, so a test can encode as the host and then decode as a client
  // on the same globals.
  static void Host(bool host) {
    NetIsHost = host;
    NetOwnSlot = host ? 1 : 2;
  }
  // The table is 16 bytes with nobody present, and two players on two teams bring it to 48. A
  // failed encode returns a negative count and gives an empty vector here, so a size check fails
  // instead of passing over unused bytes.
  static std::vector<uint8_t> Table() {
    std::vector<uint8_t> b(272);
    const int32_t n = MpMsg_EncodeScoreTable(b.data(), int32_t(b.size()), 0);
    b.resize(n < 0 ? 0 : size_t(n));
    return b;
  }
  static void Kill(uint8_t victim, uint8_t killer) {
    const uint8_t r[4] = {0, 0, victim, killer};
    MpScore_ReportKill(r);
  }
  // Points go in low byte first, so 10 becomes {10, 0}, followed by the victim and the attacker.
  static void Hit(uint16_t points, uint8_t victim, uint8_t attacker) {
    const uint8_t r[4] = {uint8_t(points), uint8_t(points >> 8), victim, attacker};
    MpScore_TransferPoints(r);
  }
  // Returns how many bytes the decoder took, which the tests check even for messages that change
  // nothing. The sender slot and the host flag in the header decide whether the content is
  // applied.
  static uint32_t Decode(uint32_t (*decode)(const uint8_t*, uint32_t, void*), const std::vector<uint8_t>& p,
                         uint8_t sender, bool fromHost) {
    SessionInfo header;
    header.senderSlot = sender;
    header.fromHost = fromHost;
    return decode(p.data(), uint32_t(p.size()), &header);
  }
};

// In game type 0 a killer behind the victim gains 300 (50 becomes 350) and one ahead gains 200
// (100 becomes 300). A suicide takes 200 and stops at 0, so 150 becomes 0. Type 2 leaves the score
// alone in both cases, while type 4 gives nothing for a kill but still charges the suicide. 65400
// + 300 would pass the 16-bit limit, so it stays at 65535.
TEST_F(MpScoreTest, AKillScoresByWhoWasAheadAndASuicideCosts200) {
  const struct {
    const char* what;
    int32_t gameType;
    uint16_t victimScore, killerScore;
    bool suicide;
    uint16_t after;  // the killer's score
  } cases[] = {
      {"killer behind", 0, 100, 50, false, 350},      {"killer ahead", 0, 50, 100, false, 300},
      {"points game", 2, 100, 50, false, 50},         {"ball game", 4, 100, 50, false, 50},
      {"suicide at 150", 0, 0, 150, true, 0},         {"suicide at 500", 0, 0, 500, true, 300},
      {"suicide, points game", 2, 0, 500, true, 500}, {"suicide, ball game", 4, 0, 500, true, 300},
      {"saturates", 0, 65500, 65400, false, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MpScores_Reset();
    Settings_Word(kSettingGameType) = c.gameType;
    const uint32_t victim = c.suicide ? 3 : 4;
    MpScores[4].score = c.victimScore;
    MpScores[3].score = c.killerScore;
    MpScore_AwardKill(victim, 3);
    EXPECT_EQ(MpScores[3].score, c.after);
    EXPECT_EQ(MpScores[victim].deaths, 1);
    // A suicide counts as a death but not as a kill.
    EXPECT_EQ(MpScores[3].kills, c.suicide ? 0 : 1);
  }
}

TEST_F(MpScoreTest, KillsAndDeathsCountForTheTeamsOfBothPlayers) {
  MpPlayerTeam[3] = 2;
  MpPlayerTeam[4] = 5;
  MpScore_AwardKill(4, 3);
  EXPECT_EQ(SideTable[2]->counters[3], 1);  // kills
  EXPECT_EQ(SideTable[5]->counters[4], 1);  // deaths
  // No killer: only the death counts, nobody scores.
  MpScore_AwardKill(4, 0);
  EXPECT_EQ(MpScores[4].deaths, 2);
  EXPECT_EQ(MpScores[0].score, 0);
  // Slot 0 is on team 1 in this fixture, so a kill wrongly credited to "no killer" would show in
  // this counter.
  EXPECT_EQ(SideTable[1]->counters[3], 0);
}

// An attacker behind the victim moves double: 10 points take 100 to 80 and raise 50 to 70. The
// attacker gets the full amount even when the victim has less, so a victim at 15 drops to 0 and
// the attacker still gains 20. Hitting oneself only loses the plain points. In the last case 40000
// doubles to 80000, which needs more than 16 bits; a wrapped 14464 would leave the victim above 0.
TEST_F(MpScoreTest, AHitMovesItsPointsDoubledForAPlayerBehind) {
  const struct {
    const char* what;
    uint16_t points, victimScore, attackerScore;
    bool self;
    uint16_t victimAfter, attackerAfter;
  } cases[] = {
      {"behind", 10, 100, 50, false, 80, 70},   {"ahead", 10, 50, 100, false, 40, 110},
      {"victim to 0", 10, 15, 0, false, 0, 20}, {"self", 10, 0, 25, true, 15, 15},
      {"self to 0", 10, 0, 5, true, 0, 0},      {"saturates", 40000, 65000, 60000, false, 0, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MpScores_Reset();
    MpScores[4].score = c.victimScore;
    MpScores[3].score = c.attackerScore;
    Hit(c.points, c.self ? 3 : 4, 3);
    if (!c.self) {
      EXPECT_EQ(MpScores[4].score, c.victimAfter);
    }
    EXPECT_EQ(MpScores[3].score, c.attackerAfter);
  }
  // Players beyond 16 change nothing.
  MpScores_Reset();
  Hit(10, 17, 3);
  Hit(10, 3, 17);
  EXPECT_EQ(MpScores[3].score, 0);
}

// The tick argument is in microseconds, so 749999 is still inside the window and 750000 is already
// outside it. The second hit is needed to start a fresh window before the limit itself is tried.
TEST_F(MpScoreTest, ADeathWithoutAKillerGoesToTheLastAttackerFor750ms) {
  const uint8_t hit[4] = {10, 0, 1, 4};
  MpScore_ReportHit(hit);
  EXPECT_EQ(MpScores[4].score, 10);
  MpScore_Tick(749999);
  Kill(1, 0);
  EXPECT_EQ(MpLastKiller, 4);
  EXPECT_EQ(MpScores[4].kills, 1);
  MpScore_ReportHit(hit);
  MpScore_Tick(750000);
  Kill(1, 0);
  EXPECT_EQ(MpLastKiller, 0);
  EXPECT_EQ(MpScores[4].kills, 1);
  EXPECT_EQ(MpScores[1].deaths, 2);
  EXPECT_EQ(MpKillSequence, 2);
}

TEST_F(MpScoreTest, TheWinnerIsDecidedOnceAndTheScoresFreeze) {
  MpWinningScore = 500;
  MpScores[3].score = 200;
  // The killer is ahead of a victim at 0, so each kill gives 200: 400 is short of 500, and the
  // next kill reaches 600 and wins.
  MpScore_AwardKill(4, 3);
  EXPECT_FALSE(MpGameOver);
  MpScore_AwardKill(4, 3);
  EXPECT_TRUE(MpGameOver);
  EXPECT_EQ(MpWinner, 3);
  const MpScoreEntry frozen = MpScores[3];
  MpScore_AwardKill(4, 3);
  Hit(10, 4, 3);
  Kill(1, 3);
  EXPECT_EQ(MpScores[3].score, frozen.score);
  EXPECT_EQ(MpScores[4].deaths, 2);
  // Even the host's own death no longer advances the sequence once the game is over.
  EXPECT_EQ(MpKillSequence, 0);
}

// Reaching the winning score exactly is enough, as 999 fails and 1000 wins. Slots and teams out of
// range simply do not win.
TEST_F(MpScoreTest, WinnerChecksByPlayerOutsideAndByTeamInsideTeamGames) {
  MpWinningScore = 1000;
  MpScores[5].score = 1000;
  SideTable[3]->counters[2] = 1000;
  MpTeamGame = 1;
  EXPECT_FALSE(MpScore_CheckWinner(5));
  EXPECT_FALSE(MpScore_CheckTeamWinner(19));
  EXPECT_FALSE(MpScore_CheckTeamWinner(-1));
  SideTable[3]->counters[2] = 999;
  EXPECT_FALSE(MpScore_CheckTeamWinner(3));
  SideTable[3]->counters[2] = 1000;
  EXPECT_TRUE(MpScore_CheckTeamWinner(3));
  EXPECT_EQ(MpWinningTeam, 3u);
  // Clearing the result also drops the team game flag and the winning score, so the score has to
  // be set again before the player checks.
  MpResult = {};
  MpWinningScore = 1000;
  EXPECT_FALSE(MpScore_CheckTeamWinner(3));  // not a team game
  EXPECT_FALSE(MpScore_CheckWinner(17));
  EXPECT_TRUE(MpScore_CheckWinner(5));
  MpResult = {};
  // Player 5 still has 1000 points, but a winning score of 0 means there is nothing to reach.
  EXPECT_FALSE(MpScore_CheckWinner(5));  // no winning score
}

// The sender is the victim, and the report holds its running death count and the last killer, both
// low byte first. The host adds the difference from what it has counted, so a repeat adds nothing.
TEST_F(MpScoreTest, ARepeatedKillReportCountsOnceAndALostOneIsCarried) {
  const auto report = [](uint16_t sequence, uint16_t killer) {
    return std::vector<uint8_t>{uint8_t(sequence), uint8_t(sequence >> 8), uint8_t(killer), uint8_t(killer >> 8)};
  };
  EXPECT_EQ(Decode(MpMsg_DecodeKillReport, report(1, 3), 2, false), 4u);
  EXPECT_EQ(Decode(MpMsg_DecodeKillReport, report(1, 3), 2, false), 4u);
  EXPECT_EQ(MpScores[2].deaths, 1);
  EXPECT_EQ(MpScores[3].kills, 1);
  // Deaths 2 and 3 reached the host only as report 3: both deaths count,
  // the kill goes to the last killer.
  Decode(MpMsg_DecodeKillReport, report(3, 4), 2, false);
  EXPECT_EQ(MpScores[2].deaths, 3);
  EXPECT_EQ(MpScores[4].kills, 1);
  EXPECT_EQ(MpScores[3].kills, 1);
  // A forged run of deaths is bounded; a killer beyond 16 kills nobody.
  Decode(MpMsg_DecodeKillReport, report(3000, 40), 2, false);
  // The host had counted 3, and one report adds at most 8 more, however large its sequence.
  EXPECT_EQ(MpScores[2].deaths, 11);
  // A client ignores reports; the host's own slot and slot 0 are nobody's.
  Decode(MpMsg_DecodeKillReport, report(5, 3), 1, false);
  Decode(MpMsg_DecodeKillReport, report(5, 3), 0, false);
  Host(false);
  Decode(MpMsg_DecodeKillReport, report(7, 3), 3, false);
  EXPECT_EQ(MpScores[1].deaths + MpScores[3].deaths, 0);
  // A payload too short for a report is still taken whole.
  EXPECT_EQ(Decode(MpMsg_DecodeKillReport, {1, 2}, 3, false), 2u);
}

// The report stays pending while the client's own sequence is ahead of its deaths in the score
// table, so a lost message is made good by a later one.
TEST_F(MpScoreTest, AClientReportsItsDeathsUntilTheHostsTableCountsThem) {
  Host(false);
  Kill(2, 3);
  EXPECT_EQ(MpKillSequence, 1);
  EXPECT_EQ(MpScores[3].kills, 0);  // the host awards it
  EXPECT_TRUE(MpScore_KillReportPending());
  uint8_t b[4];
  ASSERT_EQ(MpMsg_EncodeKillReport(b, 4, 0), 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{1, 0, 3, 0}));
  EXPECT_EQ(MpMsg_EncodeKillReport(b, 3, 0), -1);
  // The host counted it.
  MpScores[2].deaths = 1;
  EXPECT_FALSE(MpScore_KillReportPending());
}

TEST_F(MpScoreTest, HitReportsApplyOnTheHostFromTheVictimsMachineOnly) {
  const std::vector<uint8_t> hit = {10, 0, 2, 3};
  EXPECT_EQ(Decode(MpMsg_DecodeHitReport, hit, 4, false), 4u);  // slot 4 names slot 2
  EXPECT_EQ(MpScores[3].score, 0);
  Decode(MpMsg_DecodeHitReport, hit, 2, false);
  EXPECT_EQ(MpScores[3].score, 10);
  Host(false);
  Decode(MpMsg_DecodeHitReport, hit, 2, false);
  EXPECT_EQ(MpScores[3].score, 10);
  uint8_t b[4];
  // The encoder's argument is the address of the four-byte record, passed as an integer; 0 means
  // no record and fails.
  EXPECT_EQ(MpMsg_EncodeHitReport(b, 4, reinterpret_cast<uintptr_t>(hit.data())), 4);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), hit);
  EXPECT_EQ(MpMsg_EncodeHitReport(b, 4, 0), -1);
}

TEST_F(MpScoreTest, TheScoreTableCarriesPresentPlayersAndTheirTeams) {
  for (uint32_t s = 1; s < 17; ++s) MpPlayerPresent[s] = 0;
  EXPECT_EQ(Table().size(), 16u);
  MpPlayerPresent[2] = MpPlayerPresent[9] = 1;
  MpPlayerTeam[2] = 2;
  MpPlayerTeam[9] = 3;
  // The entry's fields are kills, deaths and score, in that order.
  MpScores[2] = {3, 1, 700};
  MpScores[9] = {1, 3, 250};
  MpScores[5] = {9, 9, 9};  // not present: not sent
  SideTable[2]->counters[0] = 4;
  SideTable[3]->counters[2] = 1000;
  MpWinningScore = 1000;
  MpWinningTeam = 3;
  MpTeamGame = 1;
  MpGameOver = 1;
  const std::vector<uint8_t> table = Table();
  ASSERT_EQ(table.size(), 48u);
  std::vector<uint8_t> room(47);
  EXPECT_EQ(MpMsg_EncodeScoreTable(room.data(), 47, 0), -1);
  // A client takes it from the host only.
  MpScores_Reset();
  Host(false);
  EXPECT_EQ(Decode(MpMsg_DecodeScoreTable, table, 3, false), 48u);
  EXPECT_EQ(MpScores[2].score, 0);
  // A stale entry for an absent player, to show that the table clears it as well as filling in the
  // others.
  MpScores[5] = {9, 9, 9};
  EXPECT_EQ(Decode(MpMsg_DecodeScoreTable, table, 1, true), 48u);
  EXPECT_EQ(MpScores[2].score, 700);
  EXPECT_EQ(MpScores[9].deaths, 3);
  EXPECT_EQ(MpScores[5].kills, 0);  // cleared: its bit is clear
  EXPECT_EQ(SideTable[2]->counters[0], 4);
  EXPECT_EQ(SideTable[3]->counters[2], 1000);
  EXPECT_EQ(MpWinningScore, 1000);
  EXPECT_EQ(MpWinningTeam, 3u);
  EXPECT_TRUE(MpTeamGame && MpGameOver);
  // The host ignores tables; masks promising more than arrived apply
  // nothing and take the rest.
  MpScores_Reset();
  std::vector<uint8_t> cut(table.begin(), table.end() - 1);
  EXPECT_EQ(Decode(MpMsg_DecodeScoreTable, cut, 1, true), 47u);
  EXPECT_EQ(MpScores[2].score, 0);
  Host(true);
  EXPECT_EQ(Decode(MpMsg_DecodeScoreTable, table, 1, true), 48u);
  EXPECT_EQ(MpScores[2].score, 0);
}

// Both tables are encoded before either is decoded, because decoding overwrites the scores they
// are built from. The first brings the deaths to 2, matching the sequence; the second drops them
// to 0, and the sequence must follow. If it stayed at 2, the client would keep reporting deaths
// the host had already wiped.
TEST_F(MpScoreTest, AClientRebasesItsDeathsWhenTheHostResetsThem) {
  Host(false);
  Kill(2, 3);
  Kill(2, 3);
  MpPlayerPresent[2] = 1;
  MpScores[2].deaths = 2;
  std::vector<uint8_t> table;
  {
    // The host's table with two deaths counted, then after its reset.
    Host(true);
    table = Table();
    MpScores[2].deaths = 0;
  }
  const std::vector<uint8_t> reset = Table();
  Host(false);
  Decode(MpMsg_DecodeScoreTable, table, 1, true);
  EXPECT_FALSE(MpScore_KillReportPending());
  Decode(MpMsg_DecodeScoreTable, reset, 1, true);
  EXPECT_EQ(MpKillSequence, 0);
  EXPECT_FALSE(MpScore_KillReportPending());
}

// What leaves the machine: a client's death as its kill report, a hit as
// the record itself, the host's table as the encoder lays it out.
TEST_F(MpScoreTest, TheReportsAndTheTableLeaveAsTheirMessages) {
  NetSessionActive = 1;
  // Each call empties the whole log, including messages of other types, so a test must ask for the
  // type it wants first. The call with 0 below just discards what was there.
  const auto sent = [](uint32_t type) {
    std::vector<std::vector<uint8_t>> out;
    for (const MpSent& m : testsupport::SentLog())
      if (m.type == type) out.push_back(m.payload);
    testsupport::SentLog().clear();
    return out;
  };
  sent(0);
  Host(false);
  Kill(2, 3);
  Kill(2, 0);
  EXPECT_EQ(sent(26), (std::vector<std::vector<uint8_t>>{{1, 0, 3, 0}, {2, 0, 0, 0}}));
  const uint8_t hit[4] = {10, 0, 2, 5};
  MpScore_ReportHit(hit);
  EXPECT_EQ(sent(27), (std::vector<std::vector<uint8_t>>{{10, 0, 2, 5}}));
  Host(true);
  MpScore_ReportHit(hit);
  Kill(1, 3);
  EXPECT_TRUE(sent(26).empty());
  MpScores[3] = {4, 0, 900};
  Net_SendMessage(1, 28, 0);
  EXPECT_EQ(sent(28), (std::vector<std::vector<uint8_t>>{Table()}));
  // The fixture's destructor does not reset this flag, so the test has to.
  NetSessionActive = 0;
}

}  // namespace
