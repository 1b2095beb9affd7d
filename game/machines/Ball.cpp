/*
 * Runs the ball game: a ball that vehicles pick up, carry and throw, and ring goals that count it.
 * On the deciding machine SetState makes the ball's changes, each raising sequence. A ghost ball
 * ignores SetState, takes its state from ReadNetExtra and sends its throws as reports until a new
 * state arrives. Goals find the ball through CurrentBall and, on the host, write the shared team
 * score bytes, where bit 7 marks a stopped team and the lower seven bits hold the points.
 */
#include "game/machines/Ball.h"

#include <algorithm>
#include <cstdlib>

#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/landscape/Map.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/SessionScores.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/ByteReader.h"
#include "kit/core/FixMath.h"
#include "kit/core/Preload.h"

namespace {

constinit Ball* CurrentBall = nullptr;

constexpr uint16_t kBallGraphic = 625;
constexpr uint16_t kBallOtherGraphic = 702;
constexpr uint32_t kCarryTime = 1000000;
constexpr int32_t kReleasedLimit = 30000;       // ms loose after a throw
constexpr int16_t kNoPickUpAfterRelease = 350;  // ms
constexpr int32_t kPickUpReach = 500;
constexpr int32_t kGoalReach = 4000;
constexpr uint32_t kPickUpFlagMask = 0x19FEC, kPickUpFlags = 0x924;

ShortVector Difference(const ShortVector& a, const ShortVector& b) {
  // Wrapping gives the short way across the edge of the world.
  return {Wrap16(int32_t(a.x) - b.x), Wrap16(int32_t(a.y) - b.y), Wrap16(int32_t(a.z) - b.z)};
}

// Three squares of 16-bit values can reach 3221225472, too much for a signed 32-bit sum.
int64_t Squared(const ShortVector& v) { return int64_t(v.x) * v.x + int64_t(v.y) * v.y + int64_t(v.z) * v.z; }

bool Remote(const GameObject& o) { return o.flags & kFlagGhost; }

void PlayAt(int32_t id, const ShortVector& at) {
  // A sound that cannot be played is no error for the game, so its status is simply released.
  if (Status s = World_PlaySound(id, at, 0x10000, 0x10000)) Status_Release(s);
}

// A 16-bit angle one step nearer 0, reaching it when closer than the step.
uint16_t EaseAngle(uint16_t angle, int32_t step) {
  // Read as signed, the angle takes the shorter way to 0: 0xFF00 is -256, and a step of 100 makes
  // it -156, which is 0xFF64.
  const int32_t a = static_cast<int16_t>(angle);
  if (std::abs(a) <= step) return 0;
  return static_cast<uint16_t>(a > 0 ? a - step : a + step);
}

// The holder's horizontal speed loses (v x (dt >> 4)) >> 16 on each axis.
void DampHolder(DynamicObject& holder, uint32_t dt) {
  // For a step of 16000 µs k is 1000, so a speed of 2000 loses 30.
  const int64_t k = dt >> 4;
  holder.velocity.x = Wrap16(holder.velocity.x - ((holder.velocity.x * k) >> 16));
  holder.velocity.z = Wrap16(holder.velocity.z - ((holder.velocity.z * k) >> 16));
}

bool TeamStopped(int team) { return TeamScoreBytes[team] & 0x80; }
bool AnyStopped() { return TeamStopped(0) || TeamStopped(1); }

// The team (1 or 2) a vehicle plays for: sides 2 and 3; 0 for others.
uint32_t TeamOfSide(int32_t side) { return side == 2 ? 1 : side == 3 ? 2 : 0; }

// A team's score moved from before to now: the local player sees who
// scored (Text 128 or 129 for one or two points to the scorer's own team,
// with sound 52 or 53; Text 127 for a goal against it) and, once the team
// has won, Text 130 with its name.
void AnnounceScore(int team, uint8_t before, uint8_t now, ObjectHandle scorer, const ShortVector& at) {
  if (!BallGame_Hooks.showText) return;
  // Nothing is announced while both teams carry the stop mark.
  if ((TeamScoreBytes[0] & TeamScoreBytes[1]) & 0x80) return;
  const int32_t rise = (now & 0x7F) - (before & 0x7F);
  // Other changes, such as a score going back to 0, pass in silence.
  if (rise != 1 && rise != 2) return;
  const char* name = BallGame_Hooks.playerName ? BallGame_Hooks.playerName(Handle_Owner(scorer)) : nullptr;
  const DynamicObject* who = GameObject_FromHandle(scorer);
  // team counts from 0 while TeamOfSide answers 1 or 2, hence the + 1: a scorer of side 3 matches
  // team 1.
  const bool ours = who && TeamOfSide(who->side) == uint32_t(team + 1);
  char line[160];
  Overlay_FormatOne(line, sizeof line, LevelText(ours ? 127 + rise : 127), name);
  // When the text is refused, the sound and the line about the win are left out too.
  if (!BallGame_Hooks.showText(line)) return;
  if (ours) PlayAt(51 + rise, at);
  if (now & 0x80) {
    Overlay_FormatOne(line, sizeof line, LevelText(130), LevelText(team == 0 ? 58 : 59));
    BallGame_Hooks.showText(line);
  }
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void SendReport(const Ball& ball, bool thrown) {
  // Twelve bytes hold the longer of the two reports. The message points at this local array, which
  // lives only until the function returns.
  uint8_t bytes[12];
  const int32_t n = thrown ? Ball_EncodeThrown(bytes, 12, ball.holder, ball.throwSequence, ball.throwVelocity)
                           : Ball_EncodeReleased(bytes, 12, ball.holder, ball.throwSequence);
  if (n <= 0) return;
  const NetBytesArgs report{bytes, static_cast<uint32_t>(n)};
  Net_SendMessage(kGameChannel, thrown ? kNetMsgBallThrown : kNetMsgBallReleased, reinterpret_cast<uintptr_t>(&report));
}

}  // namespace

constinit uint8_t TeamScoreBytes[2] = {0, 0};
constinit uint8_t AnnouncedScoreBytes[2] = {0, 0};
constinit uint8_t BallLookFlag = 0;
constinit BallGameHooks BallGame_Hooks{};

Ball::Ball() {
  // The first ball made is the one the game uses; a later one does not replace it, nor does it
  // take over when the first is destroyed.
  if (!CurrentBall) CurrentBall = this;
  // No points with the stop mark set, so a new ball finds both teams stopped.
  TeamScoreBytes[0] = TeamScoreBytes[1] = 128;
}

Ball::~Ball() {
  if (CurrentBall == this) CurrentBall = nullptr;
}

Ball* Ball_Get() { return CurrentBall; }

// Asking for the state the ball already has does nothing, so a second vehicle cannot become holder
// of a ball being picked up. kBallReset is never stored: it ends as kBallLoose, which lets a reset
// be asked for from any state.
void Ball::SetState(int32_t newState, ObjectHandle newHolder) {
  if (Remote(*this) || newState == state) return;
  switch (newState) {
    case kBallPickedUp:
      holder = newHolder;
      lastHolder = holder;
      break;
    case kBallCarried:
      lastHolder = holder;
      break;
    case kBallScored:
      velocity = {0, 0, 0};
      position = {home.x, Wrap16(home.y + 500), home.z};
      // Update counts this delay only while neither team is stopped, so in a stopped game the ball
      // waits above its home.
      resetDelay = AnyStopped() ? 500 : static_cast<int16_t>(5000 + (FixMath_Random() >> 5));
      // A thrown ball has no holder any more, so the goal goes to the last one that had it.
      scorer = lastHolder;
      break;
    default:
      break;
  }
  if (newState == kBallReset) {
    velocity = {0, 1500, 0};
    position = home;
  }
  if (newState == kBallReset || newState == kBallLoose) {
    const int a = TeamScoreBytes[0], b = TeamScoreBytes[1];
    // The raw bytes are compared, stop marks included: 0 to 0 plays 51, a lead of the first team
    // 54, of the second 55. Any other tie, such as 128 to 128, is silent.
    const int sound = a == 0 && b == 0 ? 51 : b < a ? 54 : b > a ? 55 : 0;
    if (sound) PlayAt(sound, position);
    // 0x10000 stands for a limit not worked out yet, so the row is searched only once.
    if (heightLimit == 0x10000) {
      // The highest ground of the ball's row of the map, every 1024 units
      // round the whole 65536.
      int32_t highest = -0x8000;
      if (const uint8_t* map = Landscape_CurrentMap())
        for (int i = 0; i < 64; ++i)
          highest = std::max(highest, Map_GetCellGround(map, Wrap16(position.x + i * 1024), position.z));
      heightLimit = highest;
    }
  }
  if (newState == kBallReset || newState == kBallLoose || newState == kBallReleased) {
    // Keeps the thrower from catching the ball again at once. lastHolder is left alone, as a goal
    // needs it.
    noPickUpTime = kNoPickUpAfterRelease;
    holder = NoObjectHandle;
  }
  // 0 is skipped when the number wraps, because a throwSequence of 0 means that no throw is
  // waiting.
  if (++sequence == 0) sequence = 1;
  state = newState == kBallReset ? kBallLoose : newState;
}

// Only the present holder can throw. Without a given velocity the ball is just let go with the
// speed it has.
void Ball::Throw(ObjectHandle thrower, const ShortVector* given, int mode) {
  if (state != kBallPickedUp && state != kBallCarried) return;
  if (thrower != holder) return;
  if (given) {
    throwVelocity = *given;
    // Stays -1 for modes without scatter.
    int64_t k = -1;
    const int64_t h = FixMath_Sqrt64(uint64_t(int64_t(given->x) * given->x + int64_t(given->z) * given->z));
    if (mode == kThrowButton) {
      // A throw before the ball has settled in front goes at half speed and scatters more. Given
      // (800, 0, 600), h is 1000: picked up, it throws (400, 0, 300) with k = 125; carried, the
      // full velocity with k = 15.
      if (state == kBallPickedUp) throwVelocity = {Wrap16(given->x / 2), Wrap16(given->y / 2), Wrap16(given->z / 2)};
      k = state == kBallPickedUp ? h / 8 : h / 64;
    } else if (mode == kThrowRammed) {
      k = h / 8;
    }
    if (k >= 0) {
      // A random value of 0 adds all of k, and 16384 about half of it.
      throwVelocity.x = Wrap16(throwVelocity.x + k - ((int64_t(FixMath_Random()) * k) >> 15));
      throwVelocity.z = Wrap16(throwVelocity.z + k - ((int64_t(FixMath_Random()) * k) >> 15));
    }
    velocity = {Wrap16(velocity.x + throwVelocity.x), Wrap16(velocity.y + throwVelocity.y),
                Wrap16(velocity.z + throwVelocity.z)};
  } else {
    throwVelocity = {0, 0, 0};
  }
  SetState(kBallReleased, NoObjectHandle);
  // Taken after SetState, which raises sequence unless the ball is a ghost. A ghost keeps the old
  // number, by which UpdateGhost knows that the throw is still unanswered.
  throwSequence = sequence;
  if (Remote(*this)) SendReport(*this, true);
}

void Ball::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  PhysicsObject::LoadTemplate(params, data);
  restTimer = 0;
  WriteFlags(flags & ~kFlagAsleep);
  // Must follow the base class's loading, which sets the position that resets and goals return to.
  home = position;
}

