/*
 * Makes the game's particles and gives each class its motion, its answer to surfaces and its end.
 * A spawner checks the kind, picks a sprite template from the constant tables, builds the object
 * in a pool cell and often draws its size or life at random. From then on the particle is driven
 * through its Update, Collide, OnSurface and Draw methods, which may spawn further particles.
 * Projectile spawns are announced to other machines, and only the copy that is not remote deals
 * damage. SlowdownFactor, 65536 at full detail, thins many of the counts.
 */
#include "game/effects/ParticleKinds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/landscape/DynamicLight.h"
#include "game/landscape/Furniture.h"
#include "game/landscape/Landscape.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/MissionStats.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/WorldServices.h"
#include "game/sound/WorldSound.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Texture.h"
#include "kit/Windows/Graph2D/TextureKey.h"
#include "kit/core/FixMath.h"
#include "kit/core/Resource.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

// Zero until the module's init copies the two colours in, so nothing should read it before the
// module has started.
constinit uint8_t ParticleExitColours[2][3] = {};

namespace {

Status ParticleModule_Init() {
  const uint8_t colours[2][3] = {{32, 80, 32}, {32, 32, 96}};
  std::memcpy(ParticleExitColours, colours, sizeof colours);
  return nullptr;
}

}  // namespace

// The particles need nothing opened of their own: the world's pool and the
// services they call come with the world and the object system.
DEFINE_MODULE(ParticleModule, {ParticleModule_Init, Noop})

namespace {

namespace pg = particle_graphics;

// The shifts used with it treat the value as 0..65535: Rand() >> 9 spans 0..127, and Rand() * n >>
// 16 spans 0..n - 1.
uint32_t Rand() { return static_cast<uint32_t>(FixMath_Random()); }

// ---------------------------------------------------------------------------
// Frames and templates

constexpr SpriteFrame F(int16_t graphic, int16_t scale = 256, int16_t light = 0, uint8_t r = 0, uint8_t g = 0,
                        uint8_t b = 0) {
  // The parameters are ordered by how often they are given, not as SpriteFrame lays them out:
  // scale comes second here but last in the struct, and the light value precedes the colour. Left
  // out, light and colour are 0, so the frame carries no light.
  return SpriteFrame{graphic, light, r, g, b, 0, scale};
}

template <size_t N>
constexpr SpriteTemplate T(const SpriteFrame (&frames)[N], uint16_t rate, int16_t depthOffset, uint16_t collision,
                           uint16_t lifetime, uint16_t flags) {
  // The template points at the last frame and holds the count, so other frames are reached by
  // stepping backwards from it. With one frame, last and first are the same. The array itself is
  // not copied and must have static storage.
  return SpriteTemplate{&frames[N - 1], uint16_t(N), rate, depthOffset, collision, lifetime, flags};
}

constexpr uint16_t kPixel = kSpriteAtLeastOnePixel, kCentre = kSpriteCentred, kMark = kSpriteGroundMark;

// The fireball that a kind-1 projectile is, and the frame kind 5's debris shares.
constexpr SpriteFrame kFireballFrame[] = {F(pg::kFireball, 256, 700, 120, 70, 20)};
// Both the graphic and its scale step down, from the largest flame at 256 to the smallest at 20.
constexpr SpriteFrame kFlameShrink[] = {F(pg::kFlame + 3, 256), F(pg::kFlame + 3, 230), F(pg::kFlame + 2, 204),
                                        F(pg::kFlame + 2, 178), F(pg::kFlame + 2, 152), F(pg::kFlame + 1, 127),
                                        F(pg::kFlame + 1, 101), F(pg::kFlame + 1, 75),  F(pg::kFlame, 50),
                                        F(pg::kFlame, 35),      F(pg::kFlame, 20)};
// Row k belongs to debris kind k + 2. The templates in kDebrisT and the damage in kDebrisDamage
// use the same offset, so the three tables must keep one order.
constexpr SpriteFrame kDebrisFrames[6][1] = {{F(pg::kFlame + 1)},    {F(pg::kFlame + 2)},
                                             {F(pg::kFireball + 1)}, {F(pg::kFireball, 256, 700, 120, 70, 20)},
                                             {F(pg::kSpark)},        {F(pg::kFlame + 3)}};
// The reverse of the shrinking flame: scale climbs from 10 to 256 while the light value climbs
// from 350 to 600 in one unchanging colour.
constexpr SpriteFrame kTrailGrow[] = {F(pg::kFlame, 10, 350, 90, 50, 10),      F(pg::kFlame, 38, 378, 90, 50, 10),
                                      F(pg::kFlame + 1, 66, 406, 90, 50, 10),  F(pg::kFlame + 1, 94, 433, 90, 50, 10),
                                      F(pg::kFlame + 2, 122, 461, 90, 50, 10), F(pg::kFlame + 2, 150, 489, 90, 50, 10),
                                      F(pg::kFlame + 2, 178, 517, 90, 50, 10), F(pg::kFlame + 3, 206, 544, 90, 50, 10),
                                      F(pg::kFlame + 3, 234, 572, 90, 50, 10), F(pg::kFlame + 3, 256, 600, 90, 50, 10)};
constexpr SpriteFrame kNothingShown[] = {F(pg::kGlow, 256)};

const SpriteTemplate kExpiring1 = T(kFireballFrame, 0, 0, 24, 1280, kPixel | kCentre);
const SpriteTemplate kExpiring11 = T(kFlameShrink, 400, 0, 48, 1280, kPixel | kCentre);
const SpriteTemplate kDebrisT[6] = {
    T(kDebrisFrames[0], 0, 0, 48, 1536, kPixel | kCentre), T(kDebrisFrames[1], 0, 0, 48, 1536, kPixel | kCentre),
    T(kDebrisFrames[2], 0, 0, 48, 1536, kPixel | kCentre), T(kDebrisFrames[3], 0, 0, 48, 1536, kPixel | kCentre),
    T(kDebrisFrames[4], 0, 0, 48, 1536, kPixel | kCentre), T(kDebrisFrames[5], 0, 0, 48, 1536, kPixel | kCentre)};
const SpriteTemplate kTrailing = T(kTrailGrow, 256, 0, 32, 480, kPixel | kCentre);
const SpriteTemplate kMapEvent = T(kNothingShown, 192, 0, 16, 1536, 0);

// Water: a ring spreading on the surface, spray, a bubble.
constexpr SpriteFrame kRing[] = {F(pg::kSplashRing, 96),      F(pg::kSplashRing, 128),     F(pg::kSplashRing + 1, 128),
                                 F(pg::kSplashRing + 1, 160), F(pg::kSplashRing + 2, 160), F(pg::kSplashRing + 2, 192),
                                 F(pg::kSplashRing + 2, 224), F(pg::kSplashRing + 3, 224), F(pg::kSplashRing + 3, 240),
                                 F(pg::kSplashRing + 3, 256)};
constexpr SpriteFrame kSpray[] = {F(pg::kDroplet, 256), F(pg::kDroplet, 200), F(pg::kDroplet, 140)};
constexpr SpriteFrame kBubbleFrame[] = {F(pg::kBubble)};
// Indexed by event kind: 0 the ring, 1 the spray. Particle_SpawnPlain borrows the spray entry for
// its kind 4, so a change here shows there too.
const SpriteTemplate kEvent[2] = {T(kRing, 273, 0, 16, 600, kPixel | kCentre),
                                  T(kSpray, 123, 0, 16, 400, kPixel | kCentre)};
const SpriteTemplate kWaterT = T(kBubbleFrame, 0, 0, 16, 4096, kPixel | kCentre);

// Chips of the ground's materials; kind 0 tumbles.
constexpr SpriteFrame kTumble[] = {F(pg::kChip, 256), F(pg::kChip, 224), F(pg::kChip, 192), F(pg::kChip, 160),
                                   F(pg::kChip, 128), F(pg::kChip, 160), F(pg::kChip, 192), F(pg::kChip, 224)};
// Indexed by bouncing kind. Kind 0 takes the eight tumbling frames above in its template instead
// of row 0.
constexpr SpriteFrame kChipFrames[8][1] = {{F(pg::kChip)},     {F(pg::kChip + 1)}, {F(pg::kChip + 2)},
                                           {F(pg::kDust + 3)}, {F(pg::kChip + 2)}, {F(pg::kDroplet)},
                                           {F(pg::kChip + 3)}, {F(pg::kChip)}};
constexpr uint16_t kChipFlags = kPixel | kMark;

// Dust over each surface kind; water's drift (kind 6) is the tumbling chip.
constexpr SpriteFrame kDustFrames[10][1] = {
    {F(pg::kDust)},     {F(pg::kDust + 1)}, {F(pg::kDust + 2)}, {F(pg::kDust + 3)}, {F(pg::kDust + 3)},
    {F(pg::kDust + 2)}, {F(pg::kDust)},     {F(pg::kDust)},     {F(pg::kDust)},     {F(pg::kDust + 2)}};
// Indexed by surface kind 0..9. Particle_SpawnDrift replaces entry 6 with the tumbling chip's
// template.
const SpriteTemplate kDrift[10] = {
    T(kDustFrames[0], 0, 0, 16, 1024, kPixel), T(kDustFrames[1], 0, 0, 16, 1024, kPixel),
    T(kDustFrames[2], 0, 0, 16, 1024, kPixel), T(kDustFrames[3], 0, 0, 16, 1024, kPixel),
    T(kDustFrames[4], 0, 0, 16, 1024, kPixel), T(kDustFrames[5], 0, 0, 16, 1024, kPixel),
    T(kDustFrames[6], 0, 0, 16, 1024, kPixel), T(kDustFrames[7], 0, 0, 16, 1024, kPixel),
    T(kDustFrames[8], 0, 0, 16, 1024, kPixel), T(kDustFrames[9], 0, 0, 16, 1024, kPixel)};

// Smoke: pale, grey, dark, brown puffs, and the four that kinds 2 and 3 pick from.
constexpr SpriteFrame kSmokeFrames[4][1] = {
    {F(pg::kSmoke)}, {F(pg::kSmoke + 1)}, {F(pg::kSmoke + 2)}, {F(pg::kSmoke + 3)}};
constexpr SpriteFrame kHitPuff[] = {F(pg::kSmoke + 1, 256), F(pg::kSmoke, 200), F(pg::kSpark, 160)};
constexpr SpriteFrame kAsh[] = {F(pg::kSmoke + 2, 96)};
const SpriteTemplate kSinking = T(kAsh, 0, 0, 16, 3072, kPixel | kCentre);
const SpriteTemplate kRising = T(kSmokeFrames[1], 0, 0, 16, 1024, kPixel | kCentre);

// Fire: bursts and the burning heavy pieces.
// Shown from the first: a bright flash dying to smoke.
constexpr SpriteFrame kFireballBurst[] = {F(pg::kFireball, 192, -900, 127, 80, 30),
                                          F(pg::kFireball + 1, 224, -800, 120, 70, 20),
                                          F(pg::kFireball + 2, 256, -600, 110, 60, 10), F(pg::kFireball + 3, 256, 0)};
constexpr SpriteFrame kFlameBurst[] = {F(pg::kFlame + 3, 256), F(pg::kFlame + 2, 224), F(pg::kFlame + 1, 192),
                                       F(pg::kFlame, 160)};
constexpr SpriteFrame kSparkBurst[] = {F(pg::kSpark, 256, -300, 100, 90, 40)};
constexpr SpriteFrame kBurning[] = {F(pg::kFlame + 2, 256, 400, 90, 45, 10)};
constexpr SpriteFrame kEmber[] = {F(pg::kFireball + 1, 256, 300, 90, 45, 10)};
constexpr SpriteFrame kCinder[] = {F(pg::kChip + 2, 256)};
// Kinds 1 and 2 are spawned eight at a time by Particle_SpawnBurst, the others singly, so a
// template's cost on screen depends on its place in this table.
const SpriteTemplate kBurst[6] = {
    T(kFireballBurst, 85, 0, 16, 768, kPixel | kCentre), T(kFireballBurst, 85, 0, 16, 768, kPixel | kCentre),
    T(kFlameBurst, 85, 0, 16, 768, kPixel | kCentre),    T(kFlameBurst, 85, 0, 16, 768, kPixel | kCentre),
    T(kFireballBurst, 85, 0, 16, 512, kPixel | kCentre), T(kSparkBurst, 0, 0, 16, 512, kPixel | kCentre)};
// Indexed by heavy kind, in step with the trail and interval tables in Particle_SpawnHeavy.
const SpriteTemplate kHeavy[6] = {T(kBurning, 0, 0, 24, 3072, kPixel | kCentre | kMark),
                                  T(kEmber, 0, 0, 24, 3072, kPixel | kCentre | kMark),
                                  T(kCinder, 0, 0, 24, 3072, kPixel | kMark),
                                  T(kBurning, 0, 0, 24, 2048, kPixel | kCentre | kMark),
                                  T(kEmber, 0, 0, 24, 2048, kPixel | kCentre | kMark),
                                  T(kCinder, 0, 0, 24, 4096, kPixel | kMark)};

// Plain flashes; the lit ones light the ground about them.
constexpr SpriteFrame kGlowFrame[] = {F(pg::kGlow)};
constexpr SpriteFrame kFlashFrame[] = {F(pg::kFireball, 256, 900, 127, 90, 40)};
constexpr SpriteFrame kFlashFrame6[] = {F(pg::kFlame + 3, 256, 900, 127, 60, 20)};
constexpr SpriteFrame kSparkFrame[] = {F(pg::kSpark, 256, 0)};
const SpriteTemplate kPlain0 = T(kGlowFrame, 0, 0, 16, 512, kPixel | kCentre);
const SpriteTemplate kPlain2 = T(kFireballFrame, 0, 0, 16, 512, kPixel | kCentre);
const SpriteTemplate kPlain5 = T(kFlashFrame, 0, 0, 16, 384, kPixel | kCentre);
const SpriteTemplate kPlain6 = T(kFlashFrame6, 0, 0, 16, 384, kPixel | kCentre);
const SpriteTemplate kCountdown[2] = {T(kGlowFrame, 0, 0, 16, 8192, kPixel | kCentre),
                                      T(kSparkFrame, 0, 0, 16, 8192, kPixel | kCentre)};
// Particle_SpawnInvisible takes its base lifetime of 1024 from here through LongerLife, so the
// template matters even for a particle meant not to be seen.
const SpriteTemplate kInvisible = T(kSpray, 0, 0, 32, 1024, 0);
const SpriteTemplate kSpinning = T(kSparkFrame, 0, 0, 16, 512, kPixel | kCentre);

constexpr SpriteFrame kWarmGlow[] = {F(pg::kGlow, 256, 0, 110, 60, 20)};
constexpr SpriteFrame kFireGlow[] = {F(pg::kGlow, 256, 0, 127, 70, 10)};

}  // namespace

