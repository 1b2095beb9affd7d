// The writers of the record sections, one per resource type.
#include <algorithm>
#include <stdexcept>

#include "DataBuilder.h"

namespace databuilder {

namespace {

// Patches a word that must already be there: at() throws if it runs past the end. Callers
// therefore resize first and fill in offsets once they are known.
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Aligns to four bytes counted from the start of this buffer, which is what the offsets written
// here are counted from too.
void Pad4(Bytes& b) {
  while (b.size() % 4) b.push_back(0);
}

}  // namespace

Bytes DisplaySection(const std::vector<DisplaySettings>& records) {
  ByteWriter w;
  for (const DisplaySettings& d : records) {
    w.U32(d.width).U32(d.height).U32(0);
    w.U8(d.colourDepth)
        .U8(d.rendererKind)
        .U8(d.bilinear)
        .U8(d.bufferCount)
        .U8(d.fullScreen)
        .U8(0)
        .U8(d.systemMemory)
        .U8(0);
  }
  return SizedSection(w.Data());
}

// All 28-byte heads come first, then the records' blocks. A head holds the offsets of its three
// blocks at bytes 16, 20 and 24, counted from the start of the section's block; for record 1 those
// words lie at 44, 48 and 52.
Bytes TableSection(const std::vector<TableRecord>& records) {
  // The heads are reserved as zeros so that the offsets can be patched in while the blocks are
  // appended behind them.
  Bytes block(28 * records.size(), 0);
  for (size_t n = 0; n < records.size(); ++n) {
    std::copy(records[n].head.begin(), records[n].head.end(), block.begin() + 28 * n);
    for (int i = 0; i < 3; ++i) {
      Pad4(block);
      PutU32(block, 28 * n + 16 + 4 * i, static_cast<uint32_t>(block.size()));
      block.insert(block.end(), records[n].blocks[i].begin(), records[n].blocks[i].end());
    }
  }
  return SizedSection(block);
}

// Headers of 16 words for all fonts come first, then font by font the metrics, 8 bytes a glyph,
// and the glyph words. The headers hold no offsets, so the tables must follow in the fonts' order.
Bytes FontSection(const std::vector<FontData>& fonts) {
  ByteWriter headers, tables;
  for (const FontData& f : fonts) {
    const uint32_t count = static_cast<uint32_t>(f.metrics.size());
    // Kind 1 has one set of glyphs and kind 2 one for each column and row, so 100 metrics with 2
    // columns and 3 rows need 600 glyph words. A font of another kind must come without glyphs, or
    // the check below throws.
    const uint64_t sets = f.kind == 1 ? 1 : f.kind == 2 ? uint64_t(f.columns) * f.rows : 0;
    if (f.glyphs.size() != count * sets) throw std::invalid_argument("font glyph table does not match its metrics");
    headers.U32(0).U32(f.kind).U32(count).U32(0).U32(f.scale).U32(f.lineAdvance[0]).U32(f.lineAdvance[1]);
    headers.U32(0).U32(0).U32(0).U32(f.highestCode).U32(f.replacement).U32(f.columns).U32(f.rows).U32(0).U32(0);
    for (const auto& m : f.metrics) tables.I16(m[0]).I16(m[1]).I16(m[2]).I16(m[3]);
    for (uint32_t g : f.glyphs) tables.U32(g);
  }
  return SizedSection(headers.Append(tables.Data()).Data());
}

Bytes ColourSection(const std::vector<std::array<uint16_t, 2>>& records) {
  ByteWriter w;
  for (const auto& r : records) w.U16(r[0]).U16(r[1]);
  return SizedSection(w.Data());
}

// Clamps to 0..255 and drops the low three bits: 255 gives 31, 200 gives 25. Channels below 8 give
// 0, so a very dark colour packs to 0; a keyed image has to allow for that.
uint16_t Colour555(int r, int g, int b) {
  const auto c = [](int v) { return std::clamp(v, 0, 255) >> 3; };
  return static_cast<uint16_t>(c(r) << 10 | c(g) << 5 | c(b));
}

// The sized block holds the records and then the palettes. The pixel spans follow outside that
// size and end with a marker word.
Bytes GraphicSection(const std::vector<GraphicData>& records, const std::vector<std::vector<uint16_t>>& palettes,
                     const std::vector<PixelSpan>& spans) {
  size_t recordBytes = 0;
  // A record is 4 bytes and 28 for each entry, which must match what the loop below writes, as the
  // palette offsets rest on it. With 60 records of one entry the first palette is at 1920, and
  // after its 256 colours the second is at 2432.
  for (const GraphicData& g : records) recordBytes += 4 + 28 * g.entries.size();
  std::vector<uint32_t> paletteAt;
  size_t at = recordBytes;
  for (const auto& p : palettes) {
    paletteAt.push_back(static_cast<uint32_t>(at));
    at += 2 * p.size();
  }
  ByteWriter w;
  for (const GraphicData& g : records) {
    w.U8(g.index[0]).U8(g.index[1]).U16(0);
    for (const TextureData& t : g.entries) {
      // A negative index means no palette and is written as 0, which no real palette offset can
      // be, since the records lie before the palettes. An index past the last palette throws.
      const uint32_t palette = t.palette < 0 ? 0 : paletteAt.at(static_cast<size_t>(t.palette));
      w.U32(0).U16(t.flags).U16(t.paletteWord).U32(t.texels).U32(palette).U16(t.width).U16(t.height).U32(0).U32(0);
    }
  }
  for (const auto& p : palettes) {
    for (uint16_t c : p) w.U16(c);
  }
  ByteWriter out;
  out.Append(SizedSection(w.Data()));
  for (const PixelSpan& s : spans) {
    // x1 and y1 are exclusive, and the width counts bytes: a span from (0, 0) to (64, 64) must
    // bring 4096 bytes.
    if (s.bytes.size() != size_t(s.x1 - s.x0) * (s.y1 - s.y0)) throw std::invalid_argument("pixel span size");
    out.U16(s.x0).U16(s.y0).U16(s.x1).U16(s.y1).Append(s.bytes);
  }
  // The marker stands where a next span's x0 would be, so no span may start at 65535.
  out.U16(0xFFFF);
  return out.Data();
}

// A 16-byte head, then the ranges, the collision program, vertices, normals, draw words and the
// name. The counts in the head are all a reader has to find the parts, so the order must stay.
Bytes ShapeBytes(const ShapeData& s) {
  // The program's length is stored in words and in one byte, so it must be whole words and no
  // longer than 255 of them.
  if (s.collision.size() % 4) throw std::invalid_argument("collision program is not whole words");
  ByteWriter w;
  // Bit 0x40 tells that no name follows. It is set from the name alone, whatever the caller's
  // flags say, so the flag and the bytes cannot disagree.
  const uint8_t flags = static_cast<uint8_t>(s.name.empty() ? s.flags | 0x40 : s.flags & ~0x40);
  w.U32(static_cast<uint32_t>(s.radius)).U16(static_cast<uint16_t>(s.draw.size()));
  w.U8(static_cast<uint8_t>(s.collision.size() / 4)).U8(flags).U16(s.vertexSlots);
  // The normals' field holds 2 + 2n and not their number: three normals are written as 8.
  w.U16(static_cast<uint16_t>(s.vertices.size())).U16(static_cast<uint16_t>(2 + 2 * s.normals.size()));
  w.U16(s.collisionRadius);
  for (uint16_t r : s.ranges) w.U16(r);
  w.Append(s.collision);
  for (const auto& v : s.vertices) w.I16(v[0]).I16(v[1]).I16(v[2]);
  for (const auto& v : s.normals) w.I16(v[0]).I16(v[1]).I16(v[2]);
  for (uint16_t d : s.draw) w.U16(d);
  Bytes b = w.Data();
  // The name has no length field; its zero byte ends it.
  if (!s.name.empty()) {
    b.insert(b.end(), s.name.begin(), s.name.end());
    b.push_back(0);
  }
  return b;
}

Bytes ShapeSection(const std::vector<std::vector<ShapeData>>& chunks) {
  std::vector<std::vector<Bytes>> encoded;
  for (const auto& chunk : chunks) {
    encoded.emplace_back();
    for (const ShapeData& s : chunk) encoded.back().push_back(ShapeBytes(s));
  }
  return ShapeSection(encoded);
}

// A chunk is one word, its byte size low and its number of shapes high, then the shapes, each
// aligned to four bytes. Shapes of 30 and 40 bytes take 32 + 40 = 72, so the word is 0x00020048.
// Unlike most sections here it has no size word in front of the whole.
Bytes ShapeSection(const std::vector<std::vector<Bytes>>& chunks) {
  ByteWriter out;
  for (const auto& chunk : chunks) {
    Bytes data;
    for (const Bytes& b : chunk) {
      Pad4(data);
      data.insert(data.end(), b.begin(), b.end());
    }
    // Padding after the last shape too keeps the next chunk's word aligned.
    Pad4(data);
    // The size has only the word's low 16 bits; a larger one would spill into the shape count.
    if (data.size() > 0xFFFF) throw std::invalid_argument("shape chunk over 65535 bytes");
    out.U32(static_cast<uint32_t>(data.size()) | static_cast<uint32_t>(chunk.size()) << 16).Append(data);
  }
  return out.Data();
}

// Fills chunks greedily and never reorders, since a shape's place in the list is its record index.
// An empty list still gives one chunk, with size and count 0.
Bytes ShapeSectionInChunks(const std::vector<Bytes>& shapes) {
  std::vector<std::vector<Bytes>> chunks(1);
  size_t bytes = 0;
  for (const Bytes& b : shapes) {
    // Rounded up as ShapeSection will pad it: 30 counts as 32, 32 stays 32.
    const size_t padded = (b.size() + 3) & ~size_t(3);
    // The second test keeps an oversized first shape from leaving an empty chunk before it. Such a
    // shape gets a chunk to itself and ShapeSection then throws.
    if (bytes + padded > 0xFFFF && !chunks.back().empty()) {
      chunks.emplace_back();
      bytes = 0;
    }
    chunks.back().push_back(b);
    bytes += padded;
  }
  return ShapeSection(chunks);
}

Bytes SoundFXSection(const std::vector<SoundRecord>& records) {
  ByteWriter w, samples;
  // Records are 20 bytes in both forms below, so the samples start right after them. A field added
  // to one form must be matched in the other and here.
  const uint32_t base = static_cast<uint32_t>(20 * records.size());
  for (const SoundRecord& r : records) {
    // Kind 5 has no samples; range and factor values take the place of the offset and length.
    if (r.kind == 5) {
      w.U32(5).I16(r.inner).U16(0).U32(r.pitchRange).U32(r.pitchFactor).U32(r.volumeFactor);
      continue;
    }
    // Counted from the start of the block. With two records, the first of 100 samples, the offsets
    // are 40 and 240.
    const uint32_t offset = base + static_cast<uint32_t>(samples.Data().size());
    for (int16_t v : r.samples) samples.I16(v);
    w.U32(r.kind).U32(offset).U32(static_cast<uint32_t>(2 * r.samples.size())).U32(0).U32(r.fifth);
  }
  return SizedSection(w.Append(samples.Data()).Data());
}

Bytes FurnitureSection(const std::vector<Bytes>& records) {
  Bytes block;
  for (const Bytes& r : records) {
    if (r.size() > 1024) throw std::invalid_argument("furniture record over 1024 bytes");
    block.insert(block.end(), r.begin(), r.end());
    // Zeros fill the record up to 1024 bytes, so record n starts at 1024 * n.
    block.resize(block.size() + 1024 - r.size(), 0);
  }
  return SizedSection(block);
}

// For each map: water level, sun direction, a zero word, the cells, the byte sizes of the
// furniture columns, 512 zero words, then the columns' entries.
Bytes MapSection(const std::vector<MapData>& maps) {
  ByteWriter w;
  for (const MapData& m : maps) {
    if (m.cells.size() != 512 * 512) throw std::invalid_argument("a map has 512 x 512 cells");
    w.U32(static_cast<uint32_t>(m.waterLevel));
    for (int32_t v : m.sunDirection) w.U32(static_cast<uint32_t>(v));
    w.U32(0);
    // The furniture bits go into a copy, so the caller's map stays as it was.
    std::vector<uint16_t> cells = m.cells;
    // Sets bit 0x400 in each cell that carries furniture, so cells and columns agree without the
    // caller's help. The low nine bits of the key pick the row: key 34 in column 16 marks cell 34
    // * 512 + 16 = 17424.
    for (size_t line = 0; line < m.columns.size(); ++line)
      for (const FurnitureEntry& e : m.columns[line]) cells[((e.key & 511u) << 9) + line] |= 0x400;
    for (uint16_t c : cells) w.U16(c);
    // Sizes are in bytes, 4 for an entry, in 16 bits: a column can hold at most 16383 entries.
    for (const auto& column : m.columns) w.U16(static_cast<uint16_t>(4 * column.size()));
    for (int i = 0; i < 512; ++i) w.U32(0);
    for (const auto& column : m.columns) {
      for (const FurnitureEntry& e : column) w.U16(e.key).U8(e.state).U8(e.kind);
    }
  }
  return SizedSection(w.Data());
}

// A template is its type, graphic and lists, then the parts it has: dynamic, mobile, herd and
// class data. It holds no offsets into the block, so the fixups stay empty and only the entries
// are filled.
RelocatableBlock CreatureBlock(const std::vector<ObjectTemplateData>& templates) {
  RelocatableBlock r;
  for (const ObjectTemplateData& t : templates) {
    Pad4(r.block);
    r.entries.push_back(static_cast<uint32_t>(r.block.size()));
    ByteWriter w;
    w.U16(t.typeMinusOne).U16(t.graphic).U32(t.lists);
    if (t.dynamic) {
      const DynamicTemplate& d = *t.dynamic;
      w.U16(d.hitPoints).U16(0).U16(d.mass).U16(0).U32(d.sideCode);
      for (const auto& pair : d.damage) w.U16(pair[0]).U16(pair[1]);
      w.U16(d.itemId).U16(0).U32(d.scale).U16(d.classParameter).U16(0);
    }
    // Parts carry no tag and are found by their place, so one without the part before it would be
    // read at the wrong offset. Both cases throw.
    if ((t.mobile || t.herd) && !t.dynamic) throw std::logic_error("a mobile part follows a dynamic object's");
    if (t.herd && !t.mobile) throw std::logic_error("a herd part follows a mobile part");
    if (t.mobile) {
      const MobileTemplate& m = *t.mobile;
      w.U8(m.weaponSet).U8(0).U16(0).U16(m.secondMount).I16(m.awareness).U32(m.deathStyle);
      w.I16(m.idleNoiseA).I16(m.idleNoiseB).I16(m.attackNoise).I16(m.deathNoise);
    }
    if (t.herd) {
      const HerdTemplate& h = *t.herd;
      for (uint16_t weight : h.weights) w.U16(weight);
      w.U32(h.groundKind).U16(h.flags).I16(h.deadGraphic).U32(h.speedKind);
    }
    w.Append(t.classData);
    r.block.insert(r.block.end(), w.Data().begin(), w.Data().end());
  }
  return r;
}

// Fills the fields that the sample bodies share; a caller adds the mobile part and class data to
// the result. The type is stored less one, so worker type 12 becomes 11. Type 0 would give 0xFFFF,
// the value by which AddSampleWorkerTemplates knows a free slot.
ObjectTemplateData BodyTemplate(uint16_t type, uint16_t graphic, uint32_t lists, uint16_t hitPoints, uint16_t mass,
                                uint32_t sideCode, uint16_t threshold, uint16_t factor) {
  ObjectTemplateData t;
  t.typeMinusOne = static_cast<uint16_t>(type - 1);
  t.graphic = graphic;
  t.lists = lists;
  DynamicTemplate d;
  d.hitPoints = hitPoints;
  d.mass = mass;
  d.sideCode = sideCode;
  // Damage kinds 1 to 9 get the same threshold and factor; entry 0 keeps its default.
  for (int kind = 1; kind < 10; ++kind) d.damage[kind] = {threshold, factor};
  t.dynamic = d;
  return t;
}

// Four bytes a kind, placed by kind number: shape low byte, shape high byte, reaction and a zero.
// Kind 253 starts at byte 1012. The record holds 256 kinds; later ones are dropped without an
// error.
Bytes FurnitureKindRecord(const std::vector<FurnitureKind>& kinds) {
  Bytes record(1024, 0);
  for (size_t k = 0; k < kinds.size() && k < 256; ++k) {
    record[4 * k] = static_cast<uint8_t>(kinds[k].shape);
    record[4 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(kinds[k].shape) >> 8);
    record[4 * k + 2] = kinds[k].reaction;
  }
  return record;
}

// Legged creatures.
Bytes LeggedClassData(uint32_t rigKind) { return PropertyI32(static_cast<int32_t>(rigKind)); }
// The key has no value bytes, so its presence is all it can tell.
LevelProperty LeggedKey25() { return {25, {}}; }

Bytes TurretClassData(uint16_t deployFlags, uint16_t deployedGraphic, uint16_t deployRecord) {
  Bytes b;
  for (uint16_t v : {deployFlags, deployedGraphic, deployRecord}) {
    const Bytes w = PropertyU16(v);
    b.insert(b.end(), w.begin(), w.end());
  }
  return b;
}

// Six 16-bit words in the order of the parameters, 12 bytes in all.
Bytes DeformerTemplatePart(int16_t width, int16_t depth, int16_t drop, int16_t morphMs, int16_t holdCapturedMs,
                           int16_t holdFlatMs) {
  ByteWriter w;
  w.I16(width).I16(depth).I16(drop).I16(morphMs).I16(holdCapturedMs).I16(holdFlatMs);
  return w.Data();
}

std::vector<LevelProperty> ActivatorProperties(uint16_t radius, uint16_t wakeRadius, bool wakeWhenSeen) {
  std::vector<LevelProperty> p = {{4, PropertyU16(wakeRadius)}, {5, {uint8_t(wakeWhenSeen ? 1 : 0)}}};
  // A radius of 0 leaves key 3 out altogether instead of writing a 0. Otherwise it goes to the
  // front, which keeps the keys ascending.
  if (radius) p.insert(p.begin(), {3, PropertyU16(radius)});
  return p;
}

std::vector<LevelProperty> TimerTriggerProperties(uint16_t radius, uint16_t seconds, uint32_t hint, bool quiet) {
  return {{3, PropertyU16(radius)},
          {4, PropertyU16(seconds)},
          {5, PropertyI32(static_cast<int32_t>(hint))},
          {6, PropertyI32(quiet ? 1 : 0)}};
}

LevelProperty RewardGateProperty(uint32_t link, uint32_t signalValue) {
  ByteWriter w;
  w.U32(link).U32(signalValue);
  return {3, w.Data()};
}

LevelProperty TransmitterFixedProperty(bool disabled) { return {16, {uint8_t(disabled ? 1 : 0)}}; }

// The zones go into a separate block, 12 bytes each, and their number into the head before the
// pointer that LevelBlock writes. Two zones give a head of 2 and a block of 24 bytes.
LevelDataProperty LauncherZonesProperty(uint32_t object, const std::vector<std::array<int16_t, 6>>& zones) {
  ByteWriter w;
  for (const auto& z : zones)
    for (int16_t v : z) w.I16(v);
  LevelDataProperty p;
  p.object = object;
  p.key = 2;
  p.block = w.Data();
  p.head = PropertyI32(static_cast<int32_t>(zones.size()));
  return p;
}

std::vector<LevelProperty> AltitudeLimitProperties(int16_t limit, uint16_t radius, bool relative, uint16_t item) {
  // The limit is signed and keeps its bit pattern through the cast: -200 is stored as 0xFF38.
  std::vector<LevelProperty> p = {
      {3, PropertyU16(static_cast<uint16_t>(limit))}, {4, PropertyU16(radius)}, {5, {uint8_t(relative ? 1 : 0)}}};
  if (item) p.push_back({6, PropertyU16(item)});
  return p;
}

std::vector<LevelProperty> BeamBarrierProperties(uint32_t halfLength, uint32_t pulses) {
  return {{16, PropertyI32(static_cast<int32_t>(halfLength))}, {17, PropertyI32(static_cast<int32_t>(pulses))}};
}

LevelProperty ClaimableSiteLinkProperty(uint32_t link) { return {16, PropertyI32(static_cast<int32_t>(link))}; }

Bytes PropertyU16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
Bytes PropertyI32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}
// Six bytes without padding: (700, 0, 0) gives BC 02 00 00 00 00.
Bytes PropertyVector(int16_t x, int16_t y, int16_t z) {
  Bytes b = PropertyU16(static_cast<uint16_t>(x));
  for (int16_t c : {y, z}) {
    const Bytes more = PropertyU16(static_cast<uint16_t>(c));
    b.insert(b.end(), more.begin(), more.end());
  }
  return b;
}

