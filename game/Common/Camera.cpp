#include "game/Common/Camera.h"

#include "game/Common/ObjectFactory.h"
#include "game/Common/ObjectManager.h"
#include "game/Common/World.h"
#include "game/landscape/LandscapeStandIn.h"
#include "kit/core/FixMath.h"
#include "kit/model/ModelRender.h"

DynamicObject* AiTarget::Object() const { return kind == kAiTargetObject ? GameObject_FromHandle(handle) : nullptr; }

AiTarget ObjectAiTarget(DynamicObject* object) {
  AiTarget t;
  t.kind = kAiTargetObject;
  if (object) {
    t.position = object->position;
    t.handle = object->handle;
  }
  return t;
}

void Camera::PlaceView(int32_t) {
  if (DynamicObject* target = follow.Object()) {
    // Behind the target along its heading's z axis, and above it.
    position = {target->position.x, static_cast<int16_t>(target->position.y + 400),
                static_cast<int16_t>(target->position.z - 1200)};
  }
  if (CurrentWorld) CurrentWorld->cameraViewFlag = viewMode;
}

void Camera::PublishView(RenderView& view) const {
  view.camera.position = {position.x, position.y, position.z};
  view.camera.matrix = matrix;
}

Camera* ObjectManager_GetCamera(ObjectManager& objects) {
  if (DynamicObject* o = GameObject_FromHandle(objects.camera))
    if (Camera* c = o->AsCamera()) return c;
  auto* camera = new Camera;
  const int16_t at[3] = {0, 0, 0};
  if (!ObjectFactory_InitObject(camera, 1, at, kCreateLocal)) {
    delete camera;
    return nullptr;
  }
  objects.camera = camera->handle;
  return camera;
}

int16_t Water_GetSurfaceHeight(const void* map, int16_t x, int16_t z, uint32_t t, uint32_t waves, int16_t ground) {
  const int32_t w = LandscapeMap_WaterLevel(map);
  if (!waves || w <= ground) return static_cast<int16_t>(w);
  const uint32_t ux = static_cast<uint16_t>(x), uz = static_cast<uint16_t>(z);
  const uint32_t big = t << 6;
  // Phases wrap at 16 bits.
  const int32_t s1 = SineTable_Lookup(static_cast<int32_t>(((big + 12 * ux) * 2) & 0xFFFF));
  const int32_t s2 = SineTable_Lookup(static_cast<int32_t>(((uz + ux) * 32 + 320 * t) & 0xFFFF));
  const int32_t s3 = SineTable_Lookup(static_cast<int32_t>(((big + 6 * (uz - ux)) * 8) & 0xFFFF));
  const auto wave = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(((s1 + s2) >> 5) + (s3 >> 6))));
  const auto height =
      static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(w + ((wave * (w - ground + 512)) >> 15))));
  return height > ground ? height : ground;
}
