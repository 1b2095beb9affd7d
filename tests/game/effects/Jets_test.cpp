// The jets, the beam jet, the drop beam and message 25, and the trail: a
// jet's life, signals, hits and class data; the beam's growth, spiral and
// the segments it leaves out; the drop beam's growth and blasts; the trail's
// points, split, shrinking, end and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/effects/JetEmitter.h"
#include "game/effects/ParticleKinds.h"
#include "game/effects/SmallObjects.h"
#include "game/effects/Trail.h"
#include "game/multiplayer/MpReceive.h"
#include "game/multiplayer/Multiplayer.h"
#include "game/navigation/PositionAiTarget.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/WeaponBank.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Catch.h"
#include "kit/model/ModelVertices.h"
#include "support/Frame.h"
#include "support/RecordingPeer.h"
#include "support/TestView.h"
#include "tests/game/objects/BodyFixture.h"

// For the checks: vectors are equal component by component.
static bool operator==(const ShortVector& a, const ShortVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Both operators stand outside the unnamed namespace so that argument-dependent lookup finds them
// from inside gtest's templates. That lookup does not follow the unnamed namespace's implicit
// using-directive.
static bool operator==(const IntVector& a, const IntVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

namespace {

// An owner whose target the test sets.
class Owner final : public MobileObject {
 public:
  // Returns null until a test sets aimed, which lets a test hold back a jet's hits and release
  // them later.
  AiTarget* GetAiTarget() override { return aimed ? &aimPoint : nullptr; }
  PositionAiTarget aimPoint{ShortVector{0, 0, 3000}};
  bool aimed = false;
};

struct Hit {
  DamageRecord damage;
  ObjectHandle attacker;
};
// The service hooks that fill Hits and Blasts are lambdas without captures, so the records live at
// namespace scope. The fixture's constructor empties both for each test.
std::vector<Hit> Hits;
struct Blast {
  BlastRecord blast;
  ShortVector at;
  uint32_t owner;
  bool send;
};
std::vector<Blast> Blasts;

// The quad commands the renderer runs: slot and record.
struct Command {
  int slot;
  std::vector<uint8_t> record;
  // Corner k starts at byte 8 * k with x, and y follows two bytes later, so corner 3 has its x at
  // byte 24 and its y at byte 26.
  int16_t X(int k) const { return Get<int16_t>(8 * k); }
  int16_t Y(int k) const { return Get<int16_t>(8 * k + 2); }
  template <class T>
  T Get(size_t at) const {
    // Copied out with memcpy because the record is a plain byte vector and the offset need not
    // suit the alignment of T.
    T v;
    std::memcpy(&v, record.data() + at, sizeof v);
    return v;
  }
};
std::vector<Command> Commands;

// The differences are taken in int, so they cannot overflow a short, and the root is cut to a
// whole number. From (520, 0, 0) to (300, 0, 0) it gives 220.
uint32_t Distance(const ShortVector& a, const ShortVector& b) {
  const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return static_cast<uint32_t>(std::sqrt(x * x + y * y + z * z));
}
// The arguments do not say which slot was called, so the slot is a template parameter and each
// recorded slot gets a function of its own. The record is copied at the size the layout gives for
// four corners.
template <int Slot>
void RecordQuad(Renderer&, void* arguments) {
  const uint32_t size = Primitive_Layout(Slot - kSlotFirstQuad, 4).size;
  const auto* bytes = static_cast<const uint8_t*>(arguments);
  Commands.push_back({Slot, std::vector<uint8_t>(bytes, bytes + size)});
}
RendererTable RecordingTable() {
  // Starts as a copy of the software table, so slots other than the four quad ones below behave as
  // usual. Those four record their quads in place of drawing them.
  RendererTable t = SoftwareRendererTable;
  t.slots[kSlotFirstQuad + kPrimTexLit] = RecordQuad<kSlotFirstQuad + kPrimTexLit>;
  t.slots[kSlotFirstQuad + kPrimTexLitFog] = RecordQuad<kSlotFirstQuad + kPrimTexLitFog>;
  t.slots[kSlotFirstQuad + kPrimTexGouraud] = RecordQuad<kSlotFirstQuad + kPrimTexGouraud>;
  t.slots[kSlotFirstQuad + kPrimTexGouraudFog] = RecordQuad<kSlotFirstQuad + kPrimTexGouraudFog>;
  return t;
}
const RendererTable QuadRecorder = RecordingTable();

class JetsTest : public objecttest::BodyTest {
 protected:
  JetsTest() {
    EXPECT_STATUS(Objtable_Init(17, 256), 0);
    // Saved before the hooks are replaced, because World_Services is global and the destructor has
    // to put it back for the next test.
    saved = World_Services;
    World_Services.applyHit = [](const DamageRecord& d, AiTarget&, ObjectHandle a) { Hits.push_back({d, a}); };
    World_Services.explode = [](const BlastRecord& b, const ShortVector& at, uint32_t o, bool s) {
      Blasts.push_back({b, at, o, s});
    };
    Hits.clear();
    Blasts.clear();
    testsupport::SentLog().clear();
    PutWeaponJet();
    databuilder::ObjectTemplateData beam;
    beam.typeMinusOne = kBeamJetEmitterType - 1;
    beam.dynamic = databuilder::DynamicTemplate{};
    // The 60 here is the damage amount that the hit test expects of template 115.
    beam.classData = {60, 0};
    PutTemplate(115, beam);
    databuilder::ObjectTemplateData trail;
    trail.typeMinusOne = kTrailType - 1;
    PutTemplate(kTrailTemplate, trail);
    databuilder::ObjectTemplateData drop;
    drop.typeMinusOne = kDropBeamType - 1;
    PutTemplate(kDropBeamTemplate, drop);
    PutFlatMap(0, -10);
    // A beam whose graphic is absent draws no quads, so each graphic needs an entry. Its pixels do
    // not matter, as the quads are only recorded.
    for (int16_t id : {kBeamGraphic, kNegativeBeamGraphic, kTrailGraphic, kStrikeTrailGraphic})
      Table(ResourceTable::Graphic).Put(id, std::vector<uint8_t>(64, 0));
  }
  ~JetsTest() override {
    World_Services = saved;
    // Tests change the session flag and the own slot freely; both are global and are reset here so
    // that nothing leaks into the next test.
    NetSessionActive = 0;
    NetOwnSlot = 1;
    Graph2D_DeleteRenderer(renderer);
  }

  Owner* MakeOwner() {
    auto* o = new Owner;
    o->position = {0, 0, 0};
    // This radius matches the 100 that the drop beam test adds to the distance of each blast.
    o->collisionRadius = 100;
    return o;
  }
  template <class T>
  T* Jet(int16_t templateId, Owner* owner) {
    GameObject* made = ObjectFactory_Create(templateId, nullptr, nullptr, nullptr, -1, kCreateLocal, NoObjectHandle);
    T* jet = made ? dynamic_cast<T*>(made) : nullptr;
    EXPECT_NE(jet, nullptr);
    // The factory is given no owner, so the link is made here by handle. With a null owner the
    // parent stays as the factory left it, which is enough for a copy that only reads its class
    // data.
    if (jet && owner) jet->parent = owner->handle;
    return jet;
  }
  template <class T>
  size_t Count() {
    size_t n = 0;
    // An object being updated can sit in either list, so both are walked; looking at one alone
    // could miss it.
    for (ObjectList* list : {Objects().currentUpdate, Objects().nextUpdate})
      for (ObjectListNode* node = list->First(); node; node = ObjectList_Next(node))
        n += dynamic_cast<T*>(static_cast<GameObject*>(node->owner)) != nullptr;
    return n;
  }
  // Gathers the trails in a vector first, so a caller can delete them without disturbing a walk
  // over the lists.
  std::vector<Trail*> Trails() {
    std::vector<Trail*> out;
    for (ObjectList* list : {Objects().currentUpdate, Objects().nextUpdate})
      for (ObjectListNode* node = list->First(); node; node = ObjectList_Next(node))
        if (auto* t = dynamic_cast<Trail*>(static_cast<GameObject*>(node->owner))) out.push_back(t);
    return out;
  }
  // Asked of objects that have already ended, so it must come before Objects().PurgeDying(), while
  // the object is still in memory.
  bool Alive(GameObject* o) { return o->flags & kFlagInUpdateList; }

  // A view from (0, 0, -2000) along +z over a 320 x 240 frame whose quads
  // are recorded; fog from fogStart.
  RenderView& View(int32_t fogStart = 0x100000) {
    // The renderer is made on the first call and kept for the whole test. Later calls only reset
    // it and empty Commands, so what is recorded afterwards belongs to the newest view.
    if (!renderer) {
      const RendererParams params{&frame.display, 16, 0, 0};
      EXPECT_STATUS(Catch_Try([&] { renderer = Graph2D_CreateRenderer(params); }), 0);
      renderer->SetTable(&QuadRecorder);
    }
    renderer->Reset();
    Commands.clear();
    testsupport::SetTestView();
    View_SetFogRange(fogStart, fogStart + 2000);
    // With the camera here, a point at z has depth z + 2000. The default fog start of 0x100000
    // lies far beyond that for any short z, so nothing is fogged unless a test asks for it.
    CurrentViewState.camera.position = {0, 0, -2000};
    view = RenderView{};
    view.drawList = renderer;
    view.camera = CurrentViewState.camera;
    view.projection = &DefaultProjectionOps;
    view.fogStart = fogStart;
    view.fogEnd = fogStart + 2000;
    return view;
  }
  // Runs the queued quads through the recording table, far ones first. Commands must be read after
  // this call.
  void Flush() { renderer->Flush(); }

  WorldServices saved;
  testsupport::TestFrame frame{320, 240, platform::PixelFormat::Rgb565};
  Renderer* renderer = nullptr;
  RenderView view{};
};

// ---------------------------------------------------------------------------
// The jet

TEST_F(JetsTest, AJetLivesSixHundredMillisecondsAfterTheLastSignalWhichOnlyOneAndTwoAnswer) {
  const struct {
    int32_t code;
    int32_t answer;
    uint32_t hitsAdded;
  } cases[] = {{1, 1, 0}, {2, 1, 1}, {0, 0, 0}, {3, 0, 0}, {5, 0, 0}, {12, 0, 0}};
  Owner* owner = MakeOwner();
  for (const auto& c : cases) {
    auto* jet = Jet<JetEmitter>(116, owner);
    // Uses up 500000 of the 600000 µs first, so a signal that renews the life can be told from one
    // that leaves 100000.
    jet->Update(500000);
    // A new jet already holds one pending hit, so the cases compare the difference and not the
    // total.
    const uint32_t hits = jet->pendingHits;
    EXPECT_EQ(jet->HandleSignal(owner, 0, c.code, 0), c.answer) << c.code;
    EXPECT_EQ(jet->pendingHits - hits, c.hitsAdded) << c.code;
    EXPECT_EQ(jet->life, c.answer ? kJetLife : kJetLife - 500000) << c.code;
  }
  auto* jet = Jet<JetEmitter>(116, owner);
  // Leaves exactly 1 µs of life, which still counts as alive; the next microsecond brings it to
  // zero and ends the jet.
  jet->Update(kJetLife - 1);
  EXPECT_TRUE(Alive(jet));
  jet->Update(1);
  EXPECT_FALSE(Alive(jet));
  // Its owner gone, a jet goes at its next update.
  auto* orphan = Jet<JetEmitter>(116, owner);
  // The jet knows its owner only by handle, so once the owner is deleted the handle names nothing
  // and the next update ends the jet.
  delete owner;
  orphan->Update(1000);
  EXPECT_FALSE(Alive(orphan));
}

TEST_F(JetsTest, HitsWaitForTheOwnersTargetAndAllLandOnceItHasOne) {
  Owner* owner = MakeOwner();
  for (int16_t id : {116, 115}) {
    Hits.clear();
    auto* jet = Jet<JetEmitter>(id, owner);
    owner->aimed = false;
    jet->HandleSignal(owner, 0, 2, 0);
    jet->HandleSignal(owner, 0, 2, 0);
    // Five updates take 100000 µs, well within the jet's life, so the hits are seen waiting and
    // not lost with the jet.
    for (int i = 0; i < 5; ++i) jet->Update(20000);
    EXPECT_TRUE(Hits.empty()) << id;
    // One hit from the jet's making and one from each of the two signals.
    EXPECT_EQ(jet->pendingHits, 3u) << id;  // nothing locks the target: the hits are kept
    owner->aimed = true;
    jet->Update(20000);
    ASSERT_EQ(Hits.size(), 3u) << id;
    // The beam jet strikes with kind 8, the plain jet with kind 6. GetDamage, asked below, has to
    // report the same amount and kind as the hits that landed.
    const uint8_t kind = id == 115 ? 8 : 6;
    for (const Hit& h : Hits) {
      EXPECT_EQ(h.damage.amount, 60) << id;
      EXPECT_EQ(h.damage.kind, kind) << id;
      EXPECT_EQ(h.attacker, owner->handle) << id;
    }
    EXPECT_EQ(jet->pendingHits, 0u) << id;
    DamageRecord judged{};
    jet->GetDamage(judged);
    EXPECT_EQ(judged.amount, 60);
    EXPECT_EQ(judged.kind, kind);
  }
}

TEST_F(JetsTest, AJetBurstsKindFiveAlongItsAimOneUpdateInThree) {
  Owner* owner = MakeOwner();
  auto* jet = Jet<JetEmitter>(116, owner);
  const struct {
    ShortVector aim, velocity;
  } cases[] = {{{0, 0, 500}, {0, 0, 3000}}, {{-800, 0, 0}, {-3000, 0, 0}}, {{0, 0, 0}, {3000, 0, 0}}};
  // The particle's velocity is the aim's direction at length 3000, whatever the aim's own length:
  // (-800, 0, 0) gives (-3000, 0, 0). An aim of zero has no direction and falls back to +x.
  for (const auto& c : cases) {
    world->particles.Clear();
    jet->aim = c.aim;
    // These updates add up to 6 seconds, ten times a jet's life, so they go through UpdateGhost,
    // which does not end the jet here. One in three gives about 100 bursts. Chance spreads that by
    // about 8, so the bounds of 70 and 130 leave ample room.
    for (int i = 0; i < 300; ++i) jet->UpdateGhost(20000);
    const std::vector<Particle*> made = Spawned();
    EXPECT_GT(made.size(), 70u);
    EXPECT_LT(made.size(), 130u);
    for (Particle* p : made) {
      EXPECT_NE(dynamic_cast<BurstSprite*>(p), nullptr);
      EXPECT_EQ(p->velocity, c.velocity);
    }
  }
}

TEST_F(JetsTest, TheClassDataIsTheAimInSixBytesCarryingTheMountAndNegativeBits) {
  // Three little-endian shorts: 300 is 0x012C and goes out as 2C 01. The low bit of x is replaced
  // by the low bit of the mount, and the low bit of y by the sign of the damage. So x 101 with
  // mount 2 becomes 100, and y -1 with positive damage becomes -2. The reader leaves the bits in
  // the aim, which may therefore be off by one in x and y.
  const struct {
    ShortVector aim;
    uint8_t mount;
    int16_t damage;
    uint8_t bytes[6];
    ShortVector read;
    // Only the sign of the damage travels. A copy of -6 reads -1, while a positive amount leaves
    // the copy at its template's 60.
    int16_t damageRead;
  } cases[] = {
      {{100, 200, 300}, 0, 60, {100, 0, 200, 0, 0x2C, 1}, {100, 200, 300}, 60},
      {{100, 200, 300}, 1, 60, {101, 0, 200, 0, 0x2C, 1}, {101, 200, 300}, 60},
      {{101, 201, -3}, 2, -6, {100, 0, 201, 0, 0xFD, 0xFF}, {100, 201, -3}, -1},
      {{-1, -1, 7}, 3, 60, {0xFF, 0xFF, 0xFE, 0xFF, 7, 0}, {-1, -2, 7}, 60},
  };
  Owner* owner = MakeOwner();
  for (const auto& c : cases) {
    auto* jet = Jet<JetEmitter>(116, owner);
    jet->aim = c.aim;
    jet->mount = c.mount;
    jet->damageAmount = c.damage;
    uint8_t out[8];
    // The fill value shows that the byte after the six written ones is left alone.
    std::memset(out, 0xEE, sizeof out);
    // A buffer shorter than six bytes is refused with -1.
    EXPECT_EQ(jet->WriteNetExtra(out, 5), -1);
    ASSERT_EQ(jet->WriteNetExtra(out, 8), 6);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(c.bytes, c.bytes + 6));
    EXPECT_EQ(out[6], 0xEE);
    auto* copy = Jet<JetEmitter>(116, nullptr);
    copy->ReadNetExtra(out, 5);  // short: nothing
    EXPECT_EQ(copy->aim, (ShortVector{0, 0, 0}));
    EXPECT_EQ(copy->damageAmount, 60);
    copy->ReadNetExtra(out, 6);
    EXPECT_EQ(copy->aim, c.read);
    // Only the lowest bit of the mount survives the trip: mount 2 arrives as 0 and mount 3 as 1.
    EXPECT_EQ(copy->mount, c.mount & 1);
    EXPECT_EQ(copy->damageAmount, c.damageRead);
  }
}

TEST_F(JetsTest, TheLaserMakesOneBeamAMountTurnedByItsBitAndLaterShotsSignalIt) {
  Owner* owner = MakeOwner();
  WeaponDefinition laser{};
  laser.kind = 8;  // template 115, re-triggered
  laser.launchSpeed = 3000;
  laser.sound = -1;
  laser.shotsPerVolley = 1;
  laser.interval = 100000;
  laser.reload = 100000;
  auto bank = WeaponBank::Create(2, 1, 0, &laser);
  ASSERT_NE(bank, nullptr);
  bank->SetMountPosition(owner, 0, {40, 0, 80});
  bank->SetMountPosition(owner, 1, {-40, 0, 80});
  // Each round passes 400000 µs, more than the interval and the reload of 100000, so the weapon is
  // ready again for the next volley.
  for (int volley = 0; volley < 3; ++volley) {
    bank->Fire(owner, 400000, owner->matrix.row[2], 0);
    bank->ProcessShots(owner);
    bank->Update(400000);
  }
  std::vector<BeamJetEmitter*> beams;
  for (ObjectListNode* n = Objects().physical.First(); n; n = ObjectList_Next(n))
    if (auto* b = dynamic_cast<BeamJetEmitter*>(static_cast<GameObject*>(n->owner))) beams.push_back(b);
  ASSERT_EQ(beams.size(), 2u);
  // One bit for each mount seen. Two beams and a final value of 3 (1 | 2) together prove that
  // mounts 0 and 1 have one beam each.
  uint8_t mounts = 0;
  for (BeamJetEmitter* b : beams) {
    mounts |= uint8_t(1u << b->mount);
    // A beam starts with one pending hit, so more than one means that later volleys signalled it
    // and made no new beam.
    EXPECT_GT(b->pendingHits, 1u);  // the later shots signalled it
    EXPECT_EQ(b->parent, owner->handle);
    // The spiral turns by the mount bit.
    const uint32_t phase = b->beamPhase;
    b->UpdateGhost(10000);
    // The phase moves by 1 for every 10 µs, so 10000 µs shift it by 1000, downward when the mount
    // bit is set.
    EXPECT_EQ(b->beamPhase, b->mount & 1 ? phase - 1000 : phase + 1000);
  }
  EXPECT_EQ(mounts, 3);
}

// ---------------------------------------------------------------------------
// The beam

TEST_F(JetsTest, TheBeamGrowsOutOverAbout164MsAndShrinksInTheLast65534Us) {
  // Growth is linear over 163840 µs: at 81920 half of 32000 is drawn, and 10 µs before the end
  // 31998. Shrinking takes life / 65536 of the length below 65534, so a life of 32768 gives 16000
  // and a life of 1 rounds down to 0. From 65534 upward the length is whole.
  const struct {
    uint32_t time, life;
    int16_t z;
    // A remote copy in a session is drawn at full length whatever its time and life, as the last
    // row shows with time 0 and life 1.
    bool remote = false;
  } cases[] = {
      {0, kJetLife, 0},          {81920, kJetLife, 16000}, {163830, kJetLife, 31998},
      {163840, kJetLife, 32000}, {400000, 65534, 32000},   {400000, 65533, 31998},
      {400000, 32768, 16000},    {400000, 1, 0},           {0, 1, 32000, true},
  };
  Owner* owner = MakeOwner();
  auto* beam = Jet<BeamJetEmitter>(115, owner);
  for (const auto& c : cases) {
    NetSessionActive = c.remote;
    // One beam serves all the rows, so the flag is cleared again as well as set.
    beam->flags = c.remote ? beam->flags | kFlagGhost : beam->flags & ~kFlagGhost;
    beam->aim = {0, 0, 32000};
    beam->beamTime = c.time;
    beam->life = c.life;
    EXPECT_EQ(beam->DrawnAim(), (ShortVector{0, 0, c.z})) << c.time << " " << c.life;
    EXPECT_EQ(beam->aim.z, 32000);  // what is sent stays whole
  }
}

TEST_F(JetsTest, TheSpiralReachesSevenOver128OfTheLengthAndTurns0x1800AJointByTheMountBit) {
  // The last aim has components at the limits of a short, where the joints would show an overflow.
  const ShortVector aims[] = {{0, 0, 1280}, {900, -700, 400}, {-20000, 3000, 100}, {32767, -32768, 32767}};
  for (const ShortVector& aim : aims) {
    const double ax = aim.x, ay = aim.y, az = aim.z;
    const double L = std::sqrt(ax * ax + ay * ay + az * az);
    for (const int32_t turn : {0x1800, -0x1800}) {
      IntVector joints[kBeamJoints];
      BeamJetEmitter_Joints(aim, 1, 0x1234, turn, joints);
      std::vector<std::array<double, 3>> offsets;
      double largest = 0;
      for (int i = 1; i <= kBeamJoints; ++i) {
        const IntVector& j = joints[i - 1];
        // The offset is measured from the point i / 16 of the way along the aim, divided in whole
        // numbers.
        const double o[3] = {j.x - double(int64_t(aim.x) * i / 16), j.y - double(int64_t(aim.y) * i / 16),
                             j.z - double(int64_t(aim.z) * i / 16)};
        const double r = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
        largest = std::max(largest, r);
        // The allowed radius rises by L / 128 a joint, from 0 at joint 1 to 7 at joint 8, stays at
        // 7 for joint 9 and falls back to 0 at joint 16. The 2 added below is for rounding.
        const double wanted = (i <= 8 ? i - 1 : 16 - i) * L / 128;
        EXPECT_LE(r, wanted + 2) << aim.x << " joint " << i;
        // Across the beam.
        EXPECT_NEAR((o[0] * ax + o[1] * ay + o[2] * az) / L, 0, 2) << aim.x << " joint " << i;
        offsets.push_back({o[0], o[1], o[2]});
      }
      EXPECT_EQ(joints[15], (IntVector{aim.x, aim.y, aim.z}));  // both ends on the axis
      // The limits above would also pass a straight beam, so at least one joint must reach half of
      // the full 7 / 128. For a length of 1280 that is 35 out of 70.
      EXPECT_GT(largest, 7 * L / 128 * 0.5) << aim.x;
      // Consecutive offsets of the rising half turn by 0x1800 (33.75°), the
      // way the mount bit says.
      for (int i = 2; i < 7; ++i) {
        // Index i holds joint i + 1, so the pairs run from joints 3 and 4 to joints 7 and 8. Joint
        // 1 lies on the axis and has no direction, and joint 2 is so close to it that rounding
        // would spoil the angle.
        const auto& a = offsets[size_t(i)];
        const auto& b = offsets[size_t(i) + 1];
        const double na = std::hypot(a[0], a[1], a[2]), nb = std::hypot(b[0], b[1], b[2]);
        const double cosine = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb);
        // The clamp keeps acos from returning NaN when rounding takes the cosine just past 1.
        EXPECT_NEAR(std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / M_PI, 33.75, 3) << aim.x << " joint " << i;
        const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        // The cross product of two consecutive offsets points along or against the aim depending
        // on the way the spiral turns, so its sign is the direction.
        const double along = cross[0] * ax + cross[1] * ay + cross[2] * az;
        if (i == 2) {
          // Static, so that the sign found with the positive turn is still there for the negative
          // one. The turns must therefore stay in this order, positive first.
          static double firstSign = 0;
          if (turn > 0) firstSign = along;
          if (turn < 0) {
            EXPECT_LT(along * firstSign, 0) << aim.x;  // the other way round
          }
        }
      }
    }
  }
}

TEST_F(JetsTest, TheBeamLeavesOutSegmentsNearerThan64OffOneEdgeOrFoggedAtBothEnds) {
  const uint8_t in = kZoneInsideX | kZoneInsideY;
  // A segment is dropped when either end is near, when both ends lie off the same edge, or when
  // both have fog 255. Ends off opposite edges are kept, because the line between them may cross
  // the screen.
  const struct {
    const char* what;
    uint8_t zoneA, zoneB, fogA, fogB;
    bool skipped;
  } cases[] = {
      {"on screen", in, in, 0, 0, false},
      {"one end nearer than 64", in, kZoneNear, 0, 0, true},
      {"both left", kZoneLeft | kZoneInsideY, kZoneLeft | kZoneInsideY, 0, 0, true},
      {"both below", kZoneInsideX | kZoneBelow, kZoneInsideX | kZoneBelow, 0, 0, true},
      {"left to right across", kZoneLeft | kZoneInsideY, kZoneRight | kZoneInsideY, 0, 0, false},
      {"above to below across", kZoneInsideX | kZoneAbove, kZoneInsideX | kZoneBelow, 0, 0, false},
      {"left into the screen", kZoneLeft | kZoneInsideY, in, 0, 0, false},
      {"fogged whole at both ends", in, in, 255, 255, true},
      {"fogged whole at one end", in, in, 255, 254, false},
  };
  for (const auto& c : cases) {
    // Position and depth are the same throughout; only the zones and the fog decide.
    const ProjectedPoint a{0, 0, 500, c.zoneA, c.fogA}, b{0, 0, 500, c.zoneB, c.fogB};
    EXPECT_EQ(BeamSegment_Skipped(a, b), c.skipped) << c.what;
  }
  // A whole beam in view: 16 lit quads a strand, of the graphic its damage's
  // sign picks; fogged quads where the fog has begun.
  Owner* owner = MakeOwner();
  auto* beam = Jet<BeamJetEmitter>(115, owner);
  const struct {
    int16_t damage;
    // The graphics present for the row. In the second row only the negative one exists while the
    // damage is positive, so nothing is drawn, which proves that the beam does not fall back to
    // the other graphic.
    std::vector<int16_t> graphics;
    int32_t fogStart;
    // Two strands of 16 segments make 32 quads. A segment covers 62.5 of depth, so with fog from
    // 2100 only the first, from 2000 to 2062.5, is clear in each strand: 2 lit and 30 fogged.
    size_t lit, fogged;
  } beams[] = {
      {60, {kBeamGraphic}, 0x100000, 32, 0},
      {60, {kNegativeBeamGraphic}, 0x100000, 0, 0},
      {-6, {kNegativeBeamGraphic}, 0x100000, 32, 0},
      {60, {kBeamGraphic}, 2100, 2, 30},  // fogged from depth 2100 on
  };
  for (const auto& b : beams) {
    // Both are removed first, so that a graphic from the previous row cannot hide a wrong choice.
    for (int16_t id : {kBeamGraphic, kNegativeBeamGraphic}) Table(ResourceTable::Graphic).Remove(id);
    for (int16_t id : b.graphics) Table(ResourceTable::Graphic).Put(id, std::vector<uint8_t>(64, 0));
    beam->damageAmount = b.damage;
    beam->position = {0, 0, 0};
    View(b.fogStart);
    View_SetObjectPosition(0, 0, 0);
    // The aim is passed in directly, so the beam's age, which would shorten its drawn aim, plays
    // no part here.
    beam->DrawBeam(view, {0, 0, 1000});  // from depth 2000 to 3000
    Flush();
    size_t lit = 0, fogged = 0;
    for (const Command& c : Commands) {
      lit += c.slot == kSlotFirstQuad + kPrimTexLit;
      fogged += c.slot == kSlotFirstQuad + kPrimTexLitFog;
    }
    EXPECT_EQ(lit, b.lit) << b.damage << " " << b.fogStart;
    EXPECT_EQ(fogged, b.fogged) << b.damage << " " << b.fogStart;
  }
}

// ---------------------------------------------------------------------------
// The drop beam and message 25

TEST_F(JetsTest, TheDropBeamGrowsIn262144UsBlastingEvery60AlongItsLength) {
  for (const bool session : {false, true}) {
    Blasts.clear();
    NetSessionActive = session;
    Owner* owner = MakeOwner();
    owner->position = {1000, 500, 1000};
    owner->matrix.RotateY(0x4000);  // facing +x
    DropBeam* beam = DropBeam_Create(owner);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->level, 1u);
    EXPECT_TRUE(Blasts.empty());
    int updates = 0;
    // The limit of 100 stops the loop should the beam never end.
    while (Alive(beam) && updates < 100) {
      beam->Update(16384);
      ++updates;
    }
    EXPECT_EQ(updates, 16) << session;  // 16 x 4096: the level is full
    // One blast for every 60 of length up to 600, however far a single update moves the tip.
    ASSERT_EQ(Blasts.size(), 10u) << session;
    const FloatVector& forward = owner->matrix.row[2];
    for (size_t k = 0; k < Blasts.size(); ++k) {
      const Blast& b = Blasts[k];
      const int32_t reached = 60 * int32_t(k + 1);
      // The size is 4 / 15 of the distance reached but at least 60. At 60 that is 16, raised to
      // 60, giving radii of 75 and 90; at 600 it is 160, giving 200 and 240.
      const int32_t h = std::max(reached * 4 / 15, 60);
      // A session halves the damage and lowers the push from 300 to 200.
      EXPECT_EQ(b.blast.damage.amount, session ? 2500 : 5000);
      EXPECT_EQ(b.blast.damage.kind, 2);
      EXPECT_EQ(b.blast.push, session ? 200 : 300);
      EXPECT_EQ(b.blast.innerRadius, h * 5 / 4) << reached;
      EXPECT_EQ(b.blast.outerRadius, h * 6 / 4) << reached;
      EXPECT_NEAR(b.at.x, 1000 + forward.x * float(100 + reached), 2) << reached;
      EXPECT_NEAR(b.at.z, 1000 + forward.z * float(100 + reached), 2) << reached;
      EXPECT_EQ(b.owner, owner->handle);
      EXPECT_FALSE(b.send);
    }
    EXPECT_EQ(beam->GetAttribute(1), 1);  // 0x10000 - 65535
    delete owner;
  }
}

