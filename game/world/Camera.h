// The camera: the world object (type 16) that decides where the 3D view
// stands and where it looks. Two spring-and-damper controllers smooth the
// eye and the point looked at; the camera keeps the eye above ground and
// water and in sight of its target, shakes while the world shakes, and
// hands the player a spectator view when the followed target dies. It also
// holds the shared water query.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "kit/core/Math3D.h"
#include "kit/core/Module.h"
#include "kit/model/ModelRender.h"

class AiTarget;

// One controller parameter set.
struct CameraPreset {
  uint32_t maximumAcceleration;  // largest velocity change per step, scaled by the step time
  uint32_t snapDistance;         // per axis; beyond it the controller jumps onto its goal
  uint32_t stiffnessSquared;
  uint32_t deadZone;  // per axis; inside it the spring does not pull
};

// The eight presets, pairs of (index 0, index 1): standard eye, standard
// look, alternative eye, alternative look.
enum CameraPresetPair {
  kStandardEyePresets = 0,
  kStandardLookPresets = 2,
  kAlternativeEyePresets = 4,
  kAlternativeLookPresets = 6
};
extern const CameraPreset CameraPresets[8];

// A smoothed point following its goal.
struct CameraFollow {
  // Velocity in units per 32768 time units (one unit = 32 microseconds).
  ShortVector velocity{0, 0, 0};
  ShortVector position{0, 0, 0};
  ShortVector goalVelocity{0, 0, 0};
  ShortVector goalPosition{0, 0, 0};
  int32_t presetIndex = 0;
  const CameraPreset* presets[2] = {nullptr, nullptr};

  void UsePresets(int pair) {
    presets[0] = &CameraPresets[pair];
    presets[1] = &CameraPresets[pair + 1];
  }
  // One step; true when the controller jumped onto its goal (snap asks
  // for the jump).
  bool Step(int32_t dtUs, bool snap);
};

// The x and z of the goal position and goal velocity; y is kept.
void Camera_SetTargetSpan(CameraFollow& follow, const ShortVector& point, const ShortVector& velocity);

enum CameraState : int32_t {
  kCameraDetached = 0,  // the eye follows the camera object, the look point the target
  kCameraOffset = 1,    // the eye at a fixed offset in the target's axes
  kCameraFirstPerson = 2,
  kCameraBehind = 3,
  kCameraAimView = 4,  // the player vehicle supplies the view placement
};

class Camera : public DynamicObject {
 public:
  Camera();
  ~Camera() override;

  bool SetProperty(uint32_t key, ByteReader& value) override;
  void LoadTemplate(const PlaceParams& params, ByteReader& data) override;
  void OnNetStart() override;
  void UpdateControlled(uint32_t dt, const void* control) override;
  Camera* AsCamera() override { return this; }
  bool AcceptPilot(const void* control) override;

  // Owned targets; the previous one is deleted.
  void SetFollowTarget(AiTarget* target);
  void SetLookAtTarget(AiTarget* target);
  // Both controllers: 0 stays 0, anything else is 1.
  void SetPresetIndex(uint32_t index);
  // Asks the followed object to take the mode (non-zero hides it for the
  // first-person view); a refused mode flips (non-zero to 0, zero to 2).
  void SetViewMode(uint8_t hidden);
  void StartAutoTarget();
  void ScanTargets();
  // The per-frame step: goals, controllers, floor, orientation and shake.
  void PlaceView(int32_t dtUs);
  // The view's camera Placement (its draw list is left alone) and the view
  // pipeline's camera; differences to the camera wrap at 16 bits.
  void PublishView(RenderView& view) const;
  // Takes the preset pairs of the set chosen by "Camera Speed".
  void ApplySpeedSetting();

  CameraFollow eye;
  CameraFollow look;
  int32_t respawnTimer = 0;  // microseconds, while a player pilots the camera
  uint8_t trackFlag = 0;
  uint8_t autoTargetFlag = 0;
  uint8_t snapFlag = 0;
  int32_t state = kCameraBehind;
  AiTarget* followTarget = nullptr;
  AiTarget* lookAtTarget = nullptr;
  ShortVector offset{0, 0, 0};
  int32_t autoTargetTimer = 0;
  uint8_t underwaterFlag = 0;

 private:
  // The followed object was the one a player drove in place of its living
  // vehicle: the player takes the vehicle again, its buttons held off a
  // moment, and the camera follows it, jumping there. False when that is
  // not so.
  bool ReturnPilotToVehicle();
  void KeepLineOfSight(const ShortVector& target);
  void Shake(int32_t dtUs);
};

// The camera position at the end of the last PlaceView.
extern ShortVector LastCameraPosition;
// The shake timers (microseconds) and the rotation jolt.
struct CameraShakeState {
  int32_t pause = 5000000;
  int32_t timeLeft = 0;
  int32_t joltTimer = 0;
  ShortVector rotationJolt{0, 0, 0};
};
extern CameraShakeState CameraShake;

// The current world's camera (when there is one) takes "First Person" and
// the presets of "Camera Speed" again; preset indices are kept.
void Camera_ApplySettings();
// dx² + dy² + dz² from the last camera position, differences wrapping at 16 bits.
uint32_t Camera_DistanceSquaredFromView(const ShortVector& p);
// Lifts the eye on an arc round the target until the terrain between them
// stays clearance below the line of sight.
void Camera_LiftForLineOfSight(ShortVector& eye, const ShortVector& target, int32_t clearance);
// Halves a tilt angle near level, continuous up to a half turn.
int32_t Camera_HalveTilt(int32_t a);

DECLARE_MODULE(CameraModule);
