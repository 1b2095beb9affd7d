// The object update record between two machines: packing, the writer's
// fields and lengths, the reader's lookups, creation, ordering and refusals,
// and the objects' network life. The other machine is played here: with 17
// owners, records written under NetOwnSlot 2 are read under 1.
#include "game/objects/ObjectUpdate.h"
#include "game/objects/SessionScores.h"

#include <gtest/gtest.h>

#include "game/base/Settings.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Particle.h"
#include "kit/Windows/Net/Net.h"
#include "support/RecordingPeer.h"
#include "tests/game/objects/ObjectFixture.h"

namespace {

namespace db = databuilder;

// One process plays both machines: bodies are made under slot 2, written into bytes or matched by
// records built by hand, and read back as slot 1. UpdateTest holds the session's globals, template
// 9 and the Write and Read helpers, and outgoing messages end up in SentLog. A record starts with
// four handle bytes, low byte first, then two naming a template or level object and two of field
// mask, and the fields follow. Handles carry the owner in their top five bits, the slot from bit
// 16 and a sequence number in the low 16.
class Extra final : public DynamicObject {
 public:
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override {
    if (room < 3) return -1;
    buffer[0] = 7;
    buffer[1] = 8;
    buffer[2] = 9;
    return 3;
  }
  void ReadNetExtra(const uint8_t* data, int32_t length) override { extra.assign(data, data + length); }
  std::vector<uint8_t> extra;
};

class UpdateTest : public objecttest::ObjectTest {
 protected:
  UpdateTest() {
    EXPECT_STATUS(Objtable_Init(17, 256), 0);
    db::ObjectTemplateData t;
    t.typeMinusOne = 2;
    t.lists = 0x107;
    t.dynamic = db::DynamicTemplate{};
    PutTemplate(9, t);
    testsupport::SentLog().clear();
    NetSessionActive = 1;
  }
  // These globals outlive the test, so they are put back here for the tests that change the slot
  // or become the host.
  ~UpdateTest() override {
    NetSessionActive = 0;
    NetOwnSlot = 1;
    NetIsHost = 0;
  }
  // An object as the other machine (slot 2) makes and writes it.
  DynamicObject* Theirs(int16_t x = 100) {
    // The new body takes its handle under the slot current at construction, so slot 2 is set only
    // around that, and 1 is back before the caller goes on.
    NetOwnSlot = 2;
    auto* o = new DynamicObject;
    o->templateId = 9;
    o->position = {x, 0, 0};
    NetOwnSlot = 1;
    return o;
  }
  std::vector<uint8_t> Write(DynamicObject& o, int32_t room = 256) {
    std::vector<uint8_t> b(size_t(std::max(room, 0)));
    const int32_t n = o.WriteUpdate(b.data(), room);
    b.resize(n < 0 ? 0 : size_t(n));
    return b;
  }
  static int32_t Read(const std::vector<uint8_t>& r, uint8_t sender = 2) {
    return ObjectUpdate_Read(r.data(), int32_t(r.size()), SessionInfo{sender});
  }
};

TEST(MpScoreWinner, APlayerWinsOnceItsScoreReachesTheWinningScore) {
  const struct {
    const char* what;
    int32_t winning;
    uint32_t player;
    uint16_t score;
    bool overAlready;
    bool wins;
  } cases[] = {
      {"reached", 1000, 3, 1000, false, true},          {"past it", 1000, 16, 4000, false, true},
      {"short of it", 1000, 3, 999, false, false},      {"no winning score", 0, 3, 5000, false, false},
      {"no such player", 1000, 17, 5000, false, false}, {"a winner already", 1000, 3, 5000, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MpResult = {};
    MpWinningScore = static_cast<uint16_t>(c.winning);
    MpGameOver = c.overAlready;
    MpWinner = 9;
    // Player 17 is past the last score, so the test itself must not store one, and the check is
    // expected to answer false for that number.
    if (c.player < 17) MpScores[c.player].score = c.score;
    EXPECT_EQ(MpScore_CheckWinner(c.player), c.wins);
    EXPECT_EQ(MpGameOver, c.wins || c.overAlready);
    EXPECT_EQ(MpWinner, c.wins ? c.player : 9u);
    if (c.player < 17) MpScores[c.player].score = 0;
  }
  MpResult = {};
}

TEST(PackedVectors, SpinAndVelocityPackAsTheirFieldsAllow) {
  EXPECT_EQ(PackedSpin_Pack({300, 0, 0}) >> 27, 1u);
  // Three fields of nine bits share one shift, kept in the top five bits. 301 needs a shift of 1
  // and loses its odd unit. -100000 needs a shift of 9, so steps of 512 round it down to -100352
  // and the 50 beside it vanishes.
  const struct {
    IntVector in, out;
  } spins[] = {{{300, 0, 0}, {300, 0, 0}},
               {{301, 0, 0}, {300, 0, 0}},
               {{-255, 17, 3}, {-255, 17, 3}},
               {{0, -100000, 50}, {0, -100352, 0}}};
  for (const auto& c : spins) {
    const IntVector v = PackedSpin_Unpack(PackedSpin_Pack(c.in));
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
    EXPECT_EQ(v.z, c.out.z);
  }
  // Three ten-bit fields lie under a two-bit scale holding s - 1, and in these cases one step is 2
  // to the power s. So 1023 at s 2 becomes 255 steps of 4, or 1020, and 8183 at s 4 becomes 511
  // steps of 16, or 8176. In the last case -8183 is first halved with the rest and then rounds
  // down to -256 steps, or -4096.
  const struct {
    ShortVector in;
    uint32_t s;
    ShortVector out;
  } velocities[] = {{{1022, 0, 0}, 1, {1022, 0, 0}},
                    {{1023, 0, 0}, 2, {1020, 0, 0}},
                    {{8183, 0, 0}, 4, {8176, 0, 0}},
                    {{-500, 300, -2}, 1, {-500, 300, -2}},
                    // Beyond 8183: scaled to it, direction kept.
                    {{16366, -8183, 0}, 4, {8176, -4096, 0}}};
  for (const auto& c : velocities) {
    const uint32_t w = PackedVelocity_Pack(c.in);
    EXPECT_EQ(1 + (w >> 30), c.s + 0u) << c.in.x;
    const ShortVector v = PackedVelocity_Unpack(w);
    EXPECT_EQ(v.x, c.out.x) << c.in.x;
    EXPECT_EQ(v.y, c.out.y) << c.in.x;
    EXPECT_EQ(v.z, c.out.z) << c.in.x;
  }
}

TEST_F(UpdateTest, AMovingObjectWritesSequenceVelocityAndPosition) {
  DynamicObject* o = Theirs();
  o->velocity = {300, 0, 0};
  o->dirtyMask = 0x40 | 0x80;
  // The size is 8 bytes of header, 4 of sequence, 4 of packed velocity and 6 of position.
  EXPECT_EQ(Write(*o).size(), 22u);
  o->flags = 1;
  o->dirtyMask = 0x40 | 0x80;
  // With just flag 1 left the sequence is not written, which saves 4 bytes.
  EXPECT_EQ(Write(*o).size(), 18u);
  o->velocity = {0, 0, 0};
  const std::vector<uint8_t> stopped = Write(*o);
  EXPECT_EQ(stopped.size(), 14u);
  // Bit 0x1000 stands in for a velocity of zero, so 0x40 brings no bytes of its own, and 8 and 6
  // make 14.
  EXPECT_EQ(stopped[6] | stopped[7] << 8, 0x40 | 0x80 | 0x1000);
  EXPECT_EQ(Write(*o, 13).size(), 0u);  // does not fit
  // The null buffer shows that the room is checked before any byte is stored.
  EXPECT_EQ(o->WriteUpdate(nullptr, 11), -1);
}

TEST_F(UpdateTest, TheWriterGroundsAndReleasesAnObjectWhoseControllerIsGone) {
  PutFlatMap(2, -10);
  DynamicObject* o = Theirs();
  o->flags |= kFlagControllable | kFlagUnderControl;
  o->savedFlags = o->flags & ~kFlagUnderControl;
  o->controller = 0x08010001u;  // resolves to nothing
  o->position.y = 900;
  o->dirtyMask = 0x8 | 0x80;
  const std::vector<uint8_t> r = Write(*o);
  // Writing changes the body as well: it is set down from 900 onto the flat ground at 64, and bit
  // 0x8 is left out of the record though it was marked dirty.
  EXPECT_EQ(o->position.y, 64);
  EXPECT_FALSE(o->flags & kFlagUnderControl);
  EXPECT_FALSE((r[6] | r[7] << 8) & 0x8);
}

TEST_F(UpdateTest, AnUnknownHandleMakesTheGhostAndAppliesNothing) {
  DynamicObject* theirs = Theirs(700);
  theirs->velocity = {100, 0, 0};
  theirs->dirtyMask = 0x40 | 0x80 | 0x2000;
  const std::vector<uint8_t> record = Write(*theirs);
  const ObjectHandle h = theirs->handle;
  // The other machine's copy goes: this machine receives the record.
  Objtable_Free(h);
  Objtable_ClearSequence(h);  // never deleted here
  // The handle has already been freed by hand, so the body must forget it before its destructor
  // runs.
  theirs->handle = NoObjectHandle;
  delete theirs;
  EXPECT_EQ(Read(record), int32_t(record.size()));
  DynamicObject* ghost = GameObject_FromHandle(h);
  ASSERT_NE(ghost, nullptr);
  EXPECT_TRUE(ghost->flags & kFlagGhost);
  EXPECT_EQ(ghost->position.x, 0);  // the next record brings the fields
  EXPECT_EQ(ghost->velocity.x, 0);
  // Now it applies: the position 700 away snaps, the velocity is taken.
  Read(record);
  EXPECT_EQ(ghost->position.x, 700);
  EXPECT_EQ(ghost->velocity.x, 100);
  EXPECT_EQ(ghost->resendTime, GameClock.ticks + 200);
  // A template that cannot be made asks for a resend.
  std::vector<uint8_t> unknown = record;
  // Byte 2 is the low byte of the slot. The handle must be unknown again, or the ghost just made
  // would be found and no template looked up.
  unknown[2] = 99;    // another slot
  unknown[4] = 0x55;  // template 0x55 + 0x4000
  Read(unknown);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgObjectResend);
}

TEST_F(UpdateTest, ARecordForAnObjectOfThisMachineIsLoggedAndSkipped) {
  DynamicObject* mine = new DynamicObject;
  mine->templateId = 9;
  mine->updateSequence = 4;
  // Mask 0x81 brings sequence 6 and an x of 0x1234. The record is read as coming from sender 1,
  // the owner in the handle, so what stops it is that the object is this machine's own and no
  // ghost.
  std::vector<uint8_t> record = {0, 0, 0, 0, 9, 0x40, 0x81, 0, 6, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) record[size_t(i)] = uint8_t(mine->handle >> (8 * i));
  StrangeUpdatesLogged = 0;
  EXPECT_EQ(Read(record, 1), int32_t(record.size()));
  EXPECT_EQ(mine->position.x, 0);
  const std::string entry =
      "Strange error. Received update for real object.\n  My netplay id is 1\n  ghost ID 1\n  wo ID    1\n"
      "  wo->type is: 9\n  letternum is 4\n  Read letter num 6.\n";
  EXPECT_EQ(temp.ReadFile("XDG_STATE_HOME/zoltaric/bad_lode.txt"), entry);
  // A peer repeating such records fills the log only to its bound; the
  // records are skipped all the same.
  for (uint32_t k = 1; k < kMaxStrangeUpdatesLogged + 40; ++k) EXPECT_EQ(Read(record, 1), int32_t(record.size()));
  std::string full;
  for (uint32_t k = 0; k < kMaxStrangeUpdatesLogged; ++k) full += entry;
  EXPECT_EQ(temp.ReadFile("XDG_STATE_HOME/zoltaric/bad_lode.txt"), full);
  EXPECT_EQ(mine->position.x, 0);
}

TEST_F(UpdateTest, PeersChangeAndMakeOnlyTheirOwnObjects) {
  DynamicObject* theirs = Theirs();
  theirs->flags |= kFlagGhost;
  std::vector<uint8_t> r = {0, 0, 0, 0, 9, 0x40, 0x80, 0, 0x10, 0x27, 0, 0, 0, 0};
  auto put = [&](ObjectHandle h) {
    for (int i = 0; i < 4; ++i) r[size_t(i)] = uint8_t(h >> (8 * i));
  };
  put(theirs->handle);
  Read(r, 3);  // not the owner
  EXPECT_EQ(theirs->position.x, 100);
  Read(r, 2);
  EXPECT_EQ(theirs->position.x, 10000);
  // Owner 0, owner 17, slot 0 and sequence 0 are each refused in a handle. The sender is set to
  // match the owner below, so a mismatch between them cannot be the reason, and no resend is asked
  // for.
  const ObjectHandle malformed[] = {0u << 27 | 5u << 16 | 1, 17u << 27 | 5u << 16 | 1, 2u << 27 | 0u << 16 | 1,
                                    2u << 27 | 5u << 16 | 0};
  for (ObjectHandle h : malformed) {
    put(h);
    EXPECT_EQ(Read(r, uint8_t(h >> 27)), 14) << std::hex << h;
    EXPECT_EQ(GameObject_FromHandle(h), nullptr);
  }
  EXPECT_TRUE(testsupport::SentLog().empty());
  // A missing object of another owner than the sender is not made.
  put(3u << 27 | 40u << 16 | 1);
  Read(r, 2);
  EXPECT_EQ(GameObject_FromHandle(3u << 27 | 40u << 16 | 1), nullptr);
  // Nor one under this machine's own number.
  put(1u << 27 | 40u << 16 | 1);
  Read(r, 1);
  EXPECT_EQ(Objtable_GetAtSlot(1u << 27 | 40u << 16 | 1), nullptr);
}

TEST_F(UpdateTest, ARecordRunningPastThePayloadIsConsumedUnread) {
  Extra* theirs = new Extra;
  theirs->flags |= kFlagGhost;
  const ObjectHandle h = 2u << 27 | 77u << 16 | 3;
  theirs->SetHandle(h);
  // The mask is 0x0280, position and class data. Six bytes of position come first, then a two-byte
  // length of 3 and the three bytes themselves.
  std::vector<uint8_t> r = {0, 0, 0, 0, 9, 0x40, 0x80, 0x02, 0x10, 0x27, 0, 0, 0, 0, 3, 0, 1, 2, 3};
  for (int i = 0; i < 4; ++i) r[size_t(i)] = uint8_t(h >> (8 * i));
  // mask 0x380: position and class data of 3 bytes.
  EXPECT_EQ(Read(r), int32_t(r.size()));
  EXPECT_EQ(theirs->extra, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(theirs->position.x, 10000);
  theirs->position.x = 5;
  // The length still says 3 with two bytes left. Even the position, which is whole, is not
  // applied, so the record is measured before any field is stored, and all its bytes count as
  // consumed.
  std::vector<uint8_t> cut(r.begin(), r.end() - 1);
  EXPECT_EQ(Read(cut), int32_t(cut.size()));
  EXPECT_EQ(theirs->position.x, 5);
  std::vector<uint8_t> noLength(r.begin(), r.begin() + 15);
  EXPECT_EQ(Read(noLength), 15);
  EXPECT_EQ(theirs->position.x, 5);
  std::vector<uint8_t> header(r.begin(), r.begin() + 5);
  EXPECT_EQ(Read(header), 5);
}

TEST_F(UpdateTest, PositionsGlideOrSnapAndOldRecordsAreIgnored) {
  DynamicObject* ghost = Theirs(0);
  ghost->flags |= kFlagGhost;
  auto record = [&](uint32_t sequence, int16_t x) {
    std::vector<uint8_t> r = {0, 0, 0, 0, 9, 0x40, 0x81, 0};
    for (int i = 0; i < 4; ++i) r[size_t(i)] = uint8_t(ghost->handle >> (8 * i));
    for (int i = 0; i < 4; ++i) r.push_back(uint8_t(sequence >> (8 * i)));
    r.push_back(uint8_t(x));
    r.push_back(uint8_t(uint16_t(x) >> 8));
    r.insert(r.end(), {0, 0, 0, 0});
    return r;
  };
  Read(record(6, 100));
  EXPECT_EQ(ghost->position.x, 0);
  // A gap of 100 is glided over: the velocity becomes twice the gap, which closes it in about half
  // a second. At 129 the body is moved at once.
  EXPECT_EQ(ghost->velocity.x, 200);
  Read(record(5, 129));
  EXPECT_EQ(ghost->position.x, 0);  // older
  Read(record(6, 129));
  EXPECT_EQ(ghost->position.x, 129);  // the same sequence again applies
  EXPECT_EQ(ghost->updateSequence, 6u);
}

TEST_F(UpdateTest, FlagsSidesAndLifeStatesApplyAsTheyCome) {
  DynamicObject* ghost = Theirs(0);
  ghost->flags |= kFlagGhost;
  // Mask 0x02 brings two bytes of low flags, the life state and the side. The low flags are
  // replaced outright, so kFlagInUpdateList goes, while kFlagGhost lies above them.
  std::vector<uint8_t> r = {0, 0, 0, 0, 9, 0x40, 0x02, 0, 0x01, 0x00, 1, 25};
  for (int i = 0; i < 4; ++i) r[size_t(i)] = uint8_t(ghost->handle >> (8 * i));
  Read(r);
  EXPECT_TRUE(ghost->flags & kFlagGhost);  // the high flags stay
  EXPECT_FALSE(ghost->flags & kFlagInUpdateList);
  EXPECT_EQ(ghost->side, 25);  // a side of 19 or more has none, but is taken
  EXPECT_EQ(ghost->lifeState, 1);
}

TEST_F(UpdateTest, EndsAndResendsAreAnnounced) {
  const struct {
    int32_t life;
    int32_t message;  // 0: none
  } cases[] = {{0, 6}, {1, 5}, {2, 0}, {3, 4}, {4, 3}};
  for (const auto& c : cases) {
    auto* o = new DynamicObject;
    o->lifeState = c.life;
    o->registryIndex = 9;
    testsupport::SentLog().clear();
    o->OnDestroy();
    if (c.message) {
      ASSERT_EQ(testsupport::SentLog().size(), 1u) << c.life;
      EXPECT_EQ(testsupport::SentLog()[0].type, uint32_t(c.message));
    } else {
      EXPECT_TRUE(testsupport::SentLog().empty());
    }
    delete o;
  }
  EXPECT_TRUE(world->level.IsDestroyed(9));
  DynamicObject o;
  GameClock.ticks = 1000;
  testsupport::SentLog().clear();
  o.RequestResend();
  EXPECT_EQ(o.resendTime, 1200u);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgObjectResend);
}

TEST_F(UpdateTest, NetworkLifeStartsByKindAndGhostsMoveOnTheirOwn) {
  DynamicObject runtime;
  runtime.dirtyMask = 0x777;
  runtime.OnNetStart();
  // The start replaces the mask and does not add to it: nothing of 0x777 is left, and the position
  // bit 0x80 was not in it.
  EXPECT_EQ(runtime.dirtyMask, 0x80);
  // A class whose turning the peers see sends its orientation too.
  runtime.dirtyMask = 0x777;
  runtime.OnNetStartOriented();
  EXPECT_EQ(runtime.dirtyMask, 0x90);
  DynamicObject level;
  level.levelIndex = 3;
  level.OnNetStart();
  EXPECT_EQ(level.dirtyMask, 0x8000);
  EXPECT_FALSE(level.flags & kFlagLiveTarget);  // killed on a client
  NetIsHost = 1;
  DynamicObject hosted;
  hosted.levelIndex = 3;
  hosted.OnNetStart();
  EXPECT_EQ(hosted.dirtyMask, 0);
  DynamicObject ghost;
  ghost.flags |= kFlagGhost;
  ghost.velocity = {3200, 0, 0};
  ghost.spin = {0, 4000, 0};
  ghost.flashTimer = 1000;
  ghost.dirtyMask = 0x400;  // burning on its owner's machine
  SlowdownFactor = 0;
  RandomSeed = 0;  // a sequence that starts no flash of its own
  world->particles.Clear();
  ghost.UpdateGhost(32000);
  EXPECT_EQ(world->particles.Count(), 1u);  // it smokes here too
  // 3200 * 32000 / 2^20 is 97.66, cut to 97.
  EXPECT_EQ(ghost.position.x, 97);
  EXPECT_EQ(ghost.velocity.x, 3200);  // no drag
  EXPECT_NE(ghost.matrix.count, 0u);
  EXPECT_EQ(ghost.flashTimer, 0);
  ghost.flags |= kFlagFixed;
  ghost.UpdateGhost(32000);
  EXPECT_EQ(ghost.position.x, 97);
}

}  // namespace