// ---------------------------------------------------------------------------
// Workers

Bytes WorkerTemplatePart(const std::array<uint16_t, 9>& weights) {
  Bytes b;
  for (uint16_t w : weights) {
    const Bytes word = PropertyU16(w);
    b.insert(b.end(), word.begin(), word.end());
  }
  return b;
}
// The same 18 bytes as in the template, here given for a single level object.
LevelProperty WorkerWeightsProperty(const std::array<uint16_t, 9>& weights) {
  return {23, WorkerTemplatePart(weights)};
}
LevelProperty WorkerPostProperty(int16_t x, int16_t z) {
  Bytes b = PropertyU16(static_cast<uint16_t>(x));
  const Bytes more = PropertyU16(static_cast<uint16_t>(z));
  b.insert(b.end(), more.begin(), more.end());
  return {24, b};
}

// ---------------------------------------------------------------------------
// Landers

Bytes LanderTemplatePart(const std::array<uint16_t, 10>& weights, uint32_t thrust, bool facesTravel) {
  // Taken from the level key's value, so the template and the key keep one encoding of the
  // weights. Thrust and a 0 or 1 word follow, 28 bytes in all.
  Bytes b = LanderWeightsProperty(weights).value;
  for (uint32_t word : {thrust, facesTravel ? 1u : 0u}) {
    const Bytes more = PropertyI32(static_cast<int32_t>(word));
    b.insert(b.end(), more.begin(), more.end());
  }
  return b;
}
LevelProperty LanderWeightsProperty(const std::array<uint16_t, 10>& weights) {
  Bytes b;
  for (uint16_t w : weights) {
    const Bytes word = PropertyU16(w);
    b.insert(b.end(), word.begin(), word.end());
  }
  return {23, b};
}
LevelProperty LanderRescueProperty(uint16_t takeOffDistance, uint8_t capacity) {
  Bytes b = PropertyU16(takeOffDistance);
  b.push_back(capacity);
  // A zero byte fills the value up to four bytes.
  b.push_back(0);
  return {24, b};
}

