// The vehicle's tow cable, its hold and the capture item it carries: what
// the cable hooks, how it hangs, pulls and eases and the beads it shows,
// what a collect press takes and a release drops, the buttons' rest, and a
// capture item let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DataBuilder.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/objects/ObjectFactory.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/sound/SoundEffect.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/Resource.h"
#include "tests/game/objects/ObjectFixture.h"
#include "tests/game/objects/ParticleCheck.h"

namespace {

// Each test puts a vehicle and plain bodies over flat ground, writes button presses into a control
// record and calls the vehicle's frame steps by hand, then reads back handles, positions, timers,
// beads and sounds. One record passes through the steps: flag1 collects or hooks, flag2 releases,
// and a step that uses a press clears it, so the next step in the frame finds none. The cable, the
// hold and the capture item are kept on the vehicle as handles, which is why loads and items can
// be deleted under it. The fixture's player owns the cable's item bit and points at the vehicle
// made last.
constexpr uint32_t kStep = 20000;  // a rate of 625
// Both ids get the same body template, so where the cable tells them apart it can go by the id
// alone.
constexpr int16_t kTrailer = 39, kOther = 38;

class TowTest : public objecttest::ObjectTest {
 protected:
  // Puts in place what the vehicle looks up by number: the ground, the two bodies, sound 2, text
  // 366, and the player with item bit 54, without which no cable is thrown. The bead sprites are
  // learnt by spawning one countdown particle of each kind and keeping its sprite pointer.
  TowTest() {
    PutFlatMap(0, -20);
    // Plain bodies drawn, stepped, collidable, live targets.
    for (int16_t id : {kTrailer, kOther})
      PutTemplate(id, databuilder::BodyTemplate(56, 0xFFFF, 0x127, 1000, 250, 0, 0, 256));
    // Silent bytes are enough: SoundTwoPitches knows the sound by its resource entry, not by what
    // it holds.
    Table(ResourceTable::SoundFX).Put(2, std::vector<uint8_t>(16, 0));
    const std::string full = "The hold is full";
    Table(ResourceTable::Text).Put(366, std::vector<uint8_t>(full.begin(), full.end() + 1));
    player = new PlayerController(&Objects());
    player->panels.boxesHidden = 0;
    player->SetItemBit(54);
    // The beads' two sprites: taut and slack.
    taut = static_cast<SpriteParticle*>(Particle_SpawnCountdown(1, {0, 0, 0}))->sprite;
    slack = static_cast<SpriteParticle*>(Particle_SpawnCountdown(0, {0, 0, 0}))->sprite;
    // The two sample particles carry the very sprites Beads looks for and would be counted as
    // beads if they stayed.
    world->particles.Clear();
  }
  // The session flag is a global, so it is reset here, where it also happens after a failed ASSERT
  // has left a test early.
  ~TowTest() override { NetSessionActive = 0; }

  // Mass 400 is what the pull sums below are worked out with. The player is pointed at each new
  // vehicle, so in a test with several the last one made is the player's.
  PlayerVehicle* Vehicle(ShortVector at) {
    auto* v = new PlayerVehicle;
    v->Validate();
    v->mass = v->baseMass = 400;
    v->position = at;
    player->vehicle = v->handle;
    return v;
  }
  // Makes the body through the object factory, as its template describes it, then sets position,
  // speed and mass again so that the exact sums in the tests hold. Returns null, with the test
  // marked as failed, if the factory gives nothing or no dynamic object.
  DynamicObject* Body(int16_t id, ShortVector at, uint16_t mass = 250) {
    const int16_t p[3] = {at.x, at.y, at.z};
    GameObject* made = ObjectFactory_Create(id, nullptr, p, nullptr, -1, kCreateLocal, NoObjectHandle);
    DynamicObject* o = made ? made->AsDynamic() : nullptr;
    EXPECT_NE(o, nullptr);
    if (!o) return nullptr;
    o->position = at;
    o->velocity = {0, 0, 0};
    o->mass = mass;
    return o;
  }
  // One that may be collected into a hold.
  DynamicObject* Collectable(ShortVector at) {
    // The template alone does not make a body collectable here; the controllable flag is added to
    // each one.
    DynamicObject* o = Body(kOther, at);
    o->flags |= kFlagControllable;
    return o;
  }
  // Picks the beads out of the world's particles by comparing sprite pointers and keeps the list's
  // order, on which the hanging test relies: the load's end comes first, the vehicle's last.
  std::vector<SpriteParticle*> Beads() {
    std::vector<SpriteParticle*> out;
    for (Particle* p : objecttest::Particles(world->particles))
      if (auto* s = dynamic_cast<SpriteParticle*>(p); s && (s->sprite == taut || s->sprite == slack)) out.push_back(s);
    return out;
  }
  // The pitches sound 2 played at, in order, then forgotten (the engine's
  // kept sound stays).
  std::vector<uint32_t> SoundTwoPitches() {
    std::vector<uint32_t> out;
    for (const SoundEffect* e = SoundEffect_First(); e; e = e->next)
      if (e->sample == Resource_Entry(ResourceTable::SoundFX, 2)) {
        EXPECT_EQ(e->volume, 0x10000u);
        out.push_back(e->pitch);
      }
    // Clearing the one-shots makes each call report just the sounds played since the call before.
    SoundEffect_DestroyOneShots();
    return out;
  }
  // Takes the last panel text and empties it, so an empty result later means that no new message
  // came.
  std::string Shown() {
    std::string s = player->panels.lastText;
    player->panels.lastText.clear();
    return s;
  }