TEST_F(JetsTest, ADropBeamAtDtZeroCopiesItsOwnerOnlyAndGoesWithIt) {
  Owner* owner = MakeOwner();
  owner->position = {-300, 40, 700};
  owner->matrix.RotateY(0x2000);
  DropBeam* beam = DropBeam_Create(owner);
  ASSERT_NE(beam, nullptr);
  // With no time passing, the level and the reach must not move however often the beam is updated;
  // only the owner's place and matrix are copied.
  for (int i = 0; i < 3; ++i) beam->Update(0);
  EXPECT_EQ(beam->position, owner->position);
  EXPECT_EQ(beam->ownerPosition, owner->position);
  EXPECT_EQ(std::memcmp(&beam->matrix, &owner->matrix, sizeof(Matrix)), 0);
  EXPECT_EQ(beam->level, 1u);
  EXPECT_EQ(beam->reached, 0u);
  // 0x10000 less the level of 1 is 0xFFFF, which reads as -1 in a signed short.
  EXPECT_EQ(beam->GetAttribute(1), static_cast<int16_t>(0xFFFF));
  EXPECT_TRUE(Blasts.empty());
  EXPECT_TRUE(Spawned().empty());
  delete owner;
  // Even an update of zero length notices that the owner is gone and ends the beam.
  beam->Update(0);
  EXPECT_FALSE(Alive(beam));
  EXPECT_EQ(DropBeam_Create(nullptr), nullptr);
}

