// A small assembler of Shape records: the header, the vertex and normal
// tables, a drawing program written by opcode name with labels for jumps,
// skips and offsets, and a collision program whose operands are aligned as
// the format wants. Tests and the sample data make their shapes with it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "DataBuilder.h"

namespace databuilder {

class ShapeAssembler {
 public:
  // Header fields; the counts and lengths are filled in by Build.
  int32_t radius = 0;
  uint8_t flags = 0;
  uint16_t vertexSlots = 0;      // 0: two per source vertex
  uint16_t colourSlots = 0;      // 0: two ambient plus two per normal
  uint16_t collisionRadius = 0;  // 0: no obstacle, the collision program is never run
  uint16_t projectFirst = 0, worldFirst = 0, pairStart = 0, worldEnd = 0, projectEnd = 0;
  uint16_t lightFirst = 0, lightPairStart = 0, lightEnd = 0;

  // Source vertex i fills slots 2i (as stored) and 2i + 1 (mirrored).
  uint16_t Vertex(int16_t x, int16_t y, int16_t z);
  // Normal n lights colour slots 2n + 2 and 2n + 3.
  uint16_t Normal(int16_t x, int16_t y, int16_t z);
  // The six axis normals in the order -z, +z, -x, +x, -y, +y.
  ShapeAssembler& AxisNormals();
  // Sets every range to cover all vertices and normals: singles, no pairs.
  ShapeAssembler& AllSingles();
  // Every range as mirrored pairs.
  ShapeAssembler& AllPairs();

  // A command word by opcode number or by name ("Jump", "FlatTri", ...).
  ShapeAssembler& Op(uint8_t opcode, uint8_t argument = 0);
  ShapeAssembler& Op(const std::string& name, uint8_t argument = 0);
  ShapeAssembler& W(uint16_t word);
  ShapeAssembler& W(std::initializer_list<uint16_t> words);
  // Places a label at the next word.
  ShapeAssembler& Label(const std::string& name);
  // Opcode 8 to the label: its argument byte is the offset.
  ShapeAssembler& JumpTo(const std::string& label);
  // An offset word, in words from the current command's first operand word.
  ShapeAssembler& OffsetTo(const std::string& label);
  // A skip word, in bytes from the current command's first operand word.
  ShapeAssembler& SkipTo(const std::string& label);
  // Raw bytes appended to the drawing program, for malformed programs.
  ShapeAssembler& RawWords(const std::vector<uint16_t>& words);

  // Collision program.
  ShapeAssembler& CollisionOp(uint8_t opcode);
  ShapeAssembler& CollisionU8(uint8_t v);
  ShapeAssembler& CollisionI16(int16_t v);
  ShapeAssembler& CollisionU32(uint32_t v);
  // Places a label at the next collision byte.
  ShapeAssembler& CollisionLabel(const std::string& name);
  // An i16 byte offset from this word to the label (140, 149).
  ShapeAssembler& CollisionOffsetTo(const std::string& label);
  // An i16 byte distance from the current instruction's operands to the
  // label (the skip of opcode 5).
  ShapeAssembler& CollisionSkipTo(const std::string& label);
  // The instructions by name, operands in stream order.
  ShapeAssembler& CollideSphere(uint32_t radius, uint16_t v);
  ShapeAssembler& CollideCylinder(uint32_t radius, uint32_t height, uint16_t v);
  ShapeAssembler& CollideBox(uint32_t hx, uint32_t hy, uint32_t hz, uint16_t v);
  ShapeAssembler& CollideQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
  ShapeAssembler& CollideTriangle(uint16_t a, uint16_t b, uint16_t c);
  ShapeAssembler& CollideGroup(const std::string& endLabel);
  ShapeAssembler& CollideGroupEnd();
  ShapeAssembler& CollideRequire();
  ShapeAssembler& CollideSkipOnMiss(const std::string& label);
  ShapeAssembler& CollideSubModel(int16_t id, uint16_t code, const std::string& nextLabel, uint16_t v,
                                  std::initializer_list<uint16_t> further = {});
  ShapeAssembler& CollideEnd();

  // The record. Throws std::runtime_error for an unknown label or an offset
  // that does not fit.
  Bytes Build() const;

  // Value words.
  static uint16_t Const(uint16_t value);  // throws when not expressible
  static uint16_t Var(uint16_t index) { return static_cast<uint16_t>(0xC0 | (index & 63)); }
  static uint16_t Channel(uint16_t channel) { return static_cast<uint16_t>(0x80 | (channel & 0xFF3F)); }

  static uint8_t OpcodeByName(const std::string& name);

 private:
  struct Fixup {
    enum Kind { kArgument, kOffset, kSkip } kind;
    size_t at;    // word index patched
    size_t base;  // word index the distance counts from
    std::string label;
  };
  std::vector<int16_t> vertices_, normals_;
  std::vector<uint16_t> program_;
  std::vector<uint8_t> collision_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
  size_t operandBase_ = 0;
  std::map<std::string, size_t> collisionLabels_;
  std::vector<Fixup> collisionFixups_;
  size_t collisionOperandBase_ = 0;
};

// The test shapes.
// A cube of side 2h around the origin drawn with one primitive opcode
// (208 to 230) per face: 8 vertices in singles, 6 normals, faces wound so
// that outward faces turn positively on screen.
// With collides, a sphere of radius h about the centre is its collision
// program (collision radius: the half diagonal).
Bytes Shape_Cube(uint8_t opcode, uint16_t id, uint8_t polygonFlags, int16_t h = 100, bool collides = false);
// A wedge stored as one half: every face drawn as a mirror pair.
// With collides, a sphere of 80 inside it is its collision program.
Bytes Shape_MirroredWedge(uint16_t colourId, bool collides = false);
// One collision sphere of the radius at the origin (its collision radius
// the same) and no drawing program.
Bytes Shape_Sphere(uint16_t radius);

}  // namespace databuilder