// A level is a 60-byte head, the table of object offsets, the light steps, the objects with their
// properties, and the briefing. Offsets count from the start of the whole block, also in a second
// level. Wherever one is written, its own place goes into the fixups; a pointer without that entry
// would stay a bare offset after loading.
RelocatableBlock LevelBlock(const std::vector<LevelData>& levels) {
  RelocatableBlock r;
  for (const LevelData& l : levels) {
    Pad4(r.block);
    const size_t at = r.block.size();
    r.entries.push_back(static_cast<uint32_t>(at));
    // The raw head goes in first and the named fields are laid over it.
    r.block.insert(r.block.end(), l.head.begin(), l.head.end());
    auto put = [&](size_t offset, uint32_t value, int bytes) {
      // A field of 0 leaves the raw head's bytes standing, so the head supplies whatever the named
      // fields leave at 0.
      if (value == 0) return;
      for (int b = 0; b < bytes; ++b) r.block[at + offset + b] = static_cast<uint8_t>(value >> (8 * b));
    };
    put(0, l.timeLimit, 4);
    put(4, l.flags, 4);
    put(8, static_cast<uint32_t>(l.fogOffsetLimit), 4);
    put(12, static_cast<uint16_t>(l.countdown), 2);
    put(14, l.variationMin, 1);
    put(15, l.variationMax, 1);
    put(16, static_cast<uint32_t>(l.viewParam), 4);
    put(20, static_cast<uint16_t>(l.musicTrack), 2);
    put(22, static_cast<uint16_t>(l.damageDivisor), 2);
    put(24, static_cast<uint32_t>(l.startKind), 4);
    put(28, static_cast<uint32_t>(l.lightPeriod), 4);
    put(36, static_cast<uint32_t>(l.deathLimit), 4);
    // The object table must exist before the light steps are appended, as its slots are patched
    // later at fixed places from the level's start.
    r.block.resize(at + 60 + 4 * l.objects.size(), 0);
    PutU32(r.block, at + 48, static_cast<uint32_t>(l.lightSteps.size()));
    PutU32(r.block, at + 56, static_cast<uint32_t>(l.objects.size()));
    if (!l.lightSteps.empty()) {
      PutU32(r.block, at + 52, static_cast<uint32_t>(r.block.size()));
      // The fixup is the place of the pointer word, not the offset it holds.
      r.fixups.push_back(static_cast<uint32_t>(at + 52));
    }
    for (int16_t step : l.lightSteps) {
      r.block.push_back(static_cast<uint8_t>(step));
      r.block.push_back(static_cast<uint8_t>(static_cast<uint16_t>(step) >> 8));
    }
    for (size_t i = 0; i < l.objects.size(); ++i) {
      Pad4(r.block);
      PutU32(r.block, at + 60 + 4 * i, static_cast<uint32_t>(r.block.size()));
      r.fixups.push_back(static_cast<uint32_t>(at + 60 + 4 * i));
      const LevelObject& o = l.objects[i];
      ByteWriter w;
      w.U32(o.templateId).I16(o.x).I16(o.height).I16(o.z);
      for (int16_t a : o.orientation) w.I16(a);
      // Data properties are listed for the whole level and name their object by index; those of
      // this object are gathered here and come after its plain properties.
      std::vector<const LevelDataProperty*> blocks;
      for (const LevelDataProperty& d : l.dataProperties)
        if (d.object == i) blocks.push_back(&d);
      const size_t count = o.properties.size() + blocks.size();
      w.U32(static_cast<uint32_t>(count));
      // Where the table of property offsets will lie once w is appended. Nothing may be added to
      // the block between this line and the insert, or the patches below would hit other bytes.
      const size_t list = r.block.size() + w.Data().size();
      // Zero words hold the places until the properties' offsets are known.
      for (size_t k = 0; k < count; ++k) w.U32(0);
      r.block.insert(r.block.end(), w.Data().begin(), w.Data().end());
      for (size_t k = 0; k < o.properties.size(); ++k) {
        // A property's key is a 32-bit word, but values may have odd lengths, so each start is
        // aligned anew.
        Pad4(r.block);
        PutU32(r.block, list + 4 * k, static_cast<uint32_t>(r.block.size()));
        r.fixups.push_back(static_cast<uint32_t>(list + 4 * k));
        ByteWriter p;
        p.U32(o.properties[k].key).Append(o.properties[k].value);
        r.block.insert(r.block.end(), p.Data().begin(), p.Data().end());
      }
      for (size_t k = 0; k < blocks.size(); ++k) {
        const LevelDataProperty& d = *blocks[k];
        const size_t entry = list + 4 * (o.properties.size() + k);
        Pad4(r.block);
        PutU32(r.block, entry, static_cast<uint32_t>(r.block.size()));
        r.fixups.push_back(static_cast<uint32_t>(entry));
        // A data property is its key, its head padded to a word, a pointer, and the data the
        // pointer leads to.
        const size_t keyAt = r.block.size();
        r.block.resize(keyAt + 4, 0);
        PutU32(r.block, keyAt, d.key);
        r.block.insert(r.block.end(), d.head.begin(), d.head.end());
        Pad4(r.block);
        // The pointer leads to the bytes right after itself, at word + 4.
        const size_t word = r.block.size();
        r.block.resize(word + 4, 0);
        const size_t data = r.block.size();
        PutU32(r.block, word, static_cast<uint32_t>(data));
        r.fixups.push_back(static_cast<uint32_t>(word));
        r.block.insert(r.block.end(), d.block.begin(), d.block.end());
        // Pointers inside the data are counted from its own start and are rebased here. With the
        // data at 1000, a pointer at 24 holding 52 becomes 1052, and 1024 joins the fixups. In
        // this loop "at" is the place within the data and hides the level's start.
        for (uint32_t at : d.pointers) {
          uint32_t inner = 0;
          for (int b = 0; b < 4; ++b) inner |= uint32_t(r.block[data + at + b]) << (8 * b);
          PutU32(r.block, data + at, static_cast<uint32_t>(data + inner));
          r.fixups.push_back(static_cast<uint32_t>(data + at));
        }
      }
    }
    // Without a briefing the words at 40 and 44 are left alone and get no fixup.
    if (!l.briefing.empty()) {
      // The 16-byte steps, then each step's argument record, 4-aligned.
      Pad4(r.block);
      const size_t table = r.block.size();
      PutU32(r.block, at + 40, static_cast<uint32_t>(l.briefing.size()));
      PutU32(r.block, at + 44, static_cast<uint32_t>(table));
      r.fixups.push_back(static_cast<uint32_t>(at + 44));
      // The whole table is reserved first, because the arguments are appended behind it as the
      // steps are filled in.
      r.block.resize(table + 16 * l.briefing.size(), 0);
      for (size_t k = 0; k < l.briefing.size(); ++k) {
        const BriefingStep& step = l.briefing[k];
        const size_t entry = table + 16 * k;
        PutU32(r.block, entry, step.duration);
        PutU32(r.block, entry + 4, step.kind);
        PutU32(r.block, entry + 8, step.spare);
        // A step without an argument keeps a zero pointer and has no fixup, so relocation does not
        // turn it into an address.
        if (step.argument.empty()) continue;
        Pad4(r.block);
        PutU32(r.block, entry + 12, static_cast<uint32_t>(r.block.size()));
        r.fixups.push_back(static_cast<uint32_t>(entry + 12));
        r.block.insert(r.block.end(), step.argument.begin(), step.argument.end());
      }
    }
  }
  return r;
}

