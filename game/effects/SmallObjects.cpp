/*
 * Fills the item station's two light colours when the module opens, and runs the beam that grows
 * out of an owner object. DropBeam_Create ties a beam to its owner's handle and calls Update(0) to
 * place it; later updates raise level, from which length, blasts, light and attribute follow. The
 * owner is looked up again on each update, and the beam ends when that fails.
 */
#include "game/effects/SmallObjects.h"

#include <algorithm>
#include <cstring>

#include "game/landscape/DynamicLight.h"
#include "game/landscape/Landscape.h"
#include "game/objects/DynamicObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/ObjectUpdate.h"
#include "game/objects/Particle.h"
#include "game/objects/WorldServices.h"
#include "kit/Windows/Net/Net.h"
#include "kit/core/FixMath.h"

constinit uint8_t ItemStationLightColours[2][3] = {};

namespace {

Status SmallObjectsModule_Init() {
  const uint8_t colours[2][3] = {{64, 64, 0}, {32, 32, 96}};
  std::memcpy(ItemStationLightColours, colours, sizeof colours);
  return nullptr;
}

ShortVector Along(const ShortVector& from, const FloatVector& axis, int32_t distance) {
  const auto d = static_cast<float>(distance);
  return {Wrap16(from.x + static_cast<int32_t>(axis.x * d)), Wrap16(from.y + static_cast<int32_t>(axis.y * d)),
          Wrap16(from.z + static_cast<int32_t>(axis.z * d))};
}

}  // namespace

DEFINE_MODULE(SmallObjectsModule, {SmallObjectsModule_Init, Noop})

void DropBeam::Update(uint32_t dt) {
  DynamicObject* o = GameObject_FromHandle(owner);
  if (!o) {
    Kill();
    return;
  }
  ownerPosition = position = o->position;
  matrix = o->matrix;
  const FloatVector& forward = matrix.row[2];
  startPoint = Along(ownerPosition, forward, o->collisionRadius);
  if (dt == 0) return;
  level = std::min<uint32_t>(level + (dt >> 2), kDropBeamFull);
  const auto length = static_cast<int32_t>(int64_t(level) * kDropBeamLength >> 16);
  if (length - static_cast<int32_t>(reached) >= kDropBeamBlastStep) {
    const uint8_t* map = Landscape_CurrentMap();
    // One try for each 8192 of level, up to eight. They come before reached moves on, since t
    // starts from it, and a point gives a spark just where it lies below the ground.
    for (uint32_t k = level >> 13; k > 0; --k) {
      const int32_t span = length - static_cast<int32_t>(reached) + 1;
      const int32_t t = static_cast<int32_t>(reached) + FixMath_Random() % span;
      const auto o2 = static_cast<int16_t>((int64_t(FixMath_Random()) * (t * 8 / 15)) >> 17);
      const ShortVector local{static_cast<int16_t>(t & 1 ? -o2 : o2), static_cast<int16_t>(-o2),
                              static_cast<int16_t>(t)};
      ShortVector world;
      TransposeMulShortVector(world, local);
      ShortVector at{Wrap16(int32_t(position.x) + world.x), Wrap16(int32_t(position.y) + world.y - 80),
                     Wrap16(int32_t(position.z) + world.z)};
      const int32_t ground = Landscape_GetHeight(map, at.x, at.z);
      if (at.y < ground) {
        at.y = static_cast<int16_t>(ground);
        Particle_Spawn(9, at, {0, 30, 0});
      }
    }
    const bool session = NetSessionActive != 0;
    // Steps through every 60 units passed, so a long dt skips no blast: with dt 131072 a new beam
    // goes to level 32769 and length 300, and blasts at 60, 120, 180, 240 and 300.
    while (length - static_cast<int32_t>(reached) >= kDropBeamBlastStep) {
      reached += kDropBeamBlastStep;
      // At 60 units the ratio gives 16, so the floor of 60 applies; at 600 it gives 160. The two
      // sizes below thus run from 75 and 90 to 200 and 240.
      const auto h = static_cast<int32_t>(std::max<uint32_t>(reached * 4 / 15, 60));
      BlastRecord blast{{static_cast<int16_t>(session ? 2500 : 5000), 2, 0},
                        static_cast<uint16_t>(h * 5 / 4),
                        static_cast<uint16_t>(h * 6 / 4),
                        static_cast<uint16_t>(session ? 200 : 300)};
      const ShortVector at = Along(startPoint, forward, static_cast<int32_t>(reached));
      World_Services.explode(blast, at, owner, false);
      Particle_Spawn(9, at, {0, 0, 0});
    }
  }
  if (level >= kDropBeamFull) {
    // One below full, so GetAttribute still gives 1 rather than 0 for a finished beam.
    level = 65535;
    Kill();
  }
}

void DropBeam::DrawPass() {
  const uint32_t red = level * 127 >> 16, green = level * 5 >> 12, blue = level * 5 >> 12;
  DynamicLight_Add(position.x, position.z, static_cast<int32_t>(level >> 6) + 256,
                   (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}

int16_t DropBeam::GetAttribute(uint32_t channel) {
  // Sixteen unsigned bits in a signed type: level 1 gives 65535, which returns as -1.
  return channel == 1 ? static_cast<int16_t>(static_cast<uint16_t>(kDropBeamFull - level)) : 0;
}

void DropBeam::Draw(RenderView& view) {
  const Matrix saved = matrix;
  const ShortVector savedPosition = position;
  // The turn is for drawing alone; without the restore below it would add up when Draw runs twice
  // between updates.
  RotateX(0x4000);
  position = ownerPosition;
  OrientedObject::Draw(view);
  position = startPoint;
  OrientedObject::Draw(view);
  position = savedPosition;
  matrix = saved;
}

DropBeam* DropBeam_Create(DynamicObject* owner) {
  if (!owner) return nullptr;
  // A ghost owner sends nothing, so a beam made for a remote copy is not announced again.
  if (NetSessionActive && !(owner->flags & kFlagGhost)) {
    Net_SendMessage(kGameChannel, kNetMsgDropBeam, owner->handle);
  }
  auto* beam = new DropBeam;
  if (!ObjectFactory_InitObject(beam, kDropBeamTemplate, nullptr, kCreateLocal)) {
    delete beam;
    return nullptr;
  }
  beam->owner = owner->handle;
  beam->Update(0);
  return beam;
}
