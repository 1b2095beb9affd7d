/*
 * Moves the view each frame and handles the wait between losing a vehicle and driving again.
 * PlaceView refreshes the followed target, settles the camera state, sets goals for two damped
 * followers (eye and look point), steps them, and builds the view matrix from the result;
 * PublishView then copies position and matrix out for drawing. UpdateControlled runs the respawn
 * wait while a player controls the camera. The camera owns its two targets, and positions are
 * 16-bit and wrap, so differences between them are wrapped as well.
 */
#include "game/world/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/base/DisplayHook.h"
#include "game/base/InputBindings.h"
#include "game/base/Settings.h"
#include "game/landscape/LandscapeCollide.h"
#include "game/navigation/ObjectAiTarget.h"
#include "game/objects/AiTarget.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/ObjectSearch.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerVehicle.h"
#include "game/world/World.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"
#include "kit/core/ViewState.h"
#include "kit/model/ModelRender.h"

namespace {

// The stiffness is stored squared so that CameraFollow::Step can take a single root:
// sqrt(stiffness² × distance) is stiffness × sqrt(distance).
constexpr CameraPreset Preset(uint32_t acceleration, uint32_t snap, uint32_t stiffness, uint32_t deadZone) {
  return {acceleration, snap, stiffness * stiffness, deadZone};
}

// Returns a reference, so loops over k can write the component too.
int16_t& Axis(ShortVector& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

uint64_t LengthSquared(int64_t x, int64_t y, int64_t z) { return uint64_t(x * x) + uint64_t(y * y) + uint64_t(z * z); }

ShortVector Add(const ShortVector& a, const ShortVector& b) {
  return {Wrap16(int32_t(a.x) + b.x), Wrap16(int32_t(a.y) + b.y), Wrap16(int32_t(a.z) + b.z)};
}

// truncate(s × v) per axis.
ShortVector Scaled(float s, const FloatVector& v) {
  return {Wrap16(static_cast<int64_t>(s * v.x)), Wrap16(static_cast<int64_t>(s * v.y)),
          Wrap16(static_cast<int64_t>(s * v.z))};
}

bool FirstPersonSetting() { return Settings_Word(kSettingFirstPerson) != 0; }

// The nearest object scores highest.
class NearestScorer final : public ObjectScorer {
 public:
  // The complement turns the smallest distance into the largest score: 0 gives 0xFFFFFFFF.
  uint32_t Score(DynamicObject*, uint32_t squaredDistance) override { return ~squaredDistance; }
};

// Integer root of a sum of squares, a sum with bit 31 set taken as twice
// the root of its quarter.
uint32_t SpeedOf(const ShortVector& v) {
  // Three squares of 16-bit values add up to at most 3 × 2^30, which fits 32 unsigned bits but not
  // a signed argument; hence the quartering.
  const uint32_t s = uint32_t(LengthSquared(v.x, v.y, v.z));
  if (s & 0x80000000u) return 2 * uint32_t(FixMath_Sqrt(static_cast<int32_t>(s >> 2)));
  return uint32_t(FixMath_Sqrt(static_cast<int32_t>(s)));
}

}  // namespace

constinit const CameraPreset CameraPresets[8] = {
    Preset(5000, 3000, 40, 32), Preset(12000, 3000, 80, 32),   // standard eye
    Preset(6000, 3000, 80, 32), Preset(12000, 3000, 120, 32),  // standard look
    Preset(3500, 4000, 20, 48), Preset(12000, 3000, 80, 48),   // alternative eye
    Preset(4000, 3500, 40, 48), Preset(8000, 3500, 600, 48),   // alternative look
};

// Where the last PlaceView left the camera, jolts included; Camera_DistanceSquaredFromView
// measures from here.
constinit ShortVector LastCameraPosition{0, 0, 0};
constinit CameraShakeState CameraShake{};

// Moves the follower one step towards its goal and returns true if it jumped there instead. The
// wanted velocity is the goal's own plus an approach speed that grows with the root of the
// distance, and the change towards it is capped by the preset's acceleration.
bool CameraFollow::Step(int32_t dtUs, bool snap) {
  auto jump = [&] {
    position = goalPosition;
    velocity = goalVelocity;
    return true;
  };
  if (snap) return jump();
  // Time in units of 32 µs. With the division by 32768 below, a velocity is a distance per about
  // 1.05 s: 16000 µs gives t = 500, and a velocity of 1000 moves 15 units.
  const uint32_t t = static_cast<uint32_t>(dtUs) >> 5;
  const CameraPreset& p = *presets[presetIndex ? 1 : 0];

  int32_t d[3];
  for (int k = 0; k < 3; ++k) {
    const int32_t v = Wrap16(int32_t(Axis(position, k)) - Axis(goalPosition, k));
    const uint32_t a = uint32_t(std::abs(v));
    // Offsets inside the dead zone count as none, and one axis beyond the snap distance makes the
    // whole follower jump. In between, the dead zone is subtracted so the pull starts from zero at
    // its edge: with a zone of 32, 40 becomes 8 and -40 becomes -8.
    if (a < p.deadZone) {
      d[k] = 0;
    } else if (a > p.snapDistance) {
      return jump();
    } else {
      d[k] = v > 0 ? v - int32_t(p.deadZone) : v + int32_t(p.deadZone);
    }
  }

  // The products pass 32 bits for the stiff presets: roots of 64-bit values.
  int64_t force[3] = {0, 0, 0};
  int64_t dist = 0;
  if (d[0] || d[1] || d[2]) {
    dist = int16_t(FixMath_Sqrt64(LengthSquared(d[0], d[1], d[2])));
    // The approach speed: stiffness 40 at distance 400 gives 40 × 20 = 800.
    const int64_t k = FixMath_Sqrt64(uint64_t(p.stiffnessSquared) * uint64_t(std::max<int64_t>(dist, 0)));
    // The pull applies only while this step cannot overshoot. At speed 800 and t = 500 the step is
    // 12 units, well under 400, so the direction (16384 is 1.0) is scaled by the speed and
    // negated.
    if (dist > 0 && int16_t((k * int64_t(t)) >> 15) <= dist) {
      for (int a = 0; a < 3; ++a) force[a] = -((int64_t(int16_t((int64_t(d[a]) << 14) / dist)) * k) >> 14);
    } else {
      // The goal is reached within the dead zone this step.
      for (int a = 0; a < 3; ++a) Axis(position, a) = Wrap16(int32_t(Axis(position, a)) - d[a]);
    }
  }
  // A follower far behind also rises a little: at distance 2024 this adds 10.
  if (dist > 1024) force[1] += (dist - 1024) / 100;

  int64_t e[3];
  for (int a = 0; a < 3; ++a) e[a] = int64_t(Axis(goalVelocity, a)) - Axis(velocity, a) + force[a];
  if (e[0] || e[1] || e[2]) {
    const int64_t len = FixMath_Sqrt64(LengthSquared(e[0], e[1], e[2]));
    // The largest velocity change for this step: acceleration 5000 at t = 500 allows 76. A larger
    // change is scaled down as a vector, so its direction is kept.
    const int64_t limit = int16_t((int64_t(p.maximumAcceleration) * t) >> 15);
    for (int a = 0; a < 3; ++a) {
      const int64_t change = limit < len ? (int64_t(int16_t((e[a] << 14) / len)) * limit) >> 14 : e[a];
      Axis(velocity, a) = Wrap16(Axis(velocity, a) + change);
    }
  }
  // Uses the velocity just updated, not the one the step began with.
  for (int a = 0; a < 3; ++a) Axis(position, a) = Wrap16(Axis(position, a) + int64_t(Axis(velocity, a)) * t / 32768);
  return false;
}

// Leaves both heights alone; the caller sets the y goals itself.
void Camera_SetTargetSpan(CameraFollow& follow, const ShortVector& point, const ShortVector& velocity) {
  follow.goalPosition.x = point.x;
  follow.goalPosition.z = point.z;
  follow.goalVelocity.x = velocity.x;
  follow.goalVelocity.z = velocity.z;
}

// Halves angles up to 16384 and then climbs at one and a half times the rate, so that both parts
// meet and a full 32768 maps to itself: 16384 gives 8192, 24576 gives 20480.
int32_t Camera_HalveTilt(int32_t a) {
  if (a > 16384) return (3 * a - 49152) / 2 + 8192;
  if (a < -16384) return (3 * a + 49152) / 2 - 8192;
  return a / 2;
}

uint32_t Camera_DistanceSquaredFromView(const ShortVector& p) {
  // Wrapped differences keep the sum of squares within 32 unsigned bits.
  const int32_t dx = Wrap16(int32_t(p.x) - LastCameraPosition.x);
  const int32_t dy = Wrap16(int32_t(p.y) - LastCameraPosition.y);
  const int32_t dz = Wrap16(int32_t(p.z) - LastCameraPosition.z);
  return uint32_t(LengthSquared(dx, dy, dz));
}

void Camera_LiftForLineOfSight(ShortVector& eye, const ShortVector& target, int32_t clearance) {
  // In 64 bits: the lifted d.y can leave 16 bits on steep ground.
  int64_t d[3] = {int64_t(target.x) - eye.x, int64_t(target.y) - eye.y, int64_t(target.z) - eye.z};
  const int64_t len = int16_t(FixMath_Sqrt64(LengthSquared(d[0], d[1], d[2])));
  // The samples start at 128 and stop short of the eye, so a shorter line has none.
  if (len < 129) return;
  // d points from the eye to the target, so a smaller d[1] means a higher eye.
  const int64_t dy0 = d[1];
  const uint8_t* map = Landscape_CurrentMap();
  // Walks from the target towards the eye. Each raise only steepens the line, so the samples
  // already passed stay clear.
  for (int64_t s = 128; s < len; s += 128) {
    const int16_t x = Wrap16(target.x - d[0] * s / len), z = Wrap16(target.z - d[2] * s / len);
    const int64_t h = Landscape_GetHeight(map, x, z);
    const int64_t line = target.y - d[1] * s / len;
    // Solves for the slope that just clears this sample. With the target at height 100, len 1024,
    // s 256 and a needed height of 200, d[1] becomes -400: the line ends at 500 and passes the
    // sample at exactly 200.
    if (h + clearance > line) d[1] = (target.y - (h + clearance)) * len / s;
  }
  if (d[1] == dy0) return;
  const int64_t len2 = FixMath_Sqrt64(uint64_t(d[0] * d[0]) + uint64_t(d[1] * d[1]) + uint64_t(d[2] * d[2]));
  // A zero length (the eye straight under the target) leaves the eye.
  if (len2 == 0) return;
  // Scales the raised line back to its old length, so the eye swings up around the target instead
  // of moving away from it.
  eye = {Wrap16(target.x - d[0] * len / len2), Wrap16(target.y - d[1] * len / len2),
         Wrap16(target.z - d[2] * len / len2)};
}

Camera::Camera() {
  eye.UsePresets(kStandardEyePresets);
  look.UsePresets(kStandardLookPresets);
  SetViewMode(uint8_t(Settings_Word(kSettingFirstPerson)));
  ApplySpeedSetting();
}

Camera::~Camera() {
  AiTarget_Delete(followTarget);
  AiTarget_Delete(lookAtTarget);
}

void Camera::ApplySpeedSetting() {
  const bool alternative = Settings_Word(kSettingCameraSpeed) == 1;
  eye.UsePresets(alternative ? kAlternativeEyePresets : kStandardEyePresets);
  look.UsePresets(alternative ? kAlternativeLookPresets : kStandardLookPresets);
}

// Key 3 is accepted without reading its value; higher keys are refused.
bool Camera::SetProperty(uint32_t key, ByteReader& value) {
  if (key <= 2) return GraphicObject::SetProperty(key, value);
  return key == 3;
}

void Camera::LoadTemplate(const PlaceParams& params, ByteReader& data) { GameObject::LoadTemplate(params, data); }

void Camera::OnNetStart() {
  DynamicObject::OnNetStart();
  // The camera is local to each machine: never sent.
  dirtyMask |= 0x8000;
}

bool Camera::AcceptPilot(const void*) {
  // Each takeover restarts the wait in UpdateControlled.
  respawnTimer = 0;
  return true;
}

// Takes ownership of the target, which must not be the one already held, since that one is
// deleted.
void Camera::SetFollowTarget(AiTarget* target) {
  if (followTarget) {
    // Must come before the delete: SetViewMode works on the current target's object, and a vehicle
    // hidden for first person would otherwise stay hidden.
    SetViewMode(0);
    AiTarget_Delete(followTarget);
    followTarget = nullptr;
    state = kCameraBehind;
  }
  followTarget = target;
  SetViewMode(uint8_t(Settings_Word(kSettingFirstPerson)));
}

// Takes ownership of the new target and deletes the old one.
void Camera::SetLookAtTarget(AiTarget* target) {
  AiTarget_Delete(lookAtTarget);
  lookAtTarget = target;
}

void Camera::SetPresetIndex(uint32_t index) { eye.presetIndex = look.presetIndex = index ? 1 : 0; }

// Nonzero asks for first person, which hides the followed object. The object may refuse, in which
// case the opposite mode is applied to it and to the camera. The state is overwritten either way,
// so a caller wanting another state sets it afterwards.
void Camera::SetViewMode(uint8_t hidden) {
  if (DynamicObject* o = followTarget ? followTarget->GetObject() : nullptr) {
    if (!o->SetHidden(hidden)) {
      hidden = hidden ? 0 : 2;
      o->SetHidden(hidden);
    }
  }
  SetHidden(hidden);
  state = hidden ? kCameraFirstPerson : kCameraBehind;
}

void Camera::StartAutoTarget() {
  autoTargetFlag = 1;
  // Shows the old object again before ScanTargets replaces the target, which it does without
  // touching visibility.
  SetViewMode(0);
  // Needed even after SetViewMode(0), which ends in first person if the object refuses to be
  // shown.
  state = kCameraBehind;
  ScanTargets();
  autoTargetTimer = 0;
}

// Picks the highest-scoring drawn object as the new target, or leaves none when nothing qualifies.
void Camera::ScanTargets() {
  ObjectManager* m = ObjectManager_Current();
  DynamicObject* best = nullptr;
  uint32_t bestScore = 0;
  if (m) {
    for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
      if (!n->owner) continue;
      auto* o = static_cast<DynamicObject*>(static_cast<GameObject*>(n->owner));
      if (!(o->flags & kFlagInDrawList)) continue;
      uint32_t score;
      if (o->AsCamera()) {
        score = 1;
      } else if (o->AsCaptureItem()) {
        score = 2;
      } else {
        // The random low 16 bits choose among equals. Each bonus outweighs the smaller ones
        // together, so lifeState 3 comes first, then player vehicles, then the side, then
        // movement: a still object with lifeState 3 (0x200000) beats a moving player vehicle of
        // side 5 without it (0x1A0000 plus the random part).
        score = uint32_t(FixMath_Random()) & 0xFFFF;
        if (o->side == 18) score += 0x40000;
        if (o->side >= 2 && o->side <= 17) score += 0x80000;
        if (o->lifeState == 3) score += 0x200000;
        if (o->AsPlayerVehicle()) score += 0x100000;
        if (SpeedOf(o->velocity) > 100) score += 0x20000;
      }
      if (score > bestScore) {
        best = o;
        bestScore = score;
      }
    }
  }
  AiTarget_Delete(followTarget);
  followTarget = best ? new ObjectAiTarget(best->handle) : nullptr;
}