  PlayerController* player = nullptr;
  const SpriteTemplate* taut = nullptr;
  const SpriteTemplate* slack = nullptr;
};

// ---------------------------------------------------------------------------
// The cable

TEST_F(TowTest, ACollectPressWithTheCableHooksTheNearestTrailerWithinSixHundred) {
  // 599 and 601 bracket the reach of 600. The other cases stand at 300, well within it, so that
  // each fails for its one named reason.
  struct Case {
    const char* what;
    int16_t id, distance;
    bool cable, pressed, heldElsewhere, hooked;
  };
  const Case cases[] = {
      {"599 away", kTrailer, 599, true, true, false, true},
      {"601 away", kTrailer, 601, true, true, false, false},
      {"another template", kOther, 300, true, true, false, false},
      {"held by another", kTrailer, 300, true, true, true, false},
      {"without the cable", kTrailer, 300, false, true, false, false},
      {"without a press", kTrailer, 300, true, false, false, false},
  };
  int16_t x = -30000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Vehicles and bodies of earlier cases stay in the world. Steps of 5000 keep them far outside
    // the reach of 600.
    x = static_cast<int16_t>(x + 5000);
    // The player is shared by the cases and starts with the cable, so its bits are cleared before
    // each one.
    std::fill(std::begin(player->itemBits), std::end(player->itemBits), 0u);
    if (c.cable) player->SetItemBit(54);
    PlayerVehicle* v = Vehicle({x, 1000, 0});
    DynamicObject* body = Body(c.id, {static_cast<int16_t>(x + c.distance), 1000, 0});
    if (c.heldElsewhere) body->flags |= kFlagUnderControl;
    ControlRecord r{};
    r.flag1 = c.pressed;
    v->UpdateTow(kStep, r, player);
    EXPECT_EQ(v->towedObject, c.hooked ? body->handle : NoObjectHandle);
    if (c.hooked) {
      // The cable starts as long as the gap it was thrown across, 599 here, so hooking does not
      // jerk either end.
      EXPECT_EQ(v->towLength, c.distance);
    }
    // A hook is the press's whole work.
    EXPECT_EQ(r.flag1, c.pressed && !c.hooked);
  }
  // Of two, the nearer.
  PlayerVehicle* v = Vehicle({20000, 1000, 0});
  // 500 away against 300 for the next one, which lies along another axis, so the choice has to go
  // by distance.
  Body(kTrailer, {20500, 1000, 0});
  DynamicObject* nearer = Body(kTrailer, {20000, 1000, 300});
  ControlRecord r{};
  r.flag1 = 1;
  v->UpdateTow(kStep, r, player);
  EXPECT_EQ(v->towedObject, nearer->handle);
}

