// A drawn legged model as the rig tests hand it to the rig: vertex slots
// holding each leg's hip, knee, ankle and rest foot in world coordinates
// (leg i in slots 4i to 4i + 3), and the operands of its object-point
// commands.
#pragma once

#include <array>
#include <cstdint>

#include "kit/core/Math3D.h"
#include "kit/model/ModelRender.h"
#include "kit/model/ModelVertices.h"

namespace legtest {

inline constexpr uint16_t kFoot = 0, kKnee = 1, kAnkle = 5;

struct LegModel {
  LegModel() {
    context.vertexSlots = slots;
    context.header.vertexSlots = 32;
  }
  LegModel(const LegModel&) = delete;
  LegModel& operator=(const LegModel&) = delete;

  // Legs 100 apart along x from the point. A strider's: the hip 200 up, the
  // knee 100 up and 40 ahead, the ankle 40 up and 10 behind, the rest foot
  // on the ground under the hip. A spider's: out sideways from a hip on the
  // ground, the knee 80 out and 60 up, the rest foot 160 out.
  void Place(const ShortVector& at, int32_t legs, bool spider = false) {
    for (int32_t i = 0; i < legs; ++i) {
      const int32_t x = at.x + 100 * i, z = at.z;
      if (spider) {
        slots[4 * i + 0].world = {x, 0, z};
        slots[4 * i + 1].world = {x + 80, 60, z};
        slots[4 * i + 3].world = {x + 160, 0, z};
        continue;
      }
      slots[4 * i + 0].world = {x, 200, z};
      slots[4 * i + 1].world = {x, 100, z + 40};
      slots[4 * i + 2].world = {x, 40, z - 10};
      slots[4 * i + 3].world = {x, 0, z};
    }
  }
  // The command's kind word and its two operands (ankle and rest foot, hip
  // and knee, a byte each) for a joint of leg i.
  static uint16_t Kind(int32_t leg, uint16_t joint) { return static_cast<uint16_t>(joint | (leg << 8)); }
  static std::array<uint16_t, 2> Args(int32_t leg) {
    return {static_cast<uint16_t>((4 * leg + 2) | ((4 * leg + 3) << 8)),
            static_cast<uint16_t>((4 * leg + 0) | ((4 * leg + 1) << 8))};
  }

  VertexSlot slots[32]{};
  ModelContext context{};
};

}  // namespace legtest