// Needs a follow target. Puts the view back on the player's vehicle if the followed object is what
// the player controls and is neither this camera nor that vehicle, and the vehicle has lifeState 3
// or more. Returns false with nothing changed otherwise.
bool Camera::ReturnPilotToVehicle() {
  const ObjectHandle followed = followTarget->handle;
  PlayerController* player = followed != NoObjectHandle ? Player_FindByObject(followed) : nullptr;
  if (!player || player->controlled != followed || followed == handle || followed == player->vehicle) return false;
  DynamicObject* own = GameObject_FromHandle(player->vehicle);
  if (!own || own->lifeState < 3) return false;
  player->TakeControlOf(NoObjectHandle);
  // The press that set it off does not fire the vehicle's weapon as well.
  player->SetInputHoldOff(kPlayerControlLockout);
  SetFollowTarget(new ObjectAiTarget(own->handle));
  snapFlag = 1;
  return true;
}

// Lifts the goal only in the detached and chase states; the other states place the eye exactly and
// must keep it there.
void Camera::KeepLineOfSight(const ShortVector& target) {
  if (state == kCameraDetached || state == kCameraBehind) Camera_LiftForLineOfSight(eye.goalPosition, target, 128);
}

// Order matters here: the target is settled first, then the state, the goals, the followers'
// steps, the ground limit, the matrix and last the shake, each using what the one before left.
void Camera::PlaceView(int32_t dt) {
  int32_t life = 0;
  DynamicObject* object = nullptr;
  if (followTarget) {
    life = followTarget->Refresh();
    object = followTarget->GetObject();
  }
  if (autoTargetFlag) {
    // Automatic viewing ends once the target is a player vehicle in life state 3 with the flags
    // tested here. Until then a new target is picked every 5 seconds, or at once when the object
    // is gone.
    if (object && (object->flags & 1) && !(object->flags & 0x80000000u) && object->AsPlayerVehicle() && life == 3) {
      autoTargetFlag = 0;
    } else {
      autoTargetTimer += dt;
      if (!object || autoTargetTimer > 5000000) {
        autoTargetTimer = 0;
        ScanTargets();
        state = kCameraBehind;
      }
      // The scan may have chosen another object.
      life = 0;
      object = nullptr;
      if (followTarget) {
        life = followTarget->Refresh();
        object = followTarget->GetObject();
      }
    }
  }
  const uint8_t* map = Landscape_CurrentMap();

  // What a player drove in its vehicle's place (a piloted rocket) has
  // ended while the vehicle lives: the player is back in the vehicle and
  // the view behind it at once, not a spectator's where the rocket ended.
  if (followTarget && (life < 3 || !object) && ReturnPilotToVehicle()) {
    life = followTarget->Refresh();
    object = followTarget->GetObject();
  }

  if (followTarget) {
    PlayerVehicle* vehicle = object ? object->AsPlayerVehicle() : nullptr;
    if (life >= 3 && object) {
      if (vehicle) {
        // The vehicle's status view switches the aim view on, with a cut, and off again into the
        // mode the settings ask for.
        if (vehicle->statusViewOpen && state != kCameraAimView) {
          state = kCameraAimView;
          snapFlag = 1;
        } else if (!vehicle->statusViewOpen && state == kCameraAimView) {
          SetViewMode(uint8_t(Settings_Word(kSettingFirstPerson)));
        }
      }
    } else if (state != kCameraDetached) {
      // Runs once per lost target, since the state becomes detached below. The camera drifts
      // backwards along its view axis and slightly upwards.
      velocity = Scaled(-200.0f, matrix.row[2]);
      velocity.y = Wrap16(velocity.y + 50);
      if (state == kCameraFirstPerson) {
        // In first person the camera sits at the lost object, so it is first raised to 128 above
        // the ground and then pushed back by a quarter of the drift velocity.
        const int32_t floor = int32_t(Landscape_GetHeight(map, position.x, position.z)) + 128;
        if (position.y < floor) position.y = Wrap16(floor);
        snapFlag = 1;
        position = Add(position, {int16_t(velocity.x / 4), int16_t(velocity.y / 4), int16_t(velocity.z / 4)});
      }
      PlayerController* player = Player_FindByObject(followTarget->handle);
      if (!player) player = Player_GetLocal();
      if (player) {
        DynamicObject* controlled = player->GetCurrentObject();
        // A player left without a living object gets the camera to control; UpdateControlled finds
        // that player again through the camera's handle.
        if (!controlled || controlled->lifeState < 3) {
          SetViewMode(0);
          player->TakeControlOf(handle);
        }
      }
      // Set last because SetViewMode above overwrites the state.
      state = kCameraDetached;
    }
    if (World* w = CurrentWorld) w->cameraViewFlag = state == kCameraAimView;

    const ShortVector target = followTarget->position;
    const ShortVector targetVelocity = followTarget->GetVelocity();
    switch (state) {
      case kCameraDetached:
        look.goalPosition = target;
        look.goalVelocity = targetVelocity;
        // The eye's goal is its own place, so it just drifts while the look point stays on the
        // target.
        eye.goalPosition = position;
        eye.goalVelocity = velocity;
        break;
      case kCameraOffset: {
        look.goalPosition = target;
        look.goalVelocity = targetVelocity;
        ShortVector o;
        // The transpose turns the offset from the target's axes to the world's, so the eye swings
        // round with the target.
        followTarget->GetTransform()->TransposeMulShortVector(o, offset);
        eye.goalPosition = Add(target, o);
        eye.goalVelocity = targetVelocity;
        break;
      }
      case kCameraBehind:
      case kCameraAimView:
        if (vehicle) {
          if (state == kCameraAimView) {
            // Fills the matrix directly, which is why the matrix step after the followers leaves
            // the aim view out.
            vehicle->GetViewPlacement(eye.goalPosition, matrix);
            eye.goalVelocity = vehicle->velocity;
            look.goalPosition = Add(vehicle->position, Scaled(500.0f, matrix.row[2]));
            look.goalVelocity = targetVelocity;
          } else {
            // The vehicle says where across the ground the eye and the look
            // point go; their heights are the chase view's as for any
            // object: the eye its aim height and 150 over the vehicle, the
            // look point at the vehicle's height, both rising and falling
            // with it. The lift and the floor below then keep the eye clear
            // of the ground.
            ShortVector eyeGoal, lookGoal;
            vehicle->ComputeCameraTarget(eyeGoal, lookGoal);
            Camera_SetTargetSpan(eye, eyeGoal, vehicle->velocity);
            Camera_SetTargetSpan(look, lookGoal, vehicle->velocity);
            eye.goalPosition.y = Wrap16(int32_t(vehicle->position.y) + vehicle->aimHeight + 150);
            look.goalPosition.y = vehicle->position.y;
            eye.goalVelocity.y = look.goalVelocity.y = vehicle->velocity.y;
          }
          break;
        }
        state = kCameraBehind;
        // Without an object the goals of the previous frame stay in force.
        if (!object) break;
        // Tracking puts the eye on the object itself, looking at the second target or, without
        // one, far ahead along the object's forward axis.
        if (trackFlag) {
          eye.goalPosition = object->position;
          eye.goalVelocity = object->velocity;
          if (lookAtTarget) {
            lookAtTarget->Refresh();
            look.goalPosition = lookAtTarget->position;
            look.goalVelocity = lookAtTarget->GetVelocity();
          } else {
            look.goalPosition = Add(object->position, Scaled(8192.0f, object->GetTransform()->row[2]));
            look.goalVelocity = object->velocity;
          }
        } else {
          const Matrix& m = *object->GetTransform();
          // The levelled forward direction keeps the eye from rising and sinking as the object
          // pitches.
          const FloatVector h = Transform_HorizontalForward(m);
          const FloatVector& f = m.row[2];
          const int32_t speed =
              static_cast<int32_t>(object->velocity.x * f.x + object->velocity.y * f.y + object->velocity.z * f.z);
          // The eye falls back as the object speeds up: 400 behind at rest, 600 at speed 1000, and
          // at most 1000 from speed 3000 on. In reverse it closes in, to 300 at speed -500.
          const int32_t back = std::max(-400 - speed / 5, -1000);
          eye.goalPosition = Add(object->position, Scaled(float(back), h));
          eye.goalPosition.y = Wrap16(int32_t(eye.goalPosition.y) + object->aimHeight + 150);
          look.goalPosition = Add(object->position, Scaled(400.0f, h));
          eye.goalVelocity = look.goalVelocity = object->velocity;
        }
        break;
      default: {
        state = kCameraFirstPerson;
        // Set on every first-person frame, so the view is fixed to the object and never trails it.
        snapFlag = 1;
        const Matrix& m = *followTarget->GetTransform();
        const FloatVector h = Transform_HorizontalForward(m);
        eye.goalPosition = target;
        if (vehicle) {
          ShortVector up = Scaled(50.0f, m.row[1]);
          // An overturned vehicle's up axis points down; the eye is then not pushed below the
          // target.
          if (up.y < 0) up.y = 0;
          eye.goalPosition = Add(target, up);
        }
        eye.goalVelocity = look.goalVelocity = targetVelocity;
        look.goalPosition = Add(target, Scaled(400.0f, h));
        break;
      }
    }
    // After the goals and before the steps, so the followers chase the lifted goal.
    KeepLineOfSight(target);

    // Both controllers jump together or neither does.
    if (snapFlag) {
      eye.Step(dt, true);
      look.Step(dt, true);
    } else if (eye.Step(dt, false)) {
      look.Step(dt, true);
    } else if (look.Step(dt, false)) {
      // The eye has already taken a normal step; the jump overrides it.
      eye.Step(dt, true);
    }

    if (map) {
      // The clearance is 32 when eye and look point are level and grows with their height
      // difference up to 80, which the chase view's 150 reaches.
      const int32_t margin = std::min(std::abs(int32_t(eye.goalPosition.y) - look.goalPosition.y) + 32, 80);
      const int16_t ground = Landscape_GetHeight(map, eye.goalPosition.x, eye.goalPosition.z);
      const int16_t water =
          Water_GetSurfaceHeight(map, eye.goalPosition.x, eye.goalPosition.z, 0, Level_WavesFlag() & 0x40, ground);
      const int32_t floor = std::max(ground, water) + margin;
      if (eye.position.y < floor) {
        eye.position.y = Wrap16(floor);
        // A falling eye bounces off the floor with a quarter of its speed: -400 becomes 100.
        if (eye.velocity.y < 0) eye.velocity.y = Wrap16(-(eye.velocity.y / 4));
      }
      // First person is left while the water stands more than 256 above the object. The flag
      // remembers this, so that surfacing restores it if the setting still asks for it.
      if (object && LandscapeMap_WaterLevel(map) > int32_t(object->position.y) + 256) {
        if (state == kCameraFirstPerson) {
          underwaterFlag = 1;
          SetViewMode(0);
        }
      } else if (underwaterFlag) {
        if (FirstPersonSetting()) SetViewMode(1);
        underwaterFlag = 0;
      }
    }
    // Cleared only when a target was followed, so a cut requested without one waits for the next
    // target.
    snapFlag = 0;
  }

  position = eye.position;
  if (state != kCameraAimView) {
    PlayerVehicle* vehicle = object ? object->AsPlayerVehicle() : nullptr;
    if (state == kCameraFirstPerson && followTarget) {
      matrix = *followTarget->GetTransform();
      if (vehicle) {
        // The y components of the forward and side axes are the sines of pitch and roll, scaled
        // here to 32768 for the arcsine. The view is then turned by half of each angle.
        const int32_t pitch = FixMath_ArcSin15(static_cast<int32_t>(32768.0f * matrix.row[2].y));
        const int32_t roll = FixMath_ArcSin15(static_cast<int32_t>(32768.0f * matrix.row[0].y));
        RotateX(int16_t(Camera_HalveTilt(pitch)));
        RotateZ(int16_t(-Camera_HalveTilt(roll)));
      }
    } else {
      FloatVector direction;
      // Wrapped differences keep the direction right when eye and look point lie on opposite sides
      // of the world's edge.
      direction.SetNormalised(Wrap16(int32_t(look.position.x) - eye.position.x),
                              Wrap16(int32_t(look.position.y) - eye.position.y),
                              Wrap16(int32_t(look.position.z) - eye.position.z));
      matrix.SetFromAxes(direction, UnitAxes[UnitAxisPlusY], 0);
    }
  }
  // Comes after the matrix, which it may turn, and before the position is recorded, which it may
  // move.
  Shake(dt);
  LastCameraPosition = position;
}