// UpdateControlled runs the tow and the hold on the same record. The loose object is nearer than
// the trailer and within the hold's reach, so it would be taken if the press outlived the hook.
// The cooldown of 0 shows that the collect step saw no press.
TEST_F(TowTest, HookingTakesTheDrivenFramesCollectPressSoTheHoldTakesNothing) {
  PlayerVehicle* v = Vehicle({0, 1000, 0});
  DynamicObject* trailer = Body(kTrailer, {300, 1000, 0});
  DynamicObject* loose = Collectable({0, 1000, 200});
  ControlRecord r{};
  r.flag1 = 1;
  v->UpdateControlled(kStep, &r);
  EXPECT_EQ(v->towedObject, trailer->handle);
  EXPECT_FALSE(v->heldObjects.Contains(loose->handle));
  EXPECT_EQ(v->collectCooldown, 0);
}

// The length of 400 is also the one the cable eases to, so it stays fixed during the frame and the
// limits are exactly 200 and 400.
TEST_F(TowTest, TheCableHangsFreeBetweenHalfAndWholeLengthAndIsPulledStraightOutsideIt) {
  struct Case {
    int16_t distance;
    bool taut;
    int16_t after;  // the ends' distance after the frame
  };
  // Length 400; equal masses move equally. Beads: the cable's length / 30 +
  // 2 of them.
  for (const Case& c : {Case{300, false, 300}, Case{400, false, 400}, Case{200, false, 200}, Case{100, true, 200},
                        Case{600, true, 400}}) {
    SCOPED_TRACE(c.distance);
    world->particles.Clear();
    PlayerVehicle* v = Vehicle({static_cast<int16_t>(c.distance), 1000, 0});
    DynamicObject* load = Body(kTrailer, {0, 1000, 0}, 400);
    v->towedObject = load->handle;
    v->towLength = 400;
    ControlRecord r{};
    v->UpdateTow(kStep, r, player);
    // From 600 apart the ends are 200 too far, so each moves 100, to 500 and 100. From 100 apart
    // they are 100 too near, so each moves 50 outwards, to 150 and -50.
    EXPECT_EQ(v->position.x - load->position.x, c.after);
    const int32_t moved = (c.distance - c.after) / 2;
    EXPECT_EQ(v->position.x, c.distance - moved);
    EXPECT_EQ(load->position.x, moved);
    // Each end's speed gains its move over the frame's rate.
    EXPECT_EQ(v->velocity.x, -moved * 32768 / 625);
    // A move of 100 gives 100 x 32768 / 625 = 5242, with opposite signs at the two ends.
    EXPECT_EQ(load->velocity.x, moved * 32768 / 625);
    const std::vector<SpriteParticle*> beads = Beads();
    ASSERT_EQ(beads.size(), size_t(c.after / 30 + 2));
    for (SpriteParticle* b : beads) EXPECT_EQ(b->sprite, c.taut ? taut : slack);
    // From the load up to the vehicle.
    EXPECT_EQ(beads.front()->position.x, load->position.x);
    EXPECT_EQ(beads.back()->position.x, v->position.x);
    EXPECT_EQ(beads.back()->position.y, v->position.y);
  }
}

// The excess is shared by mass, each end moving by the other's part of the sum, so a heavy load
// stays put and the vehicle gives way.
TEST_F(TowTest, AHeavierLoadHoldsTheVehicleBackMore) {
  struct Case {
    uint16_t mass;
    int16_t loadSpeed;
    int32_t vehicleMove;
  };
  // 200 too far between masses 400 and m: the vehicle gives 200 m / (400 + m);
  // a load moving apart drags as one heavier by a third of its speed.
  for (const Case& c : {Case{100, 0, 40}, Case{400, 0, 100}, Case{1600, 0, 160}, Case{100, -300, 66}}) {
    SCOPED_TRACE(c.mass);
    PlayerVehicle* v = Vehicle({600, 1000, 0});
    DynamicObject* load = Body(kTrailer, {0, 1000, 0}, c.mass);
    // The vehicle stands at +600, so a negative speed carries the load away from it.
    load->velocity = {c.loadSpeed, 0, 0};
    v->towedObject = load->handle;
    v->towLength = 400;
    ControlRecord r{};
    v->UpdateTow(kStep, r, player);
    // For the load at -300, a third of the speed adds 100 to its mass of 100: 200 x 200 / 600 = 66
    // for the vehicle and 200 x 400 / 600 = 133 for the load. Together that is 199, which is why
    // the gap below may be 1 off.
    EXPECT_EQ(600 - v->position.x, c.vehicleMove);
    // Each end's share is rounded towards zero.
    EXPECT_NEAR(v->position.x - load->position.x, 400, 1);
  }
}

