// The camera: the object the views are seen from, and the shared water
// query (the height of the water surface with its waves, read by the camera,
// the surface probes, object construction and the landscape pass).
//
// The camera here is the least the world needs: it follows a target from
// behind and above, publishes its placement to the views and reports its
// view mode; its presets, tracking and collisions come with the camera.
#pragma once

#include <cstdint>

#include "game/Common/AiTarget.h"
#include "game/Common/DynamicObject.h"

class ObjectManager;
struct RenderView;

class Camera : public DynamicObject {
 public:
  Camera* AsCamera() override { return this; }
  // Moves to its place behind the target and writes the view flag.
  void PlaceView(int32_t step);
  // The placement every view of this frame is seen from.
  void PublishView(RenderView& view) const;
  void SetFollowTarget(const AiTarget& target) { follow = target; }
  void SetPresetIndex(int32_t index) { preset = index; }

  AiTarget follow;
  int32_t preset = 0;
  uint8_t trackFlag = 1;
  uint8_t viewMode = 0;
};

// The manager's camera, made from Creature record 1 when it has none; null
// when it cannot be made.
Camera* ObjectManager_GetCamera(ObjectManager& objects);

// The water level of the map where waves is 0 or the ground reaches it;
// otherwise the level moved by three sine waves over position and tick t,
// never below the ground.
int16_t Water_GetSurfaceHeight(const void* map, int16_t x, int16_t z, uint32_t t, uint32_t waves, int16_t ground);