// Builds a step of kind 0. Its argument is four bytes: the text's id and the two "next" bytes.
BriefingStep BriefingText(uint32_t duration, uint16_t text, uint8_t next, uint8_t next2) {
  ByteWriter w;
  w.U16(text).U8(next).U8(next2);
  return {duration, 0, 0, w.Data()};
}

// For kinds whose argument is one 32-bit word; the caller names the kind.
BriefingStep BriefingWord(uint32_t duration, uint32_t kind, uint32_t value) {
  ByteWriter w;
  w.U32(value);
  return {duration, kind, 0, w.Data()};
}

BriefingStep BriefingModel(uint32_t duration, int16_t shape, int16_t x, int16_t y, int16_t distance, int16_t screenX,
                           int16_t screenY) {
  ByteWriter w;
  w.I16(shape).I16(x).I16(y).I16(distance).I16(screenX).I16(screenY);
  return {duration, 2, 0, w.Data()};
}

// Kind 8, with an argument of 12 bytes. The byte-wide fields stand last, so the wider ones stay
// aligned without padding.
BriefingStep BriefingFly(uint32_t duration, uint32_t link, int16_t heading, int16_t turnRate, uint16_t speed,
                         uint8_t hover, uint8_t keepFeed) {
  ByteWriter w;
  w.U32(link).I16(heading).I16(turnRate).U16(speed).U8(hover).U8(keepFeed);
  return {duration, 8, 0, w.Data()};
}