int16_t Ball::GetAttribute(uint32_t channel) {
  if (channel != 1) return 0;
  return state == kBallCarried ? 0 : static_cast<int16_t>(-1);
}

// Takes the first vehicle in list order that fits, not the nearest.
void Ball::ScanForPickUp() {
  if (noPickUpTime > 0) return;
  ObjectManager* m = ObjectManager_Current();
  if (!m) return;
  for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
    auto* o = static_cast<DynamicObject*>(n->owner);
    if (!o || o == this || (o->flags & kPickUpFlagMask) != kPickUpFlags || !o->AsPlayerVehicle()) continue;
    const ShortVector d = Difference(position, o->position);
    if (Squared(d) >= int64_t(kPickUpReach) * kPickUpReach) continue;
    // The offset in the vehicle's own axes, z ahead. For a vehicle of scale 200 and a ball of 90,
    // the ball must lie more than 200 and less than 320 ahead and less than 45 above or below.
    // Sideways only the reach of 500 limits it.
    ShortVector l;
    o->MulShortVector(l, d);
    if (l.z <= o->scale || l.z >= o->scale + 4 * scale / 3 || std::abs(int32_t(l.y)) >= scale / 2) continue;
    // These angles remember where the ball lay, so that it swings in from there instead of jumping
    // to the front.
    pickUpAngleA = static_cast<uint16_t>(FixMath_Angle2D(l.z, l.x));
    pickUpAngleB = static_cast<uint16_t>(FixMath_Angle2D(l.z, l.y));
    SetState(kBallPickedUp, o->handle);
    return;
  }
}