// Alternates pauses with bouts of shaking while LandscapeScatterOn is set. During a bout a random
// jolt is added every 50 ms or so: to the rotation in first person, to the eye's position
// otherwise.
void Camera::Shake(int32_t dt) {
  CameraShakeState& s = CameraShake;
  if (!LandscapeScatterOn) {
    // Renewed while the shaking is off, so the first bout starts no sooner than 5 seconds after it
    // is switched on.
    s.pause = 5000000;
    s.timeLeft = 0;
  } else if (s.pause != 0) {
    if (s.pause <= dt) {
      s.pause = 0;
      // A bout lasts from 500000 to 1548560 µs, about 0.5 to 1.5 seconds.
      s.timeLeft = ((FixMath_Random() & 0xFFFF) + 31250) * 16;
    } else {
      s.pause -= dt;
    }
  } else {
    if (s.timeLeft <= dt) {
      s.timeLeft = 0;
      // The next pause lasts from 5000000 to 9194240 µs, about 5 to 9 seconds.
      s.pause = ((FixMath_Random() & 0xFFFF) + 78125) * 64;
    } else {
      s.timeLeft -= dt;
    }
    if (s.joltTimer >= dt) {
      s.joltTimer -= dt;
    } else {
      s.joltTimer = 50000;
      if (state == kCameraFirstPerson) {
        for (int k = 0; k < 3; ++k)
          Axis(s.rotationJolt, k) = Wrap16(Axis(s.rotationJolt, k) + 1024 - (FixMath_Random() >> 5));
      } else {
        for (int k = 0; k < 3; ++k)
          Axis(eye.position, k) = Wrap16(Axis(eye.position, k) + 32 - (FixMath_Random() >> 10));
        // PlaceView has already copied the eye's position, so the jolt must be copied again to
        // show this frame.
        position = eye.position;
      }
    }
  }
  if (state == kCameraFirstPerson) {
    // Decays by a sixteenth per call, 1600 to 1500 for example, down to zero; it also runs between
    // bouts, so a leftover tilt dies away.
    for (int k = 0; k < 3; ++k) Axis(s.rotationJolt, k) = Wrap16(Axis(s.rotationJolt, k) * 15 / 16);
    RotateByVector(s.rotationJolt);
  }
}