namespace particle_templates {
// Particle_Spawn picks one of these four at random for kind 2. The index is masked with 3, so the
// count must stay 4 here and in kPick3.
const SpriteTemplate kPick2[4] = {
    T(kHitPuff, 96, 0, 16, 512, kPixel | kCentre), T(kSmokeFrames[0], 0, 0, 16, 512, kPixel | kCentre),
    T(kSmokeFrames[1], 0, 0, 16, 512, kPixel | kCentre), T(kSmokeFrames[3], 0, 0, 16, 512, kPixel | kCentre)};
const SpriteTemplate kPick3[4] = {
    T(kSmokeFrames[0], 0, 0, 16, 1536, kPixel | kCentre), T(kSmokeFrames[1], 0, 0, 16, 1536, kPixel | kCentre),
    T(kSmokeFrames[2], 0, 0, 16, 1536, kPixel | kCentre), T(kSmokeFrames[3], 0, 0, 16, 1536, kPixel | kCentre)};
// Entries 2 and 3 only hold the places of kinds whose template is picked at random on spawning.
// They copy the first elements of kPick2 and kPick3, so those arrays must stay defined above this
// one.
const SpriteTemplate kJitter[12] = {T(kSmokeFrames[0], 0, 0, 16, 2048, kPixel | kCentre),
                                    T(kSmokeFrames[1], 0, 0, 16, 2048, kPixel | kCentre),
                                    kPick2[0],
                                    kPick3[0],
                                    T(kSmokeFrames[2], 0, 0, 16, 1024, kPixel | kCentre),
                                    T(kSmokeFrames[3], 0, 0, 16, 2048, kPixel | kCentre),
                                    T(kSmokeFrames[1], 0, 0, 16, 3072, kPixel | kCentre),
                                    T(kSmokeFrames[2], 0, 0, 16, 3072, kPixel | kCentre),
                                    T(kSmokeFrames[0], 0, 0, 16, 1536, kPixel | kCentre),
                                    T(kSmokeFrames[1], 0, 0, 16, 2560, kPixel | kCentre),
                                    T(kSmokeFrames[2], 0, 0, 16, 4096, kPixel | kCentre),
                                    T(kSmokeFrames[3], 0, 0, 16, 1536, kPixel | kCentre)};
// Indexed by bouncing kind, with a collision value of 21 and a lifetime of 2048 throughout; only
// kind 0 has more than one frame. Particle_SpawnDrift uses entry 0 for water as well.
const SpriteTemplate kBouncing[8] = {
    T(kTumble, 2048, 0, 21, 2048, kChipFlags),     T(kChipFrames[1], 0, 0, 21, 2048, kChipFlags),
    T(kChipFrames[2], 0, 0, 21, 2048, kChipFlags), T(kChipFrames[3], 0, 0, 21, 2048, kChipFlags),
    T(kChipFrames[4], 0, 0, 21, 2048, kChipFlags), T(kChipFrames[5], 0, 0, 21, 2048, kChipFlags),
    T(kChipFrames[6], 0, 0, 21, 2048, kChipFlags), T(kChipFrames[7], 0, 0, 21, 2048, kChipFlags)};
// The second entry's lifetime of 16384 doubles as a marker: GlowSprite::Draw tests for exactly
// this value to choose the widening light. Changing it would send kind 1 down the other path.
const SpriteTemplate kGlow[2] = {T(kWarmGlow, 0, 0, 16, 10880, 0), T(kFireGlow, 0, 0, 16, 16384, 0)};
const SpriteTemplate kSpark = T(kSparkFrame, 0, 0, 16, 512, kPixel | kCentre);
}  // namespace particle_templates

