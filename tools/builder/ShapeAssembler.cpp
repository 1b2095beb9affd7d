/*
 * Collects the tables and the two programs of a Shape record in memory, then turns them into
 * bytes. The drawing program is kept as 16-bit words and the collision program as bytes, each with
 * its own label map and fixup list. A reference to a label writes a zero placeholder and records a
 * fixup, so labels may be placed before or after their use; Build patches copies of both programs
 * and writes the header, collision program, vertices, normals and drawing program in that order.
 * The range helpers work from the table sizes at the time of the call, so they belong after the
 * last Vertex and Normal. The shape functions at the end use the assembler this way.
 */
#include "ShapeAssembler.h"

#include <stdexcept>

namespace databuilder {

namespace {

// Built once, on the first lookup. The numbering has gaps, such as 10, 12 and 13; an opcode
// without a name can still be written through the numeric Op.
const std::map<std::string, uint8_t>& Names() {
  static const std::map<std::string, uint8_t> names = {
      {"End", 0},
      {"Fan", 1},
      {"Line", 2},
      {"OrientPermuted", 3},
      {"OrientLookAt", 4},
      {"Child", 5},
      {"SkipList", 6},
      {"Beam", 7},
      {"Jump", 8},
      {"ChildAimed", 9},
      {"JumpFacing", 11},
      {"SubModel", 14},
      {"OrientReset", 15},
      {"OrientApply", 16},
      {"JumpDepth", 19},
      {"SortedSubList", 21},
      {"JumpDiffer", 22},
      {"SpriteFlat", 24},
      {"SpriteLit", 25},
      {"SpriteTextured", 26},
      {"SpriteTexturedLit", 27},
      {"Rotate", 28},
      {"Transform", 32},
      {"Reflect", 33},
      {"Jitter", 34},
      {"Midpoint", 35},
      {"Parallelogram", 36},
      {"Sum", 37},
      {"Lerp", 38},
      {"Bezier", 39},
      {"Lerp2", 40},
      {"Bezier2", 41},
      {"OwnPoint", 42},
      {"ShadowVertical", 43},
      {"ShadowSlanted", 44},
      {"ObjectPoint", 45},
      {"GouraudTri", 208},
      {"GouraudTexTri", 210},
      {"GouraudQuad", 212},
      {"GouraudTexQuad", 214},
      {"FlatTri", 216},
      {"TexTri", 218},
      {"LitTri", 220},
      {"TexLitTri", 222},
      {"FlatQuad", 224},
      {"TexQuad", 226},
      {"LitQuad", 228},
      {"TexLitQuad", 230},
      {"GroupFarthest", 232},
      {"GroupNearest", 233},
      {"GroupVertex", 234},
      {"GroupObject", 235},
      {"GroupLast", 236},
      {"GroupConstant", 237},
      {"GroupVertexOffset", 238},
      {"GroupEnd", 239},
      {"Add", 240},
      {"Sub", 241},
      {"Mul", 242},
      {"Div", 243},
      {"Shr", 244},
      {"Shl", 245},
      {"Max", 246},
      {"Below", 247},
      {"Frac", 248},
      {"Sar", 249},
      {"ChannelOf", 250},
      {"ZeroIfAbove", 251},
      {"ZeroIfBelow", 252},
      {"Sin", 253},
      {"Cos", 254},
      {"And", 255},
  };
  return names;
}

}  // namespace

uint8_t ShapeAssembler::OpcodeByName(const std::string& name) {
  const auto it = Names().find(name);
  if (it == Names().end()) throw std::runtime_error("unknown shape opcode " + name);
  return it->second;
}

// Returns the source index, not the slot that drawing and collision operands take. The third
// vertex returns 9 / 3 - 1 = 2, and its stored slot is 4.
uint16_t ShapeAssembler::Vertex(int16_t x, int16_t y, int16_t z) {
  vertices_.insert(vertices_.end(), {x, y, z});
  return static_cast<uint16_t>(vertices_.size() / 3 - 1);
}

uint16_t ShapeAssembler::Normal(int16_t x, int16_t y, int16_t z) {
  normals_.insert(normals_.end(), {x, y, z});
  return static_cast<uint16_t>(normals_.size() / 3 - 1);
}

// The returned indices are dropped. They are 0 to 5 only when no normal was added before, which
// Shape_Cube relies on when it works out its light slots.
ShapeAssembler& ShapeAssembler::AxisNormals() {
  const int16_t u = 4096;
  Normal(0, 0, static_cast<int16_t>(-u));
  Normal(0, 0, u);
  Normal(static_cast<int16_t>(-u), 0, 0);
  Normal(u, 0, 0);
  Normal(0, static_cast<int16_t>(-u), 0);
  Normal(0, u, 0);
  return *this;
}

// The pair ranges are left empty by starting them at the end. Eight vertices and six normals give
// 16 vertex slots and a light end of 14; light ranges start at 2 because slots 0 and 1 are the
// ambient ones.
ShapeAssembler& ShapeAssembler::AllSingles() {
  const auto slots = static_cast<uint16_t>(vertices_.size() / 3 * 2);
  const auto lights = static_cast<uint16_t>(2 + normals_.size() / 3 * 2);
  projectFirst = worldFirst = 0;
  pairStart = worldEnd = projectEnd = slots;
  lightFirst = 2;
  lightPairStart = lightEnd = lights;
  return *this;
}

// Takes the ends from AllSingles and moves only the pair starts to the front, which leaves no
// singles before them.
ShapeAssembler& ShapeAssembler::AllPairs() {
  AllSingles();
  pairStart = 0;
  lightPairStart = 2;
  return *this;
}

// The opcode is the low byte and the argument the high byte: 220 with argument 5 gives 0x05DC. The
// operand base moves past the command word here and nowhere else, so later offsets count from the
// first operand however many words come between.
ShapeAssembler& ShapeAssembler::Op(uint8_t opcode, uint8_t argument) {
  program_.push_back(static_cast<uint16_t>(opcode | argument << 8));
  operandBase_ = program_.size();
  return *this;
}

ShapeAssembler& ShapeAssembler::Op(const std::string& name, uint8_t argument) {
  return Op(OpcodeByName(name), argument);
}

ShapeAssembler& ShapeAssembler::W(uint16_t word) {
  program_.push_back(word);
  return *this;
}

ShapeAssembler& ShapeAssembler::W(std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) W(w);
  return *this;
}