BriefingStep BriefingZoom(uint32_t duration, uint16_t zoom) {
  ByteWriter w;
  w.U16(zoom);
  return {duration, 10, 0, w.Data()};
}

// The empty argument makes LevelBlock leave the step's pointer at 0.
BriefingStep BriefingPlain(uint32_t duration, uint32_t kind) { return {duration, kind, 0, {}}; }

// The flock creature's template part and weights key.
Bytes FlockTemplatePart(const std::array<uint16_t, 9>& weights) {
  ByteWriter w;
  for (uint16_t v : weights) w.U16(v);
  return w.Data();
}
LevelProperty FlockWeightsProperty(const std::array<uint16_t, 9>& weights) { return {23, FlockTemplatePart(weights)}; }

// The blast and hover creatures' level keys.
LevelProperty BlastCallsForHelpProperty(bool on) { return {19, PropertyI32(on ? 1 : 0)}; }
// Ten bytes; the zero after the kind brings the radii onto an even offset.
LevelProperty BlastRecordProperty(const BlastValue& blast) {
  ByteWriter w;
  w.I16(blast.amount).U8(blast.kind).U8(0).U16(blast.innerRadius).U16(blast.outerRadius).U16(blast.push);
  return {20, w.Data()};
}
LevelProperty BlastAimSpreadProperty(uint32_t spread) { return {21, PropertyI32(static_cast<int32_t>(spread))}; }
LevelProperty BlastHuntsGlowProperty(bool on) { return {22, PropertyU16(on ? 1 : 0)}; }
LevelProperty BlastStillWhenIdleProperty(bool on) { return {23, PropertyU16(on ? 1 : 0)}; }
// Takes the object's level index plus one, so the first object is named by 1 and not by 0.
LevelProperty GlowPartnerProperty(uint32_t levelIndexPlusOne) {
  return {19, PropertyI32(static_cast<int32_t>(levelIndexPlusOne))};
}