// 396 and 404 are less than one step of 7 from 400 and must land on it, not swing past. The
// distances lie between half and the whole of each length, so no pull mixes with the easing.
TEST_F(TowTest, TheCableEasesTowardsFourHundredAndAFrameBelowThirtyTwoMicrosecondsGivesNoSpeed) {
  struct Case {
    uint32_t dt;
    int32_t length, distance, after;
  };
  // 400 x rate >> 15 a frame: 7 at 20 ms; none below 32 µs.
  for (const Case& c : {Case{kStep, 1000, 700, 993}, Case{kStep, 100, 80, 107}, Case{kStep, 396, 300, 400},
                        Case{kStep, 404, 300, 400}, Case{31, 1000, 700, 1000}}) {
    SCOPED_TRACE(c.length);
    PlayerVehicle* v = Vehicle({static_cast<int16_t>(c.distance), 1000, 0});
    DynamicObject* load = Body(kTrailer, {0, 1000, 0});
    v->towedObject = load->handle;
    v->towLength = c.length;
    ControlRecord r{};
    v->UpdateTow(c.dt, r, player);
    EXPECT_EQ(v->towLength, c.after);
  }
  // Pulled at a rate of 0 the ends still part, without a speed.
  PlayerVehicle* v = Vehicle({600, 1000, 0});
  DynamicObject* load = Body(kTrailer, {0, 1000, 0}, 400);
  v->towedObject = load->handle;
  v->towLength = 400;
  ControlRecord r{};
  v->UpdateTow(31, r, player);
  EXPECT_EQ(v->position.x - load->position.x, 400);
  // The speed is the move divided by the rate, and 31 >> 5 is 0, so the division has to be left
  // out while the move itself still happens.
  EXPECT_EQ(v->velocity.x, 0);
  EXPECT_EQ(load->velocity.x, 0);
}

TEST_F(TowTest, ALoadThatIsGoneOrReleasedLeavesTheCableAndOneOutOfTheUpdateListWaits) {
  PlayerVehicle* v = Vehicle({600, 1000, 0});
  DynamicObject* load = Body(kTrailer, {0, 1000, 0});
  v->towedObject = load->handle;
  v->towLength = 1000;
  ControlRecord r{};
  // Out of the update list: nothing moves, the cable keeps its length.
  load->flags &= ~kFlagInUpdateList;
  v->UpdateTow(kStep, r, player);
  // With the load in the update list the frame would have eased the length to 993.
  EXPECT_EQ(v->towLength, 1000);
  EXPECT_TRUE(Beads().empty());
  load->flags |= kFlagInUpdateList;
  // The release button lets it go.
  r.flag2 = 1;
  v->UpdateTow(kStep, r, player);
  EXPECT_EQ(v->towedObject, NoObjectHandle);
  EXPECT_EQ(r.flag2, 0);
  // A load that has gone is let go.
  v->towedObject = load->handle;
  delete load;
  // The release above has cleared flag2, so here it is the handle without an object that makes the
  // vehicle let go.
  v->UpdateTow(kStep, r, player);
  EXPECT_EQ(v->towedObject, NoObjectHandle);
}

// ---------------------------------------------------------------------------
// The hold