void Ball::PlaceAtHolder(const DynamicObject& h) {
  // The two radii together, so ball and holder just touch.
  const int32_t d = int32_t(h.scale) + scale;
  if (state == kBallPickedUp) {
    // With both angles at 0 this is (0, 0, d), straight ahead, which is where the other branch
    // puts the ball; the change to kBallCarried therefore shows no jump.
    const ShortVector ahead{Wrap16((SineTable_Lookup(pickUpAngleA) * d) >> 15),
                            Wrap16((SineTable_Lookup(pickUpAngleB) * d) >> 15),
                            Wrap16((SineTable_Lookup(pickUpAngleA + 0x4000) * d) >> 15)};
    ShortVector world;
    h.TransposeMulShortVector(world, ahead);
    position = {Wrap16(h.position.x + world.x), Wrap16(h.position.y + world.y), Wrap16(h.position.z + world.z)};
  } else {
    const FloatVector& f = h.matrix.row[2];
    position = {Wrap16(h.position.x + static_cast<int32_t>(f.x * float(d))),
                Wrap16(h.position.y + static_cast<int32_t>(f.y * float(d))),
                Wrap16(h.position.z + static_cast<int32_t>(f.z * float(d)))};
  }
}

// The timer is refilled on each held step, so it runs down only after the ball is let go; scoring
// empties it at once.
void Ball::CarryStep(uint32_t dt) {
  if (state == kBallPickedUp || state == kBallCarried)
    carryTimer = kCarryTime;
  else if (state == kBallScored)
    carryTimer = 0;
  if (carryTimer == 0) return;
  if (DynamicObject* h = GameObject_FromHandle(holder)) {
    DampHolder(*h, dt);
    velocity = h->velocity;
    PlaceAtHolder(*h);
  }
  carryTimer = carryTimer > dt ? carryTimer - dt : 0;
}