// The scripted sequence's and the path mover's records, a path node's
// followed node.
LevelDataProperty SequenceRecordProperty(uint32_t object, const SequenceRecordData& record) {
  // Five link words, 20 bytes, and four pairs of count and pointer, 32 bytes. A change to either
  // must change this too, or the groups' pointers go astray.
  constexpr uint32_t kHead = 52;
  ByteWriter w;
  w.U32(record.startNode).U32(record.focusNode).U32(record.departNode).U32(record.finalNode).U32(record.leader);
  LevelDataProperty p{object, 16, {}, {}, {}};
  // Runs ahead of the writer to where the next group's links will lie. With 2 intro, no destroy
  // and 3 attack links, intro is at 52, attack at 60 and final at 72.
  uint32_t at = kHead;
  for (const std::vector<uint32_t>* group : {&record.intro, &record.destroy, &record.attack, &record.final}) {
    w.U32(static_cast<uint32_t>(group->size()));
    // Noted before the pointer is written, so it is the pointer's own place: 24, 32, 40 or 48. An
    // empty group writes 0 and is left out, so LevelBlock does not rebase it.
    if (!group->empty()) p.pointers.push_back(static_cast<uint32_t>(w.Data().size()));
    w.U32(group->empty() ? 0 : at);
    at += static_cast<uint32_t>(4 * group->size());
  }
  // The links must follow in the same order as the pairs above, as the pointers were worked out
  // from it.
  for (const std::vector<uint32_t>* group : {&record.intro, &record.destroy, &record.attack, &record.final})
    for (uint32_t link : *group) w.U32(link);
  p.block = w.Data();
  return p;
}
// The order in the record is startA, lastB, firstB. These are links, not offsets, so no pointers
// are listed.
LevelDataProperty PathMoverRecordProperty(uint32_t object, uint32_t startA, uint32_t lastB, uint32_t firstB) {
  return {object, 16, ByteWriter().U32(startA).U32(lastB).U32(firstB).Data(), {}, {}};
}
LevelProperty PathNodeFollowProperty(uint16_t levelIndexPlusOne) { return {3, PropertyU16(levelIndexPlusOne)}; }