TEST_F(TowTest, ACollectPressTakesTheNearestObjectWithinFifteenHundredAcrossAndUpOrDown) {
  // Across and height are limited separately: the object 300 across and 1499 below is about 1529
  // away in a straight line and is still taken. An object of side 18 is refused even at 100.
  struct Case {
    const char* what;
    int16_t dx, dy;
    int32_t side;
    bool taken;
  };
  const Case cases[] = {
      {"1499 across", 1499, 0, 1, true},   {"1500 across", 1500, 0, 1, false}, {"1499 below", 300, -1499, 1, true},
      {"1500 above", 300, 1500, 1, false}, {"of side 18", 100, 0, 18, false},
  };
  int16_t x = -30000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As with the cable, the step of 5000 keeps objects left by earlier cases beyond the reach,
    // here 1500.
    x = static_cast<int16_t>(x + 5000);
    PlayerVehicle* v = Vehicle({x, 2000, 0});
    DynamicObject* o = Collectable({static_cast<int16_t>(x + c.dx), static_cast<int16_t>(2000 + c.dy), 0});
    o->side = c.side;
    ControlRecord r{};
    r.flag1 = 1;
    v->UpdateCollect(r, player);
    EXPECT_EQ(v->heldObjects.Contains(o->handle), c.taken);
    EXPECT_EQ(r.flag1, 0);
    // The quarter second's rest starts whether or not the press found something to take.
    EXPECT_EQ(v->collectCooldown, 250000);
  }
  // Of two, the nearer.
  PlayerVehicle* v = Vehicle({20000, 2000, 0});
  DynamicObject* far = Collectable({20900, 2000, 0});
  DynamicObject* nearer = Collectable({20000, 2000, 400});
  ControlRecord r{};
  r.flag1 = 1;
  v->UpdateCollect(r, player);
  EXPECT_TRUE(v->heldObjects.Contains(nearer->handle));
  EXPECT_FALSE(v->heldObjects.Contains(far->handle));
}

// Three objects fill the hold. Presses go through UpdateControlled because UpdateCollect is given
// no frame time, so the rest has to run down outside it.
TEST_F(TowTest, AFullHoldSaysSoAndBothButtonsRestAQuarterSecondThenTheLastHeldIsDropped) {
  PlayerVehicle* v = Vehicle({0, 2000, 0});
  DynamicObject* held[3] = {Collectable({0, 2000, 0}), Collectable({0, 2000, 0}), Collectable({0, 2000, 0})};
  for (DynamicObject* o : held) ASSERT_TRUE(v->CollectObject(o));
  EXPECT_EQ(SoundTwoPitches(),
            (std::vector<uint32_t>{0x4000, 0x6000, 0x8000, 0x4000, 0x6000, 0x8000, 0x4000, 0x6000, 0x8000}));
  // A fourth object within reach. No trailer is near, so the press passes the cable by and gets to
  // the hold.
  Collectable({300, 2000, 0});
  ControlRecord r{};
  r.flag1 = 1;
  v->UpdateControlled(kStep, &r);
  EXPECT_EQ(Shown(), "The hold is full");
  EXPECT_EQ(v->collectCooldown, 250000);
  // Both buttons rest for 0.25 s: cleared, nothing done.
  for (int frame = 1; frame <= 12; ++frame) {
    SCOPED_TRACE(frame);
    r.flag1 = 0;
    r.flag2 = 1;
    v->UpdateControlled(kStep, &r);
    EXPECT_EQ(r.flag2, 0);
    EXPECT_EQ(v->heldObjects.Compact(), 3);
    EXPECT_TRUE(SoundTwoPitches().empty());
  }
  EXPECT_EQ(Shown(), "");
  r.flag2 = 1;
  v->UpdateControlled(kStep, &r);
  EXPECT_EQ(v->heldObjects.Compact(), 2);
  // The hold gives up its objects last in, first out. The falling pitches below mark a drop, as
  // the rising ones mark a collect.
  EXPECT_FALSE(v->heldObjects.Contains(held[2]->handle));
  EXPECT_EQ(SoundTwoPitches(), (std::vector<uint32_t>{0x6AAA, 0x5555, 0x4000}));
  EXPECT_EQ(v->collectCooldown, 250000);
}

TEST_F(TowTest, WithoutAPlayerOrAPressTheHoldIsLeftAlone) {
  PlayerVehicle* v = Vehicle({0, 2000, 0});
  DynamicObject* o = Collectable({200, 2000, 0});
  ControlRecord r{};
  r.flag1 = r.flag2 = 1;
  // Without a player both presses are still used up, but no rest starts, so the next call with a
  // player can act at once.
  v->UpdateCollect(r, nullptr);
  EXPECT_EQ(r.flag1 | r.flag2, 0);
  EXPECT_FALSE(v->heldObjects.Contains(o->handle));
  EXPECT_EQ(v->collectCooldown, 0);
  // Release and collect together: the collect.
  r.flag1 = r.flag2 = 1;
  v->UpdateCollect(r, player);
  EXPECT_TRUE(v->heldObjects.Contains(o->handle));
  EXPECT_TRUE(SoundTwoPitches().size() == 3);  // the collect's rising three
  // A release with nothing held drops nothing and still rests the buttons.
  PlayerVehicle* empty = Vehicle({10000, 2000, 0});
  r.flag2 = 1;
  empty->UpdateCollect(r, player);
  EXPECT_TRUE(SoundTwoPitches().empty());
  EXPECT_EQ(empty->collectCooldown, 250000);
}

