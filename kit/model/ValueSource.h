// The interface through which a running model asks the drawn thing for its
// animation channels and for points. The game's objects and its default
// source implement it.
#pragma once

#include <cstdint>

#include "kit/core/FixMath.h"

struct ModelContext;

class ValueSource {
 public:
  // The value of an animation channel.
  virtual int16_t GetValue(const ModelContext& context, uint32_t channel) = 0;
  // A point for opcode 45. kind is the command's whole kind word (a legged
  // creature names the leg in its high byte); operands holds the command's
  // extra words; words beyond those the command carries read 0.
  virtual IntVector& GetPoint(IntVector& out, const ModelContext& context, uint16_t kind, const uint16_t* operands) = 0;
  // Kept by every value source; does nothing.
  virtual void Unused(int32_t, int32_t, int32_t) {}

 protected:
  ~ValueSource() = default;
};