TEST_F(JetsTest, MessageTwentyFiveGoesOutForALocalOwnerAndMakesABeamOnlyForARemoteCopyOfItsSender) {
  NetSessionActive = 1;
  Owner* ours = MakeOwner();
  ASSERT_NE(DropBeam_Create(ours), nullptr);
  ASSERT_EQ(testsupport::SentLog().size(), 1u);
  EXPECT_EQ(testsupport::SentLog()[0].type, kNetMsgDropBeam);
  const uint32_t h = ours->handle;
  // The payload is just the owner's handle, four bytes with the lowest first.
  EXPECT_EQ(testsupport::SentLog()[0].payload,
            (std::vector<uint8_t>{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), uint8_t(h >> 24)}));
  // The own slot is 2 only while these two objects are made, so their handles look like those of
  // the peer in slot 2. It goes back to 1 before the beams are made.
  NetOwnSlot = 2;
  Owner* theirs = MakeOwner();
  auto* theirBody = new DynamicObject;
  NetOwnSlot = 1;
  theirs->flags |= kFlagGhost;
  testsupport::SentLog().clear();
  ASSERT_NE(DropBeam_Create(theirs), nullptr);  // a copy's beam is not sent on
  EXPECT_TRUE(testsupport::SentLog().empty());

  // Only the first row may make a beam: the handle has to name a remote copy, and the copy must
  // belong to the slot that sent the message. A full message counts as 4 bytes used even when it
  // is ignored, a short one as all the bytes it has.
  const struct {
    const char* what;
    ObjectHandle handle;
    uint8_t sender;
    int32_t size;
    int32_t used;
    size_t made;
  } cases[] = {
      {"a remote copy of the sender", theirs->handle, 2, 4, 4, 1},
      {"another slot's copy", theirs->handle, 3, 4, 4, 0},
      {"our own object, named by a peer", ours->handle, 2, 4, 4, 0},
      {"our own object from our own slot", ours->handle, 1, 4, 4, 0},
      {"a handle of the sender's slot that names nothing", theirs->handle + 7, 2, 4, 4, 0},
      {"too short", theirs->handle, 2, 3, 3, 0},
      {"empty", theirs->handle, 2, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const size_t before = Count<DropBeam>();
    const uint8_t payload[4] = {uint8_t(c.handle), uint8_t(c.handle >> 8), uint8_t(c.handle >> 16),
                                uint8_t(c.handle >> 24)};
    // A vector of exactly the given size, so reading past a short message would leave its storage.
    std::vector<uint8_t> exact(payload, payload + c.size);
    EXPECT_EQ(NetMsg_ReceiveDropBeam(exact.data(), c.size, SessionInfo{c.sender}), c.used) << c.what;
    EXPECT_EQ(Count<DropBeam>() - before, c.made) << c.what;
  }
  // The sender's slot's body is no remote copy: nothing for it either.
  const size_t before = Count<DropBeam>();
  theirBody->flags &= ~kFlagGhost;
  const uint32_t b = theirBody->handle;
  const uint8_t body[4] = {uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
  NetMsg_ReceiveDropBeam(body, 4, SessionInfo{2});
  EXPECT_EQ(Count<DropBeam>(), before);
  EXPECT_TRUE(testsupport::SentLog().empty());
}

// ---------------------------------------------------------------------------
// The trail

TEST_F(JetsTest, ATrailPointWithin200MovesTheHeadBeyondItIsFixedAndAJumpSplitsOnlyAnOrdinaryTrail) {
  Owner* owner = MakeOwner();
  // The distance counts from the newest fixed point (here the first, at 0).
  const struct {
    const char* what;
    uint16_t kind;
    ShortVector last;
    size_t grown, trails;
  } cases[] = {
      {"within 200: the head moves", 0, {100, 0, 100}, 0, 1}, {"beyond 200: a point more", 0, {520, 0, 0}, 1, 1},
      {"a jump of 750: no split", 0, {750, 0, 0}, 1, 1},      {"a jump above 750 splits", 0, {1051, 0, 0}, 0, 2},
      {"a strike trail never splits", 1, {5000, 0, 0}, 1, 1},
  };
  for (const auto& c : cases) {
    const size_t before = Count<Trail>();
    Trail* trail = Trail_Create(owner->handle);
    ASSERT_NE(trail, nullptr);
    trail->kind = c.kind;
    trail->AddPoint(0, {0, 0, 0});
    trail->AddPoint(0, {300, 0, 0});
    const size_t points = trail->points.size();
    trail->AddPoint(0, c.last);
    EXPECT_EQ(trail->points.size(), points + c.grown) << c.what;
    EXPECT_EQ(trail->points.back().position, c.last) << c.what;
    EXPECT_EQ(Count<Trail>() - before, c.trails) << c.what;
    if (c.grown) {
      // A new point stores the length of the segment back to the point before it: 520 after 300
      // gives 220.
      EXPECT_EQ(trail->points.back().length, Distance(c.last, {300, 0, 0})) << c.what;
    }
    if (c.trails == 2) {
      // The old ribbon is a trail of its own, without an owner, and this one
      // starts again at the new point.
      Trail* rest = nullptr;
      // At most two trails exist here, because each case deletes all of its own at the end, so the
      // one that is not ours must be the split-off part.
      for (Trail* t : Trails())
        if (t != trail) rest = t;
      ASSERT_NE(rest, nullptr) << c.what;
      EXPECT_EQ(rest->points.size(), points) << c.what;
      EXPECT_EQ(rest->points.back().position, (ShortVector{300, 0, 0})) << c.what;
      EXPECT_EQ(rest->kind, 0);
      // A fresh start puts two points at the same place, the fixed one and the head that will
      // move, so the total length is 0.
      EXPECT_EQ(trail->points.size(), 2u) << c.what;
      EXPECT_EQ(trail->points.front().position, c.last) << c.what;
      EXPECT_EQ(trail->total, 0u) << c.what;
    }
    for (Trail* t : Trails()) delete t;
  }
}

TEST_F(JetsTest, AnAbandonedTrailShrinksAtLeast200AndGoesBelow400AndItsOwnerSeesItGone) {
  Owner* owner = MakeOwner();
  Trail* trail = Trail_Create(owner->handle);
  ASSERT_NE(trail, nullptr);
  const ObjectHandle handle = trail->handle;
  EXPECT_EQ(Trail_FromHandle(handle), trail);
  EXPECT_EQ(GameObject_FromHandle(handle), nullptr);  // no physical object answers to it
  // Steps of 250 are beyond the 200 limit, so each call fixes a new point and the head does not
  // merely move.
  for (int16_t x = 0; x <= 3000; x += 250) trail->AddPoint(20000, {x, 0, 0});
  // Fed, it keeps its target length and shrinks only above it.
  EXPECT_EQ(trail->targetLength, 3500);
  // AddPoint sets fresh and Update clears it. An update that finds it already clear knows that
  // nothing was fed since the last one and abandons the trail.
  EXPECT_EQ(trail->fresh, 1);
  trail->Update(20000);
  EXPECT_EQ(trail->fresh, 0);
  EXPECT_EQ(trail->targetLength, 3500);
  // The next update unfed abandons it.
  trail->Update(20000);
  EXPECT_EQ(trail->targetLength, 0);
  EXPECT_EQ(trail->minimumSpeed, 200);
  // The loop leaves by the break below once the trail has gone; the high limit only keeps a trail
  // that never shrinks from hanging the test.
  for (int updates = 0; updates < 10000; ++updates) {
    const uint32_t before = trail->total;
    trail->Update(32768);  // 1 / 32 of 2^20 µs
    // It goes in the first update that finds its total below 400.
    ASSERT_EQ(Trail_FromHandle(handle) == nullptr, before < 400) << before;
    if (before < 400) break;
    EXPECT_GE(trail->shrinkSpeed, 200u);
    // At the minimum speed of 200 a step of 1 / 32 takes off 6.25, so at least 6 must go in each
    // update.
    EXPECT_LE(trail->total + 6, before);  // 200 / 32
  }
  EXPECT_EQ(Trail_FromHandle(handle), nullptr);
  EXPECT_FALSE(Alive(trail));
  // The slot made again names a new trail; the old handle stays gone.
  Objects().PurgeDying();
  // Made after the purge so that the slot can be used again. The handle must differ all the same,
  // or an owner still holding the old one would take the new trail for its own.
  Trail* next = Trail_Create(owner->handle);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next->handle, handle);
  EXPECT_EQ(Trail_FromHandle(handle), nullptr);
  EXPECT_EQ(Trail_FromHandle(next->handle), next);
  // The lookup answers only to trails; the handle of another live object gives null.
  EXPECT_EQ(Trail_FromHandle(owner->handle), nullptr);
  // A trail with fewer than two points goes once its owner has gone.
  next->Update(20000);
  EXPECT_TRUE(Alive(next));
  // Until here the trail had no points and yet stayed, because its owner was alive. Without the
  // owner one more update ends it.
  delete owner;
  next->Update(20000);
  EXPECT_EQ(Trail_FromHandle(next->handle), nullptr);
}

