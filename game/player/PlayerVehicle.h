// The player's vehicle (object type 2): one per player, made by the
// controller's spawn and followed by the camera. It takes five forms, each
// with its own driving model and parameter blocks (VehicleForms.cpp), the
// buggy and truck driving on four wheels (VehicleWheeled.cpp), and offers
// the camera its targets, the status view and its lights (VehicleView.cpp).
// The hovercraft floats and sprays (VehicleHover.cpp), the helijet hangs
// under its rotor (VehicleHelijet.cpp), the skimmer flies low with its wake
// trail (VehicleSkimmer.cpp); the tow cable, the hold and the carried item
// are VehicleTow.cpp's, damage, signals and the network record
// VehicleDamage.cpp's; the weapons, their selection and the target lock
// VehicleWeapons.cpp's.
// It keeps its own copy of the sixteen weapon definitions (the statistics
// block the upgrades rewrite), a weapon bank of two mounts with eight
// primary and eight extra weapons, the three objects it holds, and who hit
// it last and when (read when it dies in a network game to name the
// killer). Dead, it burns as a wreck for 10 s, then goes, and its player
// stands in a new one.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "game/objects/MobileObject.h"
#include "game/objects/ObjectSearch.h"
#include "game/objects/WeaponBank.h"
#include "game/ordnance/HeldObjectSet.h"
#include "game/player/PlayerVehicleModule.h"

struct ControlRecord;
struct SoundEffect;
class PlayerController;

inline constexpr uint32_t kPlayerVehicleType = 2;
inline constexpr int32_t kVehicleWeapons = 16;
inline constexpr int32_t kVehiclePrimaryWeapons = 8;
inline constexpr int32_t kVehicleMounts = 2;
// The vehicle's own network data before its held objects' handles.
inline constexpr int32_t kVehicleNetExtraBytes = 10;

// The forms (values of `form`); 0 only before the first update.
enum VehicleForm : int32_t {
  kFormNone = 0,
  kFormBuggy = 1,
  kFormTruck = 2,
  kFormHovercraft = 3,
  kFormHelijet = 4,
  kFormSkimmer = 5,
};
// Gears (values of `gear`).
inline constexpr int32_t kGearReverse = 0, kGearNeutral = 1, kGearDrive = 2;
// A fully formed vehicle's transformProgress.
inline constexpr int32_t kFullyFormed = 65535;
// How long the wreck burns after death (µs).
inline constexpr int32_t kWreckTime = 10000000;

// The vehicle's weapons as every vehicle starts with them.
extern const WeaponDefinition PlayerVehicleWeaponDefinitions[kVehicleWeapons];

class PlayerVehicle : public MobileObject {
 public:
  // Every field 0 but those named; the wanted form in a session from the
  // "Class" or "Arena" setting, else the buggy.
  PlayerVehicle();
  // Stops the skid sound; the held objects still held are killed.
  ~PlayerVehicle() override;

  PlayerVehicle* AsPlayerVehicle() override { return this; }
  HeldObjectSet* GetHeldObjects() override { return &heldObjects; }