// Fills the caller's view and the shared view state alike, so both describe the same camera.
void Camera::PublishView(RenderView& view) const {
  view.camera.position = {position.x, position.y, position.z};
  view.camera.matrix = matrix;
  CurrentViewState.camera = view.camera;
  CurrentViewState.wrapShift = 16;
}

void Camera::UpdateControlled(uint32_t dtUnsigned, const void*) {
  const int32_t dt = static_cast<int32_t>(dtUnsigned);
  PlayerController* local = Player_GetLocal();
  DynamicObject* localVehicle = local ? GameObject_FromHandle(local->vehicle) : nullptr;
  // The shortest time before a key press counts: half a second if the local vehicle is in life
  // state 3, otherwise 0.75 seconds in a network session and 2 seconds outside one.
  const int32_t wait = localVehicle && localVehicle->lifeState == 3 ? 500000 : NetSessionActive ? 750000 : 2000000;
  respawnTimer += dt;
  PlayerController* pilot = Player_FindByObject(handle);
  if (!pilot) pilot = local;
  if (respawnTimer < wait) {
    // Discards input during the wait, so a key still held from the lost vehicle does not end it
    // early.
    if (pilot) pilot->ClearControlRecord();
    if (!followTarget || !followTarget->GetObject()) {
      ObjectSearchExcluding search;
      search.origin = this;
      search.requiredFlags = kFlagLiveTarget;
      search.excludedFlags = kFlagUnderControl;
      // The square of 512 units.
      search.squaredRadius = 0x40000;
      NearestScorer scorer;
      search.Run(scorer);
      if (search.best) {
        AiTarget_Delete(followTarget);
        followTarget = new ObjectAiTarget(search.best->handle);
      }
    }
    return;
  }
  // After the wait the player must press something; past 5 seconds it goes on without a press.
  if (pilot && pilot->ControlRecordIsEmpty() && respawnTimer <= 5000000) return;
  if (pilot) pilot->ClearControlRecord();
  velocity = {0, 0, 0};
  if (!pilot || !pilot->spawnedOnce) return;
  pilot->TakeControlOf(NoObjectHandle);
  DynamicObject* v = GameObject_FromHandle(pilot->vehicle);
  if ((!v || v->lifeState < 3) && NetSessionActive) pilot->Spawn(0);
  // Looked up again because the spawn may have changed the player's vehicle.
  v = GameObject_FromHandle(pilot->vehicle);
  if (v && v->lifeState >= 3) {
    AiTarget_Delete(followTarget);
    followTarget = new ObjectAiTarget(v->handle);
    snapFlag = 1;
    SetViewMode(uint8_t(Settings_Word(kSettingFirstPerson)));
  } else {
    // No vehicle to return to: the timer is left at the limit, so the next call can try again
    // without waiting for a press, unless a new takeover resets it.
    respawnTimer = 5000000;
    pilot->TakeControlOf(NoObjectHandle);
    pilot->SetVehicle(NoObjectHandle);
  }
}

// Applies changed view and speed settings to the existing camera; without an object manager or a
// camera it does nothing.
void Camera_ApplySettings() {
  ObjectManager* m = ObjectManager_Current();
  Camera* camera = m ? m->FindCamera() : nullptr;
  if (!camera) return;
  camera->SetViewMode(uint8_t(Settings_Word(kSettingFirstPerson)));
  camera->ApplySpeedSetting();
}

DEFINE_MODULE(CameraModule, {Module_NoInit, Noop}, {ModelRenderModule_Open, ModelRenderModule_Close},
              {InputBindingsModule_Open, InputBindingsModule_Close}, {FixMathModule_Open, FixMathModule_Close});