namespace {

TEST_F(UpdateTest, AnUnknownLevelObjectIsMadeFromTheLevelRecordUnderTheHandle) {
  // Level record 0 as the loader keeps it: pointer words hold offset + 1.
  db::LevelData level;
  level.objects = {{9, 10, 0, 20, {0, 0, 0}, {}}, {9, 300, 50, 400, {0, 0, 0}, {{8, db::PropertyU16(77)}}}};
  db::RelocatableBlock block = db::LevelBlock({level});
  // Each fixup is the place of a four-byte word, low byte first, which is read, raised by one and
  // put back. The top byte is widened before the shift, as a value of 128 or more would run into
  // an int's sign bit.
  for (uint32_t at : block.fixups) {
    uint32_t v =
        block.block[at] | block.block[at + 1] << 8 | block.block[at + 2] << 16 | uint32_t(block.block[at + 3]) << 24;
    ++v;
    for (int i = 0; i < 4; ++i) block.block[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  Table(ResourceTable::Level).Put(0, block.block);
  Keep(Table(ResourceTable::Level).Record(0));
  const ObjectHandle h = 2u << 27 | 60u << 16 | 4;
  // Without 0x4000 the number in bytes 4 and 5 is a level index, here that of the second of the
  // two objects above.
  std::vector<uint8_t> r = {0, 0, 0, 0, 1, 0, 0x80, 0, 0x10, 0x27, 0, 0, 0, 0};  // level index 1
  for (int i = 0; i < 4; ++i) r[size_t(i)] = uint8_t(h >> (8 * i));
  EXPECT_EQ(Read(r), 14);
  DynamicObject* made = GameObject_FromHandle(h);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->levelIndex, 1);
  EXPECT_EQ(made->position.x, 300);  // its level placement, not the record's
  EXPECT_EQ(made->hitPoints, 77);
  EXPECT_TRUE(made->flags & kFlagGhost);
  // An index past the level's objects cannot be made: a resend is asked.
  r[4] = 5;
  // A new slot makes the handle unknown. Under 60 the object just made would be found and nothing
  // would be created.
  r[2] = 61;
  Read(r);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgObjectResend);
}

}  // namespace