  // Kind 3 is the dust point: the model point (operand 0) on the ground or
  // water under it within the reach (operand 1), dust or spray made there
  // while the wheels throw it up.
  IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) override;
  // The shape's channels: 1 form, 2 transformation, 3 wheel angle, 4 front
  // wheels, 6 and 7 turret, 8 gear light, 10 dash glow, 11 and 12 the
  // mounts' fire state.
  int16_t GetAttribute(uint32_t channel) override;
  // Stores the mass the forms restore; the aim height an eighth of the
  // scale.
  void OnCreated() override;
  // Nobody drives it: it rolls to a stop in neutral and water still hurts.
  void Update(uint32_t dt) override;
  // The lights it adds to the ground this frame.
  void DrawPass() override;
  // Hidden in the attract mode; the ball game's look; a session player's
  // name tag; lit by the ground's shade under it. The model sets the mounts
  // (the driver's own view only works them out); the shots of the frame
  // then leave from them, and the dust is spent (VehicleDraw.cpp).
  void Draw(RenderView& view) override;
  // The status screen while the status view is open, else the head-up
  // display (VehicleHud.cpp), then the player's overlay; nothing without a
  // player or outside the draw list.
  void DrawHud(void* display, RenderView* view, int32_t cockpitMode) override;
  // Its own charges and shells go off (signal 10), then the dynamic
  // object's clean-up.
  void OnDestroy() override;
  // The weapons (once), the hit points of a session's class.
  bool Validate() override;
  // A remote copy: its dust from the sent effect bits, motion, held objects,
  // the skimmer's trail, the hovercraft's spray.
  void UpdateGhost(uint32_t dt) override;
  // The driven update; control is the player's ControlRecord (or null). It
  // clears the requests and buttons it handles.
  void UpdateControlled(uint32_t dt, const void* control) override;
  // Stores the byte; the vehicle stays in the draw list.
  bool SetHidden(uint8_t hidden) override;
  // Its player counts the death and remembers the vehicle; the wreck starts.
  void Die(ObjectHandle attacker) override;
  // ---- Damage, signals and the network record (VehicleDamage.cpp).
  void TakeDamage(int16_t amount, const DamageRecord* record, ObjectHandle attacker) override;
  int32_t HandleSignal(DynamicObject* sender, uint32_t squaredDistance, int32_t code, intptr_t value) override;
  // The 10-byte record (form, headlights, gear, turret weapon and effect
  // bits; the steering word; transformation, turret extension and wheel
  // angle), then the held objects' handles; -1 without room.
  int16_t WriteNetExtra(uint8_t* buffer, int32_t room) override;
  void ReadNetExtra(const uint8_t* buffer, int32_t size) override;
  // Movement between two forms: the form's ground contact and motion, or
  // without one the height kept within the landscape's + 128..15128.
  virtual void MoveWhileTransforming(uint32_t dt);

  // The statistics block: byte p is weapon p / 44's byte p % 44.
  uint8_t* StatisticsBlock() { return reinterpret_cast<uint8_t*>(weaponDefs); }

  // ---- Forms and transformation (VehicleForms.cpp).
  // The record's form request: the wanted form by the items the player
  // holds and the level's rules; the request is cleared and the status view
  // closed.
  void TakeFormRequest(ControlRecord& record, PlayerController* player);
  // One frame of shrinking, swapping and growing towards the wanted form.
  void Transform(uint32_t dt, ControlRecord& record);
  // Entering a form: its blocks, springs and sounds. The argument of the
  // first two is not used; the last two enter (true) or leave (false).
  void SetupWheeled(int32_t unused = 0);
  void SetupHovercraft(int32_t unused = 0);
  void SetupHelijet(bool entering);
  void SetupSkimmer(bool entering);
  // The engine sound follows the load values.
  void UpdateEngineSound();

  // ---- Wheeled driving and ground contact (VehicleWheeled.cpp).
  void DriveWheeled(uint32_t dt, ControlRecord& record);
  // -65535..65535 from the throttle axis and the stick.
  int32_t AnalogThrottle(const ControlRecord& record);
  // forwardSpeed -1: the hovercraft's call.
  void UpdateSteering(int32_t rate, ControlRecord& record, int32_t forwardSpeed);
  void AnalogSteering(int32_t rate, const ControlRecord& record);
  void EaseWheelSteer(uint32_t dt);
  // The mean ground height under the wheels; mode 1 wheels and hull, 2 the
  // skimmer.
  int32_t SampleGround(FloatVector& normal, int32_t mode);
  // The suspension: the clearance in 1/4096 of the scale.
  int32_t GroundContact(::GroundContact& result, const GroundTable& block, int32_t rate, FloatVector& normal);
  // The lateral velocity removed this frame.
  int32_t ApplySlip(int32_t grip, int32_t rate, const SlipTable& block, bool brake);
  // The dust's emission offset and velocity for this frame, thrown forward
  // (along 1), backward (-1) or straight up (0).
  void SetDustEmission(uint32_t dt, int32_t along);

  // ---- The hovercraft (VehicleHover.cpp).
  void DriveHovercraft(uint32_t dt, ControlRecord& record);
  // The hovercraft's and the helijet's engine load grows by 100 a frame
  // while driven and falls to a quarter otherwise; the road noise's rate
  // (n a second) and magnitude follow it from idle to full load at 2500.
  void FollowEngineLoad(bool driven, int32_t idleRate, int32_t fullRate, int32_t idleMagnitude, int32_t fullMagnitude);

  // ---- The helijet (VehicleHelijet.cpp).
  void DriveHelijet(uint32_t dt, ControlRecord& record);
  // Lift on the ground cushion and under the ceiling, drag and the road
  // noise.
  void HelijetThrust(uint32_t dt, ControlRecord& record);

  // ---- The skimmer (VehicleSkimmer.cpp).
  void DriveSkimmer(uint32_t dt, ControlRecord& record);
  // Thrust along the surface, glide and drag; wheelsDown is the contact's
  // 0..65535, thrustMode 0 forward, 1 no thrust input, 2 backward.
  void SkimmerThrust(uint32_t dt, int32_t thrust, int32_t wheelsDown, int32_t thrustMode);
  // A remote copy's wake trail: kept in the skimmer form, let go in the
  // others.
  void UpdateGhostTrail(uint32_t dt);

  // ---- Tow cable, collecting and carrying (VehicleTow.cpp).
  // The cable; player may be none.
  void UpdateTow(uint32_t dt, ControlRecord& record, PlayerController* player);
  // The collect and release buttons: into the hold and out of it, or the
  // capture item let go; player may be none (the buttons are cleared).
  void UpdateCollect(ControlRecord& record, PlayerController* player);
  // The capture item reaching the vehicle: true when it is now carried.
  bool TryCarryItem(DynamicObject* item);
  // The carry cooldown runs down; a carried item gone or carried by another
  // is let go.
  void CheckCarriedItem(uint32_t dt);
  // Takes the object into the held set (false when the set refuses it): a
  // worker of a side joins the vehicle's side at full strength; three
  // rising sounds and force-feedback effect 12 say so.
  bool CollectObject(DynamicObject* object);

  // ---- Camera target, status view and lights (VehicleView.cpp).
  void UpdateStatusView(uint32_t dt, ControlRecord& record);
  // Where the chase view stands and looks, across the ground (the camera
  // keeps the points' x and z and gives them their heights).
  void ComputeCameraTarget(ShortVector& eyeGoal, ShortVector& lookGoal);
  // The aim view and the status view's placement.
  void GetViewPlacement(ShortVector& point, Matrix& out) const;
  void SetHeadlights(bool on);

  // ---- Weapons, selection and the target lock (VehicleWeapons.cpp).
  // The driven update's weapon step: the bank's timers, the lock, the
  // turret, the ball throw of the ball game, the guns, the ordnance's
  // charge and drop-behind, then the record's weapon steps; player may be
  // none.
  void UpdateWeapons(uint32_t dt, ControlRecord& record, PlayerController* player);
  // The two select buttons turn the lateral axis into weapon steps (the
  // axis is cleared while either is held).
  void ApplySelectModifiers(ControlRecord& record);
  // The record's weapon steps and picks, each only to a weapon whose item
  // the player holds; cleared.
  void ApplySelects(ControlRecord& record, PlayerController* player);
  // Keeps the target lock: the best candidate ahead, then what the aiming
  // ray hits.
  void UpdateTargeting();
  // The aim offset (forward x 4096 without a lock, else to the lock) and
  // the bank's aim-distance factor; nothing is written while the aim view
  // is on (it drops the lock). Null out: the offset is worked out only.
  void GetAimVector(ShortVector* out);
  // Start or keep up the weapon-change displays, scrolled by the steps.
  void StepPrimarySelect(int32_t steps);
  void StepOrdnanceSelect(int32_t steps);
  // The ball game's throws, in place of every shot, while this vehicle
  // holds the ball.
  void UpdateBallThrow(ControlRecord& record);
  // The guns, then the ordnance's charge, throw and drop-behind.
  void UpdateFiring(ControlRecord& record);
  // The fired weapon's force-feedback effect; the heat weapons' once a
  // press, then their overheating effect.
  void FiringEffect(const WeaponBank& bank, int32_t weapon);
  void SelectDisplay(int32_t steps, int32_t& offset, int32_t& timer, uint8_t& active, int32_t& otherTimer);

  // ---- The vehicle's items and life (PlayerVehicleItems.cpp).
  // The statistics block to the local player's upgrades.
  void ApplyUpgrades();
  // A session's item boost: 2 s of full throttle.
  void StartItemTimers();
  // ---- End of the items and life.

  // ---- Drawing (VehicleDraw.cpp).
  // The frame's pending shots from the mounts of the model run undrawn.
  void FireShots(RenderView& view);
  // The owner's initials queued above the vehicle, when it lies in front.
  void QueueNameTag(RenderView& view);

  // The water surface at the vehicle: the map's water level, with its
  // waves where the ground lies below the water, never below the ground.
  int32_t WaterSurface() const;

  // ---- The driven update's steps (PlayerVehicle.cpp).
  // The wreck burns, smokes, bursts and spins; when its time is up it goes
  // and its player stands in a new vehicle.
  void UpdateWreck(uint32_t dt);
  // The local player whose vehicle this was, or who has none, spawns again
  // unless its vehicle lives.
  void Respawn();
  void UpdateMovingTimer(uint32_t dt);
  // The weapon-change displays run down; their offsets halve.
  void UpdateSelectDisplays(uint32_t dt);
  // The deep-water hint and the liquid's damage below its surface.
  void UpdateDeepWater(uint32_t dt, PlayerController& player);
  // Below the water level: water's damage (and cooling), or a burning
  // liquid's, over the frame.
  void TakeLiquidDamage(uint32_t dt);
  // Splashes crossing the surface, bubbles deep under it.
  void UpdateWaterSurface(uint32_t dt);

  uint32_t baseMass = 0;
  const SlipTable* slipParams = nullptr;
  const SpeedTable* engineParams = nullptr;
  const TurnTable* steerParams = nullptr;
  const GroundTable* contactParams = nullptr;
  // The engine block of the hovercraft's ball-game boost, its top speed
  // falling as the boost runs out; each vehicle has its own.
  SpeedTable boostBlock{0, 0, 0, 0};
  FloatVector groundNormal{0, 0, 0};
  HeldObjectSet heldObjects{3};
  // The object on the tow cable, none when free.
  ObjectHandle towedObject = NoObjectHandle;
  int32_t towLength = 0;
  uint8_t towFitted = 1;
  // The status view is open: the camera uses the vehicle's view placement.
  uint8_t statusViewOpen = 0;
  int16_t statusYawRate = 0, statusPitchRate = 0, statusYaw = 0, statusPitch = 0;
  ShortVector statusViewPoint{0, 0, 0};
  FloatVector statusForward{0, 0, 0}, statusUp{0, 0, 0};
  int32_t form = kFormNone;
  int32_t transformProgress = 0;
  int32_t wantedForm = kFormBuggy;
  int32_t previousForm = kFormNone;
  int32_t wheelAngle = 0;
  int32_t aimBlockTimer = 0;
  int32_t collectCooldown = 0;
  uint8_t headlightsOn = 0;
  uint8_t atWaterSurface = 0;
  uint8_t deepWaterHintShown = 0;
  uint8_t signal23Seen = 0;
  uint8_t hopUp = 0;
  uint16_t turretWeapon = 0;
  int32_t turretExtension = 0;
  int32_t chargeTime = 0;
  int32_t steerTarget = 0;
  int32_t steer = 0;  // -81920..81920
  int32_t dashTimer = 0;
  int32_t dustStrength = 0;
  ShortVector dustOffset{0, 0, 0}, dustVelocity{0, 0, 0};
  int32_t gear = kGearReverse;
  int32_t gearTimer = 0;
  int32_t steerHold = 0;
  int32_t wheelSteer = 0;
  int32_t stickHold = 0;
  int32_t flight[6] = {0, 0, 0, 0, 0, 0};
  // The skimmer's trail (a Trail object), none when it has none: a trail
  // that has gone resolves to none.
  ObjectHandle wakeTrail = NoObjectHandle;
  int32_t wreckTimer = 0;
  WeaponDefinition weaponDefs[kVehicleWeapons];
  int32_t primarySelectTimer = 0, ordnanceSelectTimer = 0;
  uint8_t primarySelectActive = 0, ordnanceSelectActive = 0;
  int32_t primarySelectRepeat = 0, ordnanceSelectRepeat = 0;
  int32_t primarySelectOffset = 0, ordnanceSelectOffset = 0;
  SoundEffect* skidSound = nullptr;
  int32_t skidVolume = 0;
  int32_t engineVolume = 0, enginePitch = 0x10000;
  int32_t engineLoadVolume = 0, engineLoadPitch = 0;
  ShortVector previousVelocity{0, 0, 0};
  int32_t speed = 0;
  int32_t jolt = 0;
  int32_t grip = 0;
  int32_t liquidDamageTimer = 0;
  int32_t alarmCounter = 0;
  int32_t lightPhase = 0;
  uint16_t ghostEffects = 0;
  int32_t skimmerValue = 65535;
  ObjectHandle carriedItem = NoObjectHandle;
  int32_t carryCooldown = 0;
  int32_t movingTimer = 0;
  ObjectHandle lastAttacker = NoObjectHandle;
  uint32_t lastAttackTick = 0;  // GameClock ticks
  int32_t boostTimer = 0;       // µs, idle at 0
  int32_t regenAccumulator = 0;
  int16_t hudLagMarkers[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  int32_t hudLockSize = 0;
  // The name tag's text: its queued draw command reads it at the flush.
  char nameTag[8] = {};
  // The firing effect of a heat weapon (0 or 2) was started for this press.
  uint8_t heatEffectStarted = 0;
};

// The vehicle's candidate scan's scorer: 0 rejects; the nearer a candidate
// lies to the aiming line, the higher it scores, the current lock in a
// wider cone and better. Without the vehicle or its bank every score is 0.
class VehicleTargetScorer final : public ObjectScorer {
 public:
  VehicleTargetScorer(PlayerVehicle* vehicle, ObjectHandle lock);
  uint32_t Score(DynamicObject* candidate, uint32_t squaredDistance) override;

 private:
  PlayerVehicle* vehicle;
  WeaponBank* bank;
  ObjectHandle lock = NoObjectHandle;  // none when gone or below life state 2
  FloatVector forward{0, 0, 1};
};

// Puts the vehicle's class in the factory's type table (type 2).
void PlayerVehicle_RegisterType();

// The player whose own vehicle this is, whatever that player drives or
// pilots now; null for none.
PlayerController* PlayerVehicle_Owner(const PlayerVehicle& vehicle);