// Leaves the operand base alone, so an OffsetTo or SkipTo after raw words still counts from the
// last Op.
ShapeAssembler& ShapeAssembler::RawWords(const std::vector<uint16_t>& words) {
  program_.insert(program_.end(), words.begin(), words.end());
  return *this;
}

// Placing a name again replaces its position, and references made earlier follow it too, since
// they are resolved only in Build.
ShapeAssembler& ShapeAssembler::Label(const std::string& name) {
  labels_[name] = program_.size();
  return *this;
}

// The fixup points at the command word itself, but the distance counts from the word after it: a
// label right behind the jump gives 0, one on the jump gives -1.
ShapeAssembler& ShapeAssembler::JumpTo(const std::string& label) {
  Op(8);
  fixups_.push_back({Fixup::kArgument, program_.size() - 1, operandBase_, label});
  return *this;
}

// The fixup must be recorded before the placeholder is pushed, while the program's size is still
// the placeholder's index.
ShapeAssembler& ShapeAssembler::OffsetTo(const std::string& label) {
  fixups_.push_back({Fixup::kOffset, program_.size(), operandBase_, label});
  return W(0);
}

ShapeAssembler& ShapeAssembler::SkipTo(const std::string& label) {
  fixups_.push_back({Fixup::kSkip, program_.size(), operandBase_, label});
  return W(0);
}

ShapeAssembler& ShapeAssembler::CollisionOp(uint8_t opcode) {
  collision_.push_back(opcode);
  // Operands start at the next even address, or the next multiple of 4 for
  // the tests that carry 32-bit sizes.
  const size_t align = (opcode == 142 || opcode == 143 || opcode == 144) ? 4 : 2;
  while (collision_.size() % align) collision_.push_back(0);
  // Taken after the padding, so that distances count from the first real operand. Opcode 142 at
  // byte 0 is followed by three zeros and its operands start at 4.
  collisionOperandBase_ = collision_.size();
  return *this;
}