namespace {

namespace pt = particle_templates;

// The damage pairs and blasts of the projectile kinds.
constexpr DamageRecord kDamage1{350, 7, 0}, kDamage11{200, 7, 0};
// Indexed by debris kind minus 2, like kDebrisT: kind 4, at index 2, carries 1000.
constexpr DamageRecord kDebrisDamage[6] = {{250, 7, 0}, {500, 7, 0}, {1000, 7, 0},
                                           {350, 7, 0}, {550, 7, 0}, {1000, 7, 0}};
constexpr DamageRecord kDamage8{750, 2, 0}, kDamage9{1500, 2, 0}, kDamageMap{1500, 2, 0};
constexpr BlastRecord kBlast1{{1500, 9, 0}, 200, 600, 200};
constexpr BlastRecord kBlast11{{100, 9, 0}, 100, 200, 30};

// Every class fits a cell, the dummy's too.
static_assert(sizeof(ExpiringSprite) <= kParticleStorageBytes && sizeof(DebrisSprite) <= kParticleStorageBytes &&
              sizeof(TrailingSprite) <= kParticleStorageBytes && sizeof(MapEventSprite) <= kParticleStorageBytes &&
              sizeof(EventSprite) <= kParticleStorageBytes && sizeof(PlainSprite) <= kParticleStorageBytes &&
              sizeof(CountdownSprite) <= kParticleStorageBytes && sizeof(BouncingSprite) <= kParticleStorageBytes &&
              sizeof(InvisibleBouncer) <= kParticleStorageBytes && sizeof(WaterSprite) <= kParticleStorageBytes &&
              sizeof(DriftSprite) <= kParticleStorageBytes && sizeof(JitterSprite) <= kParticleStorageBytes &&
              sizeof(SinkingSprite) <= kParticleStorageBytes && sizeof(RisingSprite) <= kParticleStorageBytes &&
              sizeof(BurstSprite) <= kParticleStorageBytes && sizeof(HeavyBouncer) <= kParticleStorageBytes &&
              sizeof(SpinningSprite) <= kParticleStorageBytes && sizeof(GlowSprite) <= kParticleStorageBytes);
// Make builds the objects in raw pool storage, so no class may ask for stricter alignment than the
// 16 bytes assumed here.
static_assert(alignof(ProjectileSprite) <= 16 && alignof(HeavyBouncer) <= 16);

// Builds a particle in a cell taken from the pool. The first argument is the pool category, and
// the rest go to the constructor. Hence the spawners that pass 1, 1: the first is the category,
// the second the constructor's own first argument. The projectile classes and HeavyBouncer give
// their base that value themselves, so their calls carry one number only.
template <class P, class... Args>
P* Make(int32_t category, Args&&... args) {
  void* at = ParticlePool_Alloc(sizeof(P), category);
  return new (at) P(std::forward<Args>(args)...);
}

// (random >> 9) + a - 64, and the plain (random >> 9) + a.
uint32_t Around(int32_t a) { return static_cast<uint32_t>(std::max<int32_t>(int32_t(Rand() >> 9) + a - 64, 0)); }
// From(192) gives 192..319, so its argument is the lower end. Around(1024) gives 960..1087, with
// its argument near the middle, and is held at 0 so that a small argument cannot wrap round to a
// huge size.
uint32_t From(int32_t a) { return (Rand() >> 9) + static_cast<uint32_t>(a); }

// L + 50% of L at random.
uint16_t LongerLife(const SpriteTemplate& t) {
  // For a lifetime of 2048, L is 2047 and up to 1022 is added, giving 2047..3069. The result must
  // fit 16 bits; the longest lifetime passed here, 4096, reaches 6141.
  const int32_t L = t.lifetime - 1;
  return static_cast<uint16_t>(L + ((int64_t(Rand() >> 1) * (L >> 1)) >> 15));
}

// A remote copy repeats a projectile that another machine owns. The callers test this before any
// damage, blast or object creation, so that those happen once and not on every machine.
bool IsRemote(const Particle& p) { return p.flags & kParticleRemote; }

ShortVector Minus(const ShortVector& a, const ShortVector& b) {
  return {Wrap16(a.x - b.x), Wrap16(a.y - b.y), Wrap16(a.z - b.z)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Projectile sprites

ProjectileSprite::ProjectileSprite(const ShortVector& at, const ShortVector* v, ObjectHandle by, uint32_t given,
                                   const SpriteTemplate* t, uint32_t s, int32_t k)
    : SpriteParticle(3, at, v, by, given | kParticlePersistent, t, s), kind(static_cast<uint32_t>(k)) {
  // Chooses what a hit does. Each path sets a damage record, which the hit handlers dereference
  // without a test, while blast is null for kinds that do not explode. Kinds not listed fall to
  // the debris table, with the index clamped to stay inside it. Both pointers refer to constants,
  // so nothing has to be freed.
  switch (k) {
    case 1:
      damage = &kDamage1, blast = &kBlast1;
      break;
    case 11:
    case 12:
      damage = &kDamage11, blast = &kBlast11;
      break;
    case 8:
      damage = &kDamage8, blast = nullptr;
      break;
    case 9:
      damage = &kDamage9, blast = nullptr;
      break;
    case 10:
    case 13:
      damage = &kDamageMap, blast = nullptr;
      break;
    default:
      damage = &kDebrisDamage[std::clamp(k, 2, 7) - 2], blast = nullptr;
      break;
  }
}

int32_t ProjectileSprite::Collide(const ShortVector& delta) {
  // Particle_Collide runs first; the blast follows only when it reports a hit, at the position it
  // leaves behind, and is credited to the owner.
  if (!Particle_Collide(*this, delta, CollisionRadius())) return 0;
  if (blast && !IsRemote(*this)) World_Services.explode(*blast, position, owner, true);
  return 1;
}

bool ProjectileSprite::OnHitFurniture(const FurnitureHit& hit, int32_t) {
  // Furniture is struck at its anchor, which need not be the point where the projectile touched
  // it.
  if (!IsRemote(*this)) Landscape_HitFurniture(hit.anchor.x, hit.anchor.z, *damage);
  return true;
}

bool ProjectileSprite::OnHitObject(DynamicObject* object, int32_t) {
  // Leaves before the damage and the statistics, yet still reports the hit, so a remote copy
  // reacts to the contact without counting it a second time.
  if (IsRemote(*this)) return true;
  object->ApplyDamage(*damage, owner);
  if (MissionStats* stats = World_Services.missionStats())
    stats->CountHit(object->GetSideKind(), Object_GetSideKind(owner));
  return true;
}

// b is left untouched for a kind without a blast, so the caller has to give it a value beforehand.
void ProjectileSprite::GetReach(DamageRecord& a, DamageRecord& b) const {
  a = *damage;
  if (blast) b = blast->damage;
}

namespace {

// One in four plays the splash; a ring spreads on the surface.
void SurfaceSplash(Particle& p, int32_t height) {
  // The caller's particle is moved: its height becomes the surface's before the ring is spawned,
  // so the ring lies on the water even if the step carried the particle below it.
  if ((Rand() & 3) == 0) Particle_Splash(p);
  p.position.y = Wrap16(height);
  Particle_SpawnEvent(0, p.position);
}

}  // namespace

int32_t ExpiringSprite::Update(int32_t dt) {
  Particle_ApplyGravity(*this, dt);
  return 0;
}

// Water gets a splash and leaves the velocity alone. On ground the particle is set on the surface
// and its vertical speed is reversed without loss, so -200 becomes 200. Both branches answer
// false, where debris answers true on ground.
bool ExpiringSprite::OnSurface(int32_t surfaceKind, int32_t height, const ShortVector&, int32_t) {
  if (surfaceKind == 6) {
    SurfaceSplash(*this, height);
    return false;
  }
  position.y = Wrap16(height);
  velocity.y = Wrap16(-int32_t(velocity.y));
  return false;
}

void ExpiringSprite::OnExpire() {
  if (kind == 1) {
    // What the fireball leaves burns where it fell; a remote copy leaves
    // it to the machine that fired.
    if (IsRemote(*this)) return;
    const int16_t at[3] = {position.x, position.y, position.z};
    ObjectFactory_Create(54, nullptr, at, nullptr, -1, kCreateLocal, NoObjectHandle);
  } else {
    // Kinds 11 and 12 end in a small burst on every machine, remote copies included, because it is
    // only visual.
    Particle_SpawnBurst(4, position, nullptr, 0);
  }
}

// The trail is made on destruction, so it appears however the debris came to its end. Position and
// velocity are still valid here because the base part is destroyed after this body.
DebrisSprite::~DebrisSprite() {
  if (WaterState() != 0) return;
  // Below the water it leaves a string of bubbles along its way.
  float d[3] = {float(velocity.x), float(velocity.y), float(velocity.z)};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length > 0) {
    for (float& c : d) c /= length;
  } else {
    // Debris at rest has no direction to normalise, so the bubbles are laid along x instead of
    // dividing by zero.
    d[0] = 1, d[1] = 0, d[2] = 0;
  }
  for (int i = 0; i < 5; ++i) {
    // Five bubbles, 16 units apart, from the debris itself to 64 units ahead along its velocity.
    const ShortVector at{Wrap16(position.x + std::lround(d[0] * 16 * i)),
                         Wrap16(position.y + std::lround(d[1] * 16 * i)),
                         Wrap16(position.z + std::lround(d[2] * 16 * i))};
    Particle_SpawnWater(0, at, {0, 0, 0});
  }
}

int32_t DebrisSprite::Update(int32_t dt) {
  Particle_MoveByVelocity(*this, dt);
  // Under water extra life is taken on each update, so debris fades sooner there. The floor at 0
  // matters because life is unsigned and would otherwise wrap to a very long one.
  if (WaterState() == 0) life = static_cast<uint16_t>(std::max<int32_t>(int32_t(life) - (dt >> 5), 0));
  return 0;
}

// The draw call reads the particle's own position, so the position is moved for each copy and must
// be restored at the end; otherwise drawing would shift the debris. The copies lie 8 units apart,
// the last 72 behind. Without speed only the first sprite is drawn.
void DebrisSprite::Draw(RenderView& view) {
  // A streak: the sprite and nine more behind it along its way.
  const ShortVector kept = position;
  SpriteParticle_Draw(view, *this, sprite, size, shadow);
  const float length =
      std::sqrt(float(velocity.x) * velocity.x + float(velocity.y) * velocity.y + float(velocity.z) * velocity.z);
  if (length > 0) {
    const float d[3] = {velocity.x / length, velocity.y / length, velocity.z / length};
    for (int i = 1; i <= 9; ++i) {
      position = {Wrap16(kept.x - std::lround(d[0] * 8 * i)), Wrap16(kept.y - std::lround(d[1] * 8 * i)),
                  Wrap16(kept.z - std::lround(d[2] * 8 * i))};
      SpriteParticle_Draw(view, *this, sprite, size, shadow);
    }
  }
  position = kept;
}

bool DebrisSprite::OnSurface(int32_t surfaceKind, int32_t height, const ShortVector& delta, int32_t) {
  if (surfaceKind == 6) {
    SurfaceSplash(*this, height);
    return false;
  }
  // The chips start from where the debris was before this step, outside the surface it has just
  // entered. An amount of 2048 asks for eight of them at full detail.
  Particle_SpawnScattered(Minus(position, delta), Particle_MapKind(surfaceKind), 2048);
  return true;
}

int32_t TrailingSprite::Update(int32_t dt) {
  // Kind 8 gains a little life on every update, held at 65535 so that it cannot wrap, and leaves
  // one rising puff per update moving at three quarters of its speed: 800 becomes 600. Kind 9
  // leaves no puffs.
  if (kind == 8) {
    life = static_cast<uint16_t>(std::min<int32_t>(int32_t(life) + (dt >> 12), 0xFFFF));
    const ShortVector trail{Wrap16(velocity.x * 3 / 4), Wrap16(velocity.y * 3 / 4), Wrap16(velocity.z * 3 / 4)};
    Particle_Spawn(13, position, trail, 0);
  }
  Particle_MoveByVelocity(*this, dt);
  return 0;
}

void TrailingSprite::Draw(RenderView& view) { SpriteParticle_Draw(view, *this, sprite, size, 0); }

bool TrailingSprite::OnSurface(int32_t surfaceKind, int32_t height, const ShortVector&, int32_t radius) {
  // Surface kinds 6, which is water, and 7 are reported at once. On the others the sprite is
  // lifted clear by its radius and goes on.
  if (surfaceKind == 6 || surfaceKind == 7) return true;
  position.y = Wrap16(height + radius);
  // A fall turns into a weak rise: -400 becomes 1 + 100 = 101. The added 1 makes the result
  // positive even for -1, so the sprite does not go on sinking into the surface.
  if (velocity.y < 0) velocity.y = Wrap16(1 - velocity.y / 4);
  return false;
}

// Emits smoke of kind 10 and does not move itself. For kind 13 k is 50, for kind 10 it is 400, and
// k sets both how rarely a puff comes and how wide it is scattered.
int32_t MapEventSprite::Update(int32_t dt) {
  const int32_t k = kind == 13 ? 50 : 400;
  // At a SlowdownFactor of 65536 this is 8 for kind 13, so about one update in eight emits, and 1
  // for kind 10, so each update does. Testing r >= 2 first also keeps a zero out of the modulo.
  const int64_t r = (int64_t(SlowdownFactor) * 100) / (int64_t(k) * 16384);
  if (r >= 2 && Rand() % uint32_t(r) != 0) return 0;
  const int64_t t = dt >> 5;
  // The puff starts behind the source, where it would have been one step earlier.
  int32_t x = position.x - static_cast<int32_t>((velocity.x * t) >> 15);
  int32_t y = position.y;
  int32_t z = position.z - static_cast<int32_t>((velocity.z * t) >> 15);
  if (kind == 13) y += dt >> 11;
  // A source that is slow along both axes gets its puffs spread over a square of side k, -25..24
  // for kind 13, so they do not pile up on one point.
  if (std::abs(velocity.x) < 300 && std::abs(velocity.z) < 300) {
    x += int32_t(Rand() % uint32_t(k)) - k / 2;
    z += int32_t(Rand() % uint32_t(k)) - k / 2;
  }
  const ShortVector v{Wrap16(int32_t(Rand() & 127) + velocity.x * 3 / 4 - 64), Wrap16(velocity.y * 3 / 4),
                      Wrap16(int32_t(Rand() & 127) + velocity.z * 3 / 4 - 64)};
  Particle_Spawn(10, {Wrap16(x), Wrap16(y), Wrap16(z)}, v, 0);
  return 0;
}

// ---------------------------------------------------------------------------
// Visual sprites

int32_t CountdownSprite::Update(int32_t) {
  // Counts updates, not time, so how long the sprite lasts depends on the frame rate. The last
  // update, with the counter already at 0, answers 1.
  if (counter == 0) return 1;
  --counter;
  return 0;
}

int32_t BouncingSprite::Update(int32_t dt) {
  Particle_ApplyGravity(*this, dt);
  return 0;
}
int32_t BouncingSprite::Collide(const ShortVector& delta) {
  return Particle_CollideTerrain(*this, delta, CollisionRadius()) ? 1 : 0;
}

bool BouncingSprite::OnSurface(int32_t surfaceKind, int32_t height, const ShortVector&, int32_t radius) {
  if (surfaceKind == 6) {
    SurfaceSplash(*this, height);
    return true;
  }
  // Raising the centre by the radius rests the chip on the ground; at the bare height it would
  // stay half buried and collide again.
  position.y = Wrap16(height + radius);
  const int32_t old = velocity.y;
  velocity.y = Wrap16(-(old / 8));
  // Softer contacts brake harder. A vertical speed of -320 gives (-40 + 80) * 128 = 5120, taking
  // about 16 percent off the sideways speed, so 1000 becomes 844. At 0 it is about 31 percent, and
  // from -640 down the factor is 0 and the chip skids on unslowed.
  const int64_t f = int64_t(std::max(old / 8 + 80, 0)) * 128;
  velocity.x = Wrap16(velocity.x - ((velocity.x * f) >> 15));
  velocity.z = Wrap16(velocity.z - ((velocity.z * f) >> 15));
  return false;
}

int32_t InvisibleBouncer::Update(int32_t dt) {
  Particle_ApplyGravity(*this, dt);
  return 0;
}
int32_t InvisibleBouncer::Collide(const ShortVector& delta) {
  return Particle_CollideTerrain(*this, delta, CollisionRadius()) ? 1 : 0;
}

// The first contact spends the particle: it only carries the effect to wherever it lands. On land,
// half the vertical speed sets how fast the dust spreads.
bool InvisibleBouncer::OnSurface(int32_t surfaceKind, int32_t height, const ShortVector&, int32_t) {
  if (surfaceKind == 6)
    Particle_SpawnWaterSpray(position);
  else
    Particle_SpawnDust(position, std::abs(velocity.y / 2), height);
  return true;
}

// A bubble rises until it comes within 10 units of the surface, then is set on it, leaves a ring
// and answers 1. Two tests guard the climb, the first a cheap one against the still level.
int32_t WaterSprite::Update(int32_t dt) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return 1;
  // An allowance for waves around the still level: a shift of 8 or less gives 512, a shift of 10
  // gives 128. Below the band the surface height need not be asked for.
  const int32_t band = 512 >> std::clamp(LandscapeWaterShift - 8, 0, 31);
  const int32_t water = LandscapeMap_WaterLevel(map);
  const auto rise = [&] {
    // Buoyancy adds to the upward speed while drag eats the sideways speed. With dt 16384 the
    // bubble gains 16 upward and loses an eighth sideways, so 800 becomes 700.
    velocity.y = Wrap16(velocity.y + (dt >> 10));
    velocity.x = Wrap16(velocity.x - ((int64_t(velocity.x) * (dt >> 2)) >> 15));
    velocity.z = Wrap16(velocity.z - ((int64_t(velocity.z) * (dt >> 2)) >> 15));
    Particle_MoveByVelocity(*this, dt);
  };
  if (position.y + 10 + band < water) {
    rise();
    return 0;
  }
  int32_t surface = water;
  const int32_t ground = Map_GetCellGround(map, position.x, position.z);
  // The moving surface is asked for only where the ground lies under the water level. On a dry
  // cell the still level stands and the bubble ends at once.
  if (ground < water) {
    surface = Water_GetSurfaceHeight(map, position.x, position.z, GameClock.ticks, Level_WavesFlag(), Wrap16(ground));
    if (position.y - 10 <= surface && position.y + 10 < surface) {
      rise();
      return 0;
    }
  }
  position.y = Wrap16(surface);
  Particle_SpawnEvent(0, position);
  return 1;
}

int32_t DriftSprite::Update(int32_t dt) {
  Particle_MoveByVelocity(*this, dt);
  return 0;
}

int32_t JitterSprite::Update(int32_t dt) {
  // The kicks are added per update and not scaled by dt. The vertical one is 0..9, so a puff tends
  // to rise faster the longer it lives.
  velocity.y = Wrap16(velocity.y + int32_t(Rand() % 10));
  velocity.x = Wrap16(velocity.x + int32_t(Rand() % 18) - 10);
  velocity.z = Wrap16(velocity.z + int32_t(Rand() % 18) - 10);
  // Growth is proportional to the present size: with dt 16384 it is one part in 128, so 1024
  // becomes 1032. A negative dt counts as 0, since the conversion to unsigned would make it
  // enormous.
  if (flags & kParticleGrowing) size += static_cast<uint32_t>((uint64_t(size) * uint32_t(std::max(dt, 0))) >> 21);
  Particle_MoveByVelocity(*this, dt);
  return 0;
}

int32_t SinkingSprite::Update(int32_t) {
  // Uses the stored ground height while its flag says it is valid, and looks the height up only
  // otherwise.
  const int32_t ground = (flags & kParticleGroundValid) ? groundHeight : Particle_GroundHeight(*this);
  // Ash sinks by a sixteenth of gravity per update, but at least 1 so that weak gravity cannot
  // hold it in the air, and stops exactly at the ground.
  if (position.y > ground) position.y = Wrap16(std::max(position.y - std::max(ParticleGravity >> 4, 1), ground));
  return 0;
}

int32_t RisingSprite::Update(int32_t dt) {
  const int32_t ground = (flags & kParticleGroundValid) ? groundHeight : Particle_GroundHeight(*this);
  if (position.y <= ground) return 0;
  const auto drag = [&](int16_t& v) {
    // With dt 16384 a speed loses 1/32 per update: 320 becomes 310. A loss that rounds to 0 is
    // replaced by one unit towards zero, so a slow puff does come to rest instead of drifting on
    // for good.
    const int64_t loss = (int64_t(v) * dt) >> 19;
    v = Wrap16(v - (loss != 0 ? loss : (v > 0 ? 1 : v < 0 ? -1 : 0)));
  };
  drag(velocity.x), drag(velocity.y), drag(velocity.z);
  const int64_t t = dt >> 5;
  const int32_t y = position.y + static_cast<int32_t>((velocity.y * t) >> 15);
  // Reaching the ground sets the height and leaves x and z alone. The test at the top then holds
  // the puff there on later updates.
  if (y <= ground) {
    position.y = Wrap16(ground);
    return 0;
  }
  position.y = Wrap16(y);
  position.x = Wrap16(position.x + ((velocity.x * t) >> 15));
  position.z = Wrap16(position.z + ((velocity.z * t) >> 15));
  return 0;
}

int32_t BurstSprite::Update(int32_t dt) {
  Particle_MoveByVelocity(*this, dt);
  return 0;
}

HeavyBouncer::HeavyBouncer(const ShortVector& at, const ShortVector& v, uint32_t given, const SpriteTemplate* t,
                           uint32_t s, uint32_t trail, uint16_t interval)
    : SpriteParticle(1, at, &v, NoObjectHandle, given, t, s, 256), trailKind(trail), trailInterval(interval) {
  // Starts at a random part of the interval, so that pieces thrown together do not drop their
  // trails in step.
  distanceBudget = static_cast<int16_t>((uint32_t(interval) * Rand()) >> 16);
}

int32_t HeavyBouncer::Update(int32_t dt) {
  // There are two ways of leaving a trail. With an interval, the piece falls under gravity and
  // leaves a particle by distance travelled; without one, it moves by its velocity and leaves one
  // on each update while it is fast enough.
  if (trailInterval) {
    const ShortVector before = position;
    Particle_ApplyGravity(*this, dt);
    const int32_t moved =
        std::abs(position.x - before.x) + std::abs(position.y - before.y) + std::abs(position.z - before.z);
    int32_t budget = distanceBudget - moved;
    // At most one particle per update, however far the piece moved. A budget of 40 and a move of
    // 70 leave -30; the trail particle is spawned, and a random 0..149 is added for an interval of
    // 150. The budget may stay negative, in which case the next update spawns again.
    if (budget < 0) {
      Particle_Spawn(int32_t(trailKind), position, {0, 64, 0}, 0);
      budget += static_cast<int32_t>((uint64_t(Rand()) * trailInterval) >> 16);
    }
    // The budget is stored in 16 bits, so it is clamped; wrapping would turn a large debt into a
    // long silence.
    distanceBudget = static_cast<int16_t>(std::clamp(budget, -32768, 32767));
    return 0;
  }
  Particle_MoveByVelocity(*this, dt);
  const int64_t speed2 =
      int64_t(velocity.x) * velocity.x + int64_t(velocity.y) * velocity.y + int64_t(velocity.z) * velocity.z;
  // 40000 is 200 squared, so the trail stops once the piece is down to a speed of 200. Comparing
  // squares spares a root.
  if (speed2 > 40000) Particle_Spawn(int32_t(trailKind), position, {0, 64, 0}, 0);
  return 0;
}

int32_t HeavyBouncer::Collide(const ShortVector& delta) {
  return Particle_CollideTerrain(*this, delta, CollisionRadius()) ? 1 : 0;
}

// Answers false throughout, so the piece outlives its bounces. Water gives a ring and now and then
// a splash without changing the speed. On ground a fall is returned at three quarters, -400
// becoming 300, while the sideways speed is kept.
bool HeavyBouncer::OnSurface(int32_t surfaceKind, int32_t height, const ShortVector&, int32_t) {
  position.y = Wrap16(height);
  if (surfaceKind == 6) {
    if ((Rand() & 3) == 0) Particle_Splash(*this);
    Particle_SpawnEvent(0, position);
  } else if (velocity.y < 0) {
    velocity.y = Wrap16(velocity.y * -3 / 4);
  }
  return false;
}

int32_t SpinningSprite::Update(int32_t dt) {
  // The angle follows the remaining life and wraps at 65536, so 512 units of life make one full
  // turn, which is the lifetime in kSpinning. A different lifetime there would change how far the
  // path curls.
  const int32_t angle = static_cast<uint16_t>(life * 128u);
  const int32_t sn = SineTable_Lookup(angle), cs = SineTable_Lookup(angle + 0x4000);
  // The shift brings the sine down to about 32 either way, a small push per update that bends the
  // path instead of setting it.
  velocity.x = Wrap16(velocity.x + (sn >> 10));
  velocity.z = Wrap16(velocity.z + (cs >> 10));
  velocity.y = Wrap16(velocity.y + (sn >> 10) - (cs >> 10));
  Particle_MoveByVelocity(*this, dt);
  return 0;
}

// Shows no graphic and only adds light, in one of two ways chosen by the template's lifetime.
void GlowSprite::Draw(RenderView&) {
  if (!sprite || (flags & kParticleDead)) return;
  const SpriteFrame& frame = *sprite->frames;
  const int64_t lifetime = std::max<int32_t>(sprite->lifetime, 1);
  if (sprite->lifetime == 16384) {
    // The colour fades with the remaining life while the radius widens from 256 to 1024. Halfway,
    // at life 8192, a red of 127 is down to 63 and the radius is 8192 * 768 / 16384 + 256 = 640.
    const auto fade = [&](uint8_t c) { return static_cast<uint32_t>(int64_t(c) * life / lifetime) & 0xFF; };
    const int32_t radius = static_cast<int32_t>(((lifetime - life) * 768) / lifetime + 256);
    DynamicLight_Add(position.x, position.z, radius, fade(frame.red) | fade(frame.green) << 8 | fade(frame.blue) << 16);
    return;
  }
  // The remaining life is mapped onto a quarter turn, so the sine falls along with it and the
  // light dims faster than linearly: the strength is about 2048 at full life, about 874 at half
  // and 0 at the end.
  const int32_t phase = static_cast<int32_t>((int64_t(life) << 14) / lifetime);
  const int64_t wave = (int64_t(SineTable_Lookup(phase)) * 65537) >> 15;
  const int32_t strength = static_cast<int32_t>((((int64_t(life) * 512) / lifetime) * (65536 + wave)) >> 15);
  const uint8_t colour[3] = {frame.red, frame.green, frame.blue};
  Particle_AddLight(strength, colour, *this);
}

// ---------------------------------------------------------------------------
// Spawners

Particle* Particle_SpawnExpiring(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                                 ObjectHandle owner, uint32_t flags) {
  if (kind != 1 && kind != 11 && kind != 12) return nullptr;
  // Announced before the local particle is made, and only when it is not itself a remote copy;
  // otherwise machines would send the same spawn back and forth.
  if (!(flags & kParticleRemote)) Particle_SendSpawn(0, position, velocity, owner, uint32_t(kind));
  auto* p = Make<ExpiringSprite>(3, position, &velocity, owner, flags, kind == 1 ? &kExpiring1 : &kExpiring11,
                                 kind == 1 ? 896u : 128u, kind);
  // Gives 256..1279, just under the lifetime of 1280 in both templates, so fireballs fired
  // together go out at different moments.
  p->life = static_cast<uint16_t>((Rand() & 1023) + 256);
  return p;
}

Particle* Particle_SpawnDebris(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                               ObjectHandle owner, uint32_t flags) {
  if (kind < 2 || kind > 7) return nullptr;
  if (!(flags & kParticleRemote)) Particle_SendSpawn(1, position, velocity, owner, uint32_t(kind));
  // Kinds start at 2, so the check above is also what keeps this index inside kDebrisT.
  return Make<DebrisSprite>(3, position, &velocity, owner, flags, &kDebrisT[kind - 2], 448u, kind);
}

Particle* Particle_SpawnTrailing(int32_t kind, const ShortVector& position, const ShortVector& velocity,
                                 ObjectHandle owner, uint32_t flags) {
  if (kind != 8 && kind != 9) return nullptr;
  if (!(flags & kParticleRemote)) Particle_SendSpawn(2, position, velocity, owner, uint32_t(kind));
  return Make<TrailingSprite>(3, position, &velocity, owner, flags, &kTrailing, kind == 8 ? 512u : 1024u, kind);
}

Particle* Particle_SpawnMapEffect(int32_t kind, const ShortVector& position, uint32_t flags) {
  if (kind != 10 && kind != 13) return nullptr;
  const ShortVector still{0, 0, 0};
  // Shares message number 2 with the trailing sprites. The kinds do not overlap, 8 and 9 there
  // against 10 and 13 here, so the kind tells the two apart.
  if (!(flags & kParticleRemote)) Particle_SendSpawn(2, position, still, NoObjectHandle, uint32_t(kind));
  return Make<MapEventSprite>(3, position, &still, NoObjectHandle, flags, &kMapEvent, 1024u, kind);
}

Particle* Particle_SpawnEvent(int32_t kind, const ShortVector& position, uint32_t flags) {
  if (kind != 0 && kind != 1) return nullptr;
  return Make<EventSprite>(1, 1, position, nullptr, NoObjectHandle, flags, &kEvent[kind], From(192));
}

Particle* Particle_SpawnBouncing(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags,
                                 bool withShadow) {
  // Kind 5 has a template but is refused. Particle_MapKind gives 5 for water, so scattering chips
  // over water makes none.
  if (kind < 0 || kind > 7 || kind == 5) return nullptr;
  const SpriteTemplate& t = pt::kBouncing[kind];
  auto* p =
      Make<BouncingSprite>(1, 1, position, &velocity, NoObjectHandle, flags, &t, From(192), withShadow ? 256u : 0u);
  p->life = LongerLife(t);
  return p;
}

Particle* Particle_SpawnWater(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags) {
  if (kind != 0) return nullptr;
  return Make<WaterSprite>(1, 1, position, &velocity, NoObjectHandle, flags, &kWaterT, From(64));
}

Particle* Particle_SpawnInvisible(const ShortVector& position, const ShortVector& velocity, uint32_t flags) {
  // Each axis gets its own random offset, so particles spawned in a row with one velocity fan out
  // and land at different points.
  const auto jitter = [](int16_t v) { return Wrap16(v + ((int64_t(Rand()) * 25) >> 13) - 50); };
  const ShortVector v{jitter(velocity.x), jitter(velocity.y), jitter(velocity.z)};
  auto* p = Make<InvisibleBouncer>(1, 1, position, &v, NoObjectHandle, flags, &kInvisible, From(192));
  p->life = LongerLife(kInvisible);
  return p;
}

Particle* Particle_SpawnPlain(int32_t kind, const ShortVector& position, uint32_t flags) {
  // Each accepted kind sets both the template and the size argument, and the rest return before
  // either is read. Kind 3 is kind 2 at half the size, and there is no kind 1.
  const SpriteTemplate* t;
  int32_t a;
  switch (kind) {
    case 0:
      t = &kPlain0, a = 1024;
      break;
    case 2:
      t = &kPlain2, a = 1024;
      break;
    case 3:
      t = &kPlain2, a = 512;
      break;
    case 4:
      t = &kEvent[1], a = 1024;
      break;
    case 5:
      t = &kPlain5, a = 1024;
      break;
    case 6:
      t = &kPlain6, a = 1024;
      break;
    default:
      return nullptr;
  }
  return Make<PlainSprite>(1, 1, position, nullptr, NoObjectHandle, flags, t, Around(a));
}

Particle* Particle_SpawnCountdown(int32_t kind, const ShortVector& position, uint32_t flags) {
  if (kind != 0 && kind != 1) return nullptr;
  return Make<CountdownSprite>(1, 1, position, nullptr, NoObjectHandle, flags, &kCountdown[kind], From(960));
}

Particle* Particle_SpawnDrift(int32_t surfaceKind, const ShortVector& position, const ShortVector& velocity,
                              uint32_t flags) {
  if (surfaceKind < 0 || surfaceKind > 9) return nullptr;
  const SpriteTemplate& t = surfaceKind == 6 ? pt::kBouncing[0] : kDrift[surfaceKind];
  // Allocated among the visual sprites, listed with the drifting ones.
  auto* p = Make<DriftSprite>(1, 0, position, &velocity, NoObjectHandle, flags, &t, From(192));
  const int32_t L = t.lifetime - 1;
  // Drifting dust starts with less than a quarter of its template's lifetime: for 1024 that is
  // 0..254.
  p->life = static_cast<uint16_t>((int64_t(Rand() >> 1) * (L >> 2)) >> 15);
  return p;
}

// The common entry for smoke: kinds 0..11 jitter, 12 sinks as ash and 13 rises with drag. Any
// other kind gives null, which callers here that ignore the result can let pass.
Particle* Particle_Spawn(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags) {
  static constexpr int32_t kSizes[12] = {1024, 512, 256, 1024, 128, 512, 512, 1024, 512, 1024, 2048, 512};
  if (kind >= 0 && kind < 12) {
    // The template table and kSizes share this index, so each kind needs its entry in both.
    const SpriteTemplate* t = &pt::kJitter[kind];
    if (kind == 2) t = &pt::kPick2[Rand() & 3];
    if (kind == 3) t = &pt::kPick3[Rand() & 3];
    return Make<JitterSprite>(1, 1, position, &velocity, NoObjectHandle, flags, t, Around(kSizes[kind]));
  }
  if (kind == 12) return Make<SinkingSprite>(1, 1, position, &velocity, NoObjectHandle, flags, &kSinking, From(192));
  if (kind == 13) return Make<RisingSprite>(1, 1, position, &velocity, NoObjectHandle, flags, &kRising, From(448));
  return nullptr;
}

Particle* Particle_SpawnBurst(int32_t kind, const ShortVector& position, const ShortVector* velocity, uint32_t flags) {
  static constexpr int32_t kSizes[6] = {3072, 1536, 1536, 1024, 512, 512};
  if (kind < 0 || kind > 5) return nullptr;
  const ShortVector still{0, 0, 0};
  // A null velocity stands for a burst at rest, which is what the callers in this file pass.
  const ShortVector& v = velocity ? *velocity : still;
  const SpriteTemplate& t = kBurst[kind];
  if (kind != 1 && kind != 2)
    return Make<BurstSprite>(1, 1, position, &v, NoObjectHandle, flags, &t, Around(kSizes[kind]));
  // The burst does not depend on the sound: the returned status is released and not examined.
  Status_Release(World_PlaySound(6, position, 0x10000, 0x10000));
  const int32_t L = t.lifetime - 1;
  Particle* first = nullptr;
  for (int32_t i = 0; i < 8; ++i) {
    ShortVector at = position;
    if (i > 0) {
      // The first piece sits at the centre, and the others scatter ever wider: m is 1 for the
      // second and 226 for the eighth. The added 1 keeps the modulo from being zero.
      const int32_t m = 300 * (i - 1) / 8 + 1;
      const auto spread = [&](int16_t c) { return Wrap16(c + int32_t(Rand() % uint32_t(2 * m)) - m); };
      at = {spread(position.x), spread(position.y), spread(position.z)};
    }
    auto* p = Make<BurstSprite>(1, 1, at, &v, NoObjectHandle, flags, &t, Around(kSizes[kind]));
    // The life taken away shrinks with the index. For L = 767 the centre piece may lose up to 383
    // and the last up to 47, so the inner pieces tend to go out first. A piece keeps a life of at
    // least 1.
    const int64_t loss = ((int64_t(Rand()) * L * (8 - i)) / 8) >> 17;
    p->life = static_cast<uint16_t>(std::max<int64_t>(L - loss, 1));
    if (!first) first = p;
  }
  return first;
}

Particle* Particle_SpawnHeavy(int32_t kind, const ShortVector& position, const ShortVector& velocity, uint32_t flags) {
  // Trail kinds as Particle_Spawn numbers them. Only kind 5 has an interval, so it alone falls
  // under gravity and drops ash by distance; the others smoke while they are fast.
  static constexpr uint32_t kTrails[6] = {2, 2, 3, 2, 6, 12};
  static constexpr uint16_t kIntervals[6] = {0, 0, 0, 0, 0, 150};
  if (kind < 0 || kind > 5) return nullptr;
  const SpriteTemplate& t = kHeavy[kind];
  auto* p = Make<HeavyBouncer>(1, position, velocity, flags, &t, From(192), kTrails[kind], kIntervals[kind]);
  p->life = LongerLife(t);
  return p;
}

Particle* Particle_SpawnSpinning(int32_t kind, const ShortVector& position, uint32_t flags) {
  if (kind != 0) return nullptr;
  const auto r = [] { return Wrap16(int32_t(Rand() & 63) - 32); };
  const ShortVector v{r(), r(), r()};
  return Make<SpinningSprite>(1, 1, position, &v, NoObjectHandle, flags, &kSpinning, From(448));
}

Particle* Particle_SpawnGlow(int32_t kind, const ShortVector& position, uint32_t flags) {
  if (kind != 0 && kind != 1) return nullptr;
  return Make<GlowSprite>(1, 1, position, nullptr, NoObjectHandle, flags, &pt::kGlow[kind], From(448));
}

void Particle_SpawnScattered(const ShortVector& position, int32_t kind, int32_t amount) {
  // At full detail an amount of 2048 gives 8 chips, and at a SlowdownFactor of 32768 it gives 4. A
  // count that rounds to 0 still yields one chip, while a negative amount yields none.
  int32_t n = static_cast<int16_t>((int64_t(amount >> 8) * SlowdownFactor) >> 16);
  if (n < 0) return;
  if (n == 0) n = 1;
  for (int32_t i = 0; i < n; ++i) {
    const ShortVector d = Particle_NextDirection();
    // A quarter of the random direction, with the vertical part made positive so that the chips
    // fly up and not into the ground.
    const ShortVector v{Wrap16(d.x >> 2), Wrap16(std::abs(d.y >> 2)), Wrap16(d.z >> 2)};
    Particle_SpawnBouncing(kind, position, v, 0, true);
  }
}

void Particle_SpawnSplashOrDust(const ShortVector& position, const ShortVector& velocity, const Matrix& source,
                                int32_t amount) {
  const uint8_t* map = Landscape_CurrentMap();
  // Without a map the lowest possible height stands in for the water level, which leads to the dry
  // branch for any position above it.
  const int32_t water = map ? LandscapeMap_WaterLevel(map) : INT16_MIN;
  const FloatVector& right = source.row[0];
  const FloatVector& up = source.row[1];
  const FloatVector& forward = source.row[2];
  if (position.y <= water) {
    int32_t n = static_cast<int16_t>((int64_t(amount >> 7) * SlowdownFactor) >> 16);
    float sign = 1;
    if (n == 0) n = 1;
    // A negative amount reverses the push along the up vector, while the count is made positive so
    // that the loop still runs.
    if (n < 0) n = -n, sign = -1;
    for (int32_t i = 0; i < n; ++i) {
      const ShortVector at{Wrap16(position.x + int32_t(Rand() >> 9) - 64), Wrap16(position.y - 50),
                           Wrap16(position.z + int32_t(Rand() >> 9) - 64)};
      const int32_t a = static_cast<int32_t>(Rand());
      const int32_t sn = SineTable_Lookup(a), cs = SineTable_Lookup(a + 0x4000);
      // The bubbles start from the given velocity, are pushed against the source's up vector and
      // are swirled sideways by a random angle, scaled by its right and forward vectors.
      const ShortVector v{Wrap16(velocity.x - int32_t(sign * 512 * up.x) +
                                 ((int64_t(sn) * int32_t(512 * (right.x + forward.x))) >> 15)),
                          Wrap16(velocity.y - int32_t(sign * 512 * up.y) + int32_t(Rand() >> 7) - 256),
                          Wrap16(velocity.z - int32_t(sign * 512 * up.z) +
                                 ((int64_t(cs) * int32_t(512 * (right.z + forward.z))) >> 15))};
      Particle_SpawnWater(0, at, v);
    }
    return;
  }
  // Shifts by one bit less than the water branch, so it allows twice the count, held to 1..8: at
  // full detail an amount of 256 gives 4, and 1024 would give 16 but is cut to 8.
  const int32_t n = std::clamp<int32_t>(static_cast<int32_t>((int64_t(amount >> 7) * SlowdownFactor) >> 15), 1, 8);
  const float push = float(-(amount / 4));
  const ShortVector v{Wrap16(int32_t(push * up.x)), Wrap16(int32_t(push * up.y)), Wrap16(int32_t(push * up.z))};
  // Invisible particles carry the push to the ground, and each raises dust or spray where it
  // lands.
  for (int32_t i = 0; i < n; ++i) Particle_SpawnInvisible(position, v);
}

void Particle_SpawnDust(const ShortVector& position, int32_t speed, int32_t contactHeight) {
  const uint8_t* map = Landscape_CurrentMap();
  if (map && position.y <= LandscapeMap_WaterLevel(map)) return;
  int32_t n;
  // The result is 1..8: 8 from 32768 up, 5 at 20480 and 1 below 8192. The separate case below 4096
  // keeps a very slow frame from giving none.
  if ((SlowdownFactor & ~0xFFF) >= 32769)
    n = 8;
  else if (SlowdownFactor < 4096)
    n = 1;
  else
    n = SlowdownFactor >> 12;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = static_cast<int32_t>(Rand());
    const uint32_t random = Rand();
    // A distance of 1..63. It must not be 0, because the velocity below divides by it.
    const int32_t r = random < 1024 ? 1 : int32_t(random >> 10);
    const int32_t ox = (SineTable_Lookup(a + 0x4000) * r) >> 15, oz = (SineTable_Lookup(a) * r) >> 15;
    const ShortVector at{Wrap16(position.x + ox), position.y, Wrap16(position.z + oz)};
    const int32_t ground = Landscape_GetHeight(map, at.x, at.z);
    // The dust flies outward from the contact and follows the slope: ground 10 units above the
    // contact at a distance of 20, with speed 200, gives a rise of 100.
    const ShortVector v{Wrap16(int64_t(ox) * speed / r), Wrap16(int64_t(ground - contactHeight) * speed / r),
                        Wrap16(int64_t(oz) * speed / r)};
    Particle_SpawnDrift(Particle_SurfaceKindAt(at), {at.x, Wrap16(ground), at.z}, v);
  }
}