TEST_F(JetsTest, TheRibbonFadesPerCornerAndTakesTheFoggedSlotWhereTheFogHasBegun) {
  Owner* owner = MakeOwner();
  Trail* trail = Trail_Create(owner->handle);
  ASSERT_NE(trail, nullptr);
  // Steps of 300 are beyond the 200 limit, so the six calls leave six points and thus five quads,
  // from depth 3500 at the tail to 2000 at the head.
  for (int16_t z = 1500; z >= 0; z -= 300) trail->AddPoint(0, {0, 0, z});  // the head nearest, at depth 2000
  ASSERT_EQ(trail->points.size(), 6u);
  // The first start lies beyond the whole ribbon and the second at its nearest point, so either
  // none or all of the segments take the fogged slot.
  for (const int32_t fogStart : {0x100000, 2000}) {
    View(fogStart);
    trail->Draw(view);
    Flush();
    ASSERT_EQ(Commands.size(), 5u) << fogStart;
    const int slot = fogStart == 2000 ? kSlotFirstQuad + kPrimTexGouraudFog : kSlotFirstQuad + kPrimTexGouraud;
    // The offset of the lights is taken from the layout of the slot in use, so the checks below
    // serve both kinds of record.
    const PrimitiveLayout l = Primitive_Layout(slot - kSlotFirstQuad, 4);
    // Sorted far first: the tail's quad first, the head's last.
    const Command& head = Commands.back();
    uint8_t previous = 0;
    for (const Command& c : Commands) {
      EXPECT_EQ(c.slot, slot);
      // Each corner has four bytes of light, and the first of them is compared. Corners 0 and 3
      // are the newer edge, 1 and 2 the older one, so each pair has to match across the ribbon.
      const uint8_t newer = c.record[l.lights], older = c.record[l.lights + 4];
      EXPECT_EQ(c.record[l.lights + 12], newer);
      EXPECT_EQ(c.record[l.lights + 8], older);
      EXPECT_GE(newer, older);  // fading toward the tail
      // The quads come from tail to head, so the newer edge may never be darker than that of the
      // quad before.
      EXPECT_GE(newer, previous);
      previous = newer;
    }
    EXPECT_EQ(head.record[l.lights], 128);
    EXPECT_LT(head.record[l.lights + 4], 128);
    // The head's end is a point.
    EXPECT_EQ(head.X(0), head.X(3));
    EXPECT_EQ(head.Y(0), head.Y(3));
  }
  // Nearer than 64 at one end: that segment is not drawn.
  View();
  // The camera is held in two places and both are moved. The head is then at depth 60 and the next
  // point at 360, so just one of the five segments has an end nearer than 64.
  CurrentViewState.camera.position = view.camera.position = {0, 0, -60};
  trail->Draw(view);
  Flush();
  EXPECT_EQ(Commands.size(), 4u);  // the head lies at depth 60
}

}  // namespace