ShapeAssembler& ShapeAssembler::CollisionLabel(const std::string& name) {
  collisionLabels_[name] = collision_.size();
  return *this;
}

// Position and base are the same: with the offset word at byte 2 and the label at byte 20, the
// stored value is 18.
ShapeAssembler& ShapeAssembler::CollisionOffsetTo(const std::string& label) {
  collisionFixups_.push_back({Fixup::kOffset, collision_.size(), collision_.size(), label});
  return CollisionI16(0);
}

ShapeAssembler& ShapeAssembler::CollisionSkipTo(const std::string& label) {
  collisionFixups_.push_back({Fixup::kSkip, collision_.size(), collisionOperandBase_, label});
  return CollisionI16(0);
}

// The last operand is a vertex slot, not the index Vertex returns: Shape_Cube passes 16 for its
// ninth vertex.
ShapeAssembler& ShapeAssembler::CollideSphere(uint32_t radius, uint16_t v) {
  return CollisionOp(142).CollisionU32(radius).CollisionI16(static_cast<int16_t>(v));
}

ShapeAssembler& ShapeAssembler::CollideCylinder(uint32_t radius, uint32_t height, uint16_t v) {
  return CollisionOp(144).CollisionU32(radius).CollisionU32(height).CollisionI16(static_cast<int16_t>(v));
}

ShapeAssembler& ShapeAssembler::CollideBox(uint32_t hx, uint32_t hy, uint32_t hz, uint16_t v) {
  return CollisionOp(143).CollisionU32(hx).CollisionU32(hy).CollisionU32(hz).CollisionI16(static_cast<int16_t>(v));
}

ShapeAssembler& ShapeAssembler::CollideQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
  CollisionOp(137);
  for (uint16_t v : {a, b, c, d}) CollisionI16(static_cast<int16_t>(v));
  return *this;
}

ShapeAssembler& ShapeAssembler::CollideTriangle(uint16_t a, uint16_t b, uint16_t c) {
  CollisionOp(138);
  for (uint16_t v : {a, b, c}) CollisionI16(static_cast<int16_t>(v));
  return *this;
}

ShapeAssembler& ShapeAssembler::CollideGroup(const std::string& endLabel) {
  return CollisionOp(140).CollisionOffsetTo(endLabel);
}

// The no-operand instructions take no padding.
ShapeAssembler& ShapeAssembler::CollideGroupEnd() { return CollisionU8(141); }
ShapeAssembler& ShapeAssembler::CollideEnd() { return CollisionU8(136); }

ShapeAssembler& ShapeAssembler::CollideRequire() { return CollisionOp(139).CollisionI16(0); }

ShapeAssembler& ShapeAssembler::CollideSkipOnMiss(const std::string& label) {
  return CollisionOp(149).CollisionOffsetTo(label);
}

ShapeAssembler& ShapeAssembler::CollideSubModel(int16_t id, uint16_t code, const std::string& nextLabel, uint16_t v,
                                                std::initializer_list<uint16_t> further) {
  // The skip is the third operand but counts from the first, the id. With the opcode at byte 0 the
  // operands start at 2; without further words, a label right after the instruction lies at 10 and
  // the skip is 8.
  CollisionOp(5).CollisionI16(id).CollisionI16(static_cast<int16_t>(code)).CollisionSkipTo(nextLabel);
  CollisionI16(static_cast<int16_t>(v));
  for (uint16_t w : further) CollisionI16(static_cast<int16_t>(w));
  return *this;
}

ShapeAssembler& ShapeAssembler::CollisionU8(uint8_t v) {
  collision_.push_back(v);
  return *this;
}

// Low byte first. The unsigned cast keeps the shift free of sign bits: -2 is stored as FE FF.
ShapeAssembler& ShapeAssembler::CollisionI16(int16_t v) {
  collision_.push_back(static_cast<uint8_t>(v));
  collision_.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  return *this;
}