// ---------------------------------------------------------------------------
// The capture item

TEST_F(TowTest, ACaptureItemLetGoIsNotTakenBackForASecond) {
  NetSessionActive = 1;
  PlayerVehicle* v = Vehicle({0, 2000, 0});
  auto* item = new CaptureItem;
  auto* second = new CaptureItem;
  EXPECT_FALSE(v->TryCarryItem(nullptr));
  ASSERT_TRUE(v->TryCarryItem(item));
  EXPECT_EQ(v->carriedItem, item->handle);
  // A vehicle carries one item at a time, and a refused one leaves the first in place.
  EXPECT_FALSE(v->TryCarryItem(second));
  ControlRecord r{};
  r.flag2 = 1;
  v->UpdateCollect(r, player);
  EXPECT_EQ(v->carriedItem, NoObjectHandle);
  EXPECT_EQ(v->carryCooldown, 1000000);
  // 49 frames of 20000 leave 20000 of the 1000000, so the item is still refused. The fiftieth
  // brings the count to exactly 0 and it can be taken again.
  for (int frame = 0; frame < 49; ++frame) v->CheckCarriedItem(kStep);
  EXPECT_FALSE(v->TryCarryItem(item));
  v->CheckCarriedItem(kStep);
  EXPECT_EQ(v->carryCooldown, 0);
  EXPECT_TRUE(v->TryCarryItem(item));
  // While carrying, a collect press only ends the rest; the hold takes
  // nothing.
  DynamicObject* loose = Collectable({200, 2000, 0});
  // A rest is set by hand so that its end by the press can be seen, and the collect cooldown is
  // zeroed so that it cannot swallow that press.
  v->carryCooldown = 5000;
  v->collectCooldown = 0;
  r.flag1 = 1;
  v->UpdateCollect(r, player);
  EXPECT_EQ(v->carryCooldown, 0);
  EXPECT_EQ(v->carriedItem, item->handle);
  EXPECT_FALSE(v->heldObjects.Contains(loose->handle));
}

// The link has two sides, the vehicle's carriedItem and the item's carrier. The check keeps an
// item whose carrier is this vehicle or not yet set, and drops the handle in the other cases.
TEST_F(TowTest, ACarriedItemThatIsGoneNoCaptureItemOrAnothersIsLetGo) {
  struct Case {
    const char* what;
    int kind;  // 0 a capture item, 1 a plain body, 2 gone
    bool othersCarrier, ownCarrier, kept;
  };
  const Case cases[] = {
      {"carried by nobody yet", 0, false, false, true},
      {"carried by this vehicle", 0, false, true, true},
      {"carried by another", 0, true, false, false},
      {"no capture item", 1, false, false, false},
      {"gone", 2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerVehicle* v = Vehicle({0, 2000, 0});
    PlayerVehicle* other = Vehicle({0, 2000, 500});
    DynamicObject* carried = nullptr;
    if (c.kind == 1) {
      carried = Body(kOther, {0, 2000, 0});
    } else {
      auto* item = new CaptureItem;
      if (c.othersCarrier) item->carrier = other->handle;
      if (c.ownCarrier) item->carrier = v->handle;
      carried = item;
    }
    // Set directly and not through TryCarryItem, so that each case decides for itself what the
    // handle names and who the item's carrier is.
    v->carriedItem = carried->handle;
    // Copied before the delete, since the object must not be read afterwards.
    const ObjectHandle h = carried->handle;
    if (c.kind == 2) delete carried;
    v->CheckCarriedItem(kStep);
    EXPECT_EQ(v->carriedItem, c.kept ? h : NoObjectHandle);
  }
}

}  // namespace