void Particle_SpawnWaterSpray(const ShortVector& position) {
  const uint8_t* map = Landscape_CurrentMap();
  if (!map) return;
  const int32_t water = LandscapeMap_WaterLevel(map);
  // 16 tries at full detail and none below 4096, for unlike dust there is no minimum.
  const int32_t n = SlowdownFactor >> 12;
  for (int32_t i = 0; i < n; ++i) {
    const int16_t x = Wrap16(position.x + int32_t(Rand() & 255) - 128);
    const int16_t z = Wrap16(position.z + int32_t(Rand() & 255) - 128);
    const int32_t ground = Map_GetCellGround(map, x, z);
    // Spray belongs on water, so points that fall on dry cells are skipped without a second try.
    // Near a shore fewer drops appear.
    if (ground >= water) continue;
    const int16_t surface = Water_GetSurfaceHeight(map, x, z, GameClock.ticks, Level_WavesFlag(), Wrap16(ground));
    Particle* p = Particle_SpawnEvent(1, {x, surface, z});
    if (p && (Rand() & 31) == 0) Particle_Splash(*p);
  }
}

void Particle_SpawnSparks(const ShortVector& position, int32_t n) {
  Status_Release(World_PlaySound(71, position, 32768, 0x10000));
  for (int32_t i = 0; i < n; ++i) {
    const auto r = [] { return int32_t(Rand() & 31) - 16; };
    Particle_SpawnSpinning(0, {Wrap16(position.x + r()), Wrap16(position.y + r()), Wrap16(position.z + r())});
  }
}