void Ball::UpdateLook() {
  const uint16_t look = BallLookFlag ? kBallOtherGraphic : kBallGraphic;
  // The graphic is resolved again only when the flag has changed the choice.
  if (graphicId == look) return;
  // Its size is its shape's.
  graphicId = look;
  ResolveGraphic();
}

void Ball::Update(uint32_t dt) {
  restTimer = 0;
  if (state == kBallLoose || state == kBallReleased) ScanForPickUp();
  // Ground as high as the limit found in SetState counts as out of play and sends the ball home,
  // even out of a holder's hands.
  if (const uint8_t* map = Landscape_CurrentMap())
    if (Map_GetCellGround(map, position.x, position.z) >= heightLimit) SetState(kBallReset, NoObjectHandle);
  // Shifting by 10 takes 1024 µs as a millisecond; the cap keeps a very long step within 16 bits.
  const int16_t ms = static_cast<int16_t>(std::min<uint32_t>(dt >> 10, 0x7FFF));
  auto countDownNoPickUp = [&] { noPickUpTime = static_cast<int16_t>(std::max(noPickUpTime - ms, 0)); };
  switch (state) {
    case kBallLoose:
      countDownNoPickUp();
      Step(dt);
      break;
    case kBallReleased:
      // A thrown ball that nobody picks up for about 30 s goes home. Holding it sets the count
      // back to 0.
      if (releasedTime > kReleasedLimit) {
        SetState(kBallReset, NoObjectHandle);
        break;
      }
      releasedTime += ms;
      countDownNoPickUp();
      Step(dt);
      break;
    case kBallPickedUp:
    case kBallCarried: {
      if (state == kBallPickedUp) {
        // A step of 16384 µs turns the angles by 256, so a ball caught a quarter turn off takes 64
        // such steps, about a second, to reach the front.
        const int32_t step = static_cast<int32_t>(std::min<uint32_t>(dt >> 6, 0x8000));
        pickUpAngleA = EaseAngle(pickUpAngleA, step);
        pickUpAngleB = EaseAngle(pickUpAngleB, step);
        if (pickUpAngleA == 0 && pickUpAngleB == 0) SetState(kBallCarried, holder);
      }
      releasedTime = 0;
      DynamicObject* h = GameObject_FromHandle(holder);
      // A holder that no longer exists or has fallen below life state 3 loses the ball.
      if (!h || h->lifeState < 3) {
        SetState(kBallReleased, NoObjectHandle);
        break;
      }
      DampHolder(*h, dt);
      velocity = h->velocity;
      PlaceAtHolder(*h);
      break;
    }
    case kBallScored:
      if (AnyStopped()) break;
      if (resetDelay - ms <= 0)
        SetState(kBallLoose, NoObjectHandle);
      else
        resetDelay = static_cast<int16_t>(resetDelay - ms);
      break;
    default:
      break;
  }
  CarryStep(dt);
  UpdateLook();
}

