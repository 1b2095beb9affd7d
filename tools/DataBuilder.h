// The data builder: writes the game's own file formats, for tests and for the
// sample data set. Each record type the game reads has its writer here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace databuilder {

using Bytes = std::vector<uint8_t>;

inline constexpr int kTypeCount = 16;

// Table indices of the resource types, in the order files store them.
enum TypeIndex : int {
  kText, kPosition, kNumber, kGraphic, kFont, kDisplay, kShade, kColour,
  kShape, kSoundFX, kTable, kFurniture, kMap, kCreature, kLevel, kSurface,
};

// Little-endian byte writer.
class ByteWriter {
 public:
  ByteWriter& U8(uint8_t v);
  ByteWriter& I8(int8_t v) { return U8(static_cast<uint8_t>(v)); }
  ByteWriter& U16(uint16_t v);
  ByteWriter& I16(int16_t v) { return U16(static_cast<uint16_t>(v)); }
  ByteWriter& U32(uint32_t v);
  ByteWriter& Append(const Bytes& bytes);
  const Bytes& Data() const { return data_; }

 private:
  Bytes data_;
};

// ---------------------------------------------------------------------------
// The preload file and its overlay tree

struct Range {
  uint16_t first;
  int16_t slotBase;
};

// Where one type's records of one overlay file go.
struct TypeRanges {
  uint16_t recordCount = 0;
  std::vector<Range> ranges;
};

using RangeSet = std::array<TypeRanges, kTypeCount>;

// Variants of an overlay file.
enum Variant : int { kBase = 0, kDisplayVariant = 1, kLanguageVariant = 2, kBothVariants = 3 };

struct OverlayNode {
  enum Kind : int8_t { kLeaf = 0, kExclusive = 1, kInclusive = 2 };
  int8_t kind = kLeaf;
  int8_t id = 0;                       // leaves
  std::array<RangeSet, 4> variants{};  // leaves: per variant, per type
  std::vector<OverlayNode> children;   // groups

  static OverlayNode Leaf(int8_t id);
  static OverlayNode Exclusive(std::vector<OverlayNode> children);
  static OverlayNode Inclusive(std::vector<OverlayNode> children);

  // Records 0 to count - 1 of a type in a variant's file go to slots
  // slotBase and on (one range from record 0).
  OverlayNode& Records(int variant, int type, uint16_t count, int16_t slotBase);
  // The record count and an explicit range list.
  OverlayNode& Ranges(int variant, int type, uint16_t count, std::vector<Range> ranges);
};

struct PreloadData {
  int8_t displayVariant = 0;
  int8_t languageVariant = 0;
  std::array<uint16_t, kTypeCount> slotCounts{};
  uint32_t textureMemorySize = 0;  // the Graphic type's preload section
  int8_t overlayCount = 0;
  std::vector<OverlayNode> root;  // the root's children
};

Bytes EncodeOverlayNode(const OverlayNode& node);
Bytes EncodePreload(const PreloadData& data);
void WritePreload(const std::filesystem::path& folder, const PreloadData& data);

// ---------------------------------------------------------------------------
// Overlay files: the sections, in type order, of the types with records.

// The Windows-style name the kit asks for ("overlay\%d.ovl" and the rest).
std::string OverlayFileName(int id, int variant, int displayVariant, int languageVariant);
// Where that file lies under folder.
std::filesystem::path OverlayFilePath(const std::filesystem::path& folder, int id, int variant,
                                      int displayVariant, int languageVariant);
void WriteOverlayFile(const std::filesystem::path& path, const std::vector<Bytes>& sections);

// u32 byte size S, then the S bytes: the sections of the Text, Position,
// Number, Shade, Display, Table and SoundFX types.
Bytes SizedSection(const Bytes& block);
// A Text section: the strings back to back, each with its NUL.
Bytes TextSection(const std::vector<std::string>& strings);
// Fixed-size 4-byte records (Position, Number, Shade).
Bytes WordSection(const std::vector<uint32_t>& words);

// A relocatable block: the block, the offsets of its pointer words (each
// holding a block offset) and the block offsets of its records.
struct RelocatableBlock {
  Bytes block;
  std::vector<uint32_t> fixups;
  std::vector<uint32_t> entries;
};
Bytes RelocatableSection(const RelocatableBlock& block);

// Writes bytes to path, creating its folders.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

// Writes the sample data set into folder (created when missing).
void WriteSampleSet(const std::filesystem::path& folder);

}  // namespace databuilder