void Particle_BurstFromRecord(const ParticleBurstRecord& record) {
  // At full detail the whole count; a slow frame thins it, but a burst
  // always has at least one piece.
  int64_t n = (int64_t(record.count) * SlowdownFactor) >> 16;
  if (n == 0) n = record.count ? 1 : 0;
  const int32_t spread = std::max<int32_t>(record.spread, 16);
  for (int64_t i = 0; i < n; ++i) {
    // The two kinds alternate piece by piece, starting with heavyKindA.
    const uint32_t kind = (i & 1) ? record.heavyKindB : record.heavyKindA;
    const ShortVector d = Particle_NextDirection();
    const auto speed = [&](int16_t c) { return Wrap16(static_cast<int16_t>(int64_t(c) * record.speed) >> 4); };
    ShortVector v{speed(d.x), speed(d.y), speed(d.z)};
    if (v.y < 0) v.y = Wrap16(-int32_t(v.y));
    // Dividing by the sum of the parts puts each piece about spread units from the centre,
    // measured along the axes: a direction of (300, 100, 0) with spread 20 becomes (15, 5, 0). At
    // least 1 guards against a zero direction.
    const int32_t sum = std::max(std::abs(d.x) + std::abs(d.y) + std::abs(d.z), 1);
    const ShortVector at{Wrap16(record.point.x + d.x * spread / sum), Wrap16(record.point.y + d.y * spread / sum),
                         Wrap16(record.point.z + d.z * spread / sum)};
    // The first kind that cannot be made ends the loop, so a heavyKindA above 5 gives no pieces at
    // all. The burst below is still made.
    if (kind > 5 || !Particle_SpawnHeavy(int32_t(kind), at, v, record.flags)) break;
  }
  if (record.burstKind <= 5) Particle_SpawnBurst(int32_t(record.burstKind), record.point, nullptr, record.flags);
}

int32_t Particle_MapKind(int32_t surfaceKind) {
  // Turns a surface kind into a bouncing kind. Surfaces 3 and 4 share chip 3, which shifts the
  // later ones down by one, and anything outside 0..8 falls back to 0.
  static constexpr int32_t kKinds[9] = {0, 1, 2, 3, 3, 4, 5, 6, 7};
  return surfaceKind >= 0 && surfaceKind < 9 ? kKinds[surfaceKind] : 0;
}