void Ball::UpdateGhost(uint32_t dt) {
  restTimer = 0;
  for (int team = 0; team < 2; ++team) {
    // Only scores changed from outside show a difference: Goal::Update writes both arrays itself,
    // so its goals are not announced twice.
    if (TeamScoreBytes[team] == AnnouncedScoreBytes[team]) continue;
    const uint8_t before = AnnouncedScoreBytes[team];
    AnnouncedScoreBytes[team] = TeamScoreBytes[team];
    AnnounceScore(team, before, TeamScoreBytes[team], scorer, position);
  }
  if (state == kBallLoose || state == kBallReleased) {
    Step(dt);
    const uint8_t* map = Landscape_CurrentMap();
    // Without a map the ground lies at the lowest height.
    const int32_t ground = map ? Landscape_GetHeight(map, position.x, position.z) : -0x8000;
    if (position.y < ground + 30 + scale) {
      const int64_t s2 = Squared(velocity);
      const int64_t s = FixMath_Sqrt64(uint64_t(s2));
      // Also keeps the division by s below from meeting 0.
      if (s < 1) {
        velocity = {0, 0, 0};
      } else {
        // The loss grows with the square of the speed, and the extra 1 brings a slow ball to rest.
        // At speed 1000 and a step of 16384 µs it is 15 + 1, leaving 984; scaling all axes by
        // slowed / s keeps the direction.
        const int64_t slowed = std::max<int64_t>(s - ((((s2 >> 10) * (dt >> 5)) >> 15)) - 1, 0);
        velocity = {Wrap16(velocity.x * slowed / s), Wrap16(velocity.y * slowed / s), Wrap16(velocity.z * slowed / s)};
      }
    }
  } else if (state == kBallPickedUp) {
    const int32_t step = static_cast<int32_t>(std::min<uint32_t>(dt >> 6, 0x8000));
    pickUpAngleA = EaseAngle(pickUpAngleA, step);
    pickUpAngleB = EaseAngle(pickUpAngleB, step);
  }
  if (throwSequence != 0) {
    // The report is repeated each step while sequence is still the one the throw was made under. A
    // different number means that the ball has moved on, and the throw is dropped.
    if (throwSequence == sequence)
      SendReport(*this, throwVelocity.x || throwVelocity.y || throwVelocity.z);
    else
      throwSequence = 0;
  }
  CarryStep(dt);
  UpdateLook();
}