ShapeAssembler& ShapeAssembler::CollisionU32(uint32_t v) {
  for (int i = 0; i < 4; ++i) collision_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

// Searches for a ten-bit pattern that gives the value when turned left by k, first for the value
// and then for its complement. This works only if six neighbouring bits, counted around the word's
// ends, are equal; 0x5555 has no such run and throws. For 100 the first match is k = 5 with m =
// 0x2003, giving the word 0x2017.
uint16_t ShapeAssembler::Const(uint16_t value) {
  for (uint16_t inverted : {uint16_t(0), uint16_t(0x40)}) {
    const uint32_t target = inverted ? uint16_t(~value) : value;
    // At k = 0 the mask turns the left shift of 16 into 0, so m is the target itself.
    for (uint32_t k = 0; k < 16; ++k) {
      // m = target turned right by k.
      const uint32_t m = ((target >> k) | (target << ((16 - k) & 15))) & 0xFFFF;
      // The pattern may use bits 0, 1 and 8 to 15, which leaves bits 2 to 5 for k and bit 6 for
      // the complement mark. Bit 7 stays clear, unlike in the words from Var and Channel.
      if ((m & ~0xFF03u) == 0) return static_cast<uint16_t>(m | k << 2 | inverted);
    }
  }
  throw std::runtime_error("constant not expressible as a value word");
}

// Patches only copies, so the assembler stays unchanged and can be extended and built again.
Bytes ShapeAssembler::Build() const {
  std::vector<uint16_t> program = program_;
  for (const Fixup& f : fixups_) {
    const auto it = labels_.find(f.label);
    if (it == labels_.end()) throw std::runtime_error("unknown label " + f.label);
    const int64_t words = int64_t(it->second) - int64_t(f.base);
    if (f.kind == Fixup::kArgument) {
      if (words < -128 || words > 127) throw std::runtime_error("jump too far: " + f.label);
      // Keeps the opcode and replaces the argument with a signed byte; a distance of -1 becomes
      // 0xFF.
      program[f.at] = static_cast<uint16_t>((program[f.at] & 0xFF) | (static_cast<uint8_t>(words) << 8));
    } else if (f.kind == Fixup::kOffset) {
      program[f.at] = static_cast<uint16_t>(static_cast<int16_t>(words));
    } else {
      if (words < 0) throw std::runtime_error("skip backward: " + f.label);
      // Labels are word positions but a skip is in bytes, hence the doubling: five words on gives
      // 10.
      program[f.at] = static_cast<uint16_t>(2 * words);
    }
  }
  std::vector<uint8_t> collision = collision_;
  for (const Fixup& f : collisionFixups_) {
    const auto it = collisionLabels_.find(f.label);
    if (it == collisionLabels_.end()) throw std::runtime_error("unknown collision label " + f.label);
    const int64_t bytes = int64_t(it->second) - int64_t(f.base);
    if (bytes < -32768 || bytes > 32767) throw std::runtime_error("collision offset too far: " + f.label);
    collision[f.at] = static_cast<uint8_t>(bytes);
    collision[f.at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(bytes) >> 8);
  }
  while (collision.size() % 4) collision.push_back(0);
  // The header holds this length in one byte as a count of 4-byte units, so 255 * 4 is the limit;
  // the padding above makes the division exact.
  if (collision.size() > 4 * 255) throw std::runtime_error("collision program longer than 1020 bytes");
  const size_t vertexCount = vertices_.size() / 3;
  const size_t normalCount = normals_.size() / 3;
  ByteWriter w;
  // The header takes 32 bytes. As that is a multiple of 4, the alignment CollisionOp makes within
  // the collision program also holds from the record's start.
  w.U32(static_cast<uint32_t>(radius));
  w.U16(static_cast<uint16_t>(program.size()));
  w.U8(static_cast<uint8_t>(collision.size() / 4));
  w.U8(flags);
  w.U16(vertexSlots ? vertexSlots : static_cast<uint16_t>(2 * vertexCount));
  w.U16(static_cast<uint16_t>(vertexCount));
  w.U16(colourSlots ? colourSlots : static_cast<uint16_t>(2 + 2 * normalCount));
  w.U16(collisionRadius);
  for (uint16_t r : {projectFirst, worldFirst, pairStart, worldEnd, projectEnd, lightFirst, lightPairStart, lightEnd})
    w.U16(r);
  for (uint8_t b : collision) w.U8(b);
  for (int16_t v : vertices_) w.I16(v);
  for (int16_t n : normals_) w.I16(n);
  for (uint16_t word : program) w.U16(word);
  return w.Data();
}

Bytes Shape_Cube(uint8_t opcode, uint16_t id, uint8_t polygonFlags, int16_t h, bool collides) {
  ShapeAssembler a;
  a.radius = 2 * h;
  // Slots 0, 2, ..., 14 (singles): x, y, z = +-h.
  for (int i = 0; i < 8; ++i)
    a.Vertex((i & 1) ? h : static_cast<int16_t>(-h), (i & 2) ? h : static_cast<int16_t>(-h),
             (i & 4) ? h : static_cast<int16_t>(-h));
  a.AxisNormals();  // the first faces a camera on -z
  if (collides) {
    // The centre, slot 16 after the corners (twice: records stay whole
    // words long, as the loader lays them back to back).
    a.Vertex(0, 0, 0);
    a.Vertex(0, 0, 0);
    // Half diagonal, h times the square root of 3, in whole numbers: 173 for h = 100.
    a.collisionRadius = static_cast<uint16_t>(h * 173 / 100);
    a.CollisionOp(7).CollisionI16(16);
    a.CollideSphere(static_cast<uint32_t>(h), 16).CollideEnd();
  }
  // Must follow the optional centre vertices: the slot end is 16 without them and 20 with them.
  a.AllSingles();
  // Faces by source vertex, wound counter-clockwise seen from outside with
  // +y up, so that they turn positively on screen (y down).
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {5, 7, 6, 4}, {4, 6, 2, 0}, {1, 3, 7, 5}, {4, 0, 1, 5}, {2, 6, 7, 3}};
  // The other opcodes take three corners, so each face is then drawn as one triangle, half of the
  // square.
  const bool quad = opcode == 212 || opcode == 214 || (opcode >= 224 && opcode <= 230);
  const bool gouraud = opcode >= 208 && opcode <= 214;
  for (int f = 0; f < 6; ++f) {
    // Ties face f to normal f, so the rows of kFaces must keep the order of AxisNormals. Row 0
    // holds the corners at z = -h and uses slot 2, the -z normal.
    const uint16_t light = static_cast<uint16_t>(2 + 2 * f);
    auto slot = [&](int k) { return static_cast<uint16_t>(2 * kFaces[f][k]); };
    const int n = quad ? 4 : 3;
    a.Op(opcode, polygonFlags).W(id);
    // Operand order depends on the opcode: one light word before the corners, or, for 208 to 214,
    // one per corner after them.
    if (!gouraud) a.W(light);
    for (int k = 0; k < n; ++k) a.W(slot(k));
    if (gouraud)
      for (int k = 0; k < n; ++k) a.W(light);
  }
  a.Op(0);
  return a.Build();
}