Bytes SurfaceSection(const std::vector<std::array<uint8_t, 20>>& records) {
  Bytes block;
  for (const auto& r : records) block.insert(block.end(), r.begin(), r.end());
  return SizedSection(block);
}

// ---------------------------------------------------------------------------
// Capture zones, area fields, scanners and catchers

Bytes CaptureZoneTemplatePart(uint32_t pointsQuarter, uint32_t holdSeconds) {
  // Two 32-bit words, points and then hold time. The level keys below carry the same two values in
  // 16 bits each.
  Bytes b = PropertyI32(static_cast<int32_t>(pointsQuarter));
  const Bytes hold = PropertyI32(static_cast<int32_t>(holdSeconds));
  b.insert(b.end(), hold.begin(), hold.end());
  return b;
}
LevelProperty CaptureZonePointsProperty(uint16_t pointsQuarter) { return {3, PropertyU16(pointsQuarter)}; }
LevelProperty CaptureZoneHoldProperty(uint16_t seconds) { return {4, PropertyU16(seconds)}; }
// Key numbers repeat between kinds of object: 16 is a radius here, a half length for the beam
// barrier and a link for the claimable site. A key has meaning only together with its object's
// template.
LevelProperty AreaFieldRadiusProperty(uint16_t radius) { return {16, PropertyU16(radius)}; }
LevelProperty AreaFieldHeightProperty(uint16_t height) { return {17, PropertyU16(height)}; }
LevelProperty AreaFieldKeyItemProperty(uint16_t item) { return {18, PropertyU16(item)}; }
LevelProperty AreaFieldOpensWhenClearProperty(bool on) { return {19, {static_cast<uint8_t>(on ? 1 : 0)}}; }
LevelProperty AreaFieldHintProperty(uint32_t hint) { return {20, PropertyI32(static_cast<int32_t>(hint))}; }
LevelProperty CatcherReachProperty(uint16_t radius) { return {16, PropertyU16(radius)}; }

}  // namespace databuilder