void Ball::DrawPass() {
  glowPhase += LastUpdateStep;
  // Negative values are kept as signed bytes, so -1 becomes 0xFF in its colour.
  auto byte = [](int32_t v) { return uint32_t(uint8_t(int8_t(v))); };
  uint32_t colour;
  if (state == kBallPickedUp || state == kBallCarried) {
    const int32_t g = SineTable_Lookup(static_cast<int32_t>((glowPhase >> 4) & 0xFFFF)) >> 12;
    const DynamicObject* h = GameObject_FromHandle(holder);
    colour =
        h && h->side == 2 ? byte(g) | byte(g) << 8 | byte(g + 63) << 16 : byte(g + 63) | byte(g) << 8 | byte(g) << 16;
  } else {
    const int32_t a = static_cast<int32_t>((glowPhase >> 3) & 0xFFFF);
    // The three colours follow the same wave a third of a turn apart, so a free ball's light runs
    // through the hues.
    colour = byte(SineTable_Lookup(a) >> 12) | byte(SineTable_Lookup((a + 0x5555) & 0xFFFF) >> 12) << 8 |
             byte(SineTable_Lookup((a + 0xAAAA) & 0xFFFF) >> 12) << 16;
  }
  DynamicLight_Add(position.x, position.z, 1000, colour);
}

void Ball::Draw(RenderView& view) {
  // Placed again from the holder's present position, which may have changed since the ball's own
  // update.
  if (state == kBallPickedUp || state == kBallCarried)
    if (const DynamicObject* h = GameObject_FromHandle(holder)) PlaceAtHolder(*h);
  GraphicObject::Draw(view);
}

void Ball::OnNetStart() {
  OnNetStartOriented();
  updateInterval = 0;
  dirtyMask = static_cast<uint16_t>((dirtyMask & ~0x10) | 0x280);
  // Play opens as after a goal: the ball hangs over its home until no team is stopped and the
  // delay has run out.
  SetState(kBallScored, NoObjectHandle);
}

bool Ball::OnContact(DynamicObject* other) {
  return (state == kBallPickedUp || state == kBallCarried) && other && other->handle == holder;
}

void Ball::OnCollide(DynamicObject* other, const ShortVector&, const ShortVector&) {
  if (!other || !other->AsPlayerVehicle()) return;
  // Contact catches the ball from whichever side it is struck, without the limits that
  // ScanForPickUp sets.
  if (noPickUpTime == 0 && (state == kBallLoose || state == kBallReleased)) {
    ShortVector l;
    other->MulShortVector(l, Difference(position, other->position));
    pickUpAngleA = static_cast<uint16_t>(FixMath_Angle2D(l.z, l.x));
    pickUpAngleB = static_cast<uint16_t>(FixMath_Angle2D(l.z, l.y));
    SetState(kBallPickedUp, other->handle);
  } else if (state == kBallPickedUp || state == kBallCarried) {
    // The holder is passed as thrower to satisfy the check in Throw; with no velocity given, the
    // ball is knocked loose rather than thrown.
    Throw(holder, nullptr, kThrowButton);
  }
}