Bytes Shape_MirroredWedge(uint16_t colourId, bool collides) {
  ShapeAssembler a;
  a.radius = 300;
  // One half (x >= 0); the odd slots are the mirror images.
  a.Vertex(100, 0, 0);    // slots 0, 1
  a.Vertex(100, 100, 0);  // slots 2, 3
  a.Vertex(0, 0, 100);    // slots 4, 5 (on the plane: the pair coincides)
  if (collides) {
    a.Vertex(0, 40, 40);  // slots 6, 7: inside, on the plane
    a.Vertex(0, 40, 40);  // and again, so that the record stays whole words long
    a.collisionRadius = 150;
    a.CollisionOp(7).CollisionI16(6);
    a.CollideSphere(80, 6).CollideEnd();
  }
  a.Normal(4096, 0, 0);
  a.AllPairs();
  // Operands are the colour, light slot 2 and the corner slots 2, 0 and 4, all even; the mirrored
  // face comes from the odd partners.
  a.Op("LitTri", 0x04 | 0x01).W({colourId, 2, 2, 0, 4});
  a.Op(0);
  return a.Build();
}

Bytes Shape_Sphere(uint16_t radius) {
  ShapeAssembler a;
  a.radius = radius;
  a.collisionRadius = radius;
  a.Vertex(0, 0, 0);
  a.CollisionOp(7).CollisionI16(0);
  // With one vertex and no normals the vertex ranges end at 2, while the light range is empty,
  // starting and ending at 2.
  a.AllSingles();
  a.CollideSphere(radius, 0).CollideEnd();
  a.Op(0);
  return a.Build();
}

}  // namespace databuilder