int16_t Ball::WriteNetExtra(uint8_t* buffer, int32_t room) {
  // A ball that is not the game's own sends its state alone, without the 0x80 mark that announces
  // the rest.
  if (CurrentBall != this) {
    if (room < 1) return -1;
    buffer[0] = static_cast<uint8_t>(state & 0x7F);
    return 1;
  }
  // Five bytes are the state, two scores and the sequence; a handle makes nine, and the two angles
  // of a pick-up eleven. Too little room gives -1 with nothing written.
  const int32_t length = state == kBallPickedUp ? 11 : state == kBallCarried || state == kBallScored ? 9 : 5;
  if (room < length) return -1;
  buffer[0] = static_cast<uint8_t>((state & 0x7F) | 0x80);
  buffer[1] = TeamScoreBytes[0];
  buffer[2] = TeamScoreBytes[1];
  Put16(buffer + 3, sequence);
  if (state == kBallPickedUp) {
    // Only the upper byte of each angle travels: 0x1234 arrives as 0x1200.
    buffer[5] = static_cast<uint8_t>(pickUpAngleA >> 8);
    buffer[6] = static_cast<uint8_t>(pickUpAngleB >> 8);
    Put32(buffer + 7, holder);
  } else if (length == 9) {
    Put32(buffer + 5, state == kBallScored ? scorer : holder);
  }
  return static_cast<int16_t>(length);
}

void Ball::ReadNetExtra(const uint8_t* buffer, int32_t length) {
  if (!buffer || length < 1) return;
  const int32_t newState = buffer[0] & 0x7F;
  // A state past the scored one means nothing here.
  if (newState > kBallScored) return;
  const int32_t oldState = state;
  const bool full = (buffer[0] & 0x80) && length >= 5;
  const int32_t need = newState == kBallPickedUp ? 11 : newState == kBallCarried || newState == kBallScored ? 9 : 5;
  // All length tests come before the first assignment, so a message cut short leaves the ball as
  // it was.
  if (full && length < need) return;
  state = newState;
  holder = NoObjectHandle;
  const ByteReader in(buffer, size_t(length), kDataCorrupt, "Ball");
  if (full) {
    TeamScoreBytes[0] = buffer[1];
    TeamScoreBytes[1] = buffer[2];
    sequence = in.U16At(3);
    if (newState == kBallPickedUp) {
      pickUpAngleA = static_cast<uint16_t>(buffer[5] << 8);
      pickUpAngleB = static_cast<uint16_t>(buffer[6] << 8);
      holder = lastHolder = in.U32At(7);
    } else if (newState == kBallCarried) {
      holder = lastHolder = in.U32At(5);
    } else if (newState == kBallScored) {
      scorer = in.U32At(5);
    }
  }
  // An accepted state settles any throw still being reported, which stops the repeats in
  // UpdateGhost.
  throwSequence = 0;
  if (newState == kBallLoose && oldState != kBallLoose) PlayAt(51, position);
}

bool Goal::SetProperty(uint32_t key, ByteReader& value) {
  if (key < 3) return GraphicObject::SetProperty(key, value);
  if (key != 3) return false;
  points = value.U32();
  return true;
}

void Goal::LoadTemplate(const PlaceParams& params, ByteReader& data) {
  Place(params);
  // A copy made before ReadTemplate reads from data, so that the second word can still be looked
  // up. Values other than 1 and 2 leave the team unchanged.
  const ByteReader words = data;
  ReadTemplate(data);
  if (words.Has(8)) {
    const uint32_t t = words.U32At(4);
    if (t == 1 || t == 2) team = t;
  }
}

void Goal::Update(uint32_t) {
  // Goals are judged on the host alone; elsewhere the goal takes itself off the update list.
  if (!NetIsHost) {
    SetInUpdateList(false);
    return;
  }
  Ball* ball = CurrentBall;
  const ShortVector d = ball ? Difference(ball->position, position) : ShortVector{0, 0, 0};
  if (!ball || Squared(d) >= int64_t(kGoalReach) * kGoalReach) {
    // A ball that goes too far away has to show itself on both sides again.
    frontSeen = backSeen = 0;
    return;
  }
  const int64_t r = scale;
  ShortVector l;
  MulShortVector(l, d);
  // z is the ring's axis, so its sign tells on which side of the ring the ball is. Being seen on
  // both sides is a pass, in either direction.
  auto seen = [&] { (l.z > 0 ? frontSeen : backSeen) = 1; };
  if (int64_t(l.x) * l.x + int64_t(l.y) * l.y < r * r) {
    seen();
  } else {
    // A fast ball may never be found within the ring's radius. At (300, 0, 400) with velocity
    // (300, 0, 400) its line met the plane at the middle, so the side still counts.
    ShortVector lv;
    MulShortVector(lv, ball->velocity);
    if (lv.z != 0) {
      // Where the ball's line meets the ring's plane: back along its
      // velocity by the distance it still has to that plane.
      const int64_t px = l.x - int64_t(lv.x) * l.z / lv.z, py = l.y - int64_t(lv.y) * l.z / lv.z;
      if (px * px + py * py < r * r)
        seen();
      else
        frontSeen = backSeen = 0;
    }
  }
  if (!frontSeen || !backSeen) return;
  // Cleared at once, so the same pass is not counted twice.
  frontSeen = backSeen = 0;
  // In a stopped game the ball goes home without points.
  if (AnyStopped()) {
    ball->SetState(kBallScored, NoObjectHandle);
    return;
  }
  const int i = team == 2 ? 1 : 0;
  const uint8_t before = TeamScoreBytes[i];
  // A score stops at 127: bit 7 is the stop mark, never a carry.
  uint8_t score = static_cast<uint8_t>(std::min<uint32_t>((before & 0x7F) + points, 127));
  // The setting holds thousandths: 5000 means 5 points, and a goal from 4 to 5 then stores 0x85,
  // the score with its stop mark.
  const int32_t winning = Settings_Word(kSettingWinningScore) / 1000;
  // No winning score (below 1000) means the match has no end.
  if (winning > 0 && score >= winning) score |= 0x80;
  TeamScoreBytes[i] = AnnouncedScoreBytes[i] = score;
  // Comes before scorer is read, since SetState fills it in. It also moves the ball, so the
  // announcement sounds from above the ball's home.
  ball->SetState(kBallScored, NoObjectHandle);
  const ObjectHandle scorerHandle = ball->scorer;
  if (NetSessionActive) {
    const uint32_t slot = Handle_Owner(scorerHandle);
    const DynamicObject* who = GameObject_FromHandle(scorerHandle);
    if (who && slot <= 16) {
      MpScoreEntry& entry = MpScores[slot];
      const int32_t otherSide = team == 1 ? 3 : 2;
      if (who->side == otherSide)
        entry.deaths = static_cast<uint16_t>(points);
      else
        entry.kills = static_cast<uint16_t>(entry.kills + points);
    }
  }
  AnnounceScore(i, before, score, scorerHandle, ball->position);
}

// Returns the bytes written, four of handle and two of sequence, or -1 when they do not fit.
int32_t Ball_EncodeReleased(uint8_t* buffer, int32_t room, ObjectHandle holder, uint16_t sequence) {
  if (!buffer || room < 6) return -1;
  Put32(buffer, holder);
  Put16(buffer + 4, sequence);
  return 6;
}

int32_t Ball_EncodeThrown(uint8_t* buffer, int32_t room, ObjectHandle holder, uint16_t sequence,
                          const ShortVector& velocity) {
  if (!buffer || room < 12) return -1;
  // The first six bytes match the release report; the velocity follows as three 16-bit words.
  Put32(buffer, holder);
  Put16(buffer + 4, sequence);
  Put16(buffer + 6, static_cast<uint16_t>(velocity.x));
  Put16(buffer + 8, static_cast<uint16_t>(velocity.y));
  Put16(buffer + 10, static_cast<uint16_t>(velocity.z));
  return 12;
}

DEFINE_MODULE(BallModule, {Module_NoInit, Noop})
